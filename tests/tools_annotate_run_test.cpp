// vestral-tools annotate end to end with the real engine at a small depth:
// a hung queen marked as a blunder with the better line, a score after
// every move (none after the mating move), a game that cannot be read named
// once on standard error while the others are annotated, the same output
// whatever the number of engine processes, the CSV summary and the plots,
// an engine that dies or never answers "go" failing its game alone, an
// annotated file (its own or a lichess export) annotated as the bare game,
// and two shards run by GNU parallel that merge into the unsharded output.
// The Windows build runs the first two under wine, through CreateProcess,
// and skips the others: the failing engines are shell scripts, and GNU
// parallel runs its commands through a POSIX shell.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "docs_test_util.h"
#include "engine_test_util.h"
#include "review/review.h"

namespace {

const char GAMES[] =
    "[Event \"blunder\"]\n[White \"Hangs\"]\n[Black \"Takes\"]\n[Result \"0-1\"]\n\n"
    "1. e4 e5 2. Qh5 Nc6 3. Qxe5+ Nxe5 0-1\n\n"
    "[Event \"broken\"]\n[White \"X\"]\n[Black \"Y\"]\n\n1. e4 e5 2. Ke3 *\n\n"
    "[Event \"mate\"]\n[SetUp \"1\"]\n[FEN \"7k/8/6K1/8/8/8/8/1Q6 w - - 0 1\"]\n\n1. Qb8# 1-0\n\n"
    "[Event \"quiet\"]\n\n1. d4 {kept} d5 2. c4 e6 1/2-1/2\n";

const char BROKEN_MESSAGE[] =
    "vestral-tools annotate: game 2 (White \"X\", Black \"Y\", Event \"broken\"): move 2. Ke3: illegal move; "
    "game skipped";

class AnnotateRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!docstest::fileExists(VESTRAL_TOOLS_BINARY)) GTEST_SKIP() << "vestral-tools is not built";
    ASSERT_FALSE(dir.path().empty());
    ASSERT_TRUE(docstest::writeFile(path("in.pgn"), GAMES));
  }
  std::string path(const std::string& name) const { return dir.path() + "/" + name; }
  std::string command(const std::string& options) const {
    return docstest::shellQuote(VESTRAL_TOOLS_BINARY) + " annotate --engine " +
           docstest::shellQuote(VESTRAL_BINARY) + " --depth 5 " + options;
  }
  // Runs the annotator; standard error goes to err.txt (on Windows its
  // standard output too, which these runs leave empty or do not read, and
  // with the text streams' CRLF line ends made LF).
  int annotate(const std::string& options) const {
#ifdef _WIN32
    const docstest::CommandResult r = docstest::runCommand(command(options));
    std::string text;
    for (size_t k = 0; k < r.output.size(); ++k)
      if (r.output[k] != '\r' || k + 1 >= r.output.size() || r.output[k + 1] != '\n') text += r.output[k];
    docstest::writeFile(path("err.txt"), text);
    return r.status;
#else
    return docstest::runCommand(command(options) + " 2>" + docstest::shellQuote(path("err.txt"))).status;
#endif
  }

  docstest::TempDir dir;
};

// The games of an annotated file, each from its first tag to its end.
std::vector<std::string> splitGames(const std::string& text) {
  std::vector<std::string> games;
  size_t start = 0;
  for (size_t at = text.find("\n\n[", 0); at != std::string::npos; at = text.find("\n\n[", at + 2)) {
    games.push_back(text.substr(start, at + 2 - start));
    start = at + 2;
  }
  if (start < text.size()) games.push_back(text.substr(start));
  return games;
}

size_t count(const std::string& text, const std::string& word) {
  size_t n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

}  // namespace

TEST_F(AnnotateRun, MarksTheBlunderAndNamesTheBrokenGame) {
  const int status = annotate("-j 1 --quiet --summary " + path("one.csv") + " --plot " + path("plots") + " " +
                              path("in.pgn") + " -o " + path("one.pgn"));
  EXPECT_EQ(status, 1);
  EXPECT_EQ(docstest::readFile(path("err.txt")), std::string(BROKEN_MESSAGE) + "\n");
  const std::string out = docstest::readFile(path("one.pgn"));
  const std::vector<std::string> games = splitGames(out);
  ASSERT_EQ(games.size(), 3u) << out;

  // The hung queen: a blunder mark, a score after each of the six moves,
  // and the engine's move as a variation.
  const std::string& blunder = games[0];
  EXPECT_NE(blunder.find("[Annotator \"VESTRAL"), std::string::npos) << blunder;
  EXPECT_EQ(count(blunder, "[%eval "), 6u) << blunder;
  std::string flat = blunder;  // the movetext's line breaks as spaces
  std::replace(flat.begin(), flat.end(), '\n', ' ');
  EXPECT_NE(flat.find("3. Qxe5+ $4 {[%eval"), std::string::npos) << blunder;
  EXPECT_NE(blunder.find("(3. "), std::string::npos) << blunder;
  EXPECT_NE(blunder.find("White: accuracy"), std::string::npos) << blunder;
  // After the mating move nothing is left to score.
  EXPECT_NE(games[1].find("1. Qb8# 1-0"), std::string::npos) << games[1];
  EXPECT_NE(games[2].find("{kept}"), std::string::npos) << games[2];

  // It reads back as the same games.
  enginetest::ensureEngine();
  std::istringstream in(out);
  annotate::PgnReader reader(in);
  annotate::RawGame raw;
  std::vector<std::string> lines;
  while (reader.next(raw)) {
    annotate::Game g;
    std::string error;
    ASSERT_TRUE(annotate::readGame(raw, g, error)) << error;
    std::string line;
    for (const annotate::Ply& p : g.plies) line += p.san + " ";
    lines.push_back(line);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"e4 e5 Qh5 Nc6 Qxe5+ Nxe5 ", "Qb8# ", "d4 d5 c4 e6 "}));

  const std::string csv = docstest::readFile(path("one.csv"));
  EXPECT_EQ(count(csv, "\n"), 4u) << csv;
  EXPECT_NE(csv.find("\n1,Hangs,Takes,0-1,"), std::string::npos) << csv;
  EXPECT_NE(csv.find("\n3,,,1-0,"), std::string::npos) << csv;
  const std::string svg = docstest::readFile(path("plots/game-0001.svg"));
  EXPECT_NE(svg.find("<circle"), std::string::npos) << svg;
  EXPECT_NE(svg.find("</svg>"), std::string::npos) << svg;
  EXPECT_TRUE(docstest::fileExists(path("plots/game-0004.svg")));

  // Three engines give the same file, and the summaries on standard error.
  EXPECT_EQ(
      annotate("-j 3 --summary " + path("three.csv") + " -o " + path("three.pgn") + " " + path("in.pgn")), 1);
  EXPECT_EQ(docstest::readFile(path("three.pgn")), out);
  EXPECT_EQ(docstest::readFile(path("three.csv")), csv);
  const std::string err = docstest::readFile(path("err.txt"));
  EXPECT_EQ(count(err, BROKEN_MESSAGE), 1u) << err;
  EXPECT_EQ(count(err, "White: accuracy"), 3u) << err;
}

TEST_F(AnnotateRun, UsageErrorsAndHelp) {
  EXPECT_EQ(annotate("--depth 0 " + path("in.pgn")), 2);
  EXPECT_EQ(annotate("--shard 3/2 " + path("in.pgn")), 2);
  EXPECT_EQ(annotate("--depth 4 --movetime 100 " + path("in.pgn")), 2);
  EXPECT_EQ(annotate("--deadline 0 " + path("in.pgn")), 2);
  EXPECT_EQ(annotate(path("missing.pgn")), 2);
  const docstest::CommandResult help = docstest::runCommand(command("--help"));
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("--shard K/N"), std::string::npos) << help.output;
}

// An engine that dies in a search, or gives no bestmove before the
// deadline, fails that game with a message naming the position and the
// engine; the next game gets a new engine (each script below behaves so
// only on its first run, then is the real engine). A command that names no
// program stops the run before any game.
TEST_F(AnnotateRun, AnEngineThatDiesOrHangsFailsItsGame) {
#ifdef _WIN32
  GTEST_SKIP() << "the failing engines are POSIX shell scripts";
#endif
  struct Case {
    const char* name;
    const char* onGo;  // the first run's answer to "go"; null: no such program
    std::string message;
    size_t gamesOut;
  };
  const std::string start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
  const std::string game1 = "game 1 (White \"Hangs\", Black \"Takes\", Event \"blunder\"): ";
  const Case cases[] = {
      {"dies", "exit 3",
       game1 + "the position before move 1. e4 (FEN " + start +
           "): the engine ENGINE stopped (exit status 3)",
       2},
      {"dies-later",
       "n=$((n + 1)); [ $n = 2 ] && exit 3; echo 'info depth 1 score cp 0'; echo 'bestmove e2e4'",
       game1 + "the position before move 1... e5 (FEN rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - "
               "0 1): "
               "the engine ENGINE stopped (exit status 3)",
       2},
      {"silent", ":",
       game1 + "the position before move 1. e4 (FEN " + start +
           "): the engine ENGINE gave no bestmove within 1000 ms; it was stopped",
       2},
      {"missing", nullptr, "the engine ENGINE did not answer \"uci\" (exit status 127)", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string engine = path(std::string(c.name) + ".sh");
    if (c.onGo) {
      ASSERT_TRUE(
          docstest::writeFile(engine,
                              "#!/bin/sh\n[ -e \"$0.ran\" ] && exec " + docstest::shellQuote(VESTRAL_BINARY) +
                                  "\ntouch \"$0.ran\"\nn=0\nwhile read -r line; do\n  case \"$line\" in\n"
                                  "    uci) echo uciok;;\n    isready) echo readyok;;\n    go*) " +
                                  c.onGo + ";;\n  esac\ndone\n",
                              true));
    }
    const std::string options = "-j 1 --quiet --deadline 1000 --engine " + docstest::shellQuote(engine) +
                                " " + path("in.pgn") + " -o " + path(std::string(c.name) + ".pgn");
    EXPECT_EQ(annotate(options), 1);
    std::string message = "vestral-tools annotate: " + c.message;
    message.replace(message.find("ENGINE"), 6, engine);
    if (c.onGo) message += "; game skipped";
    const std::string err = docstest::readFile(path("err.txt"));
    EXPECT_NE(err.find(message + "\n"), std::string::npos) << message << "\n" << err;
    EXPECT_EQ(splitGames(docstest::readFile(path(std::string(c.name) + ".pgn"))).size(), c.gamesOut);
  }
}

// Annotating an annotated file gives the file again, and a lichess export
// (scores and clocks in one comment, its marks as ?! ? ??, its mark
// comments and better lines) gives what the game with its clocks alone
// gives: what the earlier analysis wrote is replaced, not kept beside.
TEST_F(AnnotateRun, AnAnnotatedFileAnnotatesAsTheBareGame) {
  ASSERT_EQ(annotate("-j 1 --quiet " + path("in.pgn") + " -o " + path("once.pgn")), 1);
  ASSERT_EQ(annotate("-j 1 --quiet " + path("once.pgn") + " -o " + path("twice.pgn")), 0);
  EXPECT_EQ(docstest::readFile(path("twice.pgn")), docstest::readFile(path("once.pgn")));

  const std::string tags = "[Event \"Rated blitz game\"]\n[White \"a\"]\n[Black \"b\"]\n\n";
  ASSERT_TRUE(docstest::writeFile(
      path("lichess.pgn"),
      tags + "1. e4 { [%eval 0.17] [%clk 0:05:00] } 1... e5 { [%eval 0.2] [%clk 0:05:00] } 2. Qh5?! "
             "{ [%eval -0.5] [%clk 0:04:58] } { Inaccuracy. Nf3 was best. } ( 2. Nf3 Nc6 ) 2... Nc6 "
             "{ [%eval -0.4] [%clk 0:04:57] } 3. Qxe5+?? { [%eval -8.0] [%clk 0:04:50] } { Blunder. Bc4 was "
             "best. } ( 3. Bc4 g6 ) 3... Nxe5 { [%eval -8.1] [%clk 0:04:49] } 0-1\n"));
  ASSERT_TRUE(docstest::writeFile(
      path("clocks.pgn"), tags + "1. e4 {[%clk 0:05:00]} e5 {[%clk 0:05:00]} 2. Qh5 {[%clk 0:04:58]} Nc6 "
                                 "{[%clk 0:04:57]} 3. Qxe5+ {[%clk 0:04:50]} Nxe5 {[%clk 0:04:49]} 0-1\n"));
  ASSERT_EQ(annotate("-j 1 --quiet " + path("lichess.pgn") + " -o " + path("lichess-out.pgn")), 0);
  ASSERT_EQ(annotate("-j 1 --quiet " + path("clocks.pgn") + " -o " + path("clocks-out.pgn")), 0);
  const std::string out = docstest::readFile(path("clocks-out.pgn"));
  EXPECT_EQ(docstest::readFile(path("lichess-out.pgn")), out);
  EXPECT_EQ(count(out, "[%eval "), 6u) << out;
  EXPECT_EQ(count(out, "[%clk "), 6u) << out;
}

// The README's command that puts shards back in the file's order: the
// game numbers of each shard's CSV lines, in the order of its games.
const char MERGE[] =
    "awk -v RS= 'FILENAME ~ /\\.csv$/ { n = split($0, line, \"\\n\")\n"
    "  for (i = 2; i <= n; i++) { split(line[i], f, \",\"); number[FILENAME, i - 1] = f[1] }\n"
    "  next }\n"
    "{ csv = FILENAME; sub(/\\.pgn$/, \".csv\", csv); g = number[csv, int((FNR + 1) / 2)]\n"
    "  game[g] = game[g] $0 \"\\n\\n\"; if (g > last) last = g }\n"
    "END { for (g = 1; g <= last; g++) printf \"%s\", game[g] }' part*.csv part*.pgn";

// Two shards side by side under GNU parallel; their games, taken in turn,
// are the unsharded file, and the README's merge puts them in its order
// though a game of one shard was skipped.
TEST_F(AnnotateRun, ShardsUnderGnuParallelMergeIntoTheWholeRun) {
#ifdef _WIN32
  GTEST_SKIP() << "GNU parallel runs the shards through a POSIX shell";
#endif
  const std::string parallel = docstest::findProgram("parallel");
  if (parallel.empty())
    GTEST_SKIP() << "GNU parallel is not installed (sh scripts/ensure-deps.sh parallel installs it)";
  ASSERT_TRUE(
      docstest::writeFile(path("all.pgn"), std::string(GAMES) + "\n[Event \"fifth\"]\n\n1. c4 e5 *\n"));
  ASSERT_EQ(annotate("-j 2 --quiet " + path("all.pgn") + " -o " + path("whole.pgn")), 1);
  const docstest::CommandResult r = docstest::runCommand(
      docstest::shellQuote(parallel) + " --will-cite -j 2 " + command("-j 1 --quiet --shard {}/2 ") +
      docstest::shellQuote(path("all.pgn")) + " -o " + docstest::shellQuote(path("part{}.pgn")) +
      " --summary " + docstest::shellQuote(path("part{}.csv")) + " ::: 1 2");
  EXPECT_EQ(r.status, 1) << r.output;  // the broken game is in shard 2
  const std::vector<std::string> whole = splitGames(docstest::readFile(path("whole.pgn")));
  const std::vector<std::string> parts[2] = {splitGames(docstest::readFile(path("part1.pgn"))),
                                             splitGames(docstest::readFile(path("part2.pgn")))};
  ASSERT_EQ(whole.size(), 4u);
  // Games 1, 3, 5 are shard 1's; 2 (broken) and 4 are shard 2's.
  ASSERT_EQ(parts[0].size(), 3u);
  ASSERT_EQ(parts[1].size(), 1u);
  EXPECT_EQ(std::vector<std::string>({parts[0][0], parts[0][1], parts[1][0], parts[0][2]}), whole);
  const docstest::CommandResult merged =
      docstest::runCommand("cd " + docstest::shellQuote(dir.path()) + " && " + MERGE);
  EXPECT_EQ(merged.status, 0) << merged.output;
  EXPECT_EQ(merged.output, docstest::readFile(path("whole.pgn")));
}
