#!/bin/sh
# Prints the instructions per node of a short bench, counted by valgrind:
# a figure of speed that, unlike the time, is the same on every run. Two
# runs, at depth D and at depth 1, cancel out the start-up and the clearing
# of the tables before each position; what remains is the search.
#   bench-instructions.sh <vestral-tools> [depth]
set -e
tools=$1
depth=${2:-6}
if ! command -v valgrind >/dev/null 2>&1; then
  if [ "$(id -u)" = "0" ] && command -v apt-get >/dev/null 2>&1; then
    echo "installing: valgrind"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q valgrind >/dev/null 2>&1 ||
      { apt-get update -q >/dev/null 2>&1 && DEBIAN_FRONTEND=noninteractive apt-get install -y -q valgrind >/dev/null; }
  else
    echo "bench-instructions needs valgrind (sudo apt-get install valgrind)" >&2
    exit 1
  fi
fi

# count <depth>: "<instructions> <nodes>" of one bench run.
count() {
  out=$(valgrind --tool=cachegrind --cache-sim=no --cachegrind-out-file=/dev/null "$tools" bench "$1" 2>&1)
  instructions=$(echo "$out" | sed -n 's/^==[0-9]*== I *refs: *//p' | tr -d ',')
  nodes=$(echo "$out" | sed -n 's/^Nodes searched  : //p')
  [ -n "$instructions" ] && [ -n "$nodes" ] || { echo "$out" >&2; exit 1; }
  echo "$instructions $nodes"
}

set -- $(count "$depth") $(count 1)
echo "bench $depth: $2 nodes, $(( ($1 - $3) / ($2 - $4) )) instructions per node"
