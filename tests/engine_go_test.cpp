// Go lines turned into search limits, the periodic check's use of them, and
// the diagnostics for unsupported go options.
#include <cstdint>
#include <string>
#include <vector>

#include "engine_test_util.h"
#include "platform/platform.h"

using enginetest::ensureEngine;
using enginetest::runCapturing;

namespace {

constexpr int64_t U = UNLIMITED_TIME;

struct GoCase {
  const char* line;
  int side;
  int depth;
  int64_t hard, normal, easy, late;
  int noClockFlag;
};

// A clock without an increment is a sudden-death clock. Its limits come
// from the clock less a reserve of 300 ms (60 s: hard 29.84 s, normal
// 1.356 s, easy 1/4, late 3/4), the hard limit is at most an eleventh of
// that, and the shortest search is T / 100 within 1..5 ms, the only one
// left once the clock is within the reserve; below 100 ms a search also
// ends after 4 plies.
const GoCase goCases[] = {
    {"go wtime 60000", WHITE, 255, 5427272, 1356363, 339090, 1017272, 0},
    {"go wtime 1000 btime 60000", BLACK, 255, 5427272, 1356363, 339090, 1017272, 0},
    {"go wtime 60000 movestogo 0", WHITE, 255, 5427272, 1356363, 339090, 1017272, 0},
    {"go wtime 10000", WHITE, 255, 881818, 220000, 55000, 165000, 0},
    {"go wtime 1000", WHITE, 255, 63636, 15454, 3863, 11590, 0},
    {"go wtime 500", WHITE, 255, 18181, 5000, 1250, 3750, 0},
    {"go wtime 300", WHITE, 255, 3000, 3000, 750, 2250, 0},
    {"go wtime 200", WHITE, 255, 2000, 2000, 500, 1500, 0},
    {"go wtime 100", WHITE, 255, 1000, 1000, 250, 750, 0},
    {"go wtime 99", WHITE, 4, 1000, 1000, 250, 750, 0},
    {"go wtime -5", WHITE, 4, 1000, 1000, 250, 750, 0},
    {"go wtime 0", WHITE, 4, 1000, 1000, 250, 750, 0},
    // An increment below 10 ms cannot pay for a move: still sudden death.
    // From 10 ms on the increment refills the clock, and only half the
    // clock bounds a move.
    {"go wtime 60000 winc 9", WHITE, 255, 5427272, 1365363, 341340, 1024022, 0},
    {"go wtime 60000 winc 10", WHITE, 255, 29990000, 1373181, 343295, 1029885, 0},
    {"go wtime 60000 winc 2000", WHITE, 255, 29990000, 3363181, 840795, 2522385, 0},
    // The increment alone cannot lift the normal limit above the hard one.
    {"go wtime 10000 winc 60000", WHITE, 255, 4990000, 4990000, 1247500, 3742500, 0},
    // A moves-to-go figure never gives more time than the bare clock, and
    // caps the hard limit at (T - m * 15 ms) / (m + 1); the soft limits stay
    // those of the bare clock while they are below the cap.
    {"go wtime 60000 movestogo 40", WHITE, 255, 1448780, 1363181, 340795, 1022385, 0},
    {"go wtime 60000 movestogo 1", WHITE, 255, 29990000, 1363181, 340795, 1022385, 0},
    {"go wtime 60000 movestogo 60", WHITE, 255, 968852, 968852, 242213, 726639, 0},
    {"go wtime 100 movestogo 40", WHITE, 255, 5000, 5000, 1250, 3750, 0},
    {"go wtime 60000 winc 1000 movestogo 40", WHITE, 255, 1448780, 1448780, 362195, 1086585, 0},
    // A negative figure lowers the budget by 3 s a move, as written.
    {"go wtime 60000 movestogo -10", WHITE, 255, 14990000, 681363, 170340, 511022, 0},
    // The clock replaces a move time given on the same line.
    {"go movetime 1000 wtime 60000", WHITE, 255, 5427272, 1356363, 339090, 1017272, 0},
    // Only the other side's clock: no time limits at all.
    {"go btime 60000 binc 1000", WHITE, 255, U, U, U, U, 1},
    {"go wtime 60000", BLACK, 255, U, U, U, U, 1},
    {"go movetime 200", WHITE, 255, 200000, U, U, U, 1},
    {"go movetime 0", WHITE, 255, 1000, U, U, U, 1},
    {"go movetime -7", BLACK, 255, 1000, U, U, U, 1},
    {"go depth 3", WHITE, 3, U, U, U, U, 1},
    {"go depth 0", WHITE, 1, U, U, U, U, 1},
    {"go depth -4", WHITE, 1, U, U, U, U, 1},
    {"go depth abc", WHITE, 1, U, U, U, U, 1},
    {"go   depth   7   infinite", WHITE, 7, U, U, U, U, 1},
    {"go infinite", BLACK, 255, U, U, U, U, 1},
    {"go", WHITE, 255, U, U, U, U, 1},
    // A keyword without its value reads as 0.
    {"go depth", WHITE, 1, U, U, U, U, 1},
    {"go movetime", WHITE, 255, 1000, U, U, U, 1},
    {"go wtime", WHITE, 4, 1000, 1000, 250, 750, 0},
    // Any line starting with "go" is a go command; its first word is skipped.
    {"gofast depth 2", WHITE, 2, U, U, U, U, 1},
};

TEST(EngineGo, LimitsFromGoLines) {
  ensureEngine();
  for (const GoCase& c : goCases) {
    SCOPED_TRACE(c.line);
    board.side = uint8_t(c.side);
    noClock = uint8_t(1 - c.noClockFlag);
    goCommand(c.line);
    EXPECT_EQ(depthLimit, c.depth);
    EXPECT_EQ(hardLimit, c.hard);
    EXPECT_EQ(normalLimit, c.normal);
    EXPECT_EQ(easyLimit, c.easy);
    EXPECT_EQ(lateLimit, c.late);
    EXPECT_EQ(noClock, c.noClockFlag);
    EXPECT_EQ(lastCpuLoadTime, 0);
  }
  board.side = WHITE;
}

// Absurd values clamp instead of overflowing (the sanitizer build checks
// that no signed overflow happens on the way).
TEST(EngineGo, HugeValuesClamp) {
  ensureEngine();
  board.side = WHITE;
  goCommand("go wtime 99999999999999999999 winc 99999999999999999999 movestogo -99999999999999999999");
  EXPECT_EQ(hardLimit, 5000);
  goCommand("go wtime 99999999999999999999 winc 99999999999999999999");
  EXPECT_EQ(hardLimit, INT64_MAX / 2 - 10000);
  EXPECT_EQ(normalLimit, hardLimit);
  EXPECT_EQ(lateLimit, 3458764513820533427LL);  // exactly hard * 3 / 4
  // Sudden death: an eleventh of the clock less its reserve, or the
  // shortest search.
  goCommand("go wtime 99999999999999999999");
  EXPECT_EQ(hardLimit, (INT64_MAX - 300000) / 11);
  goCommand("go wtime -99999999999999999999");
  EXPECT_EQ(hardLimit, 1000);
  // So many moves to go that no time is left for any of them: the floor.
  goCommand("go wtime 99999999999999999999 winc 99999999999999999999 movestogo 99999999999999999999");
  EXPECT_EQ(hardLimit, 5000);
  EXPECT_EQ(normalLimit, 5000);
  goCommand("go depth 99999999999 movetime 99999999999");
  EXPECT_EQ(depthLimit, INT32_MAX);
  EXPECT_EQ(hardLimit, int64_t(INT32_MAX) * 1000);
}

// The worst case of a repeating control: every one of the m moves to go
// runs to its full hard limit, each computed from the clock then left, and
// takes 10 ms of lag on top. The clock still reaches the control with at
// least (T - m * 15 ms) / (m + 1) left, and never runs out on the way.
TEST(EngineGo, HardLimitsLeaveAReserveAtTheControl) {
  ensureEngine();
  board.side = WHITE;
  constexpr int64_t LAG = 10000;
  for (const int64_t start : {300000LL, 1000000LL, 10000000LL, 60000000LL, 600000000LL}) {
    for (const int moves : {1, 2, 3, 6, 20, 40, 60}) {
      if (start <= moves * MOVE_RESERVE) continue;  // not even the floor fits
      SCOPED_TRACE(std::to_string(start) + " us, " + std::to_string(moves) + " moves");
      int64_t clock = start;
      for (int left = moves; left > 0; --left) {
        const std::string line =
            "go wtime " + std::to_string(clock / 1000) + " movestogo " + std::to_string(left);
        goCommand(line.c_str());
        clock -= hardLimit + LAG;
        ASSERT_GT(clock, 0) << "moves still to go: " << left - 1;
      }
      const int64_t reserve = (start - moves * MOVE_RESERVE) / (moves + 1);
      EXPECT_GE(clock, reserve - 1000 * moves);  // less the go lines' whole milliseconds
    }
  }
}

TEST(EngineGo, UnknownTokenEndsWithoutLineEnd) {
  ensureEngine();
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"go ponderhit", "NYET: ponderhit"},
      {"go wtime 1000 searchmove e2e4", "NYET: searchmove"},
      {"go Depth 3", "NYET: Depth"},
      {"go depth 3 4", "NYET: 4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    const auto o = runCapturing([&] { goCommand(c.first); });
    EXPECT_TRUE(o.ended);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.output, c.second);
  }
}

// The periodic check with a faked search start: depth limit, hard limit
// inside the tree, soft limits only from the eighth iteration on.
TEST(EngineGo, PeriodicCheckEnforcesLimits) {
  ensureEngine();
  pollInputDuringSearch = 0;
  auto aborts = [](int depth) {
    lastCpuLoadTime = currentTimeMicros() - searchStartTime;  // no cpuload line
    try {
      periodicCheck(depth);
    } catch (const SearchAbort&) {
      return true;
    }
    return false;
  };
  searching = 1;
  board.side = WHITE;

  goCommand("go depth 3");
  searchStartTime = currentTimeMicros() - 3600 * 1000000LL;
  EXPECT_FALSE(aborts(0));
  EXPECT_FALSE(aborts(2));
  EXPECT_TRUE(aborts(3));

  goCommand("go movetime 1000");
  searchStartTime = currentTimeMicros();
  EXPECT_FALSE(aborts(0));
  EXPECT_FALSE(aborts(8));
  searchStartTime = currentTimeMicros() - 2000000;
  EXPECT_TRUE(aborts(0));
  EXPECT_FALSE(aborts(5));  // the first seven iterations run to their end
  EXPECT_TRUE(aborts(8));

  // 60 s clock: normal 1.36 s, easy 0.34 s, late 1.02 s; hard 29.99 s.
  goCommand("go wtime 60000");
  struct Soft {
    int64_t elapsedMs;
    int dropped, easy, newBest, depth;
    bool abort;
  } soft[] = {
      {1400, 0, 0, 0, 8, true},  {1400, 0, 0, 0, 7, false},  {1400, 0, 0, 0, 0, false},
      {1400, 1, 0, 0, 8, false}, {1100, 0, 0, 0, 8, true},   {1100, 0, 0, 1, 8, false},
      {1100, 1, 0, 0, 8, false}, {400, 0, 1, 0, 8, true},    {400, 0, 0, 0, 8, false},
      {30000, 1, 0, 1, 0, true}, {30000, 1, 0, 1, 3, false}, {30000, 1, 0, 1, 9, true},
  };
  for (const Soft& s : soft) {
    SCOPED_TRACE(testing::Message() << s.elapsedMs << " ms, depth " << s.depth);
    scoreDropped = uint8_t(s.dropped), easyMove = uint8_t(s.easy), newBestInIteration = uint8_t(s.newBest);
    searchStartTime = currentTimeMicros() - s.elapsedMs * 1000;
    EXPECT_EQ(aborts(s.depth), s.abort);
  }
  scoreDropped = easyMove = newBestInIteration = 0;

  // Without a search the check does nothing, and an abort is a no-op.
  searching = 0;
  EXPECT_FALSE(aborts(3));
  EXPECT_NO_THROW(abortSearch());
  pollInputDuringSearch = 1;
}

// The cpuload line: appears once more than a second has passed since the
// last one, with time, nodes (64-bit), speed and load in permille.
TEST(EngineGo, CpuLoadLine) {
  ensureEngine();
  pollInputDuringSearch = 0;
  whiteNodes = 5000000000ULL, blackNodes = 1000, nullNodes = 0;
  searchStartCpu = platformProcessorMicros();
  const auto o = runCapturing([] { printCpuLoad(2500000); });
  EXPECT_EQ(o.output.rfind("info time 2500 nodes 5000001000 nps 2000000000 cpuload ", 0), 0u) << o.output;
  EXPECT_EQ(lastCpuLoadTime, 2500000);

  searching = 1;
  board.side = WHITE;
  goCommand("go depth 50");
  searchStartTime = currentTimeMicros() - 500000;
  lastCpuLoadTime = 0;
  EXPECT_EQ(runCapturing([] { periodicCheck(0); }).output, "");  // first second: nothing
  searchStartTime = currentTimeMicros() - 1500000;
  const std::string line = runCapturing([] { periodicCheck(0); }).output;
  EXPECT_EQ(line.rfind("info time 15", 0), 0u) << line;
  EXPECT_NE(line.find(" cpuload "), std::string::npos);
  EXPECT_EQ(runCapturing([] { periodicCheck(0); }).output, "");  // at most once a second
  searching = 0;
  whiteNodes = blackNodes = nullNodes = 0;
  pollInputDuringSearch = 1;
}

}  // namespace
