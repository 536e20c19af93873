// File and rank masks and the per-square masks the pawn-structure, passed-
// pawn and king-safety terms read. Built once by initTables.
#include <cstdlib>

#include "board/board.h"

const Bitboard fileMask[8] = {
    0x0101010101010101ULL, 0x0202020202020202ULL, 0x0404040404040404ULL, 0x0808080808080808ULL,
    0x1010101010101010ULL, 0x2020202020202020ULL, 0x4040404040404040ULL, 0x8080808080808080ULL,
};
const Bitboard rankMask[8] = {
    0xFFULL,         0xFF00ULL,         0xFF0000ULL,         0xFF000000ULL,
    0xFF00000000ULL, 0xFF0000000000ULL, 0xFF000000000000ULL, 0xFF00000000000000ULL,
};

Bitboard adjacentFiles[8], filesLeft[8], filesRight[8];
Bitboard ranksAbove[8], ranksUpTo[8], ranksBelow[8], ranksFrom[8];

Bitboard passedSpanWhite[64], passedSpanBlack[64];
Bitboard fileAbove[64], fileBelow[64];
Bitboard adjacentNear[64], adjacentUpTo[64], adjacentFrom[64];
Bitboard centreDiagonals[64];
Bitboard whitePasserOutside[64], whitePasserOutsideTempo[64];
Bitboard blackPasserOutside[64], blackPasserOutsideTempo[64];
Bitboard shelterZoneHigh[64], shelterZoneLow[64];

namespace {

// Ranks lo..hi (clipped to the board); empty when lo > hi.
Bitboard rankRange(int lo, int hi) {
  Bitboard b = 0;
  for (int r = lo < 0 ? 0 : lo; r <= hi && r < 8; ++r) b |= rankMask[r];
  return b;
}

// Files lo..hi (clipped to the board).
Bitboard fileRange(int lo, int hi) {
  Bitboard b = 0;
  for (int f = lo < 0 ? 0 : lo; f <= hi && f < 8; ++f) b |= fileMask[f];
  return b;
}

// The squares m whose distance max(|file(m) - f|, rank distance) exceeds
// `limit`, where the rank distance is measured to rank 8 (toward = 7) or
// to rank 1 (toward = 0).
Bitboard outside(int f, int toward, int limit) {
  Bitboard b = 0;
  for (Square m = 0; m < 64; ++m) {
    const int fd = std::abs(fileOf(m) - f), rd = std::abs(toward - rankOf(m));
    if ((fd > rd ? fd : rd) > limit) b |= bit(m);
  }
  return b;
}

// The diagonal ray from s in direction (df, dr), s excluded.
Bitboard ray(Square s, int df, int dr) {
  Bitboard b = 0;
  for (int f = fileOf(s) + df, r = rankOf(s) + dr; f >= 0 && f < 8 && r >= 0 && r < 8; f += df, r += dr)
    b |= bit(r * 8 + f);
  return b;
}

}  // namespace

// Fills the file, rank, span, passer and king-shelter-zone masks.
void initPawnMasks() {
  for (int i = 0; i < 8; ++i) {
    adjacentFiles[i] = (i > 0 ? fileMask[i - 1] : 0) | (i < 7 ? fileMask[i + 1] : 0);
    filesLeft[i] = fileRange(0, i - 1);
    filesRight[i] = fileRange(i + 1, 7);
    ranksAbove[i] = rankRange(i + 1, 7);
    ranksUpTo[i] = rankRange(0, i);
    ranksBelow[i] = rankRange(0, i - 1);
    ranksFrom[i] = rankRange(i, 7);
  }
  for (Square s = 0; s < 64; ++s) {
    const int f = fileOf(s), r = rankOf(s);
    const Bitboard adjacent = adjacentFiles[f], three = adjacent | fileMask[f];
    passedSpanWhite[s] = three & ranksAbove[r];
    passedSpanBlack[s] = three & ranksBelow[r];
    fileAbove[s] = fileMask[f] & ranksAbove[r];
    fileBelow[s] = fileMask[f] & ranksBelow[r];
    adjacentNear[s] = adjacent & rankRange(r - 2, r + 2);
    adjacentUpTo[s] = adjacent & ranksUpTo[r];
    adjacentFrom[s] = adjacent & ranksFrom[r];
    centreDiagonals[s] = f <= 3 ? ray(s, 1, 1) | ray(s, 1, -1) : ray(s, -1, 1) | ray(s, -1, -1);

    // A pawn on its start rank counts as standing on its double-step square.
    const int whiteRank = r == 1 ? 2 : r, blackRank = r == 6 ? 5 : r;
    whitePasserOutside[s] = outside(f, 7, 7 - whiteRank);
    whitePasserOutsideTempo[s] = outside(f, 7, 7 - whiteRank + 1);
    blackPasserOutside[s] = outside(f, 0, blackRank);
    blackPasserOutsideTempo[s] = outside(f, 0, blackRank + 1);

    const Bitboard shelterFiles = f == 0 ? fileMask[1] : f == 7 ? fileMask[6] : three;
    shelterZoneHigh[s] = r >= 4 ? shelterFiles & (rankMask[6] | (r >= 5 ? rankMask[7] : 0)) : 0;
    shelterZoneLow[s] = r <= 3 ? shelterFiles & (rankMask[1] | (r <= 2 ? rankMask[0] : 0)) : 0;
  }
}
