#!/bin/sh
# Unpacks each release archive of make-dist.sh into a fresh directory and
# runs its programs there (under the emulator where the system is another):
# the checksums hold, the engine prints its banner and answers "uci" and
# "isready", "quit" ends it with status 1, and the tools' bench at depth 6
# prints the same signature as the native release build's. The x86-64-v3
# archives are checked so where this processor has the level; on one
# without it (and under qemu-user with an older processor model) their
# programs must end at once with status 1, naming the missing feature and
# the baseline archive.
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

# This processor runs the x86-64-v3 archives when the native tools say so;
# otherwise their programs must refuse to start with the processor check's
# line.
host_v3=$("$native" cpu | sed -n 's/^x86-64-v3 *//p')

# refuses <archive name> <program> <baseline archive> [emulator ...]: a
# program of an x86-64-v3 archive on a processor without the level ends at
# once with status 1 and names the missing feature and the baseline archive.
refuses() {
  name=$1 program=$2 baseline=$3
  shift 3
  status=0
  err=$(echo quit | "$@" "$program" 2>&1 >/dev/null) || status=$?
  err=$(printf '%s\n' "$err" | tr -d '\r' | grep '^vestral:' || true)
  [ "$status" -eq 1 ] || fail "$name: on an older processor the program ended with status $status"
  case "$err" in
    *"lacks "*"take the archive $baseline instead") ;;
    *) fail "$name: on an older processor the program said \"$err\"" ;;
  esac
  echo "dist-check: $name: on an older processor: $err (status 1)"
}

for level in "" -v3; do
  w="vestral-$version-windows-x86-64$level"
  (cd "$dir" && unzip -q "$dist/$w.zip")
  for f in vestral.exe vestral-tools.exe README.txt MANUAL.txt; do [ -f "$dir/$w/$f" ] || fail "$w.zip has no $f"; done
  if [ -z "$level" ] || [ "$host_v3" = yes ]; then
    check "$w.zip" "$dir/$w/vestral.exe" "$dir/$w/vestral-tools.exe" "$windows_emulator"
  else
    refuses "$w.zip" "$dir/$w/vestral.exe" "vestral-$version-windows-x86-64.zip" "$windows_emulator"
  fi
done
# wine runs every program on this processor: the check's answer for a
# processor without AVX2, as the Windows baseline tools work it out.
w="$dir/vestral-$version-windows-x86-64"
said=$("$windows_emulator" "$w/vestral-tools.exe" cpu --without AVX2 | tr -d '\r')
echo "$said" | grep -qx 'x86-64-v3  no (lacks AVX2)' || fail "windows cpu --without AVX2 said: $said"
echo "$said" | grep -q "take the archive vestral-$version-windows-x86-64.zip instead" ||
  fail "windows cpu --without AVX2 names no baseline archive: $said"
echo "dist-check: windows: vestral-tools cpu --without AVX2: $(echo "$said" | tail -1)"

for arch in x86-64 x86-64-v3 aarch64; do
  l="vestral-$version-linux-$arch"
  (cd "$dir" && tar -xzf "$dist/$l.tar.gz")
  for f in vestral vestral-tools README.md MANUAL.txt vestral.6; do [ -f "$dir/$l/$f" ] || fail "$l.tar.gz has no $f"; done
  case $arch in
    aarch64) check "$l.tar.gz" "$dir/$l/vestral" "$dir/$l/vestral-tools" "$aarch64_emulator" ;;
    x86-64-v3)
      if [ "$host_v3" = yes ]; then
        check "$l.tar.gz" "$dir/$l/vestral" "$dir/$l/vestral-tools"
      else
        refuses "$l.tar.gz" "$dir/$l/vestral" "vestral-$version-linux-x86-64.tar.gz"
      fi
      # An older processor model under qemu-user (Nehalem: SSE4.2 and
      # POPCNT, no AVX): the check must come before anything of the level,
      # which the program does use (its code holds AVX instructions on ymm
      # registers, so without the check it would die of an illegal one).
      if command -v objdump >/dev/null 2>&1; then
        objdump -d "$dir/$l/vestral" | grep -q '%ymm' || fail "$l.tar.gz: the engine holds no AVX code"
      fi
      if command -v qemu-x86_64 >/dev/null 2>&1; then
        refuses "$l.tar.gz" "$dir/$l/vestral" "vestral-$version-linux-x86-64.tar.gz" qemu-x86_64 -cpu Nehalem
        refuses "$l.tar.gz (tools)" "$dir/$l/vestral-tools" "vestral-$version-linux-x86-64.tar.gz" \
          qemu-x86_64 -cpu Nehalem
      fi
      ;;
    *) check "$l.tar.gz" "$dir/$l/vestral" "$dir/$l/vestral-tools" ;;
  esac
done
