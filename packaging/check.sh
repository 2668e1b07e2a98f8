#!/usr/bin/env bash
# The packages of `make package` installed on this machine as an operator
# installs them (apt-get install ./x.deb), then used from /usr with no path
# given anywhere: the examples built with find_package and with pkg-config,
# the guide's code, navrank and hostkit on the sample game, and the Python
# module with its example scripts. The packages are removed again however
# the check ends. Needs root (or sudo).
#
#   packaging/check.sh BUILD_DIR
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: packaging/check.sh BUILD_DIR" >&2; exit 2; }
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")/.." && pwd)
mapfile -t packages <"$build/packaging/packages.txt"
debs=("$build"/debs/*.deb)
[ -e "${debs[0]}" ] || { echo "check.sh: no packages in $build/debs (make package)" >&2; exit 1; }

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300)

# Never replace what the machine already has: that would be lost on removal.
for pkg in "${packages[@]}"; do
  if dpkg-query -W -f='${db:Status-Abbrev}' "$pkg" 2>/dev/null | grep -q '^.i'; then
    echo "check.sh: $pkg is installed already; remove it first (apt-get purge $pkg)" >&2
    exit 1
  fi
done
contents=$(for deb in "${debs[@]}"; do dpkg-deb -c "$deb"; done | awk '$1 !~ /^d/ {print substr($6, 2)}')
for f in $contents; do
  if [ -e "$f" ]; then
    echo "check.sh: $f exists already and would be overwritten" >&2
    exit 1
  fi
done

# The folders the packages bring must go with them (byte-compiled Python
# files left in one would keep it).
newdirs=$(for deb in "${debs[@]}"; do dpkg-deb -c "$deb"; done | awk '$1 ~ /^d/ {print substr($6, 2)}' |
  sort -u | while read -r d; do [ -e "$d" ] || echo "$d"; done)

remove() {
  status=$?
  trap - EXIT
  "${apt[@]}" purge -y -qq "${packages[@]}" >/dev/null || status=1
  for f in $contents $newdirs; do
    if [ -e "$f" ]; then
      echo "check.sh: $f is left behind" >&2
      status=1
    fi
  done
  [ "$status" -eq 0 ] && echo "check.sh: the packages work from /usr and are removed again"
  exit "$status"
}
trap remove EXIT
"${apt[@]}" install -y -qq --no-install-recommends "${debs[@]}" >/dev/null
for pkg in "${packages[@]}"; do
  dpkg-query -W -f='${db:Status-Abbrev}' "$pkg" | grep -q '^ii' || { echo "check.sh: $pkg did not install" >&2; exit 1; }
done
dpkg-query -L "${packages[@]}" | while read -r f; do [ -d "$f" ] || echo "$f"; done >"$build/installed-files.txt"

# Found without any path: the programs through PATH, the rest by the compiler,
# CMake and pkg-config on their own.
[ "$(command -v navrank)" = /usr/bin/navrank ] || { echo "check.sh: navrank is not found as /usr/bin/navrank" >&2; exit 1; }
"$here/tools/check-installed.sh" /usr "$build/package-check" "$build/tools/mksample" "$build/installed-files.txt"
