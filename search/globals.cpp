// vestral — the search state shared with the driver and the time control,
// and the two clocks.
#include "board/platform.h"
#include "search/search.h"

int bestMove = 0, bestScore = 0, bestDepth = 0, previousIterationScore = -MATE;
uint8_t easyMove = 0, newBestInIteration = 0, scoreDropped = 0, noClock = 0;
int64_t searchStartTime = 0;
int64_t searchStartCpu = 0;

Move rootMoves[ROOT_MOVES_SIZE];
int rootMoveCount = 0;

// Wall clock: a monotonic millisecond tick, in microseconds.
int64_t currentTimeMicros() { return platformWallMillis() * 1000; }
