// Small helpers shared by the move generators of this directory.
#pragma once

#include "board/board.h"

namespace gen {

// Shifts a set by a signed step known at compile time (positive = toward h8).
template <int D>
constexpr Bitboard shiftBy(Bitboard b) {
  if constexpr (D >= 0)
    return b << D;
  else
    return b >> -D;
}

// Writes one move word with its ordering value and returns the next slot.
inline Move* put(Move* list, int from, int to, uint32_t kind, uint32_t value) {
  *list = uint32_t(to) | uint32_t(from) << 6 | kind << 12 | value;
  return list + 1;
}

// Writes a move to every square of `to` from one square, valued by the
// capture-ordering row of the mover and the man on the to-square.
inline Move* putCaptures(Move* list, int from, Bitboard to, const uint32_t* orderRow) {
  for (; to; to &= to - 1) {
    const int t = lowestBit(to);
    list = put(list, from, t, MOVE_NORMAL, orderRow[board.squares[t]]);
  }
  return list;
}

}  // namespace gen
