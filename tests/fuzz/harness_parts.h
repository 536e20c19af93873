// The parts of the fuzz harness and what they share: running the engine
// under the harness (harness.cpp), the oracle that checks the engine's
// state and output after an input (oracle.cpp), the choosers that read an
// input's bytes as command lines (choosers.cpp), and the four targets
// (targets.cpp). Only the harness's own files include this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "tests/test_support.h"

namespace fuzzharness {

// ---------------------------------------------------------------------------
// Running the engine under the harness (harness.cpp)
// ---------------------------------------------------------------------------

// Runs f with the program's end turned into an exception; returns whether
// the program would have ended (a diagnostic or "quit").
template <typename F>
bool endsProgram(F&& f) {
  void (*const saved)(int) = exitHook;
  exitHook = testsupport::throwingExit;
  bool ended = false;
  try {
    f();
  } catch (const testsupport::ProgramEnd&) {
    ended = true;
  }
  exitHook = saved;
  return ended;
}

// The searches of the harness end after a number of nodes chosen by the
// input (nodeBudget; aborted at a periodic check, as a time limit or "stop"
// would end them), and never run longer than NODE_CAP nodes.
constexpr uint64_t NODE_CAP = 600000;
extern uint64_t nodeBudget;

// Set when a search may have filled the hash tables since the last new game.
extern bool searchedSinceNewGame;

// The input as a terminated text in a buffer of exactly its size, so that a
// read past the end is caught by the address sanitizer. A zero byte simply
// ends the text early.
std::vector<char> textOf(const void* data, size_t size);

// Standard output caught in a temporary file while one search runs.
struct CapturedStdout {
  int saved = -1;
  int fd = -1;
  CapturedStdout();
  ~CapturedStdout();
  // What was printed so far; empty when nothing could be caught.
  std::string text() const;
  bool caught() const { return saved >= 0; }
  CapturedStdout(const CapturedStdout&) = delete;
  CapturedStdout& operator=(const CapturedStdout&) = delete;
};

// ---------------------------------------------------------------------------
// The oracle: what must hold after an input (oracle.cpp)
// ---------------------------------------------------------------------------

// The men, side, rights and key of the current position, for comparing two
// positions.
struct Identity {
  uint8_t squares[64];
  uint8_t side, rok, ep, reversible;
  uint64_t key, pawnKey;
  uint32_t material;
  PackedScore pst;
  bool operator==(const Identity& o) const {
    return std::memcmp(squares, o.squares, 64) == 0 && side == o.side && rok == o.rok && ep == o.ep &&
           reversible == o.reversible && key == o.key && pawnKey == o.pawnKey &&
           ((material ^ o.material) & 0x7FFFFFFFu) == 0 && pst == o.pst;
  }
};
Identity identity();

// What a make followed by its unmake must give back exactly.
struct Restorable {
  Board board;
  uint8_t copied[MAKE_COPY_BYTES];
  PositionState* state;
  int repetitionIndex;
};
Restorable restorable();
bool restored(const Restorable& r);

// Everything the board and the current record derive from `squares`, the
// side to move, the castling rights and the en-passant square, computed
// afresh and compared; then the rules every position on the board obeys.
// Returns nullptr, or what is wrong.
const char* positionProblem();
// After a position command (without a search since): the stack and the
// repetition list agree.
const char* historyProblem();
// The limits a go line set must be ordered and within range.
const char* limitsProblem();
// The checks after a search: the board is back at the root, and the best
// move is a legal move of the root (none only when it has none).
const char* searchProblem(const Identity& root, const std::vector<Move>& rootLegal);
// The lines a search printed: info lines of the usual form whose
// variations are legal from the root, the last of them exact (no bound
// word) and led by the best move, and then one bestmove line, the last.
const char* reportProblem(const std::string& output);

// The legal moves of the current position, in generation order.
std::vector<Move> legalMoves();
// The FEN text of the current position (move number 1), or with `mirror`
// of its colour mirror.
std::string currentFen(bool mirror = false);
// Whether the trapped-rook term scores the colour mirror differently by
// design (oracle.cpp says why).
bool rookTrapScanDiffers();

// ---------------------------------------------------------------------------
// Input choosers: an input's bytes read as command lines (choosers.cpp)
// ---------------------------------------------------------------------------

// The input read as a stream of choices; 0 once it is used up.
struct Choices {
  const uint8_t* p;
  size_t left;
  bool empty() const { return left == 0; }
  unsigned next() {
    if (left == 0) return 0;
    --left;
    return *p++;
  }
  // A number from two bytes.
  unsigned wide() { return next() << 8 | next(); }
};

// A position line, and what it must do. Its moves are chosen among the
// legal moves of the position they are played in (found by a trial run of
// the command, taken back afterwards), with now and then a free move text.
struct PositionLine {
  std::string text;
  bool predictable = true;  // the trial read the line as the engine will
  bool playable = false;    // the trial did not end the program
  Identity expected{};      // where the trial ended up
};

// A position line chosen by the input, tried and taken back.
PositionLine choosePositionLine(Choices& in);
// A go line with a depth of 0 to 3 plies (8 to 15 when `deep`) and now and
// then other words.
std::string chooseGoLine(Choices& in, bool deep);
// Free text as a line, never a go command.
std::string chooseFreeLine(Choices& in);

// ---------------------------------------------------------------------------
// The four targets (targets.cpp)
// ---------------------------------------------------------------------------

const char* fenInput(const uint8_t* data, size_t size);
const char* positionInput(const uint8_t* data, size_t size);
const char* goInput(const uint8_t* data, size_t size);
const char* commandsInput(const uint8_t* data, size_t size);

}  // namespace fuzzharness
