#!/usr/bin/env bash
# An installed kit and its programs, used as a tool writer and an operator
# would use them:
#
#   tools/check-installed.sh PREFIX WORKDIR MKSAMPLE [FILELIST]
#
# PREFIX is where the tree was installed; /usr (the packages) is used with no
# path given to the compiler, CMake or pkg-config at all. FILELIST names the
# installed files, one a line (default: everything found under PREFIX).
#  1. Include paths: PREFIX/include alone is on a tool's path, every header
#     compiles on its own, nothing lands outside include/hostkit/.
#  2. The code of README.md and docs/kit.md, and the installed examples
#     through the CMake package and through pkg-config.
#  3. The examples, navrank and hostkit on the sample game (written by
#     MKSAMPLE), and on a copy where every player plays race 5.
#  4. The Python module: `import hostkit` from the installed tree alone, a
#     load, and the installed example scripts on both games (the interpreter
#     is HOSTKIT_PYTHON, by default /usr/bin/python3, the one the module is
#     built for).
set -euo pipefail
[ $# -ge 3 ] || { echo "usage: tools/check-installed.sh PREFIX WORKDIR MKSAMPLE [FILELIST]" >&2; exit 2; }
prefix=$(cd "$1" && pwd)
mksample=$(realpath "$3")
filelist=${4:+$(realpath "$4")}
here=$(cd "$(dirname "$0")/.." && pwd)
rm -rf "$2"
mkdir -p "$2"
work=$(cd "$2" && pwd)
cxx=${CXX:-c++}
jobs=$(nproc)

trap 'echo "check-installed: failed at line $LINENO" >&2' ERR
fail() {
  echo "check-installed: $*" >&2
  exit 1
}
step() { echo "== $*"; }

unset CMAKE_PREFIX_PATH PKG_CONFIG_PATH CPATH CPLUS_INCLUDE_PATH LIBRARY_PATH
inc=()
cmake_args=()
if [ "$prefix" != /usr ]; then
  inc=(-I"$prefix/include")
  cmake_args=(-DCMAKE_PREFIX_PATH="$prefix")
  pc=$(find "$prefix" -path '*/pkgconfig/hostkit.pc' | head -1)
  [ -n "$pc" ] || fail "no hostkit.pc under $prefix"
  export PKG_CONFIG_PATH
  PKG_CONFIG_PATH=$(dirname "$pc")
fi
pkg-config --exists hostkit || fail "pkg-config does not find hostkit"
libdir=$(realpath "$(pkg-config --variable=libdir hostkit)")
[ -f "$libdir/libhostkit.a" ] || fail "no libhostkit.a in $libdir"
docdir=$prefix/share/doc/libhostkit-dev
installed() {
  if [ -n "$filelist" ]; then cat "$filelist"; else find "$prefix" -not -type d; fi
}

step "the JSON Schemas of hostkit dump and check, where the man page names them"
for schema in dump.schema.json check.schema.json; do
  cmp -s "$docdir/$schema" "$here/docs/$schema" || fail "no $docdir/$schema"
done

step "include paths"
outside=$(installed | grep "^$prefix/include/" | grep -v "^$prefix/include/hostkit/" || true)
[ -z "$outside" ] || fail "installed outside include/hostkit/: $outside"
mapfile -t headers < <(cd "$prefix/include" && find hostkit -name '*.h' | sort)
[ ${#headers[@]} -gt 20 ] || fail "only ${#headers[@]} headers under $prefix/include/hostkit"
# Every header on its own, with nothing but PREFIX/include on the path; and
# again from a copy of include/hostkit/ under another name, where only names
# relative to the including header ("doscvt.h", "../core/limits.h") resolve.
cp -r "$prefix/include/hostkit" "$work/renamed"
compile_alone() {
  local root=$1 dir=$2
  shift 2
  (cd "$root/$dir" && find . -name '*.h' | sed 's|^\./||' | sort) | xargs -P "$jobs" -I{} sh -c \
    'd=$1 f=$2; shift 2
     printf "#include <%s/%s>\n" "$d" "$f" | "$0" -std=c++20 -fsyntax-only -Wall -Wextra -Werror "$@" -x c++ - ||
       { echo "check-installed: <$d/$f> does not compile on its own" >&2; exit 255; }' \
    "$cxx" "$dir" {} "$@"
}
compile_alone "$prefix/include" hostkit "${inc[@]}" || fail "a header does not compile on its own"
compile_alone "$work" renamed -I"$work" || fail "a header names another through a folder"
# The two includes a tool starts with, compiled and linked with the path alone.
for h in hostkit/hostkit.h hostkit/data/ship.h; do
  printf '#include <%s>\nint main() { return hostkit::IsShipInUse(1) ? 1 : 0; }\n' "$h" >"$work/one.cpp"
  "$cxx" -std=c++20 "${inc[@]}" -o "$work/one" "$work/one.cpp" "$libdir/libhostkit.a" ||
    fail "a tool with <$h> does not build with ${inc[*]:-no path}"
done
# What pkg-config and the CMake package put on the path: PREFIX/include only.
want=$(realpath "$prefix/include")
for flag in $(pkg-config --cflags-only-I hostkit); do
  [ "$(realpath "${flag#-I}")" = "$want" ] || fail "pkg-config adds $flag"
done
mkdir -p "$work/paths"
cat >"$work/paths/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.25)
project(paths LANGUAGES CXX)
find_package(hostkit 3 REQUIRED)
get_target_property(dirs hostkit::hostkit INTERFACE_INCLUDE_DIRECTORIES)
file(WRITE ${CMAKE_BINARY_DIR}/dirs.txt "${dirs}")
EOF
cmake -S "$work/paths" -B "$work/paths/build" "${cmake_args[@]}" >/dev/null ||
  fail "find_package(hostkit) fails"
IFS=';' read -r -a dirs <"$work/paths/build/dirs.txt" || true
[ ${#dirs[@]} -gt 0 ] || fail "the CMake package adds no include path"
for d in "${dirs[@]}"; do
  [ "$(realpath "$d")" = "$want" ] || fail "the CMake package adds $d"
done

step "the code of the documentation"
"$here/tools/doc-samples.py" "$work/docs" >"$work/docs.list" || fail "a quoted block differs from its file"
read -r -a pc_flags <<<"$(pkg-config --cflags --libs hostkit)"
programs=()
while read -r path; do
  case "$path" in
    *.cpp)
      extra=()
      # A fragment may name a value only to show the call.
      [[ $(basename "$path") == fragment-* ]] && extra=(-Wno-unused-variable -Wno-unused-but-set-variable)
      "$cxx" -Wall -Wextra -Werror "${extra[@]}" -o "${path%.cpp}" "$path" "${pc_flags[@]}" ||
        fail "$(head -1 "$path" | sed 's|^// ||') does not build"
      [[ $(basename "$path") == program-* ]] && programs+=("${path%.cpp}")
      ;;
    */CMakeLists.txt)
      dir=$(dirname "$path")
      cp "$here/examples/fleets.cpp" "$dir/mytool.cpp"
      cmake -S "$dir" -B "$dir/build" "${cmake_args[@]}" >/dev/null && cmake --build "$dir/build" >/dev/null ||
        fail "the cmake block of $dir does not build a tool"
      ;;
  esac
done <"$work/docs.list"

step "the installed examples, through the CMake package and through pkg-config"
[ -f "$docdir/examples/CMakeLists.txt" ] || fail "no examples in $docdir"
cmake -S "$docdir/examples" -B "$work/examples" -G Ninja "${cmake_args[@]}" >/dev/null
cmake --build "$work/examples" >/dev/null || fail "the examples do not build through the CMake package"
mkdir -p "$work/examples-pc"
for src in "$docdir"/examples/*.cpp; do
  name=$(basename "$src" .cpp)
  "$cxx" -Wall -Wextra -Werror -o "$work/examples-pc/$name" "$src" "${pc_flags[@]}" ||
    fail "$name does not build through pkg-config"
done

step "the programs on the sample game"
game=$work/game
"$mksample" "$game" >/dev/null
for p in "${programs[@]}"; do
  "$p" "$game" >"$p.out" || fail "$(basename "$p") ends with status $? on the sample game"
done
"$prefix/bin/navrank" "$game" >"$work/navrank.out" || fail "navrank ends with status $?"
grep -q '^total' "$work/navrank.out" || fail "navrank wrote no table"
"$prefix/bin/hostkit" check "$game" || fail "hostkit check finds problems in the sample game"
"$prefix/bin/hostkit" dump "$game" gen.hst >/dev/null || fail "hostkit dump fails"
for page in navrank hostkit; do
  gzip -t "$prefix/share/man/man1/$page.1.gz" || fail "no man page for $page"
done
for build in examples examples-pc; do
  bin=$work/$build
  "$bin/fleets" "$game" >"$work/fleets.out" || fail "$build/fleets ends with status $?"
  "$bin/planets" 3 "$game" >/dev/null || fail "$build/planets ends with status $?"
  status=0
  "$bin/scoremany" . "$game" "$work/no-such-game" >/dev/null 2>&1 || status=$?
  [ "$status" -eq 1 ] || fail "$build/scoremany ends with $status past a missing game, not 1"
done
# The owner column holds player numbers, the race column the names of the
# races they play: here one race per player, so each number has its name.
pairs=$(awk 'NR > 1 {print $2, $3}' "$work/fleets.out" | sort -u)
[ "$(wc -l <<<"$pairs")" -eq 11 ] || fail "fleets names $(wc -l <<<"$pairs") player/race pairs, not 11"

step "a game where every player plays race 5"
cp -r "$game" "$work/race5"
sed -i 's/^PlayerRace = .*/PlayerRace = 5\r/' "$work/race5/pconfig.src"
grep -q '^PlayerRace = 5' "$work/race5/pconfig.src" || fail "the sample game has no PlayerRace line"
# FIELD of race 5 in race.nm, as hostkit reads it.
race5() {
  "$prefix/bin/hostkit" dump "$game" race.nm | python3 -c '
import json, sys
print(next(r[sys.argv[1]] for r in json.load(sys.stdin)[0]["records"] if r["number"] == 5))' "$1"
}
"$work/examples/fleets" "$work/race5" >"$work/fleets5.out" || fail "fleets fails on the race-5 game"
races=$(awk 'NR > 1 {print $3}' "$work/fleets5.out" | sort -u)
players=$(awk 'NR > 1 {print $2}' "$work/fleets5.out" | sort -u | wc -l)
[ "$races" = "$(race5 adjective)" ] && [ "$players" -eq 11 ] ||
  fail "fleets names races '$(echo $races)' for $players players, not only $(race5 adjective)"
"$work/examples/planets" 3 "$work/race5" >"$work/planets5.out" || fail "planets fails on the race-5 game"
[ "$(head -1 "$work/planets5.out")" = "planets of player 3, $(race5 long_name)" ] ||
  fail "planets names '$(head -1 "$work/planets5.out")' for player 3, not race 5"
step "the Python module"
# From /usr (the package) the interpreter finds it on its own, from any other
# prefix through PYTHONPATH; always from an empty folder, so that nothing of
# the sources or the build tree is imported instead.
python=${HOSTKIT_PYTHON:-/usr/bin/python3}
init=$(installed | grep '/dist-packages/hostkit/__init__\.py$' || true)
[ -n "$init" ] && [ "$(wc -l <<<"$init")" -eq 1 ] || fail "not one hostkit package installed: ${init:-none}"
pydir=$(dirname "$(dirname "$init")")
pyenv=(env -u PYTHONPATH)
if [ "$prefix" = /usr ]; then
  [ "$pydir" = /usr/lib/python3/dist-packages ] || fail "the module is in $pydir, not /usr/lib/python3/dist-packages"
else
  pyenv+=(PYTHONPATH="$pydir")
fi
mkdir -p "$work/python"
pyrun() { (cd "$work/python" && "${pyenv[@]}" "$python" "$@"); }
where=$(pyrun -c 'import hostkit; print(hostkit.__file__)') || fail "import hostkit fails"
[ "$(realpath "$where")" = "$(realpath "$init")" ] || fail "import hostkit finds $where, not $init"
pyrun -c 'import sys, hostkit; g = hostkit.load(sys.argv[1]); assert len(g.ships) > 0' "$game" ||
  fail "hostkit.load fails on the sample game"
pyexamples=$prefix/share/doc/python3-hostkit/examples
pyrun "$pyexamples/player_planets.py" "$game" 3 >"$work/player_planets.out" ||
  fail "player_planets.py ends with status $?"
grep -q '^    starbase: ' "$work/player_planets.out" || fail "player_planets.py shows no starbase of player 3"
pyrun "$pyexamples/player_planets.py" "$work/race5" 3 >"$work/player_planets5.out" ||
  fail "player_planets.py fails on the race-5 game"
[[ $(head -1 "$work/player_planets5.out") == "Player 3 ($(race5 adjective)): "* ]] ||
  fail "player_planets.py names '$(head -1 "$work/player_planets5.out")' for player 3, not race 5"
pyrun "$pyexamples/minefield_ships.py" "$game" >"$work/minefield_ships.out" ||
  fail "minefield_ships.py ends with status $?"
tail -1 "$work/minefield_ships.out" | grep -Eq '^[1-9][0-9]* ships inside minefields' ||
  fail "minefield_ships.py finds no ship inside a minefield"
echo "check-installed: $prefix is usable"
