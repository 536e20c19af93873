#!/bin/sh
# Builds the release archives from already built programs:
#   make-dist.sh <out-dir> <windows-build> <linux-x86-64-build> <aarch64-build>
# into <out-dir>: vestral-<version>-windows-x86-64.zip,
# vestral-<version>-linux-x86-64.tar.gz, vestral-<version>-linux-aarch64.tar.gz
# and SHA256SUMS. The version is the word after "VESTRAL" in the engine's
# name in engine/engine.h.
set -e
. "$(dirname "$0")/lib.sh"
out=$1 windows=$2 linux=$3 aarch64=$4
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
w="$stage/vestral-$version-windows-x86-64"
mkdir "$w"
cp "$windows/vestral.exe" "$windows/vestral-tools.exe" "$w/"
sed 's/$/\r/' "$root/docs/README-windows.txt" >"$w/README.txt"
sed 's/$/\r/' "$stage/MANUAL.txt" >"$w/MANUAL.txt"

for arch in x86-64 aarch64; do
  d="$stage/vestral-$version-linux-$arch"
  mkdir "$d"
  if [ "$arch" = x86-64 ]; then src=$linux; else src=$aarch64; fi
  cp "$src/vestral" "$src/vestral-tools" "$d/"
  cp "$root/README.md" "$root/docs/vestral.6" "$stage/MANUAL.txt" "$d/"
done

# Fixed dates and owners, so that the same programs give the same archives.
touch -d @0 "$stage"/vestral-*/* "$stage"/vestral-*
rm -f "$out"/vestral-*.zip "$out"/vestral-*.tar.gz "$out/SHA256SUMS"
(cd "$stage" && zip -qX -r "$out/vestral-$version-windows-x86-64.zip" "vestral-$version-windows-x86-64")
for arch in x86-64 aarch64; do
  (cd "$stage" && tar --owner=0 --group=0 --numeric-owner --mtime=@0 --sort=name \
    -czf "$out/vestral-$version-linux-$arch.tar.gz" "vestral-$version-linux-$arch")
done
(cd "$out" && sha256sum vestral-*.zip vestral-*.tar.gz >SHA256SUMS)
echo "dist: $(cd "$out" && ls vestral-* SHA256SUMS | tr '\n' ' ')in $out"
