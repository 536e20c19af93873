// vestral — the full-window search of the principal variation. It is the
// only search that stores exact values (and so fills the PV hash the info
// line prints). It finds a first move by internal iterative deepening with a
// widened window, extends a singular hash move, and tests every other move
// with a zero-window search first, re-searching only moves that beat alpha.
#include "search/common.h"

namespace twin {

namespace {

// The first steps of pvSearch (the height limit, the bounds and, at one
// half ply or less, the hand-off to the quiescence search). True when they
// end the node, its value then in `value`.
template <int C>
[[gnu::always_inline]] inline bool pvSearchFirstStepsEnd(int alpha, int beta, int depth, bool inCheck,
                                                         int& value) {
  if (heightExhausted()) {
    value = currentState->eval;
    return true;
  }
  // Step 1. Bounds beyond the mate scores.
  if (beta < -MATE || alpha > MATE) {
    value = beta < -MATE ? -MATE : MATE;
    return true;
  }
  // Step 2. At one half ply or less, the quiescence search.
  if (depth > 1) return false;
  value = inCheck ? qsearchPvInCheck<C>(alpha, beta, 1) : qsearchPv<C>(alpha, beta, 1);
  return true;
}

// The search of a move's child at depth d. A child of one half ply or less
// ends in pvSearch's first steps, taken here without the call of the full
// routine.
template <int C>
inline int pvSearchChild(int alpha, int beta, int depth, bool inCheck) {
  if (depth > 1) return pvSearch<C>(alpha, beta, depth, inCheck);
  int value = 0;
  pvSearchFirstStepsEnd<C>(alpha, beta, depth, inCheck, value);
  return value;
}

}  // namespace

// Principal-variation search; the result is exact strictly inside
// (alpha, beta). On return the best-move slot holds the best move.
template <int C>
int pvSearch(int alpha, int beta, int depth, bool inCheck) {
  using T = Colour<C>;
  constexpr int O = T::OPP;
  // Steps 1 and 2. Bounds beyond the mate scores; the quiescence search at
  // one half ply or less (both before the draw test).
  if (int value; pvSearchFirstStepsEnd<C>(alpha, beta, depth, inCheck, value)) return value;
  // Step 3. Draw by repetition or the fifty-move count.
  if (isDrawn()) return 0;

  // Step 4. Probe: only exact entries can end the node, and not in a
  // search without a clock; the scan publishes the hash move as it goes.
  bestMoveSlot() = 0;
  const uint64_t key = currentState->key;
  int hashMove = 0, deepestBound = 0, stored = 0;
  if (probeTable(key, hashMove, [&](HashEntry& e, bool moveChanged) {
        if (moveChanged) bestMoveSlot() = uint16_t(hashMove);
        const int boundDepth = maxBoundDepth(e);
        if (boundDepth > deepestBound) deepestBound = boundDepth;
        if ((e.flags & HASH_EXACT) && boundDepth >= depth) {
          e.age = hashAge;
          if (!noClock) return stored = e.upperDepth >= e.lowerDepth ? e.upperValue : e.lowerValue, true;
        }
        return false;
      }))
    return stored;

  // Step 5. Internal iterative deepening with a window widened by depth.
  {
    const int lo = alpha - depth, hi = beta + depth;
    if (hashMove != 0) {
      if (depth >= 10 && deepestBound + 8 < depth && pvSearch<C>(lo, hi, depth - 8, inCheck) > lo) {
        hashMove = bestMoveSlot();
        if (pvSearch<C>(lo, hi, depth - 4, inCheck) > lo) hashMove = bestMoveSlot();
      }
    } else if (depth >= 6) {
      int v = lo + 1;
      if (depth >= 10) {
        v = pvSearch<C>(lo, hi, depth - 8, inCheck);
        // A result above the window's floor without a best move comes only
        // from a position without a legal move: this node will return the
        // same mate or stalemate score, so return it now. Otherwise each
        // level would repeat both internal searches, a cost that grows
        // exponentially with the depth without making a move (and so
        // without ever polling the input or the clock).
        if (v > lo && bestMoveSlot() == 0) return v;
        if (v > lo) hashMove = bestMoveSlot();
      }
      if (v > lo && pvSearch<C>(lo, hi, depth - 4, inCheck) > lo) hashMove = bestMoveSlot();
    }
  }

  // Step 6. Move source: the picker, or in check an ordered evasion list
  // with the hash move on top and a single-reply extension.
  MovePicker picker;
  startPicker(picker, PICK_FULL, hashMove, board.bitboards[T::ENEMY]);
  int s = 0;
  if (inCheck) {
    Move* end = generateEvasions<C>(picker.moves, ~Bitboard(0));
    const int generated = int(end - picker.moves);
    for (Move* p = picker.moves; p < end; ++p)
      if (isSameMove(*p, hashMove)) *p |= FIRST_IN_LIST;
    orderEvasions(picker.moves, end, false);
    picker.stage = PICK_PRESET;
    s = generated <= 1 ? 2 : generated == 2 ? 1 : 0;
  }

  // Step 7. Singular test of the hash move.
  if (depth >= 16 && hashMove != 0 && s < 2 && isValidMove<C>(Move(hashMove)) &&
      searchMove<C>(Move(hashMove), EVAL_OPEN_LOW, EVAL_OPEN_HIGH)) {
    const int v = -pvSearch<O>(-beta, -alpha, depth - 10, givesCheck<C>());
    unmakeMove<C>(Move(hashMove));
    const int d = depth - (depth / 2 < 12 ? depth / 2 : 12);
    const int m = v - depth / 2;
    auto exclude = [&](int bound) {
      return inCheck ? excludeSearchInCheck<C>(bound, d, Move(hashMove))
                     : excludeSearch<C>(bound, d, Move(hashMove));
    };
    if (exclude(m) < m) s = exclude(v - depth) < v - depth ? 2 : 1;
  }

  // Step 8. Move loop.
  int best = NO_SCORE;
  Move bestMove = 0;
  while (const Move move = nextMove<C>(picker)) {
    // Step 8.1. Move-back rule.
    if (isMoveBack(move, alpha)) {
      if (best < 0) best = 0;
      continue;
    }
    // Step 8.2. Make the move; an illegal one is skipped.
    if (!searchMove<C>(move, EVAL_OPEN_LOW, EVAL_OPEN_HIGH)) continue;
    const bool check = givesCheck<C>();

    // Step 8.3. Extensions: passed pawns, captures, checks.
    int e;
    if (isPassedPawnPush<C>(move, 40))
      e = 2;
    else if (currentState->captured != 0 || check || (inCheck && phaseAfterMove() >= 18))
      e = 1;
    else
      e = isPassedPawnPush<C>(move, 24) ? 1 : 0;
    const bool isHash = isSameMove(move, hashMove);
    if (isHash && s > e) e = s;
    const int d = depth - 2 + e;

    // Step 8.4. The hash move and the shallowest children with the full
    // window, the others with a zero window first and again with the full one
    // when they beat alpha.
    int value;
    if (isHash || d <= 1) {
      value = -pvSearchChild<O>(-beta, -alpha, d, check);
    } else {
      value = -zeroWindowTest<O>(-alpha, d, check);
      if (value > alpha) value = -pvSearch<O>(-beta, -alpha, d, check);
    }

    // Step 8.5. Take the move back.
    unmakeMove<C>(move);

    // Step 8.6. A quiet move that failed low near alpha gets a history malus
    // (before the value is taken, unlike the zero-window nodes).
    if (value <= alpha) learnFailedMove(move, depth, currentState->eval, alpha);

    // Step 8.7. A value above alpha is stored as a lower bound; beta ends the
    // node with history and killers updated.
    if (value > best) {
      best = value;
      if (value > alpha) {
        hashStoreLower(key, move, depth, value);
        bestMove = move;
        if (value >= beta) {
          learnBestMove(move, depth);
          return value;
        }
        alpha = value;
      }
    }
  }

  // Step 9. Publish the best move.
  bestMoveSlot() = uint16_t(bestMove);

  // Step 10. No legal move: mate or stalemate.
  if (best == NO_SCORE) return inCheck ? height() - MATE : 0;

  // Step 11. No move raised alpha: store an upper bound.
  if (bestMove == 0) {
    hashStoreUpper(key, depth, best);
    return best;
  }

  // Step 12. History and killers learn the best move; store the exact value.
  learnBestMove(bestMove, depth);
  hashStoreExact(bestMove, depth, best);
  return best;
}

template int pvSearch<WHITE>(int, int, int, bool);
template int pvSearch<BLACK>(int, int, int, bool);

}  // namespace twin
