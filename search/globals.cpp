// vestral — the search state shared with the driver and the time control,
// and the two clocks.
#include "platform/platform.h"
#include "search/search.h"

int bestMove = 0, bestScore = 0, bestDepth = 0, previousIterationScore = -MATE;
uint8_t easyMove = 0, newBestInIteration = 0, scoreDropped = 0, noClock = 0;
int64_t searchStartTime = 0;
int64_t searchStartCpu = 0;
uint8_t muteReports = 0;

Move rootMoves[ROOT_MOVES_SIZE];
int rootMoveCount = 0;

Move rootMoveFilter[ROOT_MOVES_SIZE];
int rootMoveFilterCount = 0;

bool rootMoveAllowed(Move move) {
  if (rootMoveFilterCount == 0) return true;
  for (int k = 0; k < rootMoveFilterCount; ++k)
    if (rootMoveFilter[k] == (move & MOVE_MASK)) return true;
  return false;
}

// Wall clock: a monotonic millisecond tick, in microseconds.
int64_t currentTimeMicros() { return platformWallMillis() * 1000; }
