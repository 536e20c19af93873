// The search driver: prepares the state stack and the repetition list for a
// search, runs the root search of the side to move, takes the board back to
// the root however the search ended, and reports the result.
#include <cstring>

#include "engine/engine.h"
#include "platform/platform.h"

// Leaves a running search: the throw unwinds to runSearch, which restores
// the board from the state stack. Without a search it does nothing.
void abortSearch() {
  if (searching) throw SearchAbort{};
}

// "stop", and "ucinewgame" during a search: the answer is wanted now, also
// from a ponder or infinite search that would hold it. Without a search it
// does nothing.
void stopSearch() {
  if (!searching) return;
  pondering = infiniteSearch = 0;
  abortSearch();
}

namespace {

// Step 4 of a search without a clock: a position of the game history keeps
// its repetition slot only when it occurred again an even number of plies
// later (still before the root), so only positions seen twice before the
// root count for a repetition; the root's own slot always stays.
void thinGameHistory(int current) {
  for (int p = 0; p < current; ++p) {
    bool again = false;
    for (int q = p + 2; q < current; q += 2)
      if (stateStack[q].key == stateStack[p].key) {
        again = true;
        break;
      }
    if (!again) repetitionList[p] = 0;
  }
  for (int k = 1; k <= current; ++k) stateStack[k].move = 0;
}

// The first legal move of the side to move in generation order (evasions
// when in check, else captures then quiet moves) that the go line's move
// filter allows, else the first legal move, or 0 when there is none.
Move firstLegalMove() {
  Move list[MOVE_LIST_SIZE];
  listLegalMoves(list);
  for (const Move* m = list; *m; ++m)
    if (rootMoveAllowed(*m)) return *m;
  return list[0];
}

// The move to report when the search was stopped before any root move was
// scored: the first of the ordered root moves, or the first legal move.
Move fallbackMove() { return rootMoveCount > 0 ? rootMoves[0] & MOVE_MASK : firstLegalMove(); }

}  // namespace

// Runs one search of the current position under the limits set by the go
// command, and prints the final info line and the best move.
void runSearch() {
  // Step 1. The clocks start; the new-game mark is taken.
  newGamePending = 0;
  searchStartTime = currentTimeMicros();
  searchStartCpu = platformProcessorMicros();

  // Step 2. Clear the result and the node counts.
  repetitionIndex = -1;
  bestScore = bestDepth = bestMove = 0;
  whiteNodes = blackNodes = nullNodes = 0;

  // Step 3. The repetition list from the game's records.
  const int current = int(currentState - stateStack);
  for (int k = 0; k <= current; ++k) repetitionList[k] = stateStack[k].key;
  repetitionIndex = current;

  // Step 4. Without a clock, game positions seen only once before the root
  // leave the repetition list.
  if (noClock) thinGameHistory(current);

  // Step 5. The root becomes record 1 above an all-zero record 0.
  if (current != 1) stateStack[1] = *currentState;
  std::memset(static_cast<void*>(&stateStack[2]), 0, sizeof(PositionState) * (STATE_STACK_SIZE - 2));
  std::memset(static_cast<void*>(&stateStack[0]), 0, sizeof(PositionState));
  currentState = &stateStack[1];

  // Step 6. A new table age and a fresh iteration state.
  nextHashAge();
  previousIterationScore = -MATE;
  easyMove = 0;
  rootMoveCount = 0;
  searching = 1;

  // Step 7. The root search; an abort ends it by exception.
  try {
    try {
      if (board.side == WHITE)
        rootSearchWhite();
      else
        rootSearchBlack();
    } catch (const SearchAbort&) {
    }
    // A ponder or infinite search that ended without "stop" (a mate found,
    // the last iteration, a limit of the go line, no legal move) keeps its
    // answer until "stop" (or "ponderhit" for a ponder search): a GUI
    // expects no bestmove from either before it asks. "stop" clears both
    // marks, so a search it ended does not wait here. Without input polling
    // (the benchmark, the fuzz harness) nothing can arrive to wait for.
    while ((pondering || infiniteSearch) && pollInputDuringSearch) readAndDispatch();
  } catch (const SearchAbort&) {
  }

  // Step 8. The depth reached, for the next search's shortcut.
  lastSearchDepth = bestDepth;
  searching = 0;

  // Step 9. Take back every move the abort left made.
  while (currentState != &stateStack[1]) {
    if (currentState->move == 0)
      unmakeNull();
    else
      unmakeMove(currentState->move);
  }

  // A search stopped before it scored a root move still names a move when
  // the root has one.
  if (bestMove == 0) bestMove = int(fallbackMove());

  // Steps 10-11. The final info line, always exact, and the best move.
  printInfo(currentTimeMicros() - searchStartTime, -32767, bestScore, 32767);
  printBestMove();
}
