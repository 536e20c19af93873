// The attack pass: both sides' attacked squares, the men checking each king
// and the blockers between a slider and the enemy king, from the board alone.
#include "board/board.h"

namespace twin {

// The sliders of one side along one kind of line (ATTACKS: the diagonals or
// the ranks and files): adds their attacks, and for a slider on one of the
// enemy king's lines (kingLines) either the check or the squares between
// the two, with the slider recorded as the pinner of the first of them.
// The few sliders on such a line are taken in a second loop, which looks
// their attacks up again: the first loop, run for every slider, then keeps
// no more than the attacks in its registers.
template <Bitboard (*ATTACKS)(Square)>
[[gnu::always_inline]] inline void sliderLines(Bitboard sliders, Bitboard kingLines, Square enemyKing,
                                               Bitboard& attacks, Bitboard& checkers, Bitboard& blockers) {
  for (Bitboard b = sliders; b; b &= b - 1) attacks |= ATTACKS(lowestBit(b));
  for (Bitboard b = sliders & kingLines; b; b &= b - 1) {
    const Square s = lowestBit(b);
    const Bitboard a = ATTACKS(s);
    if (a & bit(enemyKing)) {
      checkers |= bit(s);
    } else {
      const Bitboard between = a & ATTACKS(enemyKing);
      if (between) pinnerSquare[lowestBit(between)] = uint8_t(s);
      blockers |= between;
    }
  }
}

// Attacks, enemy-king checkers and enemy-king blockers of side C. A slider
// that does not check the enemy king but shares a line with it contributes
// the squares both it and a like slider on the king's square attack (its
// single man in between, if any); pinnerSquare records the slider behind it.
// Only a slider on one of the king's lines can check it, so only such
// sliders are tested for a check, and the king's own slider attacks are
// looked up only for them (few are). Queens are taken with the bishops along the diagonals
// and with the rooks along ranks and files: a queen on a diagonal of the
// king can reach it only along that diagonal. Within one side each blocker
// has one slider behind it; a man in both sides' blocker sets (on a line of
// each king) gets two writes, and the black pass's, which runs second,
// stays. Nothing in the engine reads pinnerSquare after the attack pass
// (the exchange test finds the pinner on the board), so that order only
// shows in the table itself.
// Both colours inline into computeAttacks, one routine.
template <int C>
[[gnu::always_inline]] inline void sideAttacks(PositionState* st) {
  using T = Colour<C>;
  const Bitboard* bb = board.bitboards;
  const Square enemyKing = board.*T::enemyKingSquare;
  const Square ownKing = board.*T::kingSquare;

  // Step 1. King, pawns and knights.
  Bitboard attacks = kingAttacks[ownKing] | T::pawnAttackSet(bb[T::PAWN]);
  Bitboard checkers = ((*T::enemyPawnAttacks)[enemyKing] & bb[T::PAWN]) |
                      (knightAttacks[enemyKing] & bb[T::KNIGHT]) | (kingAttacks[enemyKing] & bit(ownKing));
  for (Bitboard b = bb[T::KNIGHT]; b; b &= b - 1) attacks |= knightAttacks[lowestBit(b)];

  Bitboard blockers = 0;

  // Step 2. Bishops of both square colours and queens, along the diagonals.
  sliderLines<bishopAttacks>(bb[T::LIGHT_BISHOP] | bb[T::DARK_BISHOP] | bb[T::QUEEN], bishopLines[enemyKing],
                             enemyKing, attacks, checkers, blockers);

  // Step 3. Rooks and queens, along ranks and files.
  sliderLines<rookAttacks>(bb[T::ROOK] | bb[T::QUEEN], rookLines[enemyKing], enemyKing, attacks, checkers,
                           blockers);

  st->*T::attacks = attacks;
  st->*T::enemyKingCheckers = checkers;
  st->*T::enemyKingBlockers = blockers;
}

}  // namespace twin

// Fills the attack, checker and blocker sets of the current record.
void computeAttacks() {
  twin::sideAttacks<WHITE>(currentState);
  twin::sideAttacks<BLACK>(currentState);
}
