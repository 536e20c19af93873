// The match runner end to end, against small scripted engines: games kept
// to their end and written as PGN with colours reversed per opening, an
// exit status of 1 after "quit" taken as normal, and every kind of fault
// (illegal move, malformed reply, crash, a missing program, hang, time
// forfeit) counted against the engine that made it, with the match's own
// exit status: 1 for a fault other than a time forfeit. The scripts answer
// at once or never, so no result depends on the speed of the machine.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/match/match.h"

namespace {

// The fool's mate from the start position, or its last two moves from an
// opening position after 1.f3 e5; the answer depends on the number of moves
// in the last position command. "quit" ends it with status 1.
const char FOOL[] = R"(#!/bin/sh
n=0
while read -r line; do
  case "$line" in
    uci) echo "id name Fool"; echo uciok;;
    isready) echo readyok;;
    position*)
      n=0; seen=0; fen=0
      for t in $line; do
        [ $seen = 1 ] && n=$((n + 1))
        [ "$t" = moves ] && seen=1
        [ "$t" = fen ] && fen=1
      done;;
    go*)
      if [ $fen = 1 ]; then set -- g2g4 d8h4; else set -- f2f3 e7e5 g2g4 d8h4; fi
      shift $n; echo "info depth 1 score cp 5"; echo "bestmove $1";;
    quit) exit 1;;
  esac
done
)";

// An engine that is ready, then answers every go as the body says.
std::string faulty(const std::string& onGo) {
  return "#!/bin/sh\nwhile read -r line; do\n  case \"$line\" in\n    uci) echo uciok;;\n"
         "    isready) echo readyok;;\n    go*) " +
         onGo + ";;\n    quit) exit 0;;\n  esac\ndone\n";
}

class MatchRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    struct stat info;
    if (stat(VESTRAL_TOOLS_BINARY, &info) != 0) GTEST_SKIP() << "vestral-tools is not built";
    char pattern[] = "/tmp/vestral-match-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    fool = script("fool.sh", FOOL);
  }
  void TearDown() override {
    if (!dir.empty()) std::system(("rm -rf '" + dir + "'").c_str());
  }

  std::string script(const std::string& name, const std::string& text) {
    const std::string path = dir + "/" + name;
    std::ofstream(path) << text;
    chmod(path.c_str(), 0755);
    return path;
  }

  // Runs the match and returns what it printed; its exit status goes to
  // status.
  std::string run(const std::string& arguments) {
    const std::string command = std::string("'") + VESTRAL_TOOLS_BINARY + "' match --pgn '" + dir +
                                "/games.pgn' " + arguments + " 2>&1";
    FILE* out = popen(command.c_str(), "r");
    std::string text;
    if (!out) return text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, out)) > 0) text.append(buffer, n);
    const int end = pclose(out);
    status = end != -1 && WIFEXITED(end) ? WEXITSTATUS(end) : -1;
    return text;
  }

  std::string pgn() {
    std::ifstream in(dir + "/games.pgn");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // The two counts of a row of the faults table.
  std::pair<int, int> faultRow(const std::string& output, const std::string& label) {
    const size_t at = output.find("  " + label + " ");
    if (at == std::string::npos) return {-1, -1};
    int a = -1, b = -1;
    std::sscanf(output.c_str() + at + 2 + label.size(), "%d %d", &a, &b);
    return {a, b};
  }

  std::string dir, fool;
  int status = -1;
};

}  // namespace

TEST_F(MatchRunnerTest, GamesArePlayedToMateAndWrittenAsPgn) {
  const std::string out =
      run("--engine1 '" + fool + "' --name1 One --name2 Two --games 2 --concurrency 2 --tc 10 --event Test");
  SCOPED_TRACE(out);
  EXPECT_NE(out.find("engine 1 vs 2           2      1      0      1"), std::string::npos);
  EXPECT_NE(out.find("Black mates                             2"), std::string::npos);
  EXPECT_EQ(faultRow(out, "crashes"), std::make_pair(0, 0));
  EXPECT_EQ(status, 0);
  const std::string games = pgn();
  SCOPED_TRACE(games);
  for (const char* tag : {"[Event \"Test\"]", "[Site \"", "[Date \"", "[Round \"1\"]", "[Round \"2\"]",
                          "[White \"One\"]", "[White \"Two\"]", "[Black \"One\"]", "[Black \"Two\"]",
                          "[Result \"0-1\"]", "[Termination \"normal\"]", "[TimeControl \"10\"]"})
    EXPECT_NE(games.find(tag), std::string::npos) << tag;
  EXPECT_EQ(games.find("[FEN"), std::string::npos);
  EXPECT_NE(games.find("1. f3 {+0.05/1 "), std::string::npos);
  EXPECT_NE(games.find("2. g4 {+0.05/1 "), std::string::npos);
  EXPECT_NE(games.find("Qh4#"), std::string::npos);
  EXPECT_NE(games.find("{Black mates} 0-1"), std::string::npos);
}

// A repeating control (two moves in 10 s): each go line carries the moves
// left to the control, and the clock each engine had left on reaching a
// control is reported.
TEST_F(MatchRunnerTest, RepeatingControlSendsMovesToGo) {
  const std::string out = run("--engine1 '" + fool + "' --games 1 --tc 2/10 --log '" + dir + "'");
  SCOPED_TRACE(out);
  std::ifstream in(dir + "/game-000001.log");
  std::stringstream log;
  log << in.rdbuf();
  SCOPED_TRACE(log.str());
  for (const char* sent :
       {"W1 > go wtime 10000 btime 10000 winc 0 binc 0 movestogo 2", "B2 > go wtime ", " movestogo 1"})
    EXPECT_NE(log.str().find(sent), std::string::npos) << sent;
  // White's second move reaches the control: its clock is filled again.
  EXPECT_NE(log.str().find("W1 > go wtime 1"), std::string::npos);
  const auto least = faultRow(out, "least ms at control");
  EXPECT_GE(least.first, 5000);
  EXPECT_LE(least.first, 10000);
  EXPECT_GE(least.second, 5000);
  EXPECT_LE(least.second, 10000);
  EXPECT_NE(out.find("tc 2/10"), std::string::npos);
}

TEST_F(MatchRunnerTest, OpeningsArePlayedTwiceWithColoursReversed) {
  const std::string openings = dir + "/openings.epd";
  std::ofstream(openings)
      << "# after 1.f3 e5\nrnbqkbnr/pppp1ppp/8/4p3/8/5P2/PPPPP1PP/RNBQKBNR w KQkq e6 c0 \"x\";\n";
  const std::string out =
      run("--engine1 '" + fool + "' --name1 One --name2 Two --games 2 --tc 10 --openings '" + openings + "'");
  SCOPED_TRACE(out);
  const std::string games = pgn();
  SCOPED_TRACE(games);
  EXPECT_NE(games.find("[SetUp \"1\"]"), std::string::npos);
  EXPECT_NE(games.find("[FEN \"rnbqkbnr/pppp1ppp/8/4p3/8/5P2/PPPPP1PP/RNBQKBNR w KQkq e6 0 1\"]"),
            std::string::npos);
  const size_t second = games.find("[Round \"2\"]");
  ASSERT_NE(second, std::string::npos);
  EXPECT_NE(games.find("[White \"One\"]"), std::string::npos);
  EXPECT_GT(games.find("[White \"Two\"]"), second);
  EXPECT_NE(games.find("1. g4 {+0.05/1 "), std::string::npos);
  EXPECT_NE(out.find("engine 1 vs 2           2      1      0      1"), std::string::npos);
}

// Each fault counted against the engine that made it; a fault other than a
// time forfeit makes the match fail (status 1, its last line naming the
// faults), while a lost match or a time forfeit is a result (status 0).
TEST_F(MatchRunnerTest, FaultsAreCountedAgainstTheEngineAtFault) {
  struct Case {
    const char* name;
    std::string onGo;  // empty: no such program
    const char* row;
    const char* reason;
    const char* clock;
    const char* failure;  // the summary's status line; empty for status 0
  };
  const Case cases[] = {
      {"illegal", "echo 'bestmove e2e5'", "illegal moves", "plays the illegal move e2e5", "--tc 10",
       "status 1: 2 illegal moves\n"},
      {"malformed", "echo 'bestmove NULL'", "malformed replies", "malformed reply \"bestmove NULL\"",
       "--tc 10", "status 1: 2 malformed replies\n"},
      {"crash", "printf 'NYET: ponder'; exit 1", "crashes", "last said \"NYET: ponder\"", "--tc 10",
       "status 1: 2 crashes\n"},
      // The command names no program: the shell that was to run it ends.
      {"missing", "", "crashes", "ended before uciok (exit status 127)", "--tc 10", "status 1: 2 crashes\n"},
      // Never answers: killed 300 ms after its 0.2 s ran out.
      {"hang", "sleep 30", "hangs", "hangs: no bestmove 300 ms after its clock ran out",
       "--tc 0.2 --hang 300", "status 1: 2 hangs\n"},
      // Answers after 0.5 s with 0.1 s on its clock, long before it would count as hung.
      {"slow", "sleep 0.5; echo 'bestmove e2e4'", "time forfeits", "loses on time", "--tc 0.1 --hang 20000",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string engine =
        c.onGo.empty() ? dir + "/no-such-engine" : script(std::string(c.name) + ".sh", faulty(c.onGo));
    const std::string out =
        run("--engine1 '" + fool + "' --engine2 '" + engine + "' --games 2 --quiet " + c.clock);
    SCOPED_TRACE(out);
    EXPECT_EQ(faultRow(out, c.row), std::make_pair(0, 2));
    EXPECT_NE(out.find(c.reason), std::string::npos);
    EXPECT_NE(out.find("engine 1 vs 2           2      2      0      0"), std::string::npos);
    // An engine that sleeps was not kept from a processor.
    EXPECT_EQ(out.find("kept off"), std::string::npos);
    EXPECT_EQ(status, *c.failure ? 1 : 0);
    if (*c.failure) {
      EXPECT_EQ(out.substr(out.rfind('\n', out.size() - 2) + 1), c.failure);
    } else {
      EXPECT_EQ(out.find("status 1"), std::string::npos);
    }
  }
  const std::string games = pgn();
  EXPECT_NE(games.find("[Termination \"rules infraction\"]"), std::string::npos);
  EXPECT_NE(games.find("[Termination \"abandoned\"]"), std::string::npos);
  EXPECT_NE(games.find("[Termination \"time forfeit\"]"), std::string::npos);
}

// The worker as Windows starts it, "match --worker": the match's arguments
// and its openings on standard input, then its games; on standard output
// its records alone, also when a game's set-up prints a diagnostic (the
// first opening is no position the engine accepts).
TEST_F(MatchRunnerTest, WorkerRunAnewPlaysTheGamesItIsSent) {
  const std::string input =
      match::encodeStrings({"--engine1", fool, "--name1", "One", "--tc", "10"}) +
      match::encodeStrings(
          {"k7/8/8/8/8/8/8/8 w - - 0 1", "rnbqkbnr/pppp1ppp/8/4p3/8/5P2/PPPPP1PP/RNBQKBNR w KQkq e6 0 2"}) +
      "g 1\ng 3\nq\n";
  std::ofstream(dir + "/in") << input;
  const std::string command = std::string("'") + VESTRAL_TOOLS_BINARY + "' match --worker <'" + dir +
                              "/in' >'" + dir + "/out' 2>'" + dir + "/err'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream out(dir + "/out"), err(dir + "/err");
  std::stringstream records, errors;
  records << out.rdbuf();
  errors << err.rdbuf();
  std::string buffer = records.str();
  SCOPED_TRACE(buffer);
  match::GameRecord first, second;
  ASSERT_TRUE(match::decodeRecord(buffer, first));
  ASSERT_TRUE(match::decodeRecord(buffer, second));
  EXPECT_TRUE(buffer.empty());
  EXPECT_EQ(first.round, 1);
  EXPECT_EQ(first.reason.rfind("opening rejected: k7/8/8", 0), 0u) << first.reason;
  EXPECT_NE(errors.str().find("NYET"), std::string::npos);
  EXPECT_EQ(second.round, 3);
  EXPECT_TRUE(second.engine1White);
  EXPECT_EQ(second.result, match::Result::BLACK_WINS);
  EXPECT_EQ(second.whiteName, "One");
  EXPECT_EQ(second.blackName, "Fool");
  EXPECT_NE(second.pgn.find("2. g4 {+0.05/1 "), std::string::npos);
  EXPECT_NE(second.pgn.find("Qh4#"), std::string::npos);
}
