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

// The same position with the colours exchanged and the board mirrored by
// rank, the other side to move (board, side and castling fields only).
inline std::string mirrorFen(const std::string& fen) {
  const size_t boardEnd = fen.find(' ');
  const std::string boardField = fen.substr(0, boardEnd);
  std::string ranks[8], out;
  int r = 0;
  for (char c : boardField) {
    if (c == '/')
      r++;
    else
      ranks[r] += char(std::isupper(c) ? std::tolower(c) : std::toupper(c));
  }
  for (int i = 7; i >= 0; i--) out += ranks[i] + (i ? "/" : "");
  const char side = fen[boardEnd + 1] == 'w' ? 'b' : 'w';
  const size_t castleStart = boardEnd + 3, castleEnd = fen.find(' ', castleStart);
  std::string castle = fen.substr(castleStart, castleEnd - castleStart), swapped;
  if (castle == "-") {
    swapped = "-";
  } else {
    for (char c : std::string("KQkq")) {
      const char want = char(std::isupper(c) ? std::tolower(c) : std::toupper(c));
      if (castle.find(want) != std::string::npos) swapped += c;
    }
  }
  return out + " " + side + " " + swapped + " - 0 1";
}

}  // namespace evaltablestest
