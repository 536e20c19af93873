// The real program over pipes: banner, identification, the dispatcher's
// whole-line matching, the line reader's limits and line ends, end of input,
// and the commands served while a search runs.
#include <algorithm>
#include <chrono>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine_test_util.h"
#include "tests/engine_lines.h"

using enginetest::ANSWER_TIMEOUT_MS;
using enginetest::BANNER;
using enginetest::EngineProcess;
using enginetest::EngineRun;
using enginetest::runWhole;

namespace {

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The word after `key` in an info line ("" when the key is absent).
std::string field(const std::string& line, const std::string& key) {
  std::istringstream in(line);
  for (std::string word; in >> word;)
    if (word == key) return (in >> word) ? word : "";
  return "";
}

std::string bestMoveOf(const std::string& line) { return line.substr(std::string("bestmove ").size()); }

TEST(EngineUci, IdentificationAndQuit) {
  const EngineRun r = runWhole("uci\nisready\nquit\nisready\n");
  const std::vector<std::string> lines = splitLines(r.output);
  ASSERT_EQ(lines.size(), 7u) << r.output;
  EXPECT_EQ(lines[0], "VESTRAL 0.080a");
  EXPECT_EQ(lines[1], "id name VESTRAL 0.080a");
  EXPECT_EQ(lines[2], "id author Drevolan");
  EXPECT_EQ(lines[3].rfind("id copyright ", 0), 0u);
  EXPECT_EQ(lines[4].rfind("id dedicatory ", 0), 0u);
  EXPECT_EQ(lines[5], "uciok");
  EXPECT_EQ(lines[6], "readyok");
  EXPECT_EQ(r.status, 1);
}

// Only whole lines match; everything unknown is silent.
TEST(EngineUci, UnknownLinesAreSilent) {
  const EngineRun r = runWhole(
      "stop\n\n \nfoo\n quit\nQuit\nquit \nuci \n uci\nUCI\nisready \nucinewgame\nsetoption name Hash value "
      "1\n"
      "debug on\nregister later\nponderhit\nisready\nquit\n");
  EXPECT_EQ(r.output, BANNER + "readyok\n");
  EXPECT_EQ(r.status, 1);
}

// End of input ends the program like "quit"; a last line without a line
// end is still served.
TEST(EngineUci, EndOfInput) {
  for (const char* input : {"", "isready\n", "isready", "uci\nisready"}) {
    SCOPED_TRACE(input);
    const EngineRun r = runWhole(input);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output.rfind(BANNER, 0), 0u);
    EXPECT_EQ(r.output.find("readyok") != std::string::npos,
              std::string(input).find("isready") != std::string::npos);
    EXPECT_EQ(r.output.find("uciok") != std::string::npos,
              std::string(input).find("uci\n") != std::string::npos);
  }
}

// Lines ended by "\r\n" act like plain ones.
TEST(EngineUci, CrLfLines) {
  const EngineRun r =
      runWhole("uci\r\nisready\r\nposition startpos moves e2e4\r\ngo depth 1\r\nquit\r\nisready\r\n");
  const std::vector<std::string> lines = splitLines(r.output);
  ASSERT_GE(lines.size(), 8u) << r.output;
  EXPECT_EQ(lines[5], "uciok");
  EXPECT_EQ(lines[6], "readyok");
  EXPECT_EQ(lines.back().rfind("bestmove ", 0), 0u);
  const std::set<std::string> legal = enginetest::legalMovesAfter("startpos moves e2e4");
  EXPECT_EQ(legal.count(bestMoveOf(lines.back())), 1u) << lines.back();
  EXPECT_EQ(r.status, 1);
}

// A line longer than 65535 characters is refused whole, with one
// diagnostic: no part of it is read as a command of its own.
TEST(EngineUci, LongLineIsRefused) {
  const std::string junk(65534, 'x');
  {
    // "isready" past the limit does not run.
    const EngineRun r = runWhole(junk + "Q" + "isready\nquit\n");
    EXPECT_EQ(r.output, BANNER + "NYET line longer than 65535 characters\n");
  }
  {
    // The next line is read as usual.
    const EngineRun r = runWhole(junk + "xQisready\nisready\nquit\n");
    EXPECT_EQ(r.output, BANNER + "NYET line longer than 65535 characters\nreadyok\n");
  }
  {
    // Exactly 65534 characters and a line end: one line, then the next.
    const EngineRun r = runWhole(junk + "\nisready\nquit\n");
    EXPECT_EQ(r.output, BANNER + "readyok\n");
  }
  {
    // A long position command is read whole below the limit.
    std::string moves;
    for (int i = 0; i < 3000; ++i) moves += " g1f3 g8f6 f3g1 f6g8";  // 60000 characters
    const EngineRun r = runWhole("position startpos moves" + moves + " e2e4\ngo depth 1\nquit\n");
    const std::vector<std::string> lines = splitLines(r.output);
    ASSERT_FALSE(lines.empty());
    const std::set<std::string> legal = enginetest::legalMovesAfter("startpos moves e2e4");
    EXPECT_EQ(legal.count(bestMoveOf(lines.back())), 1u) << lines.back();
  }
}

TEST(EngineUci, GoDepthOne) {
  const EngineRun r = runWhole("position startpos\ngo depth 1\nisready\nquit\n");
  const std::vector<std::string> lines = splitLines(r.output);
  ASSERT_GE(lines.size(), 4u) << r.output;
  EXPECT_EQ(lines.back(), "readyok");
  const std::string& best = lines[lines.size() - 2];
  const std::string& final = lines[lines.size() - 3];
  ASSERT_EQ(best.rfind("bestmove ", 0), 0u) << r.output;
  EXPECT_EQ(enginetest::legalMovesAfter("startpos").count(bestMoveOf(best)), 1u) << best;
  EXPECT_EQ(final.rfind("info time ", 0), 0u);
  EXPECT_EQ(field(final, "depth"), "1");
  EXPECT_EQ(field(final, "score"), "cp");
  EXPECT_EQ(final.find("bound"), std::string::npos);
  EXPECT_EQ(field(final, "pv"), bestMoveOf(best));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), best), 1);
  EXPECT_EQ(r.status, 1);
}

// The moves after a FEN of four fields reach the search: the king has
// left e1, so the best move starts from e2.
TEST(EngineUci, ShortFenMovesReachTheSearch) {
  const EngineRun r = runWhole("position fen 4k3/8/8/8/8/8/8/4K3 w - - moves e1e2 e8e7\ngo depth 1\nquit\n");
  const std::vector<std::string> lines = splitLines(r.output);
  ASSERT_GE(lines.size(), 2u) << r.output;
  const std::string& best = lines.back();
  ASSERT_EQ(best.rfind("bestmove e2", 0), 0u) << r.output;
  EXPECT_EQ(enginetest::legalMovesAfter("fen 4k3/8/8/8/8/8/8/4K3 w - - 0 1 moves e1e2 e8e7")
                .count(bestMoveOf(best)),
            1u)
      << best;
}

// While a search runs: "isready" is answered at once, other commands are
// dropped, "stop" ends it with exactly one bestmove.
TEST(EngineUci, CommandsDuringInfiniteSearch) {
  EngineProcess e;
  e.send("position startpos\ngo infinite\n");
  bool found = false;
  e.readUntil("info", found);
  ASSERT_TRUE(found);
  e.send("isready\nposition startpos moves e2e4\nuci\ngo depth 1\nisready\n");
  std::vector<std::string> seen = e.readUntil("readyok", found, ANSWER_TIMEOUT_MS);
  ASSERT_TRUE(found);
  const std::vector<std::string> more = e.readUntil("readyok", found, ANSWER_TIMEOUT_MS);
  ASSERT_TRUE(found);
  e.send("stop\n");
  std::vector<std::string> lines = e.readUntil("bestmove", found, ANSWER_TIMEOUT_MS);
  ASSERT_TRUE(found);
  seen.insert(seen.end(), more.begin(), more.end());
  seen.insert(seen.end(), lines.begin(), lines.end());
  for (const std::string& line : seen) {
    EXPECT_NE(line, "uciok");
    EXPECT_NE(line.rfind("id ", 0), 0u);
  }
  EXPECT_EQ(std::count_if(seen.begin(), seen.end(),
                          [](const std::string& l) { return l.rfind("bestmove", 0) == 0; }),
            1);
  const std::set<std::string> start = enginetest::legalMovesAfter("startpos");
  EXPECT_EQ(start.count(bestMoveOf(lines.back())), 1u) << lines.back();

  // The position set before the search is still the one searched.
  e.send("stop\nisready\ngo depth 2\n");
  lines = e.readUntil("bestmove", found);
  ASSERT_TRUE(found);
  int readyCount = 0;
  for (const std::string& line : lines) readyCount += line == "readyok";
  EXPECT_EQ(readyCount, 1);
  EXPECT_EQ(start.count(bestMoveOf(lines.back())), 1u) << lines.back();
  e.send("quit\n");
  EXPECT_EQ(e.readToEnd(ANSWER_TIMEOUT_MS), "");
  EXPECT_EQ(e.waitExit(), 1);
}

// "isready" and "stop" during an infinite search are answered within a
// generous bound (the periodic check polls the input every 4096 moves of a
// side, a few milliseconds even in the sanitizer build). The worst of five
// tries is printed: it is the latency figure of the system the test runs on
// (under wine, Windows pipes and the PeekNamedPipe readiness test).
TEST(EngineUci, IsreadyAndStopAnsweredDuringSearch) {
  constexpr long long BOUND_MS = 250;
  EngineProcess e;
  long long worstReady = 0, worstStop = 0;
  const auto since = [](std::chrono::steady_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t)
        .count();
  };
  for (int trial = 0; trial < 5; ++trial) {
    e.send("position fen r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R w KQ - 0 8\ngo infinite\n");
    bool found = false;
    e.readUntil("info", found);
    ASSERT_TRUE(found);
    std::this_thread::sleep_for(std::chrono::milliseconds(50 + 30 * trial));
    auto start = std::chrono::steady_clock::now();
    e.send("isready\n");
    e.readUntil("readyok", found, ANSWER_TIMEOUT_MS);
    ASSERT_TRUE(found);
    worstReady = std::max(worstReady, (long long)since(start));
    start = std::chrono::steady_clock::now();
    e.send("stop\n");
    e.readUntil("bestmove", found, ANSWER_TIMEOUT_MS);
    ASSERT_TRUE(found);
    worstStop = std::max(worstStop, (long long)since(start));
  }
  std::cout << "worst of 5: isready answered in " << worstReady << " ms, stop in " << worstStop << " ms\n";
  EXPECT_LE(worstReady, BOUND_MS);
  EXPECT_LE(worstStop, BOUND_MS);
  e.send("quit\n");
  EXPECT_EQ(e.waitExit(), 1);
}

// "ucinewgame" during a search ends it like "stop" (and sets up no new
// game: the next search is of the same position).
TEST(EngineUci, NewGameDuringSearchStops) {
  EngineProcess e;
  e.send("position startpos moves e2e4\ngo infinite\n");
  bool found = false;
  e.readUntil("info", found);
  e.send("ucinewgame\n");
  const std::vector<std::string> lines = e.readUntil("bestmove", found, ANSWER_TIMEOUT_MS);
  ASSERT_TRUE(found);
  EXPECT_EQ(enginetest::legalMovesAfter("startpos moves e2e4").count(bestMoveOf(lines.back())), 1u);
  e.send("go depth 1\n");
  std::vector<std::string> next = e.readUntil("bestmove", found);
  ASSERT_TRUE(found);
  EXPECT_EQ(enginetest::legalMovesAfter("startpos moves e2e4").count(bestMoveOf(next.back())), 1u)
      << next.back();
  e.send("ucinewgame\ngo depth 1\n");  // idle: a new game, the start position
  next = e.readUntil("bestmove", found);
  ASSERT_TRUE(found);
  EXPECT_EQ(enginetest::legalMovesAfter("startpos").count(bestMoveOf(next.back())), 1u) << next.back();
  e.send("quit\n");
  EXPECT_EQ(e.waitExit(), 1);
}

// "go" and "stop" in one write: the search still names a legal move.
TEST(EngineUci, StopRightAfterGo) {
  const char* positions[] = {
      "startpos",
      "startpos moves e2e4 e7e5 g1f3",
      "fen r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R w KQ - 0 8",
      "fen 8/8/8/4k3/8/8/4K3/8 w - - 0 1",
      "fen 7k/8/6QK/8/8/8/8/8 w - - 0 1",
  };
  for (const char* position : positions) {
    SCOPED_TRACE(position);
    const EngineRun r = runWhole(std::string("position ") + position + "\ngo infinite\nstop\nquit\n");
    const std::vector<std::string> lines = splitLines(r.output);
    ASSERT_FALSE(lines.empty());
    ASSERT_EQ(lines.back().rfind("bestmove ", 0), 0u) << r.output;
    EXPECT_EQ(enginetest::legalMovesAfter(position).count(bestMoveOf(lines.back())), 1u) << lines.back();
    EXPECT_EQ(r.status, 1);
  }
}

// Positions without a legal move answer "bestmove NULL".
TEST(EngineUci, NoLegalMove) {
  struct Case {
    const char* position;
    const char* score;
  } cases[] = {
      {"fen 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "mate 0"},
      {"fen 7k/8/6QK/8/8/8/8/8 b - - 0 1", "cp 0"},
  };
  for (const Case& c : cases) {
    const EngineRun r = runWhole(std::string("position ") + c.position + "\ngo depth 3\nquit\n");
    const std::vector<std::string> lines = splitLines(r.output);
    ASSERT_GE(lines.size(), 3u) << r.output;
    EXPECT_EQ(lines.back(), "bestmove NULL");
    const std::string& final = lines[lines.size() - 2];
    EXPECT_NE(final.find(std::string("score ") + c.score + " depth 0"), std::string::npos) << final;
    EXPECT_EQ(field(final, "pv"), "NULL");
  }
}

TEST(EngineUci, QuitDuringSearch) {
  EngineProcess e;
  e.send("go infinite\n");
  bool found = false;
  e.readUntil("info", found);
  ASSERT_TRUE(found);
  e.send("quit\n");
  EXPECT_EQ(e.readToEnd(ANSWER_TIMEOUT_MS).find("bestmove"), std::string::npos);
  EXPECT_EQ(e.waitExit(ANSWER_TIMEOUT_MS), 1);
}

// End of input in the middle of a search ends the program (no spinning).
TEST(EngineUci, EndOfInputDuringSearch) {
  EngineProcess e;
  e.send("go infinite\n");
  bool found = false;
  e.readUntil("info", found);
  ASSERT_TRUE(found);
  e.closeInput();
  e.readToEnd(ANSWER_TIMEOUT_MS);
  EXPECT_EQ(e.waitExit(ANSWER_TIMEOUT_MS), 1);
}

TEST(EngineUci, MoveTime) {
  EngineProcess e;
  e.send("position startpos moves d2d4 d7d5 c2c4\ngo movetime 200\n");
  bool found = false;
  const std::vector<std::string> lines = e.readUntil("bestmove", found, 10000);
  ASSERT_TRUE(found);
  ASSERT_GE(lines.size(), 2u);
  const std::string& final = lines[lines.size() - 2];
  EXPECT_GE(std::stoll(field(final, "time")), 200) << final;
  EXPECT_EQ(enginetest::legalMovesAfter("startpos moves d2d4 d7d5 c2c4").count(bestMoveOf(lines.back())), 1u);
  e.send("quit\n");
  EXPECT_EQ(e.waitExit(), 1);
}

// A game of 3000 plies, then a search of its final position.
TEST(EngineUci, VeryLongGameThenSearch) {
  const std::string moves = enginetest::randomGame(3000, 99);
  ASSERT_EQ(std::count(moves.begin(), moves.end(), ' '), 2999);
  const std::set<std::string> legal = enginetest::legalMovesAfter("startpos moves " + moves);
  EngineProcess e;
  e.send("position startpos moves " + moves + "\ngo depth 4\n");
  bool found = false;
  const std::vector<std::string> lines = e.readUntil("bestmove", found);
  ASSERT_TRUE(found);
  EXPECT_EQ(legal.count(bestMoveOf(lines.back())), 1u) << lines.back();
  e.send("quit\n");
  EXPECT_EQ(e.waitExit(), 1);
}

// Diagnostics end the program with status 1; a go option the engine does
// not support prints its line without a line end.
TEST(EngineUci, Diagnostics) {
  struct Case {
    const char* input;
    const char* tail;
  } cases[] = {
      {"position fen 4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1 moves e2d3\nisready\n", "NYET: e2d3\n"},
      {"position startpos moves e2\nisready\n", "NYET: e2\n"},
      {"position startpos moves e2e5\nisready\n", "NYET: e2e5\n"},
      {"position startpos moves e7e5\nisready\n", "NYET: e7e5\n"},
      {"go pondering\nisready\n", "NYET: pondering"},
      {"go wtime 1000 searchmove e2e4\nisready\n", "NYET: searchmove"},
      {"position fen 8/8/8/8/8/8/8/8 w - - 0 1\nisready\n", "NYET: BELkor\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const EngineRun r = runWhole(c.input);
    EXPECT_EQ(r.output, BANNER + c.tail);
    EXPECT_EQ(r.status, 1);
  }
}

}  // namespace
