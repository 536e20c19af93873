#!/bin/sh
# Prints the instructions per node of a short bench, counted by valgrind:
# a figure of speed that, unlike the time, is the same on every run. Two
# runs, at depth D and at depth 1, cancel out the start-up and the clearing
# of the tables before each position; what remains is the search.
#   bench-instructions.sh <vestral-tools> [depth]
# valgrind does not know every instruction of every processor (AVX-512 is
# beyond it), so a build for -march=native may not run under it: count a
# build for -march=x86-64-v3 or x86-64 (`make bench-instructions` does).
# The output names the build that was counted.
set -e
. "$(dirname "$0")/lib.sh"
tools=$1
depth=${2:-6}
[ -n "$tools" ] && [ -x "$tools" ] || { echo "usage: bench-instructions.sh <vestral-tools> [depth]" >&2; exit 2; }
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

# The build's description from the CMake cache beside the program, when
# there is one: its processor, and the 32-bit, LTO and PGO settings.
cache=$(dirname "$tools")/CMakeCache.txt
build="$tools"
if [ -f "$cache" ]; then
  setting() { sed -n "s/^$1:[A-Z]*=//p" "$cache"; }
  arch=$(setting VESTRAL_ARCH)
  flags=$(setting CMAKE_CXX_FLAGS)
  what="-march=${arch:-(compiler default)}"
  case " $flags " in *" -m32 "*) what="$what -m32" ;; esac
  [ "$(setting VESTRAL_LTO)" = "ON" ] && what="$what LTO"
  [ -n "$(setting VESTRAL_PGO)" ] && what="$what PGO-$(setting VESTRAL_PGO)"
  build="$tools ($what)"
fi

# count <depth>: "<instructions> <nodes>" of one bench run, or a message
# and status 1 when valgrind could not run it to the end.
count() {
  out=$(valgrind --tool=cachegrind --cache-sim=no --cachegrind-out-file=/dev/null "$tools" bench "$1" 2>&1) || true
  instructions=$(echo "$out" | sed -n 's/^==[0-9]*== I *refs: *//p' | tr -d ',')
  nodes=$(echo "$out" | bench_signature)
  if [ -z "$instructions" ] || [ -z "$nodes" ]; then
    echo "$out" | tail -n 15 >&2
    if echo "$out" | grep -q -e 'unhandled instruction' -e 'Illegal instruction' -e 'SIGILL'; then
      echo "bench-instructions: valgrind cannot run $build: the program uses instructions valgrind does not know" \
        "(AVX-512 in a -march=native build, say); count a build for -march=x86-64-v3 or -march=x86-64" \
        "(make bench-instructions builds one)" >&2
    else
      echo "bench-instructions: the bench $1 of $build under valgrind printed no instruction or node count" >&2
    fi
    return 1
  fi
  echo "$instructions $nodes"
}

deep=$(count "$depth") || exit 1
shallow=$(count 1) || exit 1
set -- $deep $shallow
[ "$2" -gt "$4" ] || { echo "bench-instructions: bench $depth searched no more nodes than bench 1" >&2; exit 1; }
echo "counted: $build"
echo "bench $depth: $2 nodes, $(( ($1 - $3) / ($2 - $4) )) instructions per node"
