#!/bin/sh
# Unpacks each release archive of make-dist.sh into a fresh directory and
# runs its programs there (under the emulator where the system is another):
# the checksums hold, the engine prints its banner and answers "uci" and
# "isready", "quit" ends it with status 1, and the tools' bench at depth 6
# prints the same signature as the native release build's.
#   dist-check.sh <dist-dir> <native-tools> <windows emulator> <aarch64 emulator>
# The emulators are commands that run a program of their system given with
# its arguments (the cross builds' <build>/emulator).
set -e
. "$(dirname "$0")/lib.sh"
dist=$(cd "$1" && pwd) native=$2 windows_emulator=$3 aarch64_emulator=$4
[ -n "$windows_emulator" ] && [ -n "$aarch64_emulator" ] ||
  { echo "usage: dist-check.sh <dist-dir> <native-tools> <windows emulator> <aarch64 emulator>" >&2; exit 2; }
version=$(engine_version)
want=$("$native" bench 6 | bench_signature)
(cd "$dist" && sha256sum -c --quiet SHA256SUMS)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

fail() {
  echo "dist-check: FAILED: $*" >&2
  exit 1
}

# check <archive name> <engine> <tools> [emulator ...]
check() {
  name=$1 engine=$2 tools=$3
  shift 3
  status=0
  out=$(printf 'uci\nisready\nquit\n' | "$@" "$engine") || status=$?
  out=$(printf '%s\n' "$out" | tr -d '\r')
  [ "$status" -eq 1 ] || fail "$name: quit gave status $status"
  [ "$(echo "$out" | head -1)" = "VESTRAL $version" ] || fail "$name: banner $(echo "$out" | head -1)"
  echo "$out" | grep -qx uciok || fail "$name: no uciok"
  echo "$out" | grep -qx readyok || fail "$name: no readyok"
  got=$("$@" "$tools" bench 6 | bench_signature)
  [ "$got" = "$want" ] || fail "$name: bench 6 signature $got, native $want"
  echo "dist-check: $name: unpacked, banner VESTRAL $version, quit status 1, bench 6 $got"
}

w="vestral-$version-windows-x86-64"
(cd "$dir" && unzip -q "$dist/$w.zip")
for f in vestral.exe vestral-tools.exe README.txt MANUAL.txt; do [ -f "$dir/$w/$f" ] || fail "$w.zip has no $f"; done
check "$w.zip" "$dir/$w/vestral.exe" "$dir/$w/vestral-tools.exe" "$windows_emulator"

for arch in x86-64 aarch64; do
  l="vestral-$version-linux-$arch"
  (cd "$dir" && tar -xzf "$dist/$l.tar.gz")
  for f in vestral vestral-tools README.md MANUAL.txt vestral.6; do [ -f "$dir/$l/$f" ] || fail "$l.tar.gz has no $f"; done
  if [ "$arch" = aarch64 ]; then
    check "$l.tar.gz" "$dir/$l/vestral" "$dir/$l/vestral-tools" "$aarch64_emulator"
  else
    check "$l.tar.gz" "$dir/$l/vestral" "$dir/$l/vestral-tools"
  fi
done
