// FEN text for the tools, which read positions from files and from other
// programs: a FEN of four to six fields made whole, and a set-up that
// refuses a bad FEN instead of ending the program as the engine's own
// position command does.
#include <sstream>
#include <vector>

#include "board/board.h"

namespace {

struct SetupRejected {};

[[noreturn]] void throwOnExit(int) { throw SetupRejected{}; }

bool isNumber(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

std::string normalizeFen(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> fields;
  std::string field;
  while (fields.size() < 6 && in >> field) fields.push_back(field);
  if (fields.size() < 4) return "";
  std::string fen = fields[0] + " " + fields[1] + " " + fields[2] + " " + fields[3];
  if (fields.size() >= 6 && isNumber(fields[4]) && isNumber(fields[5]))
    return fen + " " + fields[4] + " " + fields[5];
  return fen + " 0 1";
}

// The set-up ends the program on a FEN it refuses; here that end is caught
// (the board is then as the refused set-up left it).
bool setupFenOrRefuse(const std::string& fen, int& halfmove, int& fullmove) {
  void (*savedExit)(int) = exitHook;
  exitHook = throwOnExit;
  bool ok = true;
  try {
    parseFen(fen.c_str());
  } catch (const SetupRejected&) {
    ok = false;
  }
  exitHook = savedExit;
  if (!ok || !positionValid) return false;
  computeAttacks();

  std::istringstream in(fen);
  std::string field;
  for (int i = 0; i < 4; ++i) in >> field;
  halfmove = 0, fullmove = 1;
  if (!(in >> halfmove >> fullmove)) halfmove = 0, fullmove = 1;
  if (halfmove < 0) halfmove = 0;
  if (fullmove < 1) fullmove = 1;
  return true;
}
