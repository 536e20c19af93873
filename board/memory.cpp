// Large-table memory: an anonymous mapping trimmed to a 2 MB boundary.
#include "board/memory.h"

#include <sys/mman.h>

#include <cstdint>

namespace {
constexpr size_t HUGE_PAGE_BYTES = size_t(2) << 20;
}

void* allocateHuge(size_t bytes) {
  // Map one huge page more than asked, then return the unaligned ends.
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
