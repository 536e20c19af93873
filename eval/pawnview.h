// vestral — the pawn structure seen from one side: the direction-dependent
// masks and fields that the pawn-structure and pawn-ending twins read, so
// that each pair is written once as a template on the colour.
#pragma once

#include <bit>

#include "eval/eval.h"

template <int C>
struct PawnView;

template <>
struct PawnView<WHITE> {
  static constexpr int SIGN = 1;  // white's view
  // Squares ahead of s on its file.
  static constexpr Bitboard (*fileAhead)[64] = &fileAbove;
  // Where the own king escorts an advanced pawn.
  static constexpr Bitboard (*escort)[64] = &shelterZoneHigh;
  // Enemy king squares outside the pawn's square (pawn side / defender to move).
  static constexpr Bitboard (*outsideSquare)[64] = &whitePasserOutside;
  static constexpr Bitboard (*outsideSquareTempo)[64] = &whitePasserOutsideTempo;
  static constexpr uint8_t PawnEntry::*lightWeight = &PawnEntry::whiteLightWeight;
  static constexpr uint8_t PawnEntry::*darkWeight = &PawnEntry::whiteDarkWeight;
  static constexpr uint8_t PawnEntry::*passedFiles = &PawnEntry::whitePassedFiles;
  static constexpr uint8_t PawnEntry::*drawFactor = &PawnEntry::whiteDrawFactor;
  static constexpr PackedScore PawnEntry::*shelter = &PawnEntry::whiteShelter;
  // Ranks whose rank counted from this side is k or more.
  static Bitboard ranksFromRelative(int k) { return ranksFrom[k]; }
  // The most advanced and the least advanced square of a non-empty set.
  static int frontmost(Bitboard b) { return highestBit(b); }
  static int rearmost(Bitboard b) { return lowestBit(b); }
  // The rank counted from this side of the least advanced square of b; 8
  // when b is empty.
  static int rearmostRank(Bitboard b) { return std::countr_zero(b) >> 3; }
  // b with every square ahead of / behind one of its squares on its file.
  static constexpr Bitboard fillAhead(Bitboard b) {
    b |= b << 8;
    b |= b << 16;
    return b | b << 32;
  }
  static constexpr Bitboard fillBehind(Bitboard b) {
    b |= b >> 8;
    b |= b >> 16;
    return b | b >> 32;
  }
  // The square seen with the board turned through 180 degrees for black.
  static constexpr Square turned(Square s) { return s; }
};

template <>
struct PawnView<BLACK> {
  static constexpr int SIGN = -1;
  static constexpr Bitboard (*fileAhead)[64] = &fileBelow;
  static constexpr Bitboard (*escort)[64] = &shelterZoneLow;
  static constexpr Bitboard (*outsideSquare)[64] = &blackPasserOutside;
  static constexpr Bitboard (*outsideSquareTempo)[64] = &blackPasserOutsideTempo;
  static constexpr uint8_t PawnEntry::*lightWeight = &PawnEntry::blackLightWeight;
  static constexpr uint8_t PawnEntry::*darkWeight = &PawnEntry::blackDarkWeight;
  static constexpr uint8_t PawnEntry::*passedFiles = &PawnEntry::blackPassedFiles;
  static constexpr uint8_t PawnEntry::*drawFactor = &PawnEntry::blackDrawFactor;
  static constexpr PackedScore PawnEntry::*shelter = &PawnEntry::blackShelter;
  static Bitboard ranksFromRelative(int k) { return ranksUpTo[7 - k]; }
  static int frontmost(Bitboard b) { return lowestBit(b); }
  static int rearmost(Bitboard b) { return highestBit(b); }
  static int rearmostRank(Bitboard b) { return std::countl_zero(b) >> 3; }
  static constexpr Bitboard fillAhead(Bitboard b) {
    b |= b >> 8;
    b |= b >> 16;
    return b | b >> 32;
  }
  static constexpr Bitboard fillBehind(Bitboard b) {
    b |= b << 8;
    b |= b << 16;
    return b | b << 32;
  }
  static constexpr Square turned(Square s) { return 63 - s; }
};
