// The tools' child processes (tools/system/) with the real programs: the
// end of input reaches each of two children, lines come with a deadline,
// a child's ending is told as it was, and a program's arguments arrive as
// they were given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine_lines.h"
#include "tools/system/system.h"

namespace {

using enginetest::ANSWER_TIMEOUT_MS;

sys::Clock::time_point in(int ms) { return sys::Clock::now() + std::chrono::milliseconds(ms); }

// Closing the first child's input ends it while a second one started after
// it runs on: the second must not hold the first one's pipe open.
TEST(ChildProcess, EndOfInputReachesEachOfTwoChildren) {
  sys::ignoreBrokenPipes();
  sys::ChildProcess first, second;
  ASSERT_TRUE(sys::startProgram(first, {VESTRAL_BINARY}, 2));
  ASSERT_TRUE(sys::startProgram(second, {VESTRAL_BINARY}, 2));
  sys::closeInput(first);
  EXPECT_TRUE(sys::waitForExit(first, ANSWER_TIMEOUT_MS));
  EXPECT_EQ(sys::exitCode(first), 1);  // the engine's end at the end of its input
  EXPECT_FALSE(sys::waitForExit(second, 0));
  sys::stopProcess(second, true);
  EXPECT_EQ(sys::exitText(second), "exit status 1");
  sys::stopProcess(first, false);
}

// A line comes once it is complete; a silent child runs into the deadline;
// a diagnostic is remembered and the end of the output is told as such.
TEST(ChildProcess, LinesWithADeadlineAndTheDiagnostic) {
  sys::ignoreBrokenPipes();
  sys::ChildProcess c;
  ASSERT_TRUE(sys::startProgram(c, {VESTRAL_BINARY}, 2));
  std::string line;
  ASSERT_EQ(sys::readLine(c, in(ANSWER_TIMEOUT_MS), line), sys::ReadStatus::LINE);
  EXPECT_EQ(line, "VESTRAL 0.080a");
  EXPECT_EQ(sys::readLine(c, in(50), line), sys::ReadStatus::TIMEOUT);
  ASSERT_TRUE(sys::sendLine(c, "position fen bad"));
  ASSERT_EQ(sys::readLine(c, in(ANSWER_TIMEOUT_MS), line), sys::ReadStatus::LINE);
  EXPECT_EQ(line.rfind("NYET", 0), 0u) << line;
  EXPECT_EQ(c.lastNyet, line);
  EXPECT_EQ(sys::readLine(c, in(ANSWER_TIMEOUT_MS), line), sys::ReadStatus::END);
  EXPECT_EQ(sys::exitText(c), "exit status 1");
  EXPECT_FALSE(sys::sendLine(c, "isready"));  // fails, and does not end the test
  sys::stopProcess(c, false);
}

// A kill ends a child in the middle of a search, and says so; a child never
// started is told as such and stopped without harm.
TEST(ChildProcess, KillEndsASearchingChild) {
  sys::ChildProcess c;
  ASSERT_TRUE(sys::startProgram(c, {VESTRAL_BINARY}, 2));
  ASSERT_TRUE(sys::sendLine(c, "go infinite"));
  std::string line;
  do ASSERT_EQ(sys::readLine(c, in(ANSWER_TIMEOUT_MS), line), sys::ReadStatus::LINE);
  while (line.rfind("info ", 0) != 0);
  EXPECT_GT(sys::memoryKb(c, false), 0);
  sys::killProcess(c);
  EXPECT_FALSE(c.running);
#ifdef _WIN32
  EXPECT_EQ(sys::exitCode(c), 255);
  EXPECT_EQ(sys::exitText(c), "exit status 255");
#else
  EXPECT_EQ(sys::exitCode(c), -1);
  EXPECT_EQ(sys::exitText(c), "killed by signal 9");
#endif
  sys::ChildProcess never;
  sys::stopProcess(never, true);
  EXPECT_EQ(sys::exitText(never), "not started");
}

// Each word reaches the program as it was, whatever quotes, backslashes and
// spaces it holds: the FEN's spaces stay in its word, and the show command
// names the move text it cannot read.
TEST(ChildProcess, ArgumentsArriveAsGiven) {
  const char* const fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
  for (const std::string word : {"a\"b\\", "c\\\\\"d", "g\\", "\"", "\\\\", "'$x'"})
    EXPECT_EQ(enginetest::programOutput(VESTRAL_TOOLS_BINARY, {"show", fen, word}), "NYET: " + word + "\n")
        << word;
}

}  // namespace
