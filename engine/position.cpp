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

bool onBoard(char file, char rank) { return file >= 'a' && file <= 'h' && rank >= '1' && rank <= '8'; }

// Prints the diagnostic for a move text that names no playable move.
[[noreturn]] void rejectMove(const char* token, size_t length) {
  std::printf("NYET: %.*s\n", int(length), token);
  endProgram(1);
}

}  // namespace

namespace twin {

// Every pseudo-legal move of side C (valid attack sets required): the
// evasions when in check, else the captures of every enemy man followed by
// the quiet moves. Returns the terminating 0 word.
template <int C>
Move* pseudoLegalMoves(Move* list) {
  using T = Colour<C>;
  if (currentState->*T::kingCheckers) return generateEvasions<C>(list, ~Bitboard(0));
  Move* end = generateCaptures<C>(list, board.bitboards[T::ENEMY]);
  return generateQuiets<C>(end);
}

// After a move of side C and an attack pass: whether C's king is attacked.
template <int C>
bool kingAttackedAfter() {
  using T = Colour<C>;
  return (currentState->*T::enemyAttacks & bit(board.*T::kingSquare)) != 0;
}

}  // namespace twin

Move* listPseudoLegalMoves(Move* list) {
  return board.side == WHITE ? twin::pseudoLegalMoves<WHITE>(list) : twin::pseudoLegalMoves<BLACK>(list);
}

bool moverLeftInCheck() {
  return board.side == WHITE ? twin::kingAttackedAfter<BLACK>() : twin::kingAttackedAfter<WHITE>();
}

Move* listLegalMoves(Move* list) {
  computeAttacks();
  Move pseudo[MOVE_LIST_SIZE];
  listPseudoLegalMoves(pseudo);
  Move* out = list;
  for (const Move* m = pseudo; *m; ++m) {
    const Move move = *m & MOVE_MASK;
    makeMove(move);
    computeAttacks();
    const bool legal = !moverLeftInCheck();
    unmakeMove(move);
    if (legal) *out++ = move;
  }
  *out = 0;
  return out;
}

void writeFen(char* out, int halfmoveClock, int moveNumber) {
  static const char letters[] = " PNKBBRQ pnkbbrq";
  char* p = out;
  for (int rank = 7; rank >= 0; --rank) {
    int empty = 0;
    for (int file = 0; file < 8; ++file) {
      const int code = board.squares[8 * rank + file];
      if (!code) {
        ++empty;
        continue;
      }
      if (empty) *p++ = char('0' + empty);
      empty = 0;
      *p++ = letters[code & 15];
    }
    if (empty) *p++ = char('0' + empty);
    if (rank) *p++ = '/';
  }
  *p++ = ' ';
  *p++ = board.side == WHITE ? 'w' : 'b';
  *p++ = ' ';
  const int rights = currentState->rok;
  for (int i = 0; i < 4; ++i)
    if (rights & (1 << i)) *p++ = "KQkq"[i];
  if (!(rights & 15)) *p++ = '-';
  *p++ = ' ';
  if (currentState->ep) {
    *p++ = char('a' + fileOf(currentState->ep));
    *p++ = char('1' + rankOf(currentState->ep));
  } else {
    *p++ = '-';
  }
  // Counters past what a FEN may carry are written as the largest it may:
  // a long game read from a file goes on past the 75-move rule, and the
  // text must still read back.
  if (halfmoveClock > FEN_MOST_REVERSIBLE) halfmoveClock = FEN_MOST_REVERSIBLE;
  if (halfmoveClock < 0) halfmoveClock = 0;
  if (moveNumber > FEN_MOST_MOVE_NUMBER) moveNumber = FEN_MOST_MOVE_NUMBER;
  if (moveNumber < 1) moveNumber = 1;
  std::snprintf(p, size_t(FEN_SIZE - (p - out)), " %d %d", halfmoveClock, moveNumber);
}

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

// The move word a move text names in the current position ("e2e4",
// "e7e8q"), with the kind the text cannot show added; 0 for a text too short
// or with a character off the board (building a word from it could alias
// another square). Whether the move can be played is not asked.
Move moveFromText(const char* token, size_t length) {
  if (length < 4 || !onBoard(token[0], token[1]) || !onBoard(token[2], token[3])) return 0;
  const int from = (token[0] - 'a') + 8 * (token[1] - '1');
  const int to = (token[2] - 'a') + 8 * (token[3] - '1');
  Move word = completeMoveKind(Move(to + 64 * from));
  if (length == 5) {
    static const char letters[] = "nbrq";
    const char* letter = std::strchr(letters, token[4]);
    if (token[4] && letter) word |= Move(MOVE_PROMOTE_KNIGHT + (letter - letters)) << 12;
  }
  return word;
}

// Adds the kind a move text cannot show: castling for a king's two-file
// step, en passant for a pawn moving to the en-passant square.
Move completeMoveKind(Move m) {
  if (m == 0) return 0;
  const int from = moveFrom(m), to = moveTo(m);
  const int p = board.squares[from];
  if ((p == BELkor || p == CHEkor) && (to - from == 2 || from - to == 2)) m |= MOVE_CASTLE << 12;
  if (to != 0 && to == currentState->ep && (p == BELpesh || p == CHEpesh)) m |= MOVE_EN_PASSANT << 12;
  return m;
}
