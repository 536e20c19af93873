// Shared node rules: draws by repetition and the fifty-move rule, the
// move-back rule, passed-pawn pushes, history and killer updates, in-check
// ordering, the low-depth picker plan, the aspiration sequence and the
// easy-move rule.
#include <climits>
#include <vector>

#include "tests/search_test_util.h"

using namespace twin;

namespace {

constexpr Move mv(int from, int to, int kind = MOVE_NORMAL) { return makeMoveWord(from, to, kind); }

}  // namespace

TEST(SearchSharedRules, RepetitionNeedsFourReversiblePlies) {
  searchtest::setRoot("startpos moves e2e4 e7e5 g1f3 g8f6 f3g1 f6g8");
  ASSERT_EQ(currentState->reversible, 4);
  EXPECT_TRUE(isDrawn());  // the position after e7e5, four plies back
  currentState->reversible = 3;
  EXPECT_FALSE(isDrawn());  // no scan below four plies, even though the key repeats
}

TEST(SearchSharedRules, RepetitionScanStopsAtReversiblePliesAndSlotZero) {
  searchtest::setRoot("startpos moves e2e4 e7e5 g1f3 g8f6 f3g1 f6g8 f1e2 f8e7 e2f1 e7f8");
  // The position after e7e5 recurs 4 and 8 plies back.
  ASSERT_EQ(currentState->reversible, 8);
  const uint64_t key = currentState->key;
  const int index = repetitionIndex;
  ASSERT_EQ(repetitionList[index - 8], key);
  repetitionList[index - 4] = 1;  // keep only the occurrence 8 plies back
  EXPECT_TRUE(isDrawn());
  currentState->reversible = 7;
  EXPECT_FALSE(isDrawn());

  // The scan reaches slot 0 but never goes below it.
  currentState->reversible = 8;
  repetitionList[0] = key;
  repetitionIndex = 4;
  EXPECT_TRUE(isDrawn());
  repetitionIndex = 3;
  EXPECT_FALSE(isDrawn());
  repetitionIndex = index;
}

// The zero-window searches answer a bound beyond +-29999 with the nearer
// limit at once; the one-comparison range test must agree at the edges.
TEST(SearchSharedRules, BoundBeyondScoreRange) {
  const struct {
    int bound;
    bool beyond;
  } cases[] = {{-30000, true}, {-29999, false}, {0, false},      {29999, false}, {30000, true},
               {-32767, true}, {32767, true},   {INT_MIN, true}, {INT_MAX, true}};
  for (const auto& c : cases) {
    EXPECT_EQ(boundBeyondScores(c.bound), c.beyond) << c.bound;
    if (c.beyond) {
      EXPECT_EQ(nearestScoreLimit(c.bound), c.bound < 0 ? -29999 : 29999) << c.bound;
    }
  }
}

TEST(SearchSharedRules, FiftyMoveRuleDrawsAtOnce) {
  searchtest::setRoot("fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");
  EXPECT_FALSE(isDrawn());
  currentState->reversible = 99;
  EXPECT_FALSE(isDrawn());
  currentState->reversible = 100;
  EXPECT_TRUE(isDrawn());
}

TEST(SearchSharedRules, MoveBackRule) {
  searchtest::setRoot("startpos");
  makeMoveWhite(mv(G1, F3));
  evaluateOpen();
  makeMoveBlack(mv(G8, F6));
  evaluateOpen();
  const Move back = mv(F3, G1);
  EXPECT_TRUE(isMoveBack(back, 1));
  EXPECT_FALSE(isMoveBack(back, 0));        // only above a bound of 0
  EXPECT_FALSE(isMoveBack(mv(F3, E5), 1));  // another move of the same knight
  currentState->reversible = 1;
  EXPECT_FALSE(isMoveBack(back, 1));
  currentState->reversible = 2;
  board.squares[G1] = CHEkon;  // a capture on the square it came from is searched
  EXPECT_FALSE(isMoveBack(back, 1));
  board.squares[G1] = 0;
  unmakeMoveBlack(mv(G8, F6));
  unmakeMoveWhite(mv(G1, F3));
}

TEST(SearchSharedRules, PassedPawnPushBothColours) {
  searchtest::setRoot("fen 4k3/8/8/4P3/8/8/8/4K3 w - - 0 1");
  makeMoveWhite(mv(E5, E6));
  EXPECT_TRUE(isPassedPawnPush<WHITE>(mv(E5, E6), 40));
  unmakeMoveWhite(mv(E5, E6));

  searchtest::setRoot("fen 4k3/3p4/8/4P3/8/8/8/4K3 w - - 0 1");
  makeMoveWhite(mv(E5, E6));
  EXPECT_FALSE(isPassedPawnPush<WHITE>(mv(E5, E6), 40));  // d7 guards the span
  unmakeMoveWhite(mv(E5, E6));

  searchtest::setRoot("fen 4k3/8/8/8/4p3/8/8/4K3 b - - 0 1");
  makeMoveBlack(mv(E4, E3));
  EXPECT_TRUE(isPassedPawnPush<BLACK>(mv(E4, E3), 40));
  EXPECT_TRUE(isPassedPawnPush<BLACK>(mv(E4, E3), 24));
  unmakeMoveBlack(mv(E4, E3));

  searchtest::setRoot("fen 4k3/8/8/4p3/8/8/8/4K3 b - - 0 1");
  makeMoveBlack(mv(E5, E4));
  EXPECT_FALSE(isPassedPawnPush<BLACK>(mv(E5, E4), 40));  // only the fourth rank
  EXPECT_TRUE(isPassedPawnPush<BLACK>(mv(E5, E4), 24));
  unmakeMoveBlack(mv(E5, E4));
}

TEST(SearchSharedRules, HistoryAndKillers) {
  searchtest::setRoot("startpos");
  const Move nf3 = mv(G1, F3);
  ASSERT_TRUE(qualifiesForHistory(nf3));
  history[BELkon][F3] = 65279;
  historyBonus(nf3, 255);  // (1 * 255) / 256 = 0
  EXPECT_EQ(history[BELkon][F3], 65279);
  history[BELkon][F3] = 2048;
  historyBonus(nf3, 2);
  EXPECT_EQ(history[BELkon][F3], 2048 + (63232 * 2) / 256);
  historyMalus(nf3, 2);
  EXPECT_EQ(history[BELkon][F3], 2542 - (2 * 2542) / 256);

  currentState->killer1 = currentState->killer2 = 0;
  updateKillers(nf3 | 0x12340000u);  // list words carry an ordering value
  EXPECT_EQ(currentState->killer1, nf3);
  updateKillers(nf3);
  EXPECT_EQ(currentState->killer2, 0);
  updateKillers(mv(B1, C3));
  EXPECT_EQ(currentState->killer1, mv(B1, C3));
  EXPECT_EQ(currentState->killer2, nf3);

  searchtest::setRoot("fen 4k3/1P6/8/3pP3/8/8/8/R3K2R w KQ d6 0 1");
  EXPECT_FALSE(qualifiesForHistory(mv(E5, D6, MOVE_EN_PASSANT)));
  EXPECT_FALSE(qualifiesForHistory(mv(B7, B8, MOVE_PROMOTE_QUEEN)));
  EXPECT_TRUE(qualifiesForHistory(mv(E1, G1, MOVE_CASTLE)));
  EXPECT_TRUE(qualifiesForHistory(mv(A1, A7)));
  board.squares[A7] = CHEkon;
  EXPECT_FALSE(qualifiesForHistory(mv(A1, A7)));
  board.squares[A7] = 0;
}

TEST(SearchSharedRules, InCheckOrderingAndRemoval) {
  searchtest::setRoot("startpos");
  currentState->killer1 = uint16_t(mv(G1, F3));
  currentState->killer2 = uint16_t(mv(B1, C3));
  history[BELpesh][E4] = 3001;
  history[BELpesh][D4] = 5000;
  Move list[8] = {mv(E2, E4) | 0x06008000u, mv(G1, F3) | 0x05008000u, 0xB0100000u | mv(D2, D3),
                  mv(D2, D4) | 0x06008000u, mv(B1, C3) | 0x05008000u, 0};
  Move* end = list + 5;
  orderEvasions(list, end, true);
  EXPECT_EQ(list[0], 0xB0100000u | mv(D2, D3));                // a scored capture keeps its word
  EXPECT_EQ(list[1], mv(G1, F3) | 0x05008000u | 0x7FFF8000u);  // OR-ed into the word
  EXPECT_EQ(list[2], mv(B1, C3) | 0x05008000u | 0x7FFF0000u);
  EXPECT_EQ(list[3], mv(D2, D4) | 0x06008000u | (5000u << 15));
  EXPECT_EQ(list[4], mv(E2, E4) | 0x06008000u | (3000u << 15));  // lowest bit cleared
  EXPECT_EQ(list[5], 0u);

  end = removeMove(list, end, mv(B1, C3));
  EXPECT_EQ(end, list + 4);
  EXPECT_EQ(list[2], mv(D2, D4) | 0x06008000u | (5000u << 15));
  EXPECT_EQ(list[4], 0u);
  EXPECT_EQ(removeMove(list, end, 0), end);
}

TEST(SearchSharedRules, LowDepthPickerPlanByMargin) {
  searchtest::setRoot("startpos");
  const Bitboard all = board.bitboards[CHE];
  const Bitboard minors = board.bitboards[CHEkon] | board.bitboards[CHEsvet] | board.bitboards[CHEtem];
  struct Case {
    int depth, below, mode, threshold, bestAdd;
    Bitboard targets;
  };
  const Case cases[] = {
      {2, 70, PICK_TACTICAL, 0, 0, all},  // 66 < 70; b < f + 75 keeps the pawns
      {2, 139, PICK_TACTICAL, 0, 0, all & ~board.bitboards[CHEpesh]},
      {2, 464, PICK_TACTICAL, 0, 300, all & ~board.bitboards[CHEpesh] & ~minors},
      {2, 664, PICK_TACTICAL, 0, 500, all & ~board.bitboards[CHEpesh] & ~minors & ~board.bitboards[CHElad]},
      {4, 528, PICK_TACTICAL, 0, 0, all & ~board.bitboards[CHEpesh]},  // minors stay above depth 3
      {3, 20, PICK_TACTICAL_GAIN, 37, 0, all},
      {3, 10, PICK_FULL, 0, 0, all},
      {4, 50, PICK_FULL, 0, 0, all},
  };
  const int eval = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "depth " << c.depth << " below " << c.below);
    const LowDepthPlan plan = planLowDepthOutOfLine<WHITE>(eval + c.below, c.depth, eval);
    EXPECT_EQ(plan.mode, c.mode);
    if (c.mode == PICK_TACTICAL_GAIN) {
      EXPECT_EQ(plan.threshold, c.threshold);
    }
    EXPECT_EQ(plan.best, eval + c.bestAdd);
    EXPECT_EQ(plan.targets, c.targets);
  }
  // Above the bound the fail-low value is bound - 1.
  EXPECT_EQ(planLowDepthOutOfLine<WHITE>(eval - 30, 5, eval).best, eval - 31);

  // An attacked black pawn adds 125 once the pawns leave the targets.
  searchtest::setRoot("startpos moves e2e4 d7d5");
  const LowDepthPlan plan = planLowDepthOutOfLine<WHITE>(eval + 139, 2, eval);
  EXPECT_EQ(plan.best, eval + 125);
  EXPECT_EQ(plan.targets & board.bitboards[CHEpesh], 0u);
}

TEST(SearchSharedRules, AspirationWindowsWiden) {
  struct Script {
    int start;
    std::vector<int> values;
    std::vector<std::pair<int, int>> windows;
  };
  const Script scripts[] = {
      // Two fail lows: (12, 28), (4, 28) with delta 12, (-8, 28) with delta 18.
      {20, {12, 4, 0}, {{12, 28}, {4, 28}, {-8, 28}}},
      // A fail high widens beta, then a fail low widens alpha by the grown delta.
      {20, {28, 12, 15}, {{12, 28}, {12, 36}, {0, 36}}},
      // Near the mate range the bounds open to the limits.
      {24995, {24990}, {{24987, 30000}}},
      {-24995, {-24990}, {{-30000, -24987}}},
  };
  for (const Script& s : scripts) {
    SCOPED_TRACE(s.start);
    bestScore = s.start;
    std::vector<std::pair<int, int>> seen;
    size_t next = 0;
    aspirationIteration([&](int alpha, int beta) {
      seen.emplace_back(alpha, beta);
      return next < s.values.size() ? s.values[next++] : (alpha + beta) / 2;
    });
    EXPECT_EQ(seen, s.windows);
    // The scripted passes raise nothing, so bestScore keeps its real score:
    // the widened bounds never stand in for it.
    EXPECT_EQ(bestScore, s.start);
  }
}

TEST(SearchSharedRules, EasyMoveRule) {
  rootMoves[0] = mv(E2, E4) | (uint32_t(32768 + 300) << 16);
  rootMoves[1] = mv(D2, D4) | (uint32_t(32768 + 100) << 16);
  rootMoves[2] = 0;
  rootMoveCount = 2;
  EXPECT_TRUE(firstRootMoveStandsOut());  // exactly 200 ahead
  rootMoves[1] = mv(D2, D4) | (uint32_t(32768 + 101) << 16);
  EXPECT_FALSE(firstRootMoveStandsOut());
  rootMoves[1] = 0;
  rootMoveCount = 1;
  EXPECT_TRUE(firstRootMoveStandsOut());
}
