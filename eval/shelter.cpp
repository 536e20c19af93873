// vestral — king shelter: the penalty for a king whose three nearest files
// lack own pawns close by, face advancing enemy pawns, or whose diagonal
// toward the centre is bare. This file builds the records by king file
// (eval/shelter.h describes them and scores a king square).
#include "eval/shelter.h"

ShelterRecord shelterRecords[8];

namespace {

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

// The shelter penalty of a white (black) king standing on kingSquare.
int shelterWhite(Square kingSquare) { return twin::shelter<WHITE>(kingSquare); }
int shelterBlack(Square kingSquare) { return twin::shelter<BLACK>(kingSquare); }
