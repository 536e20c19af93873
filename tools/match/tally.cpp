// The match runner's tallies: results from engine 1's point of view, how
// the games ended, the faults of each engine, and the lines printed while
// the match runs and at its end.
#include <cstdio>

#include "tools/match/match.h"

namespace match {

namespace {

// The kind of ending a game had, for the table of endings.
std::string endingKind(const GameRecord& r) {
  // A game without a fault is filed under its own reason. A fault drops its free-text reason, so
  // games group by fault kind and engine; faultEngine counts from 0, so 1 gives "... by engine 2".
  if (r.fault == Fault::NONE) return r.reason.empty() ? "unfinished" : r.reason;
  return std::string(faultName(r.fault)) + " by engine " + std::to_string(r.faultEngine + 1);
}

std::string interval(const EloEstimate& e) {
  std::string text = "[";
  text += eloText(e.low);
  text += ", ";
  text += eloText(e.high);
  return text + "]";
}

}  // namespace

// Folds one finished record into the running totals. The printing functions only read these, so a
// game has to be added before its line is printed for the score shown there to include it.
void Tally::add(const GameRecord& r) {
  ++games;
  // Slot 0 is engine 1 whatever its colour: with engine1White false, the white name goes to slot 1
  // and the black name to slot 0.
  names[r.engine1White ? 0 : 1] = r.whiteName;
  names[r.engine1White ? 1 : 0] = r.blackName;
  if (r.result == Result::DRAW) {
    ++draws;
    ++drawn;
  } else if (r.result == Result::WHITE_WINS || r.result == Result::BLACK_WINS) {
    // A result that is neither a draw nor a win reaches no counter here, so games can exceed wins
    // + draws + losses.
    const bool whiteWon = r.result == Result::WHITE_WINS;
    ++(whiteWon ? whiteWins : blackWins);
    // Engine 1 won when the winner's colour is its own: a black win with engine 1 black compares
    // false with false and counts as a win.
    ++(whiteWon == r.engine1White ? wins : losses);
  }
  // The range test guards the array index; a fault outside it still appears in the endings table.
  if (r.fault != Fault::NONE && r.faultEngine >= 0 && r.faultEngine < 2)
    ++faults[r.faultEngine][int(r.fault)];
  // Counted on top of the fault itself, not in place of it.
  if (r.starved && r.faultEngine >= 0 && r.faultEngine < 2) ++starvedForfeits[r.faultEngine];
  for (int k = 0; k < 2; ++k) {
    pvThreefold[k] += r.pvThreefold[k];
    pvFiftyMove[k] += r.pvFiftyMove[k];
  }
  // Negative means no reading, on either side. A stored -1 followed by games of 120, 80 and -1
  // ends at 80.
  for (int k = 0; k < 2; ++k)
    if (r.lowestAtControlMs[k] >= 0 &&
        (lowestAtControlMs[k] < 0 || r.lowestAtControlMs[k] < lowestAtControlMs[k]))
      lowestAtControlMs[k] = r.lowestAtControlMs[k];
  const std::string kind = endingKind(r);
  // Endings keep the order of first appearance. A known kind returns from inside the loop, so code
  // placed after it would run only for new kinds.
  for (auto& e : endings)
    if (e.first == kind) {
      ++e.second;
      return;
    }
  endings.emplace_back(kind, 1);
}

void printGameLine(const GameRecord& r, const Tally& t, const MatchOptions& o) {
  // Faults are printed even when quiet is set; only the score line is held back.
  if (r.fault != Fault::NONE) {
    std::printf("FAULT game %d: %s by engine %d (%s, %s): %s\n", r.round, faultName(r.fault),
                r.faultEngine + 1, r.faultEngine == 0 ? t.names[0].c_str() : t.names[1].c_str(),
                (r.faultEngine == 0) == r.engine1White ? "white" : "black", r.reason.c_str());
  }
  if (!o.quiet) {
    const EloEstimate e = estimateElo(t.wins, t.draws, t.losses);
    std::printf("game %d/%d: %s %s (%d plies) | %d games +%d =%d -%d %.1f%% Elo %s %s\n", r.round, o.games,
                resultText(r.result).c_str(), r.fault == Fault::NONE ? r.reason.c_str() : faultName(r.fault),
                r.plies, t.games, t.wins, t.draws, t.losses, 100 * e.score, eloText(e.elo).c_str(),
                interval(e).c_str());
  }
  // Flushed per game so that progress shows at once when the output is a pipe or a file.
  std::fflush(stdout);
}

void printSummary(const Tally& t, const MatchOptions& o) {
  const EloEstimate e = estimateElo(t.wins, t.draws, t.losses);
  std::printf("\n=== match summary: %d of %d games, tc %s ===\n", t.games, o.games, o.tcText.c_str());
  std::printf("engine 1: %s (%s)\nengine 2: %s (%s)\n", t.names[0].c_str(), o.engines[0].command.c_str(),
              t.names[1].c_str(), o.engines[1].command.c_str());
  std::printf("%-18s %6s %6s %6s %6s %7s %8s  %s\n", "", "games", "wins", "draws", "losses", "score", "Elo",
              "95% interval");
  std::printf("%-18s %6d %6d %6d %6d %6.1f%% %8s  %s\n", "engine 1 vs 2", t.games, t.wins, t.draws, t.losses,
              100 * e.score, eloText(e.elo).c_str(), interval(e).c_str());
  // The test on games avoids dividing by zero when none was played; 3 draws in 8 games print
  // 37.5%.
  std::printf("white wins %d, black wins %d, draws %d (%.1f%%)\n", t.whiteWins, t.blackWins, t.drawn,
              t.games ? 100.0 * t.drawn / t.games : 0.0);
  std::printf("\n%-36s %6s\n", "endings", "games");
  for (const auto& [kind, count] : t.endings) std::printf("  %-34s %6d\n", kind.c_str(), count);
  std::printf("\n%-22s %9s %9s\n", "faults", "engine 1", "engine 2");
  // kinds and labels run in parallel, and the loop's bound of 5 must match both. Time forfeits
  // must stay first, because the "kept off the cpu" row hangs on k == 0.
  static const Fault kinds[] = {Fault::TIME_FORFEIT, Fault::ILLEGAL_MOVE, Fault::MALFORMED_REPLY,
                                Fault::CRASH, Fault::HANG};
  static const char* const labels[] = {"time forfeits", "illegal moves", "malformed replies", "crashes",
                                       "hangs"};
  for (int k = 0; k < 5; ++k) {
    std::printf("  %-20s %9d %9d\n", labels[k], t.faults[0][int(kinds[k])], t.faults[1][int(kinds[k])]);
    if (k == 0 && (t.starvedForfeits[0] || t.starvedForfeits[1]))
      std::printf("    %-18s %9d %9d\n", "kept off the cpu", t.starvedForfeits[0], t.starvedForfeits[1]);
  }
  if (o.movesPerControl > 0) {
    // Zero is a real reading and prints as 0; only a negative value becomes a dash.
    auto shown = [](int64_t ms) { return ms < 0 ? std::string("-") : std::to_string(ms); };
    std::printf("  %-20s %9s %9s\n", "least ms at control", shown(t.lowestAtControlMs[0]).c_str(),
                shown(t.lowestAtControlMs[1]).c_str());
  }
  std::printf("\n%-22s %9s %9s\n", "PV past the game's end", "engine 1", "engine 2");
  std::printf("  %-20s %9d %9d\n", "threefold", t.pvThreefold[0], t.pvThreefold[1]);
  std::printf("  %-20s %9d %9d\n", "fifty-move rule", t.pvFiftyMove[0], t.pvFiftyMove[1]);
  std::printf("PGN: %s\n", o.pgnPath.c_str());
  std::fflush(stdout);
}

// Returns an empty string when there is nothing to report. Time forfeits are not in the list, so
// they alone leave it empty. One crash, two illegal moves and 90 of 100 games give "1 crash, 2
// illegal moves, 10 of 100 games not played".
std::string failureText(const Tally& t, const MatchOptions& o) {
  static const Fault kinds[] = {Fault::CRASH, Fault::HANG, Fault::ILLEGAL_MOVE, Fault::MALFORMED_REPLY};
  static const char* const names[][2] = {{"crash", "crashes"},
                                         {"hang", "hangs"},
                                         {"illegal move", "illegal moves"},
                                         {"malformed reply", "malformed replies"}};
  std::string text;
  for (int k = 0; k < 4; ++k) {
    // Both engines are summed, so the text doesn't tell which one failed.
    const int n = t.faults[0][int(kinds[k])] + t.faults[1][int(kinds[k])];
    if (n == 0) continue;
    text += (text.empty() ? "" : ", ") + std::to_string(n) + " " + names[k][n == 1 ? 0 : 1];
  }
  if (t.games < o.games)
    text += (text.empty() ? "" : ", ") + std::to_string(o.games - t.games) + " of " +
            std::to_string(o.games) + " games not played";
  return text;
}

}  // namespace match
