#!/usr/bin/env bash
# make test runs the package check on a machine that has only the run and
# test lists. Here the programs of every other purpose's packages are hidden
# from it (a PATH of links to everything else), so a check that still wants
# them (a find_program of the packages' folder, a bench tool) fails here as
# it failed on a new machine; the full check must notice what is hidden.
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
command -v dpkg-query >/dev/null || exit 77
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

declare -A hidden=()
for pkg in $(comm -13 <(bash "$here/tools/setup.sh" --list test | sort) \
                      <(bash "$here/tools/setup.sh" --list ci | sort)); do
  while read -r path; do
    case $path in */bin/*) hidden[$(basename "$path")]=1 ;; esac
  done < <(dpkg -L "$pkg" 2>/dev/null)
done
[ ${#hidden[@]} -gt 0 ] || { echo "nothing to hide: is this Debian?"; exit 77; }
mkdir "$work/bin"
for dir in /usr/sbin /usr/bin /sbin /bin; do
  for f in "$dir"/*; do
    name=$(basename "$f")
    [ -n "${hidden[$name]+x}" ] || [ -e "$work/bin/$name" ] || ln -s "$f" "$work/bin/$name"
  done
done

fail=0
if ! out=$(CHECK_SETUP_SYSTEM_PATH=$work/bin python3 "$here/tools/check-setup.py" --within test 2>&1); then
  echo "the check of make test's own lists fails without the other purposes' programs:"
  echo "$out"
  fail=1
fi
if CHECK_SETUP_SYSTEM_PATH=$work/bin python3 "$here/tools/check-setup.py" >/dev/null 2>&1; then
  echo "the full check passes with doxygen, lintian and the bench tools hidden"
  fail=1
fi
exit $fail
