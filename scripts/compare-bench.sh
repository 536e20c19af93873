#!/bin/sh
# Prints the bench signature of two vestral-tools binaries at one depth and
# fails when they differ (used to check that the 32-bit build searches
# exactly like the 64-bit one).
#   compare-bench.sh <tools-a> <tools-b> [depth]
set -e
. "$(dirname "$0")/lib.sh"
depth=${3:-8}
a=$("$1" bench "$depth" | bench_signature)
b=$("$2" bench "$depth" | bench_signature)
echo "bench $depth signature: $1 -> $a, $2 -> $b"
[ -n "$a" ] && [ "$a" = "$b" ]
