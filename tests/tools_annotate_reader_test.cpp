// The annotator in-process: the PGN reader on the forms real files have
// (byte order mark, CRLF, escape lines, nested variations, both comment
// kinds, NAGs, FEN set-ups, glued move numbers) and on games it must refuse
// with a message naming the game and the move; the winning-chance, accuracy
// and mark arithmetic; and the writer, whose output reads back as the same
// game with the scores, marks and better line in it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine_test_util.h"
#include "tools/annotate/annotate.h"

using namespace annotate;

namespace {

struct ReadOutcome {
  bool ok;
  std::string error;  // with the game's label, as the program prints it
  Game game;
};

std::vector<ReadOutcome> readAll(const std::string& text) {
  enginetest::ensureEngine();
  std::istringstream in(text);
  PgnReader reader(in);
  std::vector<ReadOutcome> games;
  RawGame raw;
  while (reader.next(raw)) {
    ReadOutcome r;
    std::string error;
    r.ok = readGame(raw, r.game, error);
    if (!r.ok) r.error = gameLabel(raw.number, raw.tags) + ": " + error;
    games.push_back(r);
  }
  return games;
}

std::string sans(const Game& g) {
  std::string s;
  for (const Ply& p : g.plies) s += (s.empty() ? "" : " ") + p.san;
  return s;
}

struct ReadCase {
  const char* name;
  std::string text;
  // Per game: the main line in SAN, or "error: <part of the message>".
  std::vector<std::string> expected;
};

}  // namespace

TEST(AnnotateReader, ReadsTheFormsRealFilesHave) {
  const ReadCase cases[] = {
      {"byte order mark and CRLF",
       "\xEF\xBB\xBF[Event \"E\"]\r\n[White \"W\"]\r\n\r\n1. e4 e5 2. Nf3 1-0\r\n\r\n"
       "[Event \"F\"]\r\n\r\n1. d4 *\r\n",
       {"e4 e5 Nf3", "d4"}},
      {"comments of both kinds, each holding the other's end",
       "[Event \"c\"]\n\n{before} 1. e4 {a ; b\nover two lines} e5 ; c } d\n2. Nf3 Nc6 *\n",
       {"e4 e5 Nf3 Nc6"}},
      {"nested variations",
       "1. e4 (1. d4 d5 (1... Nf6 2. c4 (2. Nf3)) 2. c4) 1... e5 (1... c5) 2. Nf3 *\n",
       {"e4 e5 Nf3"}},
      {"NAGs and suffix marks",
       "1. e4! e5? 2. Nf3!! Nc6?? 3. Bb5!? a6?! 4. Ba4 $14 *\n",
       {"e4 e5 Nf3 Nc6 Bb5 a6 Ba4"}},
      {"escape lines and glued move numbers",
       "% written by hand\n[Event \"x\"]\n\n1.e4 1...e5 2.Nf3\n%end\n*\n",
       {"e4 e5 Nf3"}},
      {"SetUp and FEN, black to move",
       "[SetUp \"1\"]\n[FEN \"4k3/1P6/8/8/8/8/8/R3K2R b KQ - 3 40\"]\n\n40... Kd7 41. 0-0 Kc6 42. b8Q *\n",
       {"Kd7 O-O Kc6 b8=Q"}},
      {"a four-field FEN and long algebraic moves",
       "[FEN \"4k3/8/8/8/8/8/4P3/4K3 w - -\"]\n\n1. e2-e4 Ke8-d7 *\n",
       {"e4 Kd7"}},
      {"a game without its marker before the next one's tags",
       "[Event \"a\"]\n\n1. e4 e5\n\n[Event \"b\"]\n\n1. d4 d5 1/2-1/2\n",
       {"e4 e5", "d4 d5"}},
      {"an illegal move between good games",
       "[Event \"one\"]\n\n1. e4 *\n\n[Event \"two\"]\n[White \"A\"]\n[Black \"B\"]\n\n1. e4 e5 2. Ke3 Nc6 "
       "*\n\n"
       "[Event \"three\"]\n\n1. c4 *\n",
       {"e4", "error: game 2 (White \"A\", Black \"B\", Event \"two\"): move 2. Ke3: illegal move", "c4"}},
      {"an ambiguous move",
       "[FEN \"4k3/8/8/8/8/8/8/N1N1K3 w - - 0 1\"]\n\n1. Nb3 *\n",
       {"error: game 1: move 1. Nb3: ambiguous move"}},
      {"a move after mate",
       "1. f3 e5 2. g4 Qh4# 3. Kf2 0-1\n",
       {"error: game 1: move 3. Kf2: the game is already over"}},
      {"a bad FEN",
       "[Event \"f\"]\n[FEN \"8/8/8 w - - 0 1\"]\n\n1. e4 *\n",
       {"error: bad FEN tag \"8/8/8 w - - 0 1\""}},
      {"a truncated file",
       "[Event \"t\"]\n\n1. e4 e5 2. Nf3",
       {"error: the input ends inside the game after move 2. Nf3"}},
      {"a file that ends in a comment", "1. e4 {unfinished\n", {"error: the input ends inside the game"}},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<ReadOutcome> games = readAll(c.text);
    ASSERT_EQ(games.size(), c.expected.size());
    for (size_t i = 0; i < games.size(); ++i) {
      const std::string& want = c.expected[i];
      if (want.rfind("error: ", 0) == 0) {
        EXPECT_FALSE(games[i].ok) << sans(games[i].game);
        EXPECT_NE(games[i].error.find(want.substr(7)), std::string::npos) << games[i].error;
      } else if (games[i].ok) {
        EXPECT_EQ(sans(games[i].game), want);
      } else {
        ADD_FAILURE() << games[i].error;
      }
    }
  }
}

// What the reader keeps besides the moves: tags with escapes, the result,
// comments and variations after their move, NAGs, the move numbers of a
// set-up position.
TEST(AnnotateReader, KeepsTagsCommentsVariationsAndNags) {
  const std::vector<ReadOutcome> games = readAll(
      "[Event \"say \\\"hi\\\"\"]\n[Result \"1-0\"]\n\n{intro} 1. e4 $1 {good ; really} (1. d4 {also}) "
      "1... e5 ; fine\n2. Nf3 0-1\n");
  ASSERT_EQ(games.size(), 1u);
  ASSERT_TRUE(games[0].ok) << games[0].error;
  const Game& g = games[0].game;
  EXPECT_EQ(g.tag("Event"), "say \"hi\"");
  EXPECT_EQ(g.result, "0-1");  // the marker wins over the tag
  ASSERT_EQ(g.preamble.size(), 1u);
  EXPECT_EQ(g.preamble[0].text, "intro");
  ASSERT_EQ(g.plies.size(), 3u);
  EXPECT_EQ(g.plies[0].nags, std::vector<int>{1});
  std::string after;
  for (const Token& t : g.plies[0].following) after += "[" + t.text + "]";
  EXPECT_EQ(after, "[good ; really][(][1.][d4][also][)]");
  ASSERT_EQ(g.plies[1].following.size(), 1u);
  EXPECT_EQ(g.plies[1].following[0].text, "fine");
}

TEST(AnnotateJudgement, WinningChancesAccuracyAndMarks) {
  EXPECT_DOUBLE_EQ(whiteWinPercent({false, 0}), 50);
  EXPECT_NEAR(whiteWinPercent({false, 100}), 59.1026, 1e-3);
  EXPECT_NEAR(whiteWinPercent({false, -300}), 24.8874, 1e-3);
  EXPECT_DOUBLE_EQ(whiteWinPercent({false, 1000}), whiteWinPercent({false, 2500}));  // capped
  EXPECT_DOUBLE_EQ(whiteWinPercent({true, 3}), 100);
  EXPECT_DOUBLE_EQ(whiteWinPercent({true, -1}), 0);

  EXPECT_NEAR(moveAccuracy(50, 50), 100, 1e-3);
  EXPECT_NEAR(moveAccuracy(60, 40), 40.0204, 1e-3);
  EXPECT_NEAR(moveAccuracy(70, 65), 79.8170, 1e-3);
  EXPECT_DOUBLE_EQ(moveAccuracy(40, 60), 100);  // a gain is clamped
  EXPECT_DOUBLE_EQ(moveAccuracy(100, 0), 0);

  EXPECT_EQ(markFor(60, 55.1), Mark::NONE);
  EXPECT_EQ(markFor(60, 55), Mark::INACCURACY);
  EXPECT_EQ(markFor(60, 50), Mark::MISTAKE);
  EXPECT_EQ(markFor(60, 45), Mark::BLUNDER);
  EXPECT_EQ(markNag(Mark::INACCURACY), 6);
  EXPECT_EQ(markNag(Mark::MISTAKE), 2);
  EXPECT_EQ(markNag(Mark::BLUNDER), 4);

  EXPECT_EQ(evalText({false, 17}), "0.17");
  EXPECT_EQ(evalText({false, -5}), "-0.05");
  EXPECT_EQ(evalText({false, -120}), "-1.20");
  EXPECT_EQ(evalText({true, 3}), "#3");
  EXPECT_EQ(evalText({true, -2}), "#-2");
}

// A game judged from made-up engine answers (Black hangs its queen on
// move 3 and the engine preferred Nc6), written, and read back.
TEST(AnnotateWriter, OutputReadsBackWithScoresMarksAndBetterLine) {
  std::vector<ReadOutcome> games = readAll(
      "[Event \"w\"]\n[White \"A\"]\n[Black \"B\"]\n\n1. e4 e5 {old comment} 2. Nf3 Qh4 (2... d6) 3. Nxh4 "
      "*\n");
  ASSERT_EQ(games.size(), 1u);
  ASSERT_TRUE(games[0].ok) << games[0].error;
  const Game& g = games[0].game;
  // From the side to move: after 2. Nf3 Black is fine, after 2... Qh4 lost.
  const std::vector<PositionResult> results = {
      {false, 30, "e2e4", {"e2e4"}},  {false, -30, "e7e5", {"e7e5"}},
      {false, 30, "g1f3", {"g1f3"}},  {false, -40, "b8c6", {"b8c6", "f1b5", "a7a6"}},
      {false, 900, "f3h4", {"f3h4"}}, {false, -900, "g7g5", {"g7g5"}},
  };
  const Judgement j = judgeGame(g, results);
  ASSERT_EQ(j.marks.size(), 5u);
  EXPECT_EQ(j.marks[3], Mark::BLUNDER);
  EXPECT_EQ(j.black.blunders, 1);
  EXPECT_EQ(j.white.blunders + j.white.mistakes + j.white.inaccuracies, 0);
  ASSERT_EQ(j.betterLines[3], (std::vector<std::string>{"Nc6", "Bb5", "a6"}));

  WriteOptions o;
  o.annotator = "vestral test";
  const std::string text = writeGame(g, j, o);
  std::istringstream lines(text);
  std::string line, flat;
  while (std::getline(lines, line)) {
    EXPECT_LE(line.size(), 79u) << line;
    flat += line + " ";
  }
  EXPECT_NE(text.find("[Annotator \"vestral test\"]"), std::string::npos) << text;
  EXPECT_NE(flat.find("2... Qh4 $4 {[%eval 9.00]} {Blunder. Nc6 was best.} (2... d6) (2... Nc6 3. Bb5 a6)"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("{old comment}"), std::string::npos) << text;

  const std::vector<ReadOutcome> back = readAll(text);
  ASSERT_EQ(back.size(), 1u);
  ASSERT_TRUE(back[0].ok) << back[0].error;
  EXPECT_EQ(sans(back[0].game), sans(g));
  EXPECT_EQ(back[0].game.plies[3].nags, std::vector<int>{4});
  EXPECT_EQ(back[0].game.tag("White"), "A");

  o.strip = true;
  const std::string stripped = writeGame(g, j, o);
  EXPECT_EQ(stripped.find("old comment"), std::string::npos) << stripped;
  EXPECT_EQ(stripped.find("d6"), std::string::npos) << stripped;
}
