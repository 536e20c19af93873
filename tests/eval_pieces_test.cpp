// Piece terms and king safety, checked as whole piece-term sums of small
// positions worked out by hand (the comments list every non-zero term), and
// the attack, checker and blocker sets the full evaluation fills.
#include <cstdio>

#include "tests/eval_test_util.h"

using namespace evaltest;

namespace {

PackedScore pieceTermsOf(const std::string& fen) {
  setFenEvaluated(fen);
  EvalBreakdown b;
  explainEvaluation(b);
  return b.pieces;
}

std::string show(PackedScore s) {
  char text[32];
  std::snprintf(text, sizeof text, "(%d, %d)", openingOf(s), endgameOf(s));
  return text;
}

struct Case {
  const char* fen;
  PackedScore expected;
  const char* what;
};

// Each case and its colour mirror (which must give the negated sum).
void checkCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + c.fen);
    EXPECT_EQ(show(pieceTermsOf(c.fen)), show(c.expected));
    EXPECT_EQ(show(pieceTermsOf(mirrorFen(c.fen))), show(-c.expected));
  }
}

class PieceTermsTest : public EvalTest {};

}  // namespace

TEST_F(PieceTermsTest, TrappedBishop) {
  checkCases({
      // Ba7: mobility b8 (5,5); b6 is guarded by c7, so neither the pawn
      // attack nor the loose-pawn bonus; dark weight b6 2 + c7 2, halved:
      // -(2,2); trapped by b6 and c7: -(80,80).
      {"4k3/B1p5/1p6/8/8/8/8/3K4 w - - 0 1", packScore(-77, -77), "a7 with b6 and c7"},
      // Only b6: mobility (5,5), safe pawn attacked (3,4), loose dark pawn
      // behind (0,2), weight -(1,1), trapped -(40,40).
      {"4k3/B7/1p6/8/8/8/8/3K4 w - - 0 1", packScore(-33, -30), "a7 with b6 only"},
  });
}

TEST_F(PieceTermsTest, RookFileAndMobility) {
  checkCases({
      // Re1 facing Ke8 on the open file: mobility d1, c1 (own king counts),
      // f1-h1, e2-e8 = 12 x (2,3); attacks d1 next to its king (3,1); open
      // file (23,16) with the king ahead (15,0). Its attack on e7 next to the
      // king and the black shelter do not count without a white queen.
      {"4k3/8/8/8/8/8/8/2K1R3 b - - 0 1", packScore(65, 53), "open file facing the king"},
      // A black pawn on e6: mobility 10 x (2,3); own king zone (3,1);
      // blocker e6 between rook and king (2,5); safe pawn attacked (2,3);
      // half-open file with an unsupported pawn (8,11); king ahead (15,0).
      {"4k3/8/4p3/8/8/8/8/2K1R3 w - - 0 1", packScore(50, 50), "half-open file"},
  });
}

TEST_F(PieceTermsTest, ThreatsAgainstTwoPieces) {
  checkCases({
      // Nd5 and Ne5, each attacked by a pawn: per knight mobility 4 x (6,8),
      // a safe pawn attacked (3,4), attacked by a pawn -(5,7); no outpost
      // (c6 and f6 stand beside and above); two threats against white, none
      // against black: -(15,25).
      {"6k1/8/2p2p2/3NN3/8/8/8/1K6 w - - 0 1", packScore(29, 33), "two knights under pawn attack"},
  });
}

TEST_F(PieceTermsTest, KnightOutpost) {
  checkCases({
      // Ne5 defended by d4, reaching the king's neighbourhood: mobility
      // 4 x (6,8), outpost (11,13) + (3,3) on the e-file; the passer d4 has
      // the square ahead empty (1,2).
      {"8/6k1/8/4N3/3P4/8/8/2K5 w - - 0 1", packScore(39, 50), "defended, reaching the king"},
      // Defended but reaching nothing: (4,6) instead.
      {"k7/8/8/4N3/3P4/8/8/2K5 w - - 0 1", packScore(29, 40), "defended, reaching nothing"},
      // Undefended: (2,3).
      {"8/6k1/8/4N3/8/8/8/2K5 w - - 0 1", packScore(26, 35), "undefended"},
  });
}

TEST_F(PieceTermsTest, TrappedRook) {
  checkCases({
      // Rh1 shut in by Kg1 with the h2 pawn in front (rank index 1): -(50,0);
      // mobility g1 (2,3) and h2 next to its king (3,1).
      {"6k1/8/8/8/8/8/7P/6KR w - - 0 1", packScore(-45, 4), "king g1, rook h1"},
  });
  // With two shut-in rooks white takes the lowest (a1, pawn a3: -(40,0)) and
  // black the highest (b8, pawn b7: +(50,0) instead of the mirrored +(40,0)),
  // so this pair of mirror positions is out of balance by (10,0).
  const char* fen = "6k1/8/8/8/8/P7/1P6/RRK5 w - - 0 1";
  const PackedScore white = pieceTermsOf(fen), black = pieceTermsOf(mirrorFen(fen));
  EXPECT_EQ(white + black, packScore(10, 0));
}

// Queen mobility leaves out squares of own men and squares attacked by enemy
// pawns; with a queen the enemy king's shelter and zone attack count.
TEST_F(PieceTermsTest, QueenMobilityAndKingAttack) {
  const char* fen = "k7/8/2p5/8/3QN3/8/8/7K w - - 0 1";
  setFenEvaluated(fen);
  const PawnEntry* entry = probePawnHash();
  const PackedScore blackShelter = entry->blackShelter;
  // Qd4 reaches 24 squares, less e4 (own knight) and d5 (c6 guards it):
  // 22 x (2,2); g1 next to its king (5,2). Ne4: mobility 4 x (6,8),
  // undefended outpost (2,3). King attack: one attacker of weight 40 on the
  // a8 king's zone, 40 x 1 / 8 = (5,0), plus black's shelter (the mirror is
  // charged white's).
  checkCases({{fen, packScore(80, 81) + blackShelter, "queen and knight"}});
}

// The blocker set holds the single man between a slider and the enemy king,
// with its pinner; a checking slider adds the empty squares in between (the
// plain attack pass leaves them out).
TEST_F(PieceTermsTest, BlockersAndPinners) {
  setFenEvaluated("4k3/8/8/4n3/8/8/8/2K1R3 w - - 0 1");
  EXPECT_EQ(currentState->blackKingBlockers, bit(E5));
  EXPECT_EQ(pinnerSquare[E5], E1);
  setFenEvaluated("4k3/8/8/8/8/8/8/2K1R3 b - - 0 1");
  const Bitboard between = bit(E2) | bit(E3) | bit(E4) | bit(E5) | bit(E6) | bit(E7);
  EXPECT_EQ(currentState->blackKingBlockers, between);
  EXPECT_EQ(currentState->blackKingCheckers, bit(E1));
  EXPECT_EQ(pinnerSquare[E2], E1);
  computeAttacks();
  EXPECT_EQ(currentState->blackKingBlockers, 0u);
  // Black's queen behind a white bishop on the diagonal to the white king.
  setFenEvaluated("4k3/8/8/8/q7/8/2B5/3K4 b - - 0 1");
  EXPECT_EQ(currentState->whiteKingBlockers, bit(C2));
  EXPECT_EQ(pinnerSquare[C2], A4);
}

// A checking slider of each kind and line: the full evaluation records the
// checker and puts the empty squares between it and the king (its line only)
// in the blocker set, the first of them with the slider as its pinner; the
// attack pass finds the same checker and no blockers.
TEST_F(PieceTermsTest, CheckingSliderOfEachLine) {
  struct CheckCase {
    const char* fen;
    Square slider;
    Bitboard between;
  };
  const CheckCase cases[] = {
      {"R3k3/8/8/8/8/8/8/4K3 b - - 0 1", A8, bit(B8) | bit(C8) | bit(D8)},  // rook, rank
      {"4k3/8/8/8/B7/8/8/4K3 b - - 0 1", A4, bit(B5) | bit(C6) | bit(D7)},  // bishop, a4-e8
      {"8/8/8/8/3k4/8/8/K5B1 b - - 0 1", G1, bit(F2) | bit(E3)},            // bishop, g1-a7
      {"4k3/8/8/7Q/8/8/8/4K3 b - - 0 1", H5, bit(G6) | bit(F7)},            // queen, diagonal
      {"Q3k3/8/8/8/8/8/8/4K3 b - - 0 1", A8, bit(B8) | bit(C8) | bit(D8)},  // queen, rank
      {"4k3/8/8/8/8/8/8/4QK2 b - - 0 1", E1,
       bit(E2) | bit(E3) | bit(E4) | bit(E5) | bit(E6) | bit(E7)},  // queen, file
      {"4k3/3Q4/8/8/8/8/8/4K3 b - - 0 1", D7, 0},                   // queen, touching
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.fen);
    setFenEvaluated(c.fen);
    EXPECT_EQ(currentState->blackKingCheckers, bit(c.slider));
    EXPECT_EQ(currentState->blackKingBlockers, c.between);
    if (c.between) {
      EXPECT_EQ(pinnerSquare[lowestBit(c.between)], c.slider);
    }
    computeAttacks();
    EXPECT_EQ(currentState->blackKingCheckers, bit(c.slider));
    EXPECT_EQ(currentState->blackKingBlockers, 0u);
  }
}

// The full evaluation's attack and checker sets are those of the plain attack
// pass; their blocker sets and pinners agree on the occupied squares.
TEST_F(PieceTermsTest, AttackSetsAgreeWithTheAttackPass) {
  for (const std::string& fen : testPositions()) {
    SCOPED_TRACE(fen);
    setFenEvaluated(fen);
    const PositionState full = *currentState;
    uint8_t fullPinners[64];
    std::memcpy(fullPinners, pinnerSquare, sizeof fullPinners);
    computeAttacks();
    const PositionState& plain = *currentState;
    EXPECT_EQ(full.whiteAttacks, plain.whiteAttacks);
    EXPECT_EQ(full.blackAttacks, plain.blackAttacks);
    EXPECT_EQ(full.whiteKingCheckers, plain.whiteKingCheckers);
    EXPECT_EQ(full.blackKingCheckers, plain.blackKingCheckers);
    EXPECT_EQ(full.whiteKingBlockers & board.occupied, plain.whiteKingBlockers & board.occupied);
    EXPECT_EQ(full.blackKingBlockers & board.occupied, plain.blackKingBlockers & board.occupied);
    for (Bitboard b = (plain.whiteKingBlockers | plain.blackKingBlockers) & board.occupied; b; b &= b - 1)
      EXPECT_EQ(fullPinners[lowestBit(b)], pinnerSquare[lowestBit(b)]) << "blocker " << lowestBit(b);
  }
}
