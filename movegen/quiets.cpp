// Quiet moves: castling, pawn pushes, the non-capturing moves of the pieces
// and the king, and the under-promotions left out by the capture generator.
// Each move carries its history score, and a check mark when the moving man
// attacks the enemy king from its new square.
#include "movegen/genutil.h"
#include "movegen/movegen.h"

namespace twin {

namespace {

// Writes a quiet move from one square to every square of `to`, scored by
// the history row of the mover and marked where it lands on a check square.
inline Move* putQuiets(Move* list, int from, Bitboard to, const uint16_t* historyRow, Bitboard checkSquares) {
  for (; to; to &= to - 1) {
    const int t = lowestBit(to);
    const uint32_t mark = (checkSquares >> t & 1) ? CHECK_MARK : 0;
    list = gen::put(list, from, t, MOVE_NORMAL, uint32_t(historyRow[t]) << ORDER_SHIFT | mark);
  }
  return list;
}

// Writes the knight (unless it checks: that one is a tactical move), rook
// and bishop promotions of the pawn on f to t.
inline Move* putUnderPromotions(Move* list, int f, int t, uint32_t score, Bitboard enemyKing) {
  if (!(knightAttacks[t] & enemyKing)) list = gen::put(list, f, t, MOVE_PROMOTE_KNIGHT, score);
  list = gen::put(list, f, t, MOVE_PROMOTE_ROOK, score);
  return gen::put(list, f, t, MOVE_PROMOTE_BISHOP, score);
}

}  // namespace

// Lists castling, pawn pushes, queen, rook, bishop, king and knight moves to
// empty squares, then the under-promotions; returns the address of the
// terminating 0 word. Used only when the side to move is not in check.
template <int C>
Move* generateQuiets(Move* list) {
  using T = Colour<C>;
  constexpr int UP = T::UP;
  const Bitboard* bb = board.bitboards;
  const PositionState* st = currentState;
  const Bitboard empty = ~board.occupied;
  const Bitboard enemyAttacks = st->*T::enemyAttacks;
  const uint16_t* kingRow = history[T::KING];
  const int k = board.*T::enemyKingSquare;
  const Bitboard enemyKing = bit(k);

  // Squares from which each kind of man would attack the enemy king.
  const Bitboard pawnChecks = (*T::enemyPawnAttacks)[k];
  const Bitboard knightChecks = knightAttacks[k];
  const Bitboard rookChecks = (bb[T::ROOK] | bb[T::QUEEN]) ? rookAttacks(k) : 0;
  const Bitboard bishopChecks =
      (bb[T::LIGHT_BISHOP] | bb[T::DARK_BISHOP] | bb[T::QUEEN]) ? bishopAttacks(k) : 0;

  // Steps 1 and 2. Castling; the king's own square is not tested, since
  // this generator is not used in check.
  constexpr int e1 = T::relative(E1), g1 = T::relative(G1), c1 = T::relative(C1);
  if ((st->rok & T::CASTLE_SHORT) && !(board.occupied & (bit(T::relative(F1)) | bit(g1))) &&
      !(enemyAttacks & (bit(T::relative(F1)) | bit(g1))))
    list = gen::put(list, e1, g1, MOVE_CASTLE, uint32_t(kingRow[g1]) << ORDER_SHIFT);
  if ((st->rok & T::CASTLE_LONG) &&
      !(board.occupied & (bit(T::relative(B1)) | bit(c1) | bit(T::relative(D1)))) &&
      !(enemyAttacks & (bit(c1) | bit(T::relative(D1)))))
    list = gen::put(list, e1, c1, MOVE_CASTLE, uint32_t(kingRow[c1]) << ORDER_SHIFT);

  // Step 3. Pawn pushes below the last rank, by rising to-square; a double
  // push is listed before the single push it passes over.
  const uint16_t* pawnRow = history[T::PAWN];
  for (Bitboard to = gen::shiftBy<UP>(bb[T::PAWN]) & empty & ~T::RANK_8; to; to &= to - 1) {
    const int t = lowestBit(to);
    if ((T::RANK_3 & bit(t)) && (empty & bit(t + UP))) {
      const uint32_t mark = (pawnChecks >> (t + UP) & 1) ? CHECK_MARK : 0;
      list = gen::put(list, t - UP, t + UP, MOVE_NORMAL, uint32_t(pawnRow[t + UP]) << ORDER_SHIFT | mark);
    }
    const uint32_t mark = (pawnChecks >> t & 1) ? CHECK_MARK : 0;
    list = gen::put(list, t - UP, t, MOVE_NORMAL, uint32_t(pawnRow[t]) << ORDER_SHIFT | mark);
  }

  // Steps 4 to 6. Queens, rooks, bishops (each bishop by its square colour).
  for (Bitboard b = bb[T::QUEEN]; b; b &= b - 1) {
    const int f = lowestBit(b);
    list = putQuiets(list, f, queenAttacks(f) & empty, history[T::QUEEN], rookChecks | bishopChecks);
  }
  for (Bitboard b = bb[T::ROOK]; b; b &= b - 1) {
    const int f = lowestBit(b);
    list = putQuiets(list, f, rookAttacks(f) & empty, history[T::ROOK], rookChecks);
  }
  for (Bitboard b = bb[T::LIGHT_BISHOP] | bb[T::DARK_BISHOP]; b; b &= b - 1) {
    const int f = lowestBit(b);
    const int code = isDarkSquare(f) ? T::DARK_BISHOP : T::LIGHT_BISHOP;
    list = putQuiets(list, f, bishopAttacks(f) & empty, history[code], bishopChecks);
  }

  // Step 7. The king, to squares the enemy does not attack; never marked.
  const int king = board.*T::kingSquare;
  list = putQuiets(list, king, kingAttacks[king] & empty & ~enemyAttacks, kingRow, 0);

  // Step 8. Knights.
  for (Bitboard b = bb[T::KNIGHT]; b; b &= b - 1) {
    const int f = lowestBit(b);
    list = putQuiets(list, f, knightAttacks[f] & empty, history[T::KNIGHT], knightChecks);
  }

  // Step 9. Under-promotions: by push, then capturing toward the a-file,
  // then toward the h-file; scored by the pawn's row at the promotion square.
  const Bitboard enemyMen = bb[T::ENEMY];
  for (Bitboard b = bb[T::PAWN] & T::RANK_7; b; b &= b - 1) {
    const int f = lowestBit(b);
    const int push = f + UP;
    if (empty & bit(push))
      list = putUnderPromotions(list, f, push, uint32_t(pawnRow[push]) << ORDER_SHIFT, enemyKing);
    if (fileOf(f) != 0 && (enemyMen & bit(push - 1)))
      list = putUnderPromotions(list, f, push - 1, uint32_t(pawnRow[push - 1]) << ORDER_SHIFT, enemyKing);
    if (fileOf(f) != 7 && (enemyMen & bit(push + 1)))
      list = putUnderPromotions(list, f, push + 1, uint32_t(pawnRow[push + 1]) << ORDER_SHIFT, enemyKing);
  }

  // Step 10. End the list.
  *list = 0;
  return list;
}

template Move* generateQuiets<WHITE>(Move*);
template Move* generateQuiets<BLACK>(Move*);

}  // namespace twin
