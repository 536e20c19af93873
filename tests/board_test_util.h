// Shared set-up for the board tests: tables built once per process, an exit
// hook that turns a fatal diagnostic into an exception, and a fixture that
// fills the piece-square table with random values so `pst` is checked too.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "board/board.h"
#include "tests/gtest_support.h"
#include "tests/test_support.h"

namespace boardtest {

using testsupport::ProgramEnd;
using testsupport::setFen;
using testsupport::startEngineOnce;
using testsupport::TestRandom;
using testsupport::throwingExit;

// Tables built, the attack pass as set-up evaluation, exits intercepted,
// random piece-square values; everything restored afterwards.
class BoardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    startEngineOnce();
    std::memcpy(savedPst, pieceSquareTable, sizeof savedPst);
    hooks.save();
    periodicCheckHook = nullptr;
    setupEvaluateHook = computeAttacks;
    exitHook = throwingExit;
    TestRandom r(0x9E3779B97F4A7C15ULL);
    for (auto& row : pieceSquareTable)
      for (auto& v : row) v = PackedScore(uint32_t(r.next()));
  }
  void TearDown() override {
    std::memcpy(pieceSquareTable, savedPst, sizeof savedPst);
    hooks.restore();
  }

  PackedScore savedPst[16][64];
  testsupport::SavedHooks hooks;
};

inline Bitboard squareSet(std::initializer_list<Square> squares) {
  Bitboard b = 0;
  for (Square s : squares) b |= bit(s);
  return b;
}

}  // namespace boardtest

namespace boardtest {

// Key, pawn key, material and piece-square sum of the board by their
// definitions, from `squares`, `side` and the current record's rok and ep.
struct Derived {
  uint64_t key, pawnKey;
  uint32_t material;
  PackedScore pst;
};

inline Derived derive() {
  Derived d{0, PAWN_KEY_SEED, 0, 0};
  for (Square s = 0; s < 64; ++s) {
    const int c = board.squares[s];
    if (!c) continue;
    d.key ^= pieceKeys[c][s];
    if ((c & 7) == BELpesh || (c & 7) == BELkor) d.pawnKey ^= pieceKeys[c][s];
    d.material += materialDelta[c];
    d.pst = packedAdd(d.pst, pieceSquareTable[c][s]);
  }
  d.key ^= castleKeys[currentState->rok];
  d.pawnKey ^= castleKeys[currentState->rok];
  if (currentState->ep) d.key ^= epKeys[currentState->ep & 7];
  if (board.side == WHITE) d.key ^= sideKey;
  return d;
}

// Field-by-field equality of two boards (padding ignored).
inline bool sameBoard(const Board& a, const Board& b) {
  return !std::memcmp(a.squares, b.squares, sizeof a.squares) &&
         !std::memcmp(a.bitboards, b.bitboards, sizeof a.bitboards) && a.occupied == b.occupied &&
         a.occupiedFiles == b.occupiedFiles && a.occupiedA8H1 == b.occupiedA8H1 &&
         a.occupiedA1H8 == b.occupiedA1H8 && a.side == b.side && a.whiteKingSquare == b.whiteKingSquare &&
         a.blackKingSquare == b.blackKingSquare;
}

// Every Board field agrees with `squares`.
inline void expectBoardConsistent() {
  Bitboard bb[16] = {};
  Bitboard files = 0, a8h1 = 0, a1h8 = 0;
  for (Square s = 0; s < 64; ++s) {
    const int c = board.squares[s];
    if (!c) continue;
    bb[c] |= bit(s);
    bb[c & 8] |= bit(s);
    files |= bit(rotFiles[s]);
    a8h1 |= bit(rotA8H1[s]);
    a1h8 |= bit(rotA1H8[s]);
  }
  for (int c = 0; c < 16; ++c) EXPECT_EQ(board.bitboards[c], bb[c]) << "bitboard " << c;
  EXPECT_EQ(board.occupied, bb[BEL] | bb[CHE]);
  EXPECT_EQ(board.occupiedFiles, files);
  EXPECT_EQ(board.occupiedA8H1, a8h1);
  EXPECT_EQ(board.occupiedA1H8, a1h8);
  EXPECT_EQ(bit(board.whiteKingSquare), bb[BELkor]);
  EXPECT_EQ(bit(board.blackKingSquare), bb[CHEkor]);
}

inline Move mv(Square from, Square to, int kind = MOVE_NORMAL) { return makeMoveWord(from, to, kind); }

// A simple pseudo-legal generator for the tests (king captures left out).
inline int testMoves(Move* list) {
  const bool white = board.side == WHITE;
  const Bitboard own = board.bitboards[white ? BEL : CHE], enemy = board.bitboards[white ? CHE : BEL];
  const Bitboard kings = board.bitboards[BELkor] | board.bitboards[CHEkor];
  int n = 0;
  auto add = [&](Square from, Square to, int kind) { list[n++] = mv(from, to, kind); };
  for (Bitboard b = own; b; b &= b - 1) {
    const Square s = lowestBit(b);
    const int type = board.squares[s] & 7;
    Bitboard targets = 0;
    if (type == BELpesh) {
      const int up = white ? 8 : -8, lastRank = white ? 7 : 0, startRank = white ? 1 : 6;
      Bitboard captures = (white ? whitePawnAttacks : blackPawnAttacks)[s];
      Bitboard pushes = 0;
      if (!board.squares[s + up]) {
        pushes |= bit(s + up);
        if (rankOf(s) == startRank && !board.squares[s + 2 * up]) pushes |= bit(s + 2 * up);
      }
      const Square ep = currentState->ep;
      if (ep && (captures & bit(ep))) add(s, ep, MOVE_EN_PASSANT);
      for (Bitboard t = (pushes | (captures & enemy)) & ~kings; t; t &= t - 1) {
        const Square to = lowestBit(t);
        if (rankOf(to) == lastRank)
          for (int kind = MOVE_PROMOTE_KNIGHT; kind <= int(MOVE_PROMOTE_QUEEN); ++kind) add(s, to, kind);
        else
          add(s, to, MOVE_NORMAL);
      }
      continue;
    }
    if (type == BELkon)
      targets = knightAttacks[s];
    else if (type == BELkor)
      targets = kingAttacks[s];
    else if (type == BELsvet || type == BELtem)
      targets = bishopAttacks(s);
    else if (type == BELlad)
      targets = rookAttacks(s);
    else
      targets = queenAttacks(s);
    for (Bitboard t = targets & ~own & ~kings; t; t &= t - 1) add(s, lowestBit(t), MOVE_NORMAL);
  }
  const int rok = currentState->rok;
  const Square e = white ? E1 : E8;
  const int shortRight = white ? 1 : 4, longRight = white ? 2 : 8;
  if ((rok & shortRight) && !board.squares[e + 1] && !board.squares[e + 2]) add(e, e + 2, MOVE_CASTLE);
  if ((rok & longRight) && !board.squares[e - 1] && !board.squares[e - 2] && !board.squares[e - 3])
    add(e, e - 2, MOVE_CASTLE);
  return n;
}

}  // namespace boardtest
