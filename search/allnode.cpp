// vestral — all-node searches and exclusion searches.
//
// All nodes are zero-window nodes above 7 half plies that are expected to
// fail low, the children of cut nodes. Since every move is expected to
// fail, an all node looks for no particular first move and prunes late
// quiet moves by count, by positional gain and by the exchange test, before
// making them where it can. Fail lows are stored as plain upper bounds,
// fail highs as lower bounds marked HASH_ALL_LOWER, which the cut nodes
// ignore.
//
// Exclusion searches ask how well the side to move does, at zero window,
// when one given move is not allowed. They decide whether a hash move is
// singular (cut nodes, principal-variation search) and whether the root may
// play its expected move at once. In shape they are all nodes, so both are
// one body here: an exclusion search keeps its table entries under a key of
// its own (the position key mixed with the excluded move), skips the
// excluded move without counting it, stores plain bounds, reads the cut
// nodes' upper bounds too, prunes by a margin of its own and has no
// stalemate case (the excluded move is legal).
#include "search/zerowindow.h"

namespace twin {

// The lower bound a fail high stores: marked as an all node's, or plain
// under the exclusion key.
template <bool EXCLUSION>
inline void storeFailHigh(uint64_t key, Move move, int depth, int value) {
  if constexpr (EXCLUSION)
    hashStoreLower(key, move, depth, value);
  else
    hashStoreAllLower(move, depth, value);
}

// The upper bounds an all node's probe passes over: those of failed cut
// nodes. An exclusion search reads them too.
template <bool EXCLUSION>
constexpr uint8_t UPPER_IGNORED = EXCLUSION ? 0 : HASH_CUT_UPPER;

// All node (EXCLUSION false) or exclusion search of `excluded`, side to
// move not in check. Returns a lower bound >= bound, or exactly bound - 1.
template <int C, bool EXCLUSION>
int allNodeSearch(int b, int depth, Move excluded) {
  using T = Colour<C>;
  constexpr int O = T::OPP;
  // Steps 1 and 2. Bounds beyond the scores, then the draw test.
  if (int value; zeroWindowNodeEnds(b, value)) return value;

  // Step 3. Probe: upper bounds of failed cut nodes do not count in an all
  // node, nor move-less lower bounds when the side has nothing but king and
  // pawns (or answers a null move). An exclusion search probes under its
  // own key.
  PositionState* const node = currentState;
  const uint64_t key = EXCLUSION ? exclusionKey<C>(node->key, excluded) : node->key;
  const Move skip = excluded & MOVE_MASK;
  int hashMove = 0;
  if (int value; zeroWindowProbeEnds<C, false>(key, b, depth, 0, UPPER_IGNORED<EXCLUSION>, hashMove, value))
    return value;

  // Step 4. Null move.
  const int eval = node->eval;
  if (int value; nullMoveFailsHigh<C>(b, depth, eval, value, cutNodeChild<O>)) {
    if (hashMove == 0) storeFailHigh<EXCLUSION>(key, 0, depth, value);
    return value;
  }

  // Step 5. Picker mode and capture targets.
  const PickerChoice choice = choosePicker(b, eval, depth, 192);
  MovePicker picker;
  startPicker(picker, choice.mode, hashMove,
              board.bitboards[T::ENEMY] & ~(choice.dropPawns ? board.bitboards[T::E_PAWN] : 0));
  int i = choice.firstCount;
  const bool exchangePruning = depth < 20 && exchangePruningApplies(eval, depth, b);

  // Step 6. Move loop.
  while (const Move move = nextMove<C>(picker)) {
    // Step 6.1. The excluded move does not exist here, not even for the
    // count; the move-back rule.
    if (EXCLUSION && (move & MOVE_MASK) == skip) continue;
    if (isMoveBack(move, b)) {
      ++i;
      continue;
    }
    // Step 6.2. Pre-move pruning of quiet moves: by count and gain, then
    // by the exchange test.
    if (depth < 20 && picker.stage == STAGE_QUIETS) {
      if (i > 5 && (move & SPECIAL_BITS) == 0 && !mayUncoverCheck<C>(node, move) &&
          (EXCLUSION ? excludeMoveCountFails(eval, depth, gainOf(move), b, i)
                     : allNodeMoveCountFails(eval, depth, gainOf(move), b, i))) {
        ++i;
        continue;
      }
      if (exchangePruning && moveFrom(move) != board.*T::kingSquare && !mayUncoverCheck<C>(node, move) &&
          (move & CHECK_MARK) == 0 && !exchangeTest<C>(move & MOVE_HALF)) {
        ++i;
        continue;
      }
    }
    // Step 6.3. Make the move; an illegal one is skipped uncounted.
    if (!searchMove<C>(move, b - 300, b + 300)) continue;
    // Step 6.4. A passed-pawn push is extended by half a ply.
    const int p = isPassedPawnPush<C>(move, 40) ? 1 : 0;
    int value;
    if (givesCheck<C>()) {
      // Step 6.5. A check: a cut node in check, half a ply less.
      value = -cutNodeInCheck<O>(1 - b, depth - 1);
    } else {
      // Step 6.6. Futility after the move, then the late-move reduction.
      if (i > 5 && depth < 20 && currentState->captured == 0 &&
          futileAfterMove(currentState->eval, depth, b, i)) {
        unmakeMove<C>(move);
        ++i;
        continue;
      }
      if (picker.stage == STAGE_QUIETS && i > 2) {
        value = -cutNodeChild<O>(1 - b, depth + p - 2 - highestBit(Bitboard(i + 1)));
        if (value >= b) value = -cutNodeChild<O>(1 - b, depth + p - 2);
      } else {
        value = -cutNodeChild<O>(1 - b, depth + p - 2);
      }
    }
    // Step 6.7. Take the move back; a fail high updates history and killers
    // and is stored.
    unmakeMove<C>(move);
    ++i;
    if (value >= b) {
      learnBestMove(move, depth);
      storeFailHigh<EXCLUSION>(key, move, depth, value);
      return value;
    }
    // Step 6.8. A fail low near the bound gets a history malus.
    learnFailedMove(move, depth, eval, b);
  }

  // Step 7. Only a full generation can prove a stalemate (never in an
  // exclusion search: the excluded move is legal).
  if (!EXCLUSION && i == 0 && ranFullSequence(picker)) return 0;
  hashStoreUpper(key, depth, b - 1);
  return b - 1;
}

// All node or exclusion search, side to move in check: the hash move, then
// every evasion (but the excluded one). Returns a lower bound >= bound, or
// the best value found.
template <int C, bool EXCLUSION>
int allNodeSearchInCheck(int b, int depth, Move excluded) {
  using T = Colour<C>;
  constexpr int O = T::OPP;
  // Steps 1 to 3. Bounds beyond the scores, the draw test, and a cleared
  // best-move slot (the probe publishes the hash move in it).
  if (int value; zeroWindowNodeEnds(b, value)) return value;
  bestMoveSlot() = 0;

  // Step 4. Probe (under the exclusion key in an exclusion search); the
  // best-move slot follows the hash-move choice.
  const uint64_t key = EXCLUSION ? exclusionKey<C>(currentState->key, excluded) : currentState->key;
  const Move skip = excluded & MOVE_MASK;
  int hashMove = 0;
  if (int value; zeroWindowProbeEnds<C, true>(key, b, depth, 0, UPPER_IGNORED<EXCLUSION>, hashMove, value))
    return value;
  if (hashMove != 0 && !isValidMove<C>(Move(hashMove))) hashMove = 0;

  // Step 5. Every evasion from the mate score, the hash move first.
  int best = height() - MATE;
  int i = 0;
  EvasionSource source;
  startEvasions(source, hashMove);
  while (const Move move = nextEvasion<C>(source)) {
    // Step 5.1. The excluded move; the move-back rule.
    if (EXCLUSION && (move & MOVE_MASK) == skip) continue;
    if (isMoveBack(move, b)) {
      ++i;
      if (best < 0) best = 0;
      continue;
    }
    // Step 5.2. Make the move; an illegal one is skipped uncounted.
    if (!searchMove<C>(move, b - 300, b + 300)) continue;
    int value;
    if (givesCheck<C>()) {
      // Step 5.3. A check: the child in check, half a ply less.
      const int d = depth - 1;
      value = d > 7 ? -cutNodeInCheck<O>(1 - b, d) : -lowDepthSearchInCheck<O>(1 - b, d);
    } else {
      // Step 5.4. Later evasions are tried reduced first.
      const int phase = phaseAfterMove();
      value = b;
      if (i > 0) value = -cutNodeChild<O>(1 - b, allInCheckReducedDepth(depth, phase, i));
      if (value >= b) value = -cutNodeChild<O>(1 - b, depth - 1 - (phase < 18 ? 1 : 0));
    }
    // Step 5.5. Take the move back; a fail high is stored.
    unmakeMove<C>(move);
    if (value >= b) {
      storeFailHigh<EXCLUSION>(key, move, depth, value);
      return value;
    }
    ++i;
    if (value > best) best = value;
  }

  // Step 6. Store the best value as an upper bound.
  hashStoreUpper(key, depth, best);
  return best;
}

template <int C>
int allNode(int b, int depth) {
  return allNodeSearch<C, false>(b, depth, 0);
}
template <int C>
int allNodeInCheck(int b, int depth) {
  return allNodeSearchInCheck<C, false>(b, depth, 0);
}
template <int C>
int excludeSearch(int b, int depth, Move excluded) {
  return allNodeSearch<C, true>(b, depth, excluded);
}
template <int C>
int excludeSearchInCheck(int b, int depth, Move excluded) {
  return allNodeSearchInCheck<C, true>(b, depth, excluded);
}

template int allNode<WHITE>(int, int);
template int allNode<BLACK>(int, int);
template int allNodeInCheck<WHITE>(int, int);
template int allNodeInCheck<BLACK>(int, int);
template int excludeSearch<WHITE>(int, int, Move);
template int excludeSearch<BLACK>(int, int, Move);
template int excludeSearchInCheck<WHITE>(int, int, Move);
template int excludeSearchInCheck<BLACK>(int, int, Move);

}  // namespace twin
