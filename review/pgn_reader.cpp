// The annotator's PGN reader. The text is split into tokens line by line
// and into games token by token, so that a file of any length is read one
// game at a time; each game's main line is then checked move by move on the
// engine's board, which also writes the moves back in SAN. Variations and
// comments are kept as tokens.
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "engine/engine.h"
#include "movegen/movegen.h"
#include "review/review.h"

namespace annotate {

std::string trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  const size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

namespace {

bool isSymbolChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("+#=:-/_.", c) != nullptr;
}

// The NAG number of a suffix annotation ("!" 1 ... "?!" 6), 0 if unknown.
int suffixNag(const std::string& s) {
  static const char* const names[] = {"!", "?", "!!", "??", "!?", "?!"};
  for (int i = 0; i < 6; ++i)
    if (s == names[i]) return i + 1;
  return 0;
}

// A tag pair "[Name "value"]" starting at line[i]; advances i past it.
bool parseTag(const std::string& line, size_t& i, Tag& tag) {
  size_t p = i + 1;
  while (p < line.size() && std::isspace(static_cast<unsigned char>(line[p]))) ++p;
  const size_t nameStart = p;
  while (p < line.size() && (std::isalnum(static_cast<unsigned char>(line[p])) || line[p] == '_')) ++p;
  tag.name = line.substr(nameStart, p - nameStart);
  while (p < line.size() && std::isspace(static_cast<unsigned char>(line[p]))) ++p;
  if (tag.name.empty() || p >= line.size() || line[p] != '"') return false;
  tag.value.clear();
  for (++p; p < line.size() && line[p] != '"'; ++p) {
    if (line[p] == '\\' && p + 1 < line.size()) ++p;
    tag.value += line[p];
  }
  if (p >= line.size()) return false;
  ++p;
  while (p < line.size() && std::isspace(static_cast<unsigned char>(line[p]))) ++p;
  if (p >= line.size() || line[p] != ']') return false;
  i = p + 1;
  return true;
}

// A SAN (or long algebraic, or coordinate) move taken apart. A move that
// names both squares and no piece ("g1f3", "e7e8q") is any piece's.
struct SanParts {
  bool castle = false, longCastle = false, anyPiece = false;
  char piece = 'P';
  int fromFile = -1, fromRank = -1, to = -1;
  char promotion = 0;
};

bool parseSan(std::string s, SanParts& p) {
  while (!s.empty() && std::strchr("+#!?", s.back())) s.pop_back();
  if (s == "O-O" || s == "0-0") return p.castle = true;
  if (s == "O-O-O" || s == "0-0-0") return p.castle = p.longCastle = true;
  if (s.size() >= 3 && std::strchr("NBRQnbrq", s.back()) &&
      (s[s.size() - 2] == '=' || (s[s.size() - 2] >= '1' && s[s.size() - 2] <= '8'))) {
    p.promotion = char(std::toupper(static_cast<unsigned char>(s.back())));
    s.pop_back();
    if (s.back() == '=') s.pop_back();
  }
  if (s.size() < 2) return false;
  const char file = s[s.size() - 2], rank = s[s.size() - 1];
  if (file < 'a' || file > 'h' || rank < '1' || rank > '8') return false;
  p.to = (file - 'a') + 8 * (rank - '1');
  s.resize(s.size() - 2);
  size_t i = 0;
  if (!s.empty() && std::strchr("KQRBNP", s[0])) p.piece = s[i++];
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c == 'x' || c == '-' || c == ':') continue;
    if (c >= 'a' && c <= 'h' && p.fromFile < 0)
      p.fromFile = c - 'a';
    else if (c >= '1' && c <= '8' && p.fromRank < 0)
      p.fromRank = c - '1';
    else
      return false;
  }
  p.anyPiece =
      i == s.size() && !s.empty() && !std::strchr("KQRBNP", s[0]) && p.fromFile >= 0 && p.fromRank >= 0;
  return true;
}

}  // namespace

// The UCI text of the one legal move the SAN names in the current
// position; empty with the reason otherwise.
std::string findMove(const BoardLine& game, const std::string& san, std::string& why) {
  SanParts p;
  if (!parseSan(san, p)) {
    why = "not a move";
    return "";
  }
  computeAttacks();
  Move list[MOVE_LIST_SIZE];
  const Move* end = listPseudoLegalMoves(list);
  std::vector<std::string> found;
  for (const Move* m = list; m != end; ++m) {
    const Move word = *m & MOVE_MASK;
    const int from = moveFrom(word), to = moveTo(word), kind = moveKind(word);
    if (p.castle) {
      if (kind != MOVE_CASTLE || (to < from) != p.longCastle) continue;
    } else {
      if ((!p.anyPiece && " PNKBBRQ"[board.squares[from] & 7] != p.piece) || to != p.to) continue;
      if ((p.fromFile >= 0 && fileOf(from) != p.fromFile) || (p.fromRank >= 0 && rankOf(from) != p.fromRank))
        continue;
      const char promotion = kind >= int(MOVE_PROMOTE_KNIGHT) ? "NBRQ"[kind - MOVE_PROMOTE_KNIGHT] : 0;
      if (promotion != p.promotion) continue;
    }
    char text[8];
    moveText(word, text);
    bool seen = false;
    for (const std::string& f : found) seen |= f == text;
    if (seen) continue;
    // Step 1. Legal: the board line plays it; then it is taken back.
    BoardLine scratch = game;
    if (!playLine(scratch, text, nullptr)) continue;
    unmakeMove(currentState->move);
    found.push_back(text);
  }
  computeAttacks();
  if (found.size() == 1) return found[0];
  why = found.empty() ? "illegal move" : "ambiguous move";
  return "";
}

namespace {

// Sets up a FEN on the board line, keeping the engine's diagnostic (which
// it prints on standard output) out of the annotated output: caught by the
// program's own catch when it has one, else in a temporary file put in
// place of standard output.
bool startQuietly(BoardLine& game, const std::string& fen, std::string& said) {
  std::fflush(stdout);
  if (outputCatch.begin && outputCatch.end) {
    outputCatch.begin();
    const bool ok = startLine(game, fen);
    std::fflush(stdout);
    said = trim(outputCatch.end());
    return ok;
  }
  FILE* capture = std::tmpfile();
  const int saved = capture ? dup(1) : -1;
  if (saved >= 0) dup2(fileno(capture), 1);
  const bool ok = startLine(game, fen);
  std::fflush(stdout);
  if (saved >= 0) {
    dup2(saved, 1);
    close(saved);
    std::rewind(capture);
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, capture)) said += buffer;
    said = trim(said);
  }
  if (capture) std::fclose(capture);
  return ok;
}

// The FEN after a null move in the position of `fen`: the same men, the
// other side to move, no en passant square, one more reversible ply, and
// the next move number after Black's.
std::string nullMoveFen(const std::string& fen) {
  std::istringstream fields(fen);
  std::string placement, side, rights, ep;
  long half = 0, full = 1;
  fields >> placement >> side >> rights >> ep >> half >> full;
  if (half < FEN_MOST_REVERSIBLE) ++half;
  if (side == "b" && full < FEN_MOST_MOVE_NUMBER) ++full;
  return placement + (side == "w" ? " b " : " w ") + rights + " - " + std::to_string(half) + " " +
         std::to_string(full);
}

// Why a game is not one of standard chess, from its Variant tag and the
// castling field of its FEN ("" when it is): Chess960 in words, any other
// variant by its name. A castling right that names a rook's file
// (Shredder-FEN, X-FEN) or a king off its e-file square is Chess960's.
std::string variantRefusal(const std::string& variant, const std::string& fen) {
  std::string v;
  for (char c : variant) v += char(std::tolower(static_cast<unsigned char>(c)));
  if (v == "chess960" || v == "chess 960" || v == "fischerandom" || v == "fischerrandom" ||
      v == "fischer random")
    return "Chess960 games are not supported";
  if (!v.empty() && v != "standard" && v != "chess" && v != "from position")
    return "variant " + variant + " is not supported";
  std::istringstream fields(fen);
  std::string placement, side, rights;
  fields >> placement >> side >> rights;
  for (char c : rights)
    if (!std::strchr("KQkq-", c)) return "Chess960 games are not supported";
  // The king's file on its first rank: White's on the last row, Black's on the first.
  const auto kingFile = [&placement](char king, bool lastRow) {
    const size_t slash = lastRow ? placement.rfind('/') : 0;
    const size_t begin = lastRow ? (slash == std::string::npos ? 0 : slash + 1) : 0;
    const size_t end = lastRow ? placement.size() : placement.find('/');
    int file = 0;
    for (size_t i = begin; i < end && i < placement.size(); ++i) {
      const char c = placement[i];
      if (c == king) return file;
      file += (c >= '1' && c <= '8') ? c - '0' : 1;
    }
    return -1;
  };
  const int white = kingFile('K', true), black = kingFile('k', false);
  if ((rights.find_first_of("KQ") != std::string::npos && white >= 0 && white != 4) ||
      (rights.find_first_of("kq") != std::string::npos && black >= 0 && black != 4))
    return "Chess960 games are not supported";
  return "";
}

// A comment's words joined by single spaces.
std::string squeezed(const std::string& text) {
  std::istringstream words(text);
  std::string w, out;
  while (words >> w) out += (out.empty() ? "" : " ") + w;
  return out;
}

// The comment without its [%eval ...] commands (the scores an earlier
// analysis wrote); `had` is set when there was one.
std::string withoutEval(const std::string& text, bool& had) {
  std::string out;
  size_t i = 0;
  for (;;) {
    const size_t at = text.find("[%eval", i);
    const size_t close = at == std::string::npos ? at : text.find(']', at);
    if (close == std::string::npos) break;
    had = true;
    out += text.substr(i, at - i) + " ";
    i = close + 1;
  }
  return squeezed(out + text.substr(i));
}

// Whether text[i..] starts with `word`; advances i past it.
bool take(const std::string& text, size_t& i, const char* word) {
  const size_t n = std::strlen(word);
  if (text.compare(i, n, word) != 0) return false;
  i += n;
  return true;
}

// Whether text[i..] starts with one or more digits; advances i past them.
bool takeDigits(const std::string& text, size_t& i) {
  const size_t from = i;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
  return i > from;
}

// One side's part of a summary at text[i..]: "accuracy 91.2, inaccuracies
// 0, mistakes 1, blunders 0" or "no moves"; advances i past it.
bool takeSide(const std::string& text, size_t& i) {
  if (take(text, i, "no moves")) return true;
  return take(text, i, "accuracy ") && takeDigits(text, i) && take(text, i, ".") && i < text.size() &&
         std::isdigit(static_cast<unsigned char>(text[i++])) && take(text, i, ", inaccuracies ") &&
         takeDigits(text, i) && take(text, i, ", mistakes ") && takeDigits(text, i) &&
         take(text, i, ", blunders ") && takeDigits(text, i);
}

// The summary an earlier run wrote before the first move, in its exact
// form: "White: ...; Black: ...", after a prefix that ends in ". ".
bool isSummary(const std::string& text) {
  size_t i = text.find("White: ");
  if (i == std::string::npos || (i > 0 && (i < 3 || text.compare(i - 2, 2, ". ") != 0))) return false;
  i += 7;
  return takeSide(text, i) && take(text, i, "; Black: ") && takeSide(text, i) && i == text.size();
}

// The move a mark's comment names ("Blunder. Nc3 was best."), or "".
std::string markedBest(const std::string& text) {
  size_t i = 0;
  if (!take(text, i, "Inaccuracy. ") && !take(text, i, "Mistake. ") && !take(text, i, "Blunder. ")) return "";
  const size_t end = text.find(' ', i);
  if (end == std::string::npos || end == i || text.compare(end, std::string::npos, " was best.") != 0)
    return "";
  return text.substr(i, end - i);
}

// Takes out of the source what an earlier analysis of the game wrote, so
// that a second run replaces it instead of writing its own beside it: the
// [%eval] commands of the main line's comments (a comment left empty goes),
// the summary comment before the first move, each mark's comment
// ("Mistake. Nf3 was best.") and the last variation of that move which
// starts with the move it names; and in a game whose main line carries
// [%eval] commands, the marks $6, $2 and $4 (?!, ?, ??) of its moves.
// Everything else, [%clk] and the players' own words and lines, stays.
void dropEarlierAnalysis(Game& game) {
  bool scored = false;
  const auto clean = [&scored](std::vector<Token>& tokens, bool preamble) {
    std::vector<Token> kept;
    std::string best;  // named by the last mark comment
    size_t bestVariation = std::string::npos, bestEnd = 0;
    int depth = 0;
    for (size_t i = 0; i < tokens.size(); ++i) {
      const Token& t = tokens[i];
      if (depth == 0 && t.kind == TokenKind::COMMENT) {
        bool had = false;
        const std::string text = withoutEval(t.text, had);
        scored |= had;
        if (text.empty() || (preamble && isSummary(text))) continue;
        const std::string named = preamble ? "" : markedBest(text);
        if (!named.empty()) {
          best = named;
          continue;
        }
        kept.push_back(had ? Token{TokenKind::COMMENT, text} : t);
        continue;
      }
      if (depth == 0 && t.kind == TokenKind::OPEN && !best.empty()) {
        size_t first = i + 1;
        while (first < tokens.size() && tokens[first].kind == TokenKind::MOVE_NUMBER) ++first;
        if (first < tokens.size() && tokens[first].kind == TokenKind::SYMBOL && tokens[first].text == best)
          bestVariation = kept.size();
      }
      if (t.kind == TokenKind::OPEN) ++depth;
      if (t.kind == TokenKind::CLOSE) --depth;
      kept.push_back(t);
      if (depth == 0 && bestVariation != std::string::npos && bestEnd <= bestVariation) bestEnd = kept.size();
    }
    if (bestVariation != std::string::npos)
      kept.erase(kept.begin() + long(bestVariation), kept.begin() + long(bestEnd));
    tokens = kept;
  };
  clean(game.preamble, true);
  for (Ply& p : game.plies) clean(p.following, false);
  if (!scored) return;
  for (Ply& p : game.plies) {
    std::vector<int> nags;
    for (int nag : p.nags)
      if (nag != 2 && nag != 4 && nag != 6) nags.push_back(nag);
    p.nags = nags;
  }
}

}  // namespace

OutputCatch outputCatch;

// ---------------------------------------------------------------------------
// Tokens and games
// ---------------------------------------------------------------------------

void PgnReader::tokenizeLine(const std::string& text) {
  std::string line = text;
  if (firstLine_ && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
  firstLine_ = false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (!inComment_ && !line.empty() && line[0] == '%') return;  // an escape line
  const auto push = [this](TokenKind kind, const std::string& s) {
    Item item;
    item.token = {kind, s};
    queue_.push_back(item);
  };
  size_t i = 0;
  while (i < line.size()) {
    if (inComment_) {
      const size_t close = line.find('}', i);
      if (close == std::string::npos) {
        comment_ += line.substr(i) + " ";
        return;
      }
      comment_ += line.substr(i, close - i);
      push(TokenKind::COMMENT, trim(comment_));
      comment_.clear();
      inComment_ = false;
      i = close + 1;
      continue;
    }
    const char c = line[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '{') {
      inComment_ = true;
      ++i;
    } else if (c == ';') {
      push(TokenKind::COMMENT, trim(line.substr(i + 1)));
      return;
    } else if (c == '(' || c == ')') {
      push(c == '(' ? TokenKind::OPEN : TokenKind::CLOSE, std::string(1, c));
      ++i;
    } else if (c == '[') {
      Tag tag;
      if (!parseTag(line, i, tag)) {
        Item item;
        item.error = "malformed tag pair: " + trim(line.substr(i));
        queue_.push_back(item);
        return;
      }
      Item item;
      item.isTag = true;
      item.tag = tag;
      queue_.push_back(item);
    } else if (c == '$') {
      size_t j = i + 1;
      while (j < line.size() && std::isdigit(static_cast<unsigned char>(line[j]))) ++j;
      if (j > i + 1) push(TokenKind::NAG, line.substr(i + 1, j - i - 1));
      i = j;
    } else if (c == '!' || c == '?') {
      size_t j = i;
      while (j < line.size() && (line[j] == '!' || line[j] == '?')) ++j;
      if (const int nag = suffixNag(line.substr(i, j - i))) push(TokenKind::NAG, std::to_string(nag));
      i = j;
    } else if (c == '*') {
      push(TokenKind::RESULT, "*");
      ++i;
    } else if (isSymbolChar(c)) {
      size_t j = i;
      while (j < line.size() && isSymbolChar(line[j])) ++j;
      std::string word = line.substr(i, j - i);
      i = j;
      if (word == "1-0" || word == "0-1" || word == "1/2-1/2") {
        push(TokenKind::RESULT, word);
        continue;
      }
      // A move number, with or without its dots, may be glued to the move.
      size_t k = 0;
      while (k < word.size() && std::isdigit(static_cast<unsigned char>(word[k]))) ++k;
      if (k > 0 && (k == word.size() || word[k] == '.')) {
        size_t dots = k;
        while (dots < word.size() && word[dots] == '.') ++dots;
        push(TokenKind::MOVE_NUMBER, word.substr(0, k) + (dots - k >= 3 ? "..." : "."));
        word.erase(0, dots);
      }
      if (!word.empty()) push(TokenKind::SYMBOL, word);
    } else {
      ++i;  // a character PGN has no use for
    }
  }
  if (inComment_) comment_ += " ";
}

bool PgnReader::fill() {
  std::string line;
  if (!std::getline(in_, line)) return false;
  tokenizeLine(line);
  return true;
}

// Step 1. Tags until the first token of the movetext; step 2. tokens until
// the termination marker outside every variation, or until the tags of the
// next game (a game without its marker), or the end of the input (a
// truncated game). Text between games that holds no move is dropped.
bool PgnReader::next(RawGame& game) {
  game = RawGame{};
  int phase = 0;  // 0 nothing yet, 1 tags, 2 movetext
  int depth = 0;
  bool hasMoves = false;
  const auto finish = [&](bool ended) {
    game.ended = ended;
    game.number = ++games_;
    return true;
  };
  for (;;) {
    if (head_ == queue_.size()) {
      queue_.clear();
      head_ = 0;
      if (!fill()) {
        if (phase == 0 || (game.tags.empty() && !hasMoves)) return false;
        return finish(false);
      }
      continue;
    }
    const Item& item = queue_[head_];
    if (!item.error.empty()) {
      if (game.syntaxError.empty()) game.syntaxError = item.error;
      if (phase == 0) phase = 1;
      ++head_;
      continue;
    }
    if (item.isTag) {
      if (phase == 2) {
        if (!game.tags.empty() || hasMoves) return finish(true);
        game = RawGame{};  // comments between games
      }
      phase = 1;
      game.tags.push_back(item.tag);
      ++head_;
      continue;
    }
    phase = 2;
    const Token token = item.token;
    ++head_;
    game.tokens.push_back(token);
    if (token.kind == TokenKind::SYMBOL) hasMoves = true;
    if (token.kind == TokenKind::OPEN) ++depth;
    if (token.kind == TokenKind::CLOSE && depth > 0) --depth;
    if (token.kind == TokenKind::RESULT && depth == 0) return finish(true);
  }
}

// ---------------------------------------------------------------------------
// Checking a game
// ---------------------------------------------------------------------------

std::string Game::tag(const std::string& name) const {
  for (const Tag& t : tags)
    if (t.name == name) return t.value;
  return "";
}

std::string gameLabel(int number, const std::vector<Tag>& tags) {
  std::string label = "game " + std::to_string(number);
  std::string named;
  for (const char* name : {"White", "Black", "Event"}) {
    for (const Tag& t : tags) {
      if (t.name != name) continue;
      named += std::string(named.empty() ? "" : ", ") + name + " \"" + t.value + "\"";
      break;
    }
  }
  return named.empty() ? label : label + " (" + named + ")";
}

std::string moveNumber(const Game& game, size_t ply, bool black) {
  const size_t index = ply + (game.blackStarted ? 1 : 0);
  return std::to_string(game.startFullmove + index / 2) + (black ? "..." : ".");
}

std::string fenAfter(const Game& game, size_t plies) {
  // The start position was read once already: it is accepted quietly.
  BoardLine keeper;
  if (!startLine(keeper, game.startFen)) return game.startFen;
  for (size_t k = 0; k < plies && k < game.plies.size(); ++k) {
    if (game.plies[k].uci.empty())
      startLine(keeper, game.plies[k].nullFen);
    else
      playLine(keeper, game.plies[k].uci, nullptr);
  }
  return lineFen(keeper);
}

bool readGame(const RawGame& raw, Game& game, std::string& error) {
  game = Game{};
  game.number = raw.number;
  game.tags = raw.tags;
  if (!raw.syntaxError.empty()) {
    error = raw.syntaxError;
    return false;
  }

  // Step 1. The start position: the FEN tag's, else the usual one; a game
  // of another variant is refused by name.
  BoardLine keeper;
  const std::string fenTag = game.tag("FEN");
  std::string fen = fenTag.empty() ? std::string(START_FEN) : normalizeFen(fenTag);
  error = variantRefusal(game.tag("Variant"), fen);
  if (!error.empty()) return false;
  std::string said;
  if (fen.empty() || !startQuietly(keeper, fen, said)) {
    error = "bad FEN tag \"" + fenTag + "\"" + (said.empty() ? "" : " (" + said + ")");
    return false;
  }
  game.startFen = keeper.startFen;
  game.fromStartPosition = keeper.fromStartPosition;
  game.startFullmove = keeper.startFullmove;
  game.blackStarted = keeper.blackStarted;
  game.anchorFens.push_back(lineFen(keeper));

  // Step 2. The main line move by move; what lies in variations is kept as
  // it is.
  int depth = 0;
  bool resultSeen = false;
  size_t linePlies = 0;  // since the start or the last null move
  const auto keep = [&game](const Token& t) {
    (game.plies.empty() ? game.preamble : game.plies.back().following).push_back(t);
  };
  for (const Token& t : raw.tokens) {
    if (depth > 0) {
      keep(t);
      if (t.kind == TokenKind::OPEN) ++depth;
      if (t.kind == TokenKind::CLOSE) --depth;
      continue;
    }
    switch (t.kind) {
      case TokenKind::MOVE_NUMBER:
        break;
      case TokenKind::SYMBOL: {
        const size_t ply = game.plies.size();
        const bool black = (ply + (game.blackStarted ? 1 : 0)) % 2 == 1;
        const std::string where = "move " + moveNumber(game, ply, black) + " " + t.text;
        if (legalMoveCount() == 0) {
          error = where + ": the game is already over";
          return false;
        }
        // A null move ("--", or ChessBase's "Z0"): the same position with the
        // other side to move, set up anew, from which the engine is sent the
        // moves after it.
        if (t.text == "--" || t.text == "Z0") {
          if (sideToMoveInCheck()) {
            error = where + ": a null move while in check";
            return false;
          }
          Ply p;
          p.san = "--";
          p.nullFen = nullMoveFen(lineFen(keeper));
          std::string refused;
          if (!startQuietly(keeper, p.nullFen, refused)) {
            error = where + ": the position after the null move is refused (" + refused + ")";
            return false;
          }
          game.plies.push_back(p);
          game.anchorFens.push_back(p.nullFen);
          linePlies = 0;
          break;
        }
        std::string why;
        const std::string uci = findMove(keeper, t.text, why);
        if (uci.empty()) {
          error = where + ": " + why;
          return false;
        }
        Ply p;
        p.uci = uci;
        playLine(keeper, uci, &p.san);
        game.plies.push_back(p);
        if (++linePlies % PositionLine::ANCHOR_PLIES == 0) game.anchorFens.push_back(lineFen(keeper));
        break;
      }
      case TokenKind::COMMENT:
        keep(t);
        break;
      case TokenKind::NAG:
        if (!game.plies.empty()) game.plies.back().nags.push_back(std::atoi(t.text.c_str()));
        break;
      case TokenKind::OPEN:
        if (game.plies.empty()) {
          error = "a variation before the first move";
          return false;
        }
        keep(t);
        ++depth;
        break;
      case TokenKind::CLOSE:
        error = "a ')' without its '('";
        return false;
      case TokenKind::RESULT:
        game.result = t.text;
        resultSeen = true;
        break;
    }
  }

  // Step 3. How the text ended, and how the game did.
  if (!raw.ended || depth > 0) {
    const size_t n = game.plies.size();
    std::string after;
    if (n > 0) {
      const bool black = (n - 1 + (game.blackStarted ? 1 : 0)) % 2 == 1;
      after = " after move " + moveNumber(game, n - 1, black) + " " + game.plies.back().san;
    }
    error = (raw.ended ? "a variation is not closed" : "the input ends inside the game") + after;
    return false;
  }
  if (!resultSeen && !game.tag("Result").empty()) game.result = game.tag("Result");
  dropEarlierAnalysis(game);
  const bool over = legalMoveCount() == 0, inCheck = sideToMoveInCheck();
  game.endsInMate = over && inCheck;
  game.endsInStalemate = over && !inCheck;
  return true;
}

}  // namespace annotate
