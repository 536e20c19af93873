// The generator dispatchers: choose the white or black twin by the side to
// move.
#include "movegen/movegen.h"

// Captures of the enemy men among targets, en passant and promotions.
Move* generateCaptures(Move* list, Bitboard targets) {
  if (board.side == WHITE) return generateCapturesWhite(list, targets & board.bitboards[CHE]);
  return generateCapturesBlack(list, targets & board.bitboards[BEL]);
}

// Quiet moves, castling and under-promotions of the side to move.
Move* generateQuiets(Move* list) {
  return board.side == WHITE ? generateQuietsWhite(list) : generateQuietsBlack(list);
}

// Every evasion of the side to move, which must be in check.
Move* generateEvasions(Move* list) {
  return board.side == WHITE ? generateEvasionsWhite(list, ~Bitboard(0))
                             : generateEvasionsBlack(list, ~Bitboard(0));
}
