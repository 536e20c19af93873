// vestral — validity test for move words that did not come from a
// generator of the current position (hash moves, killers).
//
// The test is one of pseudo-legality: the right man on the from-square, a
// to-square it can reach and may go to, and for castling the rights and
// the free and unattacked squares. Whether the own king is left in check
// is found out after the move is made.
#include "movegen/movegen.h"

namespace twin {

// True when the side to move can play the move here. Needs valid attack
// sets (castling and king moves read them).
template <int C>
bool isValidMove(Move move) {
  using T = Colour<C>;
  const Square f = moveFrom(move), t = moveTo(move);
  const int kind = moveKind(move);
  const int man = board.squares[f];
  const int victim = board.squares[t];

  // Step 1. Own man on f; t neither own nor the enemy king.
  if (man < T::PAWN || man > T::QUEEN) return false;
  if ((victim >= T::PAWN && victim <= T::QUEEN) || victim == T::E_KING) return false;
  const Bitboard to = bit(t);

  switch (man) {
    // Step 2. Pawns: pushes, captures, en passant, promotions.
    case T::PAWN: {
      const int fileStep = fileOf(t) - fileOf(f);
      const bool diagonalAhead =
          T::relativeRank(t) == T::relativeRank(f) + 1 && (fileStep == 1 || fileStep == -1);
      if (T::relativeRank(t) == 7) {
        if (kind < int(MOVE_PROMOTE_KNIGHT)) return false;
        return (t == f + T::UP && victim == 0) || (diagonalAhead && victim != 0);
      }
      if (kind == int(MOVE_EN_PASSANT)) return t == currentState->ep && diagonalAhead;
      if (diagonalAhead) return victim != 0;
      if (t == f + T::UP) return victim == 0;
      if (t == f + 2 * T::UP) return T::relativeRank(f) == 1 && board.squares[f + T::UP] == 0 && victim == 0;
      return false;
    }

    // Step 3. Knights and bishops: the man attacks the to-square.
    case T::KNIGHT:
      return (knightAttacks[f] & to) != 0;
    case T::LIGHT_BISHOP:
    case T::DARK_BISHOP:
      return (bishopAttacks(f) & to) != 0;

    default:
      break;
  }

  // Step 4. Castling: the right, free squares between king and rook, and
  // no attack on the squares the king crosses or lands on.
  if (kind == int(MOVE_CASTLE)) {
    const Bitboard attacked = currentState->*T::enemyAttacks;
    if (t == T::relative(G1)) {
      const Bitboard path = bit(T::relative(F1)) | bit(T::relative(G1));
      return (currentState->rok & T::CASTLE_SHORT) && !(board.occupied & path) && !(attacked & path);
    }
    if (t == T::relative(C1)) {
      const Bitboard path = bit(T::relative(C1)) | bit(T::relative(D1));
      return (currentState->rok & T::CASTLE_LONG) && !(board.occupied & (path | bit(T::relative(B1)))) &&
             !(attacked & path);
    }
    return false;
  }

  // Step 5. Rooks, queens and the king: the man attacks the to-square.
  switch (man) {
    case T::ROOK:
      return (rookAttacks(f) & to) != 0;
    case T::QUEEN:
      return (queenAttacks(f) & to) != 0;
    default:  // the king
      return (kingAttacks[f] & to & ~(currentState->*T::enemyAttacks)) != 0;
  }
}

template bool isValidMove<WHITE>(Move);
template bool isValidMove<BLACK>(Move);

}  // namespace twin
