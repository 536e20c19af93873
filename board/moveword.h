// vestral — the move word: every field and value that code reads in a
// 32-bit move-list entry, by name.
//
//   bits  0..5   to-square
//   bits  6..11  from-square            (bits 0..11: the path, the gain part)
//   bits 12..14  kind (MOVE_NORMAL .. MOVE_PROMOTE_QUEEN)
//   bit  15      CHECK_MARK in an ordinary list, INTERPOSITION in an
//                evasion list (one bit, two meanings by list)
//   bits 16..31  the ordering half: the generator's value, largest first;
//                bits 20..21 of a capture word hold its gain class
//
// Tables, killers and the best-move slots store the low 15 bits
// (MOVE_MASK); a 0 word ends every list.
#pragma once

#include <cstdint>

using Move = uint32_t;

// ---------------------------------------------------------------------------
// The move half
// ---------------------------------------------------------------------------

enum : uint32_t {
  MOVE_NORMAL = 0,
  MOVE_CASTLE = 1,
  MOVE_EN_PASSANT = 3,
  MOVE_PROMOTE_KNIGHT = 4,
  MOVE_PROMOTE_BISHOP = 5,
  MOVE_PROMOTE_ROOK = 6,
  MOVE_PROMOTE_QUEEN = 7,
};

constexpr int moveTo(Move m) { return m & 63; }
constexpr int moveFrom(Move m) { return (m >> 6) & 63; }
constexpr int moveKind(Move m) { return (m >> 12) & 7; }
constexpr Move makeMoveWord(int from, int to, int kind = MOVE_NORMAL) {
  return Move(to | (from << 6) | (kind << 12));
}

constexpr uint32_t MOVE_MASK = 0x7FFF;  // the stored part of a move word: path and kind
constexpr uint32_t MOVE_PATH = 0xFFF;   // from * 64 + to: the gain part, a column of the gain table
constexpr uint32_t MOVE_HALF = 0xFFFF;  // the move half: the stored part and bit 15

// Bit 15 in an ordinary (quiet or check) list: the move lands where its man
// gives check.
constexpr uint32_t CHECK_MARK = 0x8000;
// Bit 15 in an evasion list: a man other than the king moves to an empty
// square, so it steps between the checker and the king (the generator's
// value of such a move carries it; an under-promotion has no value).
constexpr uint32_t INTERPOSITION = 0x8000;

// Bits 13..15: en passant or a promotion (the kinds 3 to 7 set bit 13 or
// 14; castling sets neither), or bit 15. A quiet move without any of them
// is a plain move or a castling that gives no check by landing.
constexpr uint32_t SPECIAL_BITS = 0xE000;

// The gain part of a move word: its path, from * 64 + to.
constexpr int movePath(Move m) { return int(m & MOVE_PATH); }

// ---------------------------------------------------------------------------
// The ordering half
// ---------------------------------------------------------------------------

constexpr int ORDER_SHIFT = 16;
constexpr uint32_t ORDER_HALF = 0xFFFF0000;

// A value of 16 bits (taken modulo 2^16) in the ordering half.
constexpr uint32_t orderValue(int value) { return uint32_t(uint16_t(value)) << ORDER_SHIFT; }

// Bits 20..21 of a capture word: 2 wins material on its face, 1 trades,
// 0 otherwise. A capture with a class is searched without an exchange test.
constexpr uint32_t GAIN_CLASS = 0x00300000;

// The values that put a move first: the whole ordering half set (a hash
// move in a capture list, among the evasions of the principal variation and
// at the root), and in an evasion list of the quiescence search the top
// twelve bits or-ed in, which leave the word's lower bits (bit 15 among
// them) as they were.
constexpr uint32_t FIRST_IN_LIST = ORDER_HALF;
constexpr uint32_t FIRST_IN_EVASIONS = 0xFFF00000;
static_assert((GAIN_CLASS & ORDER_HALF) == GAIN_CLASS, "the gain class lies in the ordering half");

// Evasion-list ordering (the in-check searches): a capture comes scored by
// the generator above CAPTURE_ORDER_FLOOR; any other evasion gets the first
// killer's or the second killer's value, or its history score shifted by
// EVASION_HISTORY_SHIFT, or-ed into its word. The first killer's value and
// the lowest history bit fall on bit 15.
constexpr uint32_t CAPTURE_ORDER_FLOOR = 0x80000000;
constexpr uint32_t EVASION_KILLER1 = 0x7FFF8000;
constexpr uint32_t EVASION_KILLER2 = 0x7FFF0000;
constexpr int EVASION_HISTORY_SHIFT = 15;
