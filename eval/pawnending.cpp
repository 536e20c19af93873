// vestral — pawn endings: positions without knights, bishops, rooks or
// queens. Scores material, pawn structure and the endgame piece-square sum,
// adds a bonus for a pawn race won by a passer the enemy king cannot catch,
// declares the rook-pawn fortresses drawn and settles king and pawn against
// king exactly with the bitbases. Also fills the attack information, which
// here is pawn attacks and king neighbourhoods only.
#include "eval/pawnview.h"

namespace {

// Attack, checker and blocker sets of colour X in a pawn ending.
template <int X>
void pawnEndingAttacks(PositionState* st) {
  using Me = Colour<X>;
  const Square K = board.*Me::kingSquare, EK = board.*Me::enemyKingSquare;
  st->*Me::attacks = Me::pawnAttackSet(board.bitboards[Me::PAWN]) | kingAttacks[K];
  // The enemy pawns that attack our king (they stand where our pawn on K would attack).
  Bitboard checkers = (*Me::pawnAttacks)[K] & board.bitboards[Me::E_PAWN];
  if (kingAttacks[K] & bit(EK)) checkers |= bit(EK);
  st->*Me::kingCheckers = checkers;
  st->*Me::kingBlockers = 0;
}

// The largest rank (counted from P's side) of P's passed pawns that the
// enemy king cannot stop: escorted by their own king, or with a free path
// and the enemy king outside the pawn's square. 0 if there is none.
template <int P, bool PAWN_SIDE_TO_MOVE>
int unstoppableRank(const PawnEntry* entry) {
  using Me = Colour<P>;
  using View = PawnView<P>;
  const Bitboard pawns = board.bitboards[Me::PAWN];
  const Bitboard own = board.bitboards[Me::OWN];
  const Bitboard enemyKing = bit(board.*Me::enemyKingSquare);
  const Bitboard ownKing = bit(board.*Me::kingSquare);
  const Bitboard(*outside)[64] = PAWN_SIDE_TO_MOVE ? View::outsideSquare : View::outsideSquareTempo;
  int best = 0;
  for (int files = entry->*View::passedFiles; files; files &= files - 1) {
    const Square p = View::frontmost(pawns & fileMask[lowestBit(Bitboard(files))]);
    const bool escorted = ((*View::escort)[p] & ownKing) != 0;
    const bool runs = !((*View::fileAhead)[p] & own) && ((*outside)[p] & enemyKing);
    if ((escorted || runs) && Me::relativeRank(p) > best) best = Me::relativeRank(p);
  }
  return best;
}

// The result when S is ahead (v from white's view): a side without pawns
// cannot win, the rook-pawn fortresses are drawn, and king and pawn against
// king is looked up in the bitbase.
template <int S, bool S_TO_MOVE>
int strongerSideResult(int v) {
  using Me = Colour<S>;
  using View = PawnView<S>;
  const Bitboard pawns = board.bitboards[Me::PAWN];
  const Bitboard weakKing = bit(board.*Me::enemyKingSquare);
  if (!pawns) return 0;
  const Square hCorner = Me::relative(H8), aCorner = Me::relative(A8);
  if (!(pawns & ~fileMask[7]) && ((kingAttacks[hCorner] | bit(hCorner)) & weakKing)) return 0;
  if (!(pawns & ~fileMask[0]) && ((kingAttacks[aCorner] | bit(aCorner)) & weakKing)) return 0;
  if ((currentState->materialFlags & ENDING_KIND) != ENDING_ONE_PAWN) return v;
  // Board turned through 180 degrees for black: the strong king comes first.
  const Square p = View::turned(lowestBit(pawns));
  const Square strong = View::turned(board.*Me::kingSquare);
  const Square weak = View::turned(board.*Me::enemyKingSquare);
  const uint8_t* table = S_TO_MOVE ? kpkPawnToMove : kpkDefenderToMove;
  if (!((table[strong * 384 + weak * 6 + rankOf(p) - 1] >> fileOf(p)) & 1)) return 0;
  return View::SIGN * (250 + 75 * rankOf(p)) + endgameOf(currentState->pst);
}

}  // namespace

namespace twin {

// Pawn-ending evaluation with C to move; d and m are the material value and
// multiplier of the material table.
template <int C>
void evaluatePawnEnding(int d, int m, PawnEntry* entry) {
  using Me = Colour<C>;
  using Opp = Colour<Me::OPP>;
  PositionState* st = currentState;
  // Step 1. Pawn hash.
  if (entry->key != st->pawnKey) evaluatePawns(entry);
  // Step 2. Attack information.
  pawnEndingAttacks<WHITE>(st);
  pawnEndingAttacks<BLACK>(st);
  // Step 3. Unstoppable passers of the side to move and of the other side.
  const int ownRank = unstoppableRank<C, true>(entry);
  const int oppRank = unstoppableRank<Me::OPP, false>(entry);
  // Step 4. The material and the pawn and square terms, scaled.
  int v = m * (d + endgameOf(packedAdd(entry->score, st->pst))) / 128;
  // Step 5. Races, from the side to move's view.
  int race = 0;
  if (oppRank < ownRank && !(board.bitboards[Opp::PAWN] & PawnView<Me::OPP>::ranksFromRelative(ownRank)))
    race += 50 * ownRank + 150;
  if (ownRank + 1 < oppRank && !(board.bitboards[Me::PAWN] & PawnView<C>::ranksFromRelative(oppRank - 1)))
    race -= 50 * oppRank + 150;
  v += PawnView<C>::SIGN * race;
  // Steps 6 and 7. Draws and the bitbase for the side that is ahead.
  if (v > 0)
    v = strongerSideResult<WHITE, C == WHITE>(v);
  else if (v < 0)
    v = strongerSideResult<BLACK, C == BLACK>(v);
  // Step 8. Store the evaluation.
  st->eval = PawnView<C>::SIGN * v;
  st->lazyEval = 0;
  st->positional = v - d;
}

}  // namespace twin

void evaluatePawnEndingWhite(int d, int m, PawnEntry* entry) { twin::evaluatePawnEnding<WHITE>(d, m, entry); }
void evaluatePawnEndingBlack(int d, int m, PawnEntry* entry) { twin::evaluatePawnEnding<BLACK>(d, m, entry); }
