#!/bin/sh
# Speed against a reference engine: runs `vestral-tools bench` and the
# reference's single-thread bench in turn on one processor core, several
# rounds, and prints each pair of node rates and the ratio of the means.
# Taking turns on one core lets both see the same machine load.
#   bench-ratio.sh <vestral-tools> [rounds] [core] [reference]
# The reference defaults to Debian's Stockfish ("stockfish bench 16 1 11":
# 16 MB hash, one thread, depth 11).
set -e
tools=$1
rounds=${2:-5}
core=${3:-1}
reference=${4:-/usr/games/stockfish}
[ -x "$tools" ] || { echo "usage: bench-ratio.sh <vestral-tools> [rounds] [core] [reference]" >&2; exit 2; }
[ -x "$reference" ] || { echo "bench-ratio: no reference engine at $reference (apt-get install stockfish)" >&2; exit 1; }
pin=""
command -v taskset >/dev/null 2>&1 && pin="taskset -c $core"

i=0
while [ "$i" -lt "$rounds" ]; do
  i=$((i + 1))
  ours=$($pin "$tools" bench | sed -n 's/^Nodes\/second    : //p')
  # The reference prints its totals on standard error.
  theirs=$($pin "$reference" bench 16 1 11 2>&1 >/dev/null | sed -n 's/^Nodes\/second *: //p')
  [ -n "$ours" ] && [ -n "$theirs" ] || { echo "bench-ratio: a bench printed no node rate" >&2; exit 1; }
  echo "round $i: vestral $ours nodes/s, reference $theirs nodes/s"
  echo "$ours $theirs" >>"${TMPDIR:-/tmp}/bench-ratio.$$"
done
awk '{a += $1; b += $2} END {printf "mean: vestral %.0f nodes/s, reference %.0f nodes/s, ratio %.3f\n", a / NR, b / NR, a / b}' \
  "${TMPDIR:-/tmp}/bench-ratio.$$"
rm -f "${TMPDIR:-/tmp}/bench-ratio.$$"
