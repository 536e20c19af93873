#!/bin/sh
# Unpacks each release archive of make-dist.sh into a fresh directory and
# runs its programs there (under the emulator where the system is another):
# the checksums hold, the engine prints its banner and answers "uci" and
# "isready", "quit" ends it with status 1, and the tools' bench at depth 6
# prints the same signature as the native release build's.
#   dist-check.sh <dist-dir> <native-tools> <wine command ...>
# (the AArch64 archive runs under qemu-aarch64 -L /usr/aarch64-linux-gnu)
set -e
dist=$(cd "$1" && pwd) native=$2
shift 2
here=$(cd "$(dirname "$0")/.." && pwd)
version=$(sed -n 's/.*ENGINE_NAME\[\] = "VESTRAL \([^"]*\)".*/\1/p' "$here/engine/engine.h")
want=$("$native" bench 6 | sed -n 's/^Nodes searched  : //p')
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
  got=$("$@" "$tools" bench 6 | tr -d '\r' | sed -n 's/^Nodes searched  : //p')
  [ "$got" = "$want" ] || fail "$name: bench 6 signature $got, native $want"
  echo "dist-check: $name: unpacked, banner VESTRAL $version, quit status 1, bench 6 $got"
}

w="vestral-$version-windows-x86-64"
(cd "$dir" && unzip -q "$dist/$w.zip")
for f in vestral.exe vestral-tools.exe README.txt MANUAL.txt; do [ -f "$dir/$w/$f" ] || fail "$w.zip has no $f"; done
check "$w.zip" "$dir/$w/vestral.exe" "$dir/$w/vestral-tools.exe" "$@"

for arch in x86-64 aarch64; do
  l="vestral-$version-linux-$arch"
  (cd "$dir" && tar -xzf "$dist/$l.tar.gz")
  for f in vestral vestral-tools README.md MANUAL.txt vestral.6; do [ -f "$dir/$l/$f" ] || fail "$l.tar.gz has no $f"; done
  if [ "$arch" = aarch64 ]; then
    check "$l.tar.gz" "$dir/$l/vestral" "$dir/$l/vestral-tools" qemu-aarch64 -L /usr/aarch64-linux-gnu
  else
    check "$l.tar.gz" "$dir/$l/vestral" "$dir/$l/vestral-tools"
  fi
done
