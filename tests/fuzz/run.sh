#!/bin/sh
# Runs the four libFuzzer targets side by side for a bounded time.
#   run.sh BUILD_DIR SECONDS CORPUS_ROOT ARTIFACT_ROOT
# Each target fuzz-<name> (fen, position, go, commands) works on the corpus
# CORPUS_ROOT/<name>, seeded from tests/fuzz/seeds/<name> and the saved
# failures in tests/fuzz/regressions/<name>; its log goes to
# ARTIFACT_ROOT/<name>.log and the inputs that fail to ARTIFACT_ROOT/<name>/.
# Prints libFuzzer's last figures per target; exits 1 if any target found a
# crash, a leak, a timeout or a broken check.
set -u

build=$1
seconds=$2
corpus=$3
artifacts=$4
here=$(cd "$(dirname "$0")" && pwd)
targets="fen position go commands"

# A depth-3 search under the sanitizers takes well under a second; the
# harness caps every search by nodes. The engine's tables take about 80 MB.
options="-timeout=60 -rss_limit_mb=4096 -print_final_stats=1"

pids=""
for t in $targets; do
  mkdir -p "$corpus/$t" "$artifacts/$t"
  dict=""
  [ -f "$here/dict/$t.dict" ] && dict="-dict=$here/dict/$t.dict"
  seeds="$here/seeds/$t"
  saved=""
  [ -d "$here/regressions/$t" ] && saved="$here/regressions/$t"
  "$build/fuzz-$t" $options $dict -max_total_time="$seconds" \
    -artifact_prefix="$artifacts/$t/" "$corpus/$t" "$seeds" $saved >"$artifacts/$t.log" 2>&1 &
  pids="$pids $!"
done

status=0
set -- $pids
for t in $targets; do
  pid=$1
  shift
  if wait "$pid"; then
    line=$(grep -E '^#[0-9]+' "$artifacts/$t.log" | tail -n 1)
    echo "fuzz-$t: ${line:-no figures}"
  else
    status=1
    echo "fuzz-$t: FAILED (log: $artifacts/$t.log)"
    grep -E 'ERROR|SUMMARY|fuzz-[a-z]+: |Test unit written' "$artifacts/$t.log" | head -n 8
    echo "  keep the input as a regression: copy it to tests/fuzz/regressions/$t/"
  fi
done
exit $status
