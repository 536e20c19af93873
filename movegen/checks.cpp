// vestral — quiet checks for the quiescence search and the tactical picker
// modes: discovered checks by the men that block one of our sliders from
// the enemy king, direct checks by pieces landing on a safe checking square,
// and checking pawn pushes. Moves are plain words (kind 0, no ordering
// value); legality is established after the move is made.
#include "movegen/movegen.h"

namespace {

inline Move* put(Move* list, Square from, Square to) {
  *list = Move(to | (from << 6));
  return list + 1;
}

inline Move* putAll(Move* list, Square from, Bitboard targets) {
  for (; targets; targets &= targets - 1) list = put(list, from, lowestBit(targets));
  return list;
}

}  // namespace

namespace twin {

// A checking pawn push onto s (a square from which our pawn attacks the
// enemy king), from s - UP, and for a king on the fifth rank seen from us
// also the double step from s - 2 UP. The push needs support: s attacked by
// us, or our rook or queen on the pawn's file with nothing between.
template <int C>
inline Move* checkingPush(Move* list, Square s, bool doubleStep) {
  using T = Colour<C>;
  const Bitboard* bb = board.bitboards;
  const Bitboard heavies = bb[T::ROOK] | bb[T::QUEEN];
  const bool attacked = ((currentState->*T::attacks) & bit(s)) != 0;
  const Square single = s - T::UP;
  if (board.squares[single] == T::PAWN &&
      (attacked || (fileAttacksOf(single, board.occupiedFiles) & heavies)) &&
      exchangeTest<C>(makeMoveWord(single, s)))
    list = put(list, single, s);
  if (doubleStep && board.squares[single] == 0) {
    const Square start = single - T::UP;
    if (board.squares[start] == T::PAWN &&
        (attacked || (fileAttacksOf(start, board.occupiedFiles) & heavies)) &&
        exchangeTest<C>(makeMoveWord(start, s)))
      list = put(list, start, s);
  }
  return list;
}

// Lists moves that give check and do not go to a square of leaveOut (nor
// onto our own men). Needs the blocker and attack sets of the position.
template <int C>
Move* generateChecks(Move* list, Bitboard leaveOut) {
  using T = Colour<C>;
  const Bitboard* bb = board.bitboards;
  const Square k = board.*T::enemyKingSquare;
  const Bitboard dest = ~bb[T::OWN] & ~leaveOut;
  const Bitboard pinned = currentState->*T::enemyKingBlockers;
  const Bitboard enemy = bb[T::ENEMY];
  const Bitboard pawnRanks = T::RANK_2 | T::RANK_3 | T::RANK_4 | T::RANK_5 | T::RANK_6;

  // Step 1. Discovered checks by our men that stand alone between one of
  // our sliders and the enemy king.
  for (Bitboard blockers = pinned & bb[T::OWN]; blockers; blockers &= blockers - 1) {
    const Square g = lowestBit(blockers);
    switch (board.squares[g]) {
      case T::PAWN:
        if (!(pawnRanks & bit(g))) break;
        if (fileOf(g) != fileOf(k) && board.squares[g + T::UP] == 0) {
          list = put(list, g, g + T::UP);
          if ((T::RANK_2 & bit(g)) && board.squares[g + 2 * T::UP] == 0) list = put(list, g, g + 2 * T::UP);
        }
        if (fileOf(g) != 7 && (enemy & dest & bit(g + T::UP + 1))) list = put(list, g, g + T::UP + 1);
        if (fileOf(g) != 0 && (enemy & dest & bit(g + T::UP - 1))) list = put(list, g, g + T::UP - 1);
        break;
      case T::KNIGHT:
        list = putAll(list, g, knightAttacks[g] & dest);
        break;
      case T::KING: {
        const int line = lineKind[g][k];
        const Bitboard offLine =
            (line == LINE_RANK || line == LINE_FILE) ? notRookLines[k] : notBishopLines[k];
        list = putAll(list, g, kingAttacks[g] & dest & ~(currentState->*T::enemyAttacks) & offLine);
        break;
      }
      case T::ROOK:
        list = putAll(list, g, rookAttacks(g) & dest);
        break;
      case T::LIGHT_BISHOP:
      case T::DARK_BISHOP:
        list = putAll(list, g, bishopAttacks(g) & dest);
        break;
      default:  // a queen uncovers nothing it does not already attack
        break;
    }
  }

  // Step 2. Pawn captures onto a checking square: first toward the a-file
  // (to = from + UP - 1), then toward the h-file (to = from + UP + 1).
  const Bitboard pawns = bb[T::PAWN] & pawnRanks;
  const Bitboard pawnChecks = (*T::enemyPawnAttacks)[k] & enemy & dest & T::forward(pawnRanks);
  for (Bitboard s = pawnChecks & ~FILE_H; s; s &= s - 1) {
    const Square to = lowestBit(s), from = to - T::UP + 1;
    if (pawns & bit(from)) list = put(list, from, to);
  }
  for (Bitboard s = pawnChecks & ~FILE_A; s; s &= s - 1) {
    const Square to = lowestBit(s), from = to - T::UP - 1;
    if (pawns & bit(from)) list = put(list, from, to);
  }

  // Steps 3 to 6. Pieces onto checking squares that no unpinned enemy pawn
  // (nor, for queens and rooks, knight) attacks and that the exchange test
  // accepts.
  const Bitboard enemyPawns = bb[T::E_PAWN] & ~pinned;
  const Bitboard enemyKnights = bb[T::E_KNIGHT] & ~pinned;
  const Bitboard rookChecks = rookAttacks(k), bishopChecks = bishopAttacks(k);
  auto safeFromPawns = [&](Square s) { return ((*T::pawnAttacks)[s] & enemyPawns) == 0; };
  auto safeFromKnights = [&](Square s) { return (knightAttacks[s] & enemyKnights) == 0; };
  for (Bitboard men = bb[T::QUEEN]; men; men &= men - 1) {
    const Square from = lowestBit(men);
    for (Bitboard s = queenAttacks(from) & (rookChecks | bishopChecks) & dest; s; s &= s - 1) {
      const Square to = lowestBit(s);
      if (safeFromPawns(to) && safeFromKnights(to) && exchangeTest<C>(makeMoveWord(from, to)))
        list = put(list, from, to);
    }
  }
  for (Bitboard men = bb[T::ROOK]; men; men &= men - 1) {
    const Square from = lowestBit(men);
    if (!(rookLines[from] & rookChecks & dest)) continue;  // none on its rank or file: no lookup
    for (Bitboard s = rookAttacks(from) & rookChecks & dest; s; s &= s - 1) {
      const Square to = lowestBit(s);
      if (safeFromPawns(to) && safeFromKnights(to) && exchangeTest<C>(makeMoveWord(from, to)))
        list = put(list, from, to);
    }
  }
  // Only a bishop on the king's square colour reaches a square of its
  // diagonals (the dark-square code follows the light one).
  static_assert(T::DARK_BISHOP == T::LIGHT_BISHOP + 1);
  for (Bitboard men = bb[T::LIGHT_BISHOP + isDarkSquare(k)]; men; men &= men - 1) {
    const Square from = lowestBit(men);
    for (Bitboard s = bishopAttacks(from) & bishopChecks & dest; s; s &= s - 1) {
      const Square to = lowestBit(s);
      if (safeFromPawns(to) && exchangeTest<C>(makeMoveWord(from, to))) list = put(list, from, to);
    }
  }
  for (Bitboard men = bb[T::KNIGHT]; men; men &= men - 1) {
    const Square from = lowestBit(men);
    for (Bitboard s = knightAttacks[from] & knightAttacks[k] & dest; s; s &= s - 1) {
      const Square to = lowestBit(s);
      if (safeFromPawns(to) && exchangeTest<C>(makeMoveWord(from, to))) list = put(list, from, to);
    }
  }

  // Step 7. Checking pawn pushes, for a king on the fourth rank or beyond
  // (seen from us): onto the checking square on the h-file side of the
  // king, then onto the one on the a-file side.
  if (T::relativeRank(k) >= 3) {
    const bool doubleStep = T::relativeRank(k) == 4;
    if (fileOf(k) != 7 && board.squares[k - T::UP + 1] == 0)
      list = checkingPush<C>(list, k - T::UP + 1, doubleStep);
    if (fileOf(k) != 0 && board.squares[k - T::UP - 1] == 0)
      list = checkingPush<C>(list, k - T::UP - 1, doubleStep);
  }

  // Step 8. End the list.
  *list = 0;
  return list;
}

template Move* generateChecks<WHITE>(Move*, Bitboard);
template Move* generateChecks<BLACK>(Move*, Bitboard);

}  // namespace twin
