#!/bin/sh
# Builds the release archives from already built programs:
#   make-dist.sh <out-dir> <windows-build> <windows-v3-build> <linux-x86-64-build>
#                <linux-x86-64-v3-build> <aarch64-build>
# into <out-dir>: vestral-<version>-windows-x86-64.zip and -windows-x86-64-v3.zip,
# vestral-<version>-linux-x86-64.tar.gz and -linux-x86-64-v3.tar.gz,
# vestral-<version>-linux-aarch64.tar.gz and SHA256SUMS. The version is the
# word after "VESTRAL" in the engine's name in engine/engine.h.
set -e
. "$(dirname "$0")/lib.sh"
out=$1 windows=$2 windows_v3=$3 linux=$4 linux_v3=$5 aarch64=$6
[ -n "$aarch64" ] || { echo "usage: make-dist.sh <out> <windows> <windows-v3> <linux> <linux-v3> <aarch64>" >&2; exit 2; }
version=$(engine_version)
[ -n "$version" ] || { echo "make-dist: no version in engine/engine.h" >&2; exit 1; }
mkdir -p "$out"
out=$(cd "$out" && pwd)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

# The manual as plain text (the manual page laid out by groff, without
# overstriking).
LC_ALL=C groff -man -Tascii -P-cbou "$root/docs/vestral.6" >"$stage/MANUAL.txt"

# Windows: the text files with Windows line ends, for Notepad.
for level in "" -v3; do
  if [ -z "$level" ]; then src=$windows; else src=$windows_v3; fi
  w="$stage/vestral-$version-windows-x86-64$level"
  mkdir "$w"
  cp "$src/vestral.exe" "$src/vestral-tools.exe" "$w/"
  sed 's/$/\r/' "$root/docs/README-windows.txt" >"$w/README.txt"
  sed 's/$/\r/' "$stage/MANUAL.txt" >"$w/MANUAL.txt"
done

for arch in x86-64 x86-64-v3 aarch64; do
  d="$stage/vestral-$version-linux-$arch"
  mkdir "$d"
  case $arch in
    x86-64) src=$linux ;;
    x86-64-v3) src=$linux_v3 ;;
    *) src=$aarch64 ;;
  esac
  cp "$src/vestral" "$src/vestral-tools" "$d/"
  cp "$root/README.md" "$root/docs/vestral.6" "$stage/MANUAL.txt" "$d/"
  # The README's figures link to the measurements beside it.
  mkdir "$d/docs"
  cp "$root/docs/measurements.md" "$d/docs/"
done

# Fixed dates and owners, so that the same programs give the same archives.
touch -d @0 "$stage"/vestral-*/* "$stage"/vestral-*
rm -f "$out"/vestral-*.zip "$out"/vestral-*.tar.gz "$out/SHA256SUMS"
for level in "" -v3; do
  (cd "$stage" && zip -qX -r "$out/vestral-$version-windows-x86-64$level.zip" "vestral-$version-windows-x86-64$level")
done
for arch in x86-64 x86-64-v3 aarch64; do
  (cd "$stage" && tar --owner=0 --group=0 --numeric-owner --mtime=@0 --sort=name \
    -czf "$out/vestral-$version-linux-$arch.tar.gz" "vestral-$version-linux-$arch")
done
(cd "$out" && sha256sum vestral-*.zip vestral-*.tar.gz >SHA256SUMS)
echo "dist: $(cd "$out" && ls vestral-* SHA256SUMS | tr '\n' ' ')in $out"
