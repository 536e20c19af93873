// vestral — evaluation driver: material lookup, the evaluation cache, the
// lazy estimate, the full evaluation with its phase blend, endgame scalings
// and draw rules, and the positional-gain table update.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "eval/eval.h"
#include "eval/evalside.h"

uint64_t EvalCache[EVAL_CACHE_SIZE];

namespace {

// Stands in for the record below record 0 (a position just set up has no
// previous state): no lazy estimates before it, positional 0.
const PositionState noPreviousState{};

inline const PositionState* previousState() {
  return currentState == stateStack ? &noPreviousState : currentState - 1;
}

inline bool atMostOne(Bitboard b) { return (b & (b - 1)) == 0; }
inline bool atMostTwo(Bitboard b) { return atMostOne(b & (b - 1)); }

// The piece counts fit the material table again (one queen, two rooks, one
// bishop of each square colour and two knights a side at most).
bool countsFitTable() {
  const Bitboard* bb = board.bitboards;
  return atMostOne(bb[BELferz]) && atMostOne(bb[CHEferz]) && atMostTwo(bb[BELlad]) && atMostTwo(bb[CHElad]) &&
         atMostOne(bb[BELsvet]) && atMostOne(bb[CHEsvet]) && atMostOne(bb[BELtem]) && atMostOne(bb[CHEtem]) &&
         atMostTwo(bb[BELkon]) && atMostTwo(bb[CHEkon]);
}

// Step 1. Material value d and multiplier m of the current position, with
// its flags copied into the record. Material beyond the table is counted
// directly (only the has-pieces flags then), unless the counts fit again,
// in which case the out-of-table bit is cleared.
inline void lookUpMaterial(PositionState* st, int& d, int& m) {
  if (st->material & MATERIAL_OUT_OF_TABLE) {
    if (!countsFitTable()) {
      const Bitboard* bb = board.bitboards;
      d = countMaterial();
      m = 128;
      st->materialFlags = ((bb[BEL] & ~(bb[BELpesh] | bb[BELkor])) ? WHITE_HAS_PIECES : 0) |
                          ((bb[CHE] & ~(bb[CHEpesh] | bb[CHEkor])) ? BLACK_HAS_PIECES : 0);
      return;
    }
    st->material &= ~MATERIAL_OUT_OF_TABLE;
  }
  const MaterialEntry& e = MaterialTable[materialIndex(st->material)];
  d = e.value;
  m = e.multiplier;
  st->materialFlags = e.flags;
}

// Step 9. Drives the bare king of a bishop-and-knight ending toward a corner
// of the bishop's colour: the penalty of the winning side shrinks as the
// king nears such a corner and the edge next to it.
int bishopKnightPenalty() {
  const Bitboard* bb = board.bitboards;
  const bool whiteWins = (bb[BELsvet] | bb[BELtem]) != 0;
  const Square k = whiteWins ? board.blackKingSquare : board.whiteKingSquare;
  const bool light = (bb[BELsvet] | bb[CHEsvet]) != 0;
  const Square corners[2] = {light ? A8 : A1, light ? H1 : H8};
  int near = 8, edge = 8;
  for (Square c : corners) {
    const int df = std::abs(fileOf(k) - fileOf(c)), dr = std::abs(rankOf(k) - rankOf(c));
    near = std::min(near, std::max(df, dr));
    edge = std::min(edge, std::min(df, dr));
  }
  return 20 * near + 10 * edge;
}

}  // namespace

namespace twin {

// Step 11. The lone-minor draws for winning side C: a knight with only a
// rook pawn on the seventh and the enemy king in the corner, a bishop with
// rook pawns whose promotion corner it does not control and the enemy king
// there, and any lone minor without pawns.
template <int C>
bool loneMinorDraw() {
  using T = Colour<C>;
  // The bishop that cannot control the corner in front of the h-pawn (a-pawn).
  constexpr int H_WRONG_BISHOP = isDarkSquare(T::relative(H8)) ? T::LIGHT_BISHOP : T::DARK_BISHOP;
  constexpr int A_WRONG_BISHOP = isDarkSquare(T::relative(A8)) ? T::LIGHT_BISHOP : T::DARK_BISHOP;
  const Bitboard* bb = board.bitboards;
  const Bitboard pawns = bb[T::PAWN], enemyPawns = bb[T::E_PAWN];
  const Square k = board.*T::enemyKingSquare;
  const Bitboard covered = kingAttacks[k] | bit(k);
  if (bb[T::KNIGHT]) {
    if ((pawns == bit(T::relative(A7)) && (covered & bit(T::relative(A8)))) ||
        (pawns == bit(T::relative(H7)) && (covered & bit(T::relative(H8)))))
      return true;
  } else if (bb[H_WRONG_BISHOP] && !(pawns & ~fileMask[7]) && (covered & bit(T::relative(H8)))) {
    if (!((pawns & bit(T::relative(H5))) && enemyPawns == (bit(T::relative(G7)) | bit(T::relative(H6)))))
      return true;
  } else if (bb[A_WRONG_BISHOP] && !(pawns & ~fileMask[0]) && (covered & bit(T::relative(A8)))) {
    if (!((pawns & bit(T::relative(A5))) && enemyPawns == (bit(T::relative(B7)) | bit(T::relative(A6)))))
      return true;
  }
  return pawns == 0;
}

// The gain-table update for a move just made by side C: the entry of the
// moved man and path follows the change of the positional score, rising at
// once and decaying by one per update. Captures (except by pawns) are left
// out.
template <int C>
void updateGain(Move move) {
  const PositionState* st = currentState;
  const int p = board.squares[moveTo(move)];
  if (st->captured && p != Colour<C>::PAWN) return;
  int16_t& g = gainTable[p][move & 0xFFF];
  const int delta = EvalSide<C>::SIGN * (st->positional - (st - 1)->positional);
  if (g < delta)
    g = int16_t(delta);
  else if (g > delta)
    g = int16_t(g - 1);
}

}  // namespace twin

void updateGainWhite(Move move) { twin::updateGain<WHITE>(move); }
void updateGainBlack(Move move) { twin::updateGain<BLACK>(move); }

namespace {

// Step 12 (gain part): after a move that follows a fully evaluated position.
inline void gainAfter(Move move, const PositionState* prev) {
  if (move == 0 || prev->lazyEval != 0) return;
  if (board.side == BLACK)
    updateGainWhite(move);
  else
    updateGainBlack(move);
}

// Steps 7 to 11: blend A by the phase, add and scale the material, apply the
// thin-pawn damping, the bishop-and-knight mate term, the fifty-move damping
// and the lone-minor draws. Returns white's view; records the stages in
// `trace` when TRACE is set.
template <bool TRACE>
int finishScore(PackedScore A, int d, int m, int phase, const PawnEntry* entry, int flags,
                EvalBreakdown* trace) {
  // Step 7. Blend by the phase, add the material and scale by the multiplier.
  int s = blendScore(A, phase);
  if constexpr (TRACE) trace->blended = s;
  s = (s + d) * m / 128;
  if constexpr (TRACE) trace->scaled = s;
  // Step 8. Thin-pawn damping of the side that is ahead.
  if (s < 1)
    s += std::min(-s, 100) * entry->blackDrawFactor / 64;
  else
    s -= std::min(s, 100) * entry->whiteDrawFactor / 64;
  if constexpr (TRACE) trace->afterDrawFactor = s;
  // Step 9. The bishop-and-knight mate term.
  if (flags & BISHOP_KNIGHT_MATE) {
    if (s < 1)
      s += bishopKnightPenalty();
    else
      s -= bishopKnightPenalty();
  }
  if constexpr (TRACE) trace->afterBishopKnight = s;
  // Step 10. The fifty-move damping past 50 reversible plies.
  const int reversible = currentState->reversible;
  if (reversible > 50) s = s * (114 - reversible) / 64;
  if constexpr (TRACE) trace->afterFiftyMove = s;
  // Step 11. The lone-minor draws.
  if (s < 1 ? (flags & BLACK_LONE_MINOR) && twin::loneMinorDraw<BLACK>()
            : (flags & WHITE_LONE_MINOR) && twin::loneMinorDraw<WHITE>())
    s = 0;
  if constexpr (TRACE) trace->final = s;
  return s;
}

}  // namespace

// The static evaluation of the current position, from the side to move's
// view, with the attack, checker and blocker sets; low/high is the window of
// the side that made `move`. On the cache-hit and lazy exits the attack pass
// runs last: it reads only the board.
void evaluate(int low, int high, Move move) {
  PositionState* const st = currentState;
  const PositionState* const prev = previousState();
  const bool whiteToMove = board.side == WHITE;

  // Step 1. Material.
  int d, m;
  lookUpMaterial(st, d, m);

  // Step 2. Cache.
  const uint64_t slot = EvalCache[st->key & (EVAL_CACHE_SIZE - 1)];
  if ((st->key ^ slot) < 65536) {
    st->lazyEval = 0;
    st->eval = int16_t(uint16_t(slot));
    st->positional = (whiteToMove ? st->eval : -st->eval) - d;
    gainAfter(move, prev);
    computeAttacks();
    return;
  }

  // Step 3. No pieces: the pawn-ending evaluator decides.
  const int phase = phaseOf(st->material);
  if (phase == 0) {
    PawnEntry* entry = probePawnHash();
    if (whiteToMove)
      evaluatePawnEndingWhite(d, m, entry);
    else
      evaluatePawnEndingBlack(d, m, entry);
    return;
  }

  // Step 4. Lazy estimate: the previous positional score moved by the
  // piece-square change of the last move; stop when far outside the window.
  const int n = prev->lazyEval;
  const int to = move & 63, from = (move >> 6) & 63;
  const int p = board.squares[to];
  PackedScore delta = pieceSquareTable[p][to] - pieceSquareTable[p][from];
  if (st->captured) delta -= pieceSquareTable[st->captured][to];
  const int e = prev->positional + blendScore(delta, phase);
  const int H = d + e;
  const int margin = 16 * n;
  if (whiteToMove ? (H < -high - margin || H > -low + margin) : (H < low - margin || H > high + margin)) {
    st->lazyEval = uint8_t(n + 1);
    st->eval = whiteToMove ? H : -H;
    st->positional = e;
    computeAttacks();
    return;
  }

  // Steps 5-6. Pawn structure and piece terms.
  const PawnEntry* entry = probePawnHash();
  PackedScore A = entry->score + st->pst;
  A += evaluatePieces(entry);

  // Steps 7-11. The phase is read again from the record rather than kept
  // across the call (one spill and reload fewer).
  const int s = finishScore<false>(A, d, m, phaseOf(st->material), entry, st->materialFlags, nullptr);

  // Step 12. Store.
  st->eval = whiteToMove ? s : -s;
  st->lazyEval = 0;
  st->positional = s - d;
  EvalCache[st->key & (EVAL_CACHE_SIZE - 1)] = (st->key & ~0xFFFFULL) | uint16_t(st->eval);
  gainAfter(move, prev);
}

// Empties the evaluation cache (new game).
void clearEvalCache() { std::memset(EvalCache, 0, sizeof EvalCache); }

// Empties the positional-gain table (new game, and the position command that
// follows one).
void clearGainTable() { std::memset(gainTable, 0, sizeof gainTable); }

// The steps of a full evaluation of the current position, recorded one by one.
void explainEvaluation(EvalBreakdown& out) {
  PositionState* const st = currentState;
  out = EvalBreakdown{};
  out.outOfTable = (st->material & MATERIAL_OUT_OF_TABLE) && !countsFitTable();
  lookUpMaterial(st, out.materialValue, out.multiplier);
  out.materialFlags = st->materialFlags;
  out.phase = phaseOf(st->material);
  out.pst = st->pst;
  PawnEntry* entry = probePawnHash();
  out.pawns = entry->score;
  if (out.phase == 0) {
    // The pawn-ending evaluator stores its result in the record; keep the
    // record's earlier results.
    const PositionState saved = *st;
    out.pawnEnding = true;
    if (board.side == WHITE)
      evaluatePawnEndingWhite(out.materialValue, out.multiplier, entry);
    else
      evaluatePawnEndingBlack(out.materialValue, out.multiplier, entry);
    out.eval = st->eval;
    out.final = board.side == WHITE ? st->eval : -st->eval;
    *st = saved;
    return;
  }
  PackedScore A = entry->score + st->pst;
  out.pieces = evaluatePieces(entry);
  A += out.pieces;
  out.final =
      finishScore<true>(A, out.materialValue, out.multiplier, out.phase, entry, out.materialFlags, &out);
  out.eval = board.side == WHITE ? out.final : -out.final;
}
