// The names of the openings: the ECO code and name of the positions of the
// named lines (review/openings/*.tsv, compiled into the program), found by
// position, so that a game that reaches a named line's position by another
// move order finds its name too.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "review/review.h"

namespace annotate {

// An opening's ECO code ("C65") and name ("Ruy Lopez: Berlin Defense");
// both empty when there is none.
struct OpeningName {
  std::string eco, name;
  bool empty() const { return eco.empty(); }
};

// The opening of a game: that of the last position of its main line (the
// start included) that is a named line's final position, with the same
// men, side to move, castling rights and en passant square (the square
// only when a capture there is legal); none when no position is. Builds
// the table of the named lines on first use, and plays the main line again,
// on the engine's board.
OpeningName openingOf(const Game& game);

// The same for a start position (a FEN, or empty for the usual one) and
// the moves played from it (UCI or SAN); false, with the reader's reason,
// when the FEN is refused or a move is not legal.
bool openingOfLine(const std::string& fen, const std::vector<std::string>& moves, OpeningName& opening,
                   std::string& error);

// The number of named lines and of the positions they name (for the tests).
size_t namedLineCount();
size_t namedPositionCount();

}  // namespace annotate
