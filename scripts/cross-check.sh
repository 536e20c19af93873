#!/bin/sh
# Checks a cross-built engine under its emulator the way the native build is
# checked: the bench signature equal to the native program's, the perft
# suite to a short depth, and one UCI session through pipes (uci, isready,
# position, go depth, go infinite answered by isready and stop within
# STOP_LIMIT_MS, a search on a clock, quit with exit status 1, and every
# output line ending in "\n" alone); the annotator on a short game at a
# small depth, its engine processes started by the cross-built
# vestral-tools itself, giving the native build's output; and a match of
# four short games, two at a time, in the cross-built match runner's
# worker processes, giving the native build's games and summary.
#   cross-check.sh <name> <native-tools> <engine> <tools> [emulator command ...]
# Under wine the engine's input is a Linux pipe, which wine's PeekNamedPipe
# cannot look into: the engine then reads it through its input thread. The
# tests run by ctest inside the Windows build drive it through Windows pipes.
set -e
name=$1 native=$2 engine=$3 tools=$4
shift 4
DEPTH=${BENCH_DEPTH:-8}
PERFT_DEPTH=${PERFT_DEPTH:-3}
STOP_LIMIT_MS=${STOP_LIMIT_MS:-100}
. "$(dirname "$0")/lib.sh"

fail() {
  echo "cross-check $name: FAILED: $*" >&2
  exit 1
}

# 1. The bench signature.
want=$("$native" bench "$DEPTH" | bench_signature)
got=$("$@" "$tools" bench "$DEPTH" | bench_signature)
echo "cross-check $name: bench $DEPTH signature $got (native $want)"
[ -n "$want" ] && [ "$got" = "$want" ] || fail "bench signature $got, native $want"

# 2. The perft suite.
perft=$("$@" "$tools" perft --suite "$root/tests/data/perftsuite.epd" --max-depth "$PERFT_DEPTH" | tr -d '\r' | tail -1)
echo "cross-check $name: perft suite to depth $PERFT_DEPTH: $perft"
case "$perft" in
  *" passed, 0 failed") ;;
  *) fail "perft suite: $perft" ;;
esac

# 3. One session through pipes.
dir=$(mktemp -d)
trap 'exec 3>&-; kill "$pid" 2>/dev/null || true; rm -rf "$dir"' EXIT
mkfifo "$dir/in"
"$@" "$engine" <"$dir/in" >"$dir/out" 2>"$dir/err" &
pid=$!
exec 3>"$dir/in"

now_ms() { echo $(($(date +%s%N) / 1000000)); }
send() { printf '%s\n' "$1" >&3; }
# Waits until the output holds `count` lines starting with `word`, at most
# `limit` ms; prints the milliseconds it waited.
wait_for() {
  word=$1 count=$2 limit=$3
  start=$(now_ms)
  while :; do
    n=$(grep -c "^$word" "$dir/out" || true)
    [ "$n" -ge "$count" ] && break
    [ $(($(now_ms) - start)) -le "$limit" ] || fail "no $word (#$count) within $limit ms; output: $(tail -3 "$dir/out")"
    sleep 0.002
  done
  echo $(($(now_ms) - start))
}

send uci
wait_for uciok 1 30000 >/dev/null
send isready
wait_for readyok 1 30000 >/dev/null
send "position startpos moves e2e4 e7e5"
send "go depth 6"
wait_for bestmove 1 30000 >/dev/null
send "position fen r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R w KQ - 0 8"
send "go infinite"
sleep 0.3
send isready
ready_ms=$(wait_for readyok 2 5000)
sleep 0.2
[ "$(grep -c '^bestmove' "$dir/out")" -eq 1 ] || fail "go infinite ended before stop"
send stop
stop_ms=$(wait_for bestmove 2 5000)
echo "cross-check $name: isready answered in $ready_ms ms, stop in $stop_ms ms during go infinite"
[ "$stop_ms" -le "$STOP_LIMIT_MS" ] || fail "stop took $stop_ms ms (limit $STOP_LIMIT_MS)"
send "position startpos moves d2d4"
send "go wtime 1000 btime 1000 winc 10 binc 10"
clock_ms=$(wait_for bestmove 3 3000)
echo "cross-check $name: go on a 1 s clock answered in $clock_ms ms"
send quit
status=0
wait "$pid" || status=$?
[ "$status" -eq 1 ] || fail "quit gave exit status $status"
if grep -q "$(printf '\r')" "$dir/out"; then fail "an output line ends in \\r\\n"; fi
grep -v '^info ' "$dir/out" | grep '^bestmove' | while read -r _ move _; do
  echo "$move" | grep -Eq '^[a-h][1-8][a-h][1-8][qrbn]?$' || fail "bestmove $move"
done
echo "cross-check $name: ok (session of $(wc -l <"$dir/out") lines, quit status 1)"

# 4. The annotator: a hung queen marked $4, a score after every move, and
# the same file as the native build's. The Windows program starts the
# vestral.exe beside it; another Linux's engine is started through the
# emulator.
printf '%s\n' '[Event "cross"]' '' '1. e4 e5 2. Qh5 Nc6 3. Qxe5+ Nxe5 0-1' >"$dir/game.pgn"
"$native" annotate --depth 5 -j 2 --quiet "$dir/game.pgn" -o "$dir/native.pgn"
if [ "$name" = windows ]; then
  "$@" "$tools" annotate --depth 5 -j 2 --quiet "$dir/game.pgn" -o "$dir/annotated.pgn" ||
    fail "annotate exit status $?"
else
  "$@" "$tools" annotate --engine "$* $engine" --depth 5 -j 2 --quiet "$dir/game.pgn" -o "$dir/annotated.pgn" ||
    fail "annotate exit status $?"
fi
evals=$(grep -o '\[%eval ' "$dir/annotated.pgn" | wc -l)
[ "$evals" -eq 6 ] || fail "annotate wrote $evals scores, not 6: $(cat "$dir/annotated.pgn")"
tr '\n' ' ' <"$dir/annotated.pgn" | grep -q 'Qxe5+ \$4 ' || fail "annotate did not mark 3. Qxe5+ \$4: $(cat "$dir/annotated.pgn")"
cmp -s "$dir/native.pgn" "$dir/annotated.pgn" || fail "annotate output differs from the native build's:
$(diff "$dir/native.pgn" "$dir/annotated.pgn")"
echo "cross-check $name: annotate ok (depth 5: $evals scores, 3. Qxe5+ \$4, the native build's output)"

# 5. The match runner: four games from two openings that end soon (a mate
# in one, and a mate in two whose check has one answer), two at a time in
# worker processes of the cross-built vestral-tools, each engine white once
# in each opening. The moves, results and summary must be the native
# build's; the move comments (score, depth, time) and the order in which
# the games finish may differ. The Windows runner starts the vestral.exe
# beside it by default.
printf '%s\n' '6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1' '7k/5K1p/8/8/8/8/1r6/R7 w - - 0 1' >"$dir/openings.epd"
games="--games 4 --concurrency 2 --tc 5+0.05 --name1 One --name2 Two --openings $dir/openings.epd"
start=$(now_ms)
# shellcheck disable=SC2086 # $games is words
"$native" match $games --pgn "$dir/native-match.pgn" >"$dir/native-match.txt"
native_ms=$(($(now_ms) - start))
start=$(now_ms)
# shellcheck disable=SC2086
if [ "$name" = windows ]; then
  "$@" "$tools" match $games --pgn "$dir/match.pgn" >"$dir/match.txt" || fail "match exit status $?"
else
  "$@" "$tools" match $games --engine1 "$* $engine" --pgn "$dir/match.pgn" >"$dir/match.txt" ||
    fail "match exit status $?"
fi
match_ms=$(($(now_ms) - start))
if grep -q "$(printf '\r')" "$dir/match.txt" "$dir/match.pgn"; then fail "a match output line ends in \\r\\n"; fi
# The games' tags but Site and Date, and their moves and results on one
# line; the games each on a line, sorted by round.
pgn_games() {
  sed -E '/^\[(Site|Date) /d; s/ \{[^}]*[0-9]s\}//g' "$1" | tr '\n' ' ' | sed -E 's/  +\[Event/\n[Event/g; s/ +$//' | sort
}
# The per-game lines without the running score, sorted; the summary
# without the engines' command lines and the PGN's name.
summary() {
  grep '^game ' "$1" | sed 's/ |.*//' | sort
  sed -n '/^=== match summary/,$p' "$1" | grep -v '^engine [12]: \|^PGN: '
}
rounds=$(grep -c '^\[Round ' "$dir/match.pgn" || true)
wins=$(grep -c '^\[Result "1-0"\]' "$dir/match.pgn" || true)
[ "$rounds" -eq 4 ] && [ "$wins" -eq 4 ] || fail "match wrote $rounds games, $wins won by white: $(cat "$dir/match.pgn")"
grep -q '^=== match summary: 4 of 4 games' "$dir/match.txt" || fail "match summary missing: $(cat "$dir/match.txt")"
[ "$(pgn_games "$dir/native-match.pgn")" = "$(pgn_games "$dir/match.pgn")" ] || fail "match games differ from the native build's:
$(pgn_games "$dir/native-match.pgn")
$(pgn_games "$dir/match.pgn")"
[ "$(summary "$dir/native-match.txt")" = "$(summary "$dir/match.txt")" ] ||
  fail "match summary differs from the native build's:
$(diff "$dir/native-match.txt" "$dir/match.txt")"
echo "cross-check $name: match ok (4 games in $match_ms ms, native $native_ms ms; the native build's moves, results and summary)"
