// The match runner's game keeper: mate, stalemate, repetition, the
// fifty-move rule and dead material end the game with the right result;
// move replies are classed as legal, illegal or malformed; SAN and FEN text;
// the position commands of a long game.
#include <algorithm>
#include <string>
#include <vector>

#include "engine_test_util.h"
#include "tools/match/match.h"

using namespace match;

namespace {

class MatchRulesTest : public ::testing::Test {
 protected:
  void SetUp() override { enginetest::ensureEngine(); }

  // Sets the FEN up; the test fails when it is rejected.
  void start(const std::string& fen) { ASSERT_TRUE(startGame(game, fen)) << fen; }

  // Plays legal moves, returning the SAN of the last one.
  std::string play(const std::vector<std::string>& moves) {
    std::string san;
    for (const std::string& m : moves) {
      EXPECT_EQ(gameEnding(game).result, Result::NONE) << "before " << m;
      EXPECT_EQ(playMove(game, m, &san), MoveCheck::LEGAL) << m;
    }
    return san;
  }

  GameState game;
};

}  // namespace

TEST_F(MatchRulesTest, FoolsMateIsWonByBlack) {
  start(START_FEN);
  EXPECT_TRUE(game.fromStartPosition);
  EXPECT_EQ(play({"f2f3", "e7e5", "g2g4", "d8h4"}), "Qh4#");
  const Ending e = gameEnding(game);
  EXPECT_EQ(e.result, Result::BLACK_WINS);
  EXPECT_EQ(e.reason, "Black mates");
  EXPECT_EQ(e.termination, "normal");
  EXPECT_EQ(legalMoveCount(), 0);
}

TEST_F(MatchRulesTest, MateOnTheHundredthPlyBeatsTheFiftyMoveRule) {
  start("7k/R7/6K1/8/8/8/8/8 w - - 99 80");
  EXPECT_EQ(play({"a7a8"}), "Ra8#");
  EXPECT_EQ(game.halfmoveClock, 100);
  EXPECT_EQ(gameEnding(game).result, Result::WHITE_WINS);
}

TEST_F(MatchRulesTest, StalemateIsADraw) {
  start("7k/8/4Q1K1/8/8/8/8/8 w - - 0 1");
  EXPECT_EQ(play({"e6f7"}), "Qf7");
  const Ending e = gameEnding(game);
  EXPECT_EQ(e.result, Result::DRAW);
  EXPECT_EQ(e.reason, "Stalemate");
}

TEST_F(MatchRulesTest, ThirdOccurrenceOfAPositionIsADraw) {
  start(START_FEN);
  play({"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1"});
  // The start position has been on the board twice; the next move brings
  // it a third time.
  EXPECT_EQ(gameEnding(game).result, Result::NONE);
  play({"f6g8"});
  const Ending e = gameEnding(game);
  EXPECT_EQ(e.result, Result::DRAW);
  EXPECT_EQ(e.reason, "Threefold repetition");
}

TEST_F(MatchRulesTest, RepetitionCountsOnlySinceTheLastIrreversibleMove) {
  start(START_FEN);
  play({"g1f3", "g8f6", "f3g1", "f6g8", "e2e4", "e7e5", "g1f3", "g8f6", "f3g1", "f6g8"});
  // The position after 1.e4 e5 has occurred twice; the positions before
  // the pawn moves can never come back.
  EXPECT_EQ(gameEnding(game).result, Result::NONE);
  play({"g1f3", "g8f6", "f3g1", "f6g8"});
  EXPECT_EQ(gameEnding(game).reason, "Threefold repetition");
}

TEST_F(MatchRulesTest, FiftyMoveRuleAfterAHundredQuietPlies) {
  start("8/8/8/4k3/8/8/8/R3K3 w - - 98 80");
  play({"a1a2"});
  EXPECT_EQ(gameEnding(game).result, Result::NONE);
  play({"e5e4"});
  const Ending e = gameEnding(game);
  EXPECT_EQ(e.result, Result::DRAW);
  EXPECT_EQ(e.reason, "Fifty-move rule");
}

TEST_F(MatchRulesTest, CaptureAndPawnMoveResetTheFiftyMoveCount) {
  start("8/8/3p4/4k3/8/8/P7/R3K3 w - - 90 80");
  play({"a2a3"});
  EXPECT_EQ(game.halfmoveClock, 0);
  play({"e5d5", "a1d1", "d5c5", "d1d6"});
  EXPECT_EQ(game.halfmoveClock, 0);
  play({"c5b5"});
  EXPECT_EQ(game.halfmoveClock, 1);
}

TEST_F(MatchRulesTest, DeadMaterialIsADraw) {
  const char* dead[] = {"8/8/4k3/8/8/3K4/8/8 w - - 0 1", "8/8/4k3/8/8/3K4/8/5B2 w - - 0 1",
                        "8/8/4k3/8/8/3K4/8/6N1 b - - 0 1",
                        // Bishops on squares of one colour only, on both sides.
                        "8/8/2b1k3/8/8/3K4/8/5B2 w - - 0 1"};
  for (const char* fen : dead) {
    start(fen);
    EXPECT_EQ(gameEnding(game).reason, "Insufficient material") << fen;
  }
  const char* alive[] = {"8/8/3bk3/8/8/3K4/8/5B2 w - - 0 1",  // opposite colours
                         "8/8/4k3/8/8/3K4/8/5NN1 w - - 0 1", "8/8/4k3/8/8/3K4/7P/8 w - - 0 1",
                         "8/8/4k3/8/8/3K4/8/4NB2 w - - 0 1"};
  for (const char* fen : alive) {
    start(fen);
    EXPECT_EQ(gameEnding(game).result, Result::NONE) << fen;
  }
  // A capture that leaves bare kings ends the game.
  start("8/8/4k3/8/3r4/3K4/8/8 w - - 0 1");
  EXPECT_EQ(play({"d3d4"}), "Kxd4");
  EXPECT_EQ(gameEnding(game).reason, "Insufficient material");
}

TEST_F(MatchRulesTest, MalformedRepliesAreNotMoves) {
  for (const char* text :
       {"", "NULL", "(none)", "0000", "e2e", "e2e4x", "e7e8Q", "e9e4", "i2i4", "e2-e4", "e2e4 "})
    EXPECT_FALSE(isMoveText(text)) << text;
  for (const char* text : {"e2e4", "a7a8q", "h2h1n", "e1g1"}) EXPECT_TRUE(isMoveText(text)) << text;
  start(START_FEN);
  EXPECT_EQ(playMove(game, "NULL", nullptr), MoveCheck::MALFORMED);
  EXPECT_EQ(playMove(game, "", nullptr), MoveCheck::MALFORMED);
  EXPECT_TRUE(game.moves.empty());
}

TEST_F(MatchRulesTest, IllegalMovesAreRejectedAndNotPlayed) {
  start(START_FEN);
  for (const char* text : {"e2e5", "e7e5", "e1g1", "g1g3", "a1a3", "e2e4q", "d1h5"})
    EXPECT_EQ(playMove(game, text, nullptr), MoveCheck::ILLEGAL) << text;
  EXPECT_EQ(game.keys.size(), 1u);
  // A pinned man, a king walking into check, a move that ignores a check.
  start("4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1");
  EXPECT_EQ(playMove(game, "e2d3", nullptr), MoveCheck::ILLEGAL);
  EXPECT_EQ(playMove(game, "e1e2", nullptr), MoveCheck::ILLEGAL);
  EXPECT_EQ(playMove(game, "e1f2", nullptr), MoveCheck::LEGAL);
  start("4k3/8/8/8/8/8/r7/4K2N w - - 0 1");
  EXPECT_EQ(playMove(game, "h1g3", nullptr), MoveCheck::LEGAL);
  start("4k3/8/8/8/8/8/8/r3K2N w - - 0 1");
  EXPECT_EQ(playMove(game, "h1g3", nullptr), MoveCheck::ILLEGAL);
  // Castling through an attacked square; promotion without its letter.
  start("4k3/8/8/8/8/8/5r2/4K2R w K - 0 1");
  EXPECT_EQ(playMove(game, "e1g1", nullptr), MoveCheck::ILLEGAL);
  start("4k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
  EXPECT_EQ(playMove(game, "b7b8", nullptr), MoveCheck::ILLEGAL);
  std::string san;
  EXPECT_EQ(playMove(game, "b7b8q", &san), MoveCheck::LEGAL);
  EXPECT_EQ(san, "b8=Q+");
}

TEST_F(MatchRulesTest, SanTexts) {
  std::string san;
  start("r3k3/8/8/3pP3/8/R7/8/RN2K1N1 w q d6 0 1");
  EXPECT_EQ(playMove(game, "e5d6", &san), MoveCheck::LEGAL);
  EXPECT_EQ(san, "exd6");
  EXPECT_EQ(playMove(game, "e8c8", &san), MoveCheck::LEGAL);
  EXPECT_EQ(san, "O-O-O");
  EXPECT_EQ(playMove(game, "a3a2", &san), MoveCheck::LEGAL);
  EXPECT_EQ(san, "R3a2");
  start("4k3/8/8/8/8/8/8/1N2KN2 w - - 0 1");
  EXPECT_EQ(playMove(game, "f1d2", &san), MoveCheck::LEGAL);
  EXPECT_EQ(san, "Nfd2");
  start("8/7k/8/8/Q7/8/8/Q2QK3 w - - 0 1");
  EXPECT_EQ(playMove(game, "a1d4", &san), MoveCheck::LEGAL);
  EXPECT_EQ(san, "Qa1d4");
}

TEST_F(MatchRulesTest, FenTextAndOpeningLines) {
  EXPECT_EQ(normalizeFen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - c0 \"x\";"),
            "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
  EXPECT_EQ(normalizeFen("8/8/8/8/8/8/8/K6k w - - 12 40"), "8/8/8/8/8/8/8/K6k w - - 12 40");
  EXPECT_EQ(normalizeFen("8/8/8 w"), "");
  start("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
  EXPECT_EQ(currentFen(game), "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
  play({"f1b5", "a7a6", "e1g1"});
  EXPECT_EQ(currentFen(game), "r1bqkbnr/1ppp1ppp/p1n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQ1RK1 b kq - 1 4");
  // A position the set-up check rejects (no kings) is refused; its
  // diagnostic does not end the program.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(startGame(game, "8/8/8/8/8/8/8/8 w - - 0 1"));
  EXPECT_NE(testing::internal::GetCapturedStdout().find("NYET"), std::string::npos);
  start("8/8/4k3/8/8/3K4/8/5R2 w - - 0 1");
  EXPECT_FALSE(hasBareKing(true));
  EXPECT_TRUE(hasBareKing(false));
}

// A PV that goes on after a move ending the game by threefold repetition
// or the fifty-move rule is flagged (the game's history counts); one that
// stops at that move, or never reaches such a position, is not.
TEST_F(MatchRulesTest, PvPastTheGamesEnd) {
  struct Case {
    const char* fen;
    std::vector<std::string> history, pv;
    PvOverrun expected;
  };
  const std::vector<std::string> dance = {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1"};
  const Case cases[] = {
      {START_FEN, dance, {"f6g8", "g1f3"}, PvOverrun::THREEFOLD},
      {START_FEN, dance, {"f6g8"}, PvOverrun::NONE},
      {START_FEN, dance, {"e7e5", "g1f3"}, PvOverrun::NONE},
      {"8/8/4k3/8/8/4K3/8/R7 w - - 98 60", {}, {"a1a2", "e6d6", "e3d3"}, PvOverrun::FIFTY_MOVE},
      {"8/8/4k3/8/8/4K3/8/R7 w - - 98 60", {}, {"a1a2", "e6d6"}, PvOverrun::NONE},
      // The capture sets the count back.
      {"8/8/4k3/8/8/4K3/p7/R7 w - - 98 60", {}, {"a1a2", "e6d6", "e3d3"}, PvOverrun::NONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pv.front());
    start(c.fen);
    play(c.history);
    const uint64_t key = currentState->key;
    EXPECT_EQ(pvOverrun(game, c.pv), c.expected);
    EXPECT_EQ(currentState->key, key);  // the board as found
  }
}

// The position commands of a 14,000-ply game of knight moves: the whole
// move list while it fits in a line, then a recent position with the last
// 100 to 149 plies; every line within the limit and each setting up the
// game's position.
TEST_F(MatchRulesTest, PositionLinesOfALongGameStayShort) {
  start(START_FEN);
  PositionLine line(true, START_FEN);
  line.anchor(currentFen(game));
  EXPECT_EQ(line.text(), "position startpos");
  const char* const cycle[] = {"g1f3", "g8f6", "f3g1", "f6g8", "b1c3", "b8c6", "c3b1", "c6b8"};
  std::vector<std::pair<size_t, std::string>> samples;
  std::string whole = "position startpos moves";
  bool shortened = false;
  for (size_t n = 1; n <= 14000; ++n) {
    const std::string move = cycle[(n - 1) % 8];
    ASSERT_EQ(playMove(game, move, nullptr), MoveCheck::LEGAL) << n;
    line.add(move);
    if (line.wantsAnchor()) line.anchor(currentFen(game));
    ASSERT_LE(line.text().size(), PositionLine::LONG_LINE) << n;
    whole += " " + move;
    const bool first = !shortened && line.text() != whole;
    if (first) {
      shortened = true;
      EXPECT_GT(whole.size(), PositionLine::LONG_LINE) << n;
      EXPECT_EQ(line.text().rfind("position fen ", 0), 0u) << line.text();
    }
    if (n == 3) {
      EXPECT_EQ(line.text(), "position startpos moves g1f3 g8f6 f3g1");
    }
    if (first || n % 997 == 0 || n == 14000) samples.emplace_back(n, line.text());
  }
  EXPECT_TRUE(shortened);
  for (const auto& [n, text] : samples) {
    SCOPED_TRACE(n);
    const size_t moves = text.find(" moves ");
    if (text.rfind("position fen ", 0) == 0) {
      ASSERT_NE(moves, std::string::npos);
      const std::string tail = text.substr(moves + 7);
      const size_t count = size_t(std::count(tail.begin(), tail.end(), ' ') + 1);
      EXPECT_GE(count, PositionLine::RECENT_PLIES);
      EXPECT_LT(count, PositionLine::RECENT_PLIES + PositionLine::ANCHOR_PLIES);
    }
    positionCommand(text.c_str() + 9);
    EXPECT_EQ(currentState->key, game.keys[n]);
  }
}
