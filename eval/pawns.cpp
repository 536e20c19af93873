// vestral — pawn structure and the pawn hash. Everything that depends only
// on the pawns, the two king squares and the castling rights is scored here
// and cached by the pawn key: islands, gaps, doubled, backward and isolated
// pawns, passed and unopposed pawns with king distances, colour-complex
// weights for the bishop terms, draw factors and king shelter.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "board/memory.h"
#include "eval/pawnview.h"

PawnEntry* PawnHash = nullptr;

// Allocates the zero-filled 2 MB pawn hash once (one huge page where the
// kernel has them); the program cannot run without it.
void allocatePawnHash() {
  if (PawnHash != nullptr) return;
  PawnHash = static_cast<PawnEntry*>(allocateHuge(PAWN_HASH_SIZE * sizeof(PawnEntry)));
  if (PawnHash == nullptr) {
    std::printf("NYET cannot allocate the 2 MB pawn hash\n");
    endProgram(1);
  }
}

namespace {

// Colour-complex weight of a pawn by square (ranks 1 and 8 are empty).
constexpr uint8_t WEIGHT_BY_RANK[8][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 2, 2, 2, 2, 1, 1}, {1, 2, 3, 3, 3, 3, 2, 1}, {1, 2, 3, 5, 5, 3, 2, 1},
    {1, 2, 3, 5, 5, 3, 2, 1}, {1, 2, 3, 3, 3, 3, 2, 1}, {1, 1, 2, 2, 2, 2, 1, 1}, {0, 0, 0, 0, 0, 0, 0, 0},
};

// By the pawn's rank counted from its own side (index 0 = first rank).
constexpr PackedScore UNOPPOSED[8] = {0, 0, 0, packScore(5, 5), packScore(10, 12), packScore(20, 25), 0, 0};
constexpr PackedScore PASSED[8] = {
    0, 0, 0, packScore(10, 10), packScore(20, 25), packScore(40, 50), packScore(60, 75), 0};
constexpr PackedScore PASSED_DEFENDED[8] = {
    0, 0, 0, 0, packScore(5, 10), packScore(10, 15), packScore(15, 25), 0};
constexpr PackedScore PASSED_ONE_SIDE[8] = {0, 0, 0, 0, packScore(2, 5), packScore(5, 10), packScore(10, 20),
                                            0};
constexpr PackedScore CONNECTED[8] = {0, 0, 0, 0, packScore(5, 10), packScore(10, 15), packScore(20, 30), 0};
constexpr int ENEMY_KING_FACTOR[8] = {0, 0, 0, 2, 4, 6, 10, 0};
constexpr int OWN_KING_FACTOR[8] = {0, 0, 0, 1, 2, 3, 5, 0};

// Draw-factor steps by a number of files.
constexpr int DRAW_STEP[9] = {6, 5, 4, 3, 2, 1, 0, 0, 0};

// Bit f set when the set has a man on file f.
int filesOf(Bitboard b) {
  b |= b >> 32;
  b |= b >> 16;
  b |= b >> 8;
  return int(b & 0xFF);
}

// King distance to a square relevant to a pawn of colour C: ranks count half
// when the king stands ahead of the square in the pawn's direction.
template <int C>
int kingDistance(Square k, Square x) {
  const int df = std::abs(fileOf(k) - fileOf(x)), dr = std::abs(rankOf(k) - rankOf(x));
  const int m = Colour<C>::relativeRank(k) > Colour<C>::relativeRank(x) ? 3 : 6;
  return std::max(6 * df, m * dr);
}

}  // namespace

namespace twin {

// The pawn structure of colour C from C's view; fills C's fields of the
// entry and folds the king distances into ownMin and enemyMin.
template <int C>
PackedScore pawnSide(PawnEntry* e, int& ownMin, int& enemyMin) {
  using Me = Colour<C>;
  using View = PawnView<C>;
  const Bitboard P = board.bitboards[Me::PAWN], E = board.bitboards[Me::E_PAWN];
  const Square K = board.*Me::kingSquare, EK = board.*Me::enemyKingSquare;
  const int ownFiles = filesOf(P);
  PackedScore score = 0;

  // Step 1. Pawn islands.
  score -= packScore(0, 3 * popCount(Bitboard(ownFiles & ~(ownFiles << 1))));

  int light = 0, dark = 0, passedFiles = 0;
  Bitboard passers = 0;
  for (Bitboard b = P; b; b &= b - 1) {
    const Square s = lowestBit(b);
    const int f = fileOf(s), rr = Me::relativeRank(s);
    // Step 3.1. King proximity.
    ownMin = std::min(ownMin, kingDistance<C>(K, s));
    enemyMin = std::min(enemyMin, kingDistance<C>(EK, s));
    // Step 3.2. Colour weight, doubled when blocked by an enemy pawn.
    const int weight = WEIGHT_BY_RANK[rankOf(s)][f] * ((Me::forward(bit(s)) & E) ? 2 : 1);
    (isDarkSquare(s) ? dark : light) += weight;
    // Step 3.3. Gap to a pawn two files to the left.
    if ((leftNeighbour2[s] & P) && !(fileMask[f - 1] & View::ranksFromRelative(rr) & P))
      score -= packScore(1, 2);
    // Step 3.4.
    const bool open = !((*View::fileAhead)[s] & (P | E));
    const bool doubled = (fileExcept[s] & P) != 0;
    if (adjacentFiles[f] & P) {
      // Step 3.5. Doubled, and backward when no neighbour stands level or behind.
      if (doubled) score -= open ? packScore(4, 8) : packScore(2, 4);
      if (!((*View::adjacentLevelOrBehind)[s] & P)) {
        Square J = s + Me::UP;
        if (!((*Me::pawnAttacks)[s] & P))
          J = (Me::forward((*Me::pawnAttacks)[s]) & P) ? s + 2 * Me::UP : s + 3 * Me::UP;
        if ((*Me::pawnAttacks)[J] & E) score -= open ? packScore(10, 15) : packScore(5, 5);
      }
    } else {
      // Step 3.6. Isolated.
      if (open)
        score -= doubled ? packScore(25, 38) : packScore(15, 20);
      else
        score -= doubled ? packScore(9, 16) : packScore(5, 8);
    }
    // Step 3.7. Passed and unopposed pawns, only on an open file.
    if (!open) continue;
    const Bitboard defenders = (*Me::enemyPawnAttacks)[s] & P;
    const Bitboard span = (*Me::passedSpan)[s] & E;
    const Bitboard sentries = (*Me::pawnAttacks)[s] & E;
    if (span && ((span & ~sentries) || popCount(sentries) > popCount(defenders))) {
      score += UNOPPOSED[rr];
      continue;
    }
    PackedScore v = PASSED[rr];
    if (defenders) v += PASSED_DEFENDED[rr];
    if (!(filesLeft[f] & E) || !(filesRight[f] & E)) v += PASSED_ONE_SIDE[rr];
    Bitboard near = passers & adjacentNear[s];
    for (int i = 0; i < 2 && near; i++, near &= near - 1)
      v += CONNECTED[rr] + CONNECTED[Me::relativeRank(lowestBit(near))];
    passedFiles |= 1 << f;
    score += v;
    passers |= bit(s);
    if (rr >= 3) {
      const Square x = s + Me::UP;
      score += packScore(
          0, kingDistance<C>(EK, x) * ENEMY_KING_FACTOR[rr] - kingDistance<C>(K, x) * OWN_KING_FACTOR[rr]);
    }
  }

  // Step 6. A loose enemy pawn next to our king.
  if (kingAttacks[K] & E & ~Colour<Me::OPP>::pawnAttackSet(E)) score += packScore(0, 5);
  // Step 7. Castling rights.
  const int rok = currentState->rok;
  if (rok & Me::CASTLE_SHORT) score += packScore(5, 0);
  if (rok & Me::CASTLE_LONG) score += packScore(5, 0);
  // Step 8. Draw factor of a thin structure.
  const int enemyFiles = filesOf(E);
  e->*View::drawFactor = uint8_t(DRAW_STEP[popCount(Bitboard(ownFiles & ~enemyFiles))] *
                                 DRAW_STEP[popCount(Bitboard(ownFiles))]);
  // Step 9. Shelter, where castling may still improve it.
  int H = shelter<C>(K);
  if (rok & Me::CASTLE_SHORT) H = std::min(H, shelter<C>(Me::relative(G1)) + 5);
  if (rok & Me::CASTLE_LONG) H = std::min(H, shelter<C>(Me::relative(C1)) + 5);
  e->*View::shelter = packScore(H, 0);
  e->*View::lightWeight = uint8_t(light);
  e->*View::darkWeight = uint8_t(dark);
  e->*View::passedFiles = uint8_t(passedFiles);
  return score;
}

}  // namespace twin

// Scores the pawn structure of the current position into the entry and
// tags it with the pawn key.
void evaluatePawns(PawnEntry* entry) {
  // Step 2. King proximity accumulators.
  int wkMin = 10000, bkMin = 10000;
  // Steps 1, 3, 4 and 6 to 9 for each side.
  PackedScore score = twin::pawnSide<WHITE>(entry, wkMin, bkMin) - twin::pawnSide<BLACK>(entry, bkMin, wkMin);
  // Step 5.
  if (board.bitboards[BELpesh] | board.bitboards[CHEpesh]) score += packScore(0, bkMin - wkMin);
  entry->score = score;
  entry->key = currentState->pawnKey;
}
