// The positions of the identity table, made from fixed seeds: random legal
// games from the start, the perft and tactics suites, and positions placed
// at random for each kind the search and evaluation treat apart (few men,
// promotions and promoted men, checks and double checks, en passant,
// castling rights, fifty-move counts near 100, repetitions in the move
// history). Moves are chosen from the sorted move texts, so the positions
// depend on the rules of chess only, not on the generators' order.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "tests/identity/identity.h"
#include "tests/test_support.h"

namespace identity {

namespace {

using testsupport::currentFen;
using testsupport::TestRandom;

// A legal move of the current position: its text and its word.
struct LegalMove {
  std::string text;
  Move move;
};

// The legal moves of the board, sorted by text.
std::vector<LegalMove> legalMoves() {
  std::vector<LegalMove> moves;
  Move list[MOVE_LIST_SIZE];
  listLegalMoves(list);
  for (const Move* m = list; *m; ++m) {
    char text[8];
    moves.push_back({moveText(*m, text), *m});
  }
  computeAttacks();
  std::sort(moves.begin(), moves.end(),
            [](const LegalMove& a, const LegalMove& b) { return a.text < b.text; });
  return moves;
}

// The checkers of the side to move's king (attack sets must be current).
Bitboard checkers() {
  return board.side == WHITE ? currentState->whiteKingCheckers : currentState->blackKingCheckers;
}

int count(Bitboard b) {
  int n = 0;
  for (; b; b &= b - 1) ++n;
  return n;
}

std::string joined(const std::vector<std::string>& moves, size_t from, size_t to) {
  std::string text;
  for (size_t i = from; i < to; ++i) text += (i > from ? " " : "") + moves[i];
  return text;
}

// A position command: a FEN and the moves played from it.
std::string command(const std::string& fen, const std::vector<std::string>& moves = {}) {
  return "fen " + fen + (moves.empty() ? "" : " moves " + joined(moves, 0, moves.size()));
}

// Collects the table's positions, refusing any the engine does not take
// and any seen before.
class Collector {
 public:
  bool add(const std::string& kind, const std::string& cmd) {
    for (const Position& p : positions_)
      if (p.command == cmd) return false;
    if (!trySetUp(cmd)) return false;
    // Every third position also records its evaluation.
    positions_.push_back({kind, cmd, positions_.size() % 3 == 0});
    return true;
  }
  std::vector<Position>& positions() { return positions_; }

 private:
  std::vector<Position> positions_;
};

// Step by step through a random legal game from a FEN: every position's FEN
// and the moves between them. Stops early when the side to move has no move.
struct Game {
  std::vector<std::string> fens;   // fens[i]: the position after i moves
  std::vector<std::string> moves;  // moves[i]: the move played in fens[i]
};

Game randomGame(const std::string& startFen, int plies, TestRandom& random) {
  Game g;
  trySetUp("fen " + startFen);
  int moveNumber = 1;
  g.fens.push_back(currentFen(moveNumber));
  for (int ply = 0; ply < plies; ++ply) {
    const std::vector<LegalMove> moves = legalMoves();
    if (moves.empty()) break;
    const LegalMove& m = moves[random.next() % moves.size()];
    if (board.side == BLACK) ++moveNumber;
    makeMove(m.move);
    computeAttacks();
    g.moves.push_back(m.text);
    g.fens.push_back(currentFen(moveNumber));
  }
  return g;
}

// ---- Positions placed at random ----

// The men to place besides the two kings, as FEN letters.
struct Placement {
  std::string men;
  bool whiteToMove;
};

bool isPawn(char c) { return c == 'P' || c == 'p'; }

// Places both kings and the men on random squares (pawns off the first and
// last ranks, kings apart) beside the men already in `fixed` and returns
// the FEN board field, or "" when the men do not fit. A '#' in `fixed` keeps
// its square empty.
std::string placeBoard(const std::string& men, TestRandom& random, char fixed[64]) {
  char squares[64];
  std::copy(fixed, fixed + 64, squares);
  auto freeSquare = [&](bool pawn) {
    for (int tries = 0; tries < 200; ++tries) {
      const int s = int(random.next() % 64);
      if (squares[s]) continue;
      if (pawn && (s < 8 || s >= 56)) continue;
      return s;
    }
    return -1;
  };
  auto kingSquare = [&](char king) {
    for (int s = 0; s < 64; ++s)
      if (squares[s] == king) return s;
    return -1;
  };
  for (const char king : {'K', 'k'}) {
    if (kingSquare(king) >= 0) continue;
    for (int tries = 0; tries < 200; ++tries) {
      const int s = freeSquare(false);
      const int other = kingSquare(king == 'K' ? 'k' : 'K');
      if (s < 0) return "";
      if (other >= 0 && std::abs(fileOf(s) - fileOf(other)) <= 1 && std::abs(rankOf(s) - rankOf(other)) <= 1)
        continue;
      squares[s] = king;
      break;
    }
    if (kingSquare(king) < 0) return "";
  }
  for (char c : men) {
    const int s = freeSquare(isPawn(c));
    if (s < 0) return "";
    squares[s] = c;
  }
  std::string field;
  for (int r = 7; r >= 0; --r) {
    int gap = 0;
    for (int f = 0; f < 8; ++f) {
      const char c = squares[r * 8 + f];
      if (!c || c == '#') {
        ++gap;
        continue;
      }
      if (gap) field += char('0' + gap), gap = 0;
      field += c;
    }
    if (gap) field += char('0' + gap);
    if (r) field += '/';
  }
  return field;
}

// A random selection of men from the letters, `n` of them.
std::string randomMen(const std::string& letters, int n, TestRandom& random) {
  std::string men;
  for (int i = 0; i < n; ++i) men += letters[random.next() % letters.size()];
  return men;
}

// The position of a placed board is legal (the side that just moved is not
// in check) and the engine takes it; the attack sets are then current.
bool legalPlacement(const std::string& fen) {
  if (!trySetUp("fen " + fen)) return false;
  computeAttacks();
  return !(board.side == WHITE ? currentState->blackKingCheckers : currentState->whiteKingCheckers);
}

// ---- The suites ----

// The first four FEN fields of each line of an EPD file, with "0 1" added
// when the line has no move counters.
std::vector<std::string> suiteFens(const std::string& path) {
  std::vector<std::string> fens;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line.substr(0, line.find(';')));
    std::string f[6];
    int n = 0;
    while (n < 6 && words >> f[n]) ++n;
    if (n < 4) continue;
    const bool counters = n == 6 && f[4].find_first_not_of("0123456789") == std::string::npos &&
                          f[5].find_first_not_of("0123456789") == std::string::npos;
    fens.push_back(f[0] + " " + f[1] + " " + f[2] + " " + f[3] +
                   (counters ? " " + f[4] + " " + f[5] : " 0 1"));
  }
  return fens;
}

// ---- The kinds ----

// Positions along random games from the start, each with the last few
// moves as its history; early ones as "startpos moves ...".
void addGames(Collector& c, std::vector<Game>& games, TestRandom& random) {
  for (int i = 0; i < 48; ++i) {
    games.push_back(randomGame(START_FEN, 160, random));
    const Game& g = games.back();
    for (size_t ply = 3 + i % 5; ply < g.fens.size(); ply += 9) {
      if (ply <= 24) {
        c.add("game", "startpos moves " + joined(g.moves, 0, ply));
      } else {
        const size_t from = ply - 6;
        c.add("game", command(g.fens[from], std::vector<std::string>(g.moves.begin() + long(from),
                                                                     g.moves.begin() + long(ply))));
      }
    }
  }
}

void addSuites(Collector& c, const std::string& dataDir) {
  for (const char* file : {"../data/perftsuite.epd", "wac.epd", "bratko-kopec.epd"})
    for (const std::string& fen : suiteFens(dataDir + "/" + file)) c.add("suite", command(fen));
}

// Endings: kings and one to five men, pawns more often than pieces.
void addEndings(Collector& c, TestRandom& random) {
  char empty[64] = {};
  for (int made = 0, tries = 0; made < 500 && tries < 100000; ++tries) {
    const int n = 1 + int(random.next() % 5);
    const std::string men = randomMen("PPPNBRQpppnbrq", n, random);
    const std::string field = placeBoard(men, random, empty);
    if (field.empty()) continue;
    const std::string fen = field + (random.next() % 2 ? " w" : " b") + " - - " +
                            std::to_string(random.next() % 40) + " " + std::to_string(40 + made % 40);
    if (legalPlacement(fen) && c.add("ending", command(fen))) ++made;
  }
}

// Pawns one step from promotion for the side to move (and sometimes for
// the other side), and boards crowded with promoted men: three queens,
// four knights, three rooks, bishops of one colour.
void addPromotions(Collector& c, TestRandom& random) {
  for (int made = 0, tries = 0; made < 400 && tries < 100000; ++tries) {
    char fixed[64] = {};
    const bool white = random.next() % 2;
    const bool crowded = made >= 250;
    const int pawns = 1 + int(random.next() % 3);
    for (int i = 0; i < pawns; ++i) {
      const int file = int(random.next() % 8);
      fixed[(white ? 48 : 8) + file] = white ? 'P' : 'p';
      if (random.next() % 3 == 0) fixed[(white ? 8 : 48) + int(random.next() % 8)] = white ? 'p' : 'P';
    }
    std::string men = crowded ? randomMen("QQQNNNNRRRBB", 4 + int(random.next() % 5), random) +
                                    randomMen("qqnnrrb", 1 + int(random.next() % 4), random)
                              : randomMen("NBRQnbrqPp", int(random.next() % 4), random);
    if (!white)
      for (char& ch : men) ch = char(std::isupper(ch) ? std::tolower(ch) : std::toupper(ch));
    const std::string field = placeBoard(men, random, fixed);
    if (field.empty()) continue;
    const std::string fen = field + (white ? " w" : " b") + " - - 0 " + std::to_string(30 + made % 50);
    if (legalPlacement(fen) && c.add(crowded ? "promoted" : "promotion", command(fen))) ++made;
  }
}

// The side to move in check by one man, and in double check.
void addChecks(Collector& c, TestRandom& random) {
  char empty[64] = {};
  int single = 0, twice = 0;
  for (int tries = 0; (single < 200 || twice < 120) && tries < 400000; ++tries) {
    const std::string men = randomMen("PNBRQpnbrq", 3 + int(random.next() % 10), random);
    const std::string field = placeBoard(men, random, empty);
    if (field.empty()) continue;
    const std::string fen =
        field + (random.next() % 2 ? " w" : " b") + " - - 0 " + std::to_string(20 + tries % 30);
    if (!legalPlacement(fen)) continue;
    const int n = count(checkers());
    if (n == 1 && single < 200 && c.add("check", command(fen))) ++single;
    if (n == 2 && twice < 120 && c.add("doublecheck", command(fen))) ++twice;
  }
}

// A double pawn step beside an enemy pawn that may take it en passant:
// half with the step in the move history, half with the square in the FEN.
// Pins and checks come with the random men.
void addEnPassant(Collector& c, TestRandom& random) {
  for (int made = 0, tries = 0; made < 240 && tries < 200000; ++tries) {
    char fixed[64] = {};
    const bool whiteSteps = random.next() % 2;  // white makes the double step
    const int file = int(random.next() % 8);
    const int side = file == 0 ? 1 : file == 7 ? -1 : (random.next() % 2 ? 1 : -1);
    const int from = whiteSteps ? 8 + file : 48 + file, to = whiteSteps ? 24 + file : 32 + file;
    fixed[from] = whiteSteps ? 'P' : 'p';
    fixed[to + side] = whiteSteps ? 'p' : 'P';
    // The squares the pawn passes and reaches stay empty.
    const int over = whiteSteps ? 16 + file : 40 + file;
    fixed[over] = '#';
    fixed[to] = '#';
    const std::string men = randomMen("PNBRQpnbrq", 2 + int(random.next() % 8), random);
    const std::string field = placeBoard(men, random, fixed);
    if (field.empty()) continue;
    const std::string fen = field + (whiteSteps ? " w" : " b") + " - - 0 " + std::to_string(10 + made % 30);
    if (!legalPlacement(fen)) continue;
    char step[8];
    const std::string stepText = moveText(makeMoveWord(from, to), step);
    bool legal = false;
    for (const LegalMove& m : legalMoves()) legal = legal || m.text == stepText;
    if (!legal) continue;
    const std::string withStep = command(fen, {stepText});
    if (!trySetUp(withStep)) continue;
    // Only steps that leave a capture en passant possible (the engine keeps
    // the square only then).
    if (!currentState->ep) continue;
    const std::string after = currentFen(11 + made % 30);
    if (c.add("enpassant", made % 2 ? command(after) : withStep)) ++made;
  }
}

// Kings and rooks on their first squares with castling rights, the other
// men at random, so that castling is sometimes legal, sometimes through or
// out of check.
void addCastling(Collector& c, TestRandom& random) {
  for (int made = 0, tries = 0; made < 240 && tries < 100000; ++tries) {
    char fixed[64] = {};
    std::string rights;
    fixed[E1] = 'K';
    fixed[E8] = 'k';
    const int mask = 1 + int(random.next() % 15);
    if (mask & 1) fixed[H1] = 'R', rights += 'K';
    if (mask & 2) fixed[A1] = 'R', rights += 'Q';
    if (mask & 4) fixed[H8] = 'r', rights += 'k';
    if (mask & 8) fixed[A8] = 'r', rights += 'q';
    const std::string men = randomMen("PPNBRQppnbrq", 2 + int(random.next() % 10), random);
    const std::string field = placeBoard(men, random, fixed);
    if (field.empty()) continue;
    const std::string fen =
        field + (random.next() % 2 ? " w " : " b ") + rights + " - 0 " + std::to_string(5 + made % 20);
    if (legalPlacement(fen) && c.add("castling", command(fen))) ++made;
  }
}

// Game positions with the fifty-move count set near 100, followed by a few
// reversible moves (no pawn move, no capture) in the history.
void addFiftyMove(Collector& c, const std::vector<Game>& games, TestRandom& random) {
  int made = 0;
  for (size_t i = 0; made < 240 && i < 4000; ++i) {
    const Game& g = games[i % games.size()];
    if (g.fens.size() < 20) continue;
    std::string fen = g.fens[10 + random.next() % (g.fens.size() - 10)];
    // The count in the FEN: replace the fifth field.
    std::istringstream words(fen);
    std::string f[6];
    for (std::string& w : f) words >> w;
    const int count = 88 + int(random.next() % 13);
    fen = f[0] + " " + f[1] + " " + f[2] + " " + f[3] + " " + std::to_string(count) + " " + f[5];
    if (!trySetUp("fen " + fen)) continue;
    std::vector<std::string> history;
    const int plies = int(random.next() % 8);
    for (int p = 0; p < plies; ++p) {
      std::vector<LegalMove> quiet;
      for (const LegalMove& m : legalMoves()) {
        const int piece = board.squares[moveFrom(m.move)] & 7;
        if (piece != BELpesh && !board.squares[moveTo(m.move)] && moveKind(m.move) != MOVE_EN_PASSANT)
          quiet.push_back(m);
      }
      if (quiet.empty()) break;
      const LegalMove& m = quiet[random.next() % quiet.size()];
      makeMove(m.move);
      computeAttacks();
      history.push_back(m.text);
    }
    if (c.add("fifty", command(fen, history))) ++made;
  }
}

// Game positions followed by moves there and back, so that positions of the
// history come again once or twice before the search starts.
void addRepetitions(Collector& c, const std::vector<Game>& games, TestRandom& random) {
  int made = 0;
  for (size_t i = 0; made < 240 && i < 8000; ++i) {
    const Game& g = games[(i * 7) % games.size()];
    if (g.fens.size() < 4) continue;
    const std::string fen = g.fens[random.next() % g.fens.size()];
    if (!trySetUp("fen " + fen)) continue;
    // Two reversible moves of each side and their way back.
    std::vector<std::string> history;
    auto playAny = [&](const std::vector<std::string>& wanted) {
      const std::vector<LegalMove> moves = legalMoves();
      std::vector<const LegalMove*> pool;
      for (const LegalMove& m : moves) {
        const bool reversible = (board.squares[moveFrom(m.move)] & 7) != BELpesh &&
                                !board.squares[moveTo(m.move)] && moveKind(m.move) == MOVE_NORMAL;
        if (!reversible) continue;
        if (wanted.empty() || std::find(wanted.begin(), wanted.end(), m.text) != wanted.end())
          pool.push_back(&m);
      }
      if (pool.empty()) return std::string();
      const LegalMove& m = *pool[random.next() % pool.size()];
      makeMove(m.move);
      computeAttacks();
      history.push_back(m.text);
      return m.text;
    };
    auto back = [](const std::string& t) { return t.substr(2, 2) + t.substr(0, 2); };
    const std::string a = playAny({});
    if (a.empty()) continue;
    const std::string b = playAny({});
    if (b.empty() || playAny({back(a)}).empty() || playAny({back(b)}).empty()) continue;
    const int rounds = 1 + int(random.next() % 2);
    bool ok = true;
    for (int r = 1; r < rounds && ok; ++r)
      ok = !playAny({a}).empty() && !playAny({b}).empty() && !playAny({back(a)}).empty() &&
           !playAny({back(b)}).empty();
    if (!ok) continue;
    // Sometimes one more move, so that the repetition lies one ply back.
    if (random.next() % 2) playAny({a});
    if (c.add("repetition", command(fen, history))) ++made;
  }
}

}  // namespace

bool trySetUp(const std::string& cmd) {
  void (*const saved)(int) = exitHook;
  exitHook = testsupport::throwingExit;
  bool ok = true;
  try {
    positionCommand(cmd.c_str());
  } catch (const testsupport::ProgramEnd&) {
    ok = false;
  }
  exitHook = saved;
  return ok;
}

std::vector<Position> generatePositions(const std::string& dataDir) {
  Collector c;
  TestRandom random(0x1D3A7B5C9E2F4081ULL);
  std::vector<Game> games;
  addGames(c, games, random);
  addSuites(c, dataDir);
  addEndings(c, random);
  addPromotions(c, random);
  addChecks(c, random);
  addEnPassant(c, random);
  addCastling(c, random);
  addFiftyMove(c, games, random);
  addRepetitions(c, games, random);
  return std::move(c.positions());
}

}  // namespace identity
