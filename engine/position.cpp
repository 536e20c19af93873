// The new-game command and the position command: set-up from the start
// position or a FEN text, then the listed moves, each matched against the
// generated moves of the position and played.
#include <cstdio>
#include <cstring>

#include "engine/engine.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

const char* skipBlanks(const char* p) {
  while (isBlank(*p)) ++p;
  return p;
}

size_t tokenLength(const char* p) {
  size_t n = 0;
  while (p[n] && !isBlank(p[n])) ++n;
  return n;
}

bool tokenIs(const char* p, size_t length, const char* word) {
  return length == std::strlen(word) && std::memcmp(p, word, length) == 0;
}

// Steps over n characters, but never past the end of the text.
const char* advance(const char* p, size_t n) {
  while (n-- > 0 && *p) ++p;
  return p;
}

// Prints the diagnostic for a move text that names no playable move.
[[noreturn]] void rejectMove(const char* token, size_t length) {
  std::printf("NYET: %.*s\n", int(length), token);
  endProgram(1);
}

}  // namespace

// A new game: the start position, then every learned table cleared.
void newGame() {
  setupStartPosition();
  clearHashTables();
  clearEvalCache();
  initHistory();
  clearGainTable();
}

// The text after "position": "startpos" or "fen <six fields>", optionally
// followed by "moves" and the moves played since.
void positionCommand(const char* text) {
  // Step 1. Clear the node counts.
  whiteNodes = blackNodes = nullNodes = 0;

  // Step 2. The first token names the position.
  const char* p = skipBlanks(text);
  const size_t length = tokenLength(p);

  if (tokenIs(p, length, "startpos")) {
    // Step 3. The start position.
    parseFen(START_FEN);
    p = advance(p, 9);
  } else if (tokenIs(p, length, "fen")) {
    // Step 4. A position from its FEN fields.
    p = parseFen(advance(p, 4));
  }

  // Step 5. A token other than "moves" is ignored.
  p = skipBlanks(p);
  if (*p && tokenIs(p, tokenLength(p), "moves")) playMoveList(advance(p, 6));

  // Step 6. A new game starts with an empty gain table.
  if (newGamePending) clearGainTable();
}

// Plays each move of a blank-separated list of move texts. A text that
// names no generated move, or a move that leaves the mover's own king
// attacked, ends the program with a diagnostic.
void playMoveList(const char* text) {
  // Between searches the repetition list only has to stay in step with the
  // state stack (the search rebuilds it from the stack).
  repetitionIndex = int(currentState - stateStack);
  for (const char* p = skipBlanks(text); *p; p = skipBlanks(p)) {
    const char* token = p;
    const size_t length = tokenLength(p);
    p += length;

    // Keep the stack from filling in very long games.
    if (currentState - stateStack >= HISTORY_COMPACT_AT) compactHistory();

    // Step 1. The attack sets of the position reached.
    computeAttacks();

    // Step 2. The moves that may be played here.
    Move list[MOVE_LIST_SIZE];
    listPseudoLegalMoves(list);

    // Steps 3-5. The move word the text names (none for a malformed text).
    const Move word = moveFromText(token, length);
    if (word == 0) rejectMove(token, length);

    // Step 6. The text must name a generated move that leaves the mover's
    // king safe.
    const Move* m = list;
    while (*m && (*m & MOVE_MASK) != word) ++m;
    if (*m == 0) rejectMove(token, length);
    makeMove(word);
    computeAttacks();
    if (moverLeftInCheck()) rejectMove(token, length);
  }
}
