#!/usr/bin/env bash
# tools/setup.sh against stand-ins for dpkg-query, apt-get, sudo and id, so
# what it would install, how and through whom is seen without touching the
# machine. Each case: the installed packages, the user, what apt-get does,
# then the status, the apt-get calls and a text the output must hold.
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
setup=$here/tools/setup.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A PATH of stand-ins only: no real sudo or apt-get can be reached.
stubs=$work/bin
mkdir -p "$stubs"
cat >"$stubs/dpkg-query" <<'EOF'
#!/bin/bash
pkg=${!#}
for p in $STUB_INSTALLED; do [ "$p" = "$pkg" ] && { printf 'ii '; exit 0; }; done
exit 1
EOF
cat >"$stubs/apt-get" <<'EOF'
#!/bin/bash
[ "${DEBIAN_FRONTEND:-}" = noninteractive ] || echo "asked questions:" >>"$STUB_LOG"
echo "${STUB_VIA:-}apt-get $*" >>"$STUB_LOG"
[ "$1" = "${STUB_APT_FAIL:-}" ] && exit 100
exit 0
EOF
cat >"$stubs/sudo" <<'EOF'
#!/bin/bash
STUB_VIA="sudo " exec "$@"
EOF
cat >"$stubs/id" <<'EOF'
#!/bin/bash
echo "$STUB_UID"
EOF
chmod +x "$stubs"/*
ln -s "$(command -v sort)" "$stubs/sort"
ln -s "$(command -v env)" "$stubs/env"
nosudo=$work/nosudo
mkdir -p "$nosudo"
for f in dpkg-query apt-get id sort env; do ln -s "$stubs/$f" "$nosudo/$f"; done

passed=0
failed=0
# check NAME PATHDIR UID INSTALLED APTFAIL WANT_STATUS WANT_CALLS WANT_TEXT ARGS...
check() {
  local name=$1 path=$2 uid=$3 installed=$4 aptfail=$5 want_status=$6 want_calls=$7 want_text=$8
  shift 8
  : >"$work/log"
  local out status calls
  out=$(env -i PATH="$path" STUB_LOG="$work/log" STUB_UID="$uid" STUB_INSTALLED="$installed" \
    STUB_APT_FAIL="$aptfail" NAVRANK_SKIP_SETUP="${SKIP:-0}" /bin/bash "$setup" "$@" 2>&1)
  status=$?
  calls=$(paste -sd'|' "$work/log")
  local why=""
  [ "$status" = "$want_status" ] || why+=" status $status, wanted $want_status;"
  [ "$calls" = "$want_calls" ] || why+=" apt-get calls '$calls', wanted '$want_calls';"
  [[ $out == *"$want_text"* ]] || why+=" output lacks '$want_text';"
  if [ -z "$why" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED $name:$why"
    echo "  output: $out"
  fi
}

run="cmake ninja-build g++ make"
install_line="install -y --no-install-recommends"
check "nothing missing" "$stubs" 0 "$run" "" 0 "" "" run
check "missing as root" "$stubs" 0 "cmake make" "" 0 \
  "apt-get update|apt-get $install_line ninja-build g++" "installing ninja-build g++" run
check "missing through sudo" "$stubs" 1000 "cmake" "" 0 \
  "sudo apt-get update|sudo apt-get $install_line ninja-build g++ make" "" run
check "no root, no sudo" "$nosudo" 1000 "" "" 1 "" \
  "apt-get update && apt-get $install_line cmake ninja-build g++ make" run
check "update fails" "$stubs" 0 "" update 1 "apt-get update" \
  "apt-get $install_line cmake ninja-build g++ make" run
check "install fails" "$stubs" 0 "cmake ninja-build g++" install 1 \
  "apt-get update|apt-get $install_line make" "apt-get update && apt-get $install_line make" run
check "check only, missing" "$stubs" 0 "cmake" "" 1 "" "missing for run: ninja-build g++ make" \
  --check run
check "check only, complete" "$stubs" 0 "$run" "" 0 "" "" --check run
# A purpose that names another brings its packages once, however often named.
check "purposes combined" "$stubs" 0 "$run libcli11-dev rapidjson-dev libpugixml-dev libkainjow-mustache-dev" "" 0 \
  "apt-get update|apt-get $install_line python3-dev pybind11-dev python3-pybind11 libgtest-dev chromium fonts-dejavu-core python3 libxml2-dev libxml2-utils python3-pytest python3-jsonschema" "" \
  test hostkit run test
check "unknown purpose" "$stubs" 0 "$run" "" 2 "" "no purpose 'nope'" run nope
check "unknown option" "$stubs" 0 "$run" "" 2 "" "unknown option" --force run
SKIP=1 check "skipped by the environment" "$stubs" 0 "" "" 0 "" "" run

# --list: the ci purpose holds every other purpose's packages.
all=$(for p in $(/bin/bash "$setup" --purposes); do /bin/bash "$setup" --list "$p"; done | sort -u)
ci=$(/bin/bash "$setup" --list ci | sort -u)
if [ "$all" = "$ci" ]; then
  passed=$((passed + 1))
else
  failed=$((failed + 1))
  echo "FAILED ci holds every purpose: missing $(comm -23 <(echo "$all") <(echo "$ci") | xargs)"
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
