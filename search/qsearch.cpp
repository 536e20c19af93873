// vestral — quiescence search: captures, and at the first plies checks and
// quiet moves that raise the static evaluation, until the position is quiet
// enough for the evaluation to stand. Full-window routines serve the
// principal variation, zero-window routines every other search. All results
// are stored with depth 1; history, killers and the best-move slot are never
// touched here.
#include "search/common.h"

namespace twin {

namespace {

// Gives the hash move the top place of a capture list (the whole ordering
// half set). Its word then carries the gain-class bits too, so that the
// capture loops' test of those bits keeps it.
inline void hashMoveFirstInCaptures(Move* list, int hashMove) {
  if (hashMove == 0) return;
  for (Move* p = list; *p != 0; ++p)
    if (isSameMove(*p, hashMove)) *p = (*p & MOVE_HALF) | FIRST_IN_LIST;
}

// Gives the hash move the top place of an evasion list.
inline void hashMoveFirstInEvasions(Move* list, int hashMove) {
  if (hashMove == 0) return;
  for (Move* p = list; *p != 0; ++p)
    if (isSameMove(*p, hashMove)) *p |= FIRST_IN_EVASIONS;
}

// The enemy men left as capture targets once the node is this far below its
// bound: pawns go at 160, minor pieces at 500, rooks at 800.
template <int C>
inline Bitboard shrinkTargets(int best, int bound) {
  using T = Colour<C>;
  Bitboard targets = board.bitboards[T::ENEMY];
  if (best < bound - 160) {
    targets &= ~board.bitboards[T::E_PAWN];
    if (best < bound - 500) {
      targets &= ~(board.bitboards[T::E_KNIGHT] | board.bitboards[T::E_LIGHT_BISHOP] |
                   board.bitboards[T::E_DARK_BISHOP]);
      if (best < bound - 800) targets &= ~board.bitboards[T::E_ROOK];
    }
  }
  return targets;
}

// The evasions an in-check quiescence node tries and the value it starts
// from, by the distance of the evaluation below `bound` (alpha, or the
// zero-window bound): at or above it every evasion from the mate score;
// below it only captures, from 200 below no pawn captures (starting 210
// above the evaluation), and from 500 below that no minor-piece captures.
template <int C>
inline Bitboard evasionTargets(int eval, int bound, int& best) {
  using T = Colour<C>;
  best = eval + 10;
  if (best >= bound) {
    best = height() - MATE;
    return ~Bitboard(0);
  }
  Bitboard targets = board.bitboards[T::ENEMY];
  if (best < bound - 200) {
    best = eval + 210;
    targets &= ~board.bitboards[T::E_PAWN];
    if (eval + 210 < bound - 500)
      targets &= ~(board.bitboards[T::E_KNIGHT] | board.bitboards[T::E_LIGHT_BISHOP] |
                   board.bitboards[T::E_DARK_BISHOP]);
  }
  return targets;
}

// A full-window node's handling of a move's value where every value that
// raises alpha is stored as a lower bound at once (the gain moves, the
// evasions): the best value, alpha and the best move rise with it. True
// when the value reaches beta.
inline bool raiseStoring(uint64_t key, Move move, int value, int beta, int& best, int& alpha,
                         Move& bestMove) {
  if (value > best) {
    best = value;
    if (value > alpha) {
      bestMove = move;
      hashStoreLower(key, move, 1, value);
      if (value >= beta) return true;
      alpha = value;
    }
  }
  return false;
}

// The probe of the quiescence searches, unrolled over the bucket: a bound
// outside the window (alpha, beta) ends the node whatever its depth, and in
// the full-window searches (PV) so does an exact entry. A zero-window search
// of `bound` passes bound - 1 and bound. Returns true with the value to
// return; otherwise leaves the hash move found.
template <bool PV>
inline bool probeQuiescence(uint64_t key, int alpha, int beta, int& hashMove, int& value) {
  return probeTable(key, hashMove, [&](const HashEntry& e, bool) {
    if (PV && (e.flags & HASH_EXACT)) return value = e.upperValue, true;
    if (e.lowerDepth != 0 && e.lowerValue >= beta) return value = e.lowerValue, true;
    if (e.upperDepth != 0 && e.upperValue <= alpha) return value = e.upperValue, true;
    return false;
  });
}

}  // namespace

// Full-window quiescence search, side to move not in check.
template <int C>
int qsearchPv(int alpha, int beta, int depth) {
  using T = Colour<C>;
  constexpr int O = T::OPP;
  if (heightExhausted()) return currentState->eval;

  // Step 1. Draw by repetition or the fifty-move count (before the bounds,
  // unlike the in-check twin).
  if (isDrawn()) return 0;
  // Step 2. Bounds beyond the mate scores.
  if (beta < -MATE) return -MATE;
  if (alpha > MATE) return MATE;

  // Step 3. Probe: exact entries end the node at any depth.
  const uint64_t key = currentState->key;
  int hashMove = 0, stored = 0;
  if (probeQuiescence<true>(key, alpha, beta, hashMove, stored)) return stored;

  // Step 4. Stand pat.
  const int eval = currentState->eval;
  int best = eval + 5;
  if (best >= beta) return best;

  // Step 5. Targets shrink with the distance to alpha.
  Bitboard targets = board.bitboards[T::ENEMY];
  if (best > alpha) {
    alpha = best;
  } else if (best < alpha - 160) {
    targets = shrinkTargets<C>(best, alpha);
    best = eval + 165;
  }

  Move bestMove = 0;
  Move list[MOVE_LIST_SIZE];
  Move deferred[256];
  int deferredCount = 0;

  // Searches a capture or a check with the open window and handles its
  // value; returns true on a fail high (the value is then in `value`). The
  // in-check search is entered only when the move really checks.
  int value = 0;
  auto searchOne = [&](Move move) -> bool {
    if (!searchMove<C>(move, EVAL_OPEN_LOW, EVAL_OPEN_HIGH)) return false;
    value = givesCheck<C>() ? -qsearchPvInCheck<O>(-beta, -alpha, depth - 1)
                            : -qsearchPv<O>(-beta, -alpha, depth - 1);
    unmakeMove<C>(move);
    if (value > best) {
      best = value;
      if (value > alpha) {
        if (value >= beta) {
          hashStoreLower(key, move, 1, value);
          return true;
        }
        alpha = value;
        bestMove = move;
      }
    }
    return false;
  };

  // Step 6. Generate the captures of the targets, the hash move first.
  generateCaptures<C>(list, targets);
  hashMoveFirstInCaptures(list, hashMove);

  // Step 7. Winning and even captures now, the others deferred.
  for (Move* p = list; *p != 0; ++p) {
    const Move move = selectBest(p);
    if ((move & GAIN_CLASS) != 0 || exchangeTest<C>(move)) {  // the hash move has its class bits
      if (searchOne(move)) return value;
    } else if (deferredCount < 256) {
      deferred[deferredCount++] = move;
    }
  }

  // Step 8. The deferred captures, with depth left.
  if (depth > 0) {
    for (int k = 0; k < deferredCount; ++k)
      if (searchOne(deferred[k])) return value;
  }

  if (depth >= -2) {
    // Step 9. Checks, with a margin that doubles per ply of depth.
    if (eval >= alpha - (12 << (depth + 5)) - 100) {
      generateChecks<C>(list, targets);
      for (Move* p = list; *p != 0; ++p)
        if (searchOne(*p)) return value;
    }

    // Step 10. Quiet moves whose positional gain may reach alpha.
    if (depth >= 0 && eval + 150 >= alpha) {
      generateGainMoves<C>(list, alpha - eval);
      for (Move* p = list; *p != 0; ++p) {
        const Move move = *p;
        if (!searchMove<C>(move, EVAL_OPEN_LOW, EVAL_OPEN_HIGH)) continue;
        if (givesCheck<C>() || -currentState->eval < alpha) {
          unmakeMove<C>(move);
          continue;
        }
        value = -qsearchPv<O>(-beta, -alpha, 0);
        unmakeMove<C>(move);
        if (raiseStoring(key, move, value, beta, best, alpha, bestMove)) return value;
      }
    }
  }

  // Step 11. Store: exact with a best move, else an upper bound.
  if (bestMove != 0)
    hashStoreExact(bestMove, 1, best);
  else
    hashStoreUpper(key, 1, best);
  return best;
}

// Full-window quiescence search, side to move in check.
template <int C>
int qsearchPvInCheck(int alpha, int beta, int depth) {
  using T = Colour<C>;
  constexpr int O = T::OPP;
  if (heightExhausted()) return currentState->eval;

  // Step 1. Bounds beyond the mate scores (before the draw test, unlike
  // qsearchPv and the zero-window searches).
  if (beta < -MATE) return -MATE;
  if (alpha > MATE) return MATE;
  // Step 2. Draw by repetition or the fifty-move count.
  if (isDrawn()) return 0;

  // Step 3. Probe: exact entries end the node at any depth.
  const uint64_t key = currentState->key;
  int hashMove = 0, stored = 0;
  if (probeQuiescence<true>(key, alpha, beta, hashMove, stored)) return stored;

  // Step 4. Far below alpha only capturing evasions are tried; otherwise
  // every evasion, starting from the mate score.
  int best;
  const Bitboard targets = evasionTargets<C>(currentState->eval, alpha, best);

  // Step 5. A lone evasion keeps the depth.
  Move list[MOVE_LIST_SIZE];
  const Move* end = generateEvasions<C>(list, targets);
  const int generated = int(end - list);
  const int childDepth = generated == 1 ? depth : depth - 1;

  // Step 6. Every evasion, best first; each value above alpha is stored at
  // once.
  hashMoveFirstInEvasions(list, hashMove);
  Move bestMove = 0;
  for (Move* p = list; *p != 0; ++p) {
    const Move move = selectBest(p);
    if (!searchMove<C>(move, EVAL_OPEN_LOW, EVAL_OPEN_HIGH)) continue;
    const int value = givesCheck<C>() ? -qsearchPvInCheck<O>(-beta, -alpha, childDepth)
                                      : -qsearchPv<O>(-beta, -alpha, childDepth);
    unmakeMove<C>(move);
    if (raiseStoring(key, move, value, beta, best, alpha, bestMove)) return value;
  }

  // Step 7. Store: exact with a best move, else an upper bound.
  if (generated > 0 && bestMove != 0) {
    hashStoreExact(bestMove, 1, best);
    return best;
  }
  hashStoreUpper(key, 1, best);
  return best;
}

namespace {

// Steps 1 to 3 of both zero-window quiescence searches (with the height
// limit before them): the draw test, the bounds beyond the scores and the
// probe. True when they end the node, its value then in `value`; otherwise
// `hashMove` holds the table's move.
[[gnu::always_inline]] inline bool zeroWindowQuiescenceEnds(int bound, int& hashMove, int& value) {
  if (heightExhausted()) {
    value = currentState->eval;
    return true;
  }
  // Step 1. Draw by repetition or the fifty-move count (before the bounds,
  // as in qsearchPv).
  if (isDrawn()) {
    value = 0;
    return true;
  }
  // Step 2. Bounds beyond the scores.
  if (boundBeyondScores(bound)) {
    value = nearestScoreLimit(bound);
    return true;
  }
  // Step 3. Probe: a bound on the wrong side of the window ends the node.
  return probeQuiescence<false>(currentState->key, bound - 1, bound, hashMove, value);
}

// The moves of a zero-window quiescence node not in check, once the
// prologue (qsearch below) has not ended it. Out of line so that the
// prologue, which ends most nodes, saves and restores no registers.
template <int C>
[[gnu::noinline]] int qsearchMoves(int bound, int depth, int eval, int hashMove) {
  using T = Colour<C>;
  constexpr int O = T::OPP;
  const uint64_t key = currentState->key;
  int best = eval + 5;

  // Step 5. The 165 margin counts only when a pawn target is attacked.
  Bitboard targets = board.bitboards[T::ENEMY];
  if (best < bound - 160) {
    targets = shrinkTargets<C>(best, bound);
    if (board.bitboards[T::E_PAWN] & (currentState->*T::attacks)) best = eval + 165;
  }

  // Step 6. Generate the captures of the targets, the hash move first.
  Move list[MOVE_LIST_SIZE];
  generateCaptures<C>(list, targets);
  hashMoveFirstInCaptures(list, hashMove);

  // Step 7. Losing captures are dropped, unless they may uncover a check
  // (the hash move has its class bits).
  // Searches a capture or a check and handles its value; returns true on a
  // fail high (the value is then in `value`). The in-check search is
  // entered only when the move really checks.
  int value = 0;
  auto searchOne = [&](Move move) -> bool {
    if (!searchMove<C>(move, bound - 150, bound + 150)) return false;
    value = givesCheck<C>() ? -qsearchInCheck<O>(1 - bound, depth - 1) : -qsearch<O>(1 - bound, depth - 1);
    unmakeMove<C>(move);
    if (value > best) {
      if (value >= bound) {
        hashStoreLower(key, move, 1, value);
        return true;
      }
      best = value;
    }
    return false;
  };
  const Bitboard discoverers = currentState->*T::enemyKingBlockers;
  for (Move* p = list; *p != 0; ++p) {
    const Move move = selectBest(p);
    if (!((move & GAIN_CLASS) != 0 || (discoverers & bit(moveFrom(move))) || exchangeTest<C>(move))) continue;
    if (searchOne(move)) return value;
  }

  // Step 8. Checks at the first two plies.
  if (depth >= -1 && eval >= bound - (12 << (depth + 4)) - 100) {
    generateChecks<C>(list, targets);
    for (Move* p = list; *p != 0; ++p)
      if (searchOne(*p)) return value;
  }

  // Step 9. Store the upper bound.
  hashStoreUpper(key, 1, best);
  return best;
}

}  // namespace

// Zero-window quiescence search, side to move not in check.
template <int C>
int qsearch(int bound, int depth) {
  int hashMove = 0, stored = 0;
  if (zeroWindowQuiescenceEnds(bound, hashMove, stored)) return stored;

  // Step 4. Stand pat.
  const int eval = currentState->eval;
  if (eval + 5 >= bound) return eval + 5;
  return qsearchMoves<C>(bound, depth, eval, hashMove);
}

// Zero-window quiescence search, side to move in check.
template <int C>
int qsearchInCheck(int bound, int depth) {
  using T = Colour<C>;
  constexpr int O = T::OPP;
  int hashMove = 0, stored = 0;
  if (zeroWindowQuiescenceEnds(bound, hashMove, stored)) return stored;
  const uint64_t key = currentState->key;

  // Step 4. Evasion targets and the starting value, as in qsearchPvInCheck.
  const int eval = currentState->eval;
  int best;
  const Bitboard targets = evasionTargets<C>(eval, bound, best);

  // Step 5. Generate the evasions of the targets; a lone evasion keeps the
  // depth.
  Move list[MOVE_LIST_SIZE];
  const Move* end = generateEvasions<C>(list, targets);
  const int childDepth = end - list == 1 ? depth : depth - 1;
  hashMoveFirstInEvasions(list, hashMove);
  int pruned = 0;

  // Step 6. Interpositions that lose material and quiet evasions without
  // enough positional gain are pruned unless a mate is being searched for.
  const bool hasPieces = sideHasPieces<C>();
  for (Move* p = list; *p != 0; ++p) {
    const Move move = selectBest(p);
    const bool isHash = isSameMove(move, hashMove);
    if ((move & INTERPOSITION) && bound > -MATE_THRESHOLD && !isHash && !exchangeTest<C>(move)) {
      ++pruned;
      continue;
    }
    if (!isHash && hasPieces && bound > -MATE_THRESHOLD && qualifiesForHistory(move) &&
        eval + gainOf(move) < bound + 25) {
      ++pruned;
      continue;
    }
    if (!searchMove<C>(move, bound - 150, bound + 150)) continue;
    const int value =
        givesCheck<C>() ? -qsearchInCheck<O>(1 - bound, childDepth) : -qsearch<O>(1 - bound, childDepth);
    unmakeMove<C>(move);
    if (value > best) {
      if (value >= bound) {
        hashStoreLower(key, move, 1, value);
        return value;
      }
      best = value;
    }
  }

  // Step 7. A pruned evasion might have escaped the mate.
  if (best < -MATE_THRESHOLD && pruned > 0) best = bound - 1;

  // Step 8. Store the upper bound.
  hashStoreUpper(key, 1, best);
  return best;
}

template int qsearchPv<WHITE>(int, int, int);
template int qsearchPv<BLACK>(int, int, int);
template int qsearchPvInCheck<WHITE>(int, int, int);
template int qsearchPvInCheck<BLACK>(int, int, int);
template int qsearch<WHITE>(int, int);
template int qsearch<BLACK>(int, int);
template int qsearchInCheck<WHITE>(int, int);
template int qsearchInCheck<BLACK>(int, int);

}  // namespace twin
