// The platform layer for WebAssembly (Emscripten), where the engine runs in
// a Web Worker (or a Node.js worker thread). Its standard input is a ring
// buffer in a SharedArrayBuffer that the page writes commands into: the
// readiness test looks at the ring's two counters, and the blocking read
// sleeps on the write counter with Atomics.wait. Standard output goes
// through Emscripten's line printer (Module.print), which the worker hands
// to the page line by line. The clocks are performance.now().
//
// The ring (Module.vestralRing, a SharedArrayBuffer): three Int32 words,
// then the bytes.
//   word 0  bytes written so far (wraps at 2^32), advanced by the page
//   word 1  bytes read so far, advanced by the engine
//   word 2  1 once the page has closed the input (the program then ends)
// The page writes only into free space: (written - read) never exceeds the
// byte capacity. Without a ring (the program run by a plain Node.js script)
// the blocking read falls back to Node's synchronous read of file
// descriptor 0, and the readiness test says no input is waiting.
#include <emscripten.h>

#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace {
constexpr size_t TABLE_ALIGNMENT = 4096;
}

// clang-format off
EM_JS(int, vestralRingReady, (), {
  const ring = Module["vestralRing"];
  if (!ring) return 0;
  const words = new Int32Array(ring, 0, 3);
  return (Atomics.load(words, 0) !== Atomics.load(words, 1) || Atomics.load(words, 2) !== 0) ? 1 : 0;
});

EM_JS(int, vestralRingRead, (char* buffer, int size), {
  const ring = Module["vestralRing"];
  if (!ring) {
    if (typeof process === "undefined" || !process.versions || !process.versions.node) return 0;
    const fs = require("fs");
    const chunk = Buffer.alloc(size);
    for (;;) {
      try {
        const n = fs.readSync(0, chunk, 0, size, null);
        HEAPU8.set(chunk.subarray(0, n), buffer);
        return n;
      } catch (e) {
        if (e.code !== "EAGAIN") return 0;
      }
    }
  }
  const words = new Int32Array(ring, 0, 3);
  const bytes = new Uint8Array(ring, 12);
  const capacity = bytes.length;
  let written = Atomics.load(words, 0);
  let read = Atomics.load(words, 1);
  while (written === read) {
    if (Atomics.load(words, 2) !== 0) return 0;
    Atomics.wait(words, 0, written);
    written = Atomics.load(words, 0);
  }
  const waiting = (written - read) >>> 0;
  const n = waiting < size ? waiting : size;
  const start = (read >>> 0) % capacity;
  const first = Math.min(n, capacity - start);
  HEAPU8.set(bytes.subarray(start, start + first), buffer);
  if (n > first) HEAPU8.set(bytes.subarray(0, n - first), buffer + first);
  Atomics.store(words, 1, (read + n) | 0);
  return n;
});
// clang-format on

// Nothing to prepare: Emscripten's streams pass bytes through unchanged.
void platformInit() {}

// A closed ring also counts as ready, so that the reader then notices the
// end of input.
bool platformInputReady() { return vestralRingReady() != 0; }

// Waits until the ring holds a byte, then takes as many as fit.
size_t platformReadInput(char* buffer, size_t size) {
  const int n = vestralRingRead(buffer, int(size > (size_t(1) << 30) ? size_t(1) << 30 : size));
  return n > 0 ? size_t(n) : 0;
}

int64_t platformWallMillis() { return int64_t(emscripten_get_now()); }

// A worker has no processor clock of its own: its wall clock stands in
// (the worker does nothing but run the engine).
int64_t platformProcessorMicros() { return int64_t(emscripten_get_now() * 1000.0); }

// Linear memory has no pages to map: the heap grows to fit, and the table
// is cleared here since the allocator may hand back used memory.
void* allocateHuge(size_t bytes) {
  const size_t rounded = (bytes + TABLE_ALIGNMENT - 1) & ~(TABLE_ALIGNMENT - 1);
  void* table = std::aligned_alloc(TABLE_ALIGNMENT, rounded);
  if (table != nullptr) std::memset(table, 0, rounded);
  return table;
}
