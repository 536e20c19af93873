// The opening names. The named lines (ECO code, name, moves in SAN; one
// text per ECO letter, compiled in by the build) are played out on the
// engine's board once, on first use, and each line's final position is
// keyed by its FEN without the counters; a game is then looked up position
// by position along its main line.
#include "review/openings.h"

#include <algorithm>
#include <unordered_map>

#include "board/board.h"
#include "movegen/movegen.h"

namespace annotate {

// The opening names' files as text (the generated opening_names.cpp).
extern const char* const OPENING_FILES[];
extern const size_t OPENING_FILE_COUNT;

namespace {

// The named lines, and the line each named position belongs to (the first
// in file order when two lines end in the same position).
struct OpeningTable {
  std::vector<OpeningName> lines;
  std::unordered_map<std::string, size_t> byPosition;
  size_t playedLines = 0;  // the lines whose moves are all legal
};

// The current position as its FEN's first four fields: the men, the side to
// move, the castling rights, and the en passant square only when a legal
// move captures there (the engine keeps the square whenever an enemy pawn
// stands beside the pawn that stepped, pinned or not), so that the same
// position has the same key whichever way it was reached.
std::string positionKey() {
  char fen[FEN_SIZE];
  writeFen(fen, 0, 1);
  std::string key(fen);
  key.resize(key.rfind(' ', key.rfind(' ') - 1));  // without the counters
  if (currentState->ep) {
    Move list[MOVE_LIST_SIZE];
    const Move* end = listLegalMoves(list);
    bool capture = false;
    for (const Move* m = list; m != end && !capture; ++m) capture = moveKind(*m) == MOVE_EN_PASSANT;
    computeAttacks();
    if (!capture) {
      key.resize(key.rfind(' ') + 1);
      key += '-';
    }
  }
  return key;
}

// The fields of one tab-separated line.
std::vector<std::string> tabFields(const std::string& line) {
  std::vector<std::string> fields(1);
  for (char c : line) {
    if (c == '\t')
      fields.emplace_back();
    else if (c != '\r')
      fields.back() += c;
  }
  return fields;
}

// The moves of a named line ("1. e4 e5 2. Nf3") without the move numbers.
std::vector<std::string> lineMoves(const std::string& pgn) {
  std::vector<std::string> moves;
  size_t i = 0;
  while (i < pgn.size()) {
    const size_t end = std::min(pgn.find(' ', i), pgn.size());
    std::string word = pgn.substr(i, end - i);
    i = end + 1;
    if (!word.empty() && word.back() != '.') moves.push_back(std::move(word));
  }
  return moves;
}

// Step 1. The lines of each file but the header; step 2. each line played
// out, in the order of their moves, so that a line goes on from the moves
// it shares with the line before (most lines extend another one) instead
// of from the start; step 3. its final position keyed. Built once, on
// first use.
const OpeningTable& table() {
  static OpeningTable t;
  static bool built = false;
  if (built) return t;
  built = true;

  // Step 1. The lines, "eco<TAB>name<TAB>pgn".
  std::vector<std::vector<std::string>> moves;
  for (size_t f = 0; f < OPENING_FILE_COUNT; ++f) {
    const std::string text = OPENING_FILES[f];
    size_t at = 0;
    while (at < text.size()) {
      const size_t end = std::min(text.find('\n', at), text.size());
      const std::vector<std::string> fields = tabFields(text.substr(at, end - at));
      at = end + 1;
      if (fields.size() != 3 || fields[0] == "eco" || fields[0].empty()) continue;
      t.lines.push_back({fields[0], fields[1]});
      moves.push_back(lineMoves(fields[2]));
    }
  }

  // Step 2. Each line from the moves it shares with the one played before.
  std::vector<size_t> order(moves.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&moves](size_t a, size_t b) { return moves[a] < moves[b]; });
  BoardLine line;
  startLine(line, START_FEN);
  std::vector<std::string> played;
  for (size_t index : order) {
    const std::vector<std::string>& m = moves[index];
    size_t shared = 0;
    while (shared < played.size() && shared < m.size() && played[shared] == m[shared]) ++shared;
    for (; played.size() > shared; played.pop_back()) unmakeMove(currentState->move);
    bool legal = true;
    for (size_t k = shared; k < m.size() && legal; ++k) {
      std::string why;
      const std::string uci = findMove(line, m[k], why);
      legal = !uci.empty() && playLine(line, uci, nullptr);
      if (legal) played.push_back(m[k]);
    }
    if (!legal) continue;
    ++t.playedLines;

    // Step 3. The final position's key; of two lines that end in the same
    // position, the first in the files' order names it.
    const auto entry = t.byPosition.emplace(positionKey(), index);
    if (!entry.second && index < entry.first->second) entry.first->second = index;
  }
  return t;
}

}  // namespace

// Step 1. The table; step 2. the start position and each position of the
// main line in turn, the last named one kept.
OpeningName openingOf(const Game& game) {
  // Step 1. The table first: building it uses the board.
  const OpeningTable& t = table();

  // Step 2. The main line again, from the start position the reader accepted.
  OpeningName found;
  const auto lookUp = [&t, &found]() {
    const auto named = t.byPosition.find(positionKey());
    if (named != t.byPosition.end()) found = t.lines[named->second];
  };
  BoardLine line;
  if (!startLine(line, game.startFen)) return found;
  lookUp();
  for (const Ply& p : game.plies) {
    const bool played = p.uci.empty() ? startLine(line, p.nullFen) : playLine(line, p.uci, nullptr);
    if (!played) break;
    lookUp();
  }
  return found;
}

// The line as a game of one text ("[FEN ...]" and its moves), read by the
// PGN reader, which checks the FEN and the moves and gives its reasons.
bool openingOfLine(const std::string& fen, const std::vector<std::string>& moves, OpeningName& opening,
                   std::string& error) {
  RawGame raw;
  raw.number = 1;
  if (!fen.empty()) {
    raw.tags.push_back({"SetUp", "1"});
    raw.tags.push_back({"FEN", fen});
  }
  for (const std::string& m : moves) raw.tokens.push_back({TokenKind::SYMBOL, m});
  raw.tokens.push_back({TokenKind::RESULT, "*"});
  raw.ended = true;
  Game game;
  if (!readGame(raw, game, error)) return false;
  opening = openingOf(game);
  return true;
}

size_t namedLineCount() { return table().playedLines; }
size_t namedPositionCount() { return table().byPosition.size(); }

}  // namespace annotate
