// Shared set-up for the evaluation-driver tests: the tables the evaluation
// reads, built once per process; positions set up from FEN with fresh caches;
// the colour mirror of a FEN; the test positions of the data directory.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "eval/eval.h"
#include "tests/gtest_support.h"
#include "tests/test_support.h"

namespace evaltest {

using testsupport::mirrorFen;
using testsupport::ProgramEnd;
using testsupport::startEngineOnce;
using testsupport::throwingExit;

inline void openEvaluation() { evaluateOpen(); }

// Sets up a FEN (testsupport::setFen), then evaluates it afresh with the
// open window, the evaluation cache and the gain table cleared first.
inline void setFenEvaluated(const std::string& fen) {
  if (!testsupport::setFen(fen)) return;
  clearEvalCache();
  clearGainTable();
  evaluateOpen();
}

// FENs of the bench file and of the perft suite (first field group of each line).
inline std::vector<std::string> testPositions() {
  std::vector<std::string> fens;
  std::ifstream bench(std::string(VESTRAL_TEST_DATA) + "/bench.fen");
  for (std::string line; std::getline(bench, line);)
    if (!line.empty() && line[0] != '#') fens.push_back(line);
  std::ifstream suite(std::string(VESTRAL_TEST_DATA) + "/perftsuite.epd");
  for (std::string line; std::getline(suite, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::string fen = line.substr(0, line.find(';'));
    while (!fen.empty() && fen.back() == ' ') fen.pop_back();
    // EPD lines may carry only four fields.
    if (std::count(fen.begin(), fen.end(), ' ') == 3) fen += " 0 1";
    fens.push_back(fen);
  }
  return fens;
}

// Tables built, the full evaluation as set-up evaluation, exits intercepted;
// hooks and the current record restored afterwards.
class EvalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    startEngineOnce();
    hooks.save();
    setupEvaluateHook = openEvaluation;
    exitHook = throwingExit;
  }
  void TearDown() override {
    currentState = stateStack;
    hooks.restore();
  }

  testsupport::SavedHooks hooks;
};

}  // namespace evaltest
