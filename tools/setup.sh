#!/usr/bin/env bash
# The Debian packages each kind of work needs, in one place. The Makefile and
# .ci/run call this before they build, so the two can never disagree.
#
#   tools/setup.sh PURPOSE...          install what is missing
#   tools/setup.sh --check PURPOSE...  only say what is missing (status 1 if any)
#   tools/setup.sh --list PURPOSE...   the packages, one a line
#   tools/setup.sh --purposes          the purposes, one a line
#   tools/setup.sh --cmake-map         find_package name and Debian package, a pair a line
#
# Installing runs `apt-get update` once, then `apt-get install -y
# --no-install-recommends` of the missing packages, through sudo when not root.
# When that cannot be done it stops with the one line to run by hand.
# NAVRANK_SKIP_SETUP=1 skips everything (a machine set up some other way).
set -euo pipefail

# What each purpose needs; "@name" brings in another purpose's list.
declare -A PACKAGES=(
  # Build and run navrank and the sample game writer.
  [run]="cmake ninja-build g++ make"
  # The hostkit command's libraries: the command line, JSON (written as it
  # goes, and read back), the chart's markup and the page templates.
  [hostkit]="@run libcli11-dev rapidjson-dev libpugixml-dev libkainjow-mustache-dev"
  # make test: the suite, the browser test of the standings page (Chromium
  # and a font for its text), libxml2 to read back the chart and the pages,
  # and the Python module's tests (pytest, jsonschema).
  [test]="@hostkit @python libgtest-dev chromium fonts-dejavu-core python3 libxml2-dev libxml2-utils python3-pytest python3-jsonschema"
  # The checks of an installed kit (tools/check-installed.sh): a build of
  # the examples, pkg-config, and python3 to read hostkit's JSON.
  [installed]="@run pkgconf python3"
  # make install-check: the normal build, then the checks of the installed tree.
  [install-check]="@test @installed"
  # make docs: the API reference.
  [docs]="doxygen"
  # make package: the Debian packages (hostkit's libraries, the Python
  # module, the reference, dpkg-shlibdeps and file for the dependencies),
  # and lintian.
  [package]="@hostkit @python @docs dpkg-dev file lintian"
  # make package-check: the packages, then the checks of what they install.
  [package-check]="@package @installed"
  # make fuzz: clang with libFuzzer and the sanitizer runtimes.
  [fuzz]="@hostkit clang-14 libclang-rt-14-dev"
  # make lint: include edges, formatting (of the files git knows), clang-tidy,
  # and the check that every purpose lists what it uses, so every purpose's
  # packages.
  [lint]="@test @docs @install-check @package-check @fuzz @bench @pip-check clang-tidy-14 clang-format-14 git"
  # make bench: timing, instruction counts, system calls, Google Benchmark;
  # hostkit's goals are measured too.
  [bench]="@hostkit hyperfine valgrind strace libbenchmark-dev"
  # The Python module's build (part of make test and make package).
  [python]="@run python3-dev pybind11-dev python3-pybind11"
  # make pip-check: pip builds the module with the system's setuptools into
  # a virtual environment, the module's tests run on it, git sees that the
  # tree stays clean.
  [pip-check]="@test python3-pip python3-venv python3-setuptools python3-wheel git"
  # .ci/run: everything above.
  [ci]="@test @install-check @package-check @fuzz @lint @bench @pip-check"
)

# The Debian package behind each name a CMakeLists.txt gives find_package;
# "-" for what the project or the C library provides.
declare -A CMAKE_PACKAGES=(
  [hostkit]="-"
  [Threads]="-"
  [GTest]="libgtest-dev"
  [CLI11]="libcli11-dev"
  [RapidJSON]="rapidjson-dev"
  [benchmark]="libbenchmark-dev"
  [pugixml]="libpugixml-dev"
  [LibXml2]="libxml2-dev"
  [pybind11]="pybind11-dev"
  [Python3]="python3-dev"
  [PkgConfig]="pkgconf"
  [Doxygen]="doxygen"
)

die() {
  echo "setup.sh: $*" >&2
  exit 2
}

# The packages of the purposes given, each once, in order.
resolve() {
  local -A seen_purpose=() seen=()
  local out=()
  expand() {
    local purpose=$1 item
    [ -n "${PACKAGES[$purpose]+x}" ] || die "no purpose '$purpose' (tools/setup.sh --purposes)"
    [ -z "${seen_purpose[$purpose]+x}" ] || return 0
    seen_purpose[$purpose]=1
    for item in ${PACKAGES[$purpose]}; do
      if [[ $item == @* ]]; then
        expand "${item#@}"
      elif [ -z "${seen[$item]+x}" ]; then
        seen[$item]=1
        out+=("$item")
      fi
    done
  }
  local p
  for p in "$@"; do expand "$p"; done
  printf '%s\n' "${out[@]}"
}

mode=install
case "${1:-}" in
  --check) mode=check; shift ;;
  --list) mode=list; shift ;;
  --purposes) printf '%s\n' "${!PACKAGES[@]}" | sort; exit 0 ;;
  --cmake-map)
    for name in "${!CMAKE_PACKAGES[@]}"; do echo "$name ${CMAKE_PACKAGES[$name]}"; done | sort
    exit 0 ;;
  -*) die "unknown option '$1'" ;;
esac
[ $# -gt 0 ] || die "usage: tools/setup.sh [--check | --list] PURPOSE..."

list=$(resolve "$@") || exit 2
mapfile -t wanted <<<"$list"
if [ "$mode" = list ]; then
  printf '%s\n' "${wanted[@]}"
  exit 0
fi
[ "${NAVRANK_SKIP_SETUP:-0}" = 1 ] && exit 0

line="apt-get install -y --no-install-recommends"
if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "setup.sh: this is not a Debian system; install the equivalent of: $line ${wanted[*]}" >&2
  echo "setup.sh: then run with NAVRANK_SKIP_SETUP=1" >&2
  exit 1
fi

missing=()
for pkg in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$pkg" 2>/dev/null || true)
  [[ $status == ii* ]] || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$mode" = check ]; then
  echo "setup.sh: missing for $*: ${missing[*]}"
  exit 1
fi

by_hand() {
  echo "setup.sh: cannot install the missing Debian packages ($1); as root, run:" >&2
  echo "  apt-get update && $line ${missing[*]}" >&2
  exit 1
}
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null 2>&1 || by_hand "not root, and no sudo"
  sudo=(sudo)
fi
echo "setup.sh: installing ${missing[*]}"
# Through env, since sudo does not pass the caller's environment on.
apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get)
"${apt[@]}" update || by_hand "apt-get update failed"
"${apt[@]}" install -y --no-install-recommends "${missing[@]}" || by_hand "apt-get install failed"
