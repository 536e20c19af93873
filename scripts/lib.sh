# The shell routines the scripts share; a script in scripts/ reads them with
#   . "$(dirname "$0")/lib.sh"

# The repository's root directory (the scripts' parent).
root=$(cd "$(dirname "$0")/.." && pwd)

# bench_signature: reads the output of "vestral-tools bench" on standard
# input and prints its signature, the node count of "Nodes searched". Line
# ends of "\r\n" (a Windows program's output) read as "\n".
bench_signature() {
  tr -d '\r' | sed -n 's/^Nodes searched  : //p'
}

# engine_version: prints the version, the word after "VESTRAL" in the
# engine's name in engine/engine.h (nothing when it is not found there).
engine_version() {
  sed -n 's/.*ENGINE_NAME\[\] = "VESTRAL \([^"]*\)".*/\1/p' "$root/engine/engine.h"
}
