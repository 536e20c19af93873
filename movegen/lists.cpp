// The move lists of a position outside the search: the pseudo-legal list,
// the legality test after a move, and the legal list built from the two.
#include "movegen/movegen.h"

namespace twin {

namespace {

// After a move of side C and an attack pass: whether C's king is attacked.
template <int C>
bool kingAttackedAfter() {
  using T = Colour<C>;
  return (currentState->*T::enemyAttacks & bit(board.*T::kingSquare)) != 0;
}

}  // namespace

}  // namespace twin

// The pseudo-legal moves of the side to move.
Move* listPseudoLegalMoves(Move* list) {
  return board.side == WHITE ? twin::pseudoLegalMoves<WHITE>(list) : twin::pseudoLegalMoves<BLACK>(list);
}

// With the mover's opponent now to move: whether the mover's king is attacked.
bool moverLeftInCheck() {
  return board.side == WHITE ? twin::kingAttackedAfter<BLACK>() : twin::kingAttackedAfter<WHITE>();
}

// The pseudo-legal moves that survive a make, an attack pass and the test
// of the mover's king.
Move* listLegalMoves(Move* list) {
  computeAttacks();
  Move pseudo[MOVE_LIST_SIZE];
  listPseudoLegalMoves(pseudo);
  Move* out = list;
  for (const Move* m = pseudo; *m; ++m) {
    const Move move = *m & MOVE_MASK;
    makeMove(move);
    computeAttacks();
    const bool legal = !moverLeftInCheck();
    unmakeMove(move);
    if (legal) *out++ = move;
  }
  *out = 0;
  return out;
}
