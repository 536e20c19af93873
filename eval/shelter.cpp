// vestral — king shelter: the penalty for a king whose three nearest files
// lack own pawns close by, face advancing enemy pawns, or whose diagonal
// toward the centre is bare. One record per king file names the three files
// (edge side, middle, centre side) and holds the penalty arrays, indexed by
// the rank of a pawn counted from the king's side (0 = no such pawn).
// Each array also carries the no-pawn value at index 8, where the rank scan
// of an empty set lands, so that no test for an empty set is needed.
#include "eval/pawnview.h"

namespace {

struct ShelterRecord {
  Bitboard files[3];  // edge side, middle, centre side
  uint8_t own[3][9];
  uint8_t enemy[3][9];
  uint8_t diagonal[9];
};

ShelterRecord shelterRecords[8];

constexpr uint8_t OWN_PENALTY[3][8] = {
    {30, 0, 5, 15, 20, 25, 25, 25},
    {55, 0, 15, 40, 50, 55, 55, 55},
    {30, 0, 10, 20, 25, 30, 30, 30},
};
constexpr uint8_t STORM_PENALTY[3][8] = {
    {5, 0, 35, 15, 5, 0, 0, 0},
    {10, 0, 50, 20, 10, 0, 0, 0},
    {10, 0, 50, 20, 10, 0, 0, 0},
};
// By king file: a and h, b and g, c and f, d and e.
constexpr uint8_t DIAGONAL_PENALTY[4][8] = {
    {10, 0, 2, 4, 6, 8, 10, 10},
    {8, 0, 2, 4, 6, 7, 8, 8},
    {6, 0, 2, 3, 4, 5, 6, 6},
    {4, 0, 1, 2, 3, 4, 4, 4},
};
// The three shelter files of each king file.
constexpr int SHELTER_FILES[8][3] = {{0, 1, 2}, {0, 1, 2}, {1, 2, 3}, {2, 3, 4},
                                     {5, 4, 3}, {6, 5, 4}, {7, 6, 5}, {7, 6, 5}};

}  // namespace

// Builds the eight shelter records from the file masks.
void initKingShelter() {
  for (int kf = 0; kf < 8; kf++) {
    ShelterRecord& rec = shelterRecords[kf];
    for (int i = 0; i < 3; i++) {
      rec.files[i] = fileMask[SHELTER_FILES[kf][i]];
      for (int r = 0; r < 9; r++) {
        rec.own[i][r] = OWN_PENALTY[i][r & 7];
        rec.enemy[i][r] = STORM_PENALTY[i][r & 7];
      }
    }
    const int edgeDistance = kf < 4 ? kf : 7 - kf;
    for (int r = 0; r < 9; r++) rec.diagonal[r] = DIAGONAL_PENALTY[edgeDistance][r & 7];
  }
}

namespace twin {

// Shelter penalty of colour C's king standing on k with the current pawns.
template <int C>
int shelter(Square k) {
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
  // Step 4.
  return ownSum + storm + diagonal;
}

template int shelter<WHITE>(Square);
template int shelter<BLACK>(Square);

}  // namespace twin

int shelterWhite(Square kingSquare) { return twin::shelter<WHITE>(kingSquare); }
int shelterBlack(Square kingSquare) { return twin::shelter<BLACK>(kingSquare); }
