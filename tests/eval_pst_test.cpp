// Piece-square tables: named entries, the black rows as the turned and
// negated white rows, and the zero sum of the start position.
#include <gtest/gtest.h>

#include "eval/eval.h"
#include "tests/test_support.h"

namespace {

TEST(EvalTablesPst, NamedEntries) {
  // The table is read directly below, so the engine start-up that builds it has to come first;
  // PackedHalves skips this because it reads no table.
  testsupport::startEngineOnce();
  struct Case {
    int code;
    Square s;
    int opening, endgame;
  };
  // The rows can be cross-checked: BELkon on A1 is (-58, -22), and CHEkon on H8, its turned
  // square, is (58, 22).
  const Case cases[] = {
      {BELkon, A1, -58, -22}, {BELkon, H8, -120, -15}, {BELkon, D5, 26, 10},   {BELkor, G1, 49, -50},
      {BELkor, E4, -10, 22},  {BELpesh, E2, 2, -13},   {BELpesh, A7, -17, -2}, {CHEkon, H8, 58, 22},
      {BELferz, D1, -7, -7},  {BELsvet, D4, 15, 5},    {BELtem, D4, 15, 5},    {BELpesh, E1, 0, 0},
      {BELpesh, E8, 0, 0},    {BELkon, A8, -120, -15}, {CHEpesh, E7, -2, 13},
  };
  for (const Case& c : cases) {
    const PackedScore v = pieceSquareTable[c.code][c.s];
    EXPECT_EQ(openingOf(v), c.opening) << c.code << " on " << c.s;
    EXPECT_EQ(endgameOf(v), c.endgame) << c.code << " on " << c.s;
  }
}

TEST(EvalTablesPst, BlackRowsMirrorWhite) {
  testsupport::startEngineOnce();
  for (Square s = 0; s < 64; s++) {
    EXPECT_EQ(pieceSquareTable[BEL][s], 0);
    EXPECT_EQ(pieceSquareTable[CHE][s], 0);
    EXPECT_EQ(pieceSquareTable[BELsvet][s], pieceSquareTable[BELtem][s]);
    // Relies on the codes from BELpesh to BELferz being consecutive, with each black code 8 above
    // its white one.
    for (int code = BELpesh; code <= BELferz; code++) {
      // 63 - s reverses both file and rank: CHEpesh on E7 (52) pairs with BELpesh on D2 (11).
      const PackedScore w = pieceSquareTable[code][63 - s], b = pieceSquareTable[code + 8][s];
      EXPECT_EQ(openingOf(b), -openingOf(w)) << code << " " << s;
      EXPECT_EQ(endgameOf(b), -endgameOf(w)) << code << " " << s;
    }
  }
}

// A packed score with a negative endgame half reads back both halves.
TEST(EvalTablesPst, PackedHalves) {
  // The pairs with one zero half show whether the other half's sign spills into it.
  const int halves[][2] = {{5, -3}, {-5, 3}, {-5, -3}, {0, -1}, {-1, 0}, {32767, -32767}, {-32767, 32767}};
  for (const auto& h : halves) {
    const PackedScore v = packScore(h[0], h[1]);
    EXPECT_EQ(openingOf(v), h[0]);
    EXPECT_EQ(endgameOf(v), h[1]);
  }
  // Sums keep both halves; the blend truncates toward zero.
  EXPECT_EQ(endgameOf(packScore(3, -7) + packScore(-4, 2)), -5);
  EXPECT_EQ(openingOf(packScore(3, -7) + packScore(-4, 2)), -1);
  // These results fit an opening weight out of 32: -10 * 1 / 32 truncates to 0, where rounding
  // down would give -1.
  EXPECT_EQ(blendScore(packScore(-10, 0), 1), 0);
  EXPECT_EQ(blendScore(packScore(0, -33), 0), -33);
  // At 16 both halves count equally: (10 - 20) / 2 = -5.
  EXPECT_EQ(blendScore(packScore(10, -20), 16), -5);
}

TEST(EvalTablesPst, StartPositionSumsToZero) {
  testsupport::startEngineOnce();
  const int firstRank[8] = {BELlad, BELkon, BELtem, BELferz, BELkor, BELsvet, BELkon, BELlad};
  const int lastRank[8] = {CHElad, CHEkon, CHEsvet, CHEferz, CHEkor, CHEtem, CHEkon, CHElad};
  PackedScore sum = 0;
  for (int f = 0; f < 8; f++) {
    sum += pieceSquareTable[firstRank[f]][f] + pieceSquareTable[BELpesh][8 + f];
    sum += pieceSquareTable[CHEpesh][48 + f] + pieceSquareTable[lastRank[f]][56 + f];
  }
  // The turn alone does not ensure this: it pairs E8 with D1, so the BELkor and BELferz entries on
  // D1 and E1 must balance too.
  EXPECT_EQ(sum, 0);
  // White's half alone is not trivially zero.
  PackedScore white = 0;
  for (int f = 0; f < 8; f++) white += pieceSquareTable[firstRank[f]][f] + pieceSquareTable[BELpesh][8 + f];
  // Without this, a table left all zero would pass the check above.
  EXPECT_NE(white, 0);
}

}  // namespace
