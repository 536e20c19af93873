// vestral — the material table: one entry per combination of piece counts
// (a phase-interpolated, draw-scaled balance, a multiplier for the whole
// evaluation and the ending flags), and the direct count used when the
// counts have left the table's ranges.
#include "eval/eval.h"

MaterialEntry MaterialTable[MATERIAL_TABLE_SIZE];

namespace {

// The piece counts of one side, decoded from a table index.
struct Army {
  int queens, rooks, lightBishops, darkBishops, knights, pawns;
  int bishops() const { return lightBishops + darkBishops; }
  int minors() const { return knights + bishops(); }
  int units() const { return minors() + 2 * rooks + 4 * queens; }
  bool hasPieces() const { return units() > 0; }
  // The complete set of pieces (pawns aside) is exactly q queens, r rooks
  // and m minor pieces.
  bool is(int q, int r, int m) const { return queens == q && rooks == r && minors() == m; }
};

// Lane values at the phase points 32, 24, 8 and 0.
constexpr int LANES = 4;
constexpr int PAWN_LANE[LANES] = {80, 90, 110, 125};
constexpr int KNIGHT_LANE[LANES] = {265, 280, 320, 355};
constexpr int BISHOP_LANE[LANES] = {280, 295, 325, 360};
constexpr int ROOK_LANE[LANES] = {405, 450, 550, 610};
constexpr int QUEEN_LANE[LANES] = {800, 875, 1025, 1150};
constexpr int BISHOP_PAIR_LANE[LANES] = {35, 40, 50, 55};
constexpr int TWO_ROOKS_LANE[LANES] = {16, 20, 28, 32};
constexpr int MAJORS_LANE[LANES] = {8, 10, 14, 16};
constexpr int KNIGHT_PAWN_LANE[LANES] = {0, 2, 4, 5};
constexpr int ROOK_PAWN_LANE[LANES] = {5, 4, 2, 0};

// One side's contribution to lane L.
int laneTerms(const Army& a, int L) {
  int v = a.pawns * PAWN_LANE[L] + a.knights * KNIGHT_LANE[L] + a.bishops() * BISHOP_LANE[L] +
          a.rooks * ROOK_LANE[L] + a.queens * QUEEN_LANE[L];
  if (a.bishops() == 2) v += BISHOP_PAIR_LANE[L];
  if (a.rooks == 2) v -= TWO_ROOKS_LANE[L];
  if (a.queens + a.rooks >= 2) v -= MAJORS_LANE[L];
  v += a.knights * (a.pawns - 5) * KNIGHT_PAWN_LANE[L];
  v += a.rooks * (5 - a.pawns) * ROOK_PAWN_LANE[L];
  return v;
}

// Interpolates the four lanes (white minus black) by the phase.
int interpolate(const int lane[LANES], int ph) {
  if (ph < 8) return (ph * lane[2] + (8 - ph) * lane[3]) / 8;
  if (ph <= 23) return ((ph - 8) * lane[1] + (24 - ph) * lane[2]) / 16;
  return ((ph - 24) * lane[0] + (32 - ph) * lane[1]) / 8;
}

// Draw scale in tenths when the stronger side S has exactly one pawn.
int scaleOnePawn(const Army& S, const Army& W) {
  const int us = S.units(), uw = W.units();
  if (uw == 0) return 10;
  if (uw == 1) {
    if (us == 1) return 3;
    if (us == 2 && S.is(0, 1, 0)) return 7;
    if (us == 2 && S.knights == 2) return W.pawns > 0 ? 5 : 3;
    return 10;
  }
  if (uw == 2) {
    if (W.rooks == 1) return us == 2 && S.is(0, 1, 0) ? 8 : 10;
    return us == 2 ? 4 : 10;  // W has two minor pieces
  }
  if (uw == 4 && W.queens == 1 && us == 4) return 7;
  if (us == uw) return W.minors() > 0 ? 3 : 5;
  return 10;
}

// Draw scale in tenths when the stronger side S has no pawn.
int scaleNoPawn(const Army& S, const Army& W) {
  const int us = S.units(), uw = W.units();
  switch (us) {
    case 0:
      return 10;
    case 1:
      return 0;  // a single minor piece cannot win
    case 2:
      if (uw == 0) return S.knights == 2 ? (W.pawns > 0 ? 3 : 0) : 10;
      if (uw == 1) {
        if (S.bishops() == 2 && W.knights == 1) return 8;
        if (S.rooks == 1 && W.knights == 1) return 2;
        return 1;
      }
      if (uw == 2) return 1;
      return 10;
    case 3:
      if (S.is(0, 0, 3)) {
        if (uw == 2 && W.rooks == 1) return S.bishops() == 2 ? 7 : 2;
        if (uw == 2) return S.bishops() == 2 && W.knights == 2 ? 4 : 2;
        if (uw == 3) return 2;
        return 10;
      }
      // Rook and a minor piece.
      if (uw == 2) {
        if (W.rooks == 1) return 1;
        if (W.knights == 2 && S.bishops() == 1) return 6;
        if (W.knights == 1 && W.bishops() == 1 && S.bishops() == 1 &&
            ((S.lightBishops && W.darkBishops) || (S.darkBishops && W.lightBishops)))
          return 7;
        return 2;
      }
      if (uw == 3) return 2;
      return 10;
    case 4:
      if (S.is(1, 0, 0)) {
        if (uw == 2) return W.knights == 2 ? 2 : W.knights == 1 ? 8 : 7;
        if (uw == 3 || uw == 4) return 1;
        return 10;
      }
      if (S.is(0, 2, 0)) {
        if (uw == 2 && W.minors() == 2) return 7;
        if (uw == 3) return 2;
        if (uw == 4) return 1;
        return 10;
      }
      if (S.is(0, 1, 2)) {
        if (uw == 3 && W.rooks == 1) return 3;
        if (uw == 3) return 2;  // three minor pieces
        if (uw == 4) return 2;
        return 10;
      }
      // Two bishops and two knights.
      if (uw == 3 && W.rooks == 1) return 4;
      if (uw == 3) return 2;
      if (uw == 4) return W.queens == 1 ? 8 : 1;
      return 10;
    case 5:
      if (S.is(1, 0, 1)) {
        if (uw == 4 && W.rooks == 2) return S.bishops() == 1 ? 7 : 3;
        if (uw == 4) return 2;
        if (uw == 5) return 1;
        return 10;
      }
      if (S.is(0, 1, 3)) {
        if (uw == 4) return W.rooks == 2 ? 7 : W.rooks == 1 ? 3 : W.queens == 1 ? 9 : 1;
        if (uw == 5) return 2;
        return 10;
      }
      // Two rooks and a minor piece.
      if (uw == 4) {
        if (W.queens == 1) return S.knights == 1 ? 7 : 8;
        return W.rooks == 2 ? 3 : W.rooks == 1 ? 2 : 1;
      }
      if (uw == 5) return 1;
      return 10;
    case 6:
      if (S.is(1, 1, 0)) {
        if (uw == 4) return W.minors() == 4 ? 2 : W.rooks == 1 ? 6 : W.rooks == 2 ? 3 : 10;
        if (uw == 5 || uw == 6) return 1;
        return 10;
      }
      if (S.is(1, 0, 2)) {
        if (uw == 4) return W.minors() == 4 ? 5 : 10;
        if (uw == 5) return W.rooks == 2 ? 2 : W.rooks == 1 ? 1 : 2;
        if (uw == 6) return 1;
        return 10;
      }
      if (S.is(0, 1, 4)) {
        if (uw == 5) return W.rooks == 2 ? 3 : W.rooks == 1 ? 2 : 9;
        if (uw == 6) return W.queens == 0 ? 1 : W.rooks == 0 ? 2 : 4;
        return 10;
      }
      // Two rooks and two minor pieces.
      if (uw == 5) return W.rooks == 1 ? 1 : W.rooks == 2 ? 2 : 7;
      if (uw == 6) return 1;
      return 10;
    default: {
      const int d =
          (3 * S.minors() + 5 * S.rooks + 9 * S.queens) - (3 * W.minors() + 5 * W.rooks + 9 * W.queens);
      if (d < 2) return 1;
      if (d == 2) return 2;
      if (d == 3) return 4;
      if (d == 4) return 7;
      return 9;
    }
  }
}

// Draw scale in tenths for the stronger side S against W.
int drawScale(const Army& S, const Army& W) {
  if (S.pawns >= 2) return 10;
  if (S.pawns == 1) return scaleOnePawn(S, W);
  return scaleNoPawn(S, W);
}

// Multiplier in 128ths for the whole evaluation.
int multiplierOf(const Army& w, const Army& b) {
  const int maxP = w.pawns > b.pawns ? w.pawns : b.pawns;
  const bool oneBishopEach = w.is(0, 0, 1) && b.is(0, 0, 1) && w.bishops() == 1 && b.bishops() == 1;
  const bool sameColour = w.lightBishops == b.lightBishops;
  if (w.is(0, 0, 1) && b.is(0, 0, 1) && w.knights == 1 && b.knights == 1) return 128 + maxP;
  if (w.is(1, 0, 0) && b.is(1, 0, 0)) return 112 + maxP;
  if (w.is(0, 1, 0) && b.is(0, 1, 0)) return 96 + 2 * maxP;
  if (oneBishopEach && sameColour) return 120 + 2 * maxP;
  if (oneBishopEach) return 48 + 4 * maxP;
  if (!w.hasPieces() && !b.hasPieces()) return 192 - 8 * maxP;
  if (w.is(0, 1, 1) && b.is(0, 1, 1) && w.bishops() == 1 && b.bishops() == 1 && !sameColour)
    return 112 + maxP;
  return 128;
}

// The flag byte of the entry.
uint8_t flagsOf(const Army& w, const Army& b) {
  uint8_t f = 0;
  if (b.hasPieces()) f |= BLACK_HAS_PIECES;
  if (w.hasPieces()) f |= WHITE_HAS_PIECES;
  if (w.is(1, 0, 0) && b.is(1, 0, 0))
    f |= ENDING_QUEENS;
  else if (w.is(0, 1, 0) && b.is(0, 1, 0))
    f |= ENDING_ROOKS;
  else if (!w.hasPieces() && !b.hasPieces() && w.pawns + b.pawns == 1)
    f |= ENDING_ONE_PAWN;
  if (w.is(0, 0, 1)) f |= WHITE_LONE_MINOR;
  if (b.is(0, 0, 1)) f |= BLACK_LONE_MINOR;
  auto bishopKnightOnly = [](const Army& a) {
    return a.is(0, 0, 2) && a.bishops() == 1 && a.knights == 1 && a.pawns == 0;
  };
  auto bare = [](const Army& a) { return !a.hasPieces() && a.pawns == 0; };
  if ((bishopKnightOnly(w) && bare(b)) || (bishopKnightOnly(b) && bare(w))) f |= BISHOP_KNIGHT_MATE;
  return f;
}

// Decodes the twelve counts of a table index.
void decode(int index, Army& w, Army& b) {
  w.queens = index % 2, index /= 2;
  b.queens = index % 2, index /= 2;
  w.rooks = index % 3, index /= 3;
  b.rooks = index % 3, index /= 3;
  w.lightBishops = index % 2, index /= 2;
  w.darkBishops = index % 2, index /= 2;
  b.lightBishops = index % 2, index /= 2;
  b.darkBishops = index % 2, index /= 2;
  w.knights = index % 3, index /= 3;
  b.knights = index % 3, index /= 3;
  w.pawns = index % 9, index /= 9;
  b.pawns = index;
}

}  // namespace

// Fills every entry: lane sums, interpolation by phase, draw scale, then the
// multiplier and the flags.
void buildMaterialTable() {
  for (int index = 0; index < MATERIAL_TABLE_SIZE; index++) {
    Army w, b;
    decode(index, w, b);
    // Step 1. Lane sums, white minus black.
    int lane[LANES];
    for (int L = 0; L < LANES; L++) lane[L] = laneTerms(w, L) - laneTerms(b, L);
    // Step 2. Interpolation by phase.
    const int ph = w.minors() + b.minors() + 3 * (w.rooks + b.rooks) + 6 * (w.queens + b.queens);
    const int F = interpolate(lane, ph);
    // Step 3. Draw scale for the side F favours.
    const int s = F > 0 ? drawScale(w, b) : drawScale(b, w);
    MaterialEntry& e = MaterialTable[index];
    e.value = int16_t(F * s / 10);
    // Step 4. Multiplier and flags.
    e.multiplier = uint8_t(multiplierOf(w, b));
    e.flags = flagsOf(w, b);
  }
}

// Material balance counted directly from the board (white's view), for
// counts outside the table's ranges.
int countMaterial() {
  const Bitboard* bb = board.bitboards;
  auto minors = [bb](int knight, int light, int dark) {
    return popCount(bb[knight]) + popCount(bb[light]) + popCount(bb[dark]);
  };
  int v = 100 * (popCount(bb[BELpesh]) - popCount(bb[CHEpesh])) +
          325 * (minors(BELkon, BELsvet, BELtem) - minors(CHEkon, CHEsvet, CHEtem)) +
          500 * (popCount(bb[BELlad]) - popCount(bb[CHElad])) +
          975 * (popCount(bb[BELferz]) - popCount(bb[CHEferz]));
  if (bb[BELsvet] && bb[BELtem]) v += 50;
  if (bb[CHEsvet] && bb[CHEtem]) v -= 50;
  return v;
}
