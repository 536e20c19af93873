// vestral — evaluation: the piece terms of a full evaluation (mobility,
// attacks and threats, slider alignments with the enemy king, outposts, rooks
// on files and ranks, trapped bishops, bishop colour complexes) and the
// attack, checker and blocker sets they fill on the way.
#include "eval/eval.h"
#include "eval/evalside.h"

namespace {

// Columns of the blocker bonus: by the slider and, for a queen, the line kind.
enum { QUEEN_STRAIGHT, QUEEN_DIAGONAL, ROOK_LINE, BISHOP_LINE };

// Bonus for the man standing alone between a white slider and the black
// king, by its piece code and the column above; a black slider reads it with
// the blocker's colour exchanged.
// clang-format off
constexpr PackedScore blockerBonus[16][4] = {
    //              queen straight  queen diagonal  rook        bishop
    /* empty    */ {0,              0,              0,          0},
    /* BELpesh  */ {0,              S(1, 2),        0,          S(3, 5)},
    /* BELkon   */ {S(2, 4),        S(2, 4),        S(3, 5),    S(3, 5)},
    /* BELkor   */ {S(2, 4),        S(2, 4),        S(3, 5),    S(3, 5)},
    /* BELsvet  */ {S(2, 4),        0,              S(3, 5),    0},
    /* BELtem   */ {S(2, 4),        0,              S(3, 5),    0},
    /* BELlad   */ {0,              S(2, 4),        0,          S(3, 5)},
    /* BELferz  */ {0,              0,              0,          0},
    /* CHE      */ {0,              0,              0,          0},
    /* CHEpesh  */ {0,              0,              S(2, 5),    S(2, 5)},
    /* CHEkon   */ {S(2, 5),        S(2, 5),        S(2, 5),    S(2, 5)},
    /* CHEkor   */ {0,              0,              0,          0},
    /* CHEsvet  */ {S(2, 5),        0,              S(2, 5),    0},
    /* CHEtem   */ {S(2, 5),        0,              S(2, 5),    0},
    /* CHElad   */ {0,              S(2, 5),        0,          S(15, 25)},
    /* CHEferz  */ {0,              0,              S(10, 20),  S(10, 20)},
};
// clang-format on

// Trapped-bishop squares (both colours): a bishop on a listed square is hit
// when an enemy pawn stands on `pawn`, doubly when another stands on `second`.
struct TrapTable {
  Bitboard pawn[64];
  Bitboard second[64];
};

constexpr TrapTable makeTrapTable() {
  TrapTable t{};
  constexpr int rows[12][3] = {{B1, C2, D1}, {A2, B3, C2}, {A3, B4, C3}, {A6, B5, C6},
                               {A7, B6, C7}, {B8, C7, D8}, {G1, F2, E1}, {H2, G3, F2},
                               {H3, G4, F3}, {H6, G5, F6}, {H7, G6, F7}, {G8, F7, E8}};
  for (const auto& r : rows) {
    t.pawn[r[0]] = bit(r[1]);
    t.second[r[0]] = bit(r[2]);
  }
  return t;
}

constexpr TrapTable trappedBishop = makeTrapTable();

}  // namespace

namespace twin {

// Records the blockers `between` a slider of side C on `slider` and the enemy
// king, the pinner of the lowest of them, and the bonus for the man there.
template <int C>
inline PackedScore addBlockers(PieceContext& x, Bitboard between, Square slider, int column) {
  x.blockers[C] |= between;
  const Square s = lowestBit(between);
  pinnerSquare[s] = uint8_t(slider);
  return blockerBonus[board.squares[s] ^ Colour<C>::OWN][column];
}

// Every piece term of side C (queens, rooks, bishops, knights, in that order)
// and its blocked pawns, from C's view; adds C's attacks, checkers, blockers
// and king-zone tally to the context and counts threats on both sides.
template <int C>
PackedScore pieceTerms(PieceContext& x, const PawnEntry* entry) {
  using T = Colour<C>;
  using E = EvalSide<C>;
  constexpr int ME = C, OP = T::OPP;
  constexpr Bitboard OUTPOST = (T::RANK_4 | T::RANK_5 | T::RANK_6) & ~EDGE_FILES;
  // The enemy king's square, the king sets (from the context), the own men,
  // the own pawns and the enemy pawns are read in place where they are used,
  // as a memory operand; the rest are held in locals. Of the splits tried,
  // that one left the fewest spills and copies in the loops.
  const Bitboard* bb = board.bitboards;
  const uint8_t& enemyKing = board.*T::enemyKingSquare;
  const Bitboard& enemyKingBit = x.kingBit[OP];
  const Bitboard &ownZone = x.kingZone[ME], &enemyZone = x.kingZone[OP];
  const Bitboard safe = ~x.pawnAttacks[OP];
  const Bitboard &own = bb[T::OWN], &ownPawns = bb[T::PAWN];
  const Bitboard enemyAll = bb[T::ENEMY], &enemyPawns = bb[T::E_PAWN];
  const Bitboard enemyBishops = bb[T::E_LIGHT_BISHOP] | bb[T::E_DARK_BISHOP];
  const Bitboard enemyMinors = bb[T::E_KNIGHT] | enemyBishops;
  const Bitboard enemyMajors = bb[T::E_ROOK] | bb[T::E_QUEEN];
  const Bitboard enemyPieces = enemyMinors | enemyMajors;
  const Bitboard safeEnemy = safe & enemyAll;
  const Bitboard minorMoves = (~own & safe) | enemyPieces;  // what bishop and knight mobility counts
  const Bitboard occ = board.occupied, occFiles = board.occupiedFiles;
  const Bitboard occA8H1 = board.occupiedA8H1, occA1H8 = board.occupiedA1H8;
  // The attacks and checkers go straight into the context (one memory
  // operand each): held in locals they take two registers across the
  // loops, and the sets above then spill.
  PackedScore score = 0;

  // Pawns with a man directly in front.
  score -= S(3, 10) * popCount(T::forward(ownPawns) & board.occupied);

  // Pieces attacked by an enemy pawn (step 5 of queens, rooks and bishops,
  // step 4 of knights), all at once: a penalty and a threat against us each.
  const Bitboard ownMinors = bb[T::KNIGHT] | bb[T::LIGHT_BISHOP] | bb[T::DARK_BISHOP];
  if (const Bitboard hit = x.pawnAttacks[OP] & (bb[T::QUEEN] | bb[T::ROOK] | ownMinors)) {
    x.threats[ME] += popCount(hit);
    score -= S(8, 12) * popCount(hit & bb[T::QUEEN]) + S(7, 10) * popCount(hit & bb[T::ROOK]) +
             S(5, 7) * popCount(hit & ownMinors);
  }

  // Queens.
  for (Bitboard b = bb[T::QUEEN]; b; b &= b - 1) {
    const Square q = lowestBit(b);
    const Bitboard onRank = rankAttacksOf(q, occ), onFile = fileAttacksOf(q, occFiles);
    const Bitboard onA8H1 = a8h1AttacksOf(q, occA8H1), onA1H8 = a1h8AttacksOf(q, occA1H8);
    const Bitboard straight = onRank | onFile, a = straight | onA8H1 | onA1H8;
    // Step 1. Alignment with the enemy king. The squares that the queen and
    // a queen on the king's square both attack lie on the line they share,
    // so only that line is looked up from the king.
    const int line = lineKind[q][enemyKing];
    if (line <= LINE_A1H8) {
      const Bitboard between = line == LINE_A8H1 ? onA8H1 & a8h1AttacksOf(enemyKing, occA8H1)
                                                 : onA1H8 & a1h8AttacksOf(enemyKing, occA1H8);
      if (between) score += addBlockers<C>(x, between, q, QUEEN_DIAGONAL);
    } else if (line != LINE_NONE) {
      const Bitboard between = line == LINE_RANK ? onRank & rankAttacksOf(enemyKing, occ)
                                                 : onFile & fileAttacksOf(enemyKing, occFiles);
      if (between) score += addBlockers<C>(x, between, q, QUEEN_STRAIGHT);
    }
    // Step 2. Attacks and checks.
    x.attacks[ME] |= a;
    if (a & enemyKingBit) x.checkers[ME] |= bit(q);
    // Step 3. Mobility.
    score += S(2, 2) * popCount(a & ~own & safe);
    if (a & ownZone) score += S(5, 2);
    // Step 4. Attacks on enemy men (step 5 is counted above for all pieces).
    if (a & safeEnemy) score += S(4, 4);
    // Step 6. Seventh rank.
    if ((bit(q) & T::RANK_7) && ((enemyKingBit & (T::RANK_7 | T::RANK_8)) || (enemyPawns & T::RANK_7))) {
      score += S(15, 40);
      if (!((enemyKingBit & T::RANK_8) && (straight & bb[T::ROOK] & T::RANK_7))) score -= S(10, 15);
    }
    // Step 7. King zone.
    if (a & enemyZone) {
      x.zoneAttackers[ME]++;
      x.zoneWeight[ME] += 40;
    }
  }

  // Rooks.
  for (Bitboard b = bb[T::ROOK]; b; b &= b - 1) {
    const Square s = lowestBit(b);
    const Bitboard onRank = rankAttacksOf(s, occ), onFile = fileAttacksOf(s, occFiles), a = onRank | onFile;
    // Step 1. Alignment with the enemy king (the shared line only, as for
    // the queen).
    if (bit(s) & rookLines[enemyKing]) {
      if (lineKind[s][enemyKing] == LINE_RANK) {
        if (const Bitboard between = onRank & rankAttacksOf(enemyKing, occ))
          score += addBlockers<C>(x, between, s, ROOK_LINE);
      } else if (const Bitboard between = onFile & fileAttacksOf(enemyKing, occFiles)) {
        score += addBlockers<C>(x, between, s, ROOK_LINE);
      }
    }
    // Step 2. Attacks and checks.
    x.attacks[ME] |= a;
    if (a & enemyKingBit) x.checkers[ME] |= bit(s);
    // Step 3. Mobility (squares of own pieces other than pawns count).
    score += S(2, 3) * popCount(a & ~ownPawns & safe);
    if (a & ownZone) score += S(3, 1);
    // Step 4. Attacks on enemy men (step 5 is counted above for all pieces).
    if (a & safe & enemyPawns) score += S(2, 3);
    if (a & safe & enemyMinors) score += S(4, 5);
    if (a & bb[T::E_QUEEN]) {
      score += S(5, 5);
      x.threats[OP]++;
    }
    // Step 6. The file ahead.
    const Bitboard ahead = (*E::fileAhead)[s];
    if (!(ahead & ownPawns)) {
      if (ahead & enemyPawns) {
        const Square p = E::rearmost(ahead & enemyPawns);
        score += (enemyPawns & E::adjacentAhead(p)) ? S(3, 6) : S(8, 11);
      } else if (const Bitboard defended = ahead & enemyMinors & x.pawnAttacks[OP]) {
        const Square m = E::rearmost(defended);
        score += (ownPawns & adjacentFiles[fileOf(m)] & (*E::ranksBehind)[rankOf(m)]) ? S(18, 11) : S(13, 6);
      } else {
        score += S(23, 16);
      }
      if (ahead & enemyKingBit) score += S(15, 0);
    }
    // Step 7. Outpost.
    if ((bit(s) & OUTPOST) && !(enemyPawns & E::adjacentAhead(s)) && (x.pawnAttacks[ME] & bit(s)))
      score += (a & rankMask[rankOf(s)] & (enemyZone | safeEnemy)) ? S(4, 6) : S(1, 2);
    // Step 8. Sixth, seventh and eighth ranks.
    if (bit(s) & (T::RANK_6 | T::RANK_7 | T::RANK_8)) {
      if (bit(s) & T::RANK_6) {
        constexpr Bitboard UPPER = T::RANK_6 | T::RANK_7 | T::RANK_8;
        if ((enemyPawns | enemyKingBit) & UPPER) score += S(5, 15);
      } else if (bit(s) & T::RANK_7) {
        if ((enemyPawns & T::RANK_7) | (enemyKingBit & (T::RANK_7 | T::RANK_8)))
          score += ((enemyKingBit & T::RANK_8) && (a & (bb[T::QUEEN] | bb[T::ROOK]) & T::RANK_7)) ? S(20, 50)
                                                                                                  : S(10, 30);
      } else if (enemyKingBit & T::RANK_8) {
        score += S(5, 10);
      }
    }
    // Step 9. King zone.
    if (a & enemyZone) {
      x.zoneAttackers[ME]++;
      x.zoneWeight[ME] += 25;
    }
  }

  // Bishops, light- and dark-squared in one pass: the colour complex and
  // the pawn-weight penalty follow the colour of the bishop's square.
  for (Bitboard b = bb[T::LIGHT_BISHOP] | bb[T::DARK_BISHOP]; b; b &= b - 1) {
    const Square s = lowestBit(b);
    const bool dark = isDarkSquare(s);
    const Bitboard complex = dark ? DARK_SQUARES : LIGHT_SQUARES;
    const int weightPenalty = dark ? entry->*E::darkWeight + entry->*E::enemyDarkWeight / 2
                                   : entry->*E::lightWeight + entry->*E::enemyLightWeight / 2;
    const Bitboard onA8H1 = a8h1AttacksOf(s, occA8H1), onA1H8 = a1h8AttacksOf(s, occA1H8);
    const Bitboard a = onA8H1 | onA1H8;
    // Step 1. Alignment with the enemy king (the shared line only, as for
    // the queen).
    if (bit(s) & bishopLines[enemyKing]) {
      if (lineKind[s][enemyKing] == LINE_A8H1) {
        if (const Bitboard between = onA8H1 & a8h1AttacksOf(enemyKing, occA8H1))
          score += addBlockers<C>(x, between, s, BISHOP_LINE);
      } else if (const Bitboard between = onA1H8 & a1h8AttacksOf(enemyKing, occA1H8)) {
        score += addBlockers<C>(x, between, s, BISHOP_LINE);
      }
    }
    // Step 2. Attacks and checks.
    x.attacks[ME] |= a;
    if (a & enemyKingBit) x.checkers[ME] |= bit(s);
    // Step 3. Mobility: forward squares only.
    score += S(5, 5) * popCount(a & (*E::ranksAhead)[rankOf(s)] & minorMoves);
    if (a & ownZone) score += S(2, 1);
    // Step 4. Attacks on enemy men (step 5 is counted above for all pieces).
    if (a & safe & enemyPawns) score += S(3, 4);
    if (a & safe & bb[T::E_KNIGHT]) score += S(5, 5);
    if (a & enemyMajors) {
      score += S(7, 10);
      x.threats[OP]++;
    }
    // Step 6. Colour complex: loose enemy pawns behind it, pawns of its colour.
    score += S(0, 2) * popCount(enemyPawns & complex & (*E::ranksBehind)[rankOf(s)] & safe);
    score -= S(1, 1) * weightPenalty;
    // Step 7. Outpost.
    if ((bit(s) & OUTPOST) && !(enemyPawns & E::adjacentAhead(s)) && (x.pawnAttacks[ME] & bit(s)))
      score += (a & (enemyZone | safeEnemy)) ? S(4, 6) : S(1, 2);
    // Step 8. Trapped by enemy pawns.
    if (trappedBishop.pawn[s] & enemyPawns)
      score -= (trappedBishop.second[s] & enemyPawns) ? S(80, 80) : S(40, 40);
    // Step 9. King zone.
    if (a & enemyZone) {
      x.zoneAttackers[ME]++;
      x.zoneWeight[ME] += 15;
    }
  }

  // Knights.
  for (Bitboard b = bb[T::KNIGHT]; b; b &= b - 1) {
    const Square s = lowestBit(b);
    const Bitboard a = knightAttacks[s];
    // Step 1. Attacks and checks.
    x.attacks[ME] |= a;
    if (a & enemyKingBit) x.checkers[ME] |= bit(s);
    // Step 2. Mobility: forward squares only.
    score += S(6, 8) * popCount(a & (*E::ranksAhead)[rankOf(s)] & minorMoves);
    if (a & (ownZone | x.kingBit[ME])) score += S(4, 2);
    // Step 3. Attacks on enemy men (step 4 is counted above for all pieces).
    if (a & safe & enemyPawns) score += S(3, 4);
    if (a & safe & enemyBishops) score += S(5, 5);
    if (a & enemyMajors) {
      score += S(7, 10);
      x.threats[OP]++;
    }
    // Step 5. Outpost.
    if ((bit(s) & OUTPOST) && !(enemyPawns & E::adjacentAhead(s))) {
      if (!(x.pawnAttacks[ME] & bit(s))) {
        score += S(2, 3);
      } else if (a & (enemyZone | safeEnemy)) {
        score += (bit(s) & T::RANK_5) ? S(11, 13) : S(9, 11);
        if (fileOf(s) == 3 || fileOf(s) == 4) score += S(3, 3);
      } else {
        score += S(4, 6);
      }
    }
    // Step 6. King zone.
    if (a & (enemyZone | enemyKingBit)) {
      x.zoneAttackers[ME]++;
      x.zoneWeight[ME] += 15;
    }
  }

  return score;
}

template PackedScore pieceTerms<WHITE>(PieceContext&, const PawnEntry*);
template PackedScore pieceTerms<BLACK>(PieceContext&, const PawnEntry*);

}  // namespace twin
