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
#include "review/review.h"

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
      {"coordinate moves, a promotion among them",
       "[FEN \"4k3/P7/8/8/8/8/8/4K1N1 w - - 0 1\"]\n\n1. g1f3 e8d7 2. a7a8q *\n",
       {"Nf3 Kd7 a8=Q"}},
      {"coordinate moves and castling",
       "[Variant \"Standard\"]\n\n1. g1f3 g8f6 2. g2g3 g7g6 3. f1g2 f8g7 4. e1g1 e8g8 *\n",
       {"Nf3 Nf6 g3 g6 Bg2 Bg7 O-O O-O"}},
      {"null moves in both forms", "1. e4 -- 2. d4 Z0 3. c4 e5 *\n", {"e4 -- d4 -- c4 e5"}},
      {"a null move while in check",
       "1. e4 f6 2. Qh5+ -- *\n",
       {"error: game 1: move 2... --: a null move while in check"}},
      {"variants refused by name, Chess960 in words",
       "[Variant \"Three-check\"]\n\n1. e4 *\n\n[Variant \"chess 960\"]\n\n1. e4 *\n\n"
       "[Variant \"Fischerandom\"]\n\n1. e4 *\n\n"
       "[FEN \"bqnbrkrn/pppppppp/8/8/8/8/PPPPPPPP/BQNBRKRN w GEge - 0 1\"]\n\n1. e4 *\n\n"
       "[FEN \"bqnbrkrn/pppppppp/8/8/8/8/PPPPPPPP/BQNBRKRN w KQkq - 0 1\"]\n\n1. e4 *\n\n"
       "[Variant \"chess\"]\n\n1. e4 *\n\n[Variant \"From Position\"]\n[FEN \"4k3/8/8/8/8/8/4P3/4K3 w - - 0 "
       "1\"]"
       "\n\n1. e4 *\n",
       {"error: game 1: variant Three-check is not supported",
        "error: game 2: Chess960 games are not supported", "error: game 3: Chess960 games are not supported",
        "error: game 4: Chess960 games are not supported", "error: game 5: Chess960 games are not supported",
        "e4", "e4"}},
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

// The position after a null move: the same men, the other side to move, no
// en passant square, the counters on; and the moves after it from there.
TEST(AnnotateReader, ANullMoveLeavesThePositionToTheOtherSide) {
  const std::vector<ReadOutcome> games = readAll("1. e4 -- 2. d4 c5 3. -- cxd4 *\n");
  ASSERT_EQ(games.size(), 1u);
  ASSERT_TRUE(games[0].ok) << games[0].error;
  const Game& g = games[0].game;
  EXPECT_EQ(sans(g), "e4 -- d4 c5 -- cxd4");
  EXPECT_EQ(g.plies[1].nullFen, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 1 2");
  EXPECT_EQ(g.plies[4].nullFen, "rnbqkbnr/pp1ppppp/8/2p5/3PP3/8/PPP2PPP/RNBQKBNR b KQkq - 1 3");
  EXPECT_EQ(fenAfter(g, 6), "rnbqkbnr/pp1ppppp/8/8/3pP3/8/PPP2PPP/RNBQKBNR w KQkq - 0 4");
  EXPECT_EQ(g.anchorFens, (std::vector<std::string>{START_FEN, g.plies[1].nullFen, g.plies[4].nullFen}));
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

// The source as the writer would copy it: the preamble, then each move with
// its NAGs and the tokens after it.
static std::string sourceText(const Game& g) {
  std::string s;
  const auto tokens = [&s](const std::vector<Token>& list) {
    for (const Token& t : list) s += t.kind == TokenKind::COMMENT ? " {" + t.text + "}" : " " + t.text;
  };
  tokens(g.preamble);
  for (const Ply& p : g.plies) {
    s += " " + p.san;
    for (int nag : p.nags) s += " $" + std::to_string(nag);
    tokens(p.following);
  }
  return s.empty() ? s : s.substr(1);
}

// What an earlier analysis wrote (scores, marks, the summary, the mark
// comments and their better lines, from this annotator or a lichess export)
// is taken out; clocks, the players' comments, NAGs and variations stay.
TEST(AnnotateReader, DropsWhatAnEarlierAnalysisWrote) {
  const struct {
    const char* name;
    std::string text, kept;
  } cases[] = {
      {"this annotator's output",
       "[Annotator \"VESTRAL, depth 5\"]\n\n{VESTRAL, depth 5. White: accuracy 64.6, inaccuracies 0, "
       "mistakes 0,\n"
       "blunders 1; Black: accuracy 98.3, inaccuracies 0, mistakes 0, blunders 0} {my intro} 1. e4\n"
       "{[%eval 0.03]} {[%clk 0:05:00]} 1... e5 {[%eval 0.16]} 2. Qh5 {[%eval -0.36]} (2. Nf3 {book})\n"
       "2... Nc6 {[%eval -0.43]} 3. Qxe5+ $4 $1 {[%eval -7.81]} {Blunder. Nc3 was best.} {oops} (3. Nc3\n"
       "{mine}) (3. Nc3 Nf6 4. Qg5) 3... Nxe5 {[%eval -7.84]} 0-1\n",
       "{my intro} e4 {[%clk 0:05:00]} e5 Qh5 ( 2. Nf3 {book} ) Nc6 Qxe5+ $1 {oops} ( 3. Nc3 {mine} ) Nxe5"},
      {"a lichess export",
       "[Event \"Rated blitz\"]\n\n1. e4 { [%eval 0.17] [%clk 0:05:00] } 1... e5 { [%eval 0.2] [%clk "
       "0:05:00] } "
       "2. Qh5?! { [%eval -0.5] [%clk 0:04:58] } { Inaccuracy. Nf3 was best. } ( 2. Nf3 Nc6 ) 2... Nc6?? "
       "{ [%eval #3] } { Blunder. g6 was best. } ( 2... g6 3. Qe2 ) 3. Bc4 { [%eval #2] } 0-1\n",
       "e4 {[%clk 0:05:00]} e5 {[%clk 0:05:00]} Qh5 {[%clk 0:04:58]} Nc6 Bc4"},
      {"a player's marks and words in a game without scores",
       "{White: accuracy of a sort} 1. e4? {Mistake. I should have known} (1. d4) 1... e5?! "
       "{Blunder. d4 was best.} (1... c5) *\n",
       "{White: accuracy of a sort} e4 $2 {Mistake. I should have known} ( 1. d4 ) e5 $6 ( 1... c5 )"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<ReadOutcome> games = readAll(c.text);
    ASSERT_EQ(games.size(), 1u);
    ASSERT_TRUE(games[0].ok) << games[0].error;
    EXPECT_EQ(sourceText(games[0].game), c.kept);
  }
}

TEST(AnnotateJudgement, WinningChancesAccuracyAndMarks) {
  EXPECT_DOUBLE_EQ(whiteWinPercent({false, 0}), 50);
  EXPECT_NEAR(whiteWinPercent({false, 100}, LICHESS_CURVE), 59.1026, 1e-3);
  EXPECT_NEAR(whiteWinPercent({false, -300}, LICHESS_CURVE), 24.8874, 1e-3);
  // vestral's own curve, the default, is steeper: its centipawns are smaller.
  EXPECT_NEAR(whiteWinPercent({false, 100}), 67.9179, 1e-3);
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
// move 3 and the engine preferred Nc6), written, and read back as the
// game it was.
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
  // What this run wrote reads back as an earlier analysis, taken out: the
  // source is the game's own again.
  EXPECT_EQ(sourceText(back[0].game), sourceText(g));
  EXPECT_EQ(back[0].game.tag("White"), "A");

  o.strip = true;
  const std::string stripped = writeGame(g, j, o);
  EXPECT_EQ(stripped.find("old comment"), std::string::npos) << stripped;
  EXPECT_EQ(stripped.find("d6"), std::string::npos) << stripped;
}
