// The move picker: stage sequences of each mode, the order of the stages'
// moves, hash move and killers, and full runs over the sample positions
// against the generated pseudo-legal moves. Also the two list sorts.
#include <algorithm>
#include <cstdio>
#include <map>

#include "tests/movegen_search_util.h"

namespace {

using namespace mgsearch;

struct Picked {
  Move move;
  int stage;  // the picker's stage after handing it out
};

// Runs a picker to its end and records every move with the stage.
std::vector<Picked> runPicker(int mode, int hashMove, Bitboard targets = 0, int threshold = 0) {
  static MovePicker picker;
  picker.stage = mode;
  picker.gainThreshold = threshold;
  picker.badCount = 0;
  picker.hashMove = hashMove;
  picker.index = 0;
  picker.targets = targets;
  std::vector<Picked> out;
  while (const Move m = nextMove(picker)) {
    out.push_back({m, picker.stage});
    if (out.size() > 2 * MOVE_LIST_SIZE) break;
  }
  out.push_back({0, picker.stage});
  return out;
}

std::vector<Move> movesOf(const std::vector<Picked>& run) {
  std::vector<Move> v;
  for (const Picked& p : run)
    if (p.move) v.push_back(p.move);
  return v;
}

int indexOf(const std::vector<Picked>& run, Move m) {
  for (size_t i = 0; i < run.size(); ++i)
    if (run[i].move && (run[i].move & MOVE_MASK) == (m & MOVE_MASK)) return int(i);
  return -1;
}

int countOf(const std::vector<Picked>& run, Move m) {
  int n = 0;
  for (const Picked& p : run) n += p.move && (p.move & MOVE_MASK) == (m & MOVE_MASK);
  return n;
}

// White to move: Nxf7 takes a bishop (equal, class 1, although the king
// defends f7), the b2... pawns on a2 and c2 take the knight on b3 (class 2,
// equal values), the queen can take b3 (defended by the bishop) and d6
// (defended by c7): both class 0 and losing.
const char* const FULL_FEN = "r3k3/2p2b2/1p1p4/4N3/8/1n1Q4/PPP5/4K2R w K - 0 1";

TEST_F(MovegenSearchTest, PickerFullSequence) {
  ASSERT_TRUE(setFen(FULL_FEN));
  currentState->killer1 = uint16_t(mv("h1h5"));
  currentState->killer2 = uint16_t(mv("a2a3"));
  const Move hash = mv("e1g1", MOVE_CASTLE);
  const std::vector<Picked> run = runPicker(PICK_FULL, int(hash));
  ASSERT_GE(run.size(), 9u);

  // Hash move; good captures by value, equal values by the higher word;
  // killers; quiet moves; losing captures in the order they were deferred.
  EXPECT_EQ(run[0].move, hash);
  EXPECT_EQ(run[0].stage, 1);
  EXPECT_FALSE(exchangeTestWhite(mv("e5f7")));  // class 1 never asks the test
  const char* const captures[] = {"e5f7", "c2b3", "a2b3"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(run[1 + i].move & MOVE_MASK, mv(captures[i])) << i;
    EXPECT_EQ(run[1 + i].stage, 2);
  }
  EXPECT_EQ(run[4].move, mv("h1h5"));
  EXPECT_EQ(run[4].stage, 3);
  EXPECT_EQ(run[5].move, mv("a2a3"));
  EXPECT_EQ(run[5].stage, 4);
  size_t i = 6;
  std::vector<Move> quiets;
  for (; i < run.size() && run[i].stage == STAGE_QUIETS; ++i) quiets.push_back(run[i].move);
  EXPECT_TRUE(std::is_sorted(quiets.begin(), quiets.end(), std::greater<Move>()));
  EXPECT_GT(quiets.size(), 20u);
  for (Move m : quiets) {
    EXPECT_NE(m & MOVE_MASK, hash);
    EXPECT_NE(m & MOVE_MASK, mv("h1h5"));
    EXPECT_NE(m & MOVE_MASK, mv("a2a3"));
  }
  ASSERT_EQ(run.size(), i + 3);
  EXPECT_EQ(run[i].move & MOVE_MASK, mv("d3b3"));
  EXPECT_EQ(run[i].stage, 6);
  EXPECT_EQ(run[i + 1].move & MOVE_MASK, mv("d3d6"));
  EXPECT_EQ(run[i + 2].move, 0u);
  EXPECT_EQ(run[i + 2].stage, 6);

  // The whole run is the pseudo-legal move set, each move once.
  std::multiset<Move> got;
  for (Move m : movesOf(run)) got.insert(m & MOVE_MASK);
  const std::vector<Move> all = pseudoLegalMoves();
  EXPECT_EQ(got, std::multiset<Move>(all.begin(), all.end()));
}

TEST_F(MovegenSearchTest, PickerHashMoveAndKillers) {
  ASSERT_TRUE(setFen(FULL_FEN));
  struct Case {
    Move hash, killer1, killer2;
    const char* why;
  };
  const Case cases[] = {
      {mv("e5e7"), 0, 0, "a hash move that is not valid here is never returned"},
      {mv("h1h5"), mv("h1h5"), 0, "a killer equal to the hash move comes once"},
      {mv("c2b3"), 0, 0, "a capture hash move is skipped among the captures"},
      {0, mv("d3d6"), mv("d3b3"), "killers that became captures are not offered as killers"},
      {0, mv("e5d7"), mv("e5c6"), "two killers, no hash move"},
      {0, 0, mv("h1h4"), "only the second killer"},
      {0, mv("e1d2"), 0, "a killer king move onto an attacked square is not valid"},
  };
  const std::vector<Move> all = pseudoLegalMoves();
  for (const Case& c : cases) {
    currentState->killer1 = uint16_t(c.killer1);
    currentState->killer2 = uint16_t(c.killer2);
    const std::vector<Picked> run = runPicker(PICK_FULL, int(c.hash));
    std::multiset<Move> got;
    for (Move m : movesOf(run)) got.insert(m & MOVE_MASK);
    EXPECT_EQ(got, std::multiset<Move>(all.begin(), all.end())) << c.why;
    if (c.hash && !isValidMoveWhite(c.hash)) {
      EXPECT_NE(run[0].move & MOVE_MASK, c.hash) << c.why;
    } else if (c.hash) {
      EXPECT_EQ(run[0].move, c.hash) << c.why;
    }
    for (Move k : {c.killer1, c.killer2}) {
      if (!k || k == c.hash) continue;
      const int at = indexOf(run, k);
      if (board.squares[moveTo(k)]) {
        ASSERT_GE(at, 0) << c.why;
        EXPECT_TRUE(run[at].stage == 2 || run[at].stage == 6) << c.why << ": returned as a capture";
      } else if (isValidMoveWhite(k)) {
        ASSERT_GE(at, 0) << c.why;
        EXPECT_TRUE(run[at].stage == 3 || run[at].stage == 4) << c.why;
      } else {
        EXPECT_LT(at, 0) << c.why;
      }
    }
  }
}

TEST_F(MovegenSearchTest, PickerTacticalModes) {
  ASSERT_TRUE(setFen(FULL_FEN));
  currentState->killer1 = uint16_t(mv("h1h5"));
  currentState->killer2 = 0;
  const Bitboard targets = bit(B3) | bit(D6);

  // Captures of the targets in value order, losing ones included, then the
  // quiet checks to squares outside the targets.
  std::vector<Picked> run = runPicker(PICK_TACTICAL, 0, targets);
  const char* const tactical[] = {"c2b3", "a2b3", "d3b3", "d3d6", "d3b5", "h1h8"};
  const int tacticalStages[] = {9, 9, 9, 9, 10, 10};
  ASSERT_EQ(run.size(), 7u);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(run[i].move & MOVE_MASK, mv(tactical[i])) << i;
    EXPECT_EQ(run[i].stage, tacticalStages[i]) << i;
  }
  EXPECT_EQ(run[6].stage, 10);

  // With a valid hash move first, and that move not repeated among the captures.
  run = runPicker(PICK_TACTICAL, int(mv("d3d6")), targets);
  ASSERT_EQ(run.size(), 7u);
  EXPECT_EQ(run[0].move, mv("d3d6"));
  EXPECT_EQ(run[0].stage, 8);
  EXPECT_EQ(countOf(run, mv("d3d6")), 1);

  // All captures, quiet checks, then gain moves at or above the threshold.
  gainTable[BELkon][E5 * 64 + G6] = 50;
  gainTable[BELkon][E5 * 64 + G4] = 9;
  gainTable[BELferz][D3 * 64 + H7] = 30;
  run = runPicker(PICK_TACTICAL_GAIN, int(mv("h1h5")), 0, 10);
  const char* const withGain[] = {"h1h5", "e5f7", "c2b3", "a2b3", "d3b3",
                                  "d3d6", "d3b5", "h1h8", "e5g6", "d3h7"};
  const int gainStages[] = {13, 14, 14, 14, 14, 14, 15, 15, 16, 16};
  ASSERT_EQ(run.size(), 11u);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(run[i].move & MOVE_MASK, mv(withGain[i])) << i;
    EXPECT_EQ(run[i].stage, gainStages[i]) << i;
  }
  EXPECT_EQ(run[8].move, mv("e5g6") | 50u << 16);
  EXPECT_EQ(run[10].stage, STAGE_GAIN);

  // Preset: the caller's list in its order.
  static MovePicker preset;
  preset.stage = PICK_PRESET;
  preset.badCount = 0;
  preset.index = 0;
  preset.hashMove = 0;
  preset.moves[0] = 0xFFFF0000u | mv("e1f1");
  preset.moves[1] = mv("a2a4");
  preset.moves[2] = 0;
  EXPECT_EQ(nextMoveWhite(preset), 0xFFFF0000u | mv("e1f1"));
  EXPECT_EQ(nextMoveWhite(preset), mv("a2a4"));
  EXPECT_EQ(nextMoveWhite(preset), 0u);
  EXPECT_EQ(preset.stage, PICK_PRESET);

  // A stage beyond the last returns nothing.
  preset.stage = 17;
  EXPECT_EQ(nextMoveWhite(preset), 0u);
}

// Full runs over the sample positions with hash moves and killers taken
// from this and other positions: every generated move comes exactly once (a hash
// move the validity test refuses, a king capture of a defended man, is
// dropped), nothing else comes, and the tactical modes hand out subsets.
TEST_F(MovegenSearchTest, PickerSweep) {
  TestRandom random(99);
  std::vector<Move> pool;
  int runs = 0;
  forEachSamplePosition(
      [&](const std::string&) {
        if (sideToMoveInCheck()) return;
        const std::vector<Move> all = pseudoLegalMoves();
        for (int trial = 0; trial < 3; ++trial) {
          const Move hash = trial == 0 || pool.empty() ? (all.empty() ? 0 : all[random.next() % all.size()])
                                                       : pool[random.next() % pool.size()];
          currentState->killer1 = pool.empty() ? 0 : uint16_t(pool[random.next() % pool.size()]);
          currentState->killer2 = pool.empty() ? 0 : uint16_t(pool[random.next() % pool.size()]);
          if (currentState->killer2 == currentState->killer1) currentState->killer2 = 0;
          std::multiset<Move> expected(all.begin(), all.end());
          if (expected.count(hash) && !isValidMove(hash)) expected.erase(hash);
          if (isValidMove(hash) && !expected.count(hash)) continue;  // a word with unused kind bits
          const std::vector<Picked> run = runPicker(PICK_FULL, int(hash));
          std::multiset<Move> got;
          for (Move m : movesOf(run)) got.insert(m & MOVE_MASK);
          ++runs;
          ASSERT_EQ(got, expected) << currentFen() << " hash " << text(hash) << " killers "
                                   << text(currentState->killer1) << " " << text(currentState->killer2);
          EXPECT_LE(run.back().stage, 7);

          std::multiset<Move> tactical;
          for (Move m : movesOf(runPicker(PICK_TACTICAL, int(hash), enemyMen())))
            tactical.insert(m & MOVE_MASK);
          for (Move m : movesOf(runPicker(PICK_TACTICAL_GAIN, int(hash), 0, -50)))
            tactical.insert(m & MOVE_MASK);
          for (Move m : tactical)
            EXPECT_TRUE(expected.count(m) || m == hash) << currentFen() << " " << text(m);
        }
        // Killers are plain or castling moves (the search keeps no others).
        for (int i = 0; i < 3 && !all.empty(); ++i) {
          const Move m = all[random.next() % all.size()];
          if (moveKind(m) <= int(MOVE_CASTLE) && !board.squares[moveTo(m)]) pool.push_back(m);
        }
      },
      1, 4);
  EXPECT_GT(runs, 500);
}

// ---------------------------------------------------------------------------
// The list sorts
// ---------------------------------------------------------------------------

TEST(MovegenSorts, SortMovesDescendingIsStable) {
  TestRandom random(5);
  for (int n = 0; n < 40; ++n) {
    std::vector<Move> list;
    for (int i = 0; i < n; ++i) list.push_back(Move(random.next() % 7) << 28 | Move(random.next() % 3));
    std::vector<Move> expected = list;
    std::stable_sort(expected.begin(), expected.end(), std::greater<Move>());
    list.push_back(0);
    sortMovesDescending(list.data(), list.data() + n);
    list.pop_back();
    EXPECT_EQ(list, expected);
  }
}

TEST(MovegenSorts, SortQuietsRemovesHashAndKillers) {
  TestRandom random(11);
  for (int n = 0; n < 60; ++n) {
    // Words with few distinct values, so that equal words and repeated
    // removals (at the end and inside) occur.
    std::vector<Move> list;
    for (int i = 0; i < n % 30; ++i)
      list.push_back(Move(random.next() % 4) << 16 | Move(random.next() % 2) << 15 |
                     Move(1 + random.next() % 6));
    const Move hash = 1 + random.next() % 6, k1 = 1 + random.next() % 6,
               k2 = n % 3 ? 1 + random.next() % 6 : 0;
    std::vector<Move> expected;
    for (Move m : list)
      if ((m & MOVE_MASK) != hash && (m & MOVE_MASK) != k1 && (m & MOVE_MASK) != k2) expected.push_back(m);
    std::stable_sort(expected.begin(), expected.end(), std::greater<Move>());
    const size_t size = list.size();
    list.push_back(0);
    list.push_back(0xDEADBEEF);  // beyond the 0 word: never touched
    sortQuiets(list.data(), list.data() + size, hash, k1, k2);
    EXPECT_EQ(list[size + 1], 0xDEADBEEFu);
    std::vector<Move> sorted(list.begin(), list.begin() + long(expected.size()));
    EXPECT_EQ(sorted, expected);
    for (size_t i = expected.size(); i <= size; ++i) EXPECT_EQ(list[i], 0u) << i;
  }
}

TEST(MovegenSorts, RankQuietsMatchesSortQuietsOnDistinctWords) {
  TestRandom random(17);
  for (int n = 0; n < 80; ++n) {
    // Distinct words: a history value (small or large, up to the top bit of
    // the word), maybe a check mark, and a different move in the low bits of
    // each; lengths around the multiples of 8.
    const int size = n % 41;
    const Move scale = n % 2 ? 1 : 16000;
    std::vector<Move> list;
    for (int i = 0; i < size; ++i)
      list.push_back(Move(random.next() % 5) * scale << 16 | Move(random.next() % 2) << 15 |
                     Move(1 + i * 37 % 4000));
    auto pick = [&]() {
      return size && random.next() % 4 ? list[random.next() % size] & MOVE_MASK : Move(0);
    };
    const Move hash = pick(), k1 = pick(), k2 = pick();
    std::vector<Move> expected = list;
    expected.push_back(0);
    sortQuiets(expected.data(), expected.data() + size, hash, k1, k2);
    std::vector<Move> source = list;
    source.resize(size + 8, 0xDEADBEEF);
    std::vector<Move> out(size + 2, 0xDEADBEEF);
    rankQuiets(source.data(), source.data() + size, out.data(), hash, k1, k2);
    const auto kept = std::find(expected.begin(), expected.end(), 0u) - expected.begin();
    EXPECT_EQ(std::vector<Move>(out.begin(), out.begin() + kept + 1),
              std::vector<Move>(expected.begin(), expected.begin() + kept + 1));
    EXPECT_EQ(out[size + 1], 0xDEADBEEFu);
  }
}

}  // namespace
