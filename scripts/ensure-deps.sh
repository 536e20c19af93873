#!/bin/sh
# Makes sure the Debian packages the build and the tests need are present.
# As root it installs what is missing with apt-get; otherwise it names the
# package to install and fails.
#   ensure-deps.sh        compiler, cmake, GoogleTest sources
#   ensure-deps.sh m32    also the 32-bit multilib compiler support
#   ensure-deps.sh polyglot  also the xboard adapter the integration test drives
#   ensure-deps.sh parallel  also GNU parallel, which the annotator's shard test drives
#   ensure-deps.sh stockfish  also Stockfish, which the annotator's other-engine test drives
#   ensure-deps.sh gui    also xboard, polyglot, Xvfb, ImageMagick, xdotool,
#                         strace and Stockfish, for scripts/xboard-match.sh and
#                         scripts/interface-latency.py
#   ensure-deps.sh fuzz   also clang++ and its libFuzzer and sanitizer runtimes
#   ensure-deps.sh windows  also the MinGW-w64 headers, libraries and GCC, clang
#                           with lld, and wine
#   ensure-deps.sh aarch64  also the AArch64 cross compiler (with its
#                           libraries under /usr/aarch64-linux-gnu) and qemu-user
#   ensure-deps.sh dist   also zip, unzip and groff, for the release archives
#   ensure-deps.sh web    also Emscripten, Node.js and npm (the WebAssembly build and its page)
#   ensure-deps.sh chromium  also the browser the page's tests drive headless
set -e

# Whether clang++ compiles and links a libFuzzer program with the sanitizers.
libfuzzer_links() {
  dir=$(mktemp -d) || return 1
  printf '%s\n' '#include <cstddef>' '#include <cstdint>' \
    'extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }' >"$dir/probe.cpp"
  if clang++ -fsanitize=fuzzer,address,undefined "$dir/probe.cpp" -o "$dir/probe" >/dev/null 2>&1; then
    rm -rf "$dir"
    return 0
  fi
  rm -rf "$dir"
  return 1
}

need=""
command -v g++ >/dev/null 2>&1 || need="$need g++"
command -v cmake >/dev/null 2>&1 || need="$need cmake"
[ -f /usr/src/googletest/CMakeLists.txt ] || need="$need googletest"
if [ "$1" = "m32" ]; then
  # The compiler's own versioned multilib package: the unversioned
  # g++-multilib conflicts with Debian's cross compilers, which the cross
  # builds need beside it.
  [ -e /usr/lib/gcc/x86_64-linux-gnu/$(g++ -dumpversion 2>/dev/null)/32/libstdc++.so ] ||
    need="$need g++-$(g++ -dumpversion 2>/dev/null | cut -d. -f1)-multilib"
fi
if [ "$1" = "fuzz" ]; then
  # Debian ships the libFuzzer runtime apart from the compiler.
  if ! command -v clang++ >/dev/null 2>&1; then
    need="$need clang libclang-rt-dev"
  elif ! libfuzzer_links; then
    need="$need libclang-rt-$(clang++ -dumpversion | cut -d. -f1)-dev"
  fi
fi
if [ "$1" = "windows" ]; then
  command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 || need="$need g++-mingw-w64-x86-64-posix"
  command -v x86_64-w64-mingw32-gcc-posix >/dev/null 2>&1 || need="$need gcc-mingw-w64-x86-64-posix"
  # clang compiles and lld links the Windows programs (against MinGW-w64's
  # headers and GCC's C++ library); llvm-ar keeps their LTO objects.
  command -v clang++ >/dev/null 2>&1 || need="$need clang"
  command -v ld.lld >/dev/null 2>&1 || need="$need lld"
  command -v llvm-ar >/dev/null 2>&1 || need="$need llvm"
  # wine runs 64-bit programs through wine64.
  command -v wine >/dev/null 2>&1 || need="$need wine"
  [ -x /usr/lib/wine/wine64 ] || command -v wine64 >/dev/null 2>&1 || need="$need wine64"
fi
if [ "$1" = "aarch64" ]; then
  command -v aarch64-linux-gnu-g++ >/dev/null 2>&1 || need="$need g++-aarch64-linux-gnu"
  [ -e /usr/aarch64-linux-gnu/lib/ld-linux-aarch64.so.1 ] || need="$need libc6-dev-arm64-cross"
  command -v qemu-aarch64 >/dev/null 2>&1 || need="$need qemu-user"
fi
if [ "$1" = "dist" ]; then
  command -v zip >/dev/null 2>&1 || need="$need zip"
  command -v unzip >/dev/null 2>&1 || need="$need unzip"
  command -v groff >/dev/null 2>&1 || need="$need groff-base"
fi
if [ "$1" = "polyglot" ]; then
  # Debian installs it as /usr/games/polyglot, which is not always on PATH.
  command -v polyglot >/dev/null 2>&1 || [ -x /usr/games/polyglot ] || need="$need polyglot"
fi
if [ "$1" = "gui" ]; then
  # Debian installs xboard, polyglot and stockfish in /usr/games.
  for program in xboard polyglot stockfish; do
    command -v $program >/dev/null 2>&1 || [ -x /usr/games/$program ] || need="$need $program"
  done
  command -v xvfb-run >/dev/null 2>&1 || need="$need xvfb"
  command -v import >/dev/null 2>&1 || need="$need imagemagick"
  command -v xdotool >/dev/null 2>&1 || need="$need xdotool"
  command -v strace >/dev/null 2>&1 || need="$need strace"
fi
if [ "$1" = "parallel" ]; then
  command -v parallel >/dev/null 2>&1 || need="$need parallel"
fi
if [ "$1" = "stockfish" ]; then
  # Debian installs it as /usr/games/stockfish, which is not always on PATH.
  command -v stockfish >/dev/null 2>&1 || [ -x /usr/games/stockfish ] || need="$need stockfish"
fi

if [ "$1" = "web" ]; then
  command -v emcc >/dev/null 2>&1 || need="$need emscripten"
  command -v node >/dev/null 2>&1 || need="$need nodejs"
  command -v npm >/dev/null 2>&1 || need="$need npm"
fi
if [ "$1" = "chromium" ]; then
  command -v chromium >/dev/null 2>&1 || need="$need chromium"
fi

[ -z "$need" ] && exit 0

if [ "$(id -u)" = "0" ] && command -v apt-get >/dev/null 2>&1; then
  echo "installing:$need"
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y -q $need >/dev/null 2>&1 || { apt-get update -q >/dev/null 2>&1 && apt-get install -y -q $need >/dev/null; }
else
  echo "missing packages:$need (install them with: sudo apt-get install$need)" >&2
  exit 1
fi

if [ "$1" = "fuzz" ] && ! libfuzzer_links; then
  echo "clang++ cannot link a libFuzzer program with -fsanitize=fuzzer,address,undefined" >&2
  exit 1
fi
