// The move lists of a position outside the search: the pseudo-legal list,
// the legality test after a move, and the legal list built from the two.
#include "movegen/movegen.h"

namespace twin {

namespace {

// After a move of side C and an attack pass: whether C's king is attacked.
template <int C>
bool kingAttackedAfter() {
  using T = Colour<C>;
  return (currentState->*T::enemyAttacks & bit(board.*T::kingSquare)) != 0;
}

}  // namespace

}  // namespace twin

// The pseudo-legal moves of the side to move.
Move* listPseudoLegalMoves(Move* list) {
  return board.side == WHITE ? twin::pseudoLegalMoves<WHITE>(list) : twin::pseudoLegalMoves<BLACK>(list);
}

// With the mover's opponent now to move: whether the mover's king is attacked.
bool moverLeftInCheck() {
  return board.side == WHITE ? twin::kingAttackedAfter<BLACK>() : twin::kingAttackedAfter<WHITE>();
}

// The pseudo-legal moves that survive a make, an attack pass and the test
// of the mover's king.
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

int listDistinctLegalMoves(Move* out) {
  Move list[MOVE_LIST_SIZE];
  const Move* end = listLegalMoves(list);
  int count = 0;
  for (const Move* p = list; p != end; ++p) {
    bool seen = false;
    for (int i = 0; i < count && !seen; ++i) seen = out[i] == *p;
    if (!seen) out[count++] = *p;
  }
  return count;
}

namespace {

std::string squareText(int s) { return {char('a' + fileOf(s)), char('1' + rankOf(s))}; }

}  // namespace

std::string sanBody(Move m, const Move* legal, int count) {
  const int from = moveFrom(m), to = moveTo(m), kind = moveKind(m);
  if (kind == MOVE_CASTLE) return to > from ? "O-O" : "O-O-O";
  const int piece = board.squares[from];
  const bool capture = board.squares[to] != 0 || kind == MOVE_EN_PASSANT;
  std::string san;
  if ((piece & 7) == BELpesh) {
    if (capture) san = std::string(1, char('a' + fileOf(from))) + "x";
    san += squareText(to);
    if (kind >= int(MOVE_PROMOTE_KNIGHT)) {
      san += '=';
      san += "NBRQ"[kind - MOVE_PROMOTE_KNIGHT];
    }
    return san;
  }
  san = std::string(1, " PNKBBRQ"[piece & 7]);
  // Another man of the same kind that can go to the same square asks for
  // the file, else the rank, else both.
  bool other = false, sameFile = false, sameRank = false;
  for (int i = 0; i < count; ++i) {
    const int f = moveFrom(legal[i]);
    if (f == from || moveTo(legal[i]) != to || board.squares[f] != piece) continue;
    other = true;
    sameFile |= fileOf(f) == fileOf(from);
    sameRank |= rankOf(f) == rankOf(from);
  }
  if (other && !sameFile)
    san += char('a' + fileOf(from));
  else if (other && !sameRank)
    san += char('1' + rankOf(from));
  else if (other)
    san += squareText(from);
  if (capture) san += "x";
  return san + squareText(to);
}
