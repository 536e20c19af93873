// vestral — the root search: builds and orders the legal root moves, may
// play the previous search's expected move at once, and otherwise deepens
// iteratively from 2 to 250 half plies with aspiration windows. Each pass
// searches the first move with the full window and tests the others with a
// zero window, re-searching those that beat the best so far.
#include "search/common.h"

namespace twin {

namespace {

inline int64_t elapsedMicros() { return currentTimeMicros() - searchStartTime; }

// Keeps, in their order, the first `count` root moves that the go line's
// move filter allows; when it allows none of them, keeps them all.
// Returns the number kept.
int restrictRootMoves(int count) {
  int allowed = 0;
  for (int j = 0; j < count; ++j) allowed += rootMoveAllowed(rootMoves[j]);
  if (allowed == 0 || allowed == count) return count;
  int kept = 0;
  for (int j = 0; j < count; ++j)
    if (rootMoveAllowed(rootMoves[j])) rootMoves[kept++] = rootMoves[j];
  rootMoves[kept] = 0;
  return kept;
}

}  // namespace

// One pass over the root moves at `depth`; returns the best value of the
// pass (NO_SCORE when no move was searched) and leaves the list re-sorted by
// the scores of this pass.
template <int C>
int rootMoveLoop(int alpha, int beta, int depth) {
  using T = Colour<C>;
  constexpr int O = T::OPP;

  // Step 1. Clear the ordering halves of the last pass.
  for (Move* p = rootMoves; *p != 0; ++p) *p &= MOVE_MASK;

  // Step 2. Clamp the window to the mate scores.
  if (alpha <= -MATE) alpha = -MATE;
  if (beta > MATE) beta = MATE;
  const int a0 = alpha;
  int e = alpha;
  int best = NO_SCORE;

  // Step 3. Every root move in order, until one reaches beta.
  for (int j = 0; rootMoves[j] != 0; ++j) {
    const Move move = rootMoves[j];
    // Step 3.1. Make the move (it is legal) and evaluate; a check extends by
    // half a ply.
    makeMove<C>(move);
    evaluate(EVAL_OPEN_LOW, EVAL_OPEN_HIGH, move);
    const bool check = givesCheck<C>();
    const int d = depth - 2 + (check ? 1 : 0);

    int value;
    if (best == NO_SCORE || depth <= 2) {
      // Step 3.2. The first move, and every move at the shallowest depth,
      // with the full window.
      value = -pvSearch<O>(-beta, -e, d, check);
    } else {
      // Step 3.3. A move that beats the best so far is searched again, first
      // with a minimal window, then with the full one.
      value = -zeroWindowTest<O>(-e, d, check);
      if (value > e) {
        newBestInIteration = 1;
        easyMove = 0;
        value = -pvSearch<O>(-e - 1, -e, d, check);
        if (value > e) value = -pvSearch<O>(-beta, -e, d, check);
      }
      if (value < e) value = e;
    }

    // Step 3.4. Take the move back.
    unmakeMove<C>(move);

    // Step 3.5. The move's score (or the pass's alpha) goes into its ordering
    // half.
    const bool raised = value > e;
    rootMoves[j] = move + rootOrderValue(raised ? value : a0);

    // Step 3.6. A raised score becomes the best move and is reported; a drop
    // against the last iteration is noted.
    if (value > best) {
      if (raised) {
        bestMove = int(move);
        bestScore = value;
        bestDepth = depth;
        if (value < beta) printInfo(elapsedMicros(), a0, value, beta);
        if (value < previousIterationScore - 25) {
          scoreDropped = 1;
          easyMove = 0;
        } else {
          scoreDropped = 0;
        }
      }
      best = value;
    }

    // Step 3.7. Raise the window; a first move that did not raise it counts
    // as a drop.
    if (raised) {
      e = value;
    } else if (j == 0) {
      scoreDropped = 1;
      easyMove = 0;
    }

    // Step 3.8. Beta ends the pass.
    if (value >= beta) break;
  }

  // Step 4. By score half, ties in list order: the moves that carry the
  // pass's alpha keep their relative order, and the moves the pass never
  // reached (score half 0) go last in their old order.
  Move* end = rootMoves;
  while (*end != 0) ++end;
  sortMovesByScore(rootMoves, end);

  // Step 5. Report the pass.
  bestDepth = depth;
  printInfo(elapsedMicros(), a0, best, beta);

  // Step 6. The pass's best value.
  return best;
}

// The root search of one go command: leaves its result in bestMove,
// bestScore and bestDepth.
template <int C>
void rootSearch() {
  using T = Colour<C>;
  rootMoveCount = 0;
  rootMoves[0] = 0;

  // Step 1. Fill the attack sets.
  evaluateOpen();

  // Step 2. Every evasion, or the captures and the sorted quiet moves.
  const bool inCheck = (board.bitboards[T::KING] & (currentState->*T::enemyAttacks)) != 0;
  Move* end;
  if (inCheck) {
    end = generateEvasions<C>(rootMoves, ~Bitboard(0));
  } else {
    Move* quiets = generateCaptures<C>(rootMoves, board.bitboards[T::ENEMY]);
    end = generateQuiets<C>(quiets);
    sortQuiets(quiets, end, 0, 0, 0);
    while (end > quiets && end[-1] == 0) --end;
  }

  // Step 3. The last exact entry of the root, and the hash move.
  int hashMove = 0;
  bool exactFound = false;
  int exactMove = 0, exactValue = 0, exactDepth = 0;
  probeTable(currentState->key, hashMove, [&](const HashEntry& e, bool) {
    if (e.flags & HASH_EXACT) {
      exactFound = true;
      exactMove = e.move;
      exactValue = e.upperValue;
      exactDepth = e.lowerDepth;
    }
    return false;  // the root reads the whole bucket
  });

  // Step 4. Instant move: the expected move of the previous search, when no
  // other move comes within 50 of it (never when the go line restricts the
  // root moves: the expected move may not be among them).
  if (exactFound && rootMoveFilterCount == 0 && exactDepth >= lastSearchDepth - 6 && exactMove != 0 &&
      exactMove == hashMove && rootShortcutAllowed != 0 && lastSearchDepth >= 18 &&
      isValidMove<C>(Move(exactMove)) && exactValue > -MATE_THRESHOLD && exactValue < MATE_THRESHOLD &&
      !noClock) {
    rootShortcutAllowed = 0;
    bestScore = exactValue;
    bestMove = exactMove;
    bestDepth = exactDepth;
    const int bound = exactValue - 50;
    const int value = inCheck ? excludeSearchInCheck<C>(bound, lastSearchDepth - 6, Move(exactMove))
                              : excludeSearch<C>(bound, lastSearchDepth - 6, Move(exactMove));
    if (value < bound) return;
  }

  // Step 5. The next search may take the shortcut again.
  rootShortcutAllowed = 1;

  // Step 6. Keep the legal moves, and of them those the go line asks for.
  int count = 0;
  for (Move* p = rootMoves; p < end; ++p) {
    const Move move = *p;
    makeMove<C>(move);
    evaluateOpen();
    const bool legal = (currentState->*T::kingCheckers) == 0;
    unmakeMove<C>(move);
    if (legal) rootMoves[count++] = move & MOVE_MASK;
  }
  rootMoves[count] = 0;
  count = restrictRootMoves(count);

  // Step 7. Captures by victim and capturer, then a quiet hash move, then
  // the rest in generated order.
  for (int j = 0; j < count; ++j) {
    const Move move = rootMoves[j];
    const int victim = board.squares[moveTo(move)];
    if (victim != 0) {
      const int score =
          16 * ROOT_CAPTURE_VALUE[victim] - ROOT_CAPTURE_VALUE[board.squares[moveFrom(move)]] - 256;
      rootMoves[j] = move | orderValue(score);
    }
    if (rootMoves[j] == Move(hashMove)) rootMoves[j] |= FIRST_IN_LIST;
  }
  sortMovesByScore(rootMoves, rootMoves + count);  // the quiet moves keep their history order
  rootMoveCount = count;

  // Step 8. No legal move: mated or stalemated.
  if (count == 0) {
    bestMove = 0;
    bestDepth = 0;
    bestScore = inCheck ? -MATE : 0;
    return;
  }

  // Step 9. Iterative deepening.
  for (int depth = 2; depth <= 250; depth += 2) {
    scoreDropped = 0;
    newBestInIteration = 0;
    if (depth < 14 || bestScore > MATE_THRESHOLD || bestScore < -MATE_THRESHOLD) {
      rootMoveLoop<C>(-MATE, MATE, depth);
      if (depth == 2 && firstRootMoveStandsOut()) easyMove = 1;
    } else {
      aspirationIteration([depth](int alpha, int beta) { return rootMoveLoop<C>(alpha, beta, depth); });
    }
    previousIterationScore = bestScore;
    periodicCheckHook(depth / 2);
  }
}

template int rootMoveLoop<WHITE>(int, int, int);
template int rootMoveLoop<BLACK>(int, int, int);
template void rootSearch<WHITE>();
template void rootSearch<BLACK>();

}  // namespace twin
