// Reporting: mate-distance texts, bound words, the info line with its
// principal-variation walk (repetition stop, invalid stored move), seldepth,
// and the bestmove line.
#include "tests/search_test_util.h"

namespace {

constexpr Move mv(int from, int to) { return makeMoveWord(from, to); }

std::string infoLine(int64_t elapsed, int lower, int score, int upper) {
  testing::internal::CaptureStdout();
  printInfo(elapsed, lower, score, upper);
  return testing::internal::GetCapturedStdout();
}

// Plays the moves through the dispatcher, storing each next move in the PV
// hash of the position before it, then takes them back.
void storeLine(const std::vector<Move>& line, Move after) {
  for (size_t k = 0; k < line.size(); ++k) {
    makeMove(line[k]);
    evaluateOpen();
    pvHashStore(k + 1 < line.size() ? line[k + 1] : after, 4, 0);
  }
  for (size_t k = line.size(); k-- > 0;) unmakeMove(line[k]);
}

}  // namespace

TEST(SearchReport, ScoreTextAndBoundWords) {
  struct Case {
    int score;
    const char* text;
  };
  const Case cases[] = {{29997, "mate 2"}, {29999, "mate 1"},     {28977, "mate 512"}, {28976, "cp 28976"},
                        {0, "cp 0"},       {-28976, "cp -28976"}, {-29998, "mate -1"}, {-30000, "mate 0"}};
  for (const Case& c : cases) {
    char buf[32];
    EXPECT_STREQ(scoreText(c.score, buf), c.text) << c.score;
  }
  EXPECT_STREQ(boundWord(-10, -10, 10), "upperbound");
  EXPECT_STREQ(boundWord(-10, 10, 10), "lowerbound");
  EXPECT_STREQ(boundWord(-10, 9, 10), "score");
}

TEST(SearchReport, PrincipalVariationStopsAtARepetition) {
  searchtest::setRoot("startpos");
  const uint64_t rootKey = currentState->key;
  // A knight dance that returns to the root position, stored to repeat forever.
  storeLine({mv(G1, F3), mv(G8, F6), mv(F3, G1), mv(F6, G8)}, mv(G1, F3));
  std::memset(static_cast<void*>(&stateStack[2]), 0, sizeof(PositionState) * 8);
  whiteNodes = 5;
  bestMove = int(mv(G1, F3));
  bestDepth = 7;
  EXPECT_EQ(infoLine(0, -100, 10, 100),
            "info time 0 nodes 5 nps 0 score cp 10 depth 3 seldepth 1 pv g1f3 g8f6 f3g1 f6g8\n");
  EXPECT_EQ(currentState, stateStack + 1);
  EXPECT_EQ(currentState->key, rootKey);
  EXPECT_EQ(board.side, WHITE);
  EXPECT_EQ(whiteNodes + blackNodes + nullNodes, 5u);  // the walk counts no nodes
  // The walk's records now mark four more plies.
  EXPECT_NE(infoLine(0, -100, 10, 100).find(" seldepth 5 "), std::string::npos);
}

TEST(SearchReport, PrincipalVariationStopsAtAnInvalidMove) {
  searchtest::setRoot("startpos");
  storeLine({mv(E2, E4)}, mv(E2, E4));  // no black man on e2
  bestMove = int(mv(E2, E4));
  bestDepth = 2;
  const std::string line = infoLine(2500000, -30000, -15, -15);
  EXPECT_EQ(line.substr(line.find(" score ")), " score cp -15 lowerbound depth 1 seldepth 2 pv e2e4\n");
}

TEST(SearchReport, NodesSpeedAndEmptyVariation) {
  searchtest::setRoot("startpos");
  whiteNodes = 2000;
  blackNodes = 999;
  nullNodes = 1;
  bestMove = 0;
  bestDepth = 0;
  EXPECT_EQ(infoLine(1500999, 50, 50, 100),
            "info time 1500 nodes 3000 nps 2000 score cp 50 upperbound depth 0 seldepth 1 pv NULL\n");
  EXPECT_EQ(infoLine(999, -32767, -29998, 32767),
            "info time 0 nodes 3000 nps 0 score mate -1 depth 0 seldepth 1 pv NULL\n");
}

TEST(SearchReport, BestMoveLine) {
  bestMove = int(mv(G1, F3));
  testing::internal::CaptureStdout();
  printBestMove();
  bestMove = int(makeMoveWord(E7, E8, MOVE_PROMOTE_QUEEN));
  printBestMove();
  bestMove = 0;
  printBestMove();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "bestmove g1f3\nbestmove e7e8q\nbestmove NULL\n");
}

// The walk stops after the move that reaches a position the search scores
// as drawn: a repetition of the game before the root, or the fifty-move
// count. A tournament manager would otherwise see moves after the game's end.
TEST(SearchaReport, PrincipalVariationStopsWhereTheGameIsDrawn) {
  struct Case {
    const char* position;
    std::vector<Move> line;
    const char* pv;
  };
  const Case cases[] = {
      // The knight's return reaches the start position of the game again.
      {"startpos moves g1f3 g8f6 f3g1", {mv(F6, G8), mv(G1, F3), mv(G8, F6), mv(F3, G1)}, "f6g8"},
      // The second reversible move reaches the hundredth reversible ply.
      {"fen 8/8/4k3/8/8/4K3/8/R7 w - - 98 60", {mv(A1, A2), mv(E6, D6), mv(E3, D3), mv(D6, C6)}, "a1a2 e6d6"},
      // Ninety-five: the line ends one reversible ply short of the count.
      {"fen 8/8/4k3/8/8/4K3/8/R7 w - - 95 60",
       {mv(A1, A2), mv(E6, D6), mv(E3, D3), mv(D6, C6)},
       "a1a2 e6d6 e3d3 d6c6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    searchtest::setRoot(c.position);
    storeLine(c.line, 0);
    bestMove = int(c.line[0]);
    bestDepth = 8;
    const std::string line = infoLine(0, -100, 10, 100);
    EXPECT_EQ(line.substr(line.find(" pv ") + 4), std::string(c.pv) + "\n");
    EXPECT_EQ(currentState, stateStack + 1);
  }
}
