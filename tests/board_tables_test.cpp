// Attack tables, check geometry, masks and hash keys.
#include <gtest/gtest.h>

#include "board/board.h"
#include "tests/board_test_util.h"

using namespace boardtest;

namespace {

// Uses the plain gtest fixture and sets up no position: the tests read the tables directly and,
// where a lookup needs blockers, write the occupancies through setOccupancy.
class TablesTest : public ::testing::Test {
 protected:
  // gtest calls SetUp before each test, so a single test picked by a filter gets the engine start
  // as well.
  void SetUp() override { startEngineOnce(); }
};

// Puts the occupancy `occ` into the four board occupancies.
void setOccupancy(Bitboard occ) {
  // Only the four occupancies change; piece bitboards and the squares array keep what they held,
  // so the board is not a consistent position afterwards. An occupancy of 0 skips the loop and
  // leaves all four empty.
  board.occupied = board.occupiedFiles = board.occupiedA8H1 = board.occupiedA1H8 = 0;
  // b &= b - 1 drops the lowest set bit, so the loop runs once for each occupied square.
  for (Bitboard b = occ; b; b &= b - 1) {
    const Square s = lowestBit(b);
    board.occupied |= bit(s);
    board.occupiedFiles |= bit(rotFiles[s]);
    board.occupiedA8H1 |= bit(rotA8H1[s]);
    board.occupiedA1H8 |= bit(rotA1H8[s]);
  }
}

// Slider attacks by walking each ray square by square.
Bitboard walk(Square s, Bitboard occ, const int (*dirs)[2], int count) {
  Bitboard a = 0;
  for (int i = 0; i < count; ++i)
    for (int f = fileOf(s) + dirs[i][0], r = rankOf(s) + dirs[i][1]; f >= 0 && f < 8 && r >= 0 && r < 8;
         f += dirs[i][0], r += dirs[i][1]) {
      // The square is added before the blocker test, so the first occupied square of a ray counts
      // as attacked, whichever side owns it.
      a |= bit(r * 8 + f);
      if (occ & bit(r * 8 + f)) break;
    }
  return a;
}
// The order of the rows matters: SliderLookupsMatchRayWalk takes the first two as the rank and the
// last two as the file.
const int ROOK_DIRS[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
// Same split here: the first pair is the a1-h8 direction, the second pair the a8-h1 direction.
const int BISHOP_DIRS[4][2] = {{1, 1}, {-1, -1}, {1, -1}, {-1, 1}};

TEST_F(TablesTest, RenumberingMapsAndShifts) {
  // Within a file the numbers run from rank 8 down to rank 1, and files follow each other in steps
  // of eight: b1 is 8 + 7 = 15. This makes the squares of a file neighbouring bits.
  EXPECT_EQ(rotFiles[A8], 0);
  EXPECT_EQ(rotFiles[A1], 7);
  EXPECT_EQ(rotFiles[B1], 15);
  EXPECT_EQ(rotFiles[H1], 63);
  // Diagonals are numbered from the a1 corner, each from its upper left end: a1 is 0, a2 and b1
  // are 1 and 2, and c1 ends the next line at 5.
  EXPECT_EQ(rotA8H1[A1], 0);
  EXPECT_EQ(rotA8H1[A2], 1);
  EXPECT_EQ(rotA8H1[B1], 2);
  EXPECT_EQ(rotA8H1[C1], 5);
  EXPECT_EQ(rotA8H1[A8], 28);
  EXPECT_EQ(rotA8H1[H1], 35);
  EXPECT_EQ(rotA8H1[H8], 63);
  // The same scheme for the other direction, starting from the h1 corner.
  EXPECT_EQ(rotA1H8[H1], 0);
  EXPECT_EQ(rotA1H8[G1], 1);
  EXPECT_EQ(rotA1H8[H2], 2);
  EXPECT_EQ(rotA1H8[H3], 5);
  EXPECT_EQ(rotA1H8[A1], 28);
  EXPECT_EQ(rotA1H8[B2], 29);
  EXPECT_EQ(rotA1H8[H8], 35);
  EXPECT_EQ(rotA1H8[A2], 36);
  EXPECT_EQ(rotA1H8[A8], 63);

  // The shift is the number of the line's first square plus one, because an edge square cannot
  // change an attack set. The line through h1 starts with a8 at 28, hence 29.
  const int a8h1[15][2] = {{A1, 1},  {B1, 2},  {C1, 4},  {D1, 7},  {E1, 11}, {F1, 16}, {G1, 22}, {H1, 29},
                           {H2, 37}, {H3, 44}, {H4, 50}, {H5, 55}, {H6, 59}, {H7, 62}, {H8, 64}};
  const int a1h8[15][2] = {{H1, 1},  {G1, 2},  {F1, 4},  {E1, 7},  {D1, 11}, {C1, 16}, {B1, 22}, {A1, 29},
                           {A2, 37}, {A3, 44}, {A4, 50}, {A5, 55}, {A6, 59}, {A7, 62}, {A8, 64}};
  for (const auto& e : a8h1) EXPECT_EQ(shiftA8H1[e[0]], e[1]) << e[0];
  for (const auto& e : a1h8) EXPECT_EQ(shiftA1H8[e[0]], e[1]) << e[0];
  EXPECT_EQ(shiftA8H1[A2], 2);  // every square of a line has the line's value
  EXPECT_EQ(shiftA1H8[B8], 62);
  EXPECT_EQ(shiftRank[E4], 25);
  EXPECT_EQ(shiftFiles[E4], 33);
}

TEST_F(TablesTest, SliderAttacksOnFixedBoards) {
  setOccupancy(0);
  EXPECT_EQ(rookAttacks(A1), (fileMask[0] | rankMask[0]) & ~bit(A1));
  EXPECT_EQ(popCount(rookAttacks(A1)), 14);
  EXPECT_EQ(popCount(bishopAttacks(D4)), 13);
  EXPECT_EQ(bishopAttacks(D4), squareSet({A1, B2, C3, E5, F6, G7, H8, A7, B6, C5, E3, F2, G1}));

  setOccupancy(bit(D6));
  // With d6 as the only blocker the index has a single bit set. The attack runs up to and includes
  // d6, and d7 and d8 stay out.
  EXPECT_EQ(fileAttacks[D1][(board.occupiedFiles >> shiftFiles[D1]) & 63], squareSet({D2, D3, D4, D5, D6}));
  setOccupancy(rankMask[0]);
  // A full first rank gives index 63, all six inner squares occupied, so a1 sees just b1.
  EXPECT_EQ(rankAttacks[A1][(board.occupied >> shiftRank[A1]) & 63], bit(B1));

  // The one-square lines are empty whatever the occupancy.
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(a1h8Attacks[A8][i], 0u);
    EXPECT_EQ(a8h1Attacks[H8][i], 0u);
  }
  setOccupancy(~0ULL);
  EXPECT_EQ(a1h8AttacksOf(A8, board.occupiedA1H8), 0u);
  EXPECT_EQ(a8h1AttacksOf(H8, board.occupiedA8H1), 0u);

  // Short diagonal a7-b8: bits of the index beyond the line change nothing.
  for (int i = 0; i < 64; ++i) {
    // The line a7-b8 has shift 62, so bit 1 of the index comes from a8 at 63, which belongs to the
    // next line. Each of the 64 entries must therefore hold the same answer.
    EXPECT_EQ(a1h8Attacks[A7][i], bit(B8));
    EXPECT_EQ(a1h8Attacks[B8][i], bit(A7));
  }
  setOccupancy(bishopLines[B8] | squareSet({A8, B8, B6, A6, B7}));
  EXPECT_EQ(bishopAttacks(A7), squareSet({B8, B6}));
}

// Every lookup, including the per-line forms with a caller's occupancy,
// against a plain ray walk over many random occupancies.
TEST_F(TablesTest, SliderLookupsMatchRayWalk) {
  TestRandom r(12345);
  for (int n = 0; n < 3000; ++n) {
    // Each AND thins the board, so both crowded and sparse occupancies with long rays are covered.
    Bitboard occ = r.next() & r.next();
    if (n % 3 == 0) occ &= r.next();
    setOccupancy(occ);
    for (Square s = 0; s < 64; ++s) {
      const Bitboard rook = walk(s, occ, ROOK_DIRS, 4), bishop = walk(s, occ, BISHOP_DIRS, 4);
      ASSERT_EQ(rookAttacks(s), rook) << s << " " << occ;
      ASSERT_EQ(bishopAttacks(s), bishop) << s << " " << occ;
      ASSERT_EQ(queenAttacks(s), rook | bishop);
      ASSERT_EQ(rankAttacksOf(s, board.occupied), walk(s, occ, ROOK_DIRS, 2));
      ASSERT_EQ(fileAttacksOf(s, board.occupiedFiles), walk(s, occ, ROOK_DIRS + 2, 2));
      ASSERT_EQ(a1h8AttacksOf(s, board.occupiedA1H8), walk(s, occ, BISHOP_DIRS, 2));
      ASSERT_EQ(a8h1AttacksOf(s, board.occupiedA8H1), walk(s, occ, BISHOP_DIRS + 2, 2));
    }
  }
  // The board is global, so the last random occupancy is cleared before other tests run.
  setOccupancy(0);
}

TEST_F(TablesTest, MasksOfMakeAndUnmake) {
  for (Square s = 0; s < 64; ++s) {
    EXPECT_EQ(setMask[s], bit(s));
    EXPECT_EQ(clearMask[s], ~bit(s));
    // The rotated masks use the bit number of their own occupancy: for a1 the file mask is bit 7,
    // not bit 0.
    EXPECT_EQ(setMaskFiles[s], bit(rotFiles[s]));
    EXPECT_EQ(clearMaskA8H1[s], ~bit(rotA8H1[s]));
    EXPECT_EQ(clearMaskA1H8[s], ~bit(rotA1H8[s]));
  }
}

TEST_F(TablesTest, LeapersAndPawns) {
  EXPECT_EQ(knightAttacks[A1], squareSet({B3, C2}));
  EXPECT_EQ(knightAttacks[H8], squareSet({G6, F7}));
  EXPECT_EQ(popCount(knightAttacks[E4]), 8);
  EXPECT_EQ(knightAttacks[G2], squareSet({E1, E3, F4, H4}));
  EXPECT_EQ(kingAttacks[A1], squareSet({A2, B1, B2}));
  EXPECT_EQ(popCount(kingAttacks[E4]), 8);
  // Edge files must not wrap round: a pawn on a2 attacks b3 alone.
  EXPECT_EQ(whitePawnAttacks[A2], bit(B3));
  EXPECT_EQ(whitePawnAttacks[E4], squareSet({D5, F5}));
  EXPECT_EQ(whitePawnAttacks[H7], bit(G8));
  EXPECT_EQ(whitePawnAttacks[E8], 0u);
  EXPECT_EQ(blackPawnAttacks[H7], bit(G6));
  EXPECT_EQ(blackPawnAttacks[E1], 0u);
  // Indexed by the square a double step lands on; the result is where an enemy pawn must stand to
  // take en passant.
  EXPECT_EQ(epNeighbours[A4], bit(B4));
  EXPECT_EQ(epNeighbours[E5], squareSet({D5, F5}));
}

TEST_F(TablesTest, CheckGeometry) {
  // The first index is the king, the second the checker. The set holds the squares between them
  // and the checker itself, so a move there blocks or captures; a knight on f3 leaves only f3.
  EXPECT_EQ(evasionTargets[E1][E8], fileMask[4] & ~rankMask[0]);
  EXPECT_EQ(evasionTargets[E1][F3], bit(F3));
  EXPECT_EQ(evasionTargets[E1][E1], bit(E1));
  EXPECT_EQ(evasionTargets[A1][H8], squareSet({B2, C3, D4, E5, F6, G7, H8}));
  EXPECT_EQ(evasionTargets[E4][F5], bit(F5));

  // A slider also attacks through the king, so both neighbours on the line go: 8 - 2 = 6 squares.
  // An adjacent checker's own square stays in, as the king may capture there.
  EXPECT_EQ(kingEvasions[E4][E8], kingAttacks[E4] & ~squareSet({E3, E5}));
  EXPECT_EQ(popCount(kingEvasions[E4][E8]), 6);
  EXPECT_EQ(kingEvasions[E4][E5], kingAttacks[E4] & ~bit(E3));
  EXPECT_EQ(kingEvasions[E4][F3], kingAttacks[E4] & ~bit(D5));
  EXPECT_EQ(kingEvasions[A1][H8], squareSet({A2, B1}));  // no square away from h8
  EXPECT_EQ(kingEvasions[E4][F6], kingAttacks[E4]);
  EXPECT_EQ(kingEvasions[E4][E4], 0u);

  EXPECT_EQ(lineKind[A1][H8], LINE_A1H8);
  EXPECT_EQ(lineKind[H1][A8], LINE_A8H1);
  EXPECT_EQ(lineKind[A1][H1], LINE_RANK);
  EXPECT_EQ(lineKind[A1][A8], LINE_FILE);
  EXPECT_EQ(lineKind[A1][B3], LINE_NONE);
  EXPECT_EQ(lineKind[A1][A1], LINE_NONE);
  // The numeric values are pinned besides the names, so renumbering the constants fails here.
  EXPECT_EQ(lineKind[A1][H8], 1);
  EXPECT_EQ(lineKind[A1][B3], 37);

  EXPECT_EQ(rookLines[A1], (fileMask[0] | rankMask[0]) & ~bit(A1));
  EXPECT_EQ(bishopLines[D4] | notBishopLines[D4], ~0ULL);
  EXPECT_TRUE(notRookLines[A1] & bit(A1));
  EXPECT_EQ(popCount(bishopLines[D4]), 13);
}

TEST_F(TablesTest, FileRankAndPawnMasks) {
  EXPECT_EQ(adjacentFiles[0], fileMask[1]);
  EXPECT_EQ(adjacentFiles[4], fileMask[3] | fileMask[5]);
  EXPECT_EQ(filesLeft[0], 0u);
  EXPECT_EQ(filesLeft[2], fileMask[0] | fileMask[1]);
  EXPECT_EQ(filesRight[7], 0u);
  EXPECT_EQ(ranksAbove[6], rankMask[7]);
  EXPECT_EQ(ranksUpTo[0], rankMask[0]);
  EXPECT_EQ(ranksBelow[0], 0u);
  EXPECT_EQ(ranksFrom[7], rankMask[7]);

  // The literal covers ranks 1 to 4, so its complement leaves only the ranks in front of a white
  // pawn on e4.
  EXPECT_EQ(passedSpanWhite[E4], (fileMask[3] | fileMask[4] | fileMask[5]) & ~0xFFFFFFFFULL);
  EXPECT_EQ(passedSpanBlack[A5], (fileMask[0] | fileMask[1]) & 0xFFFFFFFFULL);
  EXPECT_EQ(fileAbove[E4], squareSet({E5, E6, E7, E8}));
  EXPECT_EQ(fileBelow[E4], squareSet({E1, E2, E3}));
  EXPECT_EQ(adjacentNear[A1], squareSet({B1, B2, B3}));
  EXPECT_EQ(adjacentUpTo[H2], squareSet({G1, G2}));
  EXPECT_EQ(adjacentFrom[H7], squareSet({G7, G8}));
  EXPECT_EQ(centreDiagonals[C3], squareSet({D4, E5, F6, G7, H8, D2, E1}));
  EXPECT_EQ(centreDiagonals[E4], squareSet({D5, C6, B7, A8, D3, C2, B1}));

  // A white pawn on e6: the black king on e8 catches it, on a8 too late.
  EXPECT_FALSE(whitePasserOutside[E6] & bit(E8));
  EXPECT_TRUE(whitePasserOutside[E6] & bit(A8));
  // The pawn needs two moves to e8. A king on c7 is two steps away and catches it, on b7 or b6 it
  // is three away and too late. The tempo table grants one step more, so b6 catches and a6, at
  // four, does not.
  EXPECT_FALSE(whitePasserOutside[E6] & bit(C7));
  EXPECT_TRUE(whitePasserOutside[E6] & bit(B7));
  EXPECT_TRUE(whitePasserOutside[E6] & bit(B6));
  EXPECT_FALSE(whitePasserOutsideTempo[E6] & bit(B6));
  EXPECT_TRUE(whitePasserOutsideTempo[E6] & bit(A6));
  // The start rank counts as the double-step rank.
  EXPECT_EQ(whitePasserOutside[E2], whitePasserOutside[E3]);
  EXPECT_EQ(blackPasserOutside[D7], blackPasserOutside[D6]);
  for (Square s = 0; s < 64; ++s) {
    // XOR with 56 flips the rank and keeps the file, e2 becoming e7. Comparing all pairs extends
    // the fixed white cases above to the black tables.
    const Square m = s ^ 56;
    for (Square k = 0; k < 64; ++k) {
      ASSERT_EQ(bool(whitePasserOutside[s] & bit(k)), bool(blackPasserOutside[m] & bit(k ^ 56)));
      ASSERT_EQ(bool(whitePasserOutsideTempo[s] & bit(k)), bool(blackPasserOutsideTempo[m] & bit(k ^ 56)));
    }
  }

  EXPECT_EQ(shelterZoneLow[G1], squareSet({F2, G2, H2, F1, G1, H1}));
  // On an edge file only the neighbouring file belongs to the zone: a1 gives b1 and b2 but no
  // square of the a-file.
  EXPECT_EQ(shelterZoneLow[A1], squareSet({B2, B1}));
  EXPECT_EQ(shelterZoneLow[H4], bit(G2));
  EXPECT_EQ(shelterZoneLow[E5], 0u);
  EXPECT_EQ(shelterZoneHigh[E4], 0u);
  EXPECT_EQ(shelterZoneHigh[G8], squareSet({F7, G7, H7, F8, G8, H8}));
  EXPECT_EQ(shelterZoneHigh[H5], bit(G7));
  EXPECT_EQ(shelterZoneHigh[A6], squareSet({B7, B8}));
}

TEST_F(TablesTest, GeneratorAndKeys) {
  // nextRandom advances this global seed. The checks are EXPECT, which does not leave the test, so
  // the seed is restored even after a mismatch.
  const uint64_t saved = randomSeed;
  randomSeed = 1;
  EXPECT_EQ(nextRandom(), 0x1220AB8C8D92BD3DULL);
  EXPECT_EQ(nextRandom(), 0x11C6F2A70F50E768ULL);
  randomSeed = saved;

  // Keys drawn from seed 1 in their fixed order.
  randomSeed = 1;
  initKeys();
  randomSeed = saved;
  // The first two draws go to sideKey and castleKeys[1], the same values as above; an extra or
  // reordered draw before them shows up here.
  EXPECT_EQ(sideKey, 0x1220AB8C8D92BD3DULL);
  EXPECT_EQ(castleKeys[1], 0x11C6F2A70F50E768ULL);
  EXPECT_EQ(castleKeys[0], 0u);
  EXPECT_EQ(castleKeys[15], castleKeys[1] ^ castleKeys[2] ^ castleKeys[4] ^ castleKeys[8]);
  // This lets a change of rights be hashed with one XOR by the key of the changed bits: going from
  // 15 to 12 takes castleKeys[3].
  for (int a = 0; a < 16; ++a)
    for (int b = 0; b < 16; ++b) EXPECT_EQ(castleKeys[a] ^ castleKeys[b], castleKeys[a ^ b]);
  EXPECT_NE(pieceKeys[0][0], pieceKeys[15][63]);
  EXPECT_NE(epKeys[0], epKeys[7]);
}

}  // namespace
