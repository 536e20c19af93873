// Quiescence searches: stand pat with the shrinking target set, the check
// ply margins, mate and escape scores in check, pruned evasions and the
// exact-entry cut-off.
#include "tests/search_test_util.h"

using namespace twin;

namespace {

// White: king a1, pawn a2; black: king h8, pawn h7. No capture, no check.
constexpr const char* QUIET_PAWNS = "fen 7k/7p/8/8/8/8/P7/K7 w - - 0 1";
// White is mated on the back rank.
constexpr const char* BACK_RANK_MATED = "fen 6k1/8/8/8/8/8/5PPP/r5K1 w - - 0 1";
// White in check along the first rank; the only evasions are knight
// interpositions on d1 and f1, both lost to the rook.
constexpr const char* LOSING_INTERPOSITIONS = "fen 7k/8/8/8/8/4N3/6PP/r6K w - - 0 1";

}  // namespace

TEST(SearchQsearch, FullWindowFarBelowAlphaStandsPatWithMargin) {
  searchtest::setRoot(QUIET_PAWNS);
  const int eval = currentState->eval;
  EXPECT_EQ(qsearchPv<WHITE>(eval + 200, eval + 300, 0), eval + 165);
  EXPECT_EQ(whiteNodes, 0u);
  const HashEntry* e = searchtest::findEntry();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->upperDepth, 1);
  EXPECT_EQ(e->upperValue, eval + 165);
  EXPECT_EQ(e->lowerDepth, 0);
  EXPECT_EQ(e->flags, HASH_UPPER);

  // Stand pat at or above beta returns at once without a store.
  searchtest::setRoot(QUIET_PAWNS);
  EXPECT_EQ(qsearchPv<WHITE>(eval - 300, eval + 5, 0), eval + 5);
  EXPECT_EQ(searchtest::findEntry(), nullptr);
}

TEST(SearchQsearch, ZeroWindowMarginOnlyWithAnAttackedPawn) {
  searchtest::setRoot(QUIET_PAWNS);
  int eval = currentState->eval;
  EXPECT_EQ(qsearch<WHITE>(eval + 200, 0), eval + 5);

  // The e4 pawn attacks d5: the pawns leave the targets and best takes the margin.
  searchtest::setRoot("fen 7k/8/8/3p4/4P3/8/8/K7 w - - 0 1");
  eval = currentState->eval;
  EXPECT_EQ(qsearch<WHITE>(eval + 200, 0), eval + 165);
  EXPECT_EQ(searchtest::findEntry()->upperValue, eval + 165);
}

TEST(SearchQsearch, InCheckMateAndEscapeScores) {
  // Each call on a fresh table: the results are stored as bounds.
  auto fresh = [] {
    searchtest::setRoot(BACK_RANK_MATED);
    return currentState->eval;
  };
  const int eval = fresh();
  EXPECT_EQ(qsearchPvInCheck<WHITE>(eval - 100, eval + 100, 0), -30000);  // height 0
  fresh();
  EXPECT_EQ(qsearchPvInCheck<WHITE>(eval + 50, eval + 100, 0), eval + 10);
  fresh();
  EXPECT_EQ(qsearchPvInCheck<WHITE>(eval + 300, eval + 400, 0), eval + 210);
  fresh();
  EXPECT_EQ(qsearchInCheck<WHITE>(eval, 0), -30000);
  fresh();
  EXPECT_EQ(qsearchInCheck<WHITE>(eval + 50, 0), eval + 10);
  EXPECT_EQ(searchtest::findEntry()->upperValue, eval + 10);

  // One ply up the mate score is one point better.
  searchtest::setRoot("fen 6k1/8/8/8/8/8/r4PPP/6K1 b - - 0 1");
  makeMoveBlack(makeMoveWord(A2, A1));
  evaluateOpen();
  ASSERT_EQ(height(), 1);
  EXPECT_EQ(qsearchPvInCheck<WHITE>(-30000, 30000, 0), 1 - 30000);
  unmakeMoveBlack(makeMoveWord(A2, A1));
}

TEST(SearchQsearch, ChecksUpToDepthMinusTwo) {
  // White: king a1, rook b1 with checks on b8 and h1; black: king h8.
  searchtest::setRoot("fen 7k/8/8/8/8/8/8/KR6 w - - 0 1");
  const int eval = currentState->eval;
  qsearchPv<WHITE>(eval + 50, eval + 60, -3);
  EXPECT_EQ(whiteNodes, 0u);  // only captures below depth -2

  searchtest::setRoot("fen 7k/8/8/8/8/8/8/KR6 w - - 0 1");
  qsearchPv<WHITE>(eval + 50, eval + 60, -2);
  EXPECT_GT(whiteNodes, 0u);  // margin 96 + 100: the checks are tried

  searchtest::setRoot("fen 7k/8/8/8/8/8/8/KR6 w - - 0 1");
  qsearch<WHITE>(eval + 50, -2);
  EXPECT_EQ(whiteNodes, 0u);  // the zero-window search stops checking at -1

  searchtest::setRoot("fen 7k/8/8/8/8/8/8/KR6 w - - 0 1");
  qsearch<WHITE>(eval + 50, -1);
  EXPECT_GT(whiteNodes, 0u);
}

TEST(SearchQsearch, PrunedEvasionsMightEscapeTheMate) {
  searchtest::setRoot(LOSING_INTERPOSITIONS);
  const int eval = currentState->eval;
  ASSERT_GT(eval, -24999);
  const int b = eval + 5;  // eval + 10 >= b: every evasion is a candidate
  EXPECT_EQ(qsearchInCheck<WHITE>(b, 0), b - 1);
  EXPECT_EQ(whiteNodes, 0u);

  // Below -24999 nothing is pruned and the interposition is found.
  searchtest::setRoot(LOSING_INTERPOSITIONS);
  EXPECT_GT(qsearchInCheck<WHITE>(-25000, 0), -25000);
  EXPECT_GT(whiteNodes, 0u);
}

TEST(SearchQsearch, ExactEntryEndsFullWindowNodeAtAnyDepth) {
  searchtest::setRoot(QUIET_PAWNS);
  hashStoreExact(makeMoveWord(A2, A3), 1, 123);
  EXPECT_EQ(qsearchPv<WHITE>(-1000, 1000, 0), 123);
  EXPECT_EQ(qsearchPvInCheck<WHITE>(-1000, 1000, 0), 123);
  // The zero-window search reads it as a pair of bounds.
  EXPECT_EQ(qsearch<WHITE>(100, 0), 123);
  EXPECT_EQ(qsearch<WHITE>(200, 0), 123);
  EXPECT_EQ(whiteNodes, 0u);
}

TEST(SearchQsearch, DrawnPositionScoresZero) {
  searchtest::setRoot("startpos moves g1f3 g8f6 f3g1 f6g8");
  EXPECT_EQ(qsearchPv<WHITE>(-100, 100, 0), 0);
  EXPECT_EQ(qsearch<WHITE>(50, 0), 0);
  EXPECT_EQ(whiteNodes, 0u);
}

TEST(SearchQsearch, HeightGuardReturnsTheEvaluation) {
  // Near the top of the state stack every routine that can recurse without
  // a depth limit stands on the static evaluation.
  searchtest::setRoot("fen 6k1/8/8/8/8/8/5PPP/r5K1 w - - 0 1");
  PositionState* top = &stateStack[MAX_SEARCH_HEIGHT];
  std::memcpy(static_cast<void*>(top), currentState, sizeof(PositionState));
  PositionState* saved = currentState;
  currentState = top;
  const int eval = top->eval;
  EXPECT_EQ(qsearchPv<WHITE>(-30000, 30000, 0), eval);
  EXPECT_EQ(qsearchPvInCheck<WHITE>(-30000, 30000, 0), eval);
  EXPECT_EQ(qsearch<WHITE>(0, 0), eval);
  EXPECT_EQ(qsearchInCheck<WHITE>(0, 0), eval);
  EXPECT_EQ(lowDepthSearchInCheck<WHITE>(0, 5), eval);
  EXPECT_EQ(pvSearch<WHITE>(-30000, 30000, 9, true), eval);
  EXPECT_EQ(whiteNodes, 0u);
  currentState = saved;
}
