// The capture, quiet-move and evasion generators on small positions that
// show their order, ordering values and special cases.
#include "tests/movegen_test_util.h"

namespace {

using namespace mgtest;

class MovegenGenerators : public MovegenTest {};

std::vector<Move> whiteCaptures(Bitboard targets) {
  return listOf([&](Move* l) { return generateCapturesWhite(l, targets); });
}
std::vector<Move> whiteQuiets() {
  return listOf([](Move* l) { return generateQuietsWhite(l); });
}
std::vector<Move> whiteEvasions(Bitboard targets) {
  return listOf([&](Move* l) { return generateEvasionsWhite(l, targets); });
}

// The moves of a list that start on one square.
std::vector<Move> movesFrom(const std::vector<Move>& list, Square from) {
  std::vector<Move> out;
  for (Move m : list)
    if (moveFrom(m) == from) out.push_back(m);
  return out;
}

constexpr uint32_t H = 0x08000000;  // neutral history score in the upper half

TEST_F(MovegenGenerators, StartPositionQuietMovesInOrder) {
  setFen(START_FEN);
  std::vector<Move> expected;
  for (int file = 0; file < 8; ++file) {
    expected.push_back(word(A2 + file, A4 + file, MOVE_NORMAL, H));
    expected.push_back(word(A2 + file, A3 + file, MOVE_NORMAL, H));
  }
  const int knightMoves[4][2] = {{B1, A3}, {B1, C3}, {G1, F3}, {G1, H3}};
  for (const auto& m : knightMoves) expected.push_back(word(m[0], m[1], 0, H));
  EXPECT_EQ(whiteQuiets(), expected);
  EXPECT_TRUE(whiteCaptures(board.bitboards[CHE]).empty());
  EXPECT_TRUE(listOf([](Move* l) { return generateCaptures(l, ~Bitboard(0)); }).empty());
}

// e7-e8: the queen and the checking knight promotion are tactical, the rook
// and bishop promotions quiet; a knight promotion without check is quiet.
TEST_F(MovegenGenerators, PromotionSplitBetweenGenerators) {
  setFen("8/4P3/3k4/8/8/8/8/4K3 w - - 0 1");
  EXPECT_EQ(whiteCaptures(board.bitboards[CHE]),
            (std::vector<Move>{word(E7, E8, MOVE_PROMOTE_QUEEN, 0xD8000000),
                               word(E7, E8, MOVE_PROMOTE_KNIGHT, 0xC2000000)}));
  EXPECT_EQ(movesFrom(whiteQuiets(), E7),
            (std::vector<Move>{word(E7, E8, MOVE_PROMOTE_ROOK, H), word(E7, E8, MOVE_PROMOTE_BISHOP, H)}));

  setFen("8/4P3/k7/8/8/8/8/4K3 w - - 0 1");
  EXPECT_EQ(whiteCaptures(board.bitboards[CHE]),
            (std::vector<Move>{word(E7, E8, MOVE_PROMOTE_QUEEN, 0xD8000000)}));
  EXPECT_EQ(movesFrom(whiteQuiets(), E7),
            (std::vector<Move>{word(E7, E8, MOVE_PROMOTE_KNIGHT, H), word(E7, E8, MOVE_PROMOTE_ROOK, H),
                               word(E7, E8, MOVE_PROMOTE_BISHOP, H)}));
}

// b7-b8 before b7xa8, with the knight promotion right after the queen
// promotion to the square from which it checks.
TEST_F(MovegenGenerators, PromotionPushBeforeCaptures) {
  const Move pushQ = word(B7, B8, MOVE_PROMOTE_QUEEN, 0xD8000000);
  const Move takeQ = word(B7, A8, MOVE_PROMOTE_QUEEN, 0xF0200000);
  setFen("r6k/1P6/8/8/8/8/8/4K3 w - - 0 1");
  EXPECT_EQ(whiteCaptures(board.bitboards[CHE]), (std::vector<Move>{pushQ, takeQ}));

  setFen("r7/1P1k4/8/8/8/8/8/4K3 w - - 0 1");  // b8=N checks d7
  EXPECT_EQ(whiteCaptures(board.bitboards[CHE]),
            (std::vector<Move>{pushQ, word(B7, B8, MOVE_PROMOTE_KNIGHT, 0xC2000000), takeQ}));
  EXPECT_EQ(movesFrom(whiteQuiets(), B7),
            (std::vector<Move>{word(B7, B8, MOVE_PROMOTE_ROOK, H), word(B7, B8, MOVE_PROMOTE_BISHOP, H),
                               word(B7, A8, MOVE_PROMOTE_KNIGHT, H), word(B7, A8, MOVE_PROMOTE_ROOK, H),
                               word(B7, A8, MOVE_PROMOTE_BISHOP, H)}));

  setFen("r7/1Pk5/8/8/8/8/8/4K3 w - - 0 1");  // a8=N checks c7
  EXPECT_EQ(whiteCaptures(board.bitboards[CHE]),
            (std::vector<Move>{pushQ, takeQ, word(B7, A8, MOVE_PROMOTE_KNIGHT, 0xE2200000)}));
}

// En passant ignores the targets and pins; the pawn to the right of the
// square comes first. Unattacked targets leave only en passant and
// promotions.
TEST_F(MovegenGenerators, EnPassantAndTheAttackGate) {
  const Move fromE5 = word(E5, D6, MOVE_EN_PASSANT, 0xB0100000);
  setFen("4r1k1/8/8/3pP3/8/8/8/4K3 w - d6 0 1");  // e5 pinned on the e-file
  EXPECT_EQ(whiteCaptures(0), (std::vector<Move>{fromE5}));

  setFen("4k3/8/8/2PpP3/8/8/8/4K3 w - d6 0 1");
  EXPECT_EQ(whiteCaptures(board.bitboards[CHE]),
            (std::vector<Move>{fromE5, word(C5, D6, MOVE_EN_PASSANT, 0xB0100000)}));

  setFen("r3k3/1P6/8/3pP3/8/8/8/4K3 w - d6 0 1");
  EXPECT_EQ(whiteCaptures(bit(D5)),
            (std::vector<Move>{fromE5, word(B7, B8, MOVE_PROMOTE_QUEEN, 0xD8000000)}));
}

TEST_F(MovegenGenerators, CaptureValuesAndTargetSets) {
  setFen("3rk3/8/8/8/8/8/3n4/4K3 w - - 0 1");  // the knight is defended
  EXPECT_EQ(whiteCaptures(board.bitboards[CHE]), (std::vector<Move>{word(E1, D2, 0, 0xB3000000)}));

  setFen("4k3/8/8/2q1r3/3P4/8/8/6K1 w - - 0 1");
  EXPECT_EQ(whiteCaptures(bit(C5)), (std::vector<Move>{word(D4, C5, 0, 0xD0200000)}));
  EXPECT_EQ(whiteCaptures(board.bitboards[CHE]),
            (std::vector<Move>{word(D4, C5, 0, 0xD0200000), word(D4, E5, 0, 0xC8200000)}));
}

// Castling needs the two squares the king crosses free of attack; b1 is
// only required to be empty.
TEST_F(MovegenGenerators, CastlingSquares) {
  const Move shortCastle = 0x1106 | H, longCastle = 0x1102 | H;
  struct Case {
    const char* fen;
    bool shortOk, longOk;
  } cases[] = {
      {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", true, true},
      {"4kr2/8/8/8/8/8/8/R3K2R w KQ - 0 1", false, true},
      {"4k1r1/8/8/8/8/8/8/R3K2R w KQ - 0 1", false, true},
      {"1r2k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", true, true},
      {"2r1k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", true, false},
      {"3rk3/8/8/8/8/8/8/R3K2R w KQ - 0 1", true, false},
      {"4k3/8/8/8/8/8/8/RN2K1NR w KQ - 0 1", false, false},
      {"4k3/8/8/8/8/8/8/R3K2R w - - 0 1", false, false},
  };
  for (const Case& c : cases) {
    setFen(c.fen);
    const std::vector<Move> list = whiteQuiets();
    EXPECT_EQ(std::count(list.begin(), list.end(), shortCastle), c.shortOk ? 1 : 0) << c.fen;
    EXPECT_EQ(std::count(list.begin(), list.end(), longCastle), c.longOk ? 1 : 0) << c.fen;
  }
  setFen("r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1");
  const std::vector<Move> black = listOf([](Move* l) { return generateQuiets(l); });
  EXPECT_EQ(black[0], 0x1F3Eu | H);
  EXPECT_EQ(black[1], 0x1F3Au | H);
}

// Bit 15 marks a quiet move whose man attacks the enemy king from its new
// square; king moves, castling and discovered checks are never marked.
TEST_F(MovegenGenerators, CheckMarks) {
  setFen("8/8/8/4k3/8/8/8/R3K1N1 w Q - 0 1");
  const std::vector<Move> list = whiteQuiets();
  ASSERT_EQ(std::count(list.begin(), list.end(), Move(0x1102 | H)), 1);
  for (Move m : list) {
    const bool checks = m == word(G1, F3, 0, H | CHECK_MARK) || m == word(A1, A5, 0, H | CHECK_MARK);
    EXPECT_EQ((m & CHECK_MARK) != 0, checks) << std::hex << m;
  }
  setFen("4k3/8/8/8/8/4N3/8/4RK2 w - - 0 1");  // every knight move discovers the rook
  for (Move m : whiteQuiets()) EXPECT_EQ(m & CHECK_MARK, 0u) << std::hex << m;
}

// A rook on e8 and a bishop on b4 check the king on e1: only king moves,
// never along either line.
TEST_F(MovegenGenerators, DoubleCheckOnlyKingMoves) {
  setFen("4r1k1/8/8/8/1b6/8/8/4K3 w - - 0 1");
  EXPECT_EQ(whiteEvasions(~Bitboard(0)),
            (std::vector<Move>{word(E1, D1, 0, 0x07000000), word(E1, F1, 0, 0x07000000),
                               word(E1, F2, 0, 0x07000000)}));
}

// A pawn checker has no line through the king: the king may step straight
// away from it, but not from a bishop on the same square.
TEST_F(MovegenGenerators, PawnCheckerException) {
  const Move awayToF3 = word(E4, F3, 0, 0x07000000);
  setFen("8/8/8/3p4/4K3/8/8/7k w - - 0 1");
  std::vector<Move> list = whiteEvasions(~Bitboard(0));
  EXPECT_EQ(std::count(list.begin(), list.end(), awayToF3), 1);
  EXPECT_EQ(std::count(list.begin(), list.end(), word(E4, D5, 0, 0xAB000000)), 1);
  setFen("8/8/8/3b4/4K3/8/8/7k w - - 0 1");
  list = whiteEvasions(~Bitboard(0));
  EXPECT_EQ(std::count(list.begin(), list.end(), awayToF3), 0);
}

// The pawn that just advanced two squares checks c4: e5xd6 answers it.
TEST_F(MovegenGenerators, EnPassantEvasion) {
  setFen("4k3/8/8/3pP3/2K5/8/8/8 w - d6 0 1");
  const std::vector<Move> list = whiteEvasions(~Bitboard(0));
  EXPECT_EQ(std::count(list.begin(), list.end(), word(E5, D6, MOVE_EN_PASSANT, 0xB0100000)), 1);
  EXPECT_EQ(list.back(), word(E5, D6, MOVE_EN_PASSANT, 0xB0100000));
}

// A rook checks along the first rank: king moves (0x0700, no mark), then a
// knight and a pinned rook interpose (bit 15 set); the pinned rook is
// listed all the same. With the black men as targets only captures remain.
TEST_F(MovegenGenerators, InterpositionsAndCaptureOnlyTargets) {
  setFen("4k3/8/8/b7/8/4N3/3R4/r3K3 w - - 0 1");
  EXPECT_EQ(whiteEvasions(~Bitboard(0)),
            (std::vector<Move>{word(E1, E2, 0, 0x07000000), word(E1, F2, 0, 0x07000000),
                               word(E3, D1, 0, 0x05008000), word(D2, D1, 0, 0x03008000)}));

  setFen("4k3/8/8/8/8/1N6/8/r3K3 w - - 0 1");
  EXPECT_EQ(whiteEvasions(~Bitboard(0)),
            (std::vector<Move>{word(E1, D2, 0, 0x07000000), word(E1, E2, 0, 0x07000000),
                               word(E1, F2, 0, 0x07000000), word(B3, A1, 0, 0xC7200000),
                               word(B3, C1, 0, 0x05008000)}));
  EXPECT_EQ(whiteEvasions(board.bitboards[CHE]), (std::vector<Move>{word(B3, A1, 0, 0xC7200000)}));
}

// Capturing the checker on the last rank gives all four promotions, the
// queen one valued +0x20000000, the others with no value.
TEST_F(MovegenGenerators, PromotionCaptureOfTheChecker) {
  setFen("1r2k3/P7/8/8/8/8/8/1K6 w - - 0 1");
  EXPECT_EQ(
      whiteEvasions(~Bitboard(0)),
      (std::vector<Move>{word(B1, A1, 0, 0x07000000), word(B1, C1, 0, 0x07000000),
                         word(B1, A2, 0, 0x07000000), word(B1, C2, 0, 0x07000000),
                         word(A7, B8, MOVE_PROMOTE_QUEEN, 0xE8200000), word(A7, B8, MOVE_PROMOTE_KNIGHT, 0),
                         word(A7, B8, MOVE_PROMOTE_ROOK, 0), word(A7, B8, MOVE_PROMOTE_BISHOP, 0)}));
}

// Pushes between a checker and the king: single pushes (all four
// promotions from the seventh rank), then double pushes over an empty square.
TEST_F(MovegenGenerators, InterposingPawnPushes) {
  setFen("7k/8/8/q7/8/8/1PP5/4K3 w - - 0 1");  // between a5 and e1: b4, c3, d2
  std::vector<Move> pawnMoves;
  for (Move m : whiteEvasions(~Bitboard(0)))
    if (board.squares[moveFrom(m)] == BELpesh) pawnMoves.push_back(m);
  EXPECT_EQ(pawnMoves, (std::vector<Move>{word(C2, C3, 0, 0x06008000), word(B2, B4, 0, 0x06008000)}));

  setFen("K6r/1P6/8/8/8/8/8/7k w - - 0 1");
  EXPECT_EQ(
      movesFrom(whiteEvasions(~Bitboard(0)), B7),
      (std::vector<Move>{word(B7, B8, MOVE_PROMOTE_QUEEN, 0x06008000), word(B7, B8, MOVE_PROMOTE_KNIGHT, 0),
                         word(B7, B8, MOVE_PROMOTE_ROOK, 0), word(B7, B8, MOVE_PROMOTE_BISHOP, 0)}));
}

}  // namespace
