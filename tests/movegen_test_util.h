// Shared set-up for the move-generation tests: tables built once per
// process, fatal diagnostics turned into exceptions, FEN helpers, colour
// mirroring and the EPD perft suites.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "movegen/movegen.h"
#include "tests/gtest_support.h"
#include "tests/test_support.h"

namespace mgtest {

using testsupport::mirrorFen;
using testsupport::ProgramEnd;
using testsupport::setFen;
using testsupport::startEngineOnce;
using testsupport::throwingExit;

// Tables built, the attack pass as set-up evaluation, exits intercepted,
// neutral history; hooks restored afterwards.
class MovegenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    startEngineOnce();
    initHistory();
    hooks.save();
    setupEvaluateHook = computeAttacks;
    exitHook = throwingExit;
    periodicCheckHook = nullptr;
  }
  void TearDown() override {
    initHistory();
    hooks.restore();
  }

  testsupport::SavedHooks hooks;
};

// Runs a generator into a fresh list and returns the words before its 0 word.
template <typename F>
std::vector<Move> listOf(F generate) {
  static Move list[MOVE_LIST_SIZE];
  std::fill(list, list + MOVE_LIST_SIZE, 0xDEADBEEFu);
  Move* end = generate(list);
  EXPECT_EQ(*end, 0u);
  return std::vector<Move>(list, end);
}

// A move word with the given ordering bits (15..31).
inline Move word(int from, int to, int kind, uint32_t upper) { return makeMoveWord(from, to, kind) | upper; }

inline Square squareOf(const char* text) { return (text[0] - 'a') + 8 * (text[1] - '1'); }

// A move word of the mirrored position: squares mirrored by rank, kind and
// ordering value kept.
inline Move mirrorMove(Move m) {
  return (m & ~0xFFFu) | uint32_t(moveTo(m) ^ 56) | uint32_t(moveFrom(m) ^ 56) << 6;
}

// The piece code of a man after colour mirroring: colour exchanged, and a
// bishop changes square colour with its square.
inline int mirrorCode(int code) {
  if (code == 0 || code == 8) return code ^ 8;
  const int kind = code & 7;
  const int mirroredKind = kind == 4 ? 5 : kind == 5 ? 4 : kind;
  return (code & 8 ? 0 : 8) | mirroredKind;
}

// One line of an EPD perft suite.
struct SuiteEntry {
  std::string fen;
  std::vector<uint64_t> counts;  // counts[d - 1] = leaves at depth d
};

inline std::vector<SuiteEntry> readSuite(const std::string& name) {
  std::vector<SuiteEntry> entries;
  std::ifstream in(std::string(VESTRAL_TEST_DATA) + "/" + name);
  for (std::string line; std::getline(in, line);) {
    const size_t semicolon = line.find(';');
    if (semicolon == std::string::npos) continue;
    SuiteEntry e;
    e.fen = line.substr(0, semicolon);
    while (!e.fen.empty() && e.fen.back() == ' ') e.fen.pop_back();
    for (size_t at = semicolon; at != std::string::npos; at = line.find(';', at + 1)) {
      int depth = 0;
      unsigned long long count = 0;
      if (std::sscanf(line.c_str() + at + 1, " D%d %llu", &depth, &count) == 2 &&
          depth == int(e.counts.size()) + 1)
        e.counts.push_back(count);
    }
    entries.push_back(e);
  }
  return entries;
}

}  // namespace mgtest
