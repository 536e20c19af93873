// Captures and promotions: every capture of a man in the caller's target
// set, en-passant captures and queen promotions (knight promotions only when
// the new knight checks), each carrying its capture-ordering value.
#include "movegen/genutil.h"
#include "movegen/movegen.h"

namespace twin {

// Lists en-passant captures, then (when some target is attacked at all)
// pawn, knight, bishop, rook, queen and king captures of the targets, then
// the promotions; returns the address of the terminating 0 word.
template <int C>
Move* generateCaptures(Move* list, Bitboard targets) {
  using T = Colour<C>;
  constexpr int UP = T::UP;
  const Bitboard* bb = board.bitboards;
  const uint8_t* sq = board.squares;
  const PositionState* st = currentState;
  const Bitboard pawns = bb[T::PAWN];

  // Step 1. En passant, whatever the targets: first the pawn on the file
  // to the right of the square, then the one to its left.
  if (const int ep = st->ep) {
    const uint32_t value = captureOrder[T::PAWN][T::E_PAWN];
    if (fileOf(ep) != 7 && sq[ep - UP + 1] == T::PAWN)
      list = gen::put(list, ep - UP + 1, ep, MOVE_EN_PASSANT, value);
    if (fileOf(ep) != 0 && sq[ep - UP - 1] == T::PAWN)
      list = gen::put(list, ep - UP - 1, ep, MOVE_EN_PASSANT, value);
  }

  // Step 2. Ordinary captures, skipped when no target is attacked.
  if (targets & st->*T::attacks) {
    const uint32_t* pawnRow = captureOrder[T::PAWN];
    const Bitboard capturers = pawns & ~T::RANK_7;  // captures onto the last rank come with the promotions
    for (Bitboard to = gen::shiftBy<UP - 1>(capturers & ~FILE_A) & targets; to; to &= to - 1) {
      const int t = lowestBit(to);
      list = gen::put(list, t - (UP - 1), t, MOVE_NORMAL, pawnRow[sq[t]]);
    }
    for (Bitboard to = gen::shiftBy<UP + 1>(capturers & ~FILE_H) & targets; to; to &= to - 1) {
      const int t = lowestBit(to);
      list = gen::put(list, t - (UP + 1), t, MOVE_NORMAL, pawnRow[sq[t]]);
    }
    for (Bitboard b = bb[T::KNIGHT]; b; b &= b - 1) {
      const int f = lowestBit(b);
      list = gen::putCaptures(list, f, knightAttacks[f] & targets, captureOrder[T::KNIGHT]);
    }
    for (Bitboard b = bb[T::LIGHT_BISHOP] | bb[T::DARK_BISHOP]; b; b &= b - 1) {
      const int f = lowestBit(b);
      list = gen::putCaptures(list, f, bishopAttacks(f) & targets, captureOrder[T::LIGHT_BISHOP]);
    }
    for (Bitboard b = bb[T::ROOK]; b; b &= b - 1) {
      const int f = lowestBit(b);
      list = gen::putCaptures(list, f, rookAttacks(f) & targets, captureOrder[T::ROOK]);
    }
    for (Bitboard b = bb[T::QUEEN]; b; b &= b - 1) {
      const int f = lowestBit(b);
      list = gen::putCaptures(list, f, queenAttacks(f) & targets, captureOrder[T::QUEEN]);
    }
    const int k = board.*T::kingSquare;
    list = gen::putCaptures(list, k, kingAttacks[k] & targets, captureOrder[T::KING]);
  }

  // Step 3. Promotions from the seventh rank, whatever the gate of step 2:
  // the push, then the capture toward the a-file, then toward the h-file;
  // the knight promotion follows its queen promotion when it gives check.
  const Bitboard enemyKing = bit(board.*T::enemyKingSquare);
  for (Bitboard b = pawns & T::RANK_7; b; b &= b - 1) {
    const int f = lowestBit(b);
    const int push = f + UP;
    if (sq[push] == 0) {
      list = gen::put(list, f, push, MOVE_PROMOTE_QUEEN, 0xD8000000u);
      if (knightAttacks[push] & enemyKing) list = gen::put(list, f, push, MOVE_PROMOTE_KNIGHT, 0xC2000000u);
    }
    if (fileOf(f) != 0 && (targets & bit(push - 1))) {
      const uint32_t value = captureOrder[T::PAWN][sq[push - 1]];
      list = gen::put(list, f, push - 1, MOVE_PROMOTE_QUEEN, value + 0x28000000u);
      if (knightAttacks[push - 1] & enemyKing)
        list = gen::put(list, f, push - 1, MOVE_PROMOTE_KNIGHT, value + 0x1A000000u);
    }
    if (fileOf(f) != 7 && (targets & bit(push + 1))) {
      const uint32_t value = captureOrder[T::PAWN][sq[push + 1]];
      list = gen::put(list, f, push + 1, MOVE_PROMOTE_QUEEN, value + 0x28000000u);
      if (knightAttacks[push + 1] & enemyKing)
        list = gen::put(list, f, push + 1, MOVE_PROMOTE_KNIGHT, value + 0x1A000000u);
    }
  }

  // Step 4. End the list.
  *list = 0;
  return list;
}

template Move* generateCaptures<WHITE>(Move*, Bitboard);
template Move* generateCaptures<BLACK>(Move*, Bitboard);

}  // namespace twin
