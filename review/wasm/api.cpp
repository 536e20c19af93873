// The review for the page, compiled to WebAssembly (vestral-review.js and
// .wasm): the same reader, planner, answer reader, judgement and writer as
// vestral-tools annotate, behind a few C functions that take and give
// UTF-8 text, JSON where there is structure. The page keeps one text, one
// game and one review at a time; its engine worker runs the searches the
// planner asks for and hands back the engine's lines.
#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "review/openings.h"
#include "review/review.h"

namespace annotate {

namespace {

// A small JSON writer: objects and arrays by hand, strings escaped.
std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (const char c : s) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", u);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string boolean(bool b) { return b ? "true" : "false"; }

std::string tagsJson(const std::vector<Tag>& tags) {
  std::string out = "[";
  for (const Tag& t : tags)
    out += std::string(out.size() > 1 ? "," : "") + "{\"name\":" + quoted(t.name) +
           ",\"value\":" + quoted(t.value) + "}";
  return out + "]";
}

std::string scoreJson(const Score& s) {
  return "{\"mate\":" + boolean(s.mate) + ",\"value\":" + std::to_string(s.value) + "}";
}

std::string sideJson(const SideSummary& s) {
  char accuracy[32];
  std::snprintf(accuracy, sizeof accuracy, "%.1f", s.accuracy);
  return "{\"accuracy\":" + std::string(s.accuracy < 0 ? "-1" : accuracy) +
         ",\"accuracyText\":" + quoted(s.accuracy < 0 ? "" : accuracy) +
         ",\"inaccuracies\":" + std::to_string(s.inaccuracies) +
         ",\"mistakes\":" + std::to_string(s.mistakes) + ",\"blunders\":" + std::to_string(s.blunders) + "}";
}

std::string resultJson(const PositionResult& r) {
  std::string pv = "[";
  for (const std::string& m : r.pv) pv += (pv.size() > 1 ? "," : "") + quoted(m);
  return "{\"mate\":" + boolean(r.mate) + ",\"value\":" + std::to_string(r.value) +
         ",\"best\":" + quoted(r.best) + ",\"pv\":" + pv + "]}";
}

// What the page holds: the games of its text, the game read, its review
// and the answer being read, the last judgement; and the text handed back.
struct PageReview {
  std::vector<RawGame> raws;
  std::unique_ptr<Game> game;
  ReviewSettings settings;
  std::unique_ptr<GameReview> review;
  AnswerReader answer;
  Judgement judgement;
  bool judged = false;
  std::string reply;
};

// The engine's output while the reader sets a FEN up: the lines the
// module's print (review.js) keeps while Module.vestralCatch is a list.
EM_JS(void, catchBegin, (), { Module["vestralCatch"] = []; });
EM_JS(void, catchEnd, (char* out, int size), {
  stringToUTF8((Module["vestralCatch"] || []).join("\n"), out, size);
  Module["vestralCatch"] = null;
});

std::string caughtOutput() {
  char text[512];
  catchEnd(text, sizeof text);
  return text;
}

PageReview& page() {
  static PageReview p;
  return p;
}

const char* reply(const std::string& text) {
  page().reply = text;
  return page().reply.c_str();
}

}  // namespace

}  // namespace annotate

using namespace annotate;

extern "C" {

// The engine's tables, once, and the defaults the page offers.
EMSCRIPTEN_KEEPALIVE const char* review_init() {
  static bool ready = false;
  if (!ready) {
    initEngine();
    outputCatch.begin = catchBegin;
    outputCatch.end = caughtOutput;
  }
  ready = true;
  char curve[32];
  std::snprintf(curve, sizeof curve, "%.10g", VESTRAL_CURVE);
  return reply("{\"secondLookBand\":" + std::to_string(SECOND_LOOK_BAND) +
               ",\"secondLookDepth\":" + std::to_string(SECOND_LOOK_DEPTH) + ",\"curve\":" + curve + "}");
}

// The games of a text, for the choice of game: number, tags, the label of
// the messages and the syntax error when there is one.
EMSCRIPTEN_KEEPALIVE const char* review_split(const char* text) {
  std::istringstream in{std::string(text)};
  PgnReader reader(in);
  page().raws.clear();
  RawGame raw;
  std::string out = "[";
  while (reader.next(raw)) {
    out += std::string(out.size() > 1 ? "," : "") + "{\"number\":" + std::to_string(raw.number) +
           ",\"tags\":" + tagsJson(raw.tags) + ",\"label\":" + quoted(gameLabel(raw.number, raw.tags)) +
           ",\"syntaxError\":" + quoted(raw.syntaxError) + "}";
    page().raws.push_back(raw);
  }
  return reply(out + "]");
}

// Reads the game of that index of the last text: its start, its plies in
// SAN and UCI (a null move's FEN after it), how it ends; or the reader's
// message, in the command line's words.
EMSCRIPTEN_KEEPALIVE const char* review_read(int index) {
  PageReview& p = page();
  p.review.reset();
  p.judged = false;
  if (index < 0 || size_t(index) >= p.raws.size()) return reply("{\"error\":\"no such game\"}");
  const RawGame& raw = p.raws[size_t(index)];
  p.game = std::make_unique<Game>();
  std::string error;
  if (!readGame(raw, *p.game, error)) {
    p.game.reset();
    return reply("{\"label\":" + quoted(gameLabel(raw.number, raw.tags)) + ",\"error\":" + quoted(error) +
                 "}");
  }
  const Game& g = *p.game;
  std::string plies = "[";
  for (const Ply& ply : g.plies)
    plies += std::string(plies.size() > 1 ? "," : "") + "{\"san\":" + quoted(ply.san) +
             ",\"uci\":" + quoted(ply.uci) + ",\"nullFen\":" + quoted(ply.nullFen) + "}";
  return reply("{\"label\":" + quoted(gameLabel(g.number, g.tags)) +
               ",\"game\":{\"number\":" + std::to_string(g.number) + ",\"tags\":" + tagsJson(g.tags) +
               ",\"startFen\":" + quoted(g.startFen) + ",\"startFullmove\":" +
               std::to_string(g.startFullmove) + ",\"blackStarted\":" + boolean(g.blackStarted) +
               ",\"result\":" + quoted(g.result) + ",\"endsInMate\":" + boolean(g.endsInMate) +
               ",\"endsInStalemate\":" + boolean(g.endsInStalemate) + ",\"plies\":" + plies + "]}}");
}

// A review of the game read, with these limits (one of movetime, nodes,
// depth) and second look; returns the search's text for the Annotator tag.
EMSCRIPTEN_KEEPALIVE const char* review_start(int depth, double nodes, double movetimeMs, double band,
                                              int extraDepth) {
  PageReview& p = page();
  p.judged = false;
  if (!p.game) return reply("");
  p.settings = ReviewSettings{};
  p.settings.depth = depth;
  p.settings.nodes = long(nodes);
  p.settings.movetimeMs = long(movetimeMs);
  p.settings.secondLookBand = band;
  p.settings.secondLookExtraDepth = extraDepth;
  p.review = std::make_unique<GameReview>(*p.game, p.settings);
  return reply(limitText(p.settings));
}

// The next search: {"done":true}, or its commands and where it stands.
EMSCRIPTEN_KEEPALIVE const char* review_next() {
  PageReview& p = page();
  SearchRequest r;
  if (!p.review || !p.review->next(r)) return reply("{\"done\":true}");
  p.answer = AnswerReader{};
  return reply("{\"done\":false,\"newGame\":" + boolean(r.newGame) + ",\"ply\":" + std::to_string(r.ply) +
               ",\"secondLook\":" + boolean(r.secondLook) + ",\"position\":" + quoted(r.position) +
               ",\"go\":" + quoted(r.go) + ",\"answered\":" + std::to_string(p.review->answered()) +
               ",\"planned\":" + std::to_string(p.review->planned()) + "}");
}

// One line of the engine's output for the search under way: "searching",
// "failed" with the reason, or "done" with the answer, which the review
// then keeps.
EMSCRIPTEN_KEEPALIVE const char* review_line(const char* line) {
  PageReview& p = page();
  if (!p.review) return reply("{\"state\":\"failed\",\"error\":\"no review\"}");
  const AnswerReader::State state = p.answer.feed(line);
  if (state == AnswerReader::State::SEARCHING) return reply("{\"state\":\"searching\"}");
  if (state == AnswerReader::State::FAILED)
    return reply("{\"state\":\"failed\",\"error\":" + quoted(p.answer.error()) + "}");
  p.review->answer(p.answer.result());
  return reply("{\"state\":\"done\",\"result\":" + resultJson(p.answer.result()) + "}");
}

// The judgement once every search is answered: the start's and each ply's
// score (White's view), the marks (0 none, 1 inaccuracy, 2 mistake, 3
// blunder), the better lines in SAN, the sides' summaries.
EMSCRIPTEN_KEEPALIVE const char* review_judgement() {
  PageReview& p = page();
  if (!p.review) return reply("null");
  p.judgement = p.review->judgement();
  p.judged = true;
  const Judgement& j = p.judgement;
  std::string scores = "[", known = "[", marks = "[", lines = "[";
  for (size_t i = 0; i < j.scores.size(); ++i) {
    const std::string comma = i ? "," : "";
    scores += comma + scoreJson(j.scores[i]);
    known += comma + boolean(j.hasScore[i]);
    marks += comma + std::to_string(int(j.marks[i]));
    std::string line = "[";
    for (const std::string& san : j.betterLines[i]) line += (line.size() > 1 ? "," : "") + quoted(san);
    lines += comma + line + "]";
  }
  return reply("{\"start\":" + scoreJson(j.start) + ",\"scores\":" + scores + "],\"hasScore\":" + known +
               "],\"marks\":" + marks + "],\"betterLines\":" + lines + "],\"white\":" + sideJson(j.white) +
               ",\"black\":" + sideJson(j.black) + ",\"summary\":" + quoted(summaryText(j)) + "}");
}

// The annotated PGN of the judged game, as vestral-tools annotate writes it.
EMSCRIPTEN_KEEPALIVE const char* review_write(const char* annotator, int strip) {
  PageReview& p = page();
  if (!p.game || !p.judged) return reply("");
  WriteOptions o;
  o.strip = strip != 0;
  o.annotator = annotator;
  o.summaryPrefix = annotator;
  return reply(writeGame(*p.game, p.judgement, o));
}

// The opening of a position, for the page's board: the text is a FEN, or
// moves from the start position (UCI or SAN; "startpos" and "moves" before
// them may be left out), or a FEN then "moves" and its moves. Gives
// {"eco","name"} of the last named position along the line, "" when none
// is named, {"error"} when the FEN or a move is refused.
EMSCRIPTEN_KEEPALIVE const char* review_opening(const char* text) {
  std::istringstream in{std::string(text)};
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  size_t i = 0;
  std::string fen;
  if (i < words.size() && words[i] == "startpos") {
    ++i;
  } else if (i < words.size() && words[i].find('/') != std::string::npos) {
    for (; i < words.size() && words[i] != "moves"; ++i) fen += (fen.empty() ? "" : " ") + words[i];
  }
  if (i < words.size() && words[i] == "moves") ++i;
  const std::vector<std::string> moves(words.begin() + long(i), words.end());
  OpeningName opening;
  std::string error;
  if (!openingOfLine(fen, moves, opening, error)) return reply("{\"error\":" + quoted(error) + "}");
  if (opening.empty()) return reply("");
  return reply("{\"eco\":" + quoted(opening.eco) + ",\"name\":" + quoted(opening.name) + "}");
}

}  // extern "C"
