// The attack pass (attack, checker and blocker sets, pinner squares) and
// move text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "board/board.h"
#include "tests/board_test_util.h"

using namespace boardtest;

namespace {

class AttacksTest : public BoardTest {};

// Squares a man on s attacks, by walking the board square by square.
Bitboard slowAttacks(Square s) {
  const int code = board.squares[s], type = code & 7;
  const bool white = code < 8;
  static const int knight[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
  static const int king[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
  auto step = [s](int df, int dr) -> Bitboard {
    const int f = fileOf(s) + df, r = rankOf(s) + dr;
    return f >= 0 && f < 8 && r >= 0 && r < 8 ? bit(r * 8 + f) : 0;
  };
  auto slide = [s](int df, int dr) {
    Bitboard a = 0;
    for (int f = fileOf(s) + df, r = rankOf(s) + dr; f >= 0 && f < 8 && r >= 0 && r < 8; f += df, r += dr) {
      a |= bit(r * 8 + f);
      if (board.squares[r * 8 + f]) break;
    }
    return a;
  };
  Bitboard a = 0;
  if (type == BELpesh) return step(-1, white ? 1 : -1) | step(1, white ? 1 : -1);
  if (type == BELkon)
    for (const auto& d : knight) a |= step(d[0], d[1]);
  if (type == BELkor)
    for (const auto& d : king) a |= step(d[0], d[1]);
  const bool diagonal = type == BELsvet || type == BELtem || type == BELferz;
  const bool straight = type == BELlad || type == BELferz;
  for (const auto& d : king) {
    const bool isDiagonal = d[0] && d[1];
    if ((isDiagonal && diagonal) || (!isDiagonal && straight)) a |= slide(d[0], d[1]);
  }
  return a;
}

// The attack pass's results for side `white`, recomputed square by square:
// attacked squares, checkers of the enemy king, and the single men between
// a non-checking slider and the enemy king on a line it moves along.
struct SlowSets {
  Bitboard attacks = 0, checkers = 0, blockers = 0;
  uint8_t pinner[64] = {};
};

SlowSets slowSets(bool white) {
  SlowSets r;
  const Square king = white ? board.blackKingSquare : board.whiteKingSquare;
  for (Square s = 0; s < 64; ++s) {
    const int code = board.squares[s];
    if (!code || (code < 8) != white) continue;
    const Bitboard a = slowAttacks(s);
    r.attacks |= a;
    if (a & bit(king)) {
      r.checkers |= bit(s);
      continue;
    }
    const int type = code & 7, line = lineKind[s][king];
    const bool diagonal = (type == BELsvet || type == BELtem || type == BELferz) && line <= LINE_A1H8;
    const bool straight = (type == BELlad || type == BELferz) && (line == LINE_RANK || line == LINE_FILE);
    if (!diagonal && !straight) continue;
    const Bitboard between = evasionTargets[king][s] & ~bit(s) & board.occupied;
    if (popCount(between) == 1) {
      r.blockers |= between;
      r.pinner[lowestBit(between)] = uint8_t(s);
    }
  }
  return r;
}

void expectAttackPass() {
  std::memset(pinnerSquare, 0xEE, sizeof pinnerSquare);
  computeAttacks();
  const SlowSets w = slowSets(true), b = slowSets(false);
  const PositionState* st = currentState;
  EXPECT_EQ(st->whiteAttacks, w.attacks);
  EXPECT_EQ(st->blackAttacks, b.attacks);
  EXPECT_EQ(st->blackKingCheckers, w.checkers);
  EXPECT_EQ(st->whiteKingCheckers, b.checkers);
  EXPECT_EQ(st->blackKingBlockers, w.blockers);
  EXPECT_EQ(st->whiteKingBlockers, b.blockers);
  // White's sliders are done first, so a square that blocks for both
  // kings keeps the black slider.
  for (Square s = 0; s < 64; ++s) {
    if (b.blockers & bit(s))
      EXPECT_EQ(pinnerSquare[s], b.pinner[s]) << s;
    else if (w.blockers & bit(s))
      EXPECT_EQ(pinnerSquare[s], w.pinner[s]) << s;
    else
      EXPECT_EQ(pinnerSquare[s], 0xEE) << s;
  }
}

TEST_F(AttacksTest, FixedPositions) {
  // Three men pinned against the white king by rook, bishop and queen.
  setFen("4k3/4r3/8/8/1b5q/8/3PNP2/4K3 w - - 0 1");
  std::memset(pinnerSquare, 0, sizeof pinnerSquare);
  computeAttacks();
  EXPECT_EQ(currentState->whiteKingBlockers, squareSet({D2, E2, F2}));
  EXPECT_EQ(pinnerSquare[D2], B4);
  EXPECT_EQ(pinnerSquare[E2], E7);
  EXPECT_EQ(pinnerSquare[F2], H4);
  EXPECT_EQ(currentState->blackKingBlockers, 0u);
  EXPECT_EQ(currentState->whiteKingCheckers, 0u);
  expectAttackPass();

  // Knight, pawn and rook checks; a checking rook adds no blockers.
  setFen("4k3/4r3/8/8/8/3n4/3p4/4K3 w - - 0 1");
  computeAttacks();
  EXPECT_EQ(currentState->whiteKingCheckers, squareSet({D3, D2, E7}));
  EXPECT_EQ(currentState->whiteKingBlockers, 0u);
  expectAttackPass();

  // A queen pin along a rank; a bishop with two men in between adds nothing;
  // a man of the slider's own colour blocks a discovered check.
  setFen("R2N4/8/8/8/Q2n3k/6N1/5p2/K3B3 w - - 0 1");
  expectAttackPass();
  EXPECT_EQ(currentState->blackKingBlockers, bit(D4));
  EXPECT_EQ(pinnerSquare[D4], A4);
  setFen("R2N3k/8/8/8/8/8/8/K7 w - - 0 1");
  expectAttackPass();
  EXPECT_EQ(currentState->blackKingBlockers, bit(D8));
  EXPECT_EQ(pinnerSquare[D8], A8);

  // Touching kings check each other.
  setFen("8/8/8/8/8/4k3/8/4K3 w - - 0 1");
  makeMoveWhite(mv(E1, E2));
  computeAttacks();
  EXPECT_EQ(currentState->blackKingCheckers, bit(E2));
  EXPECT_EQ(currentState->whiteKingCheckers, bit(E3));

  // The start position: ranks 1 to 3 but the corners.
  setFen(START_FEN);
  expectAttackPass();
  EXPECT_EQ(currentState->whiteAttacks, rankMask[2] | ((rankMask[1] | rankMask[0]) & ~squareSet({A1, H1})));
  EXPECT_EQ(currentState->blackAttacks, rankMask[5] | ((rankMask[6] | rankMask[7]) & ~squareSet({A8, H8})));
}

// The pass against the square-by-square count along random games.
TEST_F(AttacksTest, RandomPositionsMatchSlowCount) {
  const char* fens[] = {
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
      "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
  };
  TestRandom r(4242);
  Move list[256];
  for (int game = 0; game < 120; ++game) {
    setFen(fens[game % 3]);
    for (int ply = 0; ply < 40; ++ply) {
      const int n = testMoves(list);
      if (n == 0) break;
      makeMove(list[r.next() % n]);
      expectAttackPass();
      if (HasFailure()) return;
    }
  }
}

TEST(MoveTextTest, Texts) {
  char buf[8];
  const struct {
    Move move;
    const char* text;
  } cases[] = {
      {0, "NULL"},
      {CHECK_MARK, "NULL"},
      {405, "g1f3"},
      {405 | (1234u << 16), "g1f3"},
      {makeMoveWord(E7, E8, MOVE_PROMOTE_QUEEN), "e7e8q"},
      {makeMoveWord(B2, A1, MOVE_PROMOTE_KNIGHT), "b2a1n"},
      {makeMoveWord(H7, H8, MOVE_PROMOTE_BISHOP), "h7h8b"},
      {makeMoveWord(A7, A8, MOVE_PROMOTE_ROOK), "a7a8r"},
      {makeMoveWord(E1, G1, MOVE_CASTLE), "e1g1"},
      {makeMoveWord(E5, D6, MOVE_EN_PASSANT), "e5d6"},
      {makeMoveWord(A1, A2), "a1a2"},
      {makeMoveWord(H8, A1), "h8a1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(moveText(c.move, buf), buf);
    EXPECT_STREQ(buf, c.text) << c.move;
  }
}

}  // namespace
