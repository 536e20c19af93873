// vestral — rules shared by every search routine: draw detection, the
// move-back rule, the passed-pawn push test, history and killer updates,
// the make-and-evaluate protocol, in-check move ordering and the shared
// pieces of the inline hash probes.
//
// Internal to the search; included by the search's own sources only.
#pragma once

#include "search/search.h"

namespace twin {

// Draw by the fifty-move rule or by repetition of the current key 4, 6, 8,
// ... slots back, looking no further than `reversible` and slot 0.
// Nearly every node has 3 or fewer reversible plies: that test comes first.
inline bool isDrawn() {
  const PositionState* s = currentState;
  if (s->reversible <= 3) return false;
  if (s->reversible >= 100) return true;
  const uint64_t key = s->key;
  const int limit = s->reversible < repetitionIndex ? s->reversible : repetitionIndex;
  for (int i = 4; i <= limit; i += 2)
    if (repetitionList[repetitionIndex - i] == key) return true;
  return false;
}

// The side's own previous plain move taken straight back (not a capture):
// not searched when the bound is positive.
inline bool isMoveBack(Move move, int bound) {
  if (bound <= 0 || currentState->reversible < 2) return false;
  if (board.squares[moveTo(move)] != 0) return false;
  const unsigned back = unsigned(moveTo(move) * 64 + moveFrom(move));
  return back == (currentState - 1)->move;
}

// After the move was made: the mover's pawn stands on `to`, at least as far
// as `lowest` (seen from its own side), with no enemy pawn in front of it on
// its own or the adjacent files.
template <int C>
inline bool isPassedPawnPush(Move move, int lowest) {
  using T = Colour<C>;
  const int to = moveTo(move);
  if (board.squares[to] != T::PAWN) return false;
  if (T::relative(to) < lowest) return false;
  return ((*T::passedSpan)[to] & board.bitboards[T::E_PAWN]) == 0;
}

inline int phaseAfterMove() { return phaseOf(currentState->material); }

// Quiet, plain or castling: the moves history and killers learn from.
// Asked before the move is made or after it was taken back.
inline bool qualifiesForHistory(Move move) {
  if (board.squares[moveTo(move)] != 0) return false;
  const int kind = moveKind(move);
  return kind == MOVE_NORMAL || kind == MOVE_CASTLE;
}

inline void historyBonus(Move move, int depth) {
  uint16_t& h = history[board.squares[moveFrom(move)]][moveTo(move)];
  h = uint16_t(h + ((65280u - h) * uint32_t(depth)) / 256u);
}

inline void historyMalus(Move move, int depth) {
  uint16_t& h = history[board.squares[moveFrom(move)]][moveTo(move)];
  h = uint16_t(h - (uint32_t(depth) * h) / 256u);
}

inline void updateKillers(Move move) {
  const uint16_t m = uint16_t(move & MOVE_MASK);
  if (m != currentState->killer1) {
    currentState->killer2 = currentState->killer1;
    currentState->killer1 = m;
  }
}

// What history and killers learn from a node's best move (one that failed
// high, or the best move of an exact node): a quiet or castling move gets a
// history bonus and becomes the first killer.
inline void learnBestMove(Move move, int depth) {
  if (qualifiesForHistory(move)) {
    historyBonus(move, depth);
    updateKillers(move);
  }
}

// A quiet or castling move that failed low while the node's evaluation
// stands above bound - 50 gets a history malus.
inline void learnFailedMove(Move move, int depth, int eval, int bound) {
  if (qualifiesForHistory(move) && eval > bound - 50) historyMalus(move, depth);
}

// The node's best-move slot: the `move` field of the record above.
inline uint16_t& bestMoveSlot() { return (currentState + 1)->move; }

// By piece code: all ones for the men in the pawn key (pawns and kings) and
// for the pawns alone, so that a key is masked in or out without a test.
inline constexpr uint64_t PAWN_KEY_MEN[16] = {0, ~0ull, 0, ~0ull, 0, 0, 0, 0, 0, ~0ull, 0, ~0ull, 0, 0, 0, 0};
inline constexpr uint64_t PAWN_MEN[16] = {0, ~0ull, 0, 0, 0, 0, 0, 0, 0, ~0ull, 0, 0, 0, 0, 0, 0};

// Fetches what the position after move m is looked up by first (its
// evaluation-cache slot and pawn-hash entry, then the table bucket its
// search probes) while the move is being made: a miss of the 64 MB table
// costs more than a whole quiescence node. The keys are those the move
// gives unless it records an en-passant square or promotes; a wrong guess
// costs a fetch and nothing else. Always inlined: the compiler counts a
// call of a function that only fetches as a call without effect and drops
// it.
[[gnu::always_inline]] inline void prefetchChild(Move m) {
  const PositionState* st = currentState;
  const unsigned from = unsigned(moveFrom(m)), to = unsigned(moveTo(m));
  const unsigned p = board.squares[from], captured = board.squares[to];
  const uint64_t* const keys = pieceKeys[p];  // the moving man's keys by square
  const uint64_t moved = keys[from] ^ keys[to];
  uint64_t key = st->key ^ sideKey ^ moved;
  uint64_t pawnKey = st->pawnKey;
  // Most positions have no castling right left (and keep none below).
  if (st->rok) {
    const uint64_t rights = castleKeys[st->rok ^ (st->rok & castleMask[from] & castleMask[to])];
    key ^= rights;
    pawnKey ^= rights;
  }
  if (st->ep) key ^= epKeys[st->ep & 7];
  pawnKey ^= moved & PAWN_KEY_MEN[p];
  if (captured) {
    const uint64_t capturedKey = pieceKeys[captured][to];
    key ^= capturedKey;
    pawnKey ^= capturedKey & PAWN_MEN[captured];
  }
  __builtin_prefetch(&EvalCache[key & (EVAL_CACHE_SIZE - 1)]);
  __builtin_prefetch(&PawnHash[pawnKey & (PAWN_HASH_SIZE - 1)]);
  __builtin_prefetch(hashBucket(key));
}

// Fetches the table bucket of the position after a null move (the same men,
// the other side to move, no en-passant square). A node that will try one
// calls it before its own probe, so the bucket is on its way while the node
// probes and decides.
[[gnu::always_inline]] inline void prefetchNullChild() {
  const PositionState* st = currentState;
  uint64_t key = st->key ^ sideKey;
  if (st->ep) key ^= epKeys[st->ep & 7];
  __builtin_prefetch(hashBucket(key));
}

// Makes the move and evaluates the new position with the given window.
// Returns false (the move already taken back) when it leaves the mover's
// king attacked. Afterwards givesCheck<C>() tells whether it checks.
template <int C>
inline bool searchMove(Move move, int low, int high) {
  using T = Colour<C>;
  prefetchChild(move);
  makeMove<C>(move);
  evaluate(low, high, move);
  if (currentState->*T::kingCheckers) {
    unmakeMove<C>(move);
    return false;
  }
  return true;
}

// After searchMove: the move just made by side C checks the enemy king.
template <int C>
inline bool givesCheck() {
  return (currentState->*Colour<C>::enemyKingCheckers) != 0;
}

// The side to move is in check (valid attack sets required).
template <int C>
inline bool inCheck() {
  return (currentState->*Colour<C>::kingCheckers) != 0;
}

// Orders a 0-ended evasion list for the in-check searches: captures scored
// by the generator keep their word; every other move gets killer1, killer2
// or its history value (lowest bit cleared when clearLowBit) in the upper
// part; then a stable sort by whole word, largest first.
void orderEvasions(Move* list, Move* end, bool clearLowBit);

// Removes the first word whose low 15 bits equal `move`; returns the new end.
Move* removeMove(Move* list, Move* end, Move move);

// Hash-move choice of a probe: among matching entries with a nonzero move
// and a lower bound, the greatest lowerDepth wins, the earliest on a tie.
// Returns true when the choice changed.
inline bool foldHashMove(const HashEntry& e, int& hashMove, int& hashMoveDepth) {
  if (e.move != 0 && e.lowerDepth != 0 && e.lowerDepth > hashMoveDepth) {
    hashMove = e.move;
    hashMoveDepth = e.lowerDepth;
    return true;
  }
  return false;
}

// The table probe of every search: each entry of the key's bucket, in
// order, folds its move into the hash-move choice (foldHashMove) and is
// then offered to the node's own cut-off test, `cutoff(entry, moveChanged)`.
// The test returns true to end the node (having taken the value it returns
// from the entry); the probe then returns true. Always inlined, so that each
// node's test is compiled into its loop as if written there.
template <typename CutOff>
[[gnu::always_inline]] inline bool probeTable(uint64_t key, int& hashMove, CutOff&& cutoff) {
  HashEntry* const bucket = hashBucket(key);
  const uint32_t keyHigh = uint32_t(key >> 32);
  int hashMoveDepth = 0;
  for (int k = 0; k < 4; ++k) {
    HashEntry& e = bucket[k];
    if (e.keyHigh != keyHigh) continue;
    const bool moveChanged = foldHashMove(e, hashMove, hashMoveDepth);
    if (cutoff(e, moveChanged)) return true;
  }
  return false;
}

// Deepest bound of an entry (used for maxBoundDepth and replacement).
inline int maxBoundDepth(const HashEntry& e) {
  return e.lowerDepth > e.upperDepth ? e.lowerDepth : e.upperDepth;
}

// A zero-window bound beyond +-SCORE_LIMIT is answered with the nearer
// limit; one unsigned comparison tells whether the bound lies inside.
inline bool boundBeyondScores(int bound) {
  return unsigned(bound) + unsigned(SCORE_LIMIT) > 2u * SCORE_LIMIT;
}
inline int nearestScoreLimit(int bound) { return bound < 0 ? -SCORE_LIMIT : SCORE_LIMIT; }

// Near the top of the state stack a node returns its static evaluation.
// (A comparison of the record pointer with a fixed address.)
inline bool heightExhausted() { return currentState >= stateStack + MAX_SEARCH_HEIGHT; }

// 2^(depth - 6) etc. as the searches compute them: shift by (depth + 26) mod 32.
inline int powerShift(int base, int depth) { return int(uint32_t(base) << ((depth + 26) & 31)); }

// The side C has a knight, bishop, rook or queen (its has-pieces bit of the
// current record's material flags; cleared for the reply to a null move).
template <int C>
inline bool sideHasPieces() {
  constexpr uint8_t flag = C == WHITE ? WHITE_HAS_PIECES : BLACK_HAS_PIECES;
  return (currentState->materialFlags & flag) != 0;
}

// The side C has nothing but its king and pawns.
template <int C>
inline bool onlyKingAndPawns() {
  using T = Colour<C>;
  return (board.bitboards[T::KING] | board.bitboards[T::PAWN]) == board.bitboards[T::OWN];
}

// Selection step over a 0-ended list: every later word that is larger than
// the one at p is exchanged with it, so p ends up holding the largest
// remaining word (the earliest of equal words). Returns it.
inline Move selectBest(Move* p) {
  for (Move* q = p + 1; *q != 0; ++q) {
    if (*q > *p) {
      const Move t = *p;
      *p = *q;
      *q = t;
    }
  }
  return *p;
}

// The list word carries the given stored move (compared on 15 bits).
inline bool isSameMove(Move word, int move) {
  return move != 0 && (word & MOVE_MASK) == (Move(move) & MOVE_MASK);
}

// The ordering half of a root move searched in a pass: its score, or the
// pass's alpha when it did not raise it, offset by 2^15 so that the
// unsigned halves order as the scores (a move not reached keeps 0).
inline uint32_t rootOrderValue(int score) { return orderValue(score + 32768); }

// Root ordering values of the men by piece code: pawn 1, knight and both
// bishops 3, rook 5, queen 9, king 0.
constexpr int ROOT_CAPTURE_VALUE[16] = {0, 1, 3, 0, 3, 3, 5, 9, 0, 1, 3, 0, 3, 3, 5, 9};

// After the first root pass: the first move stands out when it is the only
// one or its score half leads the second's by 200 or more.
inline bool firstRootMoveStandsOut() {
  return rootMoveCount == 1 || rootMoves[0] - rootMoves[1] >= orderValue(200);
}

// Zero-window test of a move by the principal-variation search or the root:
// side C is to move in the child, at depth d (at least 2) with bound b; a
// cut node above 7 half plies, else the low-depth search.
template <int C>
inline int zeroWindowTest(int bound, int d, bool check) {
  if (d > 7) return check ? cutNodeInCheck<C>(bound, d) : cutNode<C>(bound, d);
  return check ? lowDepthSearchInCheck<C>(bound, d) : lowDepthSearch<C>(bound, d);
}

// How a low-depth node not in check draws its moves: the picker mode (with
// the gain threshold of PICK_TACTICAL_GAIN), the capture targets, and the
// fail-low value to start from.
struct LowDepthPlan {
  int mode;
  int threshold;
  int best;
  Bitboard targets;
};
// The search computes the plan inline (planLowDepth in search/lowdepth.cpp);
// this is the same computation as a routine of its own, for the tests.
template <int C>
LowDepthPlan planLowDepthOutOfLine(int bound, int depth, int eval);

// One iteration of the root at `depth` with aspiration windows around
// bestScore: a window of +-8 (opened to +-MATE when a bound passes
// +-MATE_THRESHOLD), widened by a growing delta on the failing side and searched
// again until the pass value lies strictly inside. `pass(alpha, beta)` runs
// one root pass and returns its value; the pass itself updates bestScore
// when a move raises its bound. The widened bounds are kept apart from
// bestScore, which always holds a score a move really got: a search aborted
// during a re-search then reports that score, not a bound (which could lie
// beyond the mate range). Every window is the same as with the bounds
// written into bestScore, and a completed iteration always ends with the
// score of the move that raised the last pass.
template <typename Pass>
inline void aspirationIteration(Pass&& pass) {
  int alpha = bestScore - 8 < -MATE_THRESHOLD ? -MATE : bestScore - 8;
  int beta = bestScore + 8 > MATE_THRESHOLD ? MATE : bestScore + 8;
  int delta = 8;
  for (;;) {
    int v = pass(alpha, beta);
    while (v <= alpha) {
      alpha -= delta;
      delta += delta / 2;
      v = pass(alpha, beta);
    }
    if (v < beta) return;
    beta += delta;
    delta += delta / 2;
  }
}

}  // namespace twin
