// Pawn endings: the scores of named positions for both sides to move, the
// same scores for the colour-mirrored positions, and the attack sets.
#include <gtest/gtest.h>

#include "tests/eval_tables_util.h"

namespace {

using evaltablestest::mirrorFen;
using evaltablestest::setFen;

// Sets up the FEN and runs the pawn-ending evaluator of the side to move
// with the material entry of the position, as the evaluation does. A side
// to move that gives check (as after a pseudo-legal move in the search)
// cannot be set up: such a position is set up with the other side to move
// and then handed to the evaluator of the side named in the FEN.
int pawnEndingEval(std::string fen, bool givesCheck = false) {
  const size_t sideAt = fen.find(' ') + 1;
  const char side = fen[sideAt];
  if (givesCheck) fen[sideAt] = side == 'w' ? 'b' : 'w';
  setFen(fen);
  board.side = side == 'w' ? WHITE : BLACK;
  const MaterialEntry& m = MaterialTable[materialIndex(currentState->material)];
  currentState->materialFlags = m.flags;
  currentState->lazyEval = 7;
  PawnEntry* entry = &PawnHash[currentState->pawnKey & 0xFFFF];
  if (board.side == WHITE)
    evaluatePawnEndingWhite(m.value, m.multiplier, entry);
  else
    evaluatePawnEndingBlack(m.value, m.multiplier, entry);
  EXPECT_EQ(entry->key, currentState->pawnKey);
  EXPECT_EQ(currentState->lazyEval, 0);
  const int v = board.side == WHITE ? currentState->eval : -currentState->eval;
  EXPECT_EQ(currentState->positional, v - m.value) << fen;
  return currentState->eval;
}

TEST(EvalTablesPawnEnding, NamedPositions) {
  struct Case {
    const char* fen;
    int eval;
    bool givesCheck = false;
  };
  const Case cases[] = {
      // King on the sixth in front of the pawn: 250 + 75 x 4 + 35 either way.
      {"4k3/8/4K3/4P3/8/8/8/8 w - - 0 1", 585},
      {"4k3/8/4K3/4P3/8/8/8/8 b - - 0 1", -585},
      // Opposition decides.
      {"8/4k3/8/4K3/4P3/8/8/8 w - - 0 1", 0},
      {"8/4k3/8/4K3/4P3/8/8/8 b - - 0 1", -487},
      // The defending king in front of a rook pawn.
      {"k7/8/1K6/P7/8/8/8/8 w - - 0 1", 0},
      {"k7/8/1K6/P7/8/8/8/8 b - - 0 1", 0},
      {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", 312},
      {"4k3/8/8/8/8/8/4P3/4K3 b - - 0 1", 0},
      // Rook-pawn fortress with two pawns.
      {"8/6k1/8/8/8/7P/7P/4K3 w - - 0 1", 0},
      {"8/6k1/8/8/8/7P/7P/4K3 b - - 0 1", 0},
      // The a-pawn outruns the black king (race bonus 50 x 5 + 150), or not.
      {"8/5ppp/P7/8/8/7k/8/5K2 w - - 0 1", 323},
      {"8/1k3ppp/P7/8/8/8/8/5K2 w - - 0 1", -387, true},
      // Bare kings.
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0},
      {"8/8/8/3k4/8/8/8/K7 b - - 0 1", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pawnEndingEval(c.fen, c.givesCheck), c.eval) << c.fen;
    // Colours exchanged: the same score for the side to move.
    EXPECT_EQ(pawnEndingEval(mirrorFen(c.fen), c.givesCheck), c.eval) << mirrorFen(c.fen);
  }
}

// The bitbase decides king and pawn against king only for the side that is
// ahead; the side without pawns never wins.
TEST(EvalTablesPawnEnding, SideWithoutPawnsCannotWin) {
  // Black's king is far better placed, but only white has a pawn.
  EXPECT_EQ(pawnEndingEval("8/8/8/8/3k4/8/P7/K7 w - - 0 1"), 0);
  // A far-advanced pawn with the defending king too far away: a win.
  const int v = pawnEndingEval("8/1P6/8/8/8/8/k7/6K1 w - - 0 1");
  EXPECT_EQ(v, 250 + 75 * 6 + endgameOf(currentState->pst));
}

TEST(EvalTablesPawnEnding, AttackSets) {
  pawnEndingEval("8/8/3k4/8/4P3/1p6/P7/K7 b - - 0 1");
  const PositionState* st = currentState;
  EXPECT_EQ(st->whiteAttacks, kingAttacks[A1] | bit(B3) | bit(D5) | bit(F5));
  EXPECT_EQ(st->blackAttacks, kingAttacks[D6] | bit(A2) | bit(C2));
  EXPECT_EQ(st->whiteKingCheckers, 0u);
  EXPECT_EQ(st->blackKingCheckers, 0u);
  EXPECT_EQ(st->whiteKingBlockers | st->blackKingBlockers, 0u);
  // A pawn checking the king is its checker.
  pawnEndingEval("8/8/8/3k4/4P3/8/8/K7 b - - 0 1");
  EXPECT_EQ(currentState->blackKingCheckers, bit(E4));
  EXPECT_EQ(currentState->whiteKingCheckers, 0u);
}

}  // namespace
