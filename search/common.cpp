// vestral — shared search helpers that are too large to inline.
#include "search/common.h"

namespace twin {

void orderEvasions(Move* list, Move* end, bool clearLowBit) {
  const uint16_t k1 = currentState->killer1, k2 = currentState->killer2;
  for (Move* p = list; p < end; ++p) {
    const Move w = *p;
    if (w > CAPTURE_ORDER_FLOOR) continue;  // a capture scored by the generator
    const uint16_t m = uint16_t(w & MOVE_MASK);
    if (m == k1) {
      *p = w | EVASION_KILLER1;
    } else if (m == k2) {
      *p = w | EVASION_KILLER2;
    } else {
      uint32_t h = history[board.squares[moveFrom(w)]][moveTo(w)];
      if (clearLowBit) h &= ~1u;
      *p = w | (h << EVASION_HISTORY_SHIFT);
    }
  }
  sortMovesDescending(list, end);
}

Move* removeMove(Move* list, Move* end, Move move) {
  const Move m = move & MOVE_MASK;
  for (Move* p = list; p < end; ++p) {
    if ((*p & MOVE_MASK) == m) {
      for (Move* q = p; q < end; ++q) q[0] = q[1];  // moves the 0 word down too
      return end - 1;
    }
  }
  return end;
}

}  // namespace twin
