// Cut-node, all-node and exclusion searches on small positions: which table
// entries each one takes and writes, null-move stores, stalemate and
// tactical modes, mates, and the exclusion key.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/engine.h"
#include "search/zerowindow.h"
#include "tests/test_support.h"

namespace {

using namespace twin;

void noPeriodicCheck(int) {}

Move moveFromText(const char* text) {
  const int from = (text[0] - 'a') + 8 * (text[1] - '1');
  const int to = (text[2] - 'a') + 8 * (text[3] - '1');
  return makeMoveWord(from, to);
}

// Entries of the key's bucket that carry the key.
std::vector<HashEntry> entriesOf(uint64_t key) {
  std::vector<HashEntry> found;
  const HashEntry* bucket = hashBucket(key);
  for (int k = 0; k < 4; ++k)
    if (bucket[k].keyHigh == uint32_t(key >> 32)) found.push_back(bucket[k]);
  return found;
}

// Writes an entry for the key, one search old, into the first slot of its
// bucket.
void plant(uint64_t key, uint8_t flags, int lowerDepth, int lowerValue, int upperDepth, int upperValue,
           Move move = 0) {
  HashEntry& e = *hashBucket(key);
  e = HashEntry{uint32_t(key >> 32), flags,          uint8_t(hashAge - 1), uint8_t(upperDepth),
                uint8_t(lowerDepth), uint16_t(move), int16_t(lowerValue),  0,
                int16_t(upperValue)};
}

class SearchZeroWindowNodes : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::startEngineOnce();
    savedPeriodic = periodicCheckHook;
    periodicCheckHook = noPeriodicCheck;
  }
  void TearDown() override { periodicCheckHook = savedPeriodic; }

  // Sets the FEN up as a search root, as the driver does: record 1 current,
  // record 0 an all-zero sentinel, the repetition list holding the root;
  // fresh tables and a new age.
  void setRoot(const char* fen) {
    newGame();
    parseFen(fen);
    stateStack[1] = stateStack[0];
    std::memset(static_cast<void*>(&stateStack[0]), 0, sizeof(PositionState));
    currentState = &stateStack[1];
    repetitionList[0] = 0;
    repetitionList[1] = currentState->key;
    repetitionIndex = 1;
    evaluateOpen();
    nextHashAge();
    key = currentState->key;
    eval = currentState->eval;
  }

  // The search left the board at the root.
  void expectAtRoot() {
    EXPECT_EQ(currentState, &stateStack[1]);
    EXPECT_EQ(repetitionIndex, 1);
    EXPECT_EQ(currentState->key, key);
  }

  void (*savedPeriodic)(int) = nullptr;
  uint64_t key = 0;
  int eval = 0;
};

// A middlegame position, white to move, not in check.
const char* const MIDDLEGAME = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";
// White only has king and pawns.
const char* const PAWNS_ONLY = "4k3/pp4pp/8/8/8/8/PP4PP/4K3 w - - 0 1";
// White to move in check from the rook on a1, one legal evasion (Kf2).
const char* const ONE_EVASION = "7k/8/8/8/8/8/6PP/r5K1 w - - 0 1";
// White to move, not in check, and a6a7 the only legal move.
const char* const ONE_MOVE = "8/8/P7/8/8/7p/5k1P/7K w - - 0 1";

enum Routine { CUT, ALL, EXCLUDE, CUT_CHECK, ALL_CHECK, EXCLUDE_CHECK };

int run(Routine r, int bound, int depth, Move excluded) {
  switch (r) {
    case CUT:
      return cutNode<WHITE>(bound, depth);
    case ALL:
      return allNode<WHITE>(bound, depth);
    case EXCLUDE:
      return excludeSearch<WHITE>(bound, depth, excluded);
    case CUT_CHECK:
      return cutNodeInCheck<WHITE>(bound, depth);
    case ALL_CHECK:
      return allNodeInCheck<WHITE>(bound, depth);
    case EXCLUDE_CHECK:
      return excludeSearchInCheck<WHITE>(bound, depth, excluded);
  }
  return 0;
}

// Which planted bounds each routine takes: lower bounds of failed all nodes
// only count for all nodes, upper bounds of failed cut nodes not for all
// nodes, move-less lower bounds not without pieces (except in check), and
// never a bound of too little depth.
TEST_F(SearchZeroWindowNodes, ProbeTakesOnlyTheBoundsItsRowAllows) {
  constexpr int B = 10, D = 10, LOW = 12345, HIGH = -12345;
  const Move hashMove = moveFromText("b1c3");
  struct Case {
    const char* fen;
    Routine routine;
    uint8_t flags;
    bool lower;  // a lower bound LOW, else an upper bound HIGH
    int depth;
    Move move;
    bool taken;
  } cases[] = {
      {MIDDLEGAME, CUT, HASH_LOWER, true, D, 0, true},
      {MIDDLEGAME, CUT, HASH_LOWER, true, D - 1, 0, false},
      {MIDDLEGAME, CUT, HASH_LOWER | HASH_ALL_LOWER, true, D, 0, false},
      {MIDDLEGAME, CUT, HASH_UPPER | HASH_CUT_UPPER, false, D, 0, true},
      {MIDDLEGAME, CUT, HASH_UPPER, false, D - 1, 0, false},
      {MIDDLEGAME, ALL, HASH_LOWER | HASH_ALL_LOWER, true, D, 0, true},
      {MIDDLEGAME, ALL, HASH_LOWER, true, D, hashMove, true},
      {MIDDLEGAME, ALL, HASH_UPPER, false, D, 0, true},
      {MIDDLEGAME, ALL, HASH_UPPER | HASH_CUT_UPPER, false, D, 0, false},
      {MIDDLEGAME, EXCLUDE, HASH_LOWER | HASH_ALL_LOWER, true, D, 0, true},
      {MIDDLEGAME, EXCLUDE, HASH_UPPER | HASH_CUT_UPPER, false, D, 0, true},
      {MIDDLEGAME, EXCLUDE, HASH_UPPER, false, D - 1, 0, false},
      {PAWNS_ONLY, CUT, HASH_LOWER, true, D, 0, false},
      {PAWNS_ONLY, CUT, HASH_LOWER, true, D, moveFromText("a2a3"), true},
      {PAWNS_ONLY, ALL, HASH_LOWER, true, D, 0, false},
      {PAWNS_ONLY, EXCLUDE, HASH_LOWER, true, D, 0, false},
      {ONE_EVASION, CUT_CHECK, HASH_LOWER, true, D, 0, true},
      {ONE_EVASION, CUT_CHECK, HASH_LOWER | HASH_ALL_LOWER, true, D, 0, false},
      {ONE_EVASION, CUT_CHECK, HASH_UPPER | HASH_CUT_UPPER, false, D, 0, true},
      {ONE_EVASION, ALL_CHECK, HASH_LOWER | HASH_ALL_LOWER, true, D, 0, true},
      {ONE_EVASION, ALL_CHECK, HASH_UPPER | HASH_CUT_UPPER, false, D, 0, false},
      {ONE_EVASION, ALL_CHECK, HASH_UPPER, false, D, 0, true},
      {ONE_EVASION, EXCLUDE_CHECK, HASH_LOWER | HASH_ALL_LOWER, true, D, 0, true},
      {ONE_EVASION, EXCLUDE_CHECK, HASH_UPPER | HASH_CUT_UPPER, false, D, 0, true},
  };
  const Move excluded = moveFromText("e1e2");  // any move: it only changes the key
  for (const Case& c : cases) {
    setRoot(c.fen);
    const bool exclusion = c.routine == EXCLUDE || c.routine == EXCLUDE_CHECK;
    const uint64_t k = exclusion ? exclusionKey<WHITE>(key, excluded) : key;
    if (c.lower)
      plant(k, c.flags, c.depth, LOW, 0, 0, c.move);
    else
      plant(k, c.flags, 0, 0, c.depth, HIGH, c.move);
    const int value = run(c.routine, B, D, excluded);
    const int planted = c.lower ? LOW : HIGH;
    SCOPED_TRACE(::testing::Message() << c.fen << " routine " << c.routine << " flags " << int(c.flags));
    if (c.taken) {
      EXPECT_EQ(value, planted);
      EXPECT_EQ(hashBucket(k)->age, hashAge);
    } else {
      EXPECT_NE(value, planted);
    }
    expectAtRoot();
  }
}

// A cut-off from the table publishes the hash move in the best-move slot.
TEST_F(SearchZeroWindowNodes, TableCutOffPublishesTheHashMove) {
  setRoot(MIDDLEGAME);
  const Move m = moveFromText("b1c3");
  plant(key, HASH_LOWER, 12, 500, 0, 0, m);
  EXPECT_EQ(cutNode<WHITE>(100, 12), 500);
  EXPECT_EQ(bestMoveSlot(), m);
  setRoot(MIDDLEGAME);
  plant(key, HASH_LOWER | HASH_UPPER, 4, -800, 12, -700, m);
  EXPECT_EQ(allNode<WHITE>(100, 12), -700);
  EXPECT_EQ(bestMoveSlot(), m);
}

// White far ahead: the null move fails high. It is stored without a move
// (plain lower bound for the cut node and exclusion search, HASH_ALL_LOWER
// for the all node) only when the node had no hash move.
TEST_F(SearchZeroWindowNodes, NullMoveFailHighStoredOnlyWithoutHashMove) {
  const char* fen = "4k3/8/8/8/8/8/4P3/3QK3 w - - 0 1";
  const Move hashMove = moveFromText("e2e3");
  const Move excluded = moveFromText("d1d2");
  for (Routine r : {CUT, ALL, EXCLUDE}) {
    SCOPED_TRACE(r);
    for (bool withHashMove : {false, true}) {
      setRoot(fen);
      const uint64_t k = r == EXCLUDE ? exclusionKey<WHITE>(key, excluded) : key;
      if (withHashMove) plant(k, HASH_LOWER, 2, -500, 0, 0, hashMove);
      const int b = eval - 100;
      const int value = run(r, b, 12, excluded);
      EXPECT_GE(value, b);
      EXPECT_EQ(bestMoveSlot(), 0);  // the null move made last
      const std::vector<HashEntry> found = entriesOf(k);
      ASSERT_EQ(found.size(), 1u);
      if (withHashMove) {
        EXPECT_EQ(found[0].lowerDepth, 2);
        EXPECT_EQ(found[0].move, hashMove);
        EXPECT_EQ(found[0].lowerValue, -500);
      } else {
        EXPECT_EQ(found[0].lowerDepth, 12);
        EXPECT_EQ(found[0].move, 0);
        EXPECT_EQ(found[0].lowerValue, value);
        EXPECT_EQ(found[0].flags, r == ALL ? HASH_LOWER | HASH_ALL_LOWER : HASH_LOWER);
      }
      expectAtRoot();
    }
  }
}

// Black to move is stalemated. Only a full generation reports it: in the
// tactical mode, chosen when the bound is far above the evaluation, the
// node fails low with bound - 1 and stores it.
TEST_F(SearchZeroWindowNodes, StalemateOnlyAfterFullGeneration) {
  const char* fen = "k7/2Q5/1K6/8/8/8/8/8 b - - 0 1";
  struct Case {
    bool cutNodeSearch;
    int margin;
    bool stalemate;
  } cases[] = {
      {true, 10, true}, {true, 143, true}, {true, 144, false}, {false, 10, true}, {false, 192, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.cutNodeSearch ? "cut" : "all") << " margin " << c.margin);
    setRoot(fen);
    const int b = eval + c.margin;
    const int value = c.cutNodeSearch ? cutNode<BLACK>(b, 8) : allNode<BLACK>(b, 8);
    if (c.stalemate) {
      EXPECT_EQ(value, 0);
      for (const HashEntry& e : entriesOf(key)) EXPECT_NE(e.upperDepth, 8);
    } else {
      EXPECT_EQ(value, b - 1);
      int stored = 0;
      for (const HashEntry& e : entriesOf(key)) {
        if (e.upperDepth != 8) continue;
        ++stored;
        EXPECT_EQ(e.upperValue, b - 1);
        EXPECT_EQ(e.flags & (HASH_UPPER | HASH_CUT_UPPER),
                  c.cutNodeSearch ? HASH_UPPER | HASH_CUT_UPPER : HASH_UPPER);
      }
      EXPECT_EQ(stored, 1);
    }
    expectAtRoot();
  }
}

// A fail low returns exactly bound - 1; the cut node marks its upper bound
// HASH_CUT_UPPER, the all node and the exclusion search store it plain.
TEST_F(SearchZeroWindowNodes, FailLowReturnsBoundMinusOne) {
  const Move excluded = moveFromText("e1f1");
  for (Routine r : {CUT, ALL, EXCLUDE}) {
    SCOPED_TRACE(r);
    setRoot(MIDDLEGAME);
    const int b = 600;
    EXPECT_EQ(run(r, b, 10, excluded), b - 1);
    const uint64_t k = r == EXCLUDE ? exclusionKey<WHITE>(key, excluded) : key;
    bool stored = false;
    for (const HashEntry& e : entriesOf(k)) {
      if (e.upperDepth != 10) continue;
      stored = true;
      EXPECT_EQ(e.upperValue, b - 1);
      EXPECT_EQ(e.flags & HASH_CUT_UPPER, r == CUT ? HASH_CUT_UPPER : 0);
    }
    EXPECT_TRUE(stored);
    expectAtRoot();
  }
}

// Mates in one for both colours are found by every node type; leaving the
// mating move out of an exclusion search leaves nothing that reaches the
// bound.
TEST_F(SearchZeroWindowNodes, MateInOneAndItsExclusion) {
  struct Case {
    const char* fen;
    bool white;
    const char* mate;
    const char* other;
  } cases[] = {
      {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", true, "a1a8", "g1f1"},
      {"r5k1/8/8/8/8/8/5PPP/6K1 b - - 0 1", false, "a8a1", "g8f8"},
  };
  const int b = 29000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    for (int depth : {8, 13}) {
      setRoot(c.fen);
      EXPECT_EQ(c.white ? cutNode<WHITE>(b, depth) : cutNode<BLACK>(b, depth), 29999);
      setRoot(c.fen);
      EXPECT_EQ(c.white ? allNode<WHITE>(b, depth) : allNode<BLACK>(b, depth), 29999);
      setRoot(c.fen);
      const Move other = moveFromText(c.other), mate = moveFromText(c.mate);
      EXPECT_EQ(c.white ? excludeSearch<WHITE>(b, depth, other) : excludeSearch<BLACK>(b, depth, other),
                29999);
      EXPECT_EQ(c.white ? excludeSearch<WHITE>(b, depth, mate) : excludeSearch<BLACK>(b, depth, mate), b - 1);
      expectAtRoot();
    }
  }
}

// A cut-off by a quiet move rewards it in the history table and makes it
// the node's first killer; a cut-off by a capture changes neither.
TEST_F(SearchZeroWindowNodes, QuietCutOffUpdatesHistoryAndKillers) {
  struct Case {
    const char* fen;
    bool quiet;
  } cases[] = {
      {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", true},
      {"r5k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", false},
  };
  const Move mate = moveFromText("a1a8");
  for (const Case& c : cases) {
    for (Routine r : {CUT, ALL}) {
      SCOPED_TRACE(::testing::Message() << c.fen << " routine " << r);
      setRoot(c.fen);
      const uint16_t before = history[BELlad][A8];
      EXPECT_EQ(run(r, 29000, 10, 0), 29999);
      EXPECT_EQ(bestMoveSlot(), mate);
      if (c.quiet) {
        EXPECT_EQ(currentState->killer1, mate);
        EXPECT_EQ(history[BELlad][A8], uint16_t(before + (65280 - before) * 10 / 256));
      } else {
        EXPECT_EQ(currentState->killer1, 0);
        EXPECT_EQ(history[BELlad][A8], before);
      }
    }
  }
}

// White is mated: every in-check routine returns height - 30000 (the root
// has height 0) and stores it as its kind of upper bound.
TEST_F(SearchZeroWindowNodes, MatedInCheck) {
  const char* fen = "7k/8/8/8/8/8/6PP/r6K w - - 0 1";
  const Move excluded = moveFromText("h1g1");
  for (Routine r : {CUT_CHECK, ALL_CHECK, EXCLUDE_CHECK}) {
    SCOPED_TRACE(r);
    setRoot(fen);
    EXPECT_EQ(run(r, 0, 9, excluded), -30000);
    const uint64_t k = r == EXCLUDE_CHECK ? exclusionKey<WHITE>(key, excluded) : key;
    const std::vector<HashEntry> found = entriesOf(k);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].upperDepth, 9);
    EXPECT_EQ(found[0].upperValue, -30000);
    EXPECT_EQ(found[0].flags, r == CUT_CHECK ? HASH_UPPER | HASH_CUT_UPPER : HASH_UPPER);
    expectAtRoot();
  }
}

// Leaving out the only legal move: not in check the search has no stalemate
// case and returns bound - 1 under the exclusion key; in check it is mated.
TEST_F(SearchZeroWindowNodes, ExcludingTheOnlyMove) {
  setRoot(ONE_MOVE);
  const Move only = moveFromText("a6a7");
  const int b = eval + 50;
  EXPECT_EQ(excludeSearch<WHITE>(b, 8, only), b - 1);
  std::vector<HashEntry> found = entriesOf(exclusionKey<WHITE>(key, only));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].upperDepth, 8);
  EXPECT_EQ(found[0].upperValue, b - 1);
  EXPECT_TRUE(entriesOf(key).empty());
  expectAtRoot();

  setRoot(ONE_EVASION);
  const Move evasion = moveFromText("g1f2");
  EXPECT_EQ(excludeSearchInCheck<WHITE>(0, 8, evasion), -30000);
  found = entriesOf(exclusionKey<WHITE>(key, evasion));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].upperValue, -30000);
  // Leaving out a move that is no evasion leaves the escape.
  EXPECT_GT(excludeSearchInCheck<WHITE>(-1000, 8, moveFromText("g2g3")), -30000);
  expectAtRoot();
}

// Searches leaving out different moves keep their results apart from each
// other and from the normal searches of the position.
TEST_F(SearchZeroWindowNodes, ExclusionKeysAreSeparate) {
  setRoot(MIDDLEGAME);
  const Move m = moveFromText("b1c3"), n = moveFromText("d2d3");
  const uint64_t km = exclusionKey<WHITE>(key, m), kn = exclusionKey<WHITE>(key, n);
  ASSERT_NE(km, kn);
  ASSERT_NE(km, key);
  EXPECT_EQ(exclusionKey<BLACK>(key, m) ^ exclusionKey<WHITE>(key, m),
            pieceKeys[BELkor][B1] ^ pieceKeys[CHEkor][B1] ^ pieceKeys[BELkor][C3] ^ pieceKeys[CHEkor][C3]);

  excludeSearch<WHITE>(0, 10, m);
  excludeSearch<WHITE>(0, 10, n);
  auto deepest = [](uint64_t k) {
    int d = 0;
    for (const HashEntry& e : entriesOf(k)) d = std::max(d, maxBoundDepth(e));
    return d;
  };
  EXPECT_EQ(deepest(km), 10);
  EXPECT_EQ(deepest(kn), 10);
  EXPECT_LT(deepest(key), 10);

  // A bound planted for one exclusion is seen by that search only.
  plant(km, HASH_LOWER, 10, 4321, 0, 0);
  EXPECT_EQ(excludeSearch<WHITE>(0, 10, m), 4321);
  EXPECT_NE(excludeSearch<WHITE>(0, 10, n), 4321);
  EXPECT_NE(cutNode<WHITE>(0, 10), 4321);
  EXPECT_NE(allNode<WHITE>(0, 10), 4321);
  expectAtRoot();
}

// The singular test runs exclusion searches at depth - min(depth / 2, 12)
// only from depth 16 on and only for a valid hash move.
TEST_F(SearchZeroWindowNodes, SingularTestNeedsDepthAndValidHashMove) {
  struct Case {
    int depth;
    const char* hashMove;
    bool tested;
  } cases[] = {{16, "b1c3", true}, {15, "b1c3", false}, {16, "b1d2", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.depth << " " << c.hashMove);
    setRoot(MIDDLEGAME);
    const Move m = moveFromText(c.hashMove);
    plant(key, HASH_LOWER, 2, -1000, 0, 0, m);
    cutNode<WHITE>(eval + 1, c.depth);  // above the evaluation: no null move
    int deepest = 0;
    for (const HashEntry& e : entriesOf(exclusionKey<WHITE>(key, m)))
      deepest = std::max(deepest, maxBoundDepth(e));
    EXPECT_EQ(deepest, c.tested ? c.depth - c.depth / 2 : 0);
    expectAtRoot();
  }
}

// Deeper searches of the black twins and of a node in check run through
// every routine and come back to the root.
TEST_F(SearchZeroWindowNodes, BlackTwinsRunAndReturnToTheRoot) {
  setRoot("r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/2N2N2/PPPP1PPP/R1BQK2R b KQkq - 5 4");
  const int a = cutNode<BLACK>(eval, 14);
  const int bAll = allNode<BLACK>(eval, 14);
  EXPECT_GT(a, -1000);
  EXPECT_LT(bAll, 1000);
  expectAtRoot();
  setRoot("4k3/8/8/8/8/8/8/r3K3 w - - 0 1");  // white in check, a rook down
  EXPECT_LT(cutNodeInCheck<WHITE>(0, 10), 0);
  expectAtRoot();
}

}  // namespace
