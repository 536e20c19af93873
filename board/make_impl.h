// Make and unmake, written once per colour. Included by board/make.cpp
// (which defines the named White/Black routines) and by the search sources,
// which call twin::makeMove<C> / twin::unmakeMove<C> directly so the hottest
// code of the engine inlines into the search.
#pragma once

#include <cstring>

#include "board/board.h"

namespace twin {

// Promotion piece by move kind 4..7 (knight, bishop, rook, queen), for white;
// black adds CHE.
inline constexpr uint8_t PROMOTION_CODE[8] = {0, 0, 0, 0, BELkon, BELsvet, BELlad, BELferz};

// Clears / sets square s in the four occupancies.
inline void clearOccupied(Square s) {
  board.occupied &= clearMask[s];
  board.occupiedFiles &= clearMaskFiles[s];
  board.occupiedA8H1 &= clearMaskA8H1[s];
  board.occupiedA1H8 &= clearMaskA1H8[s];
}
inline void setOccupied(Square s) {
  board.occupied |= setMask[s];
  board.occupiedFiles |= setMaskFiles[s];
  board.occupiedA8H1 |= setMaskA8H1[s];
  board.occupiedA1H8 |= setMaskA1H8[s];
}

// The rook's squares of a castling by side C whose king went to `to`;
// false for any other square.
template <int C>
inline bool castleRookSquares(Square to, Square& from, Square& dest) {
  using T = Colour<C>;
  if (to == T::relative(G1)) {
    from = T::relative(H1), dest = T::relative(F1);
    return true;
  }
  if (to == T::relative(C1)) {
    from = T::relative(A1), dest = T::relative(D1);
    return true;
  }
  return false;
}

// Moves side C's castling rook for a king that went to `to`, and updates
// `key` and `pst` of the current record (`pawnKey` holds no rooks).
template <int C>
inline void castleRook(Square to) {
  using T = Colour<C>;
  Square from, dest;
  if (!castleRookSquares<C>(to, from, dest)) return;
  const Bitboard both = setMask[from] | setMask[dest];
  board.bitboards[T::OWN] ^= both;
  board.bitboards[T::ROOK] ^= both;
  board.occupied ^= both;
  board.occupiedFiles ^= setMaskFiles[from] | setMaskFiles[dest];
  board.occupiedA8H1 ^= setMaskA8H1[from] | setMaskA8H1[dest];
  board.occupiedA1H8 ^= setMaskA1H8[from] | setMaskA1H8[dest];
  board.squares[dest] = T::ROOK;
  board.squares[from] = 0;
  PositionState* st = currentState;
  st->key ^= pieceKeys[T::ROOK][from] ^ pieceKeys[T::ROOK][dest];
  st->pst = packedAdd(st->pst, packedSub(pieceSquareTable[T::ROOK][dest], pieceSquareTable[T::ROOK][from]));
}

// Puts side C's castling rook back (board only).
template <int C>
inline void uncastleRook(Square to) {
  using T = Colour<C>;
  Square from, dest;
  if (!castleRookSquares<C>(to, from, dest)) return;
  const Bitboard both = setMask[from] | setMask[dest];
  board.bitboards[T::OWN] ^= both;
  board.bitboards[T::ROOK] ^= both;
  board.occupied ^= both;
  board.occupiedFiles ^= setMaskFiles[from] | setMaskFiles[dest];
  board.occupiedA8H1 ^= setMaskA8H1[from] | setMaskA8H1[dest];
  board.occupiedA1H8 ^= setMaskA1H8[from] | setMaskA1H8[dest];
  board.squares[from] = T::ROOK;
  board.squares[dest] = 0;
}

// Plays move m of side C on the board and pushes a new state record with
// every incremental field updated. No legality test. An uncounted black
// move (the dispatcher's) neither counts a node nor reaches the check.
template <int C, bool COUNTED = true>
inline void makeMove(Move m) {
  using T = Colour<C>;
  const Square from = moveFrom(m), to = moveTo(m);
  const int kind = moveKind(m);

  // Step 1. Count the node; every 4096th move of either colour runs the
  // periodic check before anything changes. Black polls too: in a tree
  // where one side has a lone king, a stretch of many thousands of black
  // moves can pass between two white ones, and "stop" would wait for it.
  if constexpr (T::ME == WHITE) {
    if ((++whiteNodes & 0xFFF) == 0 && periodicCheckHook) periodicCheckHook(0);
  } else if constexpr (COUNTED) {
    if ((++blackNodes & 0xFFF) == 0 && periodicCheckHook) periodicCheckHook(0);
  }

  // Step 2. The new record starts as a copy of the incremental head. The
  // copy runs on to the attack sets (`captured` is set below, the rest is
  // padding): 32 bytes are two stores side by side, and every field read
  // back below comes out of one of them, where the 27 bytes up to `ep` were
  // two overlapping stores that a load of `pawnKey` straddled.
  PositionState* st = currentState + 1;
  std::memcpy(st, currentState, offsetof(PositionState, whiteAttacks));
  currentState = st;
  st->move = uint16_t(m);

  // Step 3. Castling rights.
  const uint8_t rok = st->rok & castleMask[from] & castleMask[to];
  const uint64_t rokChange = castleKeys[st->rok ^ rok];
  st->key ^= rokChange;
  st->pawnKey ^= rokChange;
  st->rok = rok;

  // Step 4. The old en-passant square expires.
  if (st->ep) {
    st->key ^= epKeys[st->ep & 7];
    st->ep = 0;
  }

  // Step 5. Lift the man.
  const int p = board.squares[from];
  board.bitboards[T::OWN] &= clearMask[from];
  board.bitboards[p] &= clearMask[from];
  clearOccupied(from);
  board.squares[from] = 0;

  // Step 6.
  st->pst = packedAdd(st->pst, packedSub(pieceSquareTable[p][to], pieceSquareTable[p][from]));
  const uint64_t d = pieceKeys[p][from] ^ pieceKeys[p][to];
  st->key ^= d;

  // Step 7.
  const int captured = board.squares[to];
  st->captured = uint8_t(captured);

  // Step 8.
  board.side = uint8_t(T::OPP);
  st->key ^= sideKey;
  if (p == T::PAWN || p == T::KING) st->pawnKey ^= d;
  if (p == T::KING) board.*T::kingSquare = uint8_t(to);

  // Step 9. Capture, castling or a quiet move.
  if (captured) {
    board.bitboards[T::ENEMY] &= clearMask[to];
    board.bitboards[captured] &= clearMask[to];
    st->material -= materialDelta[captured];
    st->pst = packedSub(st->pst, pieceSquareTable[captured][to]);
    st->key ^= pieceKeys[captured][to];
    if (captured == T::E_PAWN) st->pawnKey ^= pieceKeys[captured][to];
    st->reversible = 0;
  } else {
    setOccupied(to);
    if (kind == MOVE_CASTLE) {
      st->reversible = 0;
      castleRook<C>(to);
    } else {
      ++st->reversible;
    }
  }

  // Step 10. Put the man down.
  board.squares[to] = uint8_t(p);
  board.bitboards[T::OWN] |= setMask[to];
  board.bitboards[p] |= setMask[to];

  // Step 11. Pawn moves: en passant, promotion, double step.
  if (p == T::PAWN) {
    st->reversible = 0;
    if (kind == MOVE_EN_PASSANT) {
      const Square victim = to ^ 8;
      board.bitboards[T::ENEMY] &= clearMask[victim];
      board.bitboards[T::E_PAWN] &= clearMask[victim];
      clearOccupied(victim);
      board.squares[victim] = 0;
      st->material -= materialDelta[T::E_PAWN];
      st->pst = packedSub(st->pst, pieceSquareTable[T::E_PAWN][victim]);
      st->key ^= pieceKeys[T::E_PAWN][victim];
      st->pawnKey ^= pieceKeys[T::E_PAWN][victim];
    } else if (kind >= int(MOVE_PROMOTE_KNIGHT)) {
      int q = T::OWN + PROMOTION_CODE[kind];
      if (q == T::LIGHT_BISHOP && isDarkSquare(to)) q = T::DARK_BISHOP;
      board.squares[to] = uint8_t(q);
      if (board.bitboards[q]) st->material |= MATERIAL_OUT_OF_TABLE;
      st->material += materialDelta[q] - materialDelta[T::PAWN];
      board.bitboards[T::PAWN] &= clearMask[to];
      board.bitboards[q] |= setMask[to];
      st->pawnKey ^= pieceKeys[T::PAWN][to];
      st->pst = packedAdd(st->pst, packedSub(pieceSquareTable[q][to], pieceSquareTable[T::PAWN][to]));
      st->key ^= pieceKeys[T::PAWN][to] ^ pieceKeys[q][to];
    } else if ((to ^ from) == 16 && (epNeighbours[to] & board.bitboards[T::E_PAWN])) {
      // Recorded only when an enemy pawn could take, so the key does not
      // depend on a capture nobody can make.
      st->ep = uint8_t((from + to) / 2);
      st->key ^= epKeys[st->ep & 7];
    }
  }

  // Step 12.
  repetitionList[++repetitionIndex] = st->key;
}

// Takes back move m of side C (the side to move before it was made): the
// board from the move word and `captured`; the records keep their keys.
template <int C>
inline void unmakeMove(Move m) {
  using T = Colour<C>;
  const Square from = moveFrom(m), to = moveTo(m);
  const int kind = moveKind(m);

  // Step 1.
  board.side = uint8_t(T::ME);
  int p = board.squares[to];
  if (kind >= int(MOVE_PROMOTE_KNIGHT)) {
    board.bitboards[p] &= clearMask[to];
    p = T::PAWN;
  }

  // Step 2.
  const int captured = currentState->captured;
  board.squares[from] = uint8_t(p);
  board.squares[to] = uint8_t(captured);
  if (p == T::KING) board.*T::kingSquare = uint8_t(from);

  // Step 3.
  board.bitboards[T::OWN] |= setMask[from];
  board.bitboards[p] |= setMask[from];
  setOccupied(from);
  board.bitboards[T::OWN] &= clearMask[to];
  board.bitboards[p] &= clearMask[to];

  // Step 4.
  if (captured) {
    board.bitboards[T::ENEMY] |= setMask[to];
    board.bitboards[captured] |= setMask[to];
  } else {
    clearOccupied(to);
    if (kind == MOVE_CASTLE) {
      uncastleRook<C>(to);
    } else if (kind == MOVE_EN_PASSANT) {
      const Square victim = to ^ 8;
      board.squares[victim] = uint8_t(T::E_PAWN);
      board.bitboards[T::ENEMY] |= setMask[victim];
      board.bitboards[T::E_PAWN] |= setMask[victim];
      setOccupied(victim);
    }
  }

  // Step 5.
  --repetitionIndex;
  --currentState;
}

}  // namespace twin
