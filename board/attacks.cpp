// The attack pass: both sides' attacked squares, the men checking each king
// and the blockers between a slider and the enemy king, from the board alone.
#include "board/board.h"

namespace twin {

// The attacks along each single line over the current board.
inline Bitboard a8h1Line(Square s) { return a8h1AttacksOf(s, board.occupiedA8H1); }
inline Bitboard a1h8Line(Square s) { return a1h8AttacksOf(s, board.occupiedA1H8); }
inline Bitboard rankLine(Square s) { return rankAttacksOf(s, board.occupied); }
inline Bitboard fileLine(Square s) { return fileAttacksOf(s, board.occupiedFiles); }

// The sliders of one side along one kind of line (the diagonals, LINE1 and
// LINE2 a8-h1 and a1-h8, or the ranks and files): adds their attacks, and
// for a slider on one of the enemy king's lines (kingLines) either the
// check or the squares between the two, with the slider recorded as the
// pinner of the first of them. The first loop gathers each of the two lines
// in its own set, so that every lookup is one OR into it (into one set, the
// compiler ORs the two lookups together first: one instruction more for
// every slider). The few sliders on a king's line are taken afterwards,
// so that the first loop, run for every slider, keeps no more than the
// attacks in its registers: the king's own attacks along those lines, like
// a slider's on its square, hold the sliders that check it (attacks along
// one line are symmetric), and only a slider that does not check has its
// attacks looked up again, for the squares between it and the king.
template <Bitboard (*LINE1)(Square), Bitboard (*LINE2)(Square)>
[[gnu::always_inline]] inline void sliderLines(Bitboard sliders, Bitboard kingLines, Square enemyKing,
                                               Bitboard& attacks, Bitboard& checkers, Bitboard& blockers) {
  Bitboard secondLine = 0;
  for (Bitboard b = sliders; b; b &= b - 1) {
    const Square s = lowestBit(b);
    attacks |= LINE1(s);
    secondLine |= LINE2(s);
  }
  attacks |= secondLine;
  if (const Bitboard onLines = sliders & kingLines) {
    const Bitboard fromKing = LINE1(enemyKing) | LINE2(enemyKing);
    checkers |= onLines & fromKing;
    for (Bitboard b = onLines & ~fromKing; b; b &= b - 1) {
      const Square s = lowestBit(b);
      const Bitboard between = (LINE1(s) | LINE2(s)) & fromKing;
      if (between) pinnerSquare[lowestBit(between)] = uint8_t(s);
      blockers |= between;
    }
  }
}

// Attacks, enemy-king checkers and enemy-king blockers of side C. A slider
// that does not check the enemy king but shares a line with it contributes
// the squares both it and a like slider on the king's square attack (its
// single man in between, if any); pinnerSquare records the slider behind it.
// Only a slider on one of the king's lines can check it, so the king's own
// slider attacks are looked up only when there is such a slider (few
// passes have one). Queens are taken with the bishops along the diagonals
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
  sliderLines<a8h1Line, a1h8Line>(bb[T::LIGHT_BISHOP] | bb[T::DARK_BISHOP] | bb[T::QUEEN],
                                  bishopLines[enemyKing], enemyKing, attacks, checkers, blockers);

  // Step 3. Rooks and queens, along ranks and files.
  sliderLines<rankLine, fileLine>(bb[T::ROOK] | bb[T::QUEEN], rookLines[enemyKing], enemyKing, attacks,
                                  checkers, blockers);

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
