// The go words chess GUIs send in ordinary use, replayed the way each GUI
// sends them over pipes: every exchange ends in exactly one legal bestmove
// and the program still answers "isready" afterwards. The limits the go
// line sets are checked in-process.
#include <algorithm>
#include <chrono>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine_test_util.h"
#include "tests/engine_lines.h"

using enginetest::EngineProcess;

namespace {

// The word after `key` in a line ("" when the key is absent).
std::string field(const std::string& line, const std::string& key) {
  std::istringstream in(line);
  for (std::string word; in >> word;)
    if (word == key) return (in >> word) ? word : "";
  return "";
}

struct Exchange {
  std::vector<std::string> lines;  // the engine's lines up to "bestmove"
  std::string best;                // the move it named
};

// Sends `position` and `go`, then, after `pause` ms, the lines of `after`
// (for example "stop"); reads up to the bestmove, checks that exactly one
// came, that it is one of `allowed` (the legal moves when empty) and that
// "isready" is still answered.
Exchange play(EngineProcess& e, const std::string& position, const std::string& go, int pauseMs = 0,
              const std::string& after = "", std::set<std::string> allowed = {}) {
  if (allowed.empty()) allowed = enginetest::legalMovesAfter(position);
  Exchange x;
  e.send("position " + position + "\n" + go + "\n");
  if (pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
  if (!after.empty()) e.send(after);
  bool found = false;
  x.lines = e.readUntil("bestmove", found);
  EXPECT_TRUE(found) << go;
  if (!found) return x;
  x.best = x.lines.back().substr(9);
  EXPECT_EQ(allowed.count(x.best), 1u) << go << ": " << x.lines.back();
  e.send("isready\n");
  const std::vector<std::string> tail = e.readUntil("readyok", found);
  EXPECT_TRUE(found);
  for (const std::string& l : tail) EXPECT_NE(l.rfind("bestmove", 0), 0u) << "a second bestmove: " << l;
  return x;
}

// The final info line (the one before "bestmove").
const std::string& finalInfo(const Exchange& x) { return x.lines[x.lines.size() - 2]; }

const char* const MIDDLE_GAME = "fen r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R w KQ - 0 8";

// xboard's "exclude move" through polyglot: an infinite analysis restricted
// to the moves not excluded, then stop; every info line's PV starts with
// one of them. A list of illegal moves only searches every move.
TEST(EngineGui, PolyglotExclusionSearchesTheListedMoves) {
  EngineProcess e;
  const Exchange x = play(e, "startpos moves e2e4 e7e5", "go infinite searchmoves d2d4 g1f3 b1c3", 300,
                          "stop\n", {"d2d4", "g1f3", "b1c3"});
  for (const std::string& l : x.lines)
    if (l.find(" pv ") != std::string::npos) {
      const std::string first = field(l, "pv");
      EXPECT_TRUE(first == "d2d4" || first == "g1f3" || first == "b1c3") << l;
    }
  // A list with one legal move among illegal and malformed texts, before
  // another go word.
  const Exchange one = play(e, "startpos", "go searchmoves e2e5 h2h3 zz9 e7e5 depth 4", 0, "", {"h2h3"});
  EXPECT_EQ(field(finalInfo(one), "depth"), "4");
  play(e, "startpos", "go depth 3 searchmoves e2e5 e7e5");  // none legal: every move
  e.send("quit\n");
  EXPECT_EQ(e.waitExit(), 1);
}

// Scid's "Nodes (x1000)": the search ends at the first periodic check past
// the node count (every 4096 white moves), with the usual final line.
TEST(EngineGui, ScidNodeLimit) {
  EngineProcess e;
  const Exchange x = play(e, MIDDLE_GAME, "go nodes 100000");
  const long long nodes = std::stoll(field(finalInfo(x), "nodes"));
  EXPECT_GE(nodes, 100000);
  EXPECT_LT(nodes, 200000);
  // With a depth, whichever comes first.
  const Exchange shallow = play(e, MIDDLE_GAME, "go depth 2 nodes 100000000");
  EXPECT_EQ(field(finalInfo(shallow), "depth"), "2");
  e.send("quit\n");
  EXPECT_EQ(e.waitExit(), 1);
}

// "go mate 2" on a mate in two ends once an iteration proves it, naming the
// mating move (this one shows at 8 plies); with no mate to be found it stops
// after the iteration of 4N + 2 plies.
TEST(EngineGui, MateSearch) {
  EngineProcess e;
  const Exchange x = play(e, "fen 2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - 0 1", "go mate 2");
  EXPECT_EQ(x.best, "g3g6");
  EXPECT_NE(finalInfo(x).find("score mate 2 "), std::string::npos) << finalInfo(x);
  const Exchange none = play(e, "startpos", "go mate 2");
  EXPECT_EQ(field(finalInfo(none), "depth"), "10");
  e.send("quit\n");
  EXPECT_EQ(e.waitExit(), 1);
}

// Pondering: "go ponder" with a clock searches without limits until
// "ponderhit" starts the clock (here 10 s a side: a move well inside it), or
// until "stop". A ponder search that finishes early waits for either.
TEST(EngineGui, PonderThenPonderhitOrStop) {
  EngineProcess e;
  const auto start = std::chrono::steady_clock::now();
  const Exchange hit = play(e, "startpos moves e2e4", "go ponder wtime 10000 btime 10000", 600, "ponderhit\n");
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(600));  // no bestmove before the ponderhit
  EXPECT_GE(std::stoll(field(finalInfo(hit), "time")), 600);
  play(e, "startpos moves e2e4 e7e5", "go ponder wtime 1000 btime 1000 winc 10 binc 10", 300, "stop\n");
  // Mate in one: the search is over at once, yet the answer waits.
  EngineProcess f;
  f.send("position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1\ngo ponder depth 2\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  f.send("isready\n");
  bool found = false;
  const std::vector<std::string> waiting = f.readUntil("readyok", found);
  ASSERT_TRUE(found);
  for (const std::string& l : waiting) EXPECT_NE(l.rfind("bestmove", 0), 0u) << l;
  f.send("ponderhit\n");
  const std::vector<std::string> done = f.readUntil("bestmove", found);
  ASSERT_TRUE(found);
  EXPECT_EQ(done.back(), "bestmove d1d8");
  e.send("quit\n");
  f.send("quit\n");
  EXPECT_EQ(e.waitExit(), 1);
  EXPECT_EQ(f.waitExit(), 1);
}

// ChessX analyses with a fixed 3 s a move; GNOME Chess plays with a fixed
// 30 s clock for both sides.
TEST(EngineGui, ChessXMoveTimeAndGnomeChessClock) {
  EngineProcess e;
  const Exchange x = play(e, MIDDLE_GAME, "go movetime 3000");
  EXPECT_GE(std::stoll(field(finalInfo(x), "time")), 3000);
  const Exchange g = play(e, "startpos moves e2e4", "go wtime 30000 btime 30000");
  EXPECT_LT(std::stoll(field(finalInfo(g), "time")), 15000);
  e.send("quit\n");
  EXPECT_EQ(e.waitExit(), 1);
}

struct LimitCase {
  const char* line;
  int depth;
  uint64_t nodes;
  int mate;
  int pondering;
  int filtered;  // words in the root move filter
};

// The new go words turned into limits; "ponder" holds them all back.
TEST(EngineGui, LimitsOfTheGuiWords) {
  enginetest::ensureEngine();
  positionCommand("startpos");
  constexpr uint64_t N = NO_NODE_LIMIT;
  const LimitCase cases[] = {
      {"go nodes 5000", 255, 5000, 0, 0, 0},
      {"go nodes -3 depth 4", 4, 0, 0, 0, 0},
      {"go nodes", 255, 0, 0, 0, 0},
      {"go mate 3", 14, N, 3, 0, 0},
      {"go mate 0", 6, N, 1, 0, 0},
      {"go mate 99999", 127, N, 99999, 0, 0},
      {"go mate 2 depth 9", 9, N, 2, 0, 0},
      {"go mate 2 movetime 500", 255, N, 2, 0, 0},
      {"go mate 2 btime 500", 10, N, 2, 0, 0},  // only the other side's clock
      {"go ponder wtime 1000 btime 1000 depth 6", 255, N, 0, 1, 0},
      {"go infinite searchmoves e2e4 e2e4 d2d4", 255, N, 0, 0, 2},
      {"go searchmoves", 255, N, 0, 0, 0},
      {"go searchmoves a2a3 nodes 10", 255, 10, 0, 0, 1},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.line);
    goCommand(c.line);
    EXPECT_EQ(depthLimit, c.depth);
    EXPECT_EQ(nodeLimit, c.nodes);
    EXPECT_EQ(mateLimit, c.mate);
    EXPECT_EQ(pondering, c.pondering);
    EXPECT_EQ(rootMoveFilterCount, c.filtered);
  }
  // The held limits come back at the ponderhit, counted from it.
  goCommand("go ponder movetime 2000 depth 6 nodes 300");
  EXPECT_EQ(hardLimit, UNLIMITED_TIME);
  searching = 1;
  searchStartTime = currentTimeMicros() - 5000000;
  whiteNodes = 1000, blackNodes = nullNodes = 0;
  bestDepth = 0;
  ponderHit();
  searching = 0;
  EXPECT_EQ(pondering, 0);
  EXPECT_EQ(depthLimit, 6);
  EXPECT_EQ(nodeLimit, 1300u);
  EXPECT_GE(hardLimit, 7000000);
  EXPECT_LT(hardLimit, 7500000);
  whiteNodes = 0;
  goCommand("go");  // nothing held over into the next search
  EXPECT_EQ(rootMoveFilterCount, 0);
}

// Malformed go lines keep their diagnostics: an unknown word still ends
// the program, also next to the new words.
TEST(EngineGui, UnknownWordsNextToTheNewOnes) {
  enginetest::ensureEngine();
  const std::pair<const char*, const char*> cases[] = {
      {"go nodes 100 pondering", "NYET: pondering"},
      {"go mate 2 Nodes 5", "NYET: Nodes"},
      {"go nodes 5 6", "NYET: 6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    const auto o = enginetest::runCapturing([&] { goCommand(c.first); });
    EXPECT_TRUE(o.ended);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.output, c.second);
  }
}

}  // namespace
