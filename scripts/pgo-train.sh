#!/bin/sh
# The training run of a profile-guided build: runs an instrumented
# vestral-tools over the three kinds of work the engine does, so that the
# profile it writes weighs each: the search with its evaluation (bench),
# move generation with make and unmake (perft of the start position and of
# a position rich in castling, en-passant and promotion moves), and the
# evaluation taken apart (eval). The old profile is removed first (a run adds
# to the counts it finds).
#   pgo-train.sh <instrumented vestral-tools> <profile directory> [bench depth]
set -e
tools=$1
profile=$2
depth=${3:-9}
[ -x "$tools" ] && [ -n "$profile" ] || { echo "usage: pgo-train.sh <vestral-tools> <profile-dir> [depth]" >&2; exit 2; }
rm -rf "$profile"
"$tools" bench "$depth" | tail -n 1 | sed 's/^/training: bench: /'
"$tools" perft "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1" 5 | head -n 1 | sed 's/^/training: perft: /'
"$tools" perft "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1" 4 | head -n 1 |
  sed 's/^/training: perft: /'
for fen in "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1" \
  "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1" "6k1/3B1n2/7P/1p3K2/8/8/8/8 w - - 5 61"; do
  "$tools" eval "$fen" >/dev/null
done
echo "training: eval: 3 positions"
