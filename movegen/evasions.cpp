// Check evasions: king moves to unattacked squares and, against a single
// checker, captures of the checker and interpositions between it and the
// king. Every word carries the capture-ordering value of (mover, man on the
// to-square); a non-capturing evasion by a man other than the king thereby
// gets bit 15.
#include "movegen/genutil.h"
#include "movegen/movegen.h"

namespace twin {

namespace {

// Writes the queen promotion with its value, then the knight, rook and
// bishop promotions with none.
inline Move* putPromotions(Move* list, int f, int t, uint32_t queenValue) {
  list = gen::put(list, f, t, MOVE_PROMOTE_QUEEN, queenValue);
  list = gen::put(list, f, t, MOVE_PROMOTE_KNIGHT, 0);
  list = gen::put(list, f, t, MOVE_PROMOTE_ROOK, 0);
  return gen::put(list, f, t, MOVE_PROMOTE_BISHOP, 0);
}

// Writes the capture of the checker on c by the pawn on f (a promotion
// on the last rank).
template <int C>
inline Move* putPawnCapture(Move* list, int f, int c) {
  using T = Colour<C>;
  const uint32_t value = captureOrder[T::PAWN][board.squares[c]];
  if (T::RANK_8 & bit(c)) return putPromotions(list, f, c, value + 0x20000000u);
  return gen::put(list, f, c, MOVE_NORMAL, value);
}

}  // namespace

// Lists the evasions whose to-squares lie in targets; returns the address of
// the terminating 0 word. Only called when the side to move is in check.
template <int C>
Move* generateEvasions(Move* list, Bitboard targets) {
  using T = Colour<C>;
  constexpr int UP = T::UP;
  const Bitboard* bb = board.bitboards;
  const uint8_t* sq = board.squares;
  const PositionState* st = currentState;
  const int k = board.*T::kingSquare;
  const Bitboard checkers = st->*T::kingCheckers;
  const int c1 = lowestBit(checkers);

  // Step 1. King destinations: a pawn checker has no line through the king,
  // so the king may step straight away from it.
  Bitboard kingTo = sq[c1] == T::E_PAWN ? kingAttacks[k] : kingEvasions[k][c1];
  kingTo &= ~(st->*T::enemyAttacks) & ~bb[T::OWN] & targets;

  // Step 2. Double check: only the king moves.
  if (const Bitboard second = checkers & (checkers - 1)) {
    const int c2 = lowestBit(second);
    if (sq[c2] != T::E_PAWN) kingTo &= kingEvasions[k][c2];
    list = gen::putCaptures(list, k, kingTo, captureOrder[T::KING]);
    *list = 0;
    return list;
  }

  // Step 3. Single check: the king moves, then the other men onto the
  // checker's square or the squares between it and the king.
  list = gen::putCaptures(list, k, kingTo, captureOrder[T::KING]);
  const Bitboard to = targets & evasionTargets[k][c1];
  if (to) {
    const Bitboard pawns = bb[T::PAWN];

    // Step 3.1. Pawn captures of the checker: first from the file to its
    // left, then from the file to its right.
    if (to & bit(c1)) {
      const Bitboard capturers = (*T::enemyPawnAttacks)[c1] & pawns;
      if (const Bitboard left = capturers & filesLeft[fileOf(c1)])
        list = putPawnCapture<C>(list, lowestBit(left), c1);
      if (const Bitboard right = capturers & filesRight[fileOf(c1)])
        list = putPawnCapture<C>(list, lowestBit(right), c1);
    }

    // Step 3.2. En passant, when the pawn that just advanced two squares is
    // the checker: from the left, then from the right.
    if (const int ep = st->ep; ep != 0 && (to & bit(ep - UP))) {
      const uint32_t value = captureOrder[T::PAWN][T::E_PAWN];
      if (fileOf(ep) != 0 && sq[ep - UP - 1] == T::PAWN)
        list = gen::put(list, ep - UP - 1, ep, MOVE_EN_PASSANT, value);
      if (fileOf(ep) != 7 && sq[ep - UP + 1] == T::PAWN)
        list = gen::put(list, ep - UP + 1, ep, MOVE_EN_PASSANT, value);
    }

    // Step 3.3. Single pushes onto the empty squares between checker and
    // king, by rising from-square; from the seventh rank all four promotions.
    const Bitboard between = to & ~bit(c1);
    const uint32_t pushValue = captureOrder[T::PAWN][0];
    for (Bitboard b = gen::shiftBy<-UP>(between) & pawns; b; b &= b - 1) {
      const int f = lowestBit(b);
      if (T::RANK_7 & bit(f))
        list = putPromotions(list, f, f + UP, pushValue);
      else
        list = gen::put(list, f, f + UP, MOVE_NORMAL, pushValue);
    }

    // Step 3.4. Double pushes from the second rank over an empty square.
    const Bitboard passable = gen::shiftBy<-UP>(~board.occupied);
    for (Bitboard b = gen::shiftBy<-2 * UP>(between) & passable & pawns & T::RANK_2; b; b &= b - 1) {
      const int f = lowestBit(b);
      list = gen::put(list, f, f + 2 * UP, MOVE_NORMAL, pushValue);
    }

    // Steps 3.5 to 3.8. Knights, bishops, rooks and queens.
    for (Bitboard b = bb[T::KNIGHT]; b; b &= b - 1) {
      const int f = lowestBit(b);
      list = gen::putCaptures(list, f, knightAttacks[f] & to, captureOrder[T::KNIGHT]);
    }
    for (Bitboard b = bb[T::LIGHT_BISHOP] | bb[T::DARK_BISHOP]; b; b &= b - 1) {
      const int f = lowestBit(b);
      list = gen::putCaptures(list, f, bishopAttacks(f) & to, captureOrder[T::LIGHT_BISHOP]);
    }
    for (Bitboard b = bb[T::ROOK]; b; b &= b - 1) {
      const int f = lowestBit(b);
      list = gen::putCaptures(list, f, rookAttacks(f) & to, captureOrder[T::ROOK]);
    }
    for (Bitboard b = bb[T::QUEEN]; b; b &= b - 1) {
      const int f = lowestBit(b);
      list = gen::putCaptures(list, f, queenAttacks(f) & to, captureOrder[T::QUEEN]);
    }
  }

  // Step 4. End the list.
  *list = 0;
  return list;
}

template Move* generateEvasions<WHITE>(Move*, Bitboard);
template Move* generateEvasions<BLACK>(Move*, Bitboard);

}  // namespace twin
