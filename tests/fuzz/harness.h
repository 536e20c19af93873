// The fuzz harness: one "run one input" routine per fuzz target, shared by
// the libFuzzer programs (tests/fuzz/main.cpp, built once a target) and by
// the regression test that replays the saved inputs in the normal test
// binary. The harness's own parts share tests/fuzz/harness_parts.h.
//
// Every routine starts from a known engine state, feeds the input to the
// engine with standard output silenced, and turns the program's end (a
// "NYET" diagnostic or "quit") into a normal return. It then checks what
// must hold after the input, and returns nullptr when all of it held, or a
// short description of the first broken rule.
#pragma once

#include <cstddef>
#include <cstdint>

// Builds the engine's tables once per process (no allocation happens per
// input afterwards).
void initFuzzEngine();

// Sends standard output to /dev/null for the rest of the process (the
// libFuzzer programs call it once; the routines silence it per input
// otherwise).
void silenceStdoutForGood();

// (a) The input is a FEN text for parseFen.
const char* runFenInput(const uint8_t* data, size_t size);
// (b) The input is the text after "position" for positionCommand, given on
// the start position.
const char* runPositionInput(const uint8_t* data, size_t size);
// (c) The input is a go line for goCommand (no search), parsed once with
// white and once with black to move.
const char* runGoInput(const uint8_t* data, size_t size);
// (d) The input bytes choose a sequence of command lines (position, go with
// depth 1 to 3, stop, isready, ucinewgame, uci, quit, free text) that goes to
// dispatchCommand line by line.
const char* runCommandsInput(const uint8_t* data, size_t size);

struct FuzzTarget {
  const char* name;  // the directory name under tests/fuzz/seeds and tests/fuzz/regressions
  const char* (*run)(const uint8_t* data, size_t size);
};
extern const FuzzTarget fuzzTargets[4];
