// The plan of one game's searches and the reading of an engine's answers,
// the same for vestral-tools annotate (engine processes) and the page (its
// engine worker): which position comes next with which limit, and what an
// engine's output says about it.
#include <cstdio>
#include <sstream>

#include "review/review.h"

namespace annotate {

namespace {

// The loss of winning chance, in percent points, from which a move is marked.
constexpr double FIRST_MARK = 5;

// The final position of a mate or stalemate is never searched.
size_t searchedPositions(const Game& g) {
  const size_t count = g.plies.size() + 1;
  return g.endsInMate || g.endsInStalemate ? count - 1 : count;
}

// The go command of a limit, stronger by `factor` (nodes, movetime) or
// `extraDepth` (depth) for the second look.
std::string goCommand(const ReviewSettings& s, long factor, int extraDepth) {
  if (s.movetimeMs > 0) return "go movetime " + std::to_string(s.movetimeMs * factor);
  if (s.nodes > 0) return "go nodes " + std::to_string(s.nodes * factor);
  return "go depth " + std::to_string(s.depth + extraDepth);
}

}  // namespace

bool secondLookOn(const ReviewSettings& s) {
  if (s.secondLookBand <= 0) return false;
  return s.movetimeMs > 0 || s.nodes > 0 || s.secondLookExtraDepth > 0;
}

std::string limitText(const ReviewSettings& s) {
  const auto limit = [&s](long factor, int extraDepth) {
    if (s.movetimeMs > 0) return std::to_string(s.movetimeMs * factor) + " ms";
    if (s.nodes > 0) return std::to_string(s.nodes * factor) + " nodes";
    return "depth " + std::to_string(s.depth + extraDepth);
  };
  std::string text = limit(1, 0) + (s.movetimeMs > 0 || s.nodes > 0 ? " a position" : "");
  if (secondLookOn(s)) {
    char band[32];
    std::snprintf(band, sizeof band, "%g", s.secondLookBand);
    text += std::string(", second look ") + band + " points at " + limit(4, s.secondLookExtraDepth);
  }
  return text;
}

GameReview::GameReview(const Game& game, const ReviewSettings& settings)
    : game_(game),
      settings_(settings),
      results_(game.plies.size() + 1),
      firstPass_(searchedPositions(game)),
      line_(game.fromStartPosition, game.startFen) {
  if (anchor_ < game_.anchorFens.size() && line_.wantsAnchor()) line_.anchor(game_.anchorFens[anchor_++]);
}

// The position command walks forward only: after a null move it starts
// again from the position the null move left, and every ANCHOR_PLIES plies
// it takes the game's next anchor, as the reader recorded them.
void GameReview::moveTo(size_t ply) {
  if (ply < lineAt_) {
    line_ = PositionLine(game_.fromStartPosition, game_.startFen);
    lineAt_ = 0;
    anchor_ = 0;
    if (anchor_ < game_.anchorFens.size() && line_.wantsAnchor()) line_.anchor(game_.anchorFens[anchor_++]);
  }
  while (lineAt_ < ply) {
    const Ply& p = game_.plies[lineAt_++];
    if (p.uci.empty())
      line_ = PositionLine(false, p.nullFen);
    else
      line_.add(p.uci);
    if (line_.wantsAnchor() && anchor_ < game_.anchorFens.size()) line_.anchor(game_.anchorFens[anchor_++]);
  }
}

// Step 1. The first pass, position by position; step 2. once it is
// answered, the second look's plies worked out from the first judgement;
// step 3. those, in order.
bool GameReview::next(SearchRequest& r) {
  r = SearchRequest{};
  r.newGame = !anyRequest_;
  // Step 1. The first pass.
  if (nextFirst_ < firstPass_) {
    moveTo(nextFirst_);
    r.ply = pending_ = nextFirst_++;
    r.position = line_.text();
    r.go = goCommand(settings_, 1, 0);
    anyRequest_ = true;
    return true;
  }
  // Step 2. The positions before and after each move that lost, or nearly
  // lost, enough to be marked, but for a final position never searched.
  if (!secondPlanned_) {
    secondPlanned_ = true;
    if (secondLookOn(settings_) && answered_ == firstPass_) {
      const Judgement j = judgeScores(game_, results_, settings_.curve);
      std::vector<bool> again(results_.size(), false);
      for (size_t i = 0; i < game_.plies.size(); ++i) {
        if (game_.plies[i].uci.empty() || j.losses[i] < FIRST_MARK - settings_.secondLookBand) continue;
        again[i] = true;
        again[i + 1] = i + 1 < firstPass_;
      }
      for (size_t k = 0; k < again.size(); ++k)
        if (again[k]) second_.push_back(k);
    }
  }
  // Step 3. The second look.
  if (nextSecond_ < second_.size()) {
    moveTo(second_[nextSecond_]);
    r.ply = pending_ = second_[nextSecond_++];
    r.secondLook = true;
    r.position = line_.text();
    r.go = goCommand(settings_, 4, settings_.secondLookExtraDepth);
    anyRequest_ = true;
    return true;
  }
  return false;
}

void GameReview::answer(const PositionResult& r) {
  if (pending_ < results_.size()) results_[pending_] = r;
  ++answered_;
}

Judgement GameReview::judgement() const { return judgeGame(game_, results_, settings_.curve); }

// A diagnostic ends the search unanswered; an info line with a score
// replaces the result while no exact score came or when it is exact; the
// bestmove ends it.
AnswerReader::State AnswerReader::feed(const std::string& line) {
  if (line.rfind("NYET", 0) == 0) {
    error_ = "the engine refused the position: " + line;
    return State::FAILED;
  }
  std::istringstream words(line);
  std::string w;
  words >> w;
  if (w == "bestmove") {
    words >> result_.best;
    if (result_.best == "NULL" || result_.best == "(none)" || result_.best == "0000") result_.best.clear();
    if (!scored_) {
      error_ = "the engine gave no score";
      return State::FAILED;
    }
    return State::DONE;
  }
  if (w != "info" || line.find(" score ") == std::string::npos || line.rfind("info string", 0) == 0)
    return State::SEARCHING;
  PositionResult info;
  bool hasScore = false, bound = false, firstLine = true;
  while (words >> w) {
    if (w == "score") {
      std::string kind;
      words >> kind;
      hasScore = (kind == "mate" || kind == "cp") && static_cast<bool>(words >> info.value);
      info.mate = kind == "mate";
    } else if (w == "lowerbound" || w == "upperbound") {
      bound = true;
    } else if (w == "multipv") {
      words >> w;
      firstLine = w == "1";
    } else if (w == "pv") {
      while (words >> w) info.pv.push_back(w);
    }
  }
  // Only the best line counts (an engine set to show several numbers
  // them), and a bound from an unfinished window stands only until an
  // exact score: the last exact score is that of the last iteration the
  // engine finished, or of the part of one it had searched when it
  // stopped.
  if (!hasScore || !firstLine) return State::SEARCHING;
  if (!bound || !exact_) result_ = info;
  exact_ |= !bound;
  scored_ = true;
  return State::SEARCHING;
}

}  // namespace annotate
