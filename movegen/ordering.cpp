// The move-ordering tables: capture ordering by victim and attacker, the
// history scores of quiet moves, and the storage of the positional-gain
// table that the evaluation keeps up to date.
#include "movegen/movegen.h"

uint32_t captureOrder[16][16];
uint16_t history[16][64];
int16_t gainTable[16][4096];

namespace {

// Value class of a man for capture ordering, by piece code within its
// colour: pawn 0, knight 1, bishops 2, rook 3, queen 4, king 5.
constexpr int orderClass[8] = {-1, 0, 1, 5, 2, 2, 3, 4};

// Ordering value of a non-capturing move by each kind of man (used for
// evasions); bit 15 marks the men other than the king.
constexpr uint32_t quietOrder[8] = {0,          0x06008000, 0x05008000, 0x07000000,
                                    0x04008000, 0x04008000, 0x03008000, 0x02008000};

// Worth for the gain class: knights and bishops count as equal.
constexpr int worth(int orderClassOfMan) { return orderClassOfMan == 2 ? 1 : orderClassOfMan; }

}  // namespace

// Fills captureOrder: for an attacker of one colour and a victim of the
// other (not the king), the order byte 0xB0 + 8 * victim - attacker in bits
// 24..31 (most valuable victim, then least valuable attacker) and the gain
// class in bits 20..21 (2 wins material on its face, 1 trades, 0 otherwise or
// a king capture); column 0 holds the values of non-capturing evasions.
void initCaptureOrder() {
  for (auto& row : captureOrder)
    for (auto& v : row) v = 0;
  for (int colour = 0; colour < 16; colour += 8) {
    const int enemy = colour ^ 8;
    for (int a = 1; a < 8; ++a) {
      const int attacker = orderClass[a];
      captureOrder[colour + a][0] = quietOrder[a];
      for (int v = 1; v < 8; ++v) {
        const int victim = orderClass[v];
        if (victim == 5) continue;  // the king is never captured
        const uint32_t orderByte = uint32_t(0xB0 + 8 * victim - attacker);
        uint32_t gainClass = 0;
        if (attacker != 5) {
          if (worth(victim) > worth(attacker))
            gainClass = 2;
          else if (worth(victim) == worth(attacker))
            gainClass = 1;
        }
        captureOrder[colour + a][enemy + v] = orderByte << 24 | gainClass << 20;
      }
    }
  }
}

// Resets every history score to the neutral 2048.
void initHistory() {
  for (auto& row : history)
    for (auto& v : row) v = 2048;
}
