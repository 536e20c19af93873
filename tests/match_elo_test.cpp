// The match runner's score arithmetic: the Elo difference of a score and
// its 95% interval from the spread of the game results.
#include <gtest/gtest.h>
#include <unistd.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include <cmath>
#include <string>
#include <vector>

#include "tools/match/match.h"

using namespace match;

// At a score of 0.5 the interval is symmetric in Elo, because swapping a score s for 1 - s only
// flips the sign of the logarithm.
TEST(MatchEloTest, EvenScoreIsNoDifference) {
  const EloEstimate e = estimateElo(30, 40, 30);
  EXPECT_DOUBLE_EQ(e.score, 0.5);
  EXPECT_NEAR(e.elo, 0.0, 1e-9);
  // Per game variance (30 * 0.25 + 30 * 0.25) / 100 = 0.15; standard error
  // sqrt(0.15 / 100); the interval is the score +- 1.96 of it in Elo.
  const double margin = 1.959964 * std::sqrt(0.15 / 100);
  EXPECT_NEAR(e.high, -400 * std::log10(1 / (0.5 + margin) - 1), 1e-9);
  EXPECT_NEAR(e.low, -e.high, 1e-9);
  // The margin is about 0.0759, so the upper score 0.5759 gives 400 * log10(0.5759 / 0.4241),
  // about 53.2.
  EXPECT_NEAR(e.high, 53.2, 0.1);
}

TEST(MatchEloTest, KnownScores) {
  EXPECT_NEAR(eloFromScore(0.75), 400 * std::log10(3.0), 1e-9);  // 190.8
  EXPECT_NEAR(eloFromScore(0.64), 100.0, 0.1);
  // 60 wins and 20 draws in 100 games score (60 + 10) / 100 = 0.7, and 400 * log10(0.7 / 0.3) is
  // about 147.2.
  const EloEstimate e = estimateElo(60, 20, 20);
  EXPECT_DOUBLE_EQ(e.score, 0.7);
  EXPECT_NEAR(e.elo, 147.2, 0.1);
  EXPECT_LT(e.low, e.elo);
  EXPECT_GT(e.high, e.elo);
  // Swapping wins and losses mirrors everything.
  const EloEstimate m = estimateElo(20, 20, 60);
  EXPECT_NEAR(m.elo, -e.elo, 1e-9);
  // Negation reverses order, so each bound mirrors the opposite one.
  EXPECT_NEAR(m.low, -e.high, 1e-9);
  EXPECT_NEAR(m.high, -e.low, 1e-9);
}

TEST(MatchEloTest, AllDrawsHaveNoSpread) {
  // Every game equals the mean of 0.5, so the variance is zero and both bounds fall on the
  // estimate.
  const EloEstimate e = estimateElo(0, 12, 0);
  EXPECT_NEAR(e.elo, 0.0, 1e-9);
  EXPECT_NEAR(e.low, 0.0, 1e-9);
  EXPECT_NEAR(e.high, 0.0, 1e-9);
}

TEST(MatchEloTest, ClearScoresAreInfinite) {
  EXPECT_TRUE(std::isinf(estimateElo(5, 0, 0).elo));
  EXPECT_GT(estimateElo(5, 0, 0).elo, 0);
  EXPECT_LT(estimateElo(0, 0, 5).elo, 0);
  // Three wins and a loss: the upper end of the interval passes a score of 1.
  const EloEstimate e = estimateElo(3, 0, 1);
  EXPECT_TRUE(std::isinf(e.high));
  // Score 0.75, variance 0.1875 and four games give a margin of about 0.424; the lower score 0.326
  // is still finite in Elo.
  EXPECT_NEAR(e.low, -126.5, 0.1);
  EXPECT_EQ(eloText(e.high), "+inf");
  EXPECT_EQ(eloText(-e.high), "-inf");
  EXPECT_EQ(eloText(190.849), "+190.8");
  EXPECT_EQ(eloText(-5.04), "-5.0");
  // With no games the score must be 0, not the NaN of 0 / 0.
  EXPECT_EQ(estimateElo(0, 0, 0).score, 0.0);
}

TEST(MatchEloTest, RecordsSurviveThePipeFraming) {
  GameRecord r;
  r.round = 17;
  r.engine1White = false;
  r.result = Result::BLACK_WINS;
  r.reason = "White plays the illegal move e2e5";
  r.fault = Fault::ILLEGAL_MOVE;
  r.faultEngine = 1;
  r.starved = true;
  r.plies = 33;
  r.pvThreefold[1] = 4;
  r.pvFiftyMove[0] = 9;
  r.whiteName = "Alpha";
  r.blackName = "B b";
  r.pgn = "[Event \"x\"]\n\n1. e4 {\n} 0-1\n";
  int fds[2];
#ifdef _WIN32
  ASSERT_EQ(_pipe(fds, 1 << 16, _O_BINARY), 0);
#else
  ASSERT_EQ(pipe(fds), 0);
#endif
  ASSERT_TRUE(writeRecord(fds[1], r));
  ASSERT_TRUE(writeRecord(fds[1], r));
  close(fds[1]);
  std::string buffer;
  char chunk[7];
  ssize_t n;
  int decoded = 0;
  GameRecord d;
  while ((n = read(fds[0], chunk, sizeof chunk)) > 0) {
    buffer.append(chunk, size_t(n));
    while (decodeRecord(buffer, d)) {
      ++decoded;
      EXPECT_EQ(d.round, 17);
      EXPECT_FALSE(d.engine1White);
      EXPECT_EQ(d.result, Result::BLACK_WINS);
      EXPECT_EQ(d.fault, Fault::ILLEGAL_MOVE);
      EXPECT_EQ(d.faultEngine, 1);
      EXPECT_TRUE(d.starved);
      EXPECT_EQ(d.plies, 33);
      EXPECT_EQ(d.pvThreefold[0], 0);
      EXPECT_EQ(d.pvThreefold[1], 4);
      EXPECT_EQ(d.pvFiftyMove[0], 9);
      EXPECT_EQ(d.pvFiftyMove[1], 0);
      EXPECT_EQ(d.reason, r.reason);
      EXPECT_EQ(d.blackName, "B b");
      EXPECT_EQ(d.pgn, r.pgn);
      EXPECT_TRUE(d.log.empty());
    }
  }
  close(fds[0]);
  EXPECT_EQ(decoded, 2);
  EXPECT_TRUE(buffer.empty());
}

// The lists a worker started anew is sent (its arguments, the openings):
// nothing is taken from the buffer until a list is whole, then exactly the
// list, whatever its strings hold.
TEST(MatchEloTest, StringListsSurviveTheFraming) {
  const std::vector<std::string> lists[] = {
      {"--engine1", "\"C:\\Program Files\\e.exe\" -x", "", "two\nlines", "S 1 5"}, {}, {"x"}};
  std::string text;
  for (const auto& list : lists) text += encodeStrings(list);
  text += "g 1\n";
  std::string buffer;
  std::vector<std::string> got;
  size_t decoded = 0;
  for (char c : text) {
    buffer += c;
    const std::string before = buffer;
    if (decoded < 3 && decodeStrings(buffer, got)) {
      EXPECT_EQ(got, lists[decoded]) << decoded;
      ++decoded;
    } else {
      EXPECT_EQ(buffer, before);
    }
  }
  EXPECT_EQ(decoded, 3u);
  EXPECT_EQ(buffer, "g 1\n");
  // A line that is no list is not taken for one.
  for (const char* text : {"g 1\n", "S\n", "S 2 1\nab", "S x\n"}) {
    std::string other = text;
    EXPECT_FALSE(decodeStrings(other, got)) << text;
    EXPECT_EQ(other, text);
  }
}
