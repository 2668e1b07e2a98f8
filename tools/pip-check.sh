#!/usr/bin/env bash
# `python3 -m pip install --no-build-isolation .` as a user runs it, offline
# and with the system's setuptools, into a throwaway virtual environment that
# sees the system's packages (pybind11, pytest); then the module's tests run
# against that copy alone, with the programs of a built tree.
#
#   tools/pip-check.sh WORKDIR BUILD_DIR
#
# WORKDIR is emptied first; BUILD_DIR is a normal build (navrank, hostkit,
# mksample and the tests' helper). pip's own build products go to build/pip
# (setup.py); anything new in the tree besides fails the check. The
# interpreter is HOSTKIT_PYTHON, by default /usr/bin/python3.
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: tools/pip-check.sh WORKDIR BUILD_DIR" >&2; exit 2; }
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$2" && pwd)
rm -rf "$1"
mkdir -p "$1"
work=$(cd "$1" && pwd)
python=${HOSTKIT_PYTHON:-/usr/bin/python3}

fail() {
  echo "pip-check: $*" >&2
  exit 1
}

"$python" -m venv --system-site-packages --without-pip "$work/venv"
venv=$work/venv/bin/python
# Ignored files count too: only build/ may change.
tree_state() { git -C "$here" status --porcelain --ignored --untracked-files=all -- . ':!build'; }
before=$(tree_state)
# --no-index: a step that wanted the network fails instead of fetching.
(cd "$here" && env -u PYTHONPATH "$venv" -m pip install --quiet --no-build-isolation --no-index \
  --no-cache-dir .) || fail "pip install fails"
after=$(tree_state)
[ "$before" = "$after" ] || fail "pip left files in the tree: $(diff <(echo "$before") <(echo "$after") | grep '^>' | xargs)"

site=$("$venv" -c 'import sysconfig; print(sysconfig.get_path("platlib"))')
mkdir -p "$work/empty"
where=$(cd "$work/empty" && env -u PYTHONPATH "$venv" -c 'import hostkit; print(hostkit.__file__)') ||
  fail "import hostkit fails in the virtual environment"
[ "$where" = "$site/hostkit/__init__.py" ] || fail "import hostkit finds $where, not the copy in $site"

# The suite names the programs itself; with them named here it puts no build
# tree on the module's path.
(cd "$work/empty" && env -u PYTHONPATH PYTHONDONTWRITEBYTECODE=1 \
  HOSTKIT_TEST_NAVRANK="$build/app/navrank" HOSTKIT_TEST_HOSTKIT="$build/hkcmd/hostkit" \
  HOSTKIT_TEST_MKSAMPLE="$build/tools/mksample" HOSTKIT_TEST_HELPER="$build/python/hostkit_pytest_helper" \
  "$venv" -m pytest -q -p no:cacheprovider "$here/tests/python") || fail "the tests fail on the copy pip installed"
echo "pip-check: pip builds and installs the module offline, and the tests pass on it"
