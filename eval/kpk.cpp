// vestral — king and pawn against king, solved exactly at start-up by
// retrograde analysis. The strong side has a king and a pawn on ranks 2..7
// (white's view), the weak side a king. Positions known to be won are
// propagated backwards: a position with the pawn side to move is won when
// some move reaches a won position, a position with the defender to move
// when every move does. Promotion is settled directly: the new queen or rook
// wins unless the defender can take it at once or is stalemated (a lone
// knight or bishop never wins). Everything not proven won is a draw.
#include <cstring>

#include "eval/eval.h"

uint8_t kpkPawnToMove[KPK_SIZE];
uint8_t kpkDefenderToMove[KPK_SIZE];

namespace {

// State index: strong king, weak king and pawn square (a2..h7).
constexpr int KPK_STATES = 64 * 64 * 48;
constexpr int stateIndex(Square strong, Square weak, Square pawn) {
  return (strong * 64 + weak) * 48 + pawn - 8;
}

enum : uint8_t { UNKNOWN = 0, WON = 1, NOT_WON = 2 };

// Neighbours of a square, from shifts (independent of the board's tables).
constexpr Bitboard ring(Square s) {
  Bitboard b = bit(s);
  b |= ((b >> 1) & ~FILE_H) | ((b << 1) & ~FILE_A);
  b |= (b << 8) | (b >> 8);
  return b & ~bit(s);
}

constexpr Bitboard pawnAttacksFrom(Square p) { return ((bit(p) & ~FILE_A) << 7) | ((bit(p) & ~FILE_H) << 9); }

// Attacks of a rook (or, with diagonals, a queen) on q over the occupancy.
Bitboard sliderAttacks(Square q, Bitboard occupied, bool diagonals) {
  static constexpr int STEPS[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
  Bitboard att = 0;
  for (int d = 0; d < (diagonals ? 8 : 4); d++) {
    int f = fileOf(q) + STEPS[d][0], r = rankOf(q) + STEPS[d][1];
    for (; f >= 0 && f < 8 && r >= 0 && r < 8; f += STEPS[d][0], r += STEPS[d][1]) {
      att |= bit(8 * r + f);
      if (occupied & bit(8 * r + f)) break;
    }
  }
  return att;
}

// With the strong side to move and the pawn on rank 7: does promoting to a
// queen or a rook on q win? The defender to move must neither take the new
// piece nor be stalemated (mate is a win).
bool promotionWins(Square strong, Square weak, Square q) {
  const Bitboard strongRing = ring(strong), weakRing = ring(weak);
  if ((weakRing & bit(q)) && !(strongRing & bit(q))) return false;  // the piece falls
  for (int queen = 1; queen >= 0; queen--) {
    // The weak king does not block the piece's lines behind itself.
    const Bitboard att = sliderAttacks(q, bit(strong), queen);
    const Bitboard escapes = weakRing & ~strongRing & ~att;
    if (escapes || (att & bit(weak))) return true;
  }
  return false;
}

uint8_t pawnSide[KPK_STATES];      // pawn side to move
uint8_t defenderSide[KPK_STATES];  // defender to move
uint8_t movesLeft[KPK_STATES];     // defender moves not yet shown to lose
uint32_t queue[2 * KPK_STATES];    // won states, bit 31 = defender to move
constexpr uint32_t DEFENDER_FLAG = 0x80000000u;

}  // namespace

// Solves the ending and fills both bitbases.
void buildKpkBitbases() {
  int tail = 0;
  // Step 1. Classify every state: illegal, immediately won, or open with
  // its count of defender moves.
  for (Square s = 0; s < 64; s++)
    for (Square w = 0; w < 64; w++)
      for (Square p = 8; p < 56; p++) {
        const int i = stateIndex(s, w, p);
        pawnSide[i] = defenderSide[i] = NOT_WON;
        movesLeft[i] = 0;
        if (s == w || s == p || w == p || (ring(s) & bit(w))) continue;
        const Bitboard pawnAtt = pawnAttacksFrom(p);
        // Pawn side to move: the defender may not stand in check.
        if (!(pawnAtt & bit(w))) {
          pawnSide[i] = UNKNOWN;
          if (p >= 48 && p + 8 != s && p + 8 != w && promotionWins(s, w, p + 8)) {
            pawnSide[i] = WON;
            queue[tail++] = uint32_t(i);
          }
        }
        // Defender to move: taking an unprotected pawn draws; no move at
        // all is mate or stalemate.
        const Bitboard moves = ring(w) & ~ring(s) & ~pawnAtt & ~bit(p);
        if ((ring(w) & bit(p)) && !(ring(s) & bit(p))) continue;
        if (!moves) {
          if (pawnAtt & bit(w)) {
            defenderSide[i] = WON;
            queue[tail++] = uint32_t(i) | DEFENDER_FLAG;
          }
          continue;
        }
        defenderSide[i] = UNKNOWN;
        movesLeft[i] = uint8_t(popCount(moves));
      }

  // Step 2. Propagate wins backwards to the positions one move earlier.
  for (int head = 0; head < tail; head++) {
    const uint32_t item = queue[head];
    const int i = int(item & ~DEFENDER_FLAG);
    const Square s = i / (64 * 48), w = (i / 48) % 64, p = i % 48 + 8;
    if (item & DEFENDER_FLAG) {
      // A won position with the defender to move: the pawn side got there
      // by a king move or a pawn push, and that position is won.
      auto win = [&tail](int j) {
        if (pawnSide[j] == UNKNOWN) {
          pawnSide[j] = WON;
          queue[tail++] = uint32_t(j);
        }
      };
      for (Bitboard from = ring(s); from; from &= from - 1) win(stateIndex(lowestBit(from), w, p));
      if (p >= 16) win(stateIndex(s, w, p - 8));
      if (p >= 24 && p < 32 && p - 8 != s && p - 8 != w) win(stateIndex(s, w, p - 16));
    } else {
      // A won position with the pawn side to move: the defender got there
      // by a king move; once all its moves lose, that position is won.
      for (Bitboard from = ring(w); from; from &= from - 1) {
        const int j = stateIndex(s, lowestBit(from), p);
        if (defenderSide[j] == UNKNOWN && --movesLeft[j] == 0) {
          defenderSide[j] = WON;
          queue[tail++] = uint32_t(j) | DEFENDER_FLAG;
        }
      }
    }
  }

  // Step 3. Pack the results: byte by kings and pawn rank, bit by pawn file.
  std::memset(kpkPawnToMove, 0, sizeof kpkPawnToMove);
  std::memset(kpkDefenderToMove, 0, sizeof kpkDefenderToMove);
  for (Square s = 0; s < 64; s++)
    for (Square w = 0; w < 64; w++)
      for (Square p = 8; p < 56; p++) {
        const int i = stateIndex(s, w, p), byte = s * 384 + w * 6 + rankOf(p) - 1;
        if (pawnSide[i] == WON) kpkPawnToMove[byte] |= uint8_t(1 << fileOf(p));
        if (defenderSide[i] == WON) kpkDefenderToMove[byte] |= uint8_t(1 << fileOf(p));
      }
}
