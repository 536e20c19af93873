// vestral-tools memwalk: the latency of memory the way the search sees its
// big tables. A chain of dependent loads visits every 64-byte line of a
// buffer once in a random order, so no load can start before the one ahead
// of it ends and no prefetcher can guess the next line. The buffer comes
// from the same huge-page allocator as the transposition table.
//
// The figure tells whether a machine is quiet enough for speed
// measurements: a buffer of a few megabytes should be served by the shared
// last-level cache (tens of nanoseconds). On a host whose other tenants
// crowd that cache the same walk takes as long as main memory, and the
// engine's node rate drops with it.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "board/board.h"
#include "platform/platform.h"
#include "tools/tools.h"

namespace {

constexpr size_t LINE_BYTES = 64;
constexpr long STEPS = 4000000;

}  // namespace

// memwalk [megabytes]: prints the mean time of one step of the walk.
int memwalkMain(int argc, char** argv) {
  long megabytes = 4;
  if (argc >= 1) {
    char* end = nullptr;
    megabytes = std::strtol(argv[0], &end, 10);
    if (end == argv[0] || *end != 0 || megabytes < 1 || megabytes > 1024) {
      std::fprintf(stderr, "memwalk: the size must be a number of megabytes from 1 to 1024\n");
      return 2;
    }
  }
  const size_t bytes = size_t(megabytes) << 20;
  const size_t lines = bytes / LINE_BYTES;
  char* const buffer = static_cast<char*>(allocateHuge(bytes));
  if (buffer == nullptr) {
    std::fprintf(stderr, "memwalk: cannot allocate %ld MB\n", megabytes);
    return 1;
  }

  // Step 1. One cycle through every line (Sattolo's shuffle of the
  // identity): each line holds the offset of the next. The engine's key
  // generator, already past the keys, makes every run walk the same order.
  size_t* const order = static_cast<size_t*>(std::malloc(lines * sizeof(size_t)));
  if (order == nullptr) {
    std::fprintf(stderr, "memwalk: cannot allocate the walk order\n");
    return 1;
  }
  for (size_t i = 0; i < lines; i++) order[i] = i;
  for (size_t i = lines - 1; i > 0; i--) std::swap(order[i], order[size_t(nextRandom() % i)]);
  for (size_t i = 0; i < lines; i++)
    *reinterpret_cast<size_t*>(buffer + order[i] * LINE_BYTES) = order[(i + 1) % lines] * LINE_BYTES;
  std::free(order);

  // Step 2. One pass to settle the caches, then the timed walk.
  size_t at = 0;
  for (size_t i = 0; i < lines; i++) at = *reinterpret_cast<volatile size_t*>(buffer + at);
  const auto start = std::chrono::steady_clock::now();
  for (long i = 0; i < STEPS; i++) at = *reinterpret_cast<volatile size_t*>(buffer + at);
  const double nanos =
      std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
  std::printf("memwalk: %ld MB, %.1f ns per step\n", megabytes, nanos / double(STEPS));
  return 0;
}
