// The match runner's game keeper: the rules of chess applied to the engine's
// own global board with the engine's generators and make/unmake. It checks
// every move an engine sends, writes it in SAN for the PGN, and decides when
// the game is over (mate, stalemate, repetition, fifty moves, no mating
// material).
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "board/board.h"
#include "movegen/movegen.h"
#include "tools/match/match.h"

namespace match {

namespace {

bool sideToMoveInCheck() {
  if (board.side == WHITE) return (currentState->blackAttacks & bit(board.whiteKingSquare)) != 0;
  return (currentState->whiteAttacks & bit(board.blackKingSquare)) != 0;
}

// The move word a UCI text names, completed with castling or en passant as
// the engine does; the text has the shape isMoveText accepts.
Move moveWordOf(const std::string& text) {
  const int from = (text[0] - 'a') + 8 * (text[1] - '1');
  const int to = (text[2] - 'a') + 8 * (text[3] - '1');
  Move word = completeMoveKind(makeMoveWord(from, to));
  if (text.size() == 5) word |= Move(MOVE_PROMOTE_KNIGHT + (std::strchr("nbrq", text[4]) - "nbrq")) << 12;
  return word;
}

// No sequence of moves can mate: kings alone, one minor man, or bishops
// that all stand on squares of one colour.
bool insufficientMaterial() {
  int knights = 0, lightBishops = 0, darkBishops = 0;
  for (int s = 0; s < 64; ++s) {
    switch (board.squares[s] & 7) {
      case BELpesh:
      case BELlad:
      case BELferz:
        return false;
      case BELkon:
        ++knights;
        break;
      case BELsvet:
        ++lightBishops;
        break;
      case BELtem:
        ++darkBishops;
        break;
      default:
        break;
    }
  }
  if (knights + lightBishops + darkBishops <= 1) return true;
  return knights == 0 && (lightBishops == 0 || darkBishops == 0);
}

}  // namespace

bool startGame(GameState& game, const std::string& fen) {
  int halfmove = 0, fullmove = 1;
  if (!setupFenOrRefuse(fen, halfmove, fullmove)) return false;
  game.startFen = fen;
  game.fromStartPosition = fen == START_FEN;
  game.halfmoveClock = halfmove;
  game.startFullmove = fullmove;
  game.blackStarted = board.side == BLACK;
  game.keys.assign(1, currentState->key);
  game.moves.clear();
  return true;
}

bool isMoveText(const std::string& t) {
  if (t.size() != 4 && t.size() != 5) return false;
  if (t[0] < 'a' || t[0] > 'h' || t[2] < 'a' || t[2] > 'h') return false;
  if (t[1] < '1' || t[1] > '8' || t[3] < '1' || t[3] > '8') return false;
  return t.size() == 4 || (t[4] && std::strchr("nbrq", t[4]) != nullptr);
}

MoveCheck playMove(GameState& game, const std::string& text, std::string* san) {
  if (!isMoveText(text)) return MoveCheck::MALFORMED;
  Move legal[MOVE_LIST_SIZE];
  const int count = listDistinctLegalMoves(legal);
  const Move word = moveWordOf(text);
  bool found = false;
  for (int i = 0; i < count && !found; ++i) found = legal[i] == word;
  if (!found) return MoveCheck::ILLEGAL;

  std::string body = sanBody(word, legal, count);
  const bool irreversible =
      (board.squares[moveFrom(word)] & 7) == BELpesh || board.squares[moveTo(word)] != 0;
  game.halfmoveClock = irreversible ? 0 : game.halfmoveClock + 1;

  // The engine's stack holds a few thousand records; long games keep the
  // recent part, as the engine's own position command does.
  if (currentState - stateStack >= HISTORY_COMPACT_AT) compactHistory();
  makeMove(word);
  computeAttacks();
  game.keys.push_back(currentState->key);
  game.moves.push_back(text);
  if (sideToMoveInCheck()) body += legalMoveCount() == 0 ? "#" : "+";
  if (san) *san = body;
  return MoveCheck::LEGAL;
}

int legalMoveCount() {
  Move legal[MOVE_LIST_SIZE];
  return listDistinctLegalMoves(legal);
}

Ending gameEnding(const GameState& game) {
  Ending e;
  if (legalMoveCount() == 0) {
    e.termination = "normal";
    if (!sideToMoveInCheck()) {
      e.result = Result::DRAW;
      e.reason = "Stalemate";
    } else if (board.side == WHITE) {
      e.result = Result::BLACK_WINS;
      e.reason = "Black mates";
    } else {
      e.result = Result::WHITE_WINS;
      e.reason = "White mates";
    }
    return e;
  }
  if (insufficientMaterial()) {
    e = {Result::DRAW, "Insufficient material", "normal"};
    return e;
  }
  const int last = int(game.keys.size()) - 1;
  const int first = last - game.halfmoveClock < 0 ? 0 : last - game.halfmoveClock;
  int seen = 0;
  for (int i = last; i >= first; i -= 2) seen += game.keys[i] == game.keys[last];
  if (seen >= 3) {
    e = {Result::DRAW, "Threefold repetition", "normal"};
    return e;
  }
  if (game.halfmoveClock >= 100) e = {Result::DRAW, "Fifty-move rule", "normal"};
  return e;
}

PvOverrun pvOverrun(const GameState& game, const std::vector<std::string>& pv) {
  GameState line = game;
  PvOverrun found = PvOverrun::NONE;
  size_t played = 0;
  while (played < pv.size() && playMove(line, pv[played], nullptr) == MoveCheck::LEGAL) {
    ++played;
    if (played == pv.size()) break;
    const std::string reason = gameEnding(line).reason;
    if (reason == "Threefold repetition" || reason == "Fifty-move rule") {
      found = reason[0] == 'T' ? PvOverrun::THREEFOLD : PvOverrun::FIFTY_MOVE;
      break;
    }
  }
  for (; played > 0; --played) unmakeMove(currentState->move);
  return found;
}

bool hasBareKing(bool white) {
  const Bitboard men = board.bitboards[white ? BEL : CHE];
  return popCount(men) == 1;
}

std::string currentFen(const GameState& game) {
  const int plies = int(game.moves.size()) + (game.blackStarted ? 1 : 0);
  char fen[FEN_SIZE];
  writeFen(fen, game.halfmoveClock, game.startFullmove + plies / 2);
  return fen;
}

// Every line is set up once, so that a bad opening stops the match before
// it starts rather than in the middle.
bool loadOpenings(const std::string& path, std::vector<std::string>& fens) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "vestral-tools match: cannot open %s\n", path.c_str());
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    const std::string fen = normalizeFen(line);
    GameState game;
    if (fen.empty() || !startGame(game, fen)) {
      std::fflush(stdout);
      std::fprintf(stderr, "vestral-tools match: %s:%d: not a position: %s\n", path.c_str(), number,
                   line.c_str());
      return false;
    }
    fens.push_back(fen);
  }
  if (fens.empty()) std::fprintf(stderr, "vestral-tools match: %s holds no position\n", path.c_str());
  return !fens.empty();
}

}  // namespace match
