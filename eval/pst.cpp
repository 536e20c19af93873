// vestral — piece-square tables: a packed (opening, endgame) bonus for every
// man on every square, composed from small per-file, per-rank and
// per-diagonal component arrays. Black rows are the white rows turned
// through 180 degrees and negated, so the start position sums to zero.
#include <cstdlib>

#include "eval/eval.h"

namespace {

using Row = int[8];

constexpr Row PAWN_FILE_OPENING = {-20, -8, -2, 5, 5, -2, -8, -20};
constexpr Row PAWN_RANK_OPENING = {0, -3, -2, -1, 1, 2, 3, 0};
constexpr Row PAWN_FILE_ENDGAME = {-4, -6, -8, -10, -10, -8, -6, -4};
constexpr Row PAWN_RANK_ENDGAME = {0, -3, -3, -2, -1, 0, 2, 0};

constexpr Row KNIGHT_RANK_OPENING = {-32, -10, 6, 15, 21, 19, 10, -11};
constexpr Row KNIGHT_FILE_OPENING = {-26, -10, 1, 5, 5, 1, -10, -26};
constexpr int KNIGHT_CORNER_OPENING = -120;  // a8 and h8
constexpr Row KNIGHT_RANK_ENDGAME = {-10, -5, -2, 1, 3, 5, 2, -3};
constexpr Row KNIGHT_DIAGONAL_ENDGAME = {2, 1, 0, -1, -2, -4, -7, -10};
constexpr Row KNIGHT_FILE_ENDGAME = {-4, -1, 2, 4, 4, 2, -1, -4};

constexpr Row BISHOP_DIAGONAL_OPENING = {10, 5, 1, -3, -5, -7, -8, -12};
constexpr Row BISHOP_RANK_OPENING = {-5, 0, 0, 0, 0, 0, 0, 0};
constexpr Row BISHOP_DIAGONAL_ENDGAME = {3, 2, 0, 0, -2, -2, -3, -3};

constexpr Row ROOK_FILE_OPENING = {-4, 0, 4, 8, 8, 4, 0, -4};
constexpr Row ROOK_RANK_ENDGAME = {0, 0, 0, 0, 1, 1, 1, -2};

constexpr Row QUEEN_DIAGONAL_OPENING = {3, 2, 1, 0, -2, -4, -7, -10};
constexpr Row QUEEN_CENTRE = {-2, 0, 1, 2, 2, 1, 0, -2};
constexpr Row QUEEN_DIAGONAL_ENDGAME = {1, 0, -1, -3, -4, -6, -8, -12};
constexpr int QUEEN_FIRST_RANK_OPENING = -5;

constexpr Row KING_FILE_OPENING = {40, 45, 15, -5, -5, 15, 45, 40};
constexpr Row KING_RANK_OPENING = {4, 1, -2, -5, -10, -15, -25, -35};
constexpr Row KING_FILE_ENDGAME = {-15, 0, 10, 15, 15, 10, 0, -15};
constexpr Row KING_RANK_ENDGAME = {-30, -5, 0, 5, 10, 5, 0, -10};
constexpr Row KING_DIAGONAL_ENDGAME = {2, 0, -2, -5, -8, -12, -20, -30};

// The packed bonus of white man `code` on square s.
PackedScore whiteEntry(int code, Square s) {
  const int f = fileOf(s), r = rankOf(s);
  const int d1 = std::abs(f - r), d2 = std::abs(f + r - 7);  // distances from the long diagonals
  switch (code) {
    case BELpesh:
      if (r == 0 || r == 7) return 0;
      return packScore(PAWN_FILE_OPENING[f] + PAWN_RANK_OPENING[r],
                       PAWN_FILE_ENDGAME[f] + PAWN_RANK_ENDGAME[r]);
    case BELkon: {
      const int opening =
          (s == A8 || s == H8) ? KNIGHT_CORNER_OPENING : KNIGHT_RANK_OPENING[r] + KNIGHT_FILE_OPENING[f];
      return packScore(opening, KNIGHT_RANK_ENDGAME[r] + KNIGHT_DIAGONAL_ENDGAME[d1] +
                                    KNIGHT_DIAGONAL_ENDGAME[d2] + KNIGHT_FILE_ENDGAME[f]);
    }
    case BELsvet:
    case BELtem:
      return packScore(BISHOP_DIAGONAL_OPENING[d1] + BISHOP_DIAGONAL_OPENING[d2] + BISHOP_RANK_OPENING[r],
                       BISHOP_DIAGONAL_ENDGAME[d1] + BISHOP_DIAGONAL_ENDGAME[d2]);
    case BELlad:
      return packScore(ROOK_FILE_OPENING[f], ROOK_RANK_ENDGAME[r]);
    case BELferz:
      return packScore(
          QUEEN_DIAGONAL_OPENING[d1] + QUEEN_DIAGONAL_OPENING[d2] + QUEEN_CENTRE[f] + QUEEN_CENTRE[r] +
              (r == 0 ? QUEEN_FIRST_RANK_OPENING : 0),
          QUEEN_DIAGONAL_ENDGAME[d1] + QUEEN_DIAGONAL_ENDGAME[d2] + QUEEN_CENTRE[f] + QUEEN_CENTRE[r]);
    case BELkor:
      return packScore(KING_FILE_OPENING[f] + KING_RANK_OPENING[r],
                       KING_FILE_ENDGAME[f] + KING_RANK_ENDGAME[r] + KING_DIAGONAL_ENDGAME[d1] +
                           KING_DIAGONAL_ENDGAME[d2]);
    default:
      return 0;
  }
}

}  // namespace

// Fills all 16 rows: white rows from the components, black rows as the
// negated white rows turned through 180 degrees; rows 0 and 8 stay zero.
void buildPieceSquareTables() {
  for (Square s = 0; s < 64; s++) {
    pieceSquareTable[BEL][s] = 0;
    pieceSquareTable[CHE][s] = 0;
  }
  for (int code = BELpesh; code <= BELferz; code++)
    for (Square s = 0; s < 64; s++) {
      const PackedScore v = whiteEntry(code, s);
      pieceSquareTable[code][s] = v;
      pieceSquareTable[code + 8][63 - s] = packScore(-openingOf(v), -endgameOf(v));
    }
}
