// The review's planner of one game's searches against a scripted engine (a
// table of answers by position): the requests of a short game without and
// with the second look, a null move, games that end in mate and in
// stalemate; and the reader of an engine's answer lines.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine_test_util.h"
#include "review/review.h"
#include "review_test_util.h"

using namespace annotate;

namespace {

using reviewtest::readOne;

// The scripted engine: per ply, the first pass's score (side to move's
// centipawns) and the second look's; every answer's best move is "a1a1",
// which no game plays, so that no mark is waived as the engine's choice.
struct Script {
  std::map<size_t, int> first, second;
};

struct Outcome {
  std::vector<SearchRequest> requests;
  Judgement judgement;
  std::vector<PositionResult> results;
};

Outcome review(const Game& game, const ReviewSettings& settings, const Script& script) {
  Outcome run;
  GameReview planner(game, settings);
  SearchRequest r;
  while (planner.next(r)) {
    run.requests.push_back(r);
    const auto& table = r.secondLook ? script.second : script.first;
    const auto it = table.find(r.ply);
    const int cp = it == table.end() ? 0 : it->second;
    AnswerReader reader;
    EXPECT_EQ(reader.feed("info depth 1 score cp " + std::to_string(cp) + " pv a1a1"),
              AnswerReader::State::SEARCHING);
    EXPECT_EQ(reader.feed("bestmove a1a1"), AnswerReader::State::DONE);
    planner.answer(reader.result());
    if (run.requests.size() > 100) break;
  }
  EXPECT_EQ(planner.answered(), run.requests.size());
  EXPECT_EQ(planner.planned(), run.requests.size());
  run.judgement = planner.judgement();
  run.results = planner.results();
  return run;
}

// "2 go depth 12" per request: the ply, with "*" before the game's new
// game and "again " before a second look's.
std::vector<std::string> summary(const Outcome& run) {
  std::vector<std::string> out;
  for (const SearchRequest& r : run.requests)
    out.push_back(std::string(r.newGame ? "*" : "") + (r.secondLook ? "again " : "") + std::to_string(r.ply) +
                  " " + r.go);
  return out;
}

const char SHORT_GAME[] = "[Event \"E\"]\n\n1. e4 e5 2. Nf3 Nc6 3. Bb5 *\n";

// Nf3 (ply 2) loses 5.8 points of White's chance, Nc6 (ply 3) 3.95 of
// Black's: a mark, and a move within 2 points below the first threshold.
const Script SHORT_SCRIPT = {{{0, 20}, {1, -15}, {2, 23}, {3, 40}, {4, 3}, {5, -3}},
                             {{2, 20}, {3, 0}, {4, 0}}};

// The scripts' scores were chosen for their losses on lichess's curve,
// which stays put while vestral's own constant may be fitted again.
ReviewSettings scriptSettings() {
  ReviewSettings s;
  s.curve = LICHESS_CURVE;
  return s;
}

}  // namespace

TEST(ReviewPlanner, EveryPositionInOrderWithOneNewGame) {
  const Game game = readOne(SHORT_GAME);
  ReviewSettings settings = scriptSettings();
  const Outcome run = review(game, settings, SHORT_SCRIPT);
  EXPECT_EQ(summary(run), (std::vector<std::string>{"*0 go depth 12", "1 go depth 12", "2 go depth 12",
                                                    "3 go depth 12", "4 go depth 12", "5 go depth 12"}));
  EXPECT_EQ(run.requests[0].position, "position startpos");
  EXPECT_EQ(run.requests[3].position, "position startpos moves e2e4 e7e5 g1f3");
  EXPECT_EQ(run.judgement.marks[2], Mark::INACCURACY);
  EXPECT_EQ(run.judgement.marks[3], Mark::NONE);
  EXPECT_NEAR(run.judgement.losses[3], 3.95, 0.01);
  EXPECT_EQ(limitText(settings), "depth 12");

  // The other limits, and a band without an extra depth: still one pass.
  settings.nodes = 5000;
  EXPECT_EQ(review(game, settings, SHORT_SCRIPT).requests[1].go, "go nodes 5000");
  settings.nodes = 0;
  settings.movetimeMs = 50;
  EXPECT_EQ(review(game, settings, SHORT_SCRIPT).requests[1].go, "go movetime 50");
  settings.movetimeMs = 0;
  settings.secondLookBand = 2;
  EXPECT_EQ(review(game, settings, SHORT_SCRIPT).requests.size(), 6u);
}

TEST(ReviewPlanner, TheSecondLookSearchesAroundTheMovesNearAMarkAndReplacesTheirAnswers) {
  const Game game = readOne(SHORT_GAME);
  ReviewSettings settings = scriptSettings();
  settings.secondLookBand = 2;
  settings.secondLookExtraDepth = 4;
  const Outcome run = review(game, settings, SHORT_SCRIPT);
  EXPECT_EQ(summary(run),
            (std::vector<std::string>{"*0 go depth 12", "1 go depth 12", "2 go depth 12", "3 go depth 12",
                                      "4 go depth 12", "5 go depth 12", "again 2 go depth 16",
                                      "again 3 go depth 16", "again 4 go depth 16"}));
  EXPECT_EQ(run.requests[7].position, "position startpos moves e2e4 e7e5 g1f3");
  EXPECT_EQ(run.results[3].value, 0);
  // Judged again from the second answers: Nf3 lost 1.8 points only.
  EXPECT_EQ(run.judgement.marks[2], Mark::NONE);
  EXPECT_NEAR(run.judgement.losses[2], 1.84, 0.01);
  EXPECT_EQ(limitText(settings), "depth 12, second look 2 points at depth 16");

  // A narrower band leaves Nc6 alone; with nodes the second look takes four times as many.
  settings.secondLookBand = 0.5;
  settings.nodes = 1000;
  const Outcome narrow = review(game, settings, SHORT_SCRIPT);
  ASSERT_EQ(narrow.requests.size(), 8u);
  EXPECT_EQ(narrow.requests[6].ply, 2u);
  EXPECT_EQ(narrow.requests[7].ply, 3u);
  EXPECT_EQ(narrow.requests[7].go, "go nodes 4000");
}

TEST(ReviewPlanner, ANullMoveIsNeverLookedAtAgainAndItsPositionsStartFromTheFen) {
  const Game game = readOne("[Event \"E\"]\n\n1. e4 -- 2. d4 *\n");
  ReviewSettings settings = scriptSettings();
  settings.secondLookBand = 4;
  settings.secondLookExtraDepth = 2;
  // e4 loses 9 points; the null move "loses" 55 for Black; d4 nothing.
  const Script script = {{{0, 0}, {1, 100}, {2, 900}, {3, -900}}, {}};
  const Outcome run = review(game, settings, script);
  EXPECT_EQ(summary(run),
            (std::vector<std::string>{"*0 go depth 12", "1 go depth 12", "2 go depth 12", "3 go depth 12",
                                      "again 0 go depth 14", "again 1 go depth 14"}));
  EXPECT_EQ(run.requests[2].position, "position fen " + game.plies[1].nullFen);
  EXPECT_EQ(run.requests[3].position, "position fen " + game.plies[1].nullFen + " moves d2d4");
}

TEST(ReviewPlanner, TheFinalPositionOfAMateOrStalemateIsNeverSearched) {
  const Game mate = readOne("[Event \"E\"]\n\n1. f3 e5 2. g4 Qh4# 0-1\n");
  ReviewSettings settings = scriptSettings();
  settings.secondLookBand = 4;
  settings.secondLookExtraDepth = 1;
  const Outcome mated = review(mate, settings, Script{{{0, 0}, {1, 0}, {2, 0}, {3, 30000 - 1}}, {}});
  EXPECT_EQ(summary(mated),
            (std::vector<std::string>{"*0 go depth 12", "1 go depth 12", "2 go depth 12", "3 go depth 12",
                                      "again 2 go depth 13", "again 3 go depth 13"}));

  // Stalemating a won game loses it all: only the position before is looked at again.
  const Game stalemate =
      readOne("[FEN \"k7/8/8/8/8/8/5Q2/6K1 w - - 0 1\"]\n\n1. Kg2 Kb7 2. Kg3 Ka8 3. Qb6 1/2-1/2\n");
  const Outcome drawn =
      review(stalemate, settings, Script{{{0, 900}, {1, -900}, {2, 900}, {3, -900}, {4, 900}}, {}});
  ASSERT_EQ(drawn.requests.size(), 6u);
  EXPECT_EQ(summary(drawn).back(), "again 4 go depth 13");
}

TEST(ReviewPlanner, TheAnswerReaderKeepsTheLastExactScoreOfTheFirstLine) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    AnswerReader::State state;
    int value;
    bool mate;
    std::string best, pv0;
  };
  using S = AnswerReader::State;
  const Case cases[] = {
      {"last exact",
       {"info depth 1 score cp 10 pv e2e4", "info depth 2 score cp 30 pv d2d4 d7d5", "bestmove d2d4"},
       S::DONE,
       30,
       false,
       "d2d4",
       "d2d4"},
      {"a bound after an exact score",
       {"info depth 2 score cp 30 pv d2d4", "info depth 3 score cp 80 lowerbound pv c2c4", "bestmove c2c4"},
       S::DONE,
       30,
       false,
       "c2c4",
       "d2d4"},
      {"bounds until an exact one",
       {"info depth 3 score cp 80 upperbound pv c2c4", "info depth 3 score cp 60 lowerbound pv g1f3",
        "bestmove g1f3"},
       S::DONE,
       60,
       false,
       "g1f3",
       "g1f3"},
      {"multipv 2 ignored",
       {"info depth 3 multipv 1 score mate 2 pv h5f7", "info depth 3 multipv 2 score cp -50 pv a2a3",
        "bestmove h5f7"},
       S::DONE,
       2,
       true,
       "h5f7",
       "h5f7"},
      {"no move", {"info depth 0 score mate 0", "bestmove (none)"}, S::DONE, 0, true, "", ""},
      {"0000", {"info depth 0 score cp 0", "bestmove 0000"}, S::DONE, 0, false, "", ""},
      {"info string and no score", {"info string score cp 5", "bestmove e2e4"}, S::FAILED, 0, false, "", ""},
      {"a diagnostic", {"NYET FEN: x"}, S::FAILED, 0, false, "", ""},
  };
  for (const Case& c : cases) {
    AnswerReader reader;
    S state = S::SEARCHING;
    for (const std::string& line : c.lines)
      if (state == S::SEARCHING) state = reader.feed(line);
    EXPECT_EQ(state, c.state) << c.name;
    if (state != S::DONE) {
      EXPECT_FALSE(reader.error().empty()) << c.name;
      continue;
    }
    EXPECT_EQ(reader.result().value, c.value) << c.name;
    EXPECT_EQ(reader.result().mate, c.mate) << c.name;
    EXPECT_EQ(reader.result().best, c.best) << c.name;
    EXPECT_EQ(reader.result().pv.empty() ? "" : reader.result().pv[0], c.pv0) << c.name;
  }
}
