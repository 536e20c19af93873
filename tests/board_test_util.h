// Shared set-up for the board tests: tables built once per process, an exit
// hook that turns a fatal diagnostic into an exception, and a fixture that
// fills the piece-square table with random values so `pst` is checked too.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "board/board.h"

namespace boardtest {

// Thrown by the exit hook instead of ending the process.
struct ProgramEnd {
  int status;
};

[[noreturn]] inline void throwingExit(int status) { throw ProgramEnd{status}; }

// Builds the tables once per process.
inline void ensureInit() {
  static bool done = false;
  if (done) return;
  done = true;
  randomSeed = 1;
  initTables();
}

// A small deterministic generator for test data (independent of randomSeed).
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

// Tables built, the attack pass as set-up evaluation, exits intercepted,
// random piece-square values; everything restored afterwards.
class BoardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureInit();
    std::memcpy(savedPst, pieceSquareTable, sizeof savedPst);
    savedHook = setupEvaluateHook;
    savedExit = exitHook;
    setupEvaluateHook = computeAttacks;
    exitHook = throwingExit;
    TestRandom r(0x9E3779B97F4A7C15ULL);
    for (auto& row : pieceSquareTable)
      for (auto& v : row) v = PackedScore(uint32_t(r.next()));
  }
  void TearDown() override {
    std::memcpy(pieceSquareTable, savedPst, sizeof savedPst);
    setupEvaluateHook = savedHook;
    exitHook = savedExit;
  }

  PackedScore savedPst[16][64];
  void (*savedHook)();
  void (*savedExit)(int);
};

// Sets up a FEN; fails the test if the set-up ends the program.
inline void setFen(const std::string& fen) {
  try {
    parseFen(fen.c_str());
  } catch (const ProgramEnd& e) {
    FAIL() << "set-up of '" << fen << "' ended the program with status " << e.status;
  }
}

inline Bitboard squareSet(std::initializer_list<Square> squares) {
  Bitboard b = 0;
  for (Square s : squares) b |= bit(s);
  return b;
}

}  // namespace boardtest
