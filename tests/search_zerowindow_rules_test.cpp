// The depth, margin and extension rules of the cut-node, all-node and
// exclusion searches, checked at the values where they change.
#include <gtest/gtest.h>

#include "search/zerowindow.h"

namespace {

using namespace twin;

TEST(SearchZeroWindowRules, NullMoveReplyDepth) {
  struct Case {
    int depth, excess, expected;
  } cases[] = {
      {20, 0, 12}, {20, 31, 12}, {20, 32, 11}, {20, 40, 11}, {20, 95, 10},
      {20, 96, 9}, {20, 200, 9}, {8, 0, 0},    {8, 500, -3}, {12, 64, 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(nullMoveDepth(c.depth, 1000 + c.excess, 1000), c.expected)
        << "depth " << c.depth << " excess " << c.excess;
}

TEST(SearchZeroWindowRules, PickerModeByMargin) {
  // Depth 10: a cut node goes tactical at 48 x 10 - 240 = 240, an all node
  // or exclusion search at 288; pawns leave the targets at 384.
  struct Case {
    int margin, fullOffset, mode, firstCount;
    bool dropPawns;
  } cases[] = {
      {239, 240, PICK_FULL, 0, false},     {240, 240, PICK_TACTICAL, 1, false},
      {383, 240, PICK_TACTICAL, 1, false}, {384, 240, PICK_TACTICAL, 1, true},
      {287, 192, PICK_FULL, 0, false},     {288, 192, PICK_TACTICAL, 1, false},
      {384, 192, PICK_TACTICAL, 1, true},  {-5000, 192, PICK_FULL, 0, false},
  };
  for (const Case& c : cases) {
    const PickerChoice p = choosePicker(c.margin - 50, -50, 10, c.fullOffset);
    EXPECT_EQ(p.mode, c.mode) << "margin " << c.margin << " offset " << c.fullOffset;
    EXPECT_EQ(p.firstCount, c.firstCount) << "margin " << c.margin;
    EXPECT_EQ(p.dropPawns, c.dropPawns) << "margin " << c.margin;
  }
  // From depth 20 on every node takes the full sequence.
  EXPECT_EQ(choosePicker(5000, 0, 20, 240).mode, PICK_FULL);
  EXPECT_EQ(choosePicker(5000, 0, 19, 192).mode, PICK_TACTICAL);
}

TEST(SearchZeroWindowRules, SingularExtensionByDepthAndHeight) {
  struct Case {
    int depth, height;
    bool singular, doubly;
    int expected;
  } cases[] = {
      {16, 2, true, false, 2}, {16, 2, true, true, 4},  {16, 5, true, false, 1},  {16, 5, true, true, 2},
      {16, 3, true, true, 3},  {16, 4, true, true, 3},  {16, 2, false, false, 0}, {24, 3, true, true, 4},
      {24, 4, true, true, 3},  {16, 0, false, true, 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(singularExtension(c.depth, c.height, c.singular, c.doubly), c.expected)
        << "depth " << c.depth << " height " << c.height << " " << c.singular << c.doubly;
}

TEST(SearchZeroWindowRules, InCheckReducedDepths) {
  // Cut node: depth 9, phase 20, second evasion: 9 - 2 - 0 - 1 - 1 = 5.
  EXPECT_EQ(cutInCheckReducedDepth(9, 20, 1), 5);
  EXPECT_EQ(cutInCheckReducedDepth(9, 17, 1), 4);
  EXPECT_EQ(cutInCheckReducedDepth(8, 20, 1), 5);   // no depth term at 8
  EXPECT_EQ(cutInCheckReducedDepth(16, 20, 5), 9);  // 16 - 2 - 2 - highestBit(9)
  // All node: depth 9, phase 10, third evasion: 9 - 1 - 1 - 2 = 5.
  EXPECT_EQ(allInCheckReducedDepth(9, 10, 2), 5);
  EXPECT_EQ(allInCheckReducedDepth(9, 18, 1), 7);
  EXPECT_EQ(allInCheckReducedDepth(30, 18, 9), 27);
}

TEST(SearchZeroWindowRules, PruningMarginsAtDepthEight) {
  // Counter 6, gain 3, bound 100. Cut node: eval + 4 + gain < b + 47.
  EXPECT_TRUE(cutNodeLateMoveFails(139, 8, 3, 100, 6));
  EXPECT_FALSE(cutNodeLateMoveFails(140, 8, 3, 100, 6));
  // All node: eval + 20 + gain < b + 47.
  EXPECT_TRUE(allNodeMoveCountFails(123, 8, 3, 100, 6));
  EXPECT_FALSE(allNodeMoveCountFails(124, 8, 3, 100, 6));
  // Exclusion search: eval + 24 + gain < b + 42.
  EXPECT_TRUE(excludeMoveCountFails(114, 8, 3, 100, 6));
  EXPECT_FALSE(excludeMoveCountFails(115, 8, 3, 100, 6));
  // Exchange pruning: eval + 8 < b + 125; futility: 8 - new eval < b + i - 15.
  EXPECT_TRUE(exchangePruningApplies(216, 8, 100));
  EXPECT_FALSE(exchangePruningApplies(217, 8, 100));
  EXPECT_TRUE(futileAfterMove(-82, 8, 100, 6));
  EXPECT_FALSE(futileAfterMove(-83, 8, 100, 6));
}

TEST(SearchZeroWindowRules, PowersOfTwoAcrossTheDepthRange) {
  EXPECT_EQ(powerShift(1, 8), 4);
  EXPECT_EQ(powerShift(2, 8), 8);
  EXPECT_EQ(powerShift(5, 8), 20);
  EXPECT_EQ(powerShift(6, 8), 24);
  EXPECT_EQ(powerShift(1, 19), 8192);
  EXPECT_EQ(powerShift(2, 19), 16384);
  EXPECT_EQ(powerShift(5, 19), 40960);
  // Pruning that uses them stays off at depth 20 and beyond, where the
  // margins would wrap; the shift itself must stay defined there.
  EXPECT_EQ(powerShift(2, 38), 2);
}

}  // namespace
