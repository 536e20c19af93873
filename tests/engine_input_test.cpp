// Input as it really arrives: lines far beyond the reader's limit, floods of
// empty and odd lines, "\r\n" line ends while a search runs, and the end of
// input at any point of a search.
#include <set>
#include <string>
#include <vector>

#include "engine_session_util.h"

namespace {

using enginetest::BANNER;
using enginetest::EngineProcess;
using enginetest::EngineRun;
using enginetest::runWhole;
using reliability::SearchAnswer;
using reliability::Session;

// A line several times the reader's limit is read in pieces of 65535
// characters, each losing its last one; the pieces after the first are
// lines of their own (junk, here).
TEST(EngineInput, LinesFarBeyondTheLimit) {
  const std::string junk(65535 * 3, 'x');
  EXPECT_EQ(runWhole(junk + "\nisready\nquit\n").output, BANNER + "readyok\n");
  // After three cut pieces, the rest of the line is "isready".
  EXPECT_EQ(runWhole(junk + "isready\nquit\n").output, BANNER + "readyok\n");

  // A knight shuffle of about 100000 characters: the first piece is the
  // command. Cut between two moves it plays 13102 plies (the history is
  // compacted on the way) and the search runs; cut inside a move text
  // (two more blanks before the list) it names no move.
  std::string shuffle;
  while (shuffle.size() < 100000) shuffle += " g1f3 g8f6 f3g1 f6g8";
  const EngineRun between = runWhole("position startpos moves" + shuffle + "\ngo depth 1\nisready\n");
  const size_t best = between.output.find("\nbestmove ");
  ASSERT_NE(best, std::string::npos) << between.output.substr(0, 200);
  const std::string move = between.output.substr(best + 10, between.output.find('\n', best + 1) - best - 10);
  EXPECT_EQ(enginetest::legalMovesAfter("startpos moves g1f3 g8f6").count(move), 1u) << move;
  EXPECT_EQ(between.output.substr(between.output.size() - 8), "readyok\n");

  const EngineRun inside = runWhole("position startpos moves  " + shuffle + "\ngo depth 1\nisready\n");
  EXPECT_EQ(inside.output, BANNER + "NYET: g8f\n");
  EXPECT_EQ(inside.status, 1);
}

// Floods of empty lines, lone carriage returns, blanks and control bytes
// are silent and leave the engine answering.
TEST(EngineInput, EmptyAndOddLines) {
  Session s;
  std::string flood(100000, '\n');
  flood += "\r\n\r\r\n \n\t\n\r\n\x01\x7f\xff\n";
  flood += std::string("isready\0junk\n", 13);  // for the dispatcher the line ends at the NUL
  s.send(flood);
  bool found = false;
  const std::vector<std::string> lines = s.process().readUntil("readyok", found);
  EXPECT_EQ(lines, (std::vector<std::string>{"VESTRAL 0.080a", "readyok"}));
  std::vector<std::string> before;
  ASSERT_TRUE(s.ready(&before));
  EXPECT_TRUE(before.empty());
  const SearchAnswer a = s.search("\r\nposition startpos\r\n\r\n\ngo depth 2\r\n");
  ASSERT_TRUE(a.answered);
  EXPECT_EQ(enginetest::legalMovesAfter("startpos").count(a.bestMove), 1u) << a.bestMove;
  EXPECT_EQ(s.quit(), 1);
}

// "\r\n" line ends on the commands a search serves.
TEST(EngineInput, CrLfDuringASearch) {
  Session s;
  s.send("position startpos moves e2e4\r\ngo infinite\r\n");
  bool found = false;
  s.process().readUntil("info", found);
  ASSERT_TRUE(found);
  std::vector<std::string> before;
  ASSERT_TRUE(s.ready(&before));  // isready without "\r" ...
  s.send("isready\r\n");          // ... and with it
  s.process().readUntil("readyok", found);
  ASSERT_TRUE(found);
  const SearchAnswer a = s.search("stop\r\n");
  ASSERT_TRUE(a.answered);
  EXPECT_EQ(enginetest::legalMovesAfter("startpos moves e2e4").count(a.bestMove), 1u) << a.bestMove;
  EXPECT_EQ(s.quit(), 1);
}

// The end of input while a search runs ends the program as "quit" does,
// whatever the search: deep, with a clock, in a lone-king ending whose tree
// is nearly all black moves, or with half a line still unread.
TEST(EngineInput, EndOfInputDuringSearch) {
  struct Case {
    const char* commands;
  } cases[] = {
      {"position startpos\ngo depth 40\n"},
      {"position startpos moves e2e4\ngo wtime 600000 btime 600000\n"},
      {"position fen 7k/7P/5K2/8/8/8/8/8 w - - 0 1\ngo infinite\n"},
      {"position fen 8/8/8/8/8/5k2/8/4K2q w - - 0 1\ngo infinite\n"},
      {"position startpos\ngo infinite\nisre"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commands);
    EngineProcess e;
    e.send(c.commands);
    bool found = false;
    e.readUntil("info", found);
    ASSERT_TRUE(found);
    e.closeInput();
    const std::string rest = e.readToEnd();
    EXPECT_EQ(rest.find("bestmove"), std::string::npos);
    EXPECT_EQ(e.waitExit(), 1);
  }
}

}  // namespace
