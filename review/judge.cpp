// The annotator's judgement: engine scores as winning chances, the marks
// for inaccuracies, mistakes and blunders by the chance a move gave away,
// each side's accuracy, and the engine's better line in SAN. The curves and
// thresholds are the ones lichess publishes, so that the figures read the
// same as there; the winning-chance curve's constant can be set, since it
// depends on the engine whose centipawns it reads.
#include <cmath>
#include <cstdio>

#include "engine/engine.h"
#include "review/review.h"

namespace annotate {

const double LICHESS_CURVE = 0.00368208;

// vestral's own curve constant. vestral's centipawns run at about half of
// Stockfish's (whose scores lichess's constant was fitted to), so its curve
// is about twice as steep: 0.0075 is the constant at which its marks agree
// best with a deep Stockfish review of human games and its accuracies carry
// no bias against that review (docs/measurements.md, "The review against a
// deep reference"). The page's review is this code too.
const double VESTRAL_CURVE = 0.0075;

double whiteWinPercent(const Score& s, double curve) {
  if (s.mate) return s.value > 0 ? 100.0 : 0.0;
  const double cp = s.value > CURVE_CLAMP_CP    ? CURVE_CLAMP_CP
                    : s.value < -CURVE_CLAMP_CP ? -CURVE_CLAMP_CP
                                                : s.value;
  return 50 + 50 * (2 / (1 + std::exp(-curve * cp)) - 1);
}

double moveAccuracy(double winBefore, double winAfter) {
  const double a = 103.1668 * std::exp(-0.04354 * (winBefore - winAfter)) - 3.1669;
  return a < 0 ? 0 : a > 100 ? 100 : a;
}

Mark markFor(double winBefore, double winAfter) {
  const double loss = winBefore - winAfter;
  if (loss >= 15) return Mark::BLUNDER;
  if (loss >= 10) return Mark::MISTAKE;
  if (loss >= 5) return Mark::INACCURACY;
  return Mark::NONE;
}

int markNag(Mark m) {
  switch (m) {
    case Mark::INACCURACY:
      return 6;
    case Mark::MISTAKE:
      return 2;
    case Mark::BLUNDER:
      return 4;
    default:
      return 0;
  }
}

const char* markName(Mark m) {
  switch (m) {
    case Mark::INACCURACY:
      return "Inaccuracy";
    case Mark::MISTAKE:
      return "Mistake";
    case Mark::BLUNDER:
      return "Blunder";
    default:
      return "";
  }
}

std::string evalText(const Score& s) {
  char text[32];
  if (s.mate)
    std::snprintf(text, sizeof text, "#%d", s.value);
  else
    std::snprintf(text, sizeof text, "%.2f", s.value / 100.0);
  return text;
}

// Step 1. Each position's score and White's winning chance; step 2. each
// move's mark and accuracy from the mover's chances before and after it.
Judgement judgeScores(const Game& game, const std::vector<PositionResult>& results, double curve) {
  Judgement j;
  const size_t n = game.plies.size();
  const auto whiteToMove = [&game](size_t k) { return (k + (game.blackStarted ? 1 : 0)) % 2 == 0; };

  // Step 1. Each position's score and White's winning chance.
  std::vector<double> win(n + 1, 50);
  std::vector<Score> score(n + 1);
  std::vector<bool> known(n + 1, true);
  for (size_t k = 0; k <= n && k < results.size(); ++k) {
    const int sign = whiteToMove(k) ? 1 : -1;
    score[k] = {results[k].mate, sign * results[k].value};
    win[k] = whiteWinPercent(score[k], curve);
  }
  if (game.endsInMate) {
    known[n] = false;
    win[n] = whiteToMove(n) ? 0 : 100;
  } else if (game.endsInStalemate) {
    score[n] = {};
    win[n] = 50;
  }

  j.start = score[0];

  // Step 2. Each move's mark and accuracy.
  double sum[2] = {0, 0};
  int count[2] = {0, 0};
  for (size_t i = 0; i < n; ++i) {
    const bool white = whiteToMove(i);
    const double before = white ? win[i] : 100 - win[i];
    const double after = white ? win[i + 1] : 100 - win[i + 1];
    // A null move is no choice of a move: no mark, and no part of the accuracy.
    if (game.plies[i].uci.empty()) {
      j.scores.push_back(score[i + 1]);
      j.hasScore.push_back(known[i + 1]);
      j.marks.push_back(Mark::NONE);
      j.losses.push_back(0);
      continue;
    }
    // The engine's own choice is not marked, whatever the deeper look at
    // the next position says.
    const bool best = i < results.size() && results[i].best == game.plies[i].uci;
    const Mark m = best ? Mark::NONE : markFor(before, after);
    j.scores.push_back(score[i + 1]);
    j.hasScore.push_back(known[i + 1]);
    j.marks.push_back(m);
    j.losses.push_back(before - after);
    SideSummary& side = white ? j.white : j.black;
    side.inaccuracies += m == Mark::INACCURACY;
    side.mistakes += m == Mark::MISTAKE;
    side.blunders += m == Mark::BLUNDER;
    sum[white ? 0 : 1] += moveAccuracy(before, after);
    ++count[white ? 0 : 1];
  }
  j.white.accuracy = count[0] ? sum[0] / count[0] : -1;
  j.black.accuracy = count[1] ? sum[1] / count[1] : -1;
  return j;
}

// The judgement of judgeScores, and the better lines of the marked moves
// played out in SAN from the position before each.
Judgement judgeGame(const Game& game, const std::vector<PositionResult>& results, double curve) {
  Judgement j = judgeScores(game, results, curve);
  const size_t n = game.plies.size();
  j.betterLines.resize(n);
  BoardLine keeper;
  if (!startLine(keeper, game.startFen)) return j;
  for (size_t i = 0; i < n; ++i) {
    if (j.marks[i] != Mark::NONE && i < results.size()) {
      std::vector<std::string> pv = results[i].pv;
      if (pv.empty() && !results[i].best.empty()) pv.push_back(results[i].best);
      BoardLine line = keeper;
      size_t played = 0;
      std::string san;
      while (played < pv.size() && playLine(line, pv[played], &san)) {
        j.betterLines[i].push_back(san);
        ++played;
      }
      for (; played > 0; --played) unmakeMove(currentState->move);
    }
    if (game.plies[i].uci.empty())
      startLine(keeper, game.plies[i].nullFen);
    else
      playLine(keeper, game.plies[i].uci, nullptr);
  }
  return j;
}

}  // namespace annotate
