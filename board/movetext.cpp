// The UCI text of a move (from-square, to-square and a promotion letter),
// written and read.
#include <cstring>

#include "board/board.h"

namespace {

bool onBoard(char file, char rank) { return file >= 'a' && file <= 'h' && rank >= '1' && rank <= '8'; }

}  // namespace

// Writes the text of m into buf (at least 6 bytes) and returns buf; a move
// without from- and to-square is "NULL".
char* moveText(Move m, char* buf) {
  if ((m & MOVE_MASK) == 0) {
    buf[0] = 'N', buf[1] = 'U', buf[2] = 'L', buf[3] = 'L', buf[4] = 0;
    return buf;
  }
  static const char promotionLetters[] = "0123nbrq";
  const int from = moveFrom(m), to = moveTo(m), kind = moveKind(m);
  char* p = buf;
  *p++ = char('a' + fileOf(from));
  *p++ = char('1' + rankOf(from));
  *p++ = char('a' + fileOf(to));
  *p++ = char('1' + rankOf(to));
  if (kind >= int(MOVE_PROMOTE_KNIGHT)) *p++ = promotionLetters[kind];
  *p = 0;
  return buf;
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
