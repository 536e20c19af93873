// vestral — reporting: the info line with score and principal variation,
// the mate-distance text, the bound words and the bestmove line. Every line
// is flushed at once.
#include <cstdio>
#include <cstring>

#include "search/common.h"

namespace {

// The variation text holds 250 moves of up to six characters ("e7e8q ").
constexpr int PV_MAX_MOVES = 250;
constexpr int PV_TEXT_SIZE = PV_MAX_MOVES * 6 + 1;
// Keys of the positions the walk has passed.
constexpr int PV_WALK_KEYS = 256;

// Appends the text of a move and a space when it fits.
inline char* appendMove(char* out, const char* limit, Move move) {
  char text[8];
  moveText(move, text);
  const size_t length = std::strlen(text);
  if (out + length + 1 < limit) {
    std::memcpy(out, text, length);
    out += length;
    *out++ = ' ';
    *out = 0;
  }
  return out;
}

// Writes the principal variation: the best root move, then the PV-hash
// moves of the positions it leads to, until a position repeats or is drawn,
// the hash has no valid move or 250 moves are written. The board is left as found.
void principalVariation(char* text) {
  char* out = text;
  const char* limit = text + PV_TEXT_SIZE;
  *out = 0;
  out = appendMove(out, limit, Move(bestMove));
  if (bestMove != 0) {
    uint64_t keys[PV_WALK_KEYS] = {};
    int count = 0;
    keys[count++] = currentState->key;
    const PositionState* start = currentState;
    Move move = Move(bestMove);
    for (;;) {
      // Step 3a. Make the move (not counted) and fill the attack sets.
      makeMove(move);
      evaluateOpen();
      // Step 3b. A position repeated inside the variation ends the walk, and
      // so does one the search scores as drawn (a repetition of the game's
      // history or the fifty-move count): the game would be over there.
      const uint64_t key = currentState->key;
      bool repeated = false;
      for (int k = 0; k < count; ++k) repeated |= keys[k] == key;
      if (repeated || twin::isDrawn()) break;
      keys[count++] = key;
      // Steps 3c and 3d. The PV hash move of the new position, if it is a
      // valid move there and the text has room for it.
      const Move next = pvHashMove(key);
      if (next == 0) break;
      if (!(board.side == WHITE ? isValidMoveWhite(next) : isValidMoveBlack(next))) break;
      if (count > PV_MAX_MOVES) break;
      // Step 3e. Write it and walk on.
      out = appendMove(out, limit, next);
      move = next;
    }
    while (currentState > start) {
      if (currentState->move == 0)
        unmakeNull();
      else
        unmakeMove(currentState->move);
    }
  }
  if (out > text && out[-1] == ' ') out[-1] = 0;
}

}  // namespace

// "mate N" beyond MATE_TEXT_FROM (negative when the engine is mated), else
// "cp N"; N counts moves, rounded up.
char* scoreText(int score, char* buf) {
  if (score > MATE_TEXT_FROM)
    std::sprintf(buf, "mate %d", (MATE + 1 - score) / 2);
  else if (score < -MATE_TEXT_FROM)
    std::sprintf(buf, "mate %d", (-MATE - score) / 2);
  else
    std::sprintf(buf, "cp %d", score);
  return buf;
}

// A score at or below the window is an upper bound, at or above it a lower
// bound.
const char* boundWord(int lower, int score, int upper) {
  if (score <= lower) return "upperbound";
  if (score >= upper) return "lowerbound";
  return "score";
}

// One info line: time, nodes, speed, score with its bound word, depth,
// the deepest ply reached and the principal variation.
void printInfo(int64_t elapsed, int lower, int score, int upper) {
  // Step 1. The records from the root up to the first unused one.
  int seldepth = 0;
  for (const PositionState* s = stateStack + 1; s < stateStack + STATE_STACK_SIZE && s->key != 0; ++s)
    ++seldepth;

  // Step 2. Nodes and speed.
  const uint64_t nodes = whiteNodes + blackNodes + nullNodes;
  const int64_t ms = elapsed / 1000;
  const uint64_t nps = ms > 0 ? nodes / uint64_t(ms) * 1000 : 0;

  // Step 3. The principal variation.
  char pv[PV_TEXT_SIZE];
  principalVariation(pv);

  // Step 4. The score with its bound word, and the line.
  char scoreBuf[32];
  scoreText(score, scoreBuf);
  const char* word = boundWord(lower, score, upper);
  const bool exact = std::strcmp(word, "score") == 0;
  if (muteReports) return;
  std::printf("info time %lld nodes %llu nps %llu score %s%s%s depth %d seldepth %d pv %s\n", (long long)ms,
              (unsigned long long)nodes, (unsigned long long)nps, scoreBuf, exact ? "" : " ",
              exact ? "" : word, bestDepth / 2, seldepth, pv);
  std::fflush(stdout);
}

// "bestmove" with the best root move, or "bestmove NULL" without one.
void printBestMove() {
  if (muteReports) return;
  char text[8];
  if (bestMove != 0)
    std::printf("bestmove %s\n", moveText(Move(bestMove), text));
  else
    std::printf("bestmove NULL\n");
  std::fflush(stdout);
}
