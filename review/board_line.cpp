// The review's board line, a game kept on the engine's one global board: a
// start position set up with the engine's own set-up check, the legal
// moves from the engine's move lists, a move played with its SAN, and the
// FEN of the position reached. Only what the reader, the judge and the
// writer need: the endings beyond mate and stalemate are not the review's
// concern.
#include <cstring>
#include <sstream>
#include <vector>

#include "engine/engine.h"
#include "movegen/movegen.h"
#include "review/review.h"

namespace annotate {

namespace {

}  // namespace

// A FEN the engine refuses is refused here too, without ending the program.
bool startLine(BoardLine& line, const std::string& fen) {
  int halfmove = 0, fullmove = 1;
  if (!setupFenOrRefuse(fen, halfmove, fullmove)) return false;
  line.startFen = fen;
  line.fromStartPosition = fen == START_FEN;
  line.halfmoveClock = halfmove;
  line.startFullmove = fullmove;
  line.blackStarted = board.side == BLACK;
  line.plies = 0;
  return true;
}

bool sideToMoveInCheck() {
  computeAttacks();
  if (board.side == WHITE) return (currentState->blackAttacks & bit(board.whiteKingSquare)) != 0;
  return (currentState->whiteAttacks & bit(board.blackKingSquare)) != 0;
}

int legalMoveCount() {
  Move legal[MOVE_LIST_SIZE];
  return listDistinctLegalMoves(legal);
}

// Step 1. The move among the legal ones; step 2. its SAN and the clock;
// step 3. the move made, and the check or mate suffix.
bool playLine(BoardLine& line, const std::string& text, std::string* san) {
  // Step 1. A UCI move text, among the legal moves.
  if (text.size() != 4 && text.size() != 5) return false;
  if (text[0] < 'a' || text[0] > 'h' || text[2] < 'a' || text[2] > 'h') return false;
  if (text[1] < '1' || text[1] > '8' || text[3] < '1' || text[3] > '8') return false;
  if (text.size() == 5 && !std::strchr("nbrq", text[4])) return false;
  Move legal[MOVE_LIST_SIZE];
  const int count = listDistinctLegalMoves(legal);
  const int from = (text[0] - 'a') + 8 * (text[1] - '1');
  const int to = (text[2] - 'a') + 8 * (text[3] - '1');
  Move word = completeMoveKind(makeMoveWord(from, to));
  if (text.size() == 5) word |= Move(MOVE_PROMOTE_KNIGHT + (std::strchr("nbrq", text[4]) - "nbrq")) << 12;
  bool found = false;
  for (int i = 0; i < count && !found; ++i) found = legal[i] == word;
  if (!found) return false;

  // Step 2. The SAN before the move, and the reversible plies.
  std::string body = sanBody(word, legal, count);
  const bool irreversible =
      (board.squares[moveFrom(word)] & 7) == BELpesh || board.squares[moveTo(word)] != 0;
  line.halfmoveClock = irreversible ? 0 : line.halfmoveClock + 1;

  // Step 3. The move made. The engine's stack holds a few thousand records;
  // a long game keeps the recent part, as the engine's position command does.
  if (currentState - stateStack >= HISTORY_COMPACT_AT) compactHistory();
  makeMove(word);
  computeAttacks();
  ++line.plies;
  if (sideToMoveInCheck()) body += legalMoveCount() == 0 ? "#" : "+";
  if (san) *san = body;
  return true;
}

std::string lineFen(const BoardLine& line) {
  const int plies = line.plies + (line.blackStarted ? 1 : 0);
  char fen[FEN_SIZE];
  writeFen(fen, line.halfmoveClock, line.startFullmove + plies / 2);
  return fen;
}

}  // namespace annotate
