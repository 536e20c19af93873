// Make and unmake, written once per colour. Included by board/make.cpp,
// which defines the named White/Black routines the rest of the engine calls
// (inlining make into each search routine was measured slower: the search
// code grew more than the calls cost).
#pragma once

#include <cstddef>
#include <cstring>

#include "board/board.h"

namespace twin {

// Promotion piece by move kind 4..7 (knight, bishop, rook, queen), for white;
// black adds CHE.
inline constexpr uint8_t PROMOTION_CODE[8] = {0, 0, 0, 0, BELkon, BELsvet, BELlad, BELferz};

// Clears / sets square s in the four occupancies.
inline void clearOccupied(Square s) {
  const OccupancyBits& b = occupancyBits[s];
  board.occupied &= ~b.occupied;
  board.occupiedFiles &= ~b.files;
  board.occupiedA8H1 &= ~b.a8h1;
  board.occupiedA1H8 &= ~b.a1h8;
}
inline void setOccupied(Square s) {
  const OccupancyBits& b = occupancyBits[s];
  board.occupied |= b.occupied;
  board.occupiedFiles |= b.files;
  board.occupiedA8H1 |= b.a8h1;
  board.occupiedA1H8 |= b.a1h8;
}

// Flips squares a and b in the four occupancies: one of them occupied and
// the other empty, this moves a man between them.
inline void flipOccupied(Square a, Square b) {
  const OccupancyBits &x = occupancyBits[a], &y = occupancyBits[b];
  board.occupied ^= x.occupied ^ y.occupied;
  board.occupiedFiles ^= x.files ^ y.files;
  board.occupiedA8H1 ^= x.a8h1 ^ y.a8h1;
  board.occupiedA1H8 ^= x.a1h8 ^ y.a1h8;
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

// Moves side C's castling rook for a king that went to `to` (back again
// when `undo`: board only).
template <int C>
inline void moveCastleRook(Square to, bool undo) {
  using T = Colour<C>;
  Square from, dest;
  if (!castleRookSquares<C>(to, from, dest)) return;
  const Bitboard both = bit(from) | bit(dest);
  board.bitboards[T::OWN] ^= both;
  board.bitboards[T::ROOK] ^= both;
  flipOccupied(from, dest);
  board.squares[undo ? from : dest] = T::ROOK;
  board.squares[undo ? dest : from] = 0;
}

// Moves side C's castling rook for a king that went to `to`, and updates
// the new record's `key` and `pst`, held by the caller (`pawnKey` holds no
// rooks).
template <int C>
inline void castleRook(Square to, uint64_t& key, PackedScore& pst) {
  using T = Colour<C>;
  Square from, dest;
  if (!castleRookSquares<C>(to, from, dest)) return;
  moveCastleRook<C>(to, false);
  key ^= pieceKeys[T::ROOK][from] ^ pieceKeys[T::ROOK][dest];
  pst = packedAdd(pst, packedSub(pieceSquareTable[T::ROOK][dest], pieceSquareTable[T::ROOK][from]));
}

// Puts side C's castling rook back (board only).
template <int C>
inline void uncastleRook(Square to) {
  moveCastleRook<C>(to, true);
}

// The bytes of a record's head that a make copies before updating them in
// place: key .. ep, `captured` (overwritten) and any padding up to the
// attack sets (one 32-byte block in a 64-bit build).
inline constexpr size_t MAKE_HEAD_BYTES = offsetof(PositionState, whiteAttacks);
static_assert(MAKE_HEAD_BYTES > offsetof(PositionState, captured));

// The body of a make (steps 2 to 12) for a move that is not (SPECIAL
// false) or may be (true) a castling, an en-passant capture or a
// promotion. The new record starts as a block copy of the old head; its
// fields are then changed in place (an update of a field in memory is one
// instruction, as in a register, and leaves the registers to the move's
// own values). The sets are flipped, which is the same as
// clearing and setting them because the from-square holds the man and the
// to-square none of his side.
template <int C, bool SPECIAL>
inline void makeBody(Move m) {
  using T = Colour<C>;
  const Square from = moveFrom(m), to = moveTo(m);
  const int kind = SPECIAL ? moveKind(m) : int(MOVE_NORMAL);

  // Step 2. The new record's head, copied; the men on both squares.
  PositionState* const prev = currentState;
  PositionState* const st = prev + 1;
  currentState = st;
  const int p = board.squares[from];
  const int captured = board.squares[to];
  std::memcpy(st, prev, MAKE_HEAD_BYTES);
  st->captured = uint8_t(captured);
  st->move = uint16_t(m);

  // Step 3. Castling rights, when there are any left (the copied 0
  // stands otherwise, and the key of no change is 0).
  const uint8_t oldRok = prev->rok, oldEp = prev->ep;
  if (oldRok) {
    const uint8_t rok = oldRok & castleMask[from] & castleMask[to];
    const uint64_t rokChange = castleKeys[oldRok ^ rok];
    st->key ^= rokChange;
    st->pawnKey ^= rokChange;
    st->rok = rok;
  }

  // Step 4. The old en-passant square expires (the copied 0 stands when
  // there was none).
  if (oldEp) {
    st->key ^= epKeys[oldEp & 7];
    st->ep = 0;
  }

  // Steps 5 and 10. Lift the man and put him down.
  const Bitboard fromBit = bit(from), toBit = bit(to), moved = fromBit | toBit;
  board.bitboards[T::OWN] ^= moved;
  board.bitboards[p] ^= moved;
  board.squares[from] = 0;
  board.squares[to] = uint8_t(p);

  // Step 6. The piece-square sum and the man's key change.
  st->pst = packedAdd(st->pst, packedSub(pieceSquareTable[p][to], pieceSquareTable[p][from]));
  const uint64_t d = pieceKeys[p][from] ^ pieceKeys[p][to];

  // Steps 7 and 8. The other side to move; the keys; the king's square.
  board.side = uint8_t(T::OPP);
  st->key ^= d ^ sideKey;
  if (p == T::PAWN || p == T::KING) st->pawnKey ^= d;
  // The king's square taken from its bit, in this rare branch: as
  // uint8_t(to), the compiler decodes the square again on every move.
  if (p == T::KING) board.*T::kingSquare = uint8_t(lowestBit(toBit));

  // Step 9. Capture, castling or a quiet move.
  if (captured) {
    clearOccupied(from);
    board.bitboards[T::ENEMY] ^= toBit;
    board.bitboards[captured] ^= toBit;
    st->material -= materialDelta[captured];
    st->pst = packedSub(st->pst, pieceSquareTable[captured][to]);
    st->key ^= pieceKeys[captured][to];
    if (captured == T::E_PAWN) st->pawnKey ^= pieceKeys[captured][to];
    st->reversible = 0;
  } else {
    flipOccupied(from, to);
    if (kind == MOVE_CASTLE) {
      st->reversible = 0;
      uint64_t key = st->key;
      PackedScore pst = st->pst;
      castleRook<C>(to, key, pst);
      st->key = key;
      st->pst = pst;
    } else {
      ++st->reversible;
    }
  }

  // Step 11. Pawn moves: en passant, promotion, double step.
  if (p == T::PAWN) {
    st->reversible = 0;
    if (kind == MOVE_EN_PASSANT) {
      const Square victim = to ^ 8;
      board.bitboards[T::ENEMY] ^= bit(victim);
      board.bitboards[T::E_PAWN] ^= bit(victim);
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
      board.bitboards[T::PAWN] ^= toBit;
      board.bitboards[q] |= toBit;
      st->pawnKey ^= pieceKeys[T::PAWN][to];
      st->pst = packedAdd(st->pst, packedSub(pieceSquareTable[q][to], pieceSquareTable[T::PAWN][to]));
      st->key ^= pieceKeys[T::PAWN][to] ^ pieceKeys[q][to];
    } else if (!(moved & ~(T::RANK_2 | T::RANK_4)) && (epNeighbours[to] & board.bitboards[T::E_PAWN])) {
      // A double step: the only pawn move from the second rank to the
      // fourth. Recorded only when an enemy pawn could take, so the key
      // does not depend on a capture nobody can make. The square passed
      // over is the one behind `to` (from its bit, as the king's square).
      const uint8_t ep = uint8_t(lowestBit(toBit) - T::UP);
      st->ep = ep;
      st->key ^= epKeys[ep & 7];
    }
  }

  // Step 12. The key in the repetition list.
  repetitionList[++repetitionIndex] = st->key;
}

// The body for castlings, en-passant captures and promotions, out of line:
// they are few, and without them the common body needs no move kind.
template <int C>
[[gnu::noinline]] void makeSpecial(Move m) {
  makeBody<C, true>(m);
}

// Runs the periodic check, if installed, and hands back the move: passed
// through the call, the move needs no register that survives calls, so the
// common path of a make saves and restores none.
[[gnu::noinline, gnu::cold]] inline Move pollThenPass(Move m) {
  if (periodicCheckHook) periodicCheckHook(0);
  return m;
}

// Plays move m of side C on the board and pushes a new state record with
// every incremental field updated. No legality test. An uncounted black
// move (the dispatcher's) neither counts a node nor reaches the check.
template <int C, bool COUNTED = true>
inline void makeMoveInline(Move m) {
  using T = Colour<C>;

  // Step 1. Count the node; every 4096th move of either colour runs the
  // periodic check before anything changes. Black polls too: in a tree
  // where one side has a lone king, a stretch of many thousands of black
  // moves can pass between two white ones, and "stop" would wait for it.
  if constexpr (COUNTED) {
    if ((++*T::nodes & 0xFFF) == 0) [[unlikely]]
      m = pollThenPass(m);
  }
  if (moveKind(m) != MOVE_NORMAL) [[unlikely]]
    makeSpecial<C>(m);
  else
    makeBody<C, false>(m);
}

// The body of an unmake, as makeBody: the board from the move word and
// `captured`; the records keep their keys. Sets are flipped as in make.
template <int C, bool SPECIAL>
inline void unmakeBody(Move m) {
  using T = Colour<C>;
  const Square from = moveFrom(m), to = moveTo(m);
  const int kind = SPECIAL ? moveKind(m) : int(MOVE_NORMAL);
  const Bitboard fromBit = bit(from), toBit = bit(to);

  // Step 1. The other side back to move; the man (a pawn again after a
  // promotion) back on its from-square bitboard.
  board.side = uint8_t(T::ME);
  int p = board.squares[to];
  if (kind >= int(MOVE_PROMOTE_KNIGHT)) {
    board.bitboards[p] ^= toBit;
    p = T::PAWN;
    board.bitboards[p] ^= fromBit;
  } else {
    board.bitboards[p] ^= fromBit | toBit;
  }

  // Step 2. The squares, and the king's square.
  const int captured = currentState->captured;
  board.squares[from] = uint8_t(p);
  board.squares[to] = uint8_t(captured);
  if (p == T::KING) board.*T::kingSquare = uint8_t(lowestBit(fromBit));  // from its bit, as in make

  // Step 3. The own men's set.
  board.bitboards[T::OWN] ^= fromBit | toBit;

  // Step 4. The captured man back, or the occupancy flipped (with the
  // castling rook or the en-passant victim).
  if (captured) {
    setOccupied(from);
    board.bitboards[T::ENEMY] |= toBit;
    board.bitboards[captured] |= toBit;
  } else {
    flipOccupied(from, to);
    if (kind == MOVE_CASTLE) {
      uncastleRook<C>(to);
    } else if (kind == MOVE_EN_PASSANT) {
      const Square victim = to ^ 8;
      board.squares[victim] = uint8_t(T::E_PAWN);
      board.bitboards[T::ENEMY] |= bit(victim);
      board.bitboards[T::E_PAWN] |= bit(victim);
      setOccupied(victim);
    }
  }

  // Step 5. Back to the record before.
  --repetitionIndex;
  --currentState;
}

// The unmake of castlings, en-passant captures and promotions, out of line
// as makeSpecial.
template <int C>
[[gnu::noinline]] void unmakeSpecial(Move m) {
  unmakeBody<C, true>(m);
}

// Takes back move m of side C (the side to move before it was made).
template <int C>
inline void unmakeMoveInline(Move m) {
  if (moveKind(m) != MOVE_NORMAL) [[unlikely]]
    unmakeSpecial<C>(m);
  else
    unmakeBody<C, false>(m);
}

}  // namespace twin
