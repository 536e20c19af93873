// vestral — cut-node searches: zero-window nodes above 7 half plies that
// are expected to fail high. One good move should suffice, so the node
// works hard to search the right move first (hash move, internal iterative
// deepening, singular extension of the hash move) and reduces every later
// quiet move heavily. Fail highs are stored as plain lower bounds, fail
// lows as upper bounds marked HASH_CUT_UPPER, which the all nodes ignore.
#include "search/zerowindow.h"

namespace twin {

// Cut node, side to move not in check. Returns a lower bound >= bound, or
// exactly bound - 1.
template <int C>
int cutNode(int b, int depth) {
  using T = Colour<C>;
  constexpr int O = T::OPP;
  // Steps 1 and 2. Bounds beyond the scores, then the draw test.
  if (int value; zeroWindowNodeEnds(b, value)) return value;

  // Step 3. Probe: lower bounds of failed all nodes do not count here, nor
  // move-less ones when the side has nothing but king and pawns.
  PositionState* const node = currentState;
  const uint64_t key = node->key;
  int hashMove = 0;
  if (int value; zeroWindowProbeEnds<C, false>(key, b, depth, HASH_ALL_LOWER, 0, hashMove, value))
    return value;

  // Step 4. Null move.
  const int eval = node->eval;
  if (int value; nullMoveFailsHigh<C>(b, depth, eval, value, allNodeChild<O>)) {
    if (hashMove == 0) hashStoreLower(key, 0, depth, value);
    return value;
  }

  // Step 5. Internal iterative deepening finds a move to try first.
  if (hashMove == 0) {
    const int value = depth < 12 ? lowDepthSearch<C>(b, depth - 4) : cutNode<C>(b, depth - 4);
    if (value >= b) hashMove = bestMoveSlot();
  }

  // Step 6. Singular extension of the hash move.
  int ext = 0;
  if (depth >= 16 && hashMove != 0 && isValidMove<C>(Move(hashMove))) {
    const int d = depth - (depth / 2 < 12 ? depth / 2 : 12);
    const bool singular = excludeSearch<C>(b - depth, d, Move(hashMove)) < b - depth;
    const bool doublySingular = excludeSearch<C>(b - 2 * depth, d, Move(hashMove)) < b - 2 * depth;
    ext = singularExtension(depth, height(), singular, doublySingular);
  }

  // Step 7. Picker mode and capture targets.
  const PickerChoice choice = choosePicker(b, eval, depth, 240);
  MovePicker picker;
  startPicker(picker, choice.mode, hashMove,
              board.bitboards[T::ENEMY] & ~(choice.dropPawns ? board.bitboards[T::E_PAWN] : 0));
  int i = choice.firstCount;

  // Step 8. Move loop.
  while (const Move move = nextMove<C>(picker)) {
    // Step 8.1. Move-back rule (counted).
    if (isMoveBack(move, b)) {
      ++i;
      continue;
    }
    // Step 8.2. Late-move pruning of quiet moves.
    if (i >= 6 && picker.stage == STAGE_QUIETS && (move & SPECIAL_BITS) == 0 &&
        !mayUncoverCheck<C>(node, move) && depth < 20 &&
        cutNodeLateMoveFails(eval, depth, gainOf(move), b, i)) {
      ++i;
      continue;
    }
    // Step 8.3. Make the move; an illegal one is skipped uncounted.
    if (!searchMove<C>(move, b - 300, b + 300)) continue;
    // Step 8.4. Extensions: passed-pawn pushes, the recapture by the hash
    // move, and the singular extension.
    const bool isHash = isSameMove(move, hashMove);
    int n = isPassedPawnPush<C>(move, isHash ? 24 : 40) ? 1 : 0;
    if (isHash) {
      if (moveTo(move) == moveTo(node->move) && node->captured != 0) ++n;
      if (ext > n) n = ext;
    }
    int value;
    if (givesCheck<C>()) {
      // Step 8.5. A check: an all node in check, at least half a ply deeper
      // than a quiet move.
      value = -allNodeInCheck<O>(1 - b, depth - 2 + (n > 1 ? n : 1));
    } else {
      // Step 8.6. Futility after the move.
      if (i > 2 && depth < 20 && currentState->captured == 0 &&
          futileAfterMove(currentState->eval, depth, b, i)) {
        unmakeMove<C>(move);
        ++i;
        continue;
      }
      if (picker.stage == STAGE_QUIETS && n == 0) {
        // Late-move reduction, verified at the normal depth.
        value = -allNodeChild<O>(1 - b, depth - 6 - highestBit(Bitboard(i + 4)));
        if (value >= b) value = -allNodeChild<O>(1 - b, depth - 2);
      } else {
        value = -allNodeChild<O>(1 - b, depth + n - 2);
      }
    }
    // Step 8.7. Take the move back; a fail high updates history and killers
    // and is stored.
    unmakeMove<C>(move);
    ++i;
    if (value >= b) {
      learnBestMove(move, depth);
      hashStoreLower(key, move, depth, value);
      return value;
    }
    // Step 8.8. A fail low near the bound gets a history malus.
    learnFailedMove(move, depth, eval, b);
  }

  // Step 9. Only a full generation can prove a stalemate.
  if (i == 0 && ranFullSequence(picker)) return 0;
  hashStoreCutUpper(depth, b - 1);
  return b - 1;
}

// Cut node, side to move in check: the hash move, then every evasion.
// Returns a lower bound >= bound, or the best value found.
template <int C>
int cutNodeInCheck(int b, int depth) {
  using T = Colour<C>;
  constexpr int O = T::OPP;
  // Steps 1 to 3. Bounds beyond the scores, the draw test, and a cleared
  // best-move slot (the probe publishes the hash move in it).
  if (int value; zeroWindowNodeEnds(b, value)) return value;
  bestMoveSlot() = 0;

  // Step 4. Probe; the best-move slot follows the hash-move choice.
  const uint64_t key = currentState->key;
  int hashMove = 0;
  if (int value; zeroWindowProbeEnds<C, true>(key, b, depth, HASH_ALL_LOWER, 0, hashMove, value))
    return value;
  if (hashMove != 0 && !isValidMove<C>(Move(hashMove))) hashMove = 0;

  // Step 5. Singular extension of the hash move.
  int ext = 0;
  if (depth >= 16 && hashMove != 0) {
    const int d = depth - (depth / 2 < 12 ? depth / 2 : 12);
    const bool singular = excludeSearchInCheck<C>(b - depth, d, Move(hashMove)) < b - depth;
    const bool doublySingular = excludeSearchInCheck<C>(b - 2 * depth, d, Move(hashMove)) < b - 2 * depth;
    ext = singularExtension(depth, height(), singular, doublySingular);
  }

  // Step 6. Every evasion from the mate score, the hash move first.
  int best = height() - MATE;
  int i = 0;
  EvasionSource source;
  startEvasions(source, hashMove);
  while (const Move move = nextEvasion<C>(source)) {
    // Step 6.1. Move-back rule (counted).
    if (isMoveBack(move, b)) {
      ++i;
      if (best < 0) best = 0;
      continue;
    }
    // Step 6.2. Make the move; an illegal one is skipped uncounted.
    if (!searchMove<C>(move, b - 300, b + 300)) continue;
    const int moveExt = isSameMove(move, hashMove) ? ext : 0;
    int value;
    if (givesCheck<C>()) {
      // Step 6.3. A check: the child in check, half a ply less, or the hash
      // move with its extension.
      const int d = moveExt > 0 ? depth - 2 + moveExt : depth - 1;
      value = d > 7 ? -allNodeInCheck<O>(1 - b, d) : -lowDepthSearchInCheck<O>(1 - b, d);
    } else {
      // Step 6.4. Later evasions are tried reduced first.
      const int phase = phaseAfterMove();
      value = b;
      if (i > 0) value = -allNodeChild<O>(1 - b, cutInCheckReducedDepth(depth, phase, i));
      if (value >= b) {
        const int d = depth - 2 + moveExt + (moveExt == 0 && phase >= 18 ? 1 : 0);
        value = -allNodeChild<O>(1 - b, d);
      }
    }
    // Step 6.5. Take the move back; a fail high is stored.
    unmakeMove<C>(move);
    if (value >= b) {
      hashStoreLower(key, move, depth, value);
      return value;
    }
    ++i;
    if (value > best) best = value;
  }

  // Step 7. Store the best value as a cut node's upper bound.
  hashStoreCutUpper(depth, best);
  return best;
}

template int cutNode<WHITE>(int, int);
template int cutNode<BLACK>(int, int);
template int cutNodeInCheck<WHITE>(int, int);
template int cutNodeInCheck<BLACK>(int, int);

}  // namespace twin
