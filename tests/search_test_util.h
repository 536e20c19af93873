// Test helpers for the search tests: one engine start-up per test binary,
// positions set up through the position command and re-based on record 1
// the way the search driver does it, and a root search stopped after a
// given iteration by the periodic-check hook.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/engine.h"
#include "search/common.h"
#include "tests/test_support.h"

namespace searchtest {

// A new game, then the position command text ("startpos moves ..." or
// "fen ..."); the position becomes the search root in record 1 with an
// all-zero record 0, the repetition list is rebuilt from the game, the
// node counters are zeroed and the root is evaluated.
inline void setRoot(const char* position) {
  testsupport::startEngineOnce();
  newGame();
  char text[512];
  std::snprintf(text, sizeof text, "%s", position);
  positionCommand(text);
  const int current = int(currentState - stateStack);
  for (int k = 0; k <= current; ++k) repetitionList[k] = stateStack[k].key;
  repetitionIndex = current;
  std::memmove(static_cast<void*>(&stateStack[1]), currentState, sizeof(PositionState));
  std::memset(static_cast<void*>(&stateStack[2]), 0, sizeof(PositionState) * (STATE_STACK_SIZE - 2));
  std::memset(static_cast<void*>(&stateStack[0]), 0, sizeof(PositionState));
  currentState = &stateStack[1];
  whiteNodes = blackNodes = nullNodes = 0;
  nextHashAge();
  evaluateOpen();
}

struct IterationLimit {};

inline int& iterationLimit() {
  static int limit = 0;
  return limit;
}

inline void stopAtLimit(int plies) {
  if (plies != 0 && plies >= iterationLimit()) throw IterationLimit{};
}

// Runs the root search of the side to move until the iteration of `plies`
// plies has completed (the periodic-check hook then stops it). Returns the
// captured standard output.
inline std::string searchToDepth(int plies, bool clockless = true) {
  void (*saved)(int) = periodicCheckHook;
  periodicCheckHook = stopAtLimit;
  iterationLimit() = plies;
  noClock = clockless ? 1 : 0;
  bestMove = bestScore = bestDepth = 0;
  previousIterationScore = -30000;
  easyMove = 0;
  searchStartTime = currentTimeMicros();
  testing::internal::CaptureStdout();
  try {
    if (board.side == WHITE)
      rootSearchWhite();
    else
      rootSearchBlack();
  } catch (const IterationLimit&) {
  }
  periodicCheckHook = saved;
  return testing::internal::GetCapturedStdout();
}

// The entry of the current position's bucket whose keyHigh matches, or null.
inline const HashEntry* findEntry() {
  const uint64_t key = currentState->key;
  const HashEntry* bucket = hashBucket(key);
  for (int k = 0; k < 4; ++k)
    if (bucket[k].keyHigh == uint32_t(key >> 32)) return &bucket[k];
  return nullptr;
}

}  // namespace searchtest
