// The annotator's output: the game as PGN export text with the engine's
// scores as [%eval] commands (the form Scid, ChessX, lichess and
// python-chess read), the marks as NAGs and the better lines as
// variations; the per-game summary as text and as a CSV line; and the
// score plot as a small SVG document.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "review/openings.h"
#include "review/review.h"

namespace annotate {

namespace {

constexpr size_t LINE_LIMIT = 79;  // PGN export lines

// Words joined by spaces into lines of at most LINE_LIMIT characters. A
// word that starts with "%" never begins a line (it would read as an escape
// line), and parentheses hug what they enclose.
class Lines {
 public:
  void word(const std::string& text) {
    if (text == "(") {
      pending_ += text;
      return;
    }
    if (text == ")" && pending_.empty() && !line_.empty() && line_.size() < LINE_LIMIT) {
      line_ += text;
      return;
    }
    const std::string w = pending_ + text;
    pending_.clear();
    if (line_.empty()) {
      line_ = w;
    } else if (line_.size() + 1 + w.size() > LINE_LIMIT && w[0] != '%') {
      text_ += line_ + "\n";
      line_ = w;
    } else {
      line_ += " " + w;
    }
  }
  // A comment, broken at its spaces unless whole.
  void comment(const std::string& body, bool whole = false) {
    std::vector<std::string> words;
    std::string w;
    for (char c : body) {
      if (c == '}') c = ')';  // a brace would end the comment
      if (!whole && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
        if (!w.empty()) words.push_back(w);
        w.clear();
      } else {
        w += c;
      }
    }
    if (!w.empty()) words.push_back(w);
    if (words.empty()) words.push_back("");
    words.front() = "{" + words.front();
    words.back() += "}";
    for (const std::string& x : words) word(x);
  }
  std::string finish() {
    if (!line_.empty()) text_ += line_ + "\n";
    line_.clear();
    return text_;
  }

 private:
  std::string text_, line_, pending_;
};

std::string tagLine(const std::string& name, const std::string& value) {
  std::string escaped;
  for (char c : value) {
    if (c == '"' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return "[" + name + " \"" + escaped + "\"]\n";
}

std::string oneDecimal(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", v);
  return text;
}

std::string sideText(const char* name, const SideSummary& s) {
  if (s.accuracy < 0) return std::string(name) + ": no moves";
  return std::string(name) + ": accuracy " + oneDecimal(s.accuracy) + ", inaccuracies " +
         std::to_string(s.inaccuracies) + ", mistakes " + std::to_string(s.mistakes) + ", blunders " +
         std::to_string(s.blunders);
}

std::string csvField(const std::string& s) {
  if (s.find_first_of(",\"\n\r") == std::string::npos) return s;
  std::string q = "\"";
  for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

std::string nagText(int nag) {
  std::string text = "$";
  text += std::to_string(nag);
  return text;
}

// Whether the game has a tag of that name, whatever its value.
bool hasTag(const Game& game, const char* name) {
  for (const Tag& t : game.tags)
    if (t.name == name) return true;
  return false;
}

bool blackMoves(const Game& game, size_t ply) { return (ply + (game.blackStarted ? 1 : 0)) % 2 == 1; }

}  // namespace

std::string summaryText(const Judgement& j) {
  return sideText("White", j.white) + "; " + sideText("Black", j.black);
}

// Step 1. The tags, with the opening's and the Annotator's; step 2. the
// summary and what came before the first move; step 3. each move with its
// marks, score, the source's comments and variations, and the better line;
// step 4. the termination marker.
std::string writeGame(const Game& game, const Judgement& j, const WriteOptions& o) {
  // Step 1. The tags: the game's own, with the opening's ECO and Opening
  // tags as a pair where the game has neither of its own (a game's own ECO
  // may classify the game otherwise than the name would: a name beside it
  // could contradict it), before the Annotator's, which keeps its place or
  // comes last; and the Annotator's value.
  std::string text, openingTags;
  if (!hasTag(game, "ECO") && !hasTag(game, "Opening")) {
    const OpeningName opening = openingOf(game);
    if (!opening.empty()) openingTags = tagLine("ECO", opening.eco) + tagLine("Opening", opening.name);
  }
  bool annotatorSeen = false;
  for (const Tag& t : game.tags) {
    const bool annotator = t.name == "Annotator";
    if (annotator && !annotatorSeen) text += openingTags;
    annotatorSeen |= annotator;
    text += tagLine(t.name, annotator ? o.annotator : t.value);
  }
  if (!annotatorSeen) text += openingTags + tagLine("Annotator", o.annotator);
  text += "\n";

  // Step 2. The summary and what came before the first move.
  Lines out;
  out.comment((o.summaryPrefix.empty() ? "" : o.summaryPrefix + ". ") + summaryText(j));
  bool needNumber = true;  // a black move after a comment or variation
  const auto source = [&out, &needNumber](const std::vector<Token>& tokens) {
    for (const Token& t : tokens) {
      switch (t.kind) {
        case TokenKind::COMMENT:
          out.comment(t.text);
          break;
        case TokenKind::NAG:
          out.word(nagText(std::atoi(t.text.c_str())));
          break;
        default:
          out.word(t.text);
      }
      needNumber = true;
    }
  };
  if (!o.strip) source(game.preamble);

  // Step 3. Each move with its marks, score, comments, variations and better line.
  for (size_t i = 0; i < game.plies.size(); ++i) {
    const Ply& p = game.plies[i];
    const bool black = blackMoves(game, i);
    if (!black || needNumber) out.word(moveNumber(game, i, black));
    out.word(p.san);
    needNumber = false;
    const Mark mark = i < j.marks.size() ? j.marks[i] : Mark::NONE;
    const int ours = markNag(mark);
    if (ours) out.word(nagText(ours));
    if (!o.strip)
      for (int nag : p.nags)
        if (nag != ours) out.word(nagText(nag));
    if (i < j.hasScore.size() && j.hasScore[i]) {
      out.comment("[%eval " + evalText(j.scores[i]) + "]", true);
      needNumber = true;
    }
    const std::vector<std::string>* better = i < j.betterLines.size() ? &j.betterLines[i] : nullptr;
    if (mark != Mark::NONE && better && !better->empty()) {
      out.comment(std::string(markName(mark)) + ". " + better->front() + " was best.");
      needNumber = true;
    }
    if (!o.strip) source(p.following);
    if (mark != Mark::NONE && better && !better->empty()) {
      out.word("(");
      for (size_t k = 0; k < better->size(); ++k) {
        const bool b = blackMoves(game, i + k);
        if (k == 0 || !b) out.word(moveNumber(game, i + k, b));
        out.word((*better)[k]);
      }
      out.word(")");
      needNumber = true;
    }
  }

  // Step 4. The termination marker.
  out.word(game.result);
  return text + out.finish() + "\n";
}

std::string csvHeader() {
  return "game,white,black,result,white_accuracy,black_accuracy,white_inaccuracies,white_mistakes,"
         "white_blunders,black_inaccuracies,black_mistakes,black_blunders\n";
}

std::string csvLine(const Game& game, const Judgement& j) {
  const auto accuracy = [](double a) { return a < 0 ? std::string() : oneDecimal(a); };
  std::string line = std::to_string(game.number) + "," + csvField(game.tag("White")) + "," +
                     csvField(game.tag("Black")) + "," + csvField(game.result) + "," +
                     accuracy(j.white.accuracy) + "," + accuracy(j.black.accuracy);
  for (const SideSummary* s : {&j.white, &j.black})
    for (int count : {s->inaccuracies, s->mistakes, s->blunders}) {
      line += ',';
      line += std::to_string(count);
    }
  return line + "\n";
}

// The score after each move, White up, clipped to +-10 pawns (a mate at
// the edge), on a grid of whole moves; marked moves are dots in the mark's
// colour with the move as their tooltip.
std::string plotSvg(const Game& game, const Judgement& j) {
  const int width = 720, height = 320, left = 40, right = 12, top = 28, bottom = 24;
  const size_t n = j.scores.size();
  const double plotW = width - left - right, plotH = height - top - bottom;
  const auto xOf = [&](size_t ply) { return left + (n ? plotW * double(ply + 1) / double(n) : 0); };
  const auto yOf = [&](double pawns) { return top + plotH * (10 - pawns) / 20; };
  const auto clipped = [](const Score& s) {
    if (s.mate) return s.value > 0 ? 10.0 : -10.0;
    const double p = s.value / 100.0;
    return p > 10 ? 10.0 : p < -10 ? -10.0 : p;
  };
  const auto pawnsAt = [&](size_t i) {
    if (!j.hasScore[i]) return blackMoves(game, i) ? -10.0 : 10.0;  // after a mate
    return clipped(j.scores[i]);
  };
  const auto escape = [](const std::string& s) {
    std::string e;
    for (char c : s) {
      if (c == '<')
        e += "&lt;";
      else if (c == '>')
        e += "&gt;";
      else if (c == '&')
        e += "&amp;";
      else if (c == '"')
        e += "&quot;";
      else
        e += c;
    }
    return e;
  };
  char buf[256];
  std::string svg;
  std::snprintf(buf, sizeof buf,
                "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" "
                "font-family=\"sans-serif\" font-size=\"11\">\n",
                width, height, width, height);
  svg += buf;
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  const auto accuracy = [](const SideSummary& s) {
    return s.accuracy < 0 ? std::string("-") : oneDecimal(s.accuracy);
  };
  svg += "<text x=\"" + std::to_string(left) + "\" y=\"17\" font-size=\"13\">" +
         escape("Game " + std::to_string(game.number) + ": " + game.tag("White") + " - " + game.tag("Black") +
                " " + game.result + " (accuracy " + accuracy(j.white) + " / " + accuracy(j.black) + ")") +
         "</text>\n";
  // Step 1. The grid: every 5 pawns, and every 10 moves.
  for (int p = -10; p <= 10; p += 5) {
    std::snprintf(buf, sizeof buf,
                  "<line x1=\"%d\" y1=\"%.1f\" x2=\"%d\" y2=\"%.1f\" stroke=\"%s\"/>"
                  "<text x=\"%d\" y=\"%.1f\" text-anchor=\"end\">%s%d</text>\n",
                  left, yOf(p), width - right, yOf(p), p == 0 ? "#888888" : "#dddddd", left - 4, yOf(p) + 4,
                  p > 0 ? "+" : "", p);
    svg += buf;
  }
  const size_t startMove = size_t(game.startFullmove);
  for (size_t i = 0; i < n; ++i) {
    const size_t index = i + (game.blackStarted ? 1 : 0);
    if (index % 2 != 0 || (startMove + index / 2) % 10 != 0) continue;
    std::snprintf(buf, sizeof buf,
                  "<line x1=\"%.1f\" y1=\"%d\" x2=\"%.1f\" y2=\"%d\" stroke=\"#eeeeee\"/>"
                  "<text x=\"%.1f\" y=\"%d\" text-anchor=\"middle\">%zu</text>\n",
                  xOf(i), top, xOf(i), height - bottom, xOf(i), height - bottom + 14, startMove + index / 2);
    svg += buf;
  }
  // Step 2. The score line, from the start position's 0 line.
  if (n > 0) {
    std::string points;
    std::snprintf(buf, sizeof buf, "%d,%.1f", left, yOf(clipped(j.start)));
    points += buf;
    for (size_t i = 0; i < n; ++i) {
      std::snprintf(buf, sizeof buf, " %.1f,%.1f", xOf(i), yOf(pawnsAt(i)));
      points += buf;
    }
    svg += "<polyline fill=\"none\" stroke=\"#1f4e99\" stroke-width=\"1.5\" points=\"" + points + "\"/>\n";
  }
  // Step 3. The marked moves.
  for (size_t i = 0; i < n && i < j.marks.size(); ++i) {
    if (j.marks[i] == Mark::NONE) continue;
    const char* colour = j.marks[i] == Mark::BLUNDER   ? "#d62728"
                         : j.marks[i] == Mark::MISTAKE ? "#ff7f0e"
                                                       : "#e3c000";
    const bool black = blackMoves(game, i);
    const std::string move = moveNumber(game, i, black) + (black ? " " : "") + game.plies[i].san;
    std::snprintf(buf, sizeof buf, "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"4\" fill=\"%s\">", xOf(i),
                  yOf(pawnsAt(i)), colour);
    svg += buf;
    svg += "<title>" + escape(move + ": " + markName(j.marks[i])) + "</title></circle>\n";
  }
  svg += "</svg>\n";
  return svg;
}

}  // namespace annotate
