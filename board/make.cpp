// The named make and unmake routines, the dispatchers and the null move.
#include "board/make_impl.h"

template void twin::makeMoveInline<WHITE>(Move);
template void twin::makeMoveInline<BLACK>(Move);
template void twin::unmakeMoveInline<WHITE>(Move);
template void twin::unmakeMoveInline<BLACK>(Move);

[[gnu::noinline]] void makeMoveWhite(Move m) { twin::makeMoveInline<WHITE>(m); }
[[gnu::noinline]] void makeMoveBlack(Move m) { twin::makeMoveInline<BLACK>(m); }
[[gnu::noinline]] void unmakeMoveWhite(Move m) { twin::unmakeMoveInline<WHITE>(m); }
[[gnu::noinline]] void unmakeMoveBlack(Move m) { twin::unmakeMoveInline<BLACK>(m); }

// Plays a move for the side to move without counting it as a node, and so
// without reaching the periodic check.
void makeMove(Move m) {
  if (board.side == WHITE)
    twin::makeMoveInline<WHITE, false>(m);
  else
    twin::makeMoveInline<BLACK, false>(m);
}

// Takes back the last move: with white to move it was black's.
void unmakeMove(Move m) {
  if (board.side == WHITE)
    unmakeMoveBlack(m);
  else
    unmakeMoveWhite(m);
}

// Passes the turn: the new record shares the men, the attack and blocker
// sets of the old one; the evaluation is the negated one with a tempo.
void makeNull() {
  // Step 1. Keep the material flags for the unmake and count the node.
  PositionState* prev = currentState;
  prev->savedMaterialFlags = prev->materialFlags;
  ++nullNodes;

  // Step 2. The new record: a copy of the old one's head.
  PositionState* st = prev + 1;
  std::memcpy(st, prev, NULL_COPY_BYTES);
  currentState = st;

  // Step 3. The other side to move, one more reversible ply, no en-passant
  // square.
  st->key ^= sideKey;
  ++st->reversible;
  board.side ^= 1;
  if (st->ep) {
    st->key ^= epKeys[st->ep & 7];
    st->ep = 0;
  }

  // Step 4. The has-pieces flags are cleared; the record's other flag bits
  // stay as they were.
  st->eval = -prev->eval - 5;
  st->positional = prev->positional;
  st->lazyEval = prev->lazyEval;
  st->materialFlags &= uint8_t(~3u);
  st->move = 0;

  // Step 5. Record the key for repetition detection.
  repetitionList[++repetitionIndex] = st->key;
}

// Takes back the null move.
void unmakeNull() {
  --currentState;
  currentState->materialFlags = currentState->savedMaterialFlags;
  --repetitionIndex;
  board.side ^= 1;
}
