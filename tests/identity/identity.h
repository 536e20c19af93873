// The identity check: a table of positions, each with what the engine makes
// of it (a fixed-depth search from a new game: nodes, score, best move; for
// some also the evaluation taken apart as `vestral-tools eval` prints it),
// recorded once and compared in every build. The positions come from a
// seeded generator (positions.cpp), so the table can be made again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace identity {

// The depth of every search of the table.
constexpr int SEARCH_DEPTH = 7;

// One position of the table: its kind (what it is there to cover) and the
// text of a position command after "position " ("fen ... moves ...").
struct Position {
  std::string kind;
  std::string command;
  bool withEval;  // the evaluation is recorded as well
};

// Every position of the table, in table order. `dataDir` is the table's
// folder: the tactics suites (wac.epd, bratko-kopec.epd) lie in it, the
// perft suite in ../data.
std::vector<Position> generatePositions(const std::string& dataDir);

// Sets up a position command under an exit hook that throws; false when
// the engine refuses it (the generator then drops the candidate).
bool trySetUp(const std::string& command);

}  // namespace identity
