// Attack tables over rotated occupancies, the occupancy masks of make and
// unmake, leaper and pawn attacks and the check geometry. Built once by
// initTables; read-only afterwards.
#include <cstdlib>

#include "board/board.h"

uint8_t rotFiles[64], rotA8H1[64], rotA1H8[64];
int shiftRank[64], shiftFiles[64], shiftA8H1[64], shiftA1H8[64];
uint16_t controlRank[64], controlFiles[64], controlA8H1[64], controlA1H8[64];
Bitboard rankAttacks[64][64], fileAttacks[64][64], a8h1Attacks[64][64], a1h8Attacks[64][64];
Bitboard setMask[64], clearMask[64];
Bitboard setMaskFiles[64], setMaskA8H1[64], setMaskA1H8[64];
Bitboard clearMaskFiles[64], clearMaskA8H1[64], clearMaskA1H8[64];
alignas(32) OccupancyBits occupancyBits[64];
Bitboard knightAttacks[64], kingAttacks[64], whitePawnAttacks[64], blackPawnAttacks[64];
Bitboard evasionTargets[64][64], kingEvasions[64][64];
uint8_t lineKind[64][64];
Bitboard rookLines[64], bishopLines[64], notRookLines[64], notBishopLines[64];
Bitboard epNeighbours[64];

namespace {

// One line of the board through a square, as the rotated occupancies number
// it: the line's squares in position order, the square's position, and the
// bit of position 0 in the matching occupancy.
struct Line {
  int squares[8];
  int length;
  int position;
  int start;
};

int lineLength(int index) { return index < 8 ? index + 1 : 15 - index; }

// Bit of the first square of diagonal line `index` (0..14) in its rotation.
int diagonalStart(int index) {
  int start = 0;
  for (int i = 0; i < index; ++i) start += lineLength(i);
  return start;
}

Line rankLine(Square s) {
  Line l{};
  l.length = 8;
  for (int f = 0; f < 8; ++f) l.squares[f] = rankOf(s) * 8 + f;
  l.position = fileOf(s);
  l.start = rankOf(s) * 8;
  return l;
}

// Files run from rank 8 (position 0) down to rank 1.
Line fileLine(Square s) {
  Line l{};
  l.length = 8;
  for (int q = 0; q < 8; ++q) l.squares[q] = (7 - q) * 8 + fileOf(s);
  l.position = 7 - rankOf(s);
  l.start = fileOf(s) * 8;
  return l;
}

// Lines of equal file + rank, squares in rising file.
Line a8h1Line(Square s) {
  const int d = fileOf(s) + rankOf(s);
  const int first = d > 7 ? d - 7 : 0;
  Line l{};
  l.length = lineLength(d);
  for (int q = 0; q < l.length; ++q) l.squares[q] = (d - (first + q)) * 8 + first + q;
  l.position = fileOf(s) - first;
  l.start = diagonalStart(d);
  return l;
}

// Lines of equal file - rank, from file - rank = 7 (h1) to -7 (a8), squares
// in rising file.
Line a1h8Line(Square s) {
  const int e = fileOf(s) - rankOf(s);
  const int first = e > 0 ? e : 0;
  Line l{};
  l.length = lineLength(7 - e);
  for (int q = 0; q < l.length; ++q) l.squares[q] = (first + q - e) * 8 + first + q;
  l.position = fileOf(s) - first;
  l.start = diagonalStart(7 - e);
  return l;
}

// Squares a slider on the line attacks with the inner squares occupied as
// the six bits of `index` say; the walk stops after the first occupied one.
Bitboard lineAttacks(const Line& l, int index) {
  auto blocked = [index](int q) { return q >= 1 && q <= 6 && ((index >> (q - 1)) & 1); };
  Bitboard attacks = 0;
  for (int q = l.position + 1; q < l.length; ++q) {
    attacks |= bit(l.squares[q]);
    if (blocked(q)) break;
  }
  for (int q = l.position - 1; q >= 0; --q) {
    attacks |= bit(l.squares[q]);
    if (blocked(q)) break;
  }
  return attacks;
}

// Fills the renumbering maps, shifts, line tables and occupancy masks.
void initSliders() {
  for (Square s = 0; s < 64; ++s) {
    const Line rank = rankLine(s), file = fileLine(s), a8h1 = a8h1Line(s), a1h8 = a1h8Line(s);
    rotFiles[s] = uint8_t(file.start + file.position);
    rotA8H1[s] = uint8_t(a8h1.start + a8h1.position);
    rotA1H8[s] = uint8_t(a1h8.start + a1h8.position);
    shiftRank[s] = rank.start + 1;
    shiftFiles[s] = file.start + 1;
    shiftA8H1[s] = a8h1.start + 1;
    shiftA1H8[s] = a1h8.start + 1;
    controlRank[s] = uint16_t(shiftRank[s] | 6 << 8);
    controlFiles[s] = uint16_t(shiftFiles[s] | 6 << 8);
    controlA8H1[s] = uint16_t(shiftA8H1[s] | 6 << 8);
    controlA1H8[s] = uint16_t(shiftA1H8[s] | 6 << 8);
    for (int i = 0; i < 64; ++i) {
      rankAttacks[s][i] = lineAttacks(rank, i);
      fileAttacks[s][i] = lineAttacks(file, i);
      a8h1Attacks[s][i] = lineAttacks(a8h1, i);
      a1h8Attacks[s][i] = lineAttacks(a1h8, i);
    }
    setMask[s] = bit(s);
    clearMask[s] = ~bit(s);
    setMaskFiles[s] = bit(rotFiles[s]);
    setMaskA8H1[s] = bit(rotA8H1[s]);
    setMaskA1H8[s] = bit(rotA1H8[s]);
    clearMaskFiles[s] = ~setMaskFiles[s];
    clearMaskA8H1[s] = ~setMaskA8H1[s];
    clearMaskA1H8[s] = ~setMaskA1H8[s];
    occupancyBits[s] = {setMask[s], setMaskFiles[s], setMaskA8H1[s], setMaskA1H8[s]};
    rookLines[s] = rankAttacks[s][0] | fileAttacks[s][0];
    bishopLines[s] = a8h1Attacks[s][0] | a1h8Attacks[s][0];
    notRookLines[s] = ~rookLines[s];
    notBishopLines[s] = ~bishopLines[s];
  }
}

// Square s + (df, dr) as a bit, or nothing when it leaves the board.
Bitboard offsetBit(Square s, int df, int dr) {
  const int f = fileOf(s) + df, r = rankOf(s) + dr;
  return (f >= 0 && f < 8 && r >= 0 && r < 8) ? bit(r * 8 + f) : 0;
}

// Knight, king and pawn attacks, and the en-passant neighbour squares.
void initLeapers() {
  static const int knight[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
  for (Square s = 0; s < 64; ++s) {
    knightAttacks[s] = kingAttacks[s] = 0;
    for (const auto& d : knight) knightAttacks[s] |= offsetBit(s, d[0], d[1]);
    for (int df = -1; df <= 1; ++df)
      for (int dr = -1; dr <= 1; ++dr)
        if (df || dr) kingAttacks[s] |= offsetBit(s, df, dr);
    whitePawnAttacks[s] = offsetBit(s, -1, 1) | offsetBit(s, 1, 1);
    blackPawnAttacks[s] = offsetBit(s, -1, -1) | offsetBit(s, 1, -1);
    epNeighbours[s] = offsetBit(s, -1, 0) | offsetBit(s, 1, 0);
  }
}

// Line kinds, evasion targets and king evasions for every pair of squares.
void initCheckGeometry() {
  for (Square a = 0; a < 64; ++a)
    for (Square b = 0; b < 64; ++b) {
      const int df = fileOf(b) - fileOf(a), dr = rankOf(b) - rankOf(a);
      uint8_t kind = LINE_NONE;
      if (a != b) {
        if (df + dr == 0)
          kind = LINE_A8H1;
        else if (df == dr)
          kind = LINE_A1H8;
        else if (dr == 0)
          kind = LINE_RANK;
        else if (df == 0)
          kind = LINE_FILE;
      }
      lineKind[a][b] = kind;
      evasionTargets[a][b] = bit(b);
      kingEvasions[a][b] = a == b ? 0 : kingAttacks[a];
      if (kind == LINE_NONE) continue;
      const int sf = (df > 0) - (df < 0), sr = (dr > 0) - (dr < 0);
      for (int f = fileOf(a) + sf, r = rankOf(a) + sr; r * 8 + f != b; f += sf, r += sr)
        evasionTargets[a][b] |= bit(r * 8 + f);
      const Bitboard toward = offsetBit(a, sf, sr), away = offsetBit(a, -sf, -sr);
      kingEvasions[a][b] &= ~(away | (toward & ~bit(b)));
    }
}

}  // namespace

// Builds every attack, mask and geometry table, then draws the hash keys.
void initTables() {
  initSliders();
  initLeapers();
  initCheckGeometry();
  initPawnMasks();
  initKeys();
}
