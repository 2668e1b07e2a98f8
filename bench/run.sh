#!/usr/bin/env bash
# `make bench`: builds the release preset, writes a full-size game with the
# project's own code and prints, each measured side by side in one run:
#   navrank / cat of the same files, navrank / a static empty program
#   (hyperfine), the instructions of one navrank run (callgrind), the growth
#   with long text files, and the peak memory of navrank and cat;
#   hostkit scores, check, history --svg --html (a turn recorded again, and
#   a new turn) and dump / cat of the same files, the fsyncs of one history
#   run (strace), and the games a second of
#   hostkit scores over many games in one run, and the peak memory of
#   scores, check and history over 10 to 10,000 games.
# Then the Google Benchmark benchmarks, the readers' and a save's against a
# load. Settings through the environment:
#   RUNS (hyperfine runs per command, default 1000), ROUNDS (default 3),
#   GROWTH_RUNS (default 100), GAMES (games of the many-games run, default
#   500), MANY_RUNS (its hyperfine runs, default 30).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
RUNS=${RUNS:-1000}
ROUNDS=${ROUNDS:-3}
GROWTH_RUNS=${GROWTH_RUNS:-100}
GAMES=${GAMES:-500}
MANY_RUNS=${MANY_RUNS:-30}

# hyperfine, valgrind and Google Benchmark; tools/setup.sh holds the list.
tools/setup.sh bench

echo "== building the release preset"
# With hostkit, whose goals are measured here too.
cmake --preset release -DNAVRANK_BUILD_HOSTKIT=ON >/dev/null
cmake --build --preset release >/dev/null

bin=$here/build/release
navrank=$bin/app/navrank
hostkit=$bin/hkcmd/hostkit
work=$here/build/bench
rm -rf "$work"
mkdir -p "$work"

echo "== writing the full-size game"
"$bin/tools/mkbiggame" "$work/game"
files=()
while IFS= read -r f; do files+=("$work/game/$f"); done < <(ls "$work/game")
bytes=$(cat "${files[@]}" | wc -c)
"$navrank" "$work/game" >/dev/null  # the log exists from here on, as in a real game
cat_cmd="cat ${files[*]}"
printf '%s files, %s bytes; %s cores; %s\n' "${#files[@]}" "$bytes" "$(nproc)" "$(uname -sr)"

# hyperfine's CSV -> "median mean" in milliseconds, one line per command.
medians() {
    awk -F, 'NR > 1 {printf "%.4f %.4f\n", $(NF-4) * 1e3, $(NF-6) * 1e3}' "$1"
}
ratio() { awk -v a="$1" -v b="$2" -v f="${3:-%.3f}" 'BEGIN {printf f, a / b}'; }

echo
echo "== navrank, cat of the same files and the empty static program ($ROUNDS rounds of $RUNS runs each)"
# Every command gets a preparation step, so all of them run under the same
# conditions; the second navrank starts without the previous run's log, which
# shows what creating NAVRANK.LOG costs against cutting the old one.
ratios_cat=()
ratios_fresh=()
ratios_empty=()
for round in $(seq 1 "$ROUNDS"); do
    hyperfine -N --warmup 100 --runs "$RUNS" --export-csv "$work/round$round.csv" \
        --prepare true "$navrank $work/game" \
        --prepare "rm -f $work/game/NAVRANK.LOG" "$navrank $work/game" \
        --prepare true "$cat_cmd" \
        --prepare true "$bin/bench/bench_empty" >/dev/null 2>&1
    mapfile -t m < <(medians "$work/round$round.csv")
    read -r nav_med nav_mean <<<"${m[0]}"
    read -r fresh_med fresh_mean <<<"${m[1]}"
    read -r cat_med cat_mean <<<"${m[2]}"
    read -r empty_med empty_mean <<<"${m[3]}"
    rc=$(ratio "$nav_med" "$cat_med")
    rf=$(ratio "$fresh_med" "$cat_med")
    re=$(ratio "$nav_med" "$empty_med")
    ratios_cat+=("$rc")
    ratios_fresh+=("$rf")
    ratios_empty+=("$re")
    printf 'round %d: medians navrank %.3f ms, without an old log %.3f ms, cat %.3f ms, empty %.3f ms (means %.3f / %.3f / %.3f / %.3f)\n' \
        "$round" "$nav_med" "$fresh_med" "$cat_med" "$empty_med" "$nav_mean" "$fresh_mean" "$cat_mean" "$empty_mean"
    printf '         navrank/cat %s, without an old log/cat %s, navrank/empty %s\n' "$rc" "$rf" "$re"
done
middle() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
echo "navrank / cat:                    $(middle "${ratios_cat[@]}") (median of the rounds; goal <= 0.9)"
echo "navrank without an old log / cat: $(middle "${ratios_fresh[@]}")"
echo "navrank / empty:                  $(middle "${ratios_empty[@]}")"

instructions() {  # instructions of one run of the command
    valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" "$@" >/dev/null 2>"$work/cg.err"
    awk '/^summary:/ {print $2}' "$work/cg.out"
}

echo
echo "== instructions (callgrind)"
printf 'navrank: %s\n' "$(instructions "$navrank" "$work/game")"
printf 'cat:     %s\n' "$(instructions cat "${files[@]}")"
printf 'empty:   %s\n' "$(instructions "$bin/bench/bench_empty")"

echo
echo "== growth: one text file of the full game made longer ($GROWTH_RUNS runs each)"
printf '%-13s %8s %9s %11s %8s %13s %8s\n' file lines bytes "time ms" ratio instructions ratio
for file in pconfig.src hullfunc.txt wormhole.txt; do
    cmds=()
    for lines in 1000 10000 100000; do
        dir=$work/grow-$file-$lines
        "$bin/tools/mkbiggame" "$dir" "$file" "$lines"
        "$navrank" "$dir" >/dev/null
        cmds+=("$navrank $dir")
    done
    hyperfine -N --warmup 10 --runs "$GROWTH_RUNS" --export-csv "$work/grow-$file.csv" "${cmds[@]}" >/dev/null 2>&1
    mapfile -t m < <(medians "$work/grow-$file.csv")
    prev_t=""
    prev_i=""
    k=0
    for lines in 1000 10000 100000; do
        dir=$work/grow-$file-$lines
        read -r t _ <<<"${m[$k]}"
        i=$(instructions "$navrank" "$dir")
        size=$(wc -c <"$dir/$file")
        if [ -n "$prev_t" ]; then
            rt=$(ratio "$t" "$prev_t" %.2f)
            ri=$(ratio "$i" "$prev_i" %.2f)
        else
            rt=-
            ri=-
        fi
        printf '%-13s %8s %9s %11.3f %8s %13s %8s\n' "$file" "$lines" "$size" "$t" "$rt" "$i" "$ri"
        prev_t=$t
        prev_i=$i
        k=$((k + 1))
    done
done

echo
echo "== peak resident set (KiB, the largest of 5 runs)"
peak() {
    local best=0 v
    for _ in 1 2 3 4 5; do
        v=$("$bin/bench/peakrss" "$@")
        [ "$v" -gt "$best" ] && best=$v
    done
    echo "$best"
}
nav_rss=$(peak "$navrank" "$work/game")
cat_rss=$(peak cat "${files[@]}")
echo "navrank: $nav_rss"
echo "cat:     $cat_rss"
echo "navrank / cat: $(ratio "$nav_rss" "$cat_rss" %.2f) (goal <= 1)"

echo
echo "== hostkit on the full-size game against cat of its files ($ROUNDS rounds of $RUNS runs each)"
# A copy, so the history and its lock stay out of navrank's game; one turn
# recorded first, which every history run below records again.
hgame=$work/hostkit-game
cp -r "$work/game" "$hgame"
"$hostkit" history "$hgame" >/dev/null
history_cmd="$hostkit history $hgame --svg $work/chart.svg --html $work/page.html"
# A new turn as an operator records it after each host: the history, chart
# and page of the turn before are put back before every run (not timed), so
# each run writes, flushes and renames all three.
before=$work/turn-before
cp -r "$work/game" "$before"
rm "$before/nextturn.hst"
"$hostkit" history "$before" --turn 41 --svg "$before/chart.svg" --html "$before/page.html" >/dev/null
new_turn_prep="cp $before/navrank-history.csv $hgame/; cp $before/chart.svg $before/page.html $work/"
# The statuses first: every command succeeds (check only warns of the full
# game's starbases on planets of other owners); hyperfine then ignores them.
expect() {
    local want=$1 got=0
    shift
    "$@" >/dev/null 2>&1 || got=$?
    [ "$got" = "$want" ] || { echo "bench: '$*' gave status $got, not $want" >&2; exit 1; }
}
expect 0 "$hostkit" scores "$hgame"
expect 0 "$hostkit" check "$hgame"
expect 0 $history_cmd
expect 0 "$hostkit" dump "$hgame" ship.hst pdata.hst
hnames=("scores" "check" "history --svg --html" "dump ship.hst pdata.hst")
hgoals=(1.0 1.0 1.5 2)
declare -a hratios
for round in $(seq 1 "$ROUNDS"); do
    hyperfine -N -i --warmup 100 --runs "$RUNS" --export-csv "$work/hostkit$round.csv" \
        "$cat_cmd" \
        "$hostkit scores $hgame" \
        "$hostkit check $hgame" \
        "$history_cmd" \
        "$hostkit dump $hgame ship.hst pdata.hst" >/dev/null 2>&1
    mapfile -t m < <(medians "$work/hostkit$round.csv")
    read -r hcat _ <<<"${m[0]}"
    line="round $round: cat $(printf %.3f "$hcat") ms"
    for k in 0 1 2 3; do
        read -r t _ <<<"${m[$((k + 1))]}"
        r=$(ratio "$t" "$hcat")
        hratios[$k]="${hratios[$k]:-} $r"
        line+=", ${hnames[$k]%% *} $(printf %.3f "$t") ms ($r)"
    done
    echo "$line"
done
for k in 0 1 2 3; do
    # shellcheck disable=SC2086
    printf '%-24s / cat %s (median of the rounds; goal <= %s)\n' "${hnames[$k]}" \
        "$(middle ${hratios[$k]})" "${hgoals[$k]}"
done

echo
echo "== hostkit history --svg --html of a new turn against cat ($ROUNDS rounds of $RUNS runs each)"
# The turn above is recorded again with the same rows each run, which writes
# nothing; here every run records a turn the history does not hold yet.
new_ratios=()
for round in $(seq 1 "$ROUNDS"); do
    hyperfine -N -i --warmup 20 --runs "$RUNS" --export-csv "$work/newturn$round.csv" \
        --prepare true "$cat_cmd" \
        --prepare "sh -c '$new_turn_prep'" "$history_cmd" >/dev/null 2>&1
    mapfile -t m < <(medians "$work/newturn$round.csv")
    read -r hcat _ <<<"${m[0]}"
    read -r t _ <<<"${m[1]}"
    r=$(ratio "$t" "$hcat")
    new_ratios+=("$r")
    printf 'round %d: cat %.3f ms, history of a new turn %.3f ms (%s)\n' "$round" "$hcat" "$t" "$r"
done
echo "history --svg --html, new turn / cat $(middle "${new_ratios[@]}") (median of the rounds; the flush and three renames)"
sh -c "$new_turn_prep"
"$hostkit" history "$hgame" --svg "$work/chart.svg" --html "$work/page.html" >/dev/null

echo
echo "== hostkit: instructions of one run (callgrind)"
printf 'scores:              %s\n' "$(instructions "$hostkit" scores "$hgame")"
printf 'check:               %s\n' "$(instructions "$hostkit" check "$hgame")"
printf 'history --svg --html %s\n' "$(instructions $history_cmd)"
printf 'dump:                %s\n' "$(instructions "$hostkit" dump "$hgame" ship.hst pdata.hst)"

echo
echo "== hostkit history --svg --html of a new turn: fsyncs of one run (strace -c -f)"
sh -c "$new_turn_prep"
strace -f -c -e trace=fsync,fdatasync,sync_file_range,syncfs -o "$work/strace.txt" \
    $history_cmd >/dev/null
awk '$NF ~ /^(fsync|fdatasync|sync_file_range|syncfs)$/ {n += $4} END {print n + 0 " (goal: the history and its directory, 2)"}' \
    "$work/strace.txt"

echo
echo "== hostkit scores --format json over $GAMES generated games in one run ($MANY_RUNS runs)"
mkdir -p "$work/league"
"$bin/bench/bench_mkgames" "$work/league/root" "$work/league/games" "$GAMES"
games=("$work"/league/games/*)
many_cmd="$hostkit scores --format json --root $work/league/root ${games[*]}"
expect 0 $many_cmd
hyperfine -N --warmup 3 --runs "$MANY_RUNS" --export-csv "$work/many.csv" "$many_cmd" >/dev/null 2>&1
read -r many_med many_mean < <(medians "$work/many.csv")
printf 'median %.1f ms (mean %.1f): %s games a second (goal >= 2000)\n' "$many_med" "$many_mean" \
    "$(awk -v n="$GAMES" -v t="$many_med" 'BEGIN {printf "%.0f", n / t * 1000}')"
# The same games one process each, as a shell loop would score them.
loop_games=("${games[@]:0:100}")
hyperfine --warmup 1 --runs 3 --export-csv "$work/loop.csv" \
    "for g in ${loop_games[*]}; do $hostkit scores --format json --root $work/league/root \$g; done" \
    >/dev/null 2>&1
read -r loop_med _ < <(medians "$work/loop.csv")
printf 'one process a game (100 games): %s games a second\n' \
    "$(awk -v n="${#loop_games[@]}" -v t="$loop_med" 'BEGIN {printf "%.0f", n / t * 1000}')"

echo
echo "== peak resident set of one run over many games (KiB; the $GAMES games above, repeated)"
# Each game's part is written as it is done, so the peak must not grow with
# the number of games. The same directories repeat: what grows is the list.
for cmd in "scores --format json" "scores --format csv" "check" "check --json" "history"; do
    line=""
    for n in 10 100 1000 10000; do
        list=()
        while [ ${#list[@]} -lt "$n" ]; do list+=("${games[@]}"); done
        v=$("$bin/bench/peakrss" "$hostkit" $cmd --root "$work/league/root" "${list[@]:0:$n}" 2>/dev/null)
        line+=" $n: $v"
    done
    printf '%-22s%s\n' "$cmd" "$line"
done

echo
echo "== Google Benchmark"
"$bin/bench/navrank_bench" --benchmark_out="$work/gbench.csv" --benchmark_out_format=csv
awk -F, '/^"BM_FgetsPlain/ {p = $3} /^"BM_FgetsTextMode/ {t = $3}
    END {if (p && t) printf "text-mode fgets / plain fgets per byte: %.2f (goal <= 1.5)\n", t / p}' "$work/gbench.csv"
# A save in place after one edit against the load it starts from, on memory
# (where the flushes cost next to nothing) and on the temp directory's disk.
awk -F, '/^"BM_LoadOnly\/memory:1"/ {l = $3} /^"BM_LoadForEdit\/memory:1"/ {b = $3}
    /^"BM_SaveInPlace\/pdata:0\/backup:1\/memory:1"/ {s = $3}
    /^"BM_SaveInPlace\/pdata:1\/backup:1\/memory:1"/ {p = $3}
    /^"BM_SaveInPlace\/pdata:0\/backup:1\/memory:0"/ {sd = $3}
    /^"BM_SaveInPlace\/pdata:1\/backup:1\/memory:0"/ {pd = $3}
    END {if (l && s && p) {
        printf "save of ship.hst / load, without the flushes: %.2f (goal <= 1)\n", s / l
        printf "save of pdata.hst / load, without the flushes: %.2f (goal <= 1)\n", p / l
        printf "with the flushes (disk): ship.hst %.3f ms, pdata.hst %.3f ms; load + edit begun %.3f ms\n", sd, pd, b}}' \
    "$work/gbench.csv"

rm -rf "$work"/grow-* "$work"/cg.* "$work/league"
echo
echo "done; the game and the raw figures are in $work"
