// The platform layer for Linux and other POSIX systems: poll(2) on
// standard input, read(2), clock_gettime(2) and an anonymous mapping for
// the large tables.
#include <poll.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"

namespace {
constexpr size_t HUGE_PAGE_BYTES = size_t(2) << 20;
}

// Nothing to prepare: POSIX streams pass bytes through unchanged.
void platformInit() {}

// A hang-up or an error also counts as ready, so that the reader then
// notices the end of input.
bool platformInputReady() {
  pollfd p{0, POLLIN, 0};
  const int n = poll(&p, 1, 0);
  if (n < 0) return errno != EINTR;
  return n > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// One read(2), repeated when a signal interrupts it.
size_t platformReadInput(char* buffer, size_t size) {
  for (;;) {
    const ssize_t n = read(0, buffer, size);
    if (n > 0) return size_t(n);
    if (n < 0 && errno == EINTR) continue;
    return 0;
  }
}

int64_t platformWallMillis() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int64_t platformProcessorMicros() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// Maps one huge page more than asked, then returns the unaligned ends.
void* allocateHuge(size_t bytes) {
  const size_t span = bytes + HUGE_PAGE_BYTES;
  void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + HUGE_PAGE_BYTES - 1) & ~uintptr_t(HUGE_PAGE_BYTES - 1);
  if (aligned > start) munmap(raw, aligned - start);
  if (const size_t tail = start + span - (aligned + bytes))
    munmap(reinterpret_cast<void*>(aligned + bytes), tail);
#ifdef MADV_HUGEPAGE
  madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
#endif
  // Fault every page in now, while no clock runs. Left to the first search,
  // the faults (each huge page zeroed, perhaps after the kernel compacts
  // memory to find it) came in a burst of up to 60 ms with no poll between:
  // a 5 ms search took 68 ms and "stop" waited as long.
  volatile char* const pages = reinterpret_cast<volatile char*>(aligned);
  for (size_t offset = 0; offset < bytes; offset += 4096) pages[offset] = 0;
  return reinterpret_cast<void*>(aligned);
}
