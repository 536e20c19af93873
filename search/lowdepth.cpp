// vestral — the zero-window searches of the last plies before the
// quiescence search (depths 2 to 7 half plies): razoring, a static cut, a
// null move straight into the quiescence search, a picker mode chosen by the
// margin to the bound, and pruning by move count, positional gain and the
// exchange test. In check: every evasion, pruning only interpositions that
// lose material.
#include <climits>

#include "search/common.h"

namespace twin {

namespace {

// The picker set-up of a node not in check: mode, threshold, capture
// targets, and the raised fail-low value of the tactical mode. Inlined in
// the search, where the plan goes straight into the picker.
template <int C>
[[gnu::always_inline]] inline LowDepthPlan planLowDepth(int bound, int depth, int eval) {
  using T = Colour<C>;
  LowDepthPlan plan;
  plan.best = eval < bound - 1 ? eval : bound - 1;
  plan.targets = board.bitboards[T::ENEMY];
  plan.threshold = 0;
  if (eval + 8 * depth + 50 < bound) {
    plan.mode = PICK_TACTICAL;
    const int f = eval + 32 * depth;
    if (bound >= f + 75) {
      plan.targets &= ~board.bitboards[T::E_PAWN];
      if (board.bitboards[T::E_PAWN] & (currentState->*T::attacks)) plan.best += 125;
      if (depth <= 3 && bound >= f + 400) {
        plan.best += 300;
        plan.targets &= ~(board.bitboards[T::E_KNIGHT] | board.bitboards[T::E_LIGHT_BISHOP] |
                          board.bitboards[T::E_DARK_BISHOP]);
        if (bound >= f + 600) {
          plan.best += 200;
          plan.targets &= ~board.bitboards[T::E_ROOK];
        }
      }
    }
  } else if (depth > 3 || eval + 4 * depth >= bound) {
    plan.mode = PICK_FULL;
  } else {
    plan.mode = PICK_TACTICAL_GAIN;
    plan.threshold = bound + 4 * depth - eval + 5;
  }
  return plan;
}

}  // namespace

// planLowDepth as a routine of its own (for the tests).
template <int C>
LowDepthPlan planLowDepthOutOfLine(int bound, int depth, int eval) {
  return planLowDepth<C>(bound, depth, eval);
}

// Zero-window search at depth 2..7, side to move not in check.
template <int C>
int lowDepthSearch(int bound, int depth) {
  using T = Colour<C>;
  constexpr int O = T::OPP;

  // Step 1. Bounds beyond the scores (first here; the in-check twin tests
  // the draw first).
  if (boundBeyondScores(bound)) return nearestScoreLimit(bound);
  // Step 2. Clear the best-move slot.
  bestMoveSlot() = 0;
  // Step 3. Razoring, before even the draw test.
  const int eval = currentState->eval;
  if (eval + 1125 < bound) return bound - 1;
  // Step 4. Draw by repetition or the fifty-move count.
  if (isDrawn()) return 0;

  // Step 5. Probe.
  const uint64_t key = currentState->key;
  int hashMove = 0, stored = 0;
  if (eval >= bound && sideHasPieces<C>()) prefetchNullChild();
  if (probeTable(key, hashMove, [&](const HashEntry& e, bool) {
        if (e.lowerDepth >= depth && e.lowerValue >= bound) {
          bestMoveSlot() = e.move;
          return stored = e.lowerValue, true;
        }
        if (e.upperDepth >= depth && e.upperValue < bound) return stored = e.upperValue, true;
        return false;
      }))
    return stored;

  // Step 6. Static cut.
  if (eval - 10 * depth - 70 >= bound) return eval;

  // Step 7. Null move straight into the quiescence search.
  if (eval >= bound && sideHasPieces<C>()) {
    makeNull();
    const int value = -qsearch<O>(1 - bound, 0);
    unmakeNull();
    if (value >= bound) {
      hashStoreLower(key, Move(hashMove), depth, value);
      return value;
    }
  }

  // Step 8. How the picker draws the moves, by the margin to the bound.
  const LowDepthPlan plan = planLowDepth<C>(bound, depth, eval);
  int best = plan.best;

  // Step 9. Move loop.
  MovePicker picker;
  startPicker(picker, plan.mode, hashMove, plan.targets, plan.threshold);
  const Bitboard discoverers = currentState->*T::enemyKingBlockers;
  // Pruning by count starts at move depth, never with only king and pawns;
  // a pruned move's gain stays below gainFloor + 2 i.
  const int countFrom = onlyKingAndPawns<C>() ? INT_MAX : depth;
  const int gainFloor = bound + 40 - 2 * depth - eval;
  int i = 0;
  while (const Move move = nextMove<C>(picker)) {
    // Step 9.1. Move-back rule.
    if (isMoveBack(move, bound)) {
      if (best < 0) best = 0;
      ++i;
      continue;
    }

    // Step 9.2. Pre-move pruning: late quiet moves without gain, and moves
    // that lose material.
    const int from = moveFrom(move);
    const bool uncovers = (discoverers & bit(from)) != 0;
    const bool keepByCount = i < countFrom || picker.stage != STAGE_QUIETS || (move & SPECIAL_BITS) != 0 ||
                             uncovers || gainOf(move) >= gainFloor + 2 * i;
    if (!keepByCount) {
      ++i;
      continue;
    }
    const bool captures = board.squares[moveTo(move)] != 0;
    const bool keepByExchange = (captures && (depth > 5 || (move & GAIN_CLASS) != 0)) || uncovers ||
                                board.squares[from] == T::KING || moveKind(move) == MOVE_EN_PASSANT ||
                                move == Move(hashMove) || exchangeTest<C>(move);
    if (!keepByExchange) {
      ++i;
      continue;
    }

    // Step 9.3. Make the move; an illegal one is skipped uncounted.
    if (!searchMove<C>(move, bound - 150, bound + 150)) continue;

    int value;
    if (givesCheck<C>()) {
      // Step 9.4. Checks were offered before the gain stage already.
      if (picker.stage == STAGE_GAIN) {
        unmakeMove<C>(move);
        continue;
      }
      value = -lowDepthSearchInCheck<O>(1 - bound, depth - 1);
    } else {
      // Step 9.5. Futility after the move.
      if (i >= depth && 2 * depth - currentState->eval < bound + i) {
        unmakeMove<C>(move);
        ++i;
        continue;
      }
      value = depth > 3 ? -lowDepthSearch<O>(1 - bound, depth - 2) : -qsearch<O>(1 - bound, 0);
    }

    // Step 9.6. Take the move back; a fail high updates history and killers
    // and is stored.
    unmakeMove<C>(move);
    if (value >= bound) {
      learnBestMove(move, depth);
      hashStoreLower(key, move, depth, value);
      return value;
    }

    // Step 9.7. A fail low: the best value, and a history malus near the bound.
    if (value > best) best = value;
    learnFailedMove(move, depth, eval, bound);
    ++i;
  }

  // Step 10. Nothing counted after a full generation: stalemate.
  if (i == 0 && ranFullSequence(picker)) return 0;
  hashStoreUpper(key, depth, best);
  return best;
}

// Zero-window search at depth 7 or less, side to move in check.
template <int C>
int lowDepthSearchInCheck(int bound, int depth) {
  using T = Colour<C>;
  constexpr int O = T::OPP;
  if (heightExhausted()) return currentState->eval;

  // Step 1. Draw by repetition or the fifty-move count (first here; the twin
  // not in check tests the bounds first).
  if (isDrawn()) return 0;
  // Step 2. Bounds beyond the scores.
  if (boundBeyondScores(bound)) return nearestScoreLimit(bound);

  // Step 3. Probe; the best-move slot is left alone.
  const uint64_t key = currentState->key;
  int hashMove = 0, stored = 0;
  if (probeTable(key, hashMove, [&](const HashEntry& e, bool) {
        if (e.lowerDepth != 0 && e.lowerDepth >= depth && e.lowerValue >= bound)
          return stored = e.lowerValue, true;
        if (e.upperDepth != 0 && e.upperDepth >= depth && e.upperValue < bound)
          return stored = e.upperValue, true;
        return false;
      }))
    return stored;

  // Step 4. A hash move that is not valid here is dropped.
  if (hashMove != 0 && !isValidMove<C>(Move(hashMove))) hashMove = 0;

  // Step 5. Start from the mate score.
  int best = height() - MATE;
  int pruned = 0;
  const int storeDepth = depth > 1 ? depth : 1;

  // Step 6. Phase one: the hash move alone; phase two: the other evasions.
  Move list[MOVE_LIST_SIZE];
  Move* end = list;
  if (hashMove != 0) *end++ = Move(hashMove);
  *end = 0;
  for (int phase = 1; phase <= 2; ++phase) {
    if (phase == 2) {
      end = generateEvasions<C>(list, ~Bitboard(0));
      end = removeMove(list, end, Move(hashMove));
      orderEvasions(list, end, true);
    }
    for (const Move* p = list; *p != 0; ++p) {
      const Move move = *p;
      // Step 6.1. Move-back rule.
      if (isMoveBack(move, bound)) {
        if (best < 0) best = 0;
        continue;
      }
      // Step 6.2. Interpositions that lose material.
      if ((move & INTERPOSITION) && bound > -MATE_THRESHOLD && !isSameMove(move, hashMove) &&
          !exchangeTest<C>(move)) {
        ++pruned;
        continue;
      }
      // Step 6.3. Make the move; an illegal one is skipped.
      if (!searchMove<C>(move, bound - 150, bound + 150)) continue;
      // Step 6.4. From 18 units of phase on the evasion costs a ply less.
      const int e = phaseAfterMove() >= 18 ? 1 : 0;
      int value;
      if (givesCheck<C>()) {
        value = -lowDepthSearchInCheck<O>(1 - bound, depth - 1 + e);
      } else {
        const int d = depth - 2 + e;
        value = d >= 2 ? -lowDepthSearch<O>(1 - bound, d) : -qsearch<O>(1 - bound, 0);
      }
      // Step 6.5. Take the move back; a fail high is stored.
      unmakeMove<C>(move);
      if (value > best) {
        best = value;
        if (value >= bound) {
          hashStoreLower(key, move, storeDepth, value);
          return value;
        }
      }
    }
  }

  // Step 7. A pruned evasion might have escaped the mate; store the upper
  // bound.
  if (best < -MATE_THRESHOLD && pruned > 0) best = bound - 1;
  hashStoreUpper(key, storeDepth, best);
  return best;
}

template LowDepthPlan planLowDepthOutOfLine<WHITE>(int, int, int);
template LowDepthPlan planLowDepthOutOfLine<BLACK>(int, int, int);
template int lowDepthSearch<WHITE>(int, int);
template int lowDepthSearch<BLACK>(int, int);
template int lowDepthSearchInCheck<WHITE>(int, int);
template int lowDepthSearchInCheck<BLACK>(int, int);

}  // namespace twin
