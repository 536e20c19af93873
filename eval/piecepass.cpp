// vestral — evaluation: the piece pass, evaluatePieces, which runs both
// sides' piece terms (eval/pieces.cpp) and then the terms of a full
// evaluation that need both sides' attack sets complete: loose pawns by the
// king, trapped rooks, king safety (shelter and king-zone attack), threats,
// kings on the edge file and the dynamic value of passed pawns. Those final
// terms live here, beside the pass, so that they are inlined into it rather
// than called with their own register saves.
#include "eval/eval.h"
#include "eval/evalside.h"

namespace {

// King-attack multiplier by the number of attackers (eight or more: 50), for
// every count there can be, so that no clamp is needed: the pawns count once
// and each man but the king once, and the set-up refuses more than 16 men a
// side, so 16 at most.
struct AttackMultipliers {
  int by[17];
};
constexpr AttackMultipliers makeAttackMultipliers() {
  AttackMultipliers t{};
  for (int n = 0; n < 17; n++) t.by[n] = n < 8 ? n * n : 50;
  return t;
}
constexpr AttackMultipliers attackMultiplier = makeAttackMultipliers();

// Passed-pawn terms by the pawn's rank counted from its own side.
constexpr PackedScore passerAheadEmpty[8] = {0, 0, 0, S(1, 2), S(2, 3), S(3, 5), S(5, 10), 0};
constexpr PackedScore passerNoOwnAhead[8] = {0, 0, 0, 0, 0, S(3, 5), S(5, 10), 0};
constexpr PackedScore passerNoEnemyAhead[8] = {0, 0, 0, 0, S(5, 10), S(15, 30), S(25, 50), 0};
constexpr PackedScore passerPathFree[8] = {0, 0, 0, 0, S(5, 10), S(10, 20), S(20, 40), 0};
constexpr PackedScore passerQueenEnding[8] = {0, 0, 0, S(5, 5), S(10, 10), S(20, 20), S(40, 40), 0};

// Squares where a rook is shut in by its own king, by king square and colour
// (white: king b1 a1 a2; c1 a1 b1 a2 b2; f1 g1 h1 g2 h2; g1 h1 h2; black
// mirrored).
struct RookTrapTable {
  Bitboard zone[2][64];
};

constexpr Bitboard mirrorRanks(Bitboard b) {
  Bitboard m = 0;
  for (int r = 0; r < 8; r++) m |= ((b >> (8 * r)) & 0xFF) << (8 * (7 - r));
  return m;
}

constexpr RookTrapTable makeRookTrapTable() {
  RookTrapTable t{};
  t.zone[WHITE][B1] = bit(A1) | bit(A2);
  t.zone[WHITE][C1] = bit(A1) | bit(B1) | bit(A2) | bit(B2);
  t.zone[WHITE][F1] = bit(G1) | bit(H1) | bit(G2) | bit(H2);
  t.zone[WHITE][G1] = bit(H1) | bit(H2);
  for (int s = 0; s < 64; s++) t.zone[BLACK][s ^ 56] = mirrorRanks(t.zone[WHITE][s]);
  return t;
}

constexpr RookTrapTable trappedRook = makeRookTrapTable();

}  // namespace

namespace twin {

// Final terms 2 to 8 of side C from C's view; the attack sets in x are
// complete (kings' neighbourhoods included).
template <int C>
inline PackedScore finalTerms(const PieceContext& x, const PawnEntry* entry) {
  using T = Colour<C>;
  using E = EvalSide<C>;
  constexpr int ME = C, OP = T::OPP;
  const Bitboard* bb = board.bitboards;
  const Square ownKing = board.*T::kingSquare, enemyKing = board.*T::enemyKingSquare;
  const Bitboard ownPawns = bb[T::PAWN];
  PackedScore score = 0;

  // Step 2 (and 5 for the other side). An enemy pawn by the king that
  // nothing of the enemy's guards.
  if (bb[T::E_PAWN] & x.kingZone[ME] & ~x.attacks[OP]) score += S(0, 5);

  // Step 3. A rook shut in by its own king, worse the lower the pawn in
  // front of it. The first such rook from the home side is taken (lowest
  // square for white, highest for black: on one rank the two colours scan
  // the files in opposite directions).
  if (const Bitboard rooks = trappedRook.zone[ME][ownKing] & bb[T::ROOK]) {
    const Square r = E::rearmost(rooks);
    if (const Bitboard front = (*E::fileAhead)[r] & ownPawns)
      score += S(10 * T::relativeRank(E::rearmost(front)) - 60, 0);
  }

  // Step 4. King safety of the enemy, only while we have a queen.
  if (bb[T::QUEEN]) {
    // The product is never negative: an unsigned division is the same and shorter.
    score += entry->*E::enemyShelter +
             S(int(unsigned(x.zoneWeight[ME] * attackMultiplier.by[x.zoneAttackers[ME]]) / 8), 0);
  }

  // Step 6. Fewer than two threats against us.
  if (x.threats[ME] < 2) score += S(15, 25);

  // Step 7. Enemy king on an edge file, our rook or queen on the next one.
  if (x.kingBit[OP] & EDGE_FILES) {
    const Bitboard next = fileMask[fileOf(enemyKing) == 0 ? 1 : 6];
    if ((bb[T::ROOK] | bb[T::QUEEN]) & next)
      score += ((bb[BELpesh] | bb[CHEpesh]) & next) ? S(0, 5) : S(5, 20);
  }

  // Step 8. Passed pawns: the most advanced pawn of each passed file, from
  // the fourth rank on.
  const unsigned passedFiles = entry->*E::passedFiles;
  if (!passedFiles) return score;
  const int kind = currentState->materialFlags & ENDING_KIND;
  for (unsigned files = passedFiles; files; files &= files - 1) {
    const Square p = E::frontmost(ownPawns & fileMask[lowestBit(files)]);
    const int rank = T::relativeRank(p);
    if (rank < 3) continue;
    const Bitboard ahead = (*E::fileAhead)[p];
    if (kind == ENDING_ROOKS) {
      if (ahead & bb[T::ROOK]) score -= rank == 6 ? S(20, 50) : rank == 5 ? S(0, 15) : 0;
      const int kf = fileOf(ownKing);
      if ((ahead & x.kingBit[ME]) && (kf == 0 || kf == 7) && (adjacentFiles[kf] & bb[T::E_ROOK]))
        score -= S(0, 1 << (rank - 1));
    }
    if (!(board.occupied & bit(p + T::UP))) score += passerAheadEmpty[rank];
    if (!(ahead & bb[T::OWN])) score += passerNoOwnAhead[rank];
    if (!(ahead & bb[T::ENEMY])) score += passerNoEnemyAhead[rank];
    if (!(ahead & x.attacks[OP] & ~x.attacks[ME])) score += passerPathFree[rank];
    if (kind == ENDING_QUEENS) {
      if (rank == 6 && (ahead & bb[T::QUEEN])) score -= S(0, 10);
      score += passerQueenEnding[rank];
    }
  }
  return score;
}

}  // namespace twin

// The piece terms and king safety of both sides (white's view); fills the
// attack, checker and blocker sets of the current record.
PackedScore evaluatePieces(const PawnEntry* entry) {
  const Bitboard* bb = board.bitboards;
  const Square whiteKing = board.whiteKingSquare, blackKing = board.blackKingSquare;
  PieceContext x;

  // Set-up. Pawn attacks, pawn checks, and a zero-weight king-zone attacker
  // for pawns that reach the enemy king's neighbourhood.
  x.pawnAttacks[WHITE] = Colour<WHITE>::pawnAttackSet(bb[BELpesh]);
  x.pawnAttacks[BLACK] = Colour<BLACK>::pawnAttackSet(bb[CHEpesh]);
  x.attacks[WHITE] = x.pawnAttacks[WHITE];
  x.attacks[BLACK] = x.pawnAttacks[BLACK];
  x.checkers[WHITE] = bb[BELpesh] & blackPawnAttacks[blackKing];
  x.checkers[BLACK] = bb[CHEpesh] & whitePawnAttacks[whiteKing];
  x.blockers[WHITE] = x.blockers[BLACK] = 0;
  x.zoneAttackers[WHITE] = (x.pawnAttacks[WHITE] & kingAttacks[blackKing]) != 0;
  x.zoneAttackers[BLACK] = (x.pawnAttacks[BLACK] & kingAttacks[whiteKing]) != 0;
  x.zoneWeight[WHITE] = x.zoneWeight[BLACK] = 0;
  x.threats[WHITE] = x.threats[BLACK] = 0;
  x.kingZone[WHITE] = kingAttacks[whiteKing];
  x.kingZone[BLACK] = kingAttacks[blackKing];
  x.kingBit[WHITE] = bit(whiteKing);
  x.kingBit[BLACK] = bit(blackKing);

  // White's pieces, then black's.
  PackedScore score = twin::pieceTerms<WHITE>(x, entry);
  score -= twin::pieceTerms<BLACK>(x, entry);

  // Final step 1. The kings' neighbourhoods; touching kings check each other.
  x.attacks[WHITE] |= x.kingZone[WHITE];
  x.attacks[BLACK] |= x.kingZone[BLACK];
  if (x.kingZone[WHITE] & x.kingBit[BLACK]) {
    x.checkers[WHITE] |= x.kingBit[WHITE];
    x.checkers[BLACK] |= x.kingBit[BLACK];
  }

  score += twin::finalTerms<WHITE>(x, entry) - twin::finalTerms<BLACK>(x, entry);

  PositionState* st = currentState;
  st->whiteAttacks = x.attacks[WHITE];
  st->blackAttacks = x.attacks[BLACK];
  st->blackKingCheckers = x.checkers[WHITE];
  st->whiteKingCheckers = x.checkers[BLACK];
  st->blackKingBlockers = x.blockers[WHITE];
  st->whiteKingBlockers = x.blockers[BLACK];
  return score;
}
