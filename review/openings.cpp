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
    if (!capture) key.replace(key.rfind(' ') + 1, std::string::npos, "-");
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

// Plays a named line's moves ("1. e4 e5 2. Nf3") from the start position;
// false when one of them is not a legal move.
bool playNamedLine(const std::string& pgn) {
  BoardLine line;
  if (!startLine(line, START_FEN)) return false;
  size_t i = 0;
  while (i < pgn.size()) {
    const size_t end = std::min(pgn.find(' ', i), pgn.size());
    const std::string word = pgn.substr(i, end - i);
    i = end + 1;
    if (word.empty() || word.back() == '.') continue;  // a move number
    std::string why;
    const std::string uci = findMove(line, word, why);
    if (uci.empty() || !playLine(line, uci, nullptr)) return false;
  }
  return true;
}

// Step 1. Each line of each file but the header; step 2. its moves played
// out; step 3. its final position keyed. Built once, on first use.
const OpeningTable& table() {
  static OpeningTable t;
  static bool built = false;
  if (built) return t;
  built = true;
  for (size_t f = 0; f < OPENING_FILE_COUNT; ++f) {
    // Step 1. The lines of the file, "eco<TAB>name<TAB>pgn".
    const std::string text = OPENING_FILES[f];
    size_t at = 0;
    while (at < text.size()) {
      const size_t end = std::min(text.find('\n', at), text.size());
      const std::vector<std::string> fields = tabFields(text.substr(at, end - at));
      at = end + 1;
      if (fields.size() != 3 || fields[0] == "eco" || fields[0].empty()) continue;
      // Step 2. The moves, from the start position.
      if (!playNamedLine(fields[2])) continue;
      // Step 3. The final position's key.
      t.lines.push_back({fields[0], fields[1]});
      t.byPosition.emplace(positionKey(), t.lines.size() - 1);
    }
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

size_t namedLineCount() { return table().lines.size(); }
size_t namedPositionCount() { return table().byPosition.size(); }

}  // namespace annotate
