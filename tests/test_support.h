// What every in-process test needs before it touches the engine: the
// engine's own start-up, run once per process, and an exit hook that turns
// a fatal diagnostic into an exception the test can catch. Kept free of
// GoogleTest so that the fuzz harness shares it.
#pragma once

#include <cstdint>

#include "engine/engine.h"

namespace testsupport {

// Thrown by throwingExit in place of ending the process.
struct ProgramEnd {
  int status;
};

// An exit hook for exitHook: the status travels in a ProgramEnd.
[[noreturn]] inline void throwingExit(int status) { throw ProgramEnd{status}; }

// Builds every table by the program's own start-up routine, once per
// process; later calls do nothing. The start-up installs the program's
// hooks (full evaluation after a set-up, the periodic check), so a test that
// wants others sets them after this call.
inline void startEngineOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  initEngine();
}

// A small deterministic generator for test data (independent of the
// engine's randomSeed).
struct TestRandom {
  uint64_t state;
  explicit TestRandom(uint64_t seed) : state(seed) {}
  uint64_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
};

}  // namespace testsupport
