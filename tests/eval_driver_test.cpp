// The evaluation driver: cache, lazy estimate, scalings and draw rules,
// out-of-table material, the pawn-ending hand-over and the gain table.
#include "tests/eval_test_util.h"

using namespace evaltest;

namespace {

uint64_t& cacheSlot() { return EvalCache[currentState->key & (EVAL_CACHE_SIZE - 1)]; }

EvalBreakdown explain() {
  EvalBreakdown b;
  explainEvaluation(b);
  return b;
}

// Record 1 becomes a copy of record 0 (the position set up from FEN), so that
// record 0 serves as the state before `move`; the caller adjusts both.
void pushCopyOfRoot() {
  stateStack[1] = stateStack[0];
  currentState = &stateStack[1];
}

class EvalDriverTest : public EvalTest {};

}  // namespace

TEST_F(EvalDriverTest, SecondEvaluationComesFromTheCache) {
  for (const char* fen : {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                          "3r4/1b1k1pp1/ppr4p/3p4/P4B2/R1P5/1P3PPP/3R2K1 b - - 0 24",
                          "rnb1kbnr/pppp1ppp/8/4p3/5PPq/8/PPPPP2P/RNBQKBNR w KQkq - 1 3"}) {
    SCOPED_TRACE(fen);
    setFenEvaluated(fen);
    const PositionState first = *currentState;
    EXPECT_EQ(cacheSlot(), (currentState->key & ~0xFFFFULL) | uint16_t(first.eval));
    currentState->lazyEval = 7;
    currentState->whiteAttacks = currentState->blackAttacks = 0;
    currentState->whiteKingCheckers = currentState->blackKingCheckers = 0;
    evaluateOpen();
    EXPECT_EQ(currentState->lazyEval, 0);
    EXPECT_EQ(currentState->eval, first.eval);
    EXPECT_EQ(currentState->positional, first.positional);
    EXPECT_EQ(currentState->whiteAttacks, first.whiteAttacks);
    EXPECT_EQ(currentState->blackAttacks, first.blackAttacks);
    EXPECT_EQ(currentState->whiteKingCheckers, first.whiteKingCheckers);
    EXPECT_EQ(currentState->blackKingCheckers, first.blackKingCheckers);
  }
}

// A hit returns the stored 16-bit score sign-extended, and derives
// positional from it and the material value.
TEST_F(EvalDriverTest, CacheHitUsesTheStoredScore) {
  for (const char* fen : {"3r4/1b1k1pp1/ppr4p/3p4/P4B2/R1P5/1P3PPP/3R2K1 b - - 0 24",
                          "rnbqkb1r/p3pppp/1p6/2ppP3/3N4/2P5/PPP1QPPP/R1B1KB1R w KQkq - 0 1"}) {
    SCOPED_TRACE(fen);
    setFenEvaluated(fen);
    const int d = explain().materialValue;
    cacheSlot() = (currentState->key & ~0xFFFFULL) | uint16_t(-1234);
    evaluateOpen();
    EXPECT_EQ(currentState->eval, -1234);
    EXPECT_EQ(currentState->positional, (board.side == WHITE ? -1234 : 1234) - d);
    // Another key's score in the slot is not a hit.
    cacheSlot() = ((currentState->key ^ 0x10000ULL) & ~0xFFFFULL) | uint16_t(-1234);
    evaluateOpen();
    EXPECT_NE(currentState->eval, -1234);
  }
}

// The estimate is the previous positional score moved by the piece-square
// change of the move (minus the captured man's entry); it stops when it lies
// more than 16 per earlier estimate outside the mover's window.
TEST_F(EvalDriverTest, LazyEstimateAndItsWidenedMargin) {
  struct Case {
    const char* fen;
    Move move;
    int captured;
  };
  const Case cases[] = {
      // White played Ng1-f3 (as if taking a pawn there); black to move.
      {"rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2", makeMoveWord(G1, F3), CHEpesh},
      // Black played Ng8-f6; white to move.
      {"rnbqkb1r/pppp1ppp/5n2/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", makeMoveWord(G8, F6), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    setFenEvaluated(c.fen);
    const int d = explain().materialValue;
    const int phase = phaseOf(currentState->material);
    const int p = board.squares[moveTo(c.move)];
    PackedScore delta = pieceSquareTable[p][moveTo(c.move)] - pieceSquareTable[p][moveFrom(c.move)];
    if (c.captured) delta -= pieceSquareTable[c.captured][moveTo(c.move)];
    const int e = 37 + blendScore(delta, phase);
    const int H = d + e;
    const bool whiteToMove = board.side == WHITE;
    // The mover's view of the estimate, and the window bounds that just keep
    // it inside (with n = 3 earlier estimates: margin 48).
    const int mover = whiteToMove ? -H : H;
    struct Window {
      int low, high;
      bool stops;
    };
    const Window windows[] = {{mover - 49, mover - 48, false},
                              {mover - 50, mover - 49, true},
                              {mover + 48, mover + 49, false},
                              {mover + 49, mover + 50, true},
                              {EVAL_OPEN_LOW, EVAL_OPEN_HIGH, false}};
    for (const Window& w : windows) {
      SCOPED_TRACE(w.low);
      pushCopyOfRoot();
      stateStack[0].positional = 37;
      stateStack[0].lazyEval = 3;
      stateStack[1].captured = uint8_t(c.captured);
      clearEvalCache();
      evaluate(w.low, w.high, c.move);
      if (w.stops) {
        EXPECT_EQ(currentState->lazyEval, 4);
        EXPECT_EQ(currentState->eval, whiteToMove ? H : -H);
        EXPECT_EQ(currentState->positional, e);
        EXPECT_EQ(cacheSlot(), 0u);
        const PositionState estimated = *currentState;
        computeAttacks();
        EXPECT_EQ(estimated.whiteAttacks, currentState->whiteAttacks);
        EXPECT_EQ(estimated.blackAttacks, currentState->blackAttacks);
        EXPECT_EQ(estimated.whiteKingCheckers, currentState->whiteKingCheckers);
        EXPECT_EQ(estimated.blackKingCheckers, currentState->blackKingCheckers);
      } else {
        EXPECT_EQ(currentState->lazyEval, 0);
        EXPECT_NE(cacheSlot(), 0u);
      }
      currentState = stateStack;
    }
  }
}

// Beyond 50 reversible plies the score is multiplied by (114 - plies) / 64,
// truncating toward zero, for either side ahead.
TEST_F(EvalDriverTest, FiftyMoveDamping) {
  for (bool mirrored : {false, true}) {
    auto fen = [&](int plies) {
      const std::string f =
          "r1bqkb1r/pppp1ppp/2n5/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - " + std::to_string(plies) + " 1";
      return mirrored ? mirrorFen(f) : f;
    };
    setFenEvaluated(fen(0));
    const int s = explain().final;
    ASSERT_GT(mirrored ? -s : s, 200);
    for (int plies : {50, 51, 100}) {
      SCOPED_TRACE(plies);
      setFenEvaluated(fen(plies));
      const int expected = plies > 50 ? s * (114 - plies) / 64 : s;
      EXPECT_EQ(explain().final, expected);
      EXPECT_EQ(currentState->eval, board.side == WHITE ? expected : -expected);
    }
  }
}

// A lone minor piece cannot win without pawns, with a knight and a rook pawn
// on the seventh whose corner the enemy king holds, or with a bishop and rook
// pawns whose promotion corner it does not control (one pawn-lever
// exception); the colour mirror of each case behaves alike.
TEST_F(EvalDriverTest, LoneMinorRules) {
  struct Case {
    const char* fen;
    bool drawn;
  };
  const Case cases[] = {
      {"6k1/8/8/8/8/7P/7P/2K2B2 w - - 0 1", true},    // light bishop, h-pawns, king by h8
      {"6k1/8/8/8/8/7P/7P/2K3B1 w - - 0 1", false},   // dark bishop controls h8
      {"8/8/8/8/3k4/7P/7P/2K2B2 w - - 0 1", false},   // king far from h8
      {"1k6/P7/8/8/8/8/8/4K1N1 b - - 0 1", true},     // knight, a7 pawn, king covers a8
      {"1k6/8/P7/8/8/8/8/4K1N1 w - - 0 1", false},    // the pawn is not yet on a7
      {"4k3/p7/8/8/8/8/8/3BK3 w - - 0 1", true},      // no pawn for the bishop side
      {"6k1/6p1/7p/7P/8/8/8/4KB2 w - - 0 1", false},  // h5 against g7 and h6
      {"6k1/6p1/8/7P/8/8/8/4KB2 w - - 0 1", true},    // h5 against g7 alone
      {"k7/8/8/P7/8/8/8/4KB2 w - - 0 1", false},      // light bishop controls a8
      {"k7/8/8/P7/8/8/8/4K1B1 w - - 0 1", true},      // dark bishop, a-pawn, king on a8
  };
  for (const Case& c : cases) {
    for (const std::string& fen : {std::string(c.fen), mirrorFen(c.fen)}) {
      SCOPED_TRACE(fen);
      setFenEvaluated(fen);
      const EvalBreakdown b = explain();
      const bool whiteSide = fen == c.fen;
      ASSERT_GT(whiteSide ? b.afterFiftyMove : -b.afterFiftyMove, 0);
      EXPECT_EQ(b.final, c.drawn ? 0 : b.afterFiftyMove);
      EXPECT_EQ(currentState->eval, board.side == WHITE ? b.final : -b.final);
    }
  }
}

// Bishop and knight against the bare king: the winner's penalty is
// 20 x (distance to the nearer corner of the bishop's colour) + 10 x (the
// smaller edge offset from such a corner).
TEST_F(EvalDriverTest, BishopKnightMateDrivesToTheRightCorner) {
  struct Case {
    const char* fen;
    int penalty;
  };
  const Case cases[] = {
      {"k7/8/8/8/8/2K5/8/5BN1 w - - 0 1", 0},     // light bishop, king on a8
      {"8/1k6/8/8/8/2K5/8/5BN1 w - - 0 1", 30},   // b7
      {"8/8/8/4k3/8/2K5/8/5BN1 w - - 0 1", 110},  // e5
      {"7k/8/8/8/8/2K5/8/5BN1 w - - 0 1", 140},   // h8, the wrong corner
      {"7k/8/8/8/8/2K5/8/4B1N1 w - - 0 1", 0},    // dark bishop, h8 is right
      {"k7/8/8/8/8/2K5/8/4B1N1 w - - 0 1", 140},  // dark bishop, a8 is wrong
  };
  for (const Case& c : cases) {
    for (const std::string& fen : {std::string(c.fen), mirrorFen(c.fen)}) {
      SCOPED_TRACE(fen);
      setFenEvaluated(fen);
      const EvalBreakdown b = explain();
      ASSERT_TRUE(b.materialFlags & BISHOP_KNIGHT_MATE);
      const int winner = fen == c.fen ? 1 : -1;
      ASSERT_GT(winner * b.afterDrawFactor, 0);
      EXPECT_EQ(winner * (b.afterDrawFactor - b.afterBishopKnight), c.penalty);
    }
  }
}

// The gain entry of the moved man and path rises to a larger positional
// change at once and decays by one toward a smaller one; captures other than
// by pawns leave it; black's change is counted from black's side.
TEST_F(EvalDriverTest, GainTableUpdate) {
  setFenEvaluated("rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2");
  const Move nf3 = makeMoveWord(G1, F3);
  int16_t& g = gainTable[BELkon][nf3 & 0xFFF];
  pushCopyOfRoot();
  stateStack[0].positional = 100;
  g = 5;
  stateStack[1].positional = 112;
  updateGainWhite(nf3);
  EXPECT_EQ(g, 12);
  stateStack[1].positional = 103;
  updateGainWhite(nf3);
  EXPECT_EQ(g, 11);
  stateStack[1].positional = 111;
  updateGainWhite(nf3);
  EXPECT_EQ(g, 11);
  stateStack[1].captured = CHEpesh;  // a knight capture is left out
  stateStack[1].positional = 150;
  updateGainWhite(nf3);
  EXPECT_EQ(g, 11);
  currentState = stateStack;

  // A pawn capture is counted; black's change is the fall of positional.
  setFenEvaluated("rnbqkbnr/ppp2ppp/8/3p4/4p3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 0 3");
  const Move dxe4 = makeMoveWord(D5, E4);
  int16_t& h = gainTable[CHEpesh][dxe4 & 0xFFF];
  pushCopyOfRoot();
  stateStack[0].positional = 20;
  stateStack[1].positional = -10;
  stateStack[1].captured = BELpesh;
  h = 0;
  updateGainBlack(dxe4);
  EXPECT_EQ(h, 30);
  currentState = stateStack;
}

// evaluate updates the gain table for the move just made, but only when the
// previous position was fully evaluated.
TEST_F(EvalDriverTest, EvaluateUpdatesGainAfterFullEvaluationsOnly) {
  setFenEvaluated("rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2");
  const Move nf3 = makeMoveWord(G1, F3);
  int16_t& g = gainTable[BELkon][nf3 & 0xFFF];
  for (int prevLazy : {1, 0}) {
    SCOPED_TRACE(prevLazy);
    pushCopyOfRoot();
    stateStack[0].positional = -500;
    stateStack[0].lazyEval = uint8_t(prevLazy);
    g = -3000;
    clearEvalCache();
    evaluate(EVAL_OPEN_LOW, EVAL_OPEN_HIGH, nf3);
    EXPECT_EQ(g, prevLazy ? -3000 : currentState->positional + 500);
    // The same through a cache hit.
    g = -3000;
    evaluate(EVAL_OPEN_LOW, EVAL_OPEN_HIGH, nf3);
    EXPECT_EQ(g, prevLazy ? -3000 : currentState->positional + 500);
    currentState = stateStack;
  }
}

// Material beyond the table is counted directly, with multiplier 128 and
// the has-pieces flags only; the phase byte may exceed 32 and is blended
// unchanged. A record whose counts fit again loses the out-of-table bit.
TEST_F(EvalDriverTest, OutOfTableMaterial) {
  setFenEvaluated("qqq1kqqq/8/8/8/8/8/8/QQQQKQQQ w - - 0 1");
  ASSERT_TRUE(currentState->material & MATERIAL_OUT_OF_TABLE);
  const EvalBreakdown b = explain();
  EXPECT_TRUE(b.outOfTable);
  EXPECT_EQ(b.materialValue, countMaterial());
  EXPECT_EQ(b.multiplier, 128);
  EXPECT_EQ(b.materialFlags, WHITE_HAS_PIECES | BLACK_HAS_PIECES);
  EXPECT_EQ(currentState->materialFlags, WHITE_HAS_PIECES | BLACK_HAS_PIECES);
  EXPECT_EQ(b.phase, 78);
  const PackedScore total = b.pst + b.pawns + b.pieces;
  EXPECT_EQ(b.blended, (endgameOf(total) * (32 - 78) + openingOf(total) * 78) / 32);
  EXPECT_EQ(currentState->eval, b.eval);
  EXPECT_TRUE(currentState->material & MATERIAL_OUT_OF_TABLE);

  setFenEvaluated("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  const EvalBreakdown inTable = explain();
  currentState->material |= MATERIAL_OUT_OF_TABLE;
  clearEvalCache();
  evaluateOpen();
  EXPECT_FALSE(currentState->material & MATERIAL_OUT_OF_TABLE);
  EXPECT_EQ(currentState->materialFlags, MaterialTable[materialIndex(currentState->material)].flags);
  EXPECT_EQ(currentState->eval, inTable.eval);
}

// Without pieces the pawn-ending evaluator decides and nothing is cached.
TEST_F(EvalDriverTest, PawnEndingsAreHandedOver) {
  for (const std::string& fen :
       {std::string("4k3/8/4K3/4P3/8/8/8/8 w - - 0 1"), std::string("4k3/8/4K3/4P3/8/8/8/8 b - - 0 1")}) {
    SCOPED_TRACE(fen);
    setFenEvaluated(fen);
    EXPECT_EQ(currentState->eval, board.side == WHITE ? 585 : -585);
    EXPECT_EQ(cacheSlot(), 0u);
    EXPECT_EQ(currentState->lazyEval, 0);
    EXPECT_TRUE(explain().pawnEnding);
    EXPECT_EQ(explain().eval, currentState->eval);
  }
}

// The step-by-step account gives the score that evaluate stores.
TEST_F(EvalDriverTest, BreakdownAgreesWithEvaluate) {
  for (const std::string& fen : testPositions()) {
    SCOPED_TRACE(fen);
    setFenEvaluated(fen);
    const int eval = currentState->eval;
    EXPECT_EQ(explain().eval, eval);
  }
}
