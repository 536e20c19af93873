// Zobrist keys and the pseudo-random generator that draws them.
#include "board/board.h"

uint64_t pieceKeys[16][64], castleKeys[16], epKeys[8], sideKey;
uint64_t randomSeed;

// One step of the 64-bit linear congruential generator; yields bits 32..47
// of the new state.
static uint64_t randomStep() {
  randomSeed = randomSeed * 0x79A51220A173D66DULL + 1234567891ULL;
  return (randomSeed >> 32) & 0xFFFF;
}

// Four generator outputs, the first in the most significant 16 bits.
uint64_t nextRandom() {
  uint64_t value = 0;
  for (int i = 0; i < 4; ++i) value = (value << 16) | randomStep();
  return value;
}

// Draws the keys in a fixed order: side, the four single castling rights
// (combinations are their XOR, so key changes compose), men, en-passant files.
void initKeys() {
  sideKey = nextRandom();
  castleKeys[0] = 0;
  for (int right = 1; right <= 8; right <<= 1) castleKeys[right] = nextRandom();
  for (int b = 0; b < 16; ++b)
    if (b & (b - 1)) {
      castleKeys[b] = 0;
      for (int right = 1; right <= 8; right <<= 1)
        if (b & right) castleKeys[b] ^= castleKeys[right];
    }
  for (int code = 0; code < 16; ++code)
    for (Square s = 0; s < 64; ++s) pieceKeys[code][s] = nextRandom();
  for (int f = 0; f < 8; ++f) epKeys[f] = nextRandom();
}
