// vestral behind Debian's polyglot adapter, driven with xboard (CECP)
// commands the way an xboard interface drives it: every move that comes
// back must be legal, under a depth limit and under a clock, in both move
// forms an interface may send. Skipped where polyglot is not installed
// (sh scripts/ensure-deps.sh polyglot installs it).
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "docs_test_util.h"
#include "engine_test_util.h"
#include "tests/engine_lines.h"

using enginetest::EngineProcess;

namespace {

std::string findPolyglot() { return docstest::findProgram("polyglot", {"/usr/games", "/usr/bin"}); }

// A polyglot session in its own directory: the configuration that names
// vestral, and a script that starts polyglot with it (the process helper
// runs a program without arguments).
class PolyglotSession {
 public:
  explicit PolyglotSession(const std::string& polyglot) {
    const std::string dir = dir_.path();
    const std::string ini =
        "[PolyGlot]\n"
        "EngineDir = " +
        dir +
        "\n"
        "EngineCommand = " +
        VESTRAL_BINARY +
        "\n"
        "Log = false\n"
        "Book = false\n"
        "[Engine]\n";
    const std::string script = "#!/bin/sh\ncd " + docstest::shellQuote(dir) + " && exec " +
                               docstest::shellQuote(polyglot) + " vestral.ini\n";
    ok_ = !dir.empty() && docstest::writeFile(dir + "/vestral.ini", ini) &&
          docstest::writeFile(dir + "/run-polyglot", script, true);
    if (ok_) process_ = std::make_unique<EngineProcess>((dir + "/run-polyglot").c_str());
  }

  bool started() const { return ok_ && process_ && process_->started(); }
  EngineProcess& process() { return *process_; }

  // Sends the handshake and waits for the end of polyglot's feature list.
  bool handshake() {
    process_->send("xboard\nprotover 2\n");
    bool found = false;
    transcript(process_->readUntil("feature done=1", found));
    return found;
  }

  // Sends commands and returns the engine's move ("move e7e5" gives
  // "e7e5"), or "" when no move line came.
  std::string moveAfter(const std::string& commands) {
    process_->send(commands);
    bool found = false;
    const std::vector<std::string> lines = process_->readUntil("move ", found);
    transcript(lines);
    return found ? lines.back().substr(5) : "";
  }

  // Everything polyglot wrote, for failure messages and the error check.
  const std::string& log() const { return log_; }

 private:
  void transcript(const std::vector<std::string>& lines) {
    for (const std::string& l : lines) log_ += l + "\n";
  }

  docstest::TempDir dir_;
  bool ok_ = false;
  std::unique_ptr<EngineProcess> process_;
  std::string log_;
};

// Lines by which polyglot or xboard report a broken conversation.
void expectNoErrorLines(const std::string& log) {
  for (const std::string& line : docstest::splitLines(log)) {
    EXPECT_NE(line.rfind("Illegal move", 0), 0u) << log;
    EXPECT_NE(line.rfind("Error", 0), 0u) << log;
    EXPECT_NE(line.rfind("tellusererror", 0), 0u) << log;
    EXPECT_EQ(line.find("NYET"), std::string::npos) << log;
  }
}

TEST(DocsPolyglot, DepthLimitedGameGivesLegalMoves) {
  const std::string polyglot = findPolyglot();
  if (polyglot.empty())
    GTEST_SKIP() << "polyglot is not installed (sh scripts/ensure-deps.sh polyglot installs it)";
  PolyglotSession s(polyglot);
  ASSERT_TRUE(s.started());
  ASSERT_TRUE(s.handshake()) << s.log();

  // The interface plays 1. e4 for White and lets the engine move for Black.
  const std::string first = s.moveAfter("new\nsd 4\nforce\nusermove e2e4\ngo\n");
  ASSERT_FALSE(first.empty()) << s.log();
  const std::set<std::string> replies = enginetest::legalMovesAfter("startpos moves e2e4");
  EXPECT_EQ(replies.size(), 20u);
  EXPECT_TRUE(replies.count(first)) << first << "\n" << s.log();

  // The bare move form: after g1f3 the engine answers for Black again.
  const std::string second = s.moveAfter("g1f3\n");
  ASSERT_FALSE(second.empty()) << s.log();
  EXPECT_TRUE(enginetest::legalMovesAfter("startpos moves e2e4 " + first + " g1f3").count(second))
      << second << "\n"
      << s.log();

  s.process().send("quit\n");
  EXPECT_EQ(s.process().waitExit(), 0) << s.log();
  expectNoErrorLines(s.log() + s.process().readToEnd());
}

// Under a three-second game clock polyglot sends "go wtime .. btime ..":
// the engine budgets its time and answers within it.
TEST(DocsPolyglot, ClockGameGivesLegalMove) {
  const std::string polyglot = findPolyglot();
  if (polyglot.empty())
    GTEST_SKIP() << "polyglot is not installed (sh scripts/ensure-deps.sh polyglot installs it)";
  PolyglotSession s(polyglot);
  ASSERT_TRUE(s.started());
  ASSERT_TRUE(s.handshake()) << s.log();

  const std::string move = s.moveAfter("new\nlevel 0 0:03 0\ntime 300\notim 300\nusermove e2e4\n");
  ASSERT_FALSE(move.empty()) << s.log();
  EXPECT_TRUE(enginetest::legalMovesAfter("startpos moves e2e4").count(move)) << move << "\n" << s.log();

  s.process().send("quit\n");
  EXPECT_EQ(s.process().waitExit(), 0) << s.log();
  expectNoErrorLines(s.log() + s.process().readToEnd());
}

// xboard's "exclude move" in analysis mode: polyglot restarts the analysis
// as "go infinite searchmoves" with the moves left. The engine keeps
// answering (before the restriction it ended the program), and the
// analysis after two exclusions names neither excluded move first.
TEST(DocsPolyglot, AnalysisWithExcludedMoves) {
  const std::string polyglot = findPolyglot();
  if (polyglot.empty())
    GTEST_SKIP() << "polyglot is not installed (sh scripts/ensure-deps.sh polyglot installs it)";
  PolyglotSession s(polyglot);
  ASSERT_TRUE(s.started());
  ASSERT_TRUE(s.handshake()) << s.log();
  EngineProcess& p = s.process();
  p.send("new\nforce\npost\nanalyze\n");
  bool found = false;
  std::vector<std::string> lines = p.readUntil("1 ", found);  // a depth-1 thinking line
  ASSERT_TRUE(found) << s.log();
  p.send("exclude e2e4\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  p.send("exclude d2d4\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  p.send("exit\nquit\n");
  const std::string rest = p.readToEnd();
  EXPECT_EQ(p.waitExit(), 0) << rest;
  // The last thinking line ("depth score time nodes pv") is of the search
  // with both moves excluded.
  std::string last;
  for (const std::string& line : docstest::splitLines(rest))
    if (!line.empty() && line[0] >= '1' && line[0] <= '9') last = line;
  ASSERT_FALSE(last.empty()) << rest;
  std::istringstream words(last);
  std::string word, first;
  for (int k = 0; k < 5 && words >> word; ++k) first = word;
  EXPECT_NE(first, "e4") << last;
  EXPECT_NE(first, "d4") << last;
  expectNoErrorLines(s.log() + rest);
}

}  // namespace
