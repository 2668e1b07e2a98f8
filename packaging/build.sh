#!/usr/bin/env bash
# The Debian packages from a built package preset (make package): one cpack
# run per package, since each carries its own version, then lintian on each.
# An error or a warning of lintian fails; its notes are shown.
#
#   packaging/build.sh BUILD_DIR     the packages go to BUILD_DIR/debs
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: packaging/build.sh BUILD_DIR" >&2; exit 2; }
build=$(cd "$1" && pwd)
rm -rf "$build/debs"
mapfile -t packages <"$build/packaging/packages.txt"
for pkg in "${packages[@]}"; do
  (cd "$build" && cpack -G DEB -D CPACK_COMPONENTS_ALL="$pkg" >"$build/cpack-$pkg.log") || {
    cat "$build/cpack-$pkg.log" >&2
    exit 1
  }
done
rm -rf "$build/debs/_CPack_Packages"
debs=("$build"/debs/*.deb)
[ ${#debs[@]} -eq ${#packages[@]} ] || { echo "build.sh: ${#debs[@]} packages for ${#packages[@]} components" >&2; exit 1; }
for deb in "${debs[@]}"; do
  printf '%s  %s bytes\n' "$(basename "$deb")" "$(stat -c %s "$deb")"
done
lintian --fail-on error,warning --display-info --pedantic --tag-display-limit 0 "${debs[@]}"
echo "build.sh: lintian finds nothing in ${debs[*]##*/}"
