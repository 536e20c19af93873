#!/bin/sh
# Speed against a reference engine: runs `vestral-tools bench` and the
# reference's single-thread bench in turn on one processor core, several
# rounds, and prints each pair of node rates with its ratio, then the ratio
# of the means and the median and range of the rounds' ratios. Taking turns
# on one core lets both see the same machine load; on a shared host single
# rounds still swing, so the median of several rounds is the figure to quote.
# Each round also times a random walk over 4 MB (`vestral-tools memwalk`):
# tens of nanoseconds when the shared cache serves it, well over a hundred
# when other tenants of the host crowd it out, which slows this engine's
# table probes far more than the reference.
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
  walk=$($pin "$tools" memwalk 4 2>/dev/null | sed -n 's/^memwalk: 4 MB, \(.*\) ns per step$/\1/p')
  ours=$($pin "$tools" bench | sed -n 's/^Nodes\/second    : //p')
  # The reference prints its totals on standard error.
  theirs=$($pin "$reference" bench 16 1 11 2>&1 >/dev/null | sed -n 's/^Nodes\/second *: //p')
  [ -n "$ours" ] && [ -n "$theirs" ] || { echo "bench-ratio: a bench printed no node rate" >&2; exit 1; }
  ratio=$(echo "$ours $theirs" | awk '{printf "%.6f", $1 / $2}')
  echo "round $i: vestral $ours nodes/s, reference $theirs nodes/s, ratio $(printf '%.3f' "$ratio"), 4 MB walk ${walk:--} ns"
  echo "$ours $theirs $ratio" >>"${TMPDIR:-/tmp}/bench-ratio.$$"
done
awk '{a += $1; b += $2} END {printf "mean: vestral %.0f nodes/s, reference %.0f nodes/s, ratio %.3f\n", a / NR, b / NR, a / b}' \
  "${TMPDIR:-/tmp}/bench-ratio.$$"
# The rounds' ratios in ascending order; the median is the middle one (the
# mean of the middle two for an even count).
cut -d ' ' -f 3 "${TMPDIR:-/tmp}/bench-ratio.$$" | sort -n |
  awk '{r[NR] = $1} END {m = NR % 2 ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2
    printf "median of %d rounds: ratio %.3f (range %.3f to %.3f)\n", NR, m, r[1], r[NR]}'
rm -f "${TMPDIR:-/tmp}/bench-ratio.$$"
