// The UCI text of a move: from-square, to-square and a promotion letter.
#include "board/board.h"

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
