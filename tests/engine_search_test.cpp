// The search driver in-process: the board comes back to the root however
// the search ends, the game history feeds the repetition list, and a search
// stopped before it scored any root move still names one.
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine_test_util.h"

using enginetest::ensureEngine;
using enginetest::runCapturing;

namespace {

std::vector<std::string> outputLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Sets the position and limits, then searches with input polling off.
std::vector<std::string> search(const std::string& position, const char* go) {
  ensureEngine();
  pollInputDuringSearch = 0;
  positionCommand(position.c_str());
  goCommand(go);
  const auto o = runCapturing([] { runSearch(); });
  pollInputDuringSearch = 1;
  EXPECT_FALSE(o.ended);
  return outputLines(o.output);
}

TEST(EngineSearch, BoardReturnsToTheRoot) {
  ensureEngine();
  positionCommand("startpos moves e2e4 e7e5 g1f3");
  const uint64_t key = currentState->key;
  const std::vector<uint8_t> squares(board.squares, board.squares + 64);
  const std::set<std::string> legal = enginetest::legalMoveTexts();

  for (const char* go : {"go depth 3", "go movetime 30", "go btime 200 wtime 200"}) {
    SCOPED_TRACE(go);
    const std::vector<std::string> lines = search("startpos moves e2e4 e7e5 g1f3", go);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.back().rfind("bestmove ", 0), 0u);
    EXPECT_EQ(legal.count(lines.back().substr(9)), 1u) << lines.back();
    EXPECT_EQ(currentState, &stateStack[1]);
    EXPECT_EQ(repetitionIndex, 3);
    EXPECT_EQ(currentState->key, key);
    EXPECT_EQ(std::vector<uint8_t>(board.squares, board.squares + 64), squares);
    EXPECT_EQ(board.side, BLACK);
    EXPECT_EQ(searching, 0);
    EXPECT_EQ(newGamePending, 0);
    EXPECT_EQ(lastSearchDepth, bestDepth);
    EXPECT_EQ(stateStack[0].key, 0u);
  }
  search("startpos moves e2e4 e7e5 g1f3", "go depth 3");
  EXPECT_EQ(bestDepth, 6);
}

// Without a clock a position of the game counts for a repetition only when
// it occurred twice before the root; with a clock every one counts.
TEST(EngineSearch, GameHistoryInTheRepetitionList) {
  const std::string game = "startpos moves g1f3 g8f6 f3g1 f6g8 g1f3";
  ensureEngine();
  positionCommand(game.c_str());
  std::vector<uint64_t> keys;
  for (int k = 0; k <= 5; ++k) keys.push_back(stateStack[k].key);

  search(game, "go depth 1");
  EXPECT_EQ(repetitionIndex, 5);
  const std::vector<uint64_t> thinned = {keys[0], 0, 0, 0, 0, keys[5]};
  EXPECT_EQ(std::vector<uint64_t>(repetitionList, repetitionList + 6), thinned);
  EXPECT_EQ(stateStack[1].move, 0);

  search(game, "go depth 1 wtime 60000 btime 60000");
  EXPECT_EQ(std::vector<uint64_t>(repetitionList, repetitionList + 6), keys);
  EXPECT_EQ(stateStack[1].move, makeMoveWord(G1, F3));
}

void abortAtOnce(int) { abortSearch(); }

// Many queens make the first root move's tree large enough that the abort
// at the 4096th white move comes before any root move is scored.
TEST(EngineSearch, EarlyAbortStillNamesAMove) {
  const std::string position = "fen qqqqqqqk/qqrrrrrr/8/8/8/8/QQRRRRRR/QQQQQQQK w - - 0 1";
  ensureEngine();
  positionCommand(position.c_str());
  const uint64_t key = currentState->key;
  const std::set<std::string> legal = enginetest::legalMoveTexts();

  periodicCheckHook = abortAtOnce;
  const std::vector<std::string> lines = search(position, "go depth 5");
  periodicCheckHook = periodicCheck;

  ASSERT_EQ(lines.size(), 2u) << "the abort came after a root move was scored";
  EXPECT_NE(lines[0].find(" score cp 0 depth 0 "), std::string::npos) << lines[0];
  ASSERT_NE(lines[1], "bestmove NULL");
  EXPECT_EQ(legal.count(lines[1].substr(9)), 1u) << lines[1];
  EXPECT_EQ(lines[1].substr(9), std::string(lines[0].substr(lines[0].find(" pv ") + 4), 0, 4));
  EXPECT_EQ(currentState->key, key);
  EXPECT_EQ(currentState, &stateStack[1]);
}

}  // namespace
