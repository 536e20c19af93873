// vestral — the search state shared with the driver and the time control,
// and the two clocks.
#include <ctime>

#include "search/search.h"

int bestMove = 0, bestScore = 0, bestDepth = 0, previousIterationScore = -30000;
uint8_t easyMove = 0, newBestInIteration = 0, scoreDropped = 0, noClock = 0;
int64_t searchStartTime = 0;
int64_t searchStartCpu = 0;

Move rootMoves[ROOT_MOVES_SIZE];
int rootMoveCount = 0;

// Wall clock: a monotonic millisecond tick, in microseconds.
int64_t currentTimeMicros() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const int64_t ms = int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
  return ms * 1000;
}

// Processor time used by the program, in microseconds.
int64_t processorTimeMicros() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}
