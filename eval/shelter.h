// vestral — king shelter, the part read by the pawn structure: the records
// by king file (built in eval/shelter.cpp) and the penalty of a king square,
// inline so that the pawn pass scores its up to three squares without calls.
// One record per king file names the three files (edge side, middle, centre
// side) and holds the penalty arrays, indexed by the rank of a pawn counted
// from the king's side (0 = no such pawn). Each array also carries the
// no-pawn value at index 8, where the rank scan of an empty set lands, so
// that no test for an empty set is needed.
#pragma once

#include "eval/pawnview.h"

struct ShelterRecord {
  Bitboard files[3];  // edge side, middle, centre side
  uint8_t own[3][9];
  uint8_t enemy[3][9];
  uint8_t diagonal[9];
};

extern ShelterRecord shelterRecords[8];

namespace twin {

// Shelter penalty of colour C's king standing on k with the current pawns.
template <int C>
inline int shelter(Square k) {
  using Me = Colour<C>;
  using View = PawnView<C>;
  const ShelterRecord& rec = shelterRecords[fileOf(k)];
  const Bitboard own = board.bitboards[Me::PAWN] & View::ranksFromRelative(Me::relativeRank(k));
  const Bitboard enemy = board.bitboards[Me::E_PAWN];
  // Step 1. Own pawns: the nearest one on or in front of the king's rank.
  int ownSum = 0, storm = 0;
  for (int i = 0; i < 3; i++) {
    ownSum += rec.own[i][View::rearmostRank(own & rec.files[i])];
    // Step 2. Enemy storm: the enemy pawn nearest to our side on the file.
    storm += rec.enemy[i][View::rearmostRank(enemy & rec.files[i])];
  }
  if (ownSum == 0) ownSum = 10;
  // Step 3. The diagonal toward the centre, forward of the king: `own`
  // holds no pawn behind the king's rank, so of the two rays in
  // centreDiagonals only the forward one counts.
  const int diagonal = rec.diagonal[View::rearmostRank(own & centreDiagonals[k])];
  // Step 4. The sum of the three.
  return ownSum + storm + diagonal;
}

}  // namespace twin
