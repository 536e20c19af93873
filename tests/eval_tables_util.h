// Shared set-up of the evaluation-table tests that need a board: every
// table built once per process, FEN set-up with fatal diagnostics turned
// into test failures, and the colour-mirrored FEN of a position.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "eval/eval.h"
#include "tests/test_support.h"

namespace evaltablestest {

using testsupport::mirrorFen;
using testsupport::ProgramEnd;
using testsupport::startEngineOnce;
using testsupport::throwingExit;

// Sets up a FEN with the attack pass as the set-up evaluation.
inline void setFen(const std::string& fen) {
  startEngineOnce();
  void (*savedHook)() = setupEvaluateHook;
  void (*savedExit)(int) = exitHook;
  setupEvaluateHook = computeAttacks;
  exitHook = throwingExit;
  try {
    parseFen(fen.c_str());
  } catch (const ProgramEnd& e) {
    ADD_FAILURE() << "set-up of '" << fen << "' ended the program with status " << e.status;
  }
  setupEvaluateHook = savedHook;
  exitHook = savedExit;
}

}  // namespace evaltablestest
