#!/usr/bin/env bash
# mksample's command line: help, refused options and arguments, where the
# game goes. Each case runs in an empty directory: arguments, then the
# status, a text stdout or stderr must hold, and what must (+) or must not
# (-) exist afterwards.
set -uo pipefail
mksample=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

passed=0
failed=0
check() {
  local name=$1 want_status=$2 want_text=$3 paths=$4
  shift 4
  local dir=$work/case$((passed + failed))
  mkdir "$dir"
  local out status why=""
  out=$(cd "$dir" && "$mksample" "$@" 2>&1 </dev/null)
  status=$?
  [ "$status" = "$want_status" ] || why+=" status $status, wanted $want_status;"
  [[ $out == *"$want_text"* ]] || why+=" output lacks '$want_text';"
  for p in $paths; do
    case $p in
      +*) [ -e "$dir/${p#+}" ] || why+=" no ${p#+};" ;;
      -*) [ ! -e "$dir/${p#-}" ] || why+=" ${p#-} was created;" ;;
    esac
  done
  if [ -z "$why" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED $name:$why"
    echo "  output: $out"
  fi
}

check "long help" 0 "usage: mksample" "---help" --help
check "short help" 0 "usage: mksample" "--h" -h
check "help before a directory" 0 "usage: mksample" "-game" --help game
check "unknown long option" 2 "unknown option '--force'" "---force -game" --force game
check "unknown short option" 2 "unknown option '-x'" "--x -game" game -x
check "no directory" 2 "usage: mksample" ""
check "two directories" 2 "one directory only" "-a -b" a b
check "a directory" 0 "sample game written to game" "+game/ship.hst +game/pconfig.src +game/race.nm" game
check "a directory named like an option" 0 "written to -g" "+-g/ship.hst" -- -g
check "a directory that cannot be made" 1 "cannot create no/such" "-no" no/such

# Help that cannot be written is not a success.
if [ -w /dev/full ]; then
  "$mksample" --help >/dev/full 2>/dev/null
  status=$?
  if [ "$status" = 1 ]; then passed=$((passed + 1)); else
    failed=$((failed + 1))
    echo "FAILED help into a full disk: status $status, wanted 1"
  fi
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
