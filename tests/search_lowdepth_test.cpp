// Low-depth and principal-variation searches: razoring before the draw
// test, the static cut, the null-move store, stalemate only after a full
// generation, mates, pruned evasions, exact entries with and without a
// clock, and the fail-low store.
#include "tests/search_test_util.h"

using namespace twin;

namespace {

constexpr const char* MATE_IN_ONE = "fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1";
constexpr const char* BACK_RANK_MATED = "fen 6k1/8/8/8/8/8/5PPP/r5K1 w - - 0 1";
constexpr const char* LOSING_INTERPOSITIONS = "fen 7k/8/8/8/8/4N3/6PP/r6K w - - 0 1";
// Black to move is stalemated and has no piece (so no null move).
constexpr const char* STALEMATE = "fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1";

}  // namespace

TEST(SearchLowDepth, RazoringComesBeforeTheDrawTest) {
  searchtest::setRoot("startpos");
  const int eval = currentState->eval;
  currentState->reversible = 100;  // drawn by the fifty-move rule
  EXPECT_EQ(lowDepthSearch<WHITE>(eval + 1126, 4), eval + 1125);
  EXPECT_EQ(lowDepthSearch<WHITE>(eval + 1125, 4), 0);
  EXPECT_EQ(whiteNodes, 0u);
}

TEST(SearchLowDepth, StaticCutWithoutStore) {
  searchtest::setRoot("startpos");
  const int eval = currentState->eval;
  EXPECT_EQ(lowDepthSearch<WHITE>(eval - 110, 4), eval);  // 110 = 10 * 4 + 70
  EXPECT_EQ(searchtest::findEntry(), nullptr);
  EXPECT_EQ(nullNodes + whiteNodes, 0u);

  // One point less margin: the null move (straight into the quiescence
  // search) fails high and is stored as a move-less lower bound.
  EXPECT_GE(lowDepthSearch<WHITE>(eval - 109, 4), eval - 109);
  EXPECT_EQ(nullNodes, 1u);
  const HashEntry* e = searchtest::findEntry();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->lowerDepth, 4);
  EXPECT_EQ(e->move, 0);
}

TEST(SearchLowDepth, StalemateOnlyAfterAFullGeneration) {
  searchtest::setRoot(STALEMATE);
  int eval = currentState->eval;
  EXPECT_EQ(lowDepthSearch<BLACK>(eval - 5, 4), 0);  // PICK_FULL: stalemate, no store
  EXPECT_EQ(searchtest::findEntry(), nullptr);

  searchtest::setRoot(STALEMATE);
  eval = currentState->eval;
  // Far below the bound the tactical mode cannot tell: best is stored.
  EXPECT_EQ(lowDepthSearch<BLACK>(eval + 200, 4), eval);
  ASSERT_NE(searchtest::findEntry(), nullptr);
  EXPECT_EQ(searchtest::findEntry()->upperValue, eval);

  searchtest::setRoot(STALEMATE);
  EXPECT_EQ(pvSearch<BLACK>(-100, 100, 4, false), 0);
}

TEST(SearchLowDepth, FindsMateInOne) {
  searchtest::setRoot(MATE_IN_ONE);
  EXPECT_EQ(lowDepthSearch<WHITE>(1000, 3), 30000 - 1);
  EXPECT_EQ(bestMoveSlot() & MOVE_MASK, makeMoveWord(A1, A8));  // the move that failed high
  EXPECT_EQ(currentState->killer1, makeMoveWord(A1, A8));
}

TEST(SearchLowDepth, InCheckMateAndPrunedEvasions) {
  searchtest::setRoot(BACK_RANK_MATED);
  EXPECT_EQ(lowDepthSearchInCheck<WHITE>(0, 3), -30000);
  EXPECT_EQ(pvSearch<WHITE>(-100, 100, 4, true), -30000);

  searchtest::setRoot(LOSING_INTERPOSITIONS);
  EXPECT_EQ(lowDepthSearchInCheck<WHITE>(0, 3), -1);  // both interpositions pruned
  EXPECT_EQ(whiteNodes, 0u);
  const HashEntry* e = searchtest::findEntry();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->upperDepth, 3);
  EXPECT_EQ(e->upperValue, -1);

  searchtest::setRoot(LOSING_INTERPOSITIONS);
  EXPECT_GT(lowDepthSearchInCheck<WHITE>(-25000, 3), -25000);  // nothing pruned at -25000
  EXPECT_GT(whiteNodes, 0u);
}

TEST(SearchPvSearch, MateInOnePublishesMoveAndExactValue) {
  searchtest::setRoot(MATE_IN_ONE);
  const Move mate = makeMoveWord(A1, A8);
  EXPECT_EQ(pvSearch<WHITE>(-30000, 30000, 4, false), 30000 - 1);
  EXPECT_EQ(bestMoveSlot() & MOVE_MASK, mate);
  EXPECT_EQ(pvHashMove(currentState->key), mate);
  const HashEntry* e = searchtest::findEntry();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->flags, HASH_EXACT);
  EXPECT_EQ(e->move, mate);
}

TEST(SearchPvSearch, ExactEntryCutsOnlyUnderAClock) {
  auto prepare = [] {
    searchtest::setRoot("startpos");
    hashStoreExact(makeMoveWord(E2, E4), 8, 77);
    nextHashAge();  // the entry now belongs to the previous search
  };
  auto exactEntry = []() -> const HashEntry* {
    const HashEntry* bucket = hashBucket(currentState->key);
    for (int k = 0; k < 4; ++k)
      if ((bucket[k].flags & HASH_EXACT) && bucket[k].lowerDepth == 8) return &bucket[k];
    return nullptr;
  };

  prepare();
  noClock = 0;
  EXPECT_EQ(pvSearch<WHITE>(-100, 100, 6, false), 77);
  EXPECT_EQ(whiteNodes, 0u);
  ASSERT_NE(exactEntry(), nullptr);
  EXPECT_EQ(exactEntry()->age, hashAge);

  prepare();
  noClock = 1;
  pvSearch<WHITE>(-100, 100, 6, false);
  EXPECT_GT(whiteNodes, 0u);
  ASSERT_NE(exactEntry(), nullptr);
  EXPECT_EQ(exactEntry()->age, hashAge);
  noClock = 0;
}

TEST(SearchPvSearch, FailLowStoresUpperBoundAndClearsSlot) {
  searchtest::setRoot("startpos");
  const int value = pvSearch<WHITE>(5000, 5001, 4, false);
  EXPECT_LE(value, 5000);
  EXPECT_EQ(bestMoveSlot(), 0);
  const HashEntry* e = searchtest::findEntry();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->upperDepth, 4);
  EXPECT_EQ(e->upperValue, value);
}
