// vestral — pieces shared by the cut-node, all-node and exclusion searches:
// the choice of a zero-window child routine by depth, their first steps,
// probe and null move, the picker-mode choice, the singular extension, the
// in-check reductions, the pruning margins and the in-check move source.
//
// Internal to the search; included by the search's own sources (and tests).
#pragma once

#include "search/common.h"

namespace twin {

// ---------------------------------------------------------------------------
// Child routines by depth
// ---------------------------------------------------------------------------

// Zero-window search of side C at depth d after a move of a cut node: an
// all node above 7, the low-depth search from 2 to 7, the quiescence search
// (at depth 0) below. Where a rule names only the first two, d is at least
// 5 anyway, so the same choice serves.
template <int C>
inline int allNodeChild(int bound, int d) {
  if (d > 7) return allNode<C>(bound, d);
  if (d >= 2) return lowDepthSearch<C>(bound, d);
  return qsearch<C>(bound, 0);
}

// The same below an all node or an exclusion search: a cut node above 7.
template <int C>
inline int cutNodeChild(int bound, int d) {
  if (d > 7) return cutNode<C>(bound, d);
  if (d >= 2) return lowDepthSearch<C>(bound, d);
  return qsearch<C>(bound, 0);
}

// ---------------------------------------------------------------------------
// The first steps of the cut nodes, all nodes and exclusion searches
// ---------------------------------------------------------------------------

// With the height limit before them: a bound beyond the scores is answered
// with the nearer limit, and a drawn position (which clears the best-move
// slot) with 0. True when they end the node, its value then in `value`.
[[gnu::always_inline]] inline bool zeroWindowNodeEnds(int bound, int& value) {
  if (heightExhausted()) {
    value = currentState->eval;
    return true;
  }
  if (boundBeyondScores(bound)) {
    value = nearestScoreLimit(bound);
    return true;
  }
  if (isDrawn()) {
    bestMoveSlot() = 0;
    value = 0;
    return true;
  }
  return false;
}

// The probe of the same nodes, under `key`: a bound of the node's depth on
// the right side of `bound` ends the node, unless its entry's flags carry
// `lowerIgnored` (for a lower bound) or `upperIgnored` (for an upper bound),
// and a lower bound without a move only when the side has a piece; an
// entry that ends the node is aged. Not in check, the null child's bucket
// is fetched first (where a null move may follow) and the best-move slot
// gets the hash move at the end; in check the slot follows each change of
// the hash-move choice. True when the probe ends the node, its value then
// in `value`.
template <int C, bool IN_CHECK>
[[gnu::always_inline]] inline bool zeroWindowProbeEnds(uint64_t key, int bound, int depth,
                                                       uint8_t lowerIgnored, uint8_t upperIgnored,
                                                       int& hashMove, int& value) {
  if (!IN_CHECK && currentState->eval >= bound && sideHasPieces<C>()) prefetchNullChild();
  const bool hasPieces = IN_CHECK || sideHasPieces<C>();
  const bool ended = probeTable(key, hashMove, [&](HashEntry& e, bool moveChanged) {
    if (IN_CHECK && moveChanged) bestMoveSlot() = uint16_t(hashMove);
    if (e.lowerDepth >= depth && e.lowerValue >= bound && !(e.flags & lowerIgnored) &&
        (hasPieces || e.move != 0))
      return e.age = hashAge, value = e.lowerValue, true;
    if (e.upperDepth >= depth && e.upperValue < bound && !(e.flags & upperIgnored))
      return e.age = hashAge, value = e.upperValue, true;
    return false;
  });
  if (!IN_CHECK) bestMoveSlot() = uint16_t(hashMove);
  return ended;
}

// ---------------------------------------------------------------------------
// Rules by depth and margin
// ---------------------------------------------------------------------------

// Depth of the reply to a null move: 8 half plies less, and up to 3 more the
// further the static evaluation lies above the bound (eval >= bound).
inline int nullMoveDepth(int depth, int eval, int bound) {
  const int excess = eval - bound < 96 ? eval - bound : 96;
  return depth - 8 - excess / 32;
}

// The null move of the cut nodes, all nodes and exclusion searches not in check, tried when the evaluation
// stands at or above the bound and the side has a piece: the reply is
// searched by `reply(bound, depth)` at nullMoveDepth. True when the node
// fails high, its value then in `value`.
template <int C, typename Reply>
[[gnu::always_inline]] inline bool nullMoveFailsHigh(int bound, int depth, int eval, int& value,
                                                     Reply&& reply) {
  if (eval < bound || !sideHasPieces<C>()) return false;
  const int r = nullMoveDepth(depth, eval, bound);
  makeNull();
  value = -reply(1 - bound, r);
  unmakeNull();
  return value >= bound;
}

// The picker mode of a zero-window node and its first move count. Far
// below the bound only tactical moves can help: captures of the enemy men
// (pawns left out when even further below) and checks; such a node starts
// counting at 1 so that it never reports a stalemate it cannot see.
// `fullOffset` is 240 for a cut node, 192 for an all node or exclusion
// search.
struct PickerChoice {
  int mode;
  int firstCount;
  bool dropPawns;
};
inline PickerChoice choosePicker(int bound, int eval, int depth, int fullOffset) {
  const int margin = bound - eval;
  if (depth >= 20 || margin < 48 * depth - fullOffset) return {PICK_FULL, 0, false};
  return {PICK_TACTICAL, 1, margin >= 48 * depth - 96};
}

// Extension of a hash move found singular by the exclusion searches:
// singular by the first margin gives 2 half plies when the node is still
// shallow in the tree (depth >= 4 x height), else 1; singular by the double
// margin adds 2 (depth >= 8 x height) or 1.
inline int singularExtension(int depth, int height, bool singular, bool doublySingular) {
  int ext = 0;
  if (singular) ext = depth >= 4 * height ? 2 : 1;
  if (doublySingular) ext += depth >= 8 * height ? 2 : 1;
  return ext;
}

// Depth of the reduced first search of a later evasion at a cut node in
// check: 2 less, 1 more off with little material left, 1 or 2 off by the
// evasion's rank, and more off the deeper the node.
inline int cutInCheckReducedDepth(int depth, int phase, int i) {
  return depth - 2 - (phase < 18 ? 1 : 0) - (i < 2 ? i : 2) - (depth > 8 ? highestBit(depth - 7) : 0);
}

// The same at an all node or exclusion search in check (one ply costs 1).
inline int allInCheckReducedDepth(int depth, int phase, int i) {
  return depth - 1 - (phase < 18 ? 1 : 0) - (i < 2 ? i : 2);
}

// Late quiet move of a cut node (counter i >= 6) that is dropped unmade:
// even with a margin of 2^(depth - 6) and its positional gain it stays
// below the bound. Only asked below depth 20.
inline bool cutNodeLateMoveFails(int eval, int depth, int gain, int bound, int i) {
  return eval + powerShift(1, depth) + gain < bound + 2 * i + 35;
}

// Move-count pruning of an all node (i > 5): margin 5 x 2^(depth - 6).
inline bool allNodeMoveCountFails(int eval, int depth, int gain, int bound, int i) {
  return eval + powerShift(5, depth) + gain < bound + 2 * i + 35;
}

// Move-count pruning of an exclusion search (i > 5): margin 6 x 2^(depth - 6).
inline bool excludeMoveCountFails(int eval, int depth, int gain, int bound, int i) {
  return eval + powerShift(6, depth) + gain < bound + 2 * i + 30;
}

// Quiet moves may be exchange-pruned when even 2^(depth - 5) above the
// evaluation stays 125 short of the bound.
inline bool exchangePruningApplies(int eval, int depth, int bound) {
  return eval + powerShift(2, depth) < bound + 125;
}

// After a quiet move: the new position is so good for the opponent that a
// margin of 2^(depth - 5) does not lift it to the bound.
inline bool futileAfterMove(int newEval, int depth, int bound, int i) {
  return powerShift(2, depth) - newEval < bound + i - 15;
}

// ---------------------------------------------------------------------------
// Move words
// ---------------------------------------------------------------------------

// The move's man stands between one of our sliders and the enemy king, so
// moving it may uncover a check.
template <int C>
inline bool mayUncoverCheck(const PositionState* node, Move move) {
  return ((node->*Colour<C>::enemyKingBlockers) & bit(moveFrom(move))) != 0;
}

// Key under which an exclusion search leaving out `excluded` keeps its
// table entries: the position key with the two king keys of the move's
// squares mixed in, so that it matches neither the position nor a search
// leaving out another move.
template <int C>
inline uint64_t exclusionKey(uint64_t key, Move excluded) {
  using T = Colour<C>;
  return key ^ pieceKeys[T::KING][moveFrom(excluded)] ^ pieceKeys[T::E_KING][moveTo(excluded)];
}

// ---------------------------------------------------------------------------
// In-check move source: the hash move alone, then every evasion but the
// hash move, ordered by captures, killers and history. The evasions are
// generated only when the hash move did not end the node.
// ---------------------------------------------------------------------------

struct EvasionSource {
  int hashMove;      // the hash move (valid here) or 0
  bool hashPending;  // the hash move is still to be returned
  Move* next;        // nullptr until the evasions are generated
  Move list[MOVE_LIST_SIZE];
};

inline void startEvasions(EvasionSource& source, int hashMove) {
  source.hashMove = hashMove;
  source.hashPending = hashMove != 0;
  source.next = nullptr;
}

// Next move of the in-check list, or 0 at the end.
template <int C>
inline Move nextEvasion(EvasionSource& source) {
  if (source.next == nullptr) {
    if (source.hashPending) {
      source.hashPending = false;
      return Move(source.hashMove);
    }
    Move* end = generateEvasions<C>(source.list, ~Bitboard(0));
    if (source.hashMove != 0) end = removeMove(source.list, end, Move(source.hashMove));
    orderEvasions(source.list, end, false);
    source.next = source.list;
  }
  const Move move = *source.next;
  if (move != 0) ++source.next;
  return move;
}

}  // namespace twin
