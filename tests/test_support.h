// What every in-process test needs before it touches the engine: the
// engine's own start-up, run once per process, an exit hook that turns a
// fatal diagnostic into an exception the test can catch, a generator of
// test data, and the position as FEN and its colour mirror. Kept free of
// GoogleTest so that the fuzz harness and the identity check share it.
#pragma once

#include <cctype>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace testsupport {

// Thrown by throwingExit in place of ending the process.
struct ProgramEnd {
  int status;
};

// An exit hook for exitHook: the status travels in a ProgramEnd.
[[noreturn]] inline void throwingExit(int status) { throw ProgramEnd{status}; }

// Builds every table by the program's own start-up routine, once per
// process; later calls do nothing. The start-up installs the program's
// hooks (full evaluation after a set-up, the periodic check), so a test that
// wants others sets them after this call.
inline void startEngineOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  initEngine();
}

// The program's three hooks, kept by a fixture's SetUp (after the start-up,
// which installs the program's own) and put back by its TearDown, so that a
// test's hooks never outlive it.
struct SavedHooks {
  void (*setup)() = nullptr;
  void (*exit)(int) = nullptr;
  void (*periodic)(int) = nullptr;
  void save() {
    setup = setupEvaluateHook;
    exit = exitHook;
    periodic = periodicCheckHook;
  }
  void restore() const {
    setupEvaluateHook = setup;
    exitHook = exit;
    periodicCheckHook = periodic;
  }
};

// A small deterministic generator for test data (independent of the
// engine's randomSeed).
struct TestRandom {
  uint64_t state;
  explicit TestRandom(uint64_t seed) : state(seed) {}
  uint64_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
};

// The current position as FEN, with the engine's fifty-move count and the
// given move number.
inline std::string currentFen(int moveNumber = 1) {
  char fen[FEN_SIZE];
  writeFen(fen, currentState->reversible, moveNumber);
  return fen;
}

// The position with colours exchanged and ranks mirrored: side to move,
// castling rights and the en-passant square follow; the move counters stay
// ("0 1" when the FEN has none).
inline std::string mirrorFen(const std::string& fen) {
  std::istringstream in(fen);
  std::string placement, side, castling = "-", ep = "-", halfmove = "0", fullmove = "1";
  in >> placement >> side >> castling >> ep >> halfmove >> fullmove;
  auto swapCase = [](char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return std::isupper(u) ? char(std::tolower(u)) : char(std::toupper(u));
  };
  std::vector<std::string> ranks;
  std::stringstream ps(placement);
  for (std::string r; std::getline(ps, r, '/');) ranks.push_back(r);
  std::string out;
  for (size_t i = ranks.size(); i-- > 0;) {
    for (char c : ranks[i]) out += std::isalpha(static_cast<unsigned char>(c)) ? swapCase(c) : c;
    if (i) out += '/';
  }
  out += side == "w" ? " b " : " w ";
  std::string rights;
  for (char c : std::string("KQkq"))
    if (castling != "-" && castling.find(swapCase(c)) != std::string::npos) rights += c;
  out += rights.empty() ? "-" : rights;
  out += ' ';
  if (ep == "-" || ep.size() < 2)
    out += "-";
  else
    out += std::string{ep[0], char('1' + '8' - ep[1])};
  return out + " " + halfmove + " " + fullmove;
}

}  // namespace testsupport
