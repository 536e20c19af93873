#!/bin/sh
# Configures and builds a release build in <dir>: the one path of every
# release build the Makefile makes (make, make pgo, make bench-instructions).
# With PGO=ON the build is profile-guided: first an instrumented
# vestral-tools in <dir>-train, whose training run (scripts/pgo-train.sh)
# writes the profile to <dir>-profile each time that program was rebuilt,
# then <dir> from that profile. The profile of a rebuilt trainer is always
# written before <dir> compiles the changed sources, so it matches them.
#   build-release.sh <dir> <arch> <LTO: ON|OFF> <PGO: ON|OFF> <jobs> [--target <t>] [cmake arguments...]
# <arch> is the -march name (empty: the compiler's default target).
set -e
. "$(dirname "$0")/lib.sh"
[ $# -ge 5 ] || { echo "usage: build-release.sh <dir> <arch> <ON|OFF> <ON|OFF> <jobs> [--target t] [cmake args]" >&2; exit 2; }
dir=$1 arch=$2 lto=$3 pgo=$4 jobs=$5
shift 5
target=""
if [ "$1" = "--target" ]; then
  target="--target $2"
  shift 2
fi
cmake=${CMAKE:-cmake}
mkdir -p "$dir"
profile=$(cd "$dir" && pwd)-profile
set -- -DCMAKE_BUILD_TYPE=Release -DVESTRAL_ARCH="$arch" -DVESTRAL_LTO="$lto" "$@"
case $pgo in
  ON)
    "$cmake" -S "$root" -B "$dir-train" "$@" -DVESTRAL_TESTS=OFF -DVESTRAL_PGO=generate -DVESTRAL_PGO_DIR="$profile" >/dev/null
    "$cmake" --build "$dir-train" --target vestral-tools -j "$jobs"
    if ! [ "$profile/trained" -nt "$dir-train/vestral-tools" ]; then
      sh "$root/scripts/pgo-train.sh" "$dir-train/vestral-tools" "$profile"
      mkdir -p "$profile" && touch "$profile/trained"
    fi
    "$cmake" -S "$root" -B "$dir" "$@" -DVESTRAL_PGO=use -DVESTRAL_PGO_DIR="$profile" >/dev/null
    ;;
  OFF) "$cmake" -S "$root" -B "$dir" "$@" -DVESTRAL_PGO= >/dev/null ;;
  *) echo "build-release: PGO must be ON or OFF, not '$pgo'" >&2; exit 2 ;;
esac
# shellcheck disable=SC2086
"$cmake" --build "$dir" $target -j "$jobs"
