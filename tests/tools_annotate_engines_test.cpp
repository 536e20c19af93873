// The annotator with engines other than vestral and with a chosen
// winning-chance curve: the curve and the mark thresholds (a loss equal to a
// threshold reaches it), a scripted UCI engine whose info lines carry a
// second line, bounds and wdl fields (the exact score of the best line is
// the one kept, its id name and the curve go into the Annotator tag, its
// options are set under its own spelling), the option and limit usage
// errors, and Debian's Stockfish at a fixed node count giving the same file
// for one engine process and for two. The scripted engine and Stockfish are
// POSIX programs here; Windows skips those runs.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "docs_test_util.h"
#include "engine_test_util.h"
#include "review/review.h"

using namespace annotate;

namespace {

// White's winning chance on the curve of constant k, written with tanh:
// 50 + 50 * (2 / (1 + exp(-x)) - 1) is 50 + 50 * tanh(x / 2).
double expectedWin(double k, double cp) { return 50 + 50 * std::tanh(k * cp / 2); }

// The one game of a PGN text, read and checked.
Game oneGame(const std::string& text) {
  enginetest::ensureEngine();
  std::istringstream in(text);
  PgnReader reader(in);
  RawGame raw;
  Game g;
  std::string error;
  EXPECT_TRUE(reader.next(raw));
  EXPECT_TRUE(readGame(raw, g, error)) << error;
  return g;
}

class AnnotateEngines : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!docstest::fileExists(VESTRAL_TOOLS_BINARY)) GTEST_SKIP() << "vestral-tools is not built";
    ASSERT_FALSE(dir.path().empty());
  }
  std::string path(const std::string& name) const { return dir.path() + "/" + name; }
  docstest::CommandResult annotate(const std::string& options) const {
    return docstest::runCommand(docstest::shellQuote(VESTRAL_TOOLS_BINARY) + " annotate --quiet " + options);
  }
  docstest::TempDir dir;
};

}  // namespace

TEST(AnnotateCurve, WinningChancesOnEachCurveAndTheThresholdsAtEquality) {
  EXPECT_EQ(LICHESS_CURVE, 0.00368208);
  struct WinCase {
    double curve;
    Score score;
    double win;
  };
  const WinCase wins[] = {
      {LICHESS_CURVE, {false, 0}, 50},
      {LICHESS_CURVE, {false, 100}, 59.1026},
      {LICHESS_CURVE, {false, -300}, 24.8874},
      {0.005, {false, 100}, expectedWin(0.005, 100)},
      {0.005, {false, -450}, expectedWin(0.005, -450)},
      {0.002, {false, 777}, expectedWin(0.002, 777)},
      // Clamped at +-1000 centipawns on every curve.
      {0.002, {false, 4000}, expectedWin(0.002, 1000)},
      {LICHESS_CURVE, {false, -2500}, expectedWin(LICHESS_CURVE, -1000)},
      // A mate is all or nothing whatever the curve.
      {0.002, {true, 7}, 100},
      {0.5, {true, -1}, 0},
  };
  for (const WinCase& c : wins) {
    SCOPED_TRACE(std::to_string(c.curve) + " " + evalText(c.score));
    EXPECT_NEAR(whiteWinPercent(c.score, c.curve), c.win, 1e-3);
  }
  // vestral's curve is the default of the judge.
  EXPECT_DOUBLE_EQ(whiteWinPercent({false, 123}), whiteWinPercent({false, 123}, VESTRAL_CURVE));

  struct MarkCase {
    double before, after;
    Mark mark;
  };
  const MarkCase marks[] = {
      {55, 50.0001, Mark::NONE},
      {55, 50, Mark::INACCURACY},
      {60, 50.0001, Mark::INACCURACY},
      {60, 50, Mark::MISTAKE},
      {65, 50.0001, Mark::MISTAKE},
      {65, 50, Mark::BLUNDER},
      {100, 85, Mark::BLUNDER},
      {100, 0, Mark::BLUNDER},
      {40, 60, Mark::NONE},
      {100 - 45, 100 - 50, Mark::INACCURACY},
  };
  for (const MarkCase& c : marks) {
    SCOPED_TRACE(std::to_string(c.before) + " -> " + std::to_string(c.after));
    EXPECT_EQ(markFor(c.before, c.after), c.mark);
  }
}

// The same answers judged on two curves: White's 1. e4 dropping to -0.56
// loses 5.1 points of winning chance on lichess's curve (an inaccuracy) and
// 4.2 on a flatter one (no mark).
TEST(AnnotateCurve, TheJudgementUsesTheCurveItIsGiven) {
  const Game g = oneGame("[Event \"c\"]\n\n1. e4 e5 *\n");
  const std::vector<PositionResult> results = {
      {false, 0, "d2d4", {"d2d4"}}, {false, 56, "c7c5", {"c7c5"}}, {false, 0, "g1f3", {"g1f3"}}};
  const Judgement steep = judgeGame(g, results, LICHESS_CURVE);
  const Judgement flat = judgeGame(g, results, 0.003);
  ASSERT_EQ(steep.marks.size(), 2u);
  EXPECT_EQ(steep.marks[0], Mark::INACCURACY);
  EXPECT_EQ(flat.marks[0], Mark::NONE);
  EXPECT_GT(flat.white.accuracy, steep.white.accuracy);
}

// A scripted engine printing what Stockfish prints (multipv, wdl, bounds
// after the last exact score): the exact score of the best line is kept.
// Its id name and lichess's curve are in the Annotator tag, and an option
// given in other case is set under the engine's own spelling.
TEST_F(AnnotateEngines, AnyUciEngineItsScoresNameAndOptions) {
#ifdef _WIN32
  GTEST_SKIP() << "the scripted engine is a POSIX shell script";
#endif
  const std::string engine = path("engine.sh");
  ASSERT_TRUE(docstest::writeFile(
      engine,
      "#!/bin/sh\nwhile read -r line; do\n  case \"$line\" in\n"
      "    uci) echo 'id name Scripted 1.0'; echo 'option name Hash type spin default 16 min 1 max 512';\n"
      "         echo 'option name Skill Level type spin default 20 min 0 max 20'; echo uciok;;\n"
      "    setoption*) echo \"$line\" >>\"$0.log\";;\n"
      "    isready) echo readyok;;\n"
      "    go*) echo 'info depth 1 seldepth 1 multipv 1 score cp 20 wdl 100 800 100 nodes 20 pv e2e4'\n"
      "         echo 'info depth 2 seldepth 2 multipv 1 score cp 35 wdl 120 790 90 nodes 90 pv e2e4 e7e5'\n"
      "         echo 'info depth 2 seldepth 2 multipv 2 score cp 900 nodes 90 pv d2d4'\n"
      "         echo 'info depth 3 seldepth 3 multipv 1 score cp 500 lowerbound nodes 150 pv d2d4'\n"
      "         echo 'info depth 3 seldepth 3 multipv 1 score mate 2 upperbound nodes 180 pv d2d4'\n"
      "         echo 'info string score cp 700'\n"
      "         echo 'bestmove e2e4 ponder e7e5';;\n"
      "  esac\ndone\n",
      true));
  ASSERT_TRUE(docstest::writeFile(path("in.pgn"), "[Event \"e\"]\n\n1. e4 e5 *\n"));
  const docstest::CommandResult r =
      annotate("-j 1 --nodes 1000 --engine " + docstest::shellQuote(engine) +
               " --option 'hash = 64' --option 'Skill level=3' " + docstest::shellQuote(path("in.pgn")));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("[Annotator \"Scripted 1.0, 1000 nodes a position, curve lichess\"]"),
            std::string::npos)
      << r.output;
  // +0.35 for the side to move in every position.
  EXPECT_NE(r.output.find("1. e4 {[%eval -0.35]} 1... e5"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("{[%eval 0.35]} *"), std::string::npos) << r.output;
  EXPECT_EQ(docstest::readFile(engine + ".log"),
            "setoption name Hash value 64\nsetoption name Skill Level value 3\n");

  // A curve of its own is named as given.
  const docstest::CommandResult own = annotate("-j 1 --depth 3 --curve 0.0025 --engine " +
                                               docstest::shellQuote(engine) + " " + path("in.pgn"));
  EXPECT_NE(own.output.find("[Annotator \"Scripted 1.0, depth 3, curve 0.0025\"]"), std::string::npos)
      << own.output;

  // An option the engine does not list stops the run before any game.
  const docstest::CommandResult missing =
      annotate("-j 1 --option Contempt=10 --engine " + docstest::shellQuote(engine) + " " + path("in.pgn"));
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.output, "vestral-tools annotate: the engine " + engine + " has no option \"Contempt\"\n");
}

TEST_F(AnnotateEngines, LimitCurveAndOptionUsageErrors) {
  const char* const bad[] = {
      "--nodes 0",
      "--nodes 12x",
      "--nodes 100 --depth 5",
      "--nodes 100 --movetime 50",
      "--curve 0",
      "--curve -0.003",
      "--curve 2",
      "--curve stockfish",
      "--curve nan",
      "--option Hash",
      "--option =5",
      "--option ' =5'",
  };
  for (const char* options : bad) {
    SCOPED_TRACE(options);
    const docstest::CommandResult r = annotate(std::string(options) + " -");
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_EQ(r.output.find("vestral-tools annotate: "), 0u) << r.output;
  }
}

// Debian's Stockfish at 2000 nodes a position with one thread: named in the
// Annotator tag with lichess's curve, and the same file from one engine
// process as from two.
TEST_F(AnnotateEngines, StockfishAtAFixedNodeCountIsTheSameForEveryJobCount) {
#ifdef _WIN32
  GTEST_SKIP() << "Debian's Stockfish is a Linux program";
#endif
  const std::string stockfish = docstest::findProgram("stockfish", {"/usr/games"});
  if (stockfish.empty())
    GTEST_SKIP() << "Stockfish is not installed (sh scripts/ensure-deps.sh stockfish installs it)";
  ASSERT_TRUE(
      docstest::writeFile(path("in.pgn"),
                          "[White \"Hangs\"]\n[Black \"Takes\"]\n\n1. e4 e5 2. Qh5 Nc6 3. Qxe5+ Nxe5 0-1\n\n"
                          "[White \"Quiet\"]\n\n1. d4 d5 2. c4 *\n\n"
                          "[SetUp \"1\"]\n[FEN \"7k/8/6K1/8/8/8/8/1Q6 w - - 0 1\"]\n\n1. Qb8# 1-0\n"));
  std::string out[2];
  for (int jobs : {1, 2}) {
    const std::string file = path("out" + std::to_string(jobs) + ".pgn");
    const docstest::CommandResult r = annotate(
        "-j " + std::to_string(jobs) + " --nodes 2000 --option Threads=1 --option Hash=16 --engine " +
        docstest::shellQuote(stockfish) + " " + path("in.pgn") + " -o " + file);
    EXPECT_EQ(r.status, 0) << r.output;
    out[jobs - 1] = docstest::readFile(file);
  }
  EXPECT_NE(out[0].find("[Annotator \"Stockfish"), std::string::npos) << out[0];
  EXPECT_NE(out[0].find(", 2000 nodes a position, curve lichess\"]"), std::string::npos) << out[0];
  EXPECT_NE(out[0].find("Qxe5+"), std::string::npos) << out[0];
  EXPECT_NE(out[0].find("$4"), std::string::npos) << out[0];  // the hung queen's blunder
  EXPECT_NE(out[0].find("1. Qb8# 1-0"), std::string::npos) << out[0];
  EXPECT_EQ(out[1], out[0]);
}
