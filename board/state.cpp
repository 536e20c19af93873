// The one position, its state stack and repetition list, the node counters,
// the fixed per-man tables of make, the program-end routine and the hooks.
#include <cstdio>
#include <cstdlib>

#include "board/board.h"

Board board;
PositionState stateStack[STATE_STACK_SIZE];
PositionState* currentState = stateStack;
uint64_t repetitionList[REPETITION_LIST_SIZE];
int repetitionIndex = -1;
uint64_t whiteNodes, blackNodes, nullNodes;

uint8_t pinnerSquare[64];
PackedScore pieceSquareTable[16][64];

// Material signature amounts per piece code (index places and phase weight).
const uint32_t materialDelta[16] = {
    0, 0x144000, 0x24001, 0, 0x2401, 0x4801,  0x403, 0x106,
    0, 0xB64000, 0x6C001, 0, 0x9001, 0x12001, 0xC03, 0x206,
};

// Castling rights kept by a move from or to each square: the king squares
// drop both rights of their side, the rook corners one.
const uint8_t castleMask[64] = {
    13, 15, 15, 15, 12, 15, 15, 14,  //
    15, 15, 15, 15, 15, 15, 15, 15,  //
    15, 15, 15, 15, 15, 15, 15, 15,  //
    15, 15, 15, 15, 15, 15, 15, 15,  //
    15, 15, 15, 15, 15, 15, 15, 15,  //
    15, 15, 15, 15, 15, 15, 15, 15,  //
    15, 15, 15, 15, 15, 15, 15, 15,  //
    7,  15, 15, 15, 3,  15, 15, 11,  //
};

uint8_t positionValid;
uint8_t newGamePending;
int lastSearchDepth;
int rootShortcutAllowed;
const char START_FEN[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

void (*setupEvaluateHook)() = computeAttacks;
void (*periodicCheckHook)(int depth) = nullptr;
void (*exitHook)(int status) = nullptr;

// Flushes standard output and ends the program (or hands over to the
// installed exit hook, which does not return).
void endProgram(int status) {
  std::fflush(stdout);
  if (exitHook) exitHook(status);
  std::exit(status);
}
