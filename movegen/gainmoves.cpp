// vestral — positional-gain moves: the quiet moves whose entry in gainTable
// (the largest gain of static evaluation recently seen after that move by
// that kind of man) reaches a threshold, largest gain first. No castling,
// captures or promotions.
#include "movegen/movegen.h"

namespace {

// Lists from -> to with its gain in the upper half when the gain reaches
// the threshold.
inline Move* putGain(Move* list, int man, Square from, Square to, int threshold) {
  const int gain = gainTable[man][from << 6 | to];
  if (gain >= threshold) *list++ = makeMoveWord(from, to) | orderValue(gain);
  return list;
}

inline Move* putAllGains(Move* list, int man, Square from, Bitboard targets, int threshold) {
  for (; targets; targets &= targets - 1) list = putGain(list, man, from, lowestBit(targets), threshold);
  return list;
}

}  // namespace

namespace twin {

template <int C>
Move* generateGainMoves(Move* list, int threshold) {
  using T = Colour<C>;
  const Bitboard* bb = board.bitboards;
  const Bitboard empty = ~board.occupied;
  Move* p = list;

  // Step 1. Pawn pushes that do not promote; the double step first.
  const Bitboard pawns = bb[T::PAWN] & (T::RANK_2 | T::RANK_3 | T::RANK_4 | T::RANK_5 | T::RANK_6);
  for (Bitboard s = T::forward(pawns) & empty; s; s &= s - 1) {
    const Square t = lowestBit(s);
    if ((T::RANK_3 & bit(t)) && board.squares[t + T::UP] == 0)
      p = putGain(p, T::PAWN, t - T::UP, t + T::UP, threshold);
    p = putGain(p, T::PAWN, t - T::UP, t, threshold);
  }

  // Steps 2 to 4. Knights, light- then dark-squared bishops, rooks, queens.
  for (Bitboard m = bb[T::KNIGHT]; m; m &= m - 1) {
    const Square from = lowestBit(m);
    p = putAllGains(p, T::KNIGHT, from, knightAttacks[from] & empty, threshold);
  }
  for (Bitboard m = bb[T::LIGHT_BISHOP]; m; m &= m - 1) {
    const Square from = lowestBit(m);
    p = putAllGains(p, T::LIGHT_BISHOP, from, bishopAttacks(from) & empty, threshold);
  }
  for (Bitboard m = bb[T::DARK_BISHOP]; m; m &= m - 1) {
    const Square from = lowestBit(m);
    p = putAllGains(p, T::DARK_BISHOP, from, bishopAttacks(from) & empty, threshold);
  }
  for (Bitboard m = bb[T::ROOK]; m; m &= m - 1) {
    const Square from = lowestBit(m);
    p = putAllGains(p, T::ROOK, from, rookAttacks(from) & empty, threshold);
  }
  for (Bitboard m = bb[T::QUEEN]; m; m &= m - 1) {
    const Square from = lowestBit(m);
    p = putAllGains(p, T::QUEEN, from, queenAttacks(from) & empty, threshold);
  }

  // Step 5. King moves to squares the enemy does not attack.
  const Square king = board.*T::kingSquare;
  p = putAllGains(p, T::KING, king, kingAttacks[king] & empty & ~(currentState->*T::enemyAttacks), threshold);

  // Step 6. Largest word first; equal words keep their generated order.
  *p = 0;
  sortMovesDescending(list, p);
  return p;
}

template Move* generateGainMoves<WHITE>(Move*, int);
template Move* generateGainMoves<BLACK>(Move*, int);

}  // namespace twin
