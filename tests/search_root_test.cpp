// Root search: mates found by a fixed-depth search with a "mate N" score,
// the info lines of the passes, a lone legal move, a root without moves,
// and the instant move with its conditions.
#include <sstream>

#include "tests/search_test_util.h"

using namespace twin;

namespace {

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

bool isNumber(const std::string& t, bool sign = false) {
  size_t k = sign && !t.empty() && t[0] == '-' ? 1 : 0;
  if (k == t.size()) return false;
  for (; k < t.size(); ++k)
    if (t[k] < '0' || t[k] > '9') return false;
  return true;
}

bool isMoveText(const std::string& t) {
  if (t.size() != 4 && t.size() != 5) return false;
  for (int k = 0; k < 4; ++k)
    if (!(k % 2 == 0 ? t[k] >= 'a' && t[k] <= 'h' : t[k] >= '1' && t[k] <= '8')) return false;
  return t.size() == 4 || std::string("nbrq").find(t[4]) != std::string::npos;
}

// Every info line of the passes has the shape "info time T nodes N nps S
// score cp|mate V [upperbound|lowerbound] depth D seldepth L pv M ...".
bool isInfoLine(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> t;
  for (std::string w; in >> w;) t.push_back(w);
  if (t.size() < 14 || t[0] != "info" || t[1] != "time" || !isNumber(t[2]) || t[3] != "nodes" ||
      !isNumber(t[4]) || t[5] != "nps" || !isNumber(t[6]) || t[7] != "score" ||
      (t[8] != "cp" && t[8] != "mate") || !isNumber(t[9], true))
    return false;
  size_t k = 10;
  if (t[k] == "upperbound" || t[k] == "lowerbound") ++k;
  if (t.size() < k + 6 || t[k] != "depth" || !isNumber(t[k + 1]) || t[k + 2] != "seldepth" ||
      !isNumber(t[k + 3]) || t[k + 4] != "pv")
    return false;
  for (k += 5; k < t.size(); ++k)
    if (!isMoveText(t[k])) return false;
  return true;
}

std::string textOf(Move m) {
  char buf[8];
  return moveText(m, buf);
}

}  // namespace

TEST(SearchRoot, MatesAreFoundWithMateScores) {
  struct Case {
    const char* position;
    int plies;
    Move move;  // 0: any move
    int score;
    const char* scoreWords;
  };
  const Case cases[] = {
      {"fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 3, makeMoveWord(A1, A8), 29999, "score mate 1 "},
      {"fen 1r4k1/8/8/8/8/8/5PPP/6K1 b - - 0 1", 3, makeMoveWord(B8, B1), 29999, "score mate 1 "},
      {"fen k7/8/2K5/8/8/8/8/1R6 w - - 0 1", 5, 0, 29997, "score mate 2 "},
      {"fen k7/2K5/8/8/8/8/8/1R6 b - - 0 1", 3, makeMoveWord(A8, A7), -29998, "score mate -1 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    searchtest::setRoot(c.position);
    const std::string out = searchtest::searchToDepth(c.plies);
    if (c.move != 0) {
      EXPECT_EQ(Move(bestMove), c.move);
    }
    EXPECT_EQ(bestScore, c.score);
    EXPECT_EQ(bestDepth, 2 * c.plies);
    const std::vector<std::string> info = lines(out);
    ASSERT_FALSE(info.empty());
    for (const std::string& line : info) EXPECT_TRUE(isInfoLine(line)) << line;
    const std::string& last = info.back();
    EXPECT_NE(last.find(c.scoreWords), std::string::npos) << last;
    EXPECT_NE(last.find("depth " + std::to_string(c.plies) + " "), std::string::npos) << last;
    EXPECT_NE(last.find("pv " + textOf(Move(bestMove))), std::string::npos) << last;
    // The best move leads the re-sorted list; the board is back at the root.
    EXPECT_EQ(rootMoves[0] & MOVE_MASK, Move(bestMove));
    EXPECT_EQ(currentState, stateStack + 1);
  }
}

TEST(SearchRoot, LoneLegalMoveIsEasy) {
  searchtest::setRoot("fen k7/2K5/8/8/8/8/8/1R6 b - - 0 1");
  searchtest::searchToDepth(1);
  EXPECT_EQ(rootMoveCount, 1);
  EXPECT_EQ(rootMoves[0] & MOVE_MASK, makeMoveWord(A8, A7));
  EXPECT_EQ(rootMoves[1], 0u);
  EXPECT_EQ(easyMove, 1);
  EXPECT_EQ(rootShortcutAllowed, 1);
}

TEST(SearchRoot, RootWithoutMoves) {
  searchtest::setRoot("fen 6k1/8/8/8/8/8/5PPP/r5K1 w - - 0 1");  // mated
  EXPECT_EQ(searchtest::searchToDepth(2), "");
  EXPECT_EQ(bestMove, 0);
  EXPECT_EQ(bestScore, -30000);
  EXPECT_EQ(bestDepth, 0);
  EXPECT_EQ(rootMoveCount, 0);

  searchtest::setRoot("fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1");  // stalemated
  EXPECT_EQ(searchtest::searchToDepth(2), "");
  EXPECT_EQ(bestMove, 0);
  EXPECT_EQ(bestScore, 0);
}

TEST(SearchRoot, CountsOnlyLegalRootMoves) {
  // White: king e1, pawn c4, knight e4; black: queen d5 (attacking d1 and
  // d2), king e8. Legal: c4xd5, c4-c5, eight knight moves, Ke2, Kf1, Kf2.
  searchtest::setRoot("fen 4k3/8/8/3q4/2P1N3/8/8/4K3 w - - 0 1");
  searchtest::searchToDepth(1);
  EXPECT_EQ(rootMoveCount, 13);
  EXPECT_EQ(Move(bestMove), makeMoveWord(C4, D5));
  EXPECT_EQ(rootMoves[13], 0u);
}

TEST(SearchRoot, InstantMoveAndItsConditions) {
  // White in check from a defended queen: Qxd2 is far better than Kf1.
  const char* position = "fen 4k3/8/8/8/8/1n6/3q4/3QK3 w - - 0 1";
  const Move take = makeMoveWord(D1, D2);
  auto prepare = [&](int lastDepth, int allowed) {
    searchtest::setRoot(position);
    hashStoreExact(take, 20, 300);
    lastSearchDepth = lastDepth;
    rootShortcutAllowed = allowed;
  };

  prepare(20, 1);
  EXPECT_EQ(searchtest::searchToDepth(1, false), "");  // played without a search
  EXPECT_EQ(Move(bestMove), take);
  EXPECT_EQ(bestScore, 300);
  EXPECT_EQ(bestDepth, 20);
  EXPECT_EQ(rootShortcutAllowed, 0);
  EXPECT_EQ(rootMoveCount, 0);

  // Never twice in a row, never without a clock, never after a shallow search.
  prepare(20, 0);
  EXPECT_NE(searchtest::searchToDepth(1, false), "");
  EXPECT_EQ(rootShortcutAllowed, 1);
  prepare(20, 1);
  EXPECT_NE(searchtest::searchToDepth(1, true), "");
  prepare(17, 1);
  EXPECT_NE(searchtest::searchToDepth(1, false), "");
  lastSearchDepth = 1000;
  rootShortcutAllowed = 0;
}

TEST(SearchRoot, PassScoresAndOrder) {
  // e4xd5 wins the queen; every other move fails low against it.
  const Move take = makeMoveWord(E4, D5);
  const Move others[] = {makeMoveWord(E1, E2), makeMoveWord(E1, F1), makeMoveWord(E1, F2),
                         makeMoveWord(E4, E5)};
  auto prepare = [&](bool reversed) {
    searchtest::setRoot("fen 4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1");
    rootMoves[0] = take;
    for (int k = 0; k < 4; ++k) rootMoves[k + 1] = others[reversed ? 3 - k : k] | 0x12340000u;  // dropped
    rootMoves[5] = 0;
    rootMoveCount = 5;
    previousIterationScore = -30000;
    searchStartTime = currentTimeMicros();
  };

  // Full window: the failing moves carry the pass's alpha and keep their
  // relative order, whichever it was.
  for (const bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "reversed" : "in order");
    prepare(reversed);
    testing::internal::CaptureStdout();
    const int best = rootMoveLoop<WHITE>(-30000, 30000, 4);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Move(bestMove), take);
    EXPECT_EQ(bestScore, best);
    EXPECT_EQ(bestDepth, 4);
    EXPECT_EQ(rootMoves[0], take | (uint32_t(best + 32768) << 16));
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(rootMoves[k + 1], others[reversed ? 3 - k : k] | (uint32_t(-30000 + 32768) << 16)) << k;
  }

  // A fail high stops the pass: the moves it never reached keep a zero score
  // half and go last, in their old order.
  for (const bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "reversed" : "in order");
    prepare(reversed);
    testing::internal::CaptureStdout();
    EXPECT_GE(rootMoveLoop<WHITE>(-30000, -29000, 4), -29000);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(" lowerbound depth 2 "), std::string::npos) << out;
    EXPECT_EQ(rootMoves[0] & MOVE_MASK, take);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(rootMoves[k + 1], others[reversed ? 3 - k : k]) << k;
    EXPECT_EQ(scoreDropped, 0);
  }
}

// The first move of the first pass (the pv of its first info line) shows
// the order the root list starts with: without captures and a hash move,
// the first legal quiet move in history order, which a sort on the whole
// word would have replaced by the largest move word; with a quiet hash
// move, that move.
TEST(SearchRoot, FirstPassStartsWithTheQuietOrder) {
  const char* position = "fen 4k3/8/8/8/8/8/P7/4K2R w K - 0 1";
  searchtest::setRoot(position);
  Move quiets[MOVE_LIST_SIZE];
  Move* end = generateQuietsWhite(quiets);
  sortQuiets(quiets, end, 0, 0, 0);
  const Move first = quiets[0] & MOVE_MASK;
  Move largest = 0;
  for (Move* p = quiets; *p; ++p) largest = std::max(largest, *p & MOVE_MASK);
  ASSERT_NE(first, largest);  // the two orders differ here

  auto firstSearched = [](const std::string& out) {
    const std::string line = lines(out).at(0);
    return line.substr(line.find(" pv ") + 4, 4);
  };
  EXPECT_EQ(firstSearched(searchtest::searchToDepth(1)), textOf(first));

  const Move hashMove = makeMoveWord(H1, H5);
  ASSERT_NE(hashMove, first);
  searchtest::setRoot(position);
  hashStoreExact(hashMove, 2, 0);
  EXPECT_EQ(firstSearched(searchtest::searchToDepth(1)), textOf(hashMove));
}
