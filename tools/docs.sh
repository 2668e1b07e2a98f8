#!/usr/bin/env bash
# The API reference from the header comments into OUTDIR/html (Doxygen); an
# undocumented public declaration fails it. `make docs` and the packages'
# build both run this.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: tools/docs.sh OUTDIR" >&2; exit 2; }
mkdir -p "$1"
out=$(cd "$1" && pwd)
cd "$(dirname "$0")/.."
version=$(sed -n 's/^set(HOSTKIT_VERSION \(.*\))$/\1/p' version.cmake)
[ -n "$version" ] || { echo "docs.sh: no HOSTKIT_VERSION in version.cmake" >&2; exit 1; }
rm -rf "$out/html"
HOSTKIT_VERSION=$version DOXYGEN_OUTPUT=$out doxygen docs/Doxyfile
