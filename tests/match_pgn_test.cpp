// The match runner's PGN text: the seven tags first and in order, the set-up
// tags of an opening, move numbers when black moves first, escaped tag
// values, comments without braces, and lines that fit in 79 columns.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tools/match/match.h"

using namespace match;

TEST(MatchPgnTest, TagsMovesAndWrapping) {
  PgnGame g;
  g.event = "soak \"one\"";
  g.site = "here";
  g.date = "2024.01.02";
  g.round = 7;
  g.white = "Alpha";
  g.black = "Beta";
  g.timeControl = "1+0.01";
  g.result = "0-1";
  g.termination = "time forfeit";
  g.reason = "White loses on time {sic}";
  g.fen = "4k3/8/8/8/8/8/4P3/4K3 b - - 0 12";
  g.startFullmove = 12;
  g.blackStarted = true;
  for (int i = 0; i < 40; ++i) {
    g.sans.push_back(i % 2 ? "Ke2" : "Kd7");
    g.comments.push_back("+0.10/9 0.050s");
  }
  const std::string text = pgnText(g);
  const std::string expectedTags =
      "[Event \"soak \\\"one\\\"\"]\n[Site \"here\"]\n[Date \"2024.01.02\"]\n[Round \"7\"]\n[White "
      "\"Alpha\"]\n"
      "[Black \"Beta\"]\n[Result \"0-1\"]\n[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/4P3/4K3 b - - 0 12\"]\n"
      "[TimeControl \"1+0.01\"]\n[Termination \"time forfeit\"]\n[PlyCount \"40\"]\n\n";
  ASSERT_EQ(text.substr(0, expectedTags.size()), expectedTags);
  const std::string moves = text.substr(expectedTags.size());
  EXPECT_EQ(moves.rfind("12... Kd7 {+0.10/9 0.050s} 13. Ke2", 0), 0u) << moves;
  EXPECT_NE(moves.find("31. Ke2"), std::string::npos);
  EXPECT_NE(moves.find("{White loses on time (sic)} 0-1\n\n"), std::string::npos);
  std::istringstream lines(moves);
  std::string line;
  while (std::getline(lines, line)) EXPECT_LE(line.size(), 79u) << line;
  // Without an opening there are no set-up tags and white's moves come first.
  g.fen.clear();
  g.blackStarted = false;
  g.startFullmove = 1;
  const std::string plain = pgnText(g);
  EXPECT_EQ(plain.find("[FEN"), std::string::npos);
  EXPECT_EQ(plain.find("[SetUp"), std::string::npos);
  EXPECT_NE(plain.find("\n\n1. Kd7 {+0.10/9 0.050s} Ke2"), std::string::npos);
  EXPECT_EQ(resultText(Result::DRAW), "1/2-1/2");
  EXPECT_EQ(resultText(Result::NONE), "*");
}
