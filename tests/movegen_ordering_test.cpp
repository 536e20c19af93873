// The capture-ordering and history tables.
#include "tests/movegen_test_util.h"

namespace {

using namespace mgtest;

// The values of a white attacker (rows) against each black victim and the
// empty square: pawn, knight, light bishop, dark bishop, rook, queen, empty.
struct OrderRow {
  int attacker;
  uint32_t values[7];
};

const OrderRow whiteRows[] = {
    {BELpesh, {0xB0100000, 0xB8200000, 0xC0200000, 0xC0200000, 0xC8200000, 0xD0200000, 0x06008000}},
    {BELkon, {0xAF000000, 0xB7100000, 0xBF100000, 0xBF100000, 0xC7200000, 0xCF200000, 0x05008000}},
    {BELkor, {0xAB000000, 0xB3000000, 0xBB000000, 0xBB000000, 0xC3000000, 0xCB000000, 0x07000000}},
    {BELsvet, {0xAE000000, 0xB6100000, 0xBE100000, 0xBE100000, 0xC6200000, 0xCE200000, 0x04008000}},
    {BELtem, {0xAE000000, 0xB6100000, 0xBE100000, 0xBE100000, 0xC6200000, 0xCE200000, 0x04008000}},
    {BELlad, {0xAD000000, 0xB5000000, 0xBD000000, 0xBD000000, 0xC5100000, 0xCD200000, 0x03008000}},
    {BELferz, {0xAC000000, 0xB4000000, 0xBC000000, 0xBC000000, 0xC4000000, 0xCC100000, 0x02008000}},
};
const int victims[6] = {CHEpesh, CHEkon, CHEsvet, CHEtem, CHElad, CHEferz};

// Every listed value for both colours (black the mirror of white), and 0
// for own-colour victims, the king as victim and the unused rows.
TEST(MovegenOrdering, CaptureOrderTableForBothColours) {
  startEngineOnce();
  initCaptureOrder();
  for (const OrderRow& row : whiteRows) {
    for (int v = 0; v < 6; ++v) {
      EXPECT_EQ(captureOrder[row.attacker][victims[v]], row.values[v]) << row.attacker << " x " << victims[v];
      EXPECT_EQ(captureOrder[row.attacker + 8][victims[v] - 8], row.values[v]) << row.attacker + 8;
    }
    EXPECT_EQ(captureOrder[row.attacker][0], row.values[6]);
    EXPECT_EQ(captureOrder[row.attacker + 8][0], row.values[6]);
    EXPECT_EQ(captureOrder[row.attacker][CHEkor], 0u);
    EXPECT_EQ(captureOrder[row.attacker + 8][BELkor], 0u);
    for (int own = 1; own < 8; ++own) {
      EXPECT_EQ(captureOrder[row.attacker][own], 0u);
      EXPECT_EQ(captureOrder[row.attacker + 8][own + 8], 0u);
    }
    EXPECT_EQ(captureOrder[row.attacker][8], 0u);
  }
  for (int v = 0; v < 16; ++v) {
    EXPECT_EQ(captureOrder[0][v], 0u);
    EXPECT_EQ(captureOrder[8][v], 0u);
  }
  EXPECT_EQ(captureOrder[CHEpesh][BELferz], 0xD0200000u);
}

TEST(MovegenOrdering, HistoryStartsNeutral) {
  startEngineOnce();
  history[BELkon][F3] = 9999;
  history[CHEferz][A1] = 1;
  initHistory();
  for (const auto& row : history)
    for (uint16_t v : row) ASSERT_EQ(v, 2048);
}

}  // namespace
