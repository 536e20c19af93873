// Input as it really arrives: lines far beyond the reader's limit or with a
// NUL byte, FENs that are not FENs, infinite searches that end by
// themselves, floods of empty and odd lines, "\r\n" line ends while a
// search runs, and the end of input at any point of a search.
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
using namespace std::string_literals;

// The lines other than info lines, after the banner.
std::string withoutInfo(const std::string& output) {
  std::string kept;
  size_t at = output.rfind(BANNER, 0) == 0 ? BANNER.size() : 0;
  while (at < output.size()) {
    size_t end = output.find('\n', at);
    end = end == std::string::npos ? output.size() : end + 1;
    if (output.compare(at, 5, "info ") != 0) kept += output.substr(at, end - at);
    at = end;
  }
  return kept;
}

// Lines the engine must not misread, each with all it answers but the info
// lines. A line beyond 65535 characters is refused whole (nothing of its
// tail runs: not the "quit", not the moves past the cut), also when a
// search reads it and at the end of input; so is a line holding a NUL byte.
// A FEN of too few or too many ranks or squares, or with move counters no
// game has, ends the program as every refused FEN does. An infinite search
// answers only after "stop", however it ended ("quit" prints nothing).
TEST(EngineInput, LinesAndAnswers) {
  const std::string tooLong(65536, 'x'), longest(65535, 'x');
  std::string shuffle = "position startpos moves";
  while (shuffle.size() < 100000) shuffle += " g1f3 g8f6 f3g1 f6g8";
  const std::string stalemate = "position fen 7k/8/6QK/8/8/8/8/8 b - - 0 1\n";
  const std::string oneMove = "position fen k7/8/8/8/8/8/5PP1/r5K1 w - - 0 1\n";  // only g1h2
  const std::string nyetLong = "NYET line longer than 65535 characters\n",
                    nyetNul = "NYET line holding a NUL byte\n";
  struct Case {
    std::string input, answers;
  } cases[] = {
      // Lines at and beyond the limit.
      {longest + "\nisready\n", "readyok\n"},
      {longest + "\r\nisready\n", "readyok\n"},
      {tooLong + "\nisready\n", nyetLong + "readyok\n"},
      {std::string(65535 * 3, 'x') + "quit\nisready\n", nyetLong + "readyok\n"},
      {stalemate + shuffle + "\ngo depth 1\n", nyetLong + "bestmove NULL\n"},
      {oneMove + "go infinite\n" + tooLong + "quit\nstop\n", nyetLong + "bestmove g1h2\n"},
      {"isready\n" + tooLong, "readyok\n" + nyetLong},
      // NUL bytes.
      {stalemate + "position startpos moves e2e4\0e7e5\ngo depth 1\n"s, nyetNul + "bestmove NULL\n"},
      {"isready\0junk\nisready\n"s, nyetNul + "readyok\n"},
      {oneMove + "go infinite\n" + "stop\0\nisready\n"s, nyetNul + "readyok\n"},
      // FENs that are not FENs.
      {"position fen k7/8/8/8/8/8/KQ6 w - - 0 1\nisready\n", "NYET FEN: k7/8/8/8/8/8/KQ6 ver:8 gor:1\n"},
      {"position fen 4k3/8/8/8/8/8/8/4K3 w - - -5 1\nisready\n", "NYET polhod -5\n"},
      {"position fen 4k3/8/8/8/8/8/8/4K3 w - - 0 0 moves e1e2\nisready\n", "NYET hod 0\n"},
      // Infinite searches: held until "stop", ended without a word by
      // "quit" or the end of input; "isready" is answered meanwhile.
      {stalemate + "go infinite\nisready\nstop\nisready\n", "readyok\nbestmove NULL\nreadyok\n"},
      {oneMove + "go infinite depth 1\nisready\nstop\nisready\n", "readyok\nbestmove g1h2\nreadyok\n"},
      {oneMove + "go depth 1 nodes 1 infinite\nisready\nucinewgame\n", "readyok\nbestmove g1h2\n"},
      {"position fen 6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1\ngo infinite\n", ""},
      {stalemate + "go infinite\nquit\nisready\n", ""},
      // Polyglot's analysis: stop, a new position, the next analysis.
      {"position startpos moves e2e4 e7e5\ngo infinite searchmoves g1f3\nstop\n"
       "position startpos\ngo infinite searchmoves d2d4 depth 1\nisready\nstop\nisready\n",
       "bestmove g1f3\nreadyok\nbestmove d2d4\nreadyok\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.substr(0, 80));
    const EngineRun r = runWhole(c.input);
    EXPECT_EQ(withoutInfo(r.output), c.answers);
    EXPECT_EQ(r.status, 1);
  }
}

// Floods of empty lines, lone carriage returns, blanks and control bytes
// are silent and leave the engine answering.
TEST(EngineInput, EmptyAndOddLines) {
  Session s;
  std::string flood(100000, '\n');
  flood += "\r\n\r\r\n \n\t\n\r\n\x01\x7f\xff\nisready\n";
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
