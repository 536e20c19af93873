// vestral — evaluation: the per-colour constants of the evaluation driver and
// the piece terms (pawn-entry fields, "ahead" masks, scan order; the
// operations eval/pawnview.h has too go by the same names), so that each
// White/Black pair is written once as a template on the colour.
#pragma once

#include "board/board.h"
#include "eval/eval.h"

// An opening and endgame score pair in the packed form, for the tables of
// the piece terms.
constexpr PackedScore S(int opening, int endgame) { return packScore(opening, endgame); }

namespace twin {

template <int C>
struct EvalSide;

template <>
struct EvalSide<WHITE> {
  static constexpr int SIGN = 1;  // white's view of a score of this side
  // Squares ahead of s on its file; ranks ahead of / behind rank r.
  static constexpr Bitboard (*fileAhead)[64] = &fileAbove;
  static constexpr Bitboard (*ranksAhead)[8] = &ranksAbove;
  static constexpr Bitboard (*ranksBehind)[8] = &ranksBelow;
  // The least advanced and the most advanced square of a non-empty set
  // (the names of PawnView).
  static int rearmost(Bitboard b) { return lowestBit(b); }
  static int frontmost(Bitboard b) { return highestBit(b); }
  // Squares on the files beside s on the ranks ahead of s (s not on the
  // last rank): adjacentFiles[file] & ranksAhead[rank] in one lookup.
  static Bitboard adjacentAhead(Square s) { return adjacentFrom[s + 8]; }
  static constexpr uint8_t PawnEntry::*passedFiles = &PawnEntry::whitePassedFiles;
  static constexpr uint8_t PawnEntry::*lightWeight = &PawnEntry::whiteLightWeight;
  static constexpr uint8_t PawnEntry::*darkWeight = &PawnEntry::whiteDarkWeight;
  static constexpr uint8_t PawnEntry::*enemyLightWeight = &PawnEntry::blackLightWeight;
  static constexpr uint8_t PawnEntry::*enemyDarkWeight = &PawnEntry::blackDarkWeight;
  static constexpr PackedScore PawnEntry::*enemyShelter = &PawnEntry::blackShelter;
};

template <>
struct EvalSide<BLACK> {
  static constexpr int SIGN = -1;
  static constexpr Bitboard (*fileAhead)[64] = &fileBelow;
  static constexpr Bitboard (*ranksAhead)[8] = &ranksBelow;
  static constexpr Bitboard (*ranksBehind)[8] = &ranksAbove;
  static int rearmost(Bitboard b) { return highestBit(b); }
  static int frontmost(Bitboard b) { return lowestBit(b); }
  static Bitboard adjacentAhead(Square s) { return adjacentUpTo[s - 8]; }
  static constexpr uint8_t PawnEntry::*passedFiles = &PawnEntry::blackPassedFiles;
  static constexpr uint8_t PawnEntry::*lightWeight = &PawnEntry::blackLightWeight;
  static constexpr uint8_t PawnEntry::*darkWeight = &PawnEntry::blackDarkWeight;
  static constexpr uint8_t PawnEntry::*enemyLightWeight = &PawnEntry::whiteLightWeight;
  static constexpr uint8_t PawnEntry::*enemyDarkWeight = &PawnEntry::whiteDarkWeight;
  static constexpr PackedScore PawnEntry::*enemyShelter = &PawnEntry::whiteShelter;
};

}  // namespace twin

// Working sets of one full evaluation's piece pass, indexed by colour
// (WHITE / BLACK); written back into the PositionState at the end.
struct PieceContext {
  Bitboard pawnAttacks[2];  // squares attacked by the colour's pawns
  Bitboard attacks[2];      // squares attacked by the colour's men
  Bitboard checkers[2];     // the colour's men attacking the enemy king
  Bitboard blockers[2];     // blockers between the colour's sliders and the enemy king
  int zoneAttackers[2];     // the colour's attackers of the enemy king's neighbourhood
  int zoneWeight[2];        // and the sum of their weights
  int threats[2];           // threats against the colour
  Bitboard kingZone[2];     // the neighbourhood of the colour's king
  Bitboard kingBit[2];      // the square of the colour's king
};

namespace twin {
// Every piece term of side C, from C's view, adding to the context
// (eval/pieces.cpp).
template <int C>
PackedScore pieceTerms(PieceContext& x, const PawnEntry* entry);
}  // namespace twin
