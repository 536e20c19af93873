// Long and odd games through the real program: thousands of plies in one
// position command, a whole game sent the way an interface sends it (the
// growing move list before every search) without the process growing, and
// FEN counters far outside the usual range.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine_session_util.h"

namespace {

using reliability::joinMoves;
using reliability::SearchAnswer;
using reliability::Session;
using reliability::shuffleGame;

// 3000 plies (the state stack never fills) and 4000 (the history is
// compacted while the command is read), with long runs of reversible moves
// and repeated positions, then a search of depth 6 of the final position
// and of a few positions on the way.
TEST(EngineGames, ThousandsOfPliesThenDepthSix) {
  for (const int plies : {3000, 4000}) {
    SCOPED_TRACE(plies);
    const std::vector<std::string> game = shuffleGame(plies, uint32_t(plies));
    ASSERT_EQ(int(game.size()), plies);
    Session s;
    for (const int upTo : {plies / 3, plies - 1, plies}) {
      SCOPED_TRACE(upTo);
      const std::string moves = joinMoves(game, size_t(upTo));
      const std::set<std::string> legal = enginetest::legalMovesAfter("startpos moves " + moves);
      ASSERT_FALSE(legal.empty());
      const SearchAnswer a = s.search("position startpos moves " + moves + "\ngo depth 6\n");
      ASSERT_TRUE(a.answered);
      EXPECT_EQ(legal.count(a.bestMove), 1u) << a.bestMove;
      EXPECT_EQ(reliability::field(a.finalInfo, "depth"), "6") << a.finalInfo;
    }
    EXPECT_EQ(s.quit(), 1);
  }
}

// A whole game as an interface plays it: before every search the full
// move list from the start position, growing by one move each time, with
// tiny searches of every kind. Every answer is a legal move of the position
// sent, and the process does not grow while the game goes on.
TEST(EngineGames, GrowingMoveListWithoutGrowth) {
  constexpr int PLIES = 2000;
  std::vector<std::set<std::string>> legalAfter;
  const std::vector<std::string> game = shuffleGame(PLIES, 2024, &legalAfter);
  ASSERT_EQ(int(game.size()), PLIES);
  // Mostly the smallest search; a clock search takes its 5 ms minimum.
  auto goLine = [](int ply) -> std::string {
    if (ply % 50 == 0) return "go wtime 1 btime 1";
    if (ply % 50 == 25) return "go wtime 50 btime 50 winc 1 binc 1";
    if (ply % 50 == 10) return "go movetime 1";
    return ply % 2 ? "go depth 1" : "go depth 2";
  };

  Session s;
  ASSERT_TRUE(s.ready());
  long rssBefore = 0, peakBefore = 0;
  std::string moves;
  for (int ply = 1; ply <= PLIES; ++ply) {
    moves += (ply > 1 ? " " : "") + game[size_t(ply - 1)];
    const std::string newGame = ply == 1 ? "ucinewgame\n" : "";
    const SearchAnswer a = s.search(newGame + "position startpos moves " + moves + "\n" + goLine(ply) + "\n");
    ASSERT_TRUE(a.answered) << "ply " << ply;
    ASSERT_EQ(legalAfter[size_t(ply - 1)].count(a.bestMove), 1u) << "ply " << ply << ": " << a.bestMove;
    if (ply == 200) {  // every table and buffer is in use by now
      rssBefore = s.statusKb("VmRSS");
      peakBefore = s.statusKb("VmHWM");
      ASSERT_GT(rssBefore, 0);
    }
  }
  const long rssAfter = s.statusKb("VmRSS"), peakAfter = s.statusKb("VmHWM");
#ifdef VESTRAL_TEST_EMULATOR
  // Under qemu-user the process's memory is the emulator's, whose cache of
  // translated code grows whenever the game reaches code not run before:
  // the figures say nothing about the engine's own buffers.
  EXPECT_EQ(s.quit(), 1);
  GTEST_SKIP() << "memory growth not measurable under " VESTRAL_TEST_EMULATOR ": VmRSS " << rssBefore
               << " kB -> " << rssAfter << " kB (the emulator's code cache included)";
#endif
  // Longer lines touch a little more of the line buffers and the stack;
  // anything kept per command would show as megabytes here.
  EXPECT_LE(rssAfter, rssBefore + 1024) << "VmRSS " << rssBefore << " kB -> " << rssAfter << " kB";
  EXPECT_LE(peakAfter, peakBefore + 1024) << "VmHWM " << peakBefore << " kB -> " << peakAfter << " kB";
  EXPECT_EQ(s.quit(), 1);
}

// The fifty-move count and the move number as a user may paste them: a
// count of 100 or more draws every reversible reply, missing counters are
// allowed, and every search answers a legal move. Counters no game can
// have (a count beyond 150, a move number of 0 or beyond 8849, a sign,
// anything but digits) are refused like any bad FEN: a NYET line naming
// the field, and the program ends.
TEST(EngineGames, FenCountersOutOfRange) {
  const std::string rookEnding = "4k3/8/8/8/8/8/8/R3K3 w - - ";
  struct Refused {
    const char* counters;
    const char* answer;
  } refused[] = {
      {"255 1", "NYET polhod 255\n"},
      {"256 1", "NYET polhod 256\n"},
      {"300 1", "NYET polhod 300\n"},
      {"-1 -1", "NYET polhod -1\n"},
      {"0 1000000000", "NYET hod 1000000000\n"},
      {"99 1000000000", "NYET hod 1000000000\n"},
      {"100 99999999999999999999", "NYET hod 99999999999999999999\n"},
      {"99999999999999999999 0", "NYET polhod 99999999999999999999\n"},
  };
  for (const Refused& c : refused) {
    SCOPED_TRACE(c.counters);
    const enginetest::EngineRun r =
        enginetest::runWhole("position fen " + rookEnding + c.counters + "\ngo depth 6\n");
    EXPECT_EQ(r.output, enginetest::BANNER + c.answer);
    EXPECT_EQ(r.status, 1);
  }

  struct Case {
    std::string counters;
    bool drawn;  // every legal move is reversible: only the count decides
  } cases[] = {
      {"0 1", false}, {"90 1", false}, {"98 1", true},  // two plies on, every line reaches 100
      {"99 1", true}, {"100 1", true}, {"150 1", true}, {"99 8849", true}, {"0", false}, {"", false},
  };
  Session s;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.counters);
    const std::string position = "fen " + rookEnding + c.counters;
    const std::set<std::string> legal = enginetest::legalMovesAfter(position);
    const SearchAnswer a = s.search("position " + position + "\ngo depth 6\n");
    ASSERT_TRUE(a.answered);
    EXPECT_EQ(legal.count(a.bestMove), 1u) << a.bestMove;
    const bool drawScore = a.finalInfo.find(" score cp 0 ") != std::string::npos;
    EXPECT_EQ(drawScore, c.drawn) << a.finalInfo;
  }

  // Moves after a high count, in a position with captures and castling.
  const std::string position = "fen r3k2r/p6p/8/8/8/8/P6P/R3K2R w KQkq - 99 8849 moves e1g1 e8c8 a2a3";
  const SearchAnswer a = s.search("position " + position + "\ngo depth 6\n");
  ASSERT_TRUE(a.answered);
  EXPECT_EQ(enginetest::legalMovesAfter(position).count(a.bestMove), 1u) << a.bestMove;
  EXPECT_EQ(s.quit(), 1);
}

}  // namespace
