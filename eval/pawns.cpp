// vestral — pawn structure and the pawn hash. Everything that depends only
// on the pawns, the two king squares and the castling rights is scored here
// and cached by the pawn key: islands, gaps, doubled, backward and isolated
// pawns, passed and unopposed pawns with king distances, colour-complex
// weights for the bishop terms, draw factors and king shelter.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "eval/pawnview.h"
#include "eval/shelter.h"
#include "platform/platform.h"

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

// The same weights ready to be summed for both colour complexes at once:
// light squares in the low byte, dark squares in the high byte (eight
// doubled weights stay below 256).
struct ComplexWeights {
  uint16_t w[64];
};
constexpr ComplexWeights makeComplexWeights() {
  ComplexWeights t{};
  for (Square s = 0; s < 64; s++)
    t.w[s] = uint16_t(WEIGHT_BY_RANK[rankOf(s)][fileOf(s)] << (isDarkSquare(s) ? 8 : 0));
  return t;
}
constexpr ComplexWeights COMPLEX_WEIGHT = makeComplexWeights();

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

// Every square of the files whose bits are set in `files`.
Bitboard fileSquares(int files) { return Bitboard(files) * FILE_A; }

// The squares next to a square of b on the same rank.
Bitboard sideways(Bitboard b) { return ((b & ~FILE_H) << 1) | ((b & ~FILE_A) >> 1); }

// King distance to a square relevant to a white pawn, by king square and
// square: ranks count half when the king stands ahead of the square. A black
// pawn reads it with both squares mirrored by rank.
struct KingDistances {
  uint8_t d[64][64];
};
constexpr KingDistances makeKingDistances() {
  KingDistances t{};
  for (Square k = 0; k < 64; k++)
    for (Square x = 0; x < 64; x++) {
      const int df = fileOf(k) > fileOf(x) ? fileOf(k) - fileOf(x) : fileOf(x) - fileOf(k);
      const int dr = rankOf(k) > rankOf(x) ? rankOf(k) - rankOf(x) : rankOf(x) - rankOf(k);
      const int m = rankOf(k) > rankOf(x) ? 3 : 6;
      t.d[k][x] = uint8_t(6 * df > m * dr ? 6 * df : m * dr);
    }
  return t;
}
constexpr KingDistances KING_DISTANCE = makeKingDistances();

// The king distances of a king on k to the squares relevant to pawns of
// colour C, indexed by Colour<C>::relative(square).
template <int C>
const uint8_t* kingDistances(Square k) {
  return KING_DISTANCE.d[Colour<C>::relative(k)];
}

// The squares within king distance 3i (i = 0..14) of a king on k, for white
// pawns (the distances are multiples of 3 up to 42); black pawns read them
// with the board mirrored by rank.
struct KingBoxes {
  Bitboard within[64][15];
};
constexpr KingBoxes makeKingBoxes() {
  KingBoxes t{};
  for (Square k = 0; k < 64; k++)
    for (int i = 0; i < 15; i++)
      for (Square x = 0; x < 64; x++)
        if (KING_DISTANCE.d[k][x] <= 3 * i) t.within[k][i] |= bit(x);
  return t;
}
constexpr KingBoxes KING_BOXES = makeKingBoxes();

// The smallest king distance from k to a pawn, white pawns by the white
// rule and black pawns (given mirrored by rank) by the black one; 10000
// without pawns. The scan starts at distance 3: distance 0 is the king's own
// square, where no pawn stands.
int nearestPawn(Square k, Bitboard white, Bitboard blackMirrored) {
  const Bitboard* forWhite = KING_BOXES.within[k];
  const Bitboard* forBlack = KING_BOXES.within[k ^ 56];
  for (int i = 1; i < 15; i++)
    if ((white & forWhite[i]) | (blackMirrored & forBlack[i])) return 3 * i;
  return 10000;
}

// The terms of one pawn structure that depend on the pawns alone (not on
// the kings or the castling rights), kept for the structures met lately:
// a king move changes the pawn key but keeps them. The white pawns are
// stored with bit a1 flipped so that an empty (zero) slot matches no
// position: no pawn stands on the first rank.
struct PawnStructure {
  Bitboard whitePawnsFlipped, blackPawns;
  PackedScore score;  // white's view
  // The entry's eight byte fields in the entry's order (light and dark
  // weights of white, then of black; passed files and draw factors by
  // colour), copied into it as one block.
  uint8_t bytes[8];
  static constexpr int lightWeight(int c) { return c == WHITE ? 0 : 2; }
  static constexpr int darkWeight(int c) { return c == WHITE ? 1 : 3; }
  static constexpr int passedFiles(int c) { return c == WHITE ? 4 : 5; }
  static constexpr int drawFactor(int c) { return c == WHITE ? 6 : 7; }
};
static_assert(offsetof(PawnEntry, blackDarkWeight) - offsetof(PawnEntry, whiteLightWeight) == 3 &&
                  offsetof(PawnEntry, blackPassedFiles) - offsetof(PawnEntry, whiteLightWeight) == 5 &&
                  offsetof(PawnEntry, blackDrawFactor) - offsetof(PawnEntry, whiteLightWeight) == 7,
              "the entry's byte fields lie as in PawnStructure::bytes");
constexpr int STRUCTURE_CACHE_SIZE = 1024;
PawnStructure structureCache[STRUCTURE_CACHE_SIZE];

// The slot of a pair of pawn sets.
int structureSlot(Bitboard white, Bitboard black) {
  return int((white * 0x9E3779B97F4A7C15ULL ^ black * 0xC2B2AE3D27D4EB4FULL) >> 54);
}

}  // namespace

namespace twin {

// The pawn structure of colour C from C's view, the terms that depend on
// the pawns alone; fills C's fields of the record. The terms that depend
// on a pawn's file neighbours and file alone are counted over whole sets;
// the backward and passed-pawn tests visit only their candidates.
template <int C>
PackedScore pawnStructure(PawnStructure& ps) {
  using Me = Colour<C>;
  using View = PawnView<C>;
  const Bitboard P = board.bitboards[Me::PAWN], E = board.bitboards[Me::E_PAWN];
  const int ownFiles = filesOf(P);
  PackedScore score = 0;

  // Step 1. Pawn islands.
  score -= packScore(0, 3 * popCount(Bitboard(ownFiles & ~(ownFiles << 1))));

  // Step 3.2. Colour weights, doubled when blocked by an enemy pawn.
  const Bitboard blocked = P & Me::backward(E);
  int weights = 0;
  for (Bitboard b = P; b; b &= b - 1) {
    const Square s = lowestBit(b);
    weights += COMPLEX_WEIGHT.w[s] << ((blocked >> s) & 1);
  }

  // Step 3.3. Gaps: a pawn two files to the left on the same rank and no
  // pawn on the file between at this rank or ahead of it.
  const Bitboard gaps = P & ((P & ~(FILE_H | FILE_H >> 1)) << 2) & ~((View::fillBehind(P) & ~FILE_H) << 1);
  score -= packScore(1, 2) * popCount(gaps);

  // Step 3.4. Open: no pawn ahead on the file; doubled: another own pawn
  // on the file.
  const Bitboard open = P & ~View::fillBehind(Me::backward(P | E));
  const Bitboard doubled = P & (View::fillAhead(Me::forward(P)) | View::fillBehind(Me::backward(P)));
  const Bitboard isolated = P & fileSquares(ownFiles & ~((ownFiles << 1) | (ownFiles >> 1)));
  const Bitboard supported = P & ~isolated;

  // Step 3.5. Pawns with own pawns on an adjacent file: doubled, and
  // backward when no neighbour stands level or behind.
  score -= packScore(4, 8) * popCount(supported & doubled & open) +
           packScore(2, 4) * popCount(supported & doubled & ~open);
  for (Bitboard b = supported & ~sideways(View::fillAhead(P)); b; b &= b - 1) {
    const Square s = lowestBit(b);
    Square J = s + Me::UP;
    if (!((*Me::pawnAttacks)[s] & P))
      J = (Me::forward((*Me::pawnAttacks)[s]) & P) ? s + 2 * Me::UP : s + 3 * Me::UP;
    if ((*Me::pawnAttacks)[J] & E) score -= (open & bit(s)) ? packScore(10, 15) : packScore(5, 5);
  }

  // Step 3.6. Isolated pawns.
  score -= packScore(15, 20) * popCount(isolated & open & ~doubled) +
           packScore(25, 38) * popCount(isolated & open & doubled) +
           packScore(5, 8) * popCount(isolated & ~open & ~doubled) +
           packScore(9, 16) * popCount(isolated & ~open & doubled);

  // Step 3.7. Passed and unopposed pawns, only on an open file, in
  // increasing square order (the king distances of the passers follow in
  // kingTerms).
  int passedFiles = 0;
  Bitboard passers = 0;
  for (Bitboard b = open; b; b &= b - 1) {
    const Square s = lowestBit(b);
    const int f = fileOf(s), rr = Me::relativeRank(s);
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
  }

  // Step 8. Draw factor of a thin structure.
  const int enemyFiles = filesOf(E);
  ps.bytes[PawnStructure::drawFactor(C)] = uint8_t(DRAW_STEP[popCount(Bitboard(ownFiles & ~enemyFiles))] *
                                                   DRAW_STEP[popCount(Bitboard(ownFiles))]);
  ps.bytes[PawnStructure::lightWeight(C)] = uint8_t(weights);
  ps.bytes[PawnStructure::darkWeight(C)] = uint8_t(weights >> 8);
  ps.bytes[PawnStructure::passedFiles(C)] = uint8_t(passedFiles);
  return score;
}

// The terms of colour C that involve the kings or the castling rights, from
// C's view: the king distances of the passed pawns, a loose enemy pawn next
// to the king, the castling rights and the shelter, which goes into the
// entry.
template <int C>
PackedScore kingTerms(PawnEntry* e, int passedFiles) {
  using Me = Colour<C>;
  using View = PawnView<C>;
  const Bitboard P = board.bitboards[Me::PAWN], E = board.bitboards[Me::E_PAWN];
  const Square K = board.*Me::kingSquare, EK = board.*Me::enemyKingSquare;
  const uint8_t* ownDistance = kingDistances<C>(K);
  const uint8_t* enemyDistance = kingDistances<C>(EK);
  PackedScore score = 0;

  // Step 3.7, the king distances of the passed pawns on rank 4 or higher
  // (the front pawn of each passed file).
  const Bitboard advanced = View::ranksFromRelative(3);
  for (Bitboard b = P & ~View::fillBehind(Me::backward(P)) & fileSquares(passedFiles) & advanced; b;
       b &= b - 1) {
    const Square s = lowestBit(b);
    const int rr = Me::relativeRank(s);
    const int x = Me::relative(s + Me::UP);
    score += packScore(0, enemyDistance[x] * ENEMY_KING_FACTOR[rr] - ownDistance[x] * OWN_KING_FACTOR[rr]);
  }

  // Step 6. A loose enemy pawn next to our king.
  if (kingAttacks[K] & E & ~Colour<Me::OPP>::pawnAttackSet(E)) score += packScore(0, 5);
  // Step 7. Castling rights.
  const int rok = currentState->rok;
  if (rok & Me::CASTLE_SHORT) score += packScore(5, 0);
  if (rok & Me::CASTLE_LONG) score += packScore(5, 0);
  // Step 9. Shelter, where castling may still improve it.
  int H = shelter<C>(K);
  if (rok & Me::CASTLE_SHORT) H = std::min(H, shelter<C>(Me::relative(G1)) + 5);
  if (rok & Me::CASTLE_LONG) H = std::min(H, shelter<C>(Me::relative(C1)) + 5);
  e->*View::shelter = packScore(H, 0);
  return score;
}

}  // namespace twin

// Scores the pawn structure of the current position into the entry and
// tags it with the pawn key.
void evaluatePawns(PawnEntry* entry) {
  const Bitboard white = board.bitboards[BELpesh], black = board.bitboards[CHEpesh];
  // Steps 1, 3 (but the king distances) and 8 for each side, unless the
  // structure was met lately.
  PawnStructure& ps = structureCache[structureSlot(white, black)];
  if (ps.whitePawnsFlipped != (white ^ bit(A1)) || ps.blackPawns != black) {
    ps.score = twin::pawnStructure<WHITE>(ps) - twin::pawnStructure<BLACK>(ps);
    ps.whitePawnsFlipped = white ^ bit(A1);
    ps.blackPawns = black;
  }
  // Steps 3.7 (king distances), 6, 7 and 9 for each side.
  PackedScore score = ps.score + twin::kingTerms<WHITE>(entry, ps.bytes[PawnStructure::passedFiles(WHITE)]) -
                      twin::kingTerms<BLACK>(entry, ps.bytes[PawnStructure::passedFiles(BLACK)]);
  std::memcpy(&entry->whiteLightWeight, ps.bytes, sizeof ps.bytes);
  // Steps 2, 3.1 and 5. King proximity: the nearest pawn of either colour.
  if (white | black) {
    const Bitboard blackMirrored = __builtin_bswap64(black);
    score += packScore(0, nearestPawn(board.blackKingSquare, white, blackMirrored) -
                              nearestPawn(board.whiteKingSquare, white, blackMirrored));
  }
  entry->score = score;
  entry->key = currentState->pawnKey;
}
