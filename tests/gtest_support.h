// What the GoogleTest suites share beyond tests/test_support.h (which stays
// free of GoogleTest for the fuzz harness and the identity check): the one
// FEN set-up of the in-process tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/test_support.h"

namespace testsupport {

// Sets up a FEN with the attack pass as the set-up's evaluation, so that
// the attack, checker and blocker sets are filled whatever hooks a fixture
// installed (and without a fixture). A set-up that ends the program fails
// the test, naming the FEN and the status, and returns false. The hooks are
// the caller's again afterwards.
inline bool setFen(const std::string& fen) {
  startEngineOnce();
  void (*const savedSetup)() = setupEvaluateHook;
  void (*const savedExit)(int) = exitHook;
  setupEvaluateHook = computeAttacks;
  exitHook = throwingExit;
  bool done = true;
  try {
    parseFen(fen.c_str());
  } catch (const ProgramEnd& e) {
    ADD_FAILURE() << "set-up of '" << fen << "' ended the program with status " << e.status;
    done = false;
  }
  setupEvaluateHook = savedSetup;
  exitHook = savedExit;
  return done;
}

}  // namespace testsupport
