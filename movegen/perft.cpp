// Perft: counts the leaves of the legal move tree with the same machinery
// the search uses (evasions in check, otherwise captures then quiet moves;
// make, the attack pass, and taking back a move that leaves the own king
// attacked; at the last ply a test of the king's square stands in for the
// attack pass). Used to verify the generators and make/unmake.
#include "movegen/movegen.h"

namespace twin {

namespace {

// Side C's king is attacked by an enemy man (after a move of C: the move
// was not legal). The same answer as the attack pass's checkers of C's
// king, asked of the one square: a leaf needs no more, and the full pass
// for both sides costs ten times as much.
template <int C>
inline bool kingAttacked() {
  using T = Colour<C>;
  const Bitboard* bb = board.bitboards;
  const Square k = board.*T::kingSquare;
  const Bitboard queens = bb[T::E_QUEEN];
  return (((*T::pawnAttacks)[k] & bb[T::E_PAWN]) | (knightAttacks[k] & bb[T::E_KNIGHT]) |
          (kingAttacks[k] & bb[T::E_KING]) |
          (bishopAttacks(k) & (bb[T::E_LIGHT_BISHOP] | bb[T::E_DARK_BISHOP] | queens)) |
          (rookAttacks(k) & (bb[T::E_ROOK] | queens))) != 0;
}

// Leaves below the current position, whose attack sets are valid. A move
// one ply above the leaves is made and tested for legality only: the
// attack pass is for generating the moves below, and a leaf has none.
template <int C>
uint64_t perftNode(int depth) {
  using T = Colour<C>;
  Move list[MOVE_LIST_SIZE];
  Move* end = pseudoLegalMoves<C>(list);
  uint64_t nodes = 0;
  if (depth == 1) {
    for (Move* p = list; p != end; ++p) {
      const Move m = *p & MOVE_MASK;
      makeMove<C>(m);
      nodes += !kingAttacked<C>();
      unmakeMove<C>(m);
    }
    return nodes;
  }
  for (Move* p = list; p != end; ++p) {
    const Move m = *p & MOVE_MASK;
    makeMove<C>(m);
    computeAttacks();
    if (!(currentState->*T::kingCheckers)) nodes += perftNode<T::OPP>(depth - 1);
    unmakeMove<C>(m);
  }
  return nodes;
}

// The root: like perftNode, reporting every legal move with its count.
template <int C>
uint64_t perftRoot(int depth, void (*report)(Move, uint64_t)) {
  using T = Colour<C>;
  Move list[MOVE_LIST_SIZE];
  Move* end = pseudoLegalMoves<C>(list);
  uint64_t nodes = 0;
  for (Move* p = list; p != end; ++p) {
    const Move m = *p & MOVE_MASK;
    makeMove<C>(m);
    computeAttacks();
    if (!(currentState->*T::kingCheckers)) {
      const uint64_t n = depth > 1 ? perftNode<T::OPP>(depth - 1) : 1;
      if (report) report(m, n);
      nodes += n;
    }
    unmakeMove<C>(m);
  }
  return nodes;
}

}  // namespace

}  // namespace twin

// Counts the leaves of the tree of the given depth below the current
// position, reporting each legal root move with its count when report is
// given. The periodic check is switched off meanwhile: perft is no search.
uint64_t perftDivide(int depth, void (*report)(Move move, uint64_t nodes)) {
  if (depth <= 0) return 1;
  void (*savedHook)(int) = periodicCheckHook;
  periodicCheckHook = nullptr;
  computeAttacks();
  const uint64_t nodes =
      board.side == WHITE ? twin::perftRoot<WHITE>(depth, report) : twin::perftRoot<BLACK>(depth, report);
  periodicCheckHook = savedHook;
  return nodes;
}

// Counts the leaves of the tree of the given depth below the current position.
uint64_t perft(int depth) { return perftDivide(depth, nullptr); }
