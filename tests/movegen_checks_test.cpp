// Quiet-check and positional-gain generators: worked examples, and sweeps
// over the sample positions (every listed check checks, no safe check of
// the listed kinds is missing; gain lists hold exactly the moves above the
// threshold, largest first).
#include <cstdio>
#include <map>

#include "tests/movegen_search_util.h"

namespace {

using namespace mgsearch;

// Copies the generated moves out of a static buffer that the next call overwrites, keeping their
// order and any repeats. The word at the returned end must be 0, the list's terminator.
std::vector<Move> checksOf(Bitboard leaveOut) {
  static Move list[MOVE_LIST_SIZE];
  Move* end = generateChecks(list, leaveOut);
  EXPECT_EQ(*end, 0u);
  return std::vector<Move>(list, end);
}

// Works like checksOf, but each returned word also carries its gain in the upper 16 bits, so
// callers compare whole words rather than bare moves.
std::vector<Move> gainsOf(int threshold) {
  static Move list[MOVE_LIST_SIZE];
  Move* end = generateGainMoves(list, threshold);
  EXPECT_EQ(*end, 0u);
  return std::vector<Move>(list, end);
}

std::vector<Move> words(std::initializer_list<const char*> moves) {
  std::vector<Move> v;
  for (const char* m : moves) v.push_back(mv(m));
  return v;
}

// expected is compared in the generator's own order, repeats included. nonCapturesOnly decides
// whether the enemy men are passed as the squares to leave out.
struct ChecksCase {
  const char* fen;
  bool nonCapturesOnly;
  std::vector<Move> expected;
  const char* why;
};

TEST_F(MovegenSearchTest, CheckExamples) {
  // In the first case the bishop on e4 uncovers the rook, so its 11 moves are listed as a
  // blocker's; c6 and g6 also attack e8 directly, so e4c6 and e4g6 come a second time. With
  // captures left out, e4c6 goes from both parts and e4g6 still stands twice.
  const ChecksCase cases[] = {
      {"4k3/8/2p5/8/4B3/8/8/K3R3 w - - 0 1", false,
       words({"e4b1", "e4h1", "e4c2", "e4g2", "e4d3", "e4f3", "e4d5", "e4f5", "e4c6", "e4g6", "e4h7", "e4c6",
              "e4g6"}),
       "a lone blocker of the rook lists every move, without exchange test; then its direct checks"},
      {"4k3/8/2p5/8/4B3/8/8/K3R3 w - - 0 1", true,
       words({"e4b1", "e4h1", "e4c2", "e4g2", "e4d3", "e4f3", "e4d5", "e4f5", "e4g6", "e4h7", "e4g6"}),
       "leaving out the black men drops the captures"},
      {"4k3/4p3/8/1N6/8/8/8/K7 w - - 0 1", false, words({"b5c7"}),
       "the checking square d6 is attacked by an unpinned pawn"},
      {"4k3/4p3/8/1N6/8/8/8/K3R3 w - - 0 1", false, words({"b5d6", "b5c7"}),
       "the pawn on e7 is pinned: d6 is safe and the exchange test accepts"},
      {"8/8/8/4k3/8/8/5P2/5R1K w - - 0 1", false, words({"f1e1", "f2f4"}),
       "double push supported by the rook behind it on the file"},
      {"8/8/8/4k3/8/8/5P2/7K w - - 0 1", false, words({}), "double push without support"},
      {"8/8/8/4k3/8/8/5PN1/7K w - - 0 1", false, words({"f2f4"}),
       "double push onto a square the knight covers"},
      {"8/8/8/4k3/8/5P2/8/5R1K w - - 0 1", false, words({"f1e1", "f3f4"}), "single push supported"},
      {"8/8/8/4k3/8/8/3P4/3R3K w - - 0 1", false, words({"d1e1", "d2d4"}),
       "push onto the other checking square"},
      {"8/8/8/4k3/8/5B2/5P2/5R1K w - - 0 1", false, words({"f1e1"}), "no double push over a man"},
      {"8/8/8/4k3/8/5n2/5P2/5R1K w - - 0 1", false, words({}),
       "the rook's checking square is covered by a knight"},
      {"4k3/8/8/8/8/8/4P3/4R2K w - - 0 1", false, words({}),
       "a pawn blocking on the king's file cannot uncover"},
      {"8/7k/8/8/2n5/3P4/2B5/K7 w - - 0 1", false, words({"d3d4", "d3c4"}),
       "a pawn blocker pushes or captures"},
      {"8/7k/8/8/2n5/3P4/2B5/K7 w - - 0 1", true, words({"d3d4"}), "a pawn blocker pushes"},
      {"8/8/8/8/8/8/8/R2K3k w - - 0 1", false, words({"d1c2", "d1d2", "d1e2"}),
       "a king blocker leaves the rank and the king's lines"},
      {"7k/8/8/8/8/1Q6/8/K7 w - - 0 1", false, words({"b3b2", "b3c3", "b3h3", "b3b8"}),
       "queen checks, except next to the king"},
  };
  for (const ChecksCase& c : cases) {
    // The generator works on the global board, so the position must be set up before checksOf
    // runs.
    ASSERT_TRUE(setFen(c.fen));
    const std::vector<Move> got = checksOf(c.nonCapturesOnly ? enemyMen() : 0);
    std::string gotText;
    for (Move m : got) gotText += text(m) + " ";
    EXPECT_EQ(got, c.expected) << c.fen << ": " << c.why << "\n got: " << gotText;
  }
}

// The same examples for black, mirrored (the lists are compared as sets:
// both colours take squares in rising order).
TEST_F(MovegenSearchTest, CheckExamplesMirrored) {
  const std::pair<const char*, std::vector<Move>> cases[] = {
      {"k3r3/8/8/4b3/8/2P5/8/4K3 b - - 0 1", words({"e5b8", "e5h8", "e5c7", "e5g7", "e5d6", "e5f6", "e5d4",
                                                    "e5f4", "e5c3", "e5g3", "e5h2", "e5c3", "e5g3"})},
      {"k7/8/8/8/1n6/8/4P3/4K3 b - - 0 1", words({"b4c2"})},
      {"k3r3/8/8/8/1n6/8/4P3/4K3 b - - 0 1", words({"b4d3", "b4c2"})},
      {"5r1k/5p1r/8/8/4K3/8/8/8 b - - 0 1", words({"f8e8", "h7h4", "f7f5"})},
      {"7k/5p1r/8/8/4K3/8/8/8 b - - 0 1", words({"h7h4"})},
  };
  for (const auto& [fen, expected] : cases) {
    ASSERT_TRUE(setFen(fen));
    // A multiset ignores order but still counts repeats: e5c3 and e5g3 must each be found twice in
    // the first case.
    std::multiset<Move> got, want(expected.begin(), expected.end());
    for (Move m : checksOf(0)) got.insert(m);
    EXPECT_EQ(got, want) << fen;
  }
}

// After the move, the side that moved checks the enemy king.
bool givesCheckAfter(Move m) {
  // Once the move is made the opponent is to move, so sideToMoveInCheck asks about the enemy king.
  // The move is taken back before returning, because callers go on looping over moves of the same
  // position.
  makeAndRefresh(m);
  const bool check = sideToMoveInCheck();
  unmakeMove(m);
  return check;
}

// Our man on `from` blocks one of our sliders from the enemy king and
// moving to `to` keeps it on that line.
bool staysOnBlockedLine(Square from, Square to, Square king) {
  const Bitboard blockers =
      board.side == WHITE ? currentState->blackKingBlockers : currentState->whiteKingBlockers;
  // All three pairs must share one kind of line. With a bishop on c2, a pawn on d3 and the king on
  // h7, d3-e4 stays on the diagonal and uncovers nothing, while d3-d4 leaves it.
  return (blockers & bit(from)) && lineKind[from][king] != LINE_NONE &&
         lineKind[to][king] == lineKind[from][king] && lineKind[from][to] == lineKind[from][king];
}

// Tests both directions: first that each listed move is pseudo-legal and checks, then that the
// quiet list agrees with rules worked out here independently for each quiet checking move.
TEST_F(MovegenSearchTest, ChecksSweep) {
  std::map<std::string, int> tally;
  forEachSamplePosition([&](const std::string&) {
    // Leaves only this sample; the sweep carries on with the next one.
    if (sideToMoveInCheck()) return;
    const bool white = board.side == WHITE;
    const Square king = white ? board.blackKingSquare : board.whiteKingSquare;
    const std::vector<Move> pseudo = pseudoLegalMoves();
    const std::set<Move> pseudoSet(pseudo.begin(), pseudo.end());

    // Every listed move is a pseudo-legal move and checks, unless it is a
    // blocker that stays on the line it blocks.
    const std::vector<Move> all = checksOf(0), quiet = checksOf(enemyMen());
    for (Move m : all) {
      // Only the from and to squares, the low 12 bits, may be set. That also lets the word be
      // looked up unchanged among the pseudo-legal moves.
      ASSERT_EQ(m & ~0xFFFu, 0u) << currentFen() << " " << text(m);
      ASSERT_TRUE(pseudoSet.count(m)) << currentFen() << " " << text(m);
      if (givesCheckAfter(m)) {
        ++tally["listed, checks"];
      } else {
        EXPECT_TRUE(staysOnBlockedLine(moveFrom(m), moveTo(m), king)) << currentFen() << " " << text(m);
        ++tally["listed, stays on the blocked line"];
      }
    }
    for (Move m : quiet) EXPECT_EQ(board.squares[moveTo(m)], 0) << currentFen() << " " << text(m);

    // Every quiet check of the listed kinds is there.
    const std::set<Move> quietSet(quiet.begin(), quiet.end());
    // This mask serves twice: one of our men in it can give a discovered check, and an enemy pawn
    // or knight in it is pinned, so it is not counted below as guarding a square.
    const Bitboard blockers = white ? currentState->blackKingBlockers : currentState->whiteKingBlockers;
    const Bitboard enemyPawns = board.bitboards[white ? CHEpesh : BELpesh] & ~blockers;
    const Bitboard enemyKnights = board.bitboards[white ? CHEkon : BELkon] & ~blockers;
    const Bitboard ourAttacks = white ? currentState->whiteAttacks : currentState->blackAttacks;
    const int up = white ? 8 : -8;
    for (Move m : pseudo) {
      const Square from = moveFrom(m), to = moveTo(m);
      // Captures, castling, promotions and en passant are passed over here; listed captures have
      // only been tested by the first loop.
      if (moveKind(m) != MOVE_NORMAL || board.squares[to] || !givesCheckAfter(m)) continue;
      const int man = board.squares[from] & 7;
      // Rank counted from the mover's own side, so a pawn starts on 1 for both colours: e7 for
      // black gives 7 - 6 = 1.
      const int relRank = white ? rankOf(from) : 7 - rankOf(from);
      bool expected;
      const char* kind;
      if (blockers & bit(from)) {
        kind = "discovered";
        // A pawn on the king's file would still block it after a push, and one on relative rank 6
        // would promote, so neither is expected. A BELferz blocker is not expected at all.
        expected = man != BELferz &&
                   (man != BELpesh || (relRank >= 1 && relRank <= 5 && fileOf(from) != fileOf(king)));
      } else if (man == BELpesh) {
        kind = "pawn push";
        // For f2-f4 this is f3, the square passed over, which must be empty; for f3-f4 it is f3
        // itself, the pawn's own square.
        const Square single = to - up;
        const Bitboard heavies =
            board.bitboards[(white ? 0 : 8) + BELlad] | board.bitboards[(white ? 0 : 8) + BELferz];
        // The pushed pawn needs support: its target is already attacked by our side, or a heavy
        // man sees the pawn along the file. With the rook on f1, f2-f4 qualifies although the pawn
        // still hides f4 from the rook.
        expected = ((ourAttacks & bit(to)) || (fileAttacksOf(from, board.occupiedFiles) & heavies)) &&
                   exchangeTest(m) && (single == from || board.squares[single] == 0);
      } else {
        kind = "direct";
        // Looks backwards from the target: a white pawn on d6 would attack c7 and e7, which are
        // just the squares from which a black pawn guards d6.
        const Bitboard pawnSquares = white ? whitePawnAttacks[to] : blackPawnAttacks[to];
        const bool pawnSafe = !(pawnSquares & enemyPawns);
        const bool knightSafe = !(knightAttacks[to] & enemyKnights);
        // A guarding knight rules out the check except for BELkon, BELsvet and BELtem, which leave
        // that to the exchange test. An unpinned guarding pawn rules it out for every man.
        expected =
            pawnSafe && (man == BELkon || man == BELsvet || man == BELtem || knightSafe) && exchangeTest(m);
      }
      if (expected) {
        EXPECT_TRUE(quietSet.count(m)) << currentFen() << " " << text(m) << " (" << kind << ")";
        ++tally[std::string("quiet check listed: ") + kind];
      } else {
        // Checks outside the rules must be absent too, so a generator that lists too much fails as
        // well.
        EXPECT_FALSE(quietSet.count(m)) << currentFen() << " " << text(m) << " (" << kind << ")";
        ++tally[std::string("quiet check left out: ") + kind];
      }
    }
  });
  // The tallies show how often each kind came up in the samples; a kind that never occurred has no
  // line.
  for (const auto& [what, count] : tally) std::printf("  %6d %s\n", count, what.c_str());
}

// ---------------------------------------------------------------------------
// Positional-gain moves
// ---------------------------------------------------------------------------

TEST_F(MovegenSearchTest, GainMovesExamples) {
  ASSERT_TRUE(setFen("4k3/8/8/8/8/8/4P3/4K1N1 w - - 0 1"));
  EXPECT_TRUE(gainsOf(1).empty()) << "every entry is 0";
  EXPECT_EQ(gainsOf(0).size(), 8u);  // e2-e3, e2-e4, g1-f3, g1-h3, e1-d1, e1-d2, e1-f1, e1-f2
  // The second index is from * 64 + to, the same value as the low 12 bits of the move word.
  gainTable[BELpesh][E2 * 64 + E4] = 40;
  gainTable[BELpesh][E2 * 64 + E3] = 40;
  gainTable[BELkon][G1 * 64 + F3] = 55;
  gainTable[BELkor][E1 * 64 + D1] = -5;
  // The threshold is inclusive, so 41 drops both pawn moves with gain 40 and the next call with 40
  // brings them back.
  EXPECT_EQ(gainsOf(41), std::vector<Move>({mv("g1f3") | 55u << 16}));
  // Equal gains: the higher move word first.
  EXPECT_EQ(gainsOf(40),
            std::vector<Move>({mv("g1f3") | 55u << 16, mv("e2e4") | 40u << 16, mv("e2e3") | 40u << 16}));
  // A negative gain is stored as its 16-bit two's complement and sorts first.
  const std::vector<Move> withNegative = gainsOf(-5);
  ASSERT_FALSE(withNegative.empty());
  // -5 becomes 0xFFFB in the upper half, which as an unsigned word is larger than the 55 of g1f3.
  EXPECT_EQ(withNegative.front(), mv("e1d1") | 0xFFFBu << 16);
  // The threshold itself is compared as a signed number: e1d1 sorts first as a word, yet its gain
  // of -5 is below 56.
  EXPECT_TRUE(gainsOf(56).empty());
}

TEST_F(MovegenSearchTest, GainMovesSweep) {
  // A fixed seed gives the same tables and thresholds on each run.
  TestRandom random(7);
  forEachSamplePosition(
      [&](const std::string&) {
        if (sideToMoveInCheck()) return;
        for (auto& row : gainTable)
          for (auto& g : row) g = int16_t(int(random.next() % 201) - 100);
        // Thresholds run from -60 to 60 inside gains of -100 to 100, so negative gains are both
        // kept and dropped.
        const int threshold = int(random.next() % 121) - 60;
        // Expected: the plain quiet moves (no castling, no promotion) with gain >= threshold.
        std::multiset<Move> expected;
        for (Move m : pseudoLegalMoves()) {
          if (moveKind(m) != MOVE_NORMAL || board.squares[moveTo(m)]) continue;
          // The row is the man's full code, colour included, unlike the & 7 used in the checks
          // sweep.
          const int g = gainTable[board.squares[moveFrom(m)]][m & 0xFFF];
          if (g >= threshold) expected.insert(m | uint32_t(uint16_t(g)) << 16);
        }
        const std::vector<Move> got = gainsOf(threshold);
        // Contents are compared without regard to order, repeats counted; the next line tests the
        // order, by gain and then by move bits.
        EXPECT_EQ(std::multiset<Move>(got.begin(), got.end()), expected) << currentFen();
        EXPECT_TRUE(std::is_sorted(got.begin(), got.end(), std::greater<Move>())) << currentFen();
      },
      1, 6);
}

}  // namespace
