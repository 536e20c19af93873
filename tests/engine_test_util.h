// Shared pieces of the engine-control tests: one start-up per process and a
// way to observe a fatal diagnostic (its output and exit status) without
// ending the test program.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "tests/test_support.h"

namespace enginetest {

using testsupport::ProgramEnd;

// The engine started once per process; at the first call the exit hook
// starts throwing ProgramEnd, and stays so for the process.
inline void ensureEngine() {
  static bool done = false;
  if (done) return;
  testsupport::startEngineOnce();
  exitHook = testsupport::throwingExit;
  done = true;
}

// What a call printed and, if it ended the program, with which status.
struct Outcome {
  std::string output;
  bool ended = false;
  int status = 0;
};

template <typename F>
Outcome runCapturing(F&& f) {
  Outcome o;
  testing::internal::CaptureStdout();
  try {
    f();
  } catch (const ProgramEnd& e) {
    o.ended = true;
    o.status = e.status;
  }
  o.output = testing::internal::GetCapturedStdout();
  return o;
}

// The legal moves of the current position, as move texts.
inline std::set<std::string> legalMoveTexts() {
  std::set<std::string> texts;
  Move list[MOVE_LIST_SIZE];
  listLegalMoves(list);
  for (const Move* m = list; *m; ++m) {
    char text[8];
    texts.insert(moveText(*m, text));
  }
  return texts;
}

// The legal moves after "position <command>".
inline std::set<std::string> legalMovesAfter(const std::string& command) {
  ensureEngine();
  positionCommand(command.c_str());
  return legalMoveTexts();
}

// A reproducible game of `plies` random legal moves, from the start
// position or from the current one, each played by its own position
// command; a move after which the opponent has no move is never chosen.
// Returns the move texts separated by spaces; the final position stays on
// the board.
inline std::string randomGame(int plies, uint32_t seed, bool fromStart = true) {
  ensureEngine();
  if (fromStart) positionCommand("startpos");
  std::string moves;
  for (int ply = 0; ply < plies; ++ply) {
    const std::set<std::string> legal = legalMoveTexts();
    const std::vector<std::string> choices(legal.begin(), legal.end());
    seed = seed * 1664525u + 1013904223u;
    const size_t n = choices.size(), start = n ? (seed >> 8) % n : 0;
    bool played = false;
    for (size_t i = 0; i < n && !played; ++i) {
      const std::string& text = choices[(start + i) % n];
      positionCommand(("moves " + text).c_str());  // compacts the history when it grows long
      if (!legalMoveTexts().empty()) {
        moves += (moves.empty() ? "" : " ") + text;
        played = true;
      } else {
        unmakeMove(currentState->move);
      }
    }
    if (!played) break;
  }
  return moves;
}

}  // namespace enginetest
