// The bench node count is the engine's signature: a fixed-depth search from
// a fresh start is fully determined by the position, so any change of the
// count is a change of the engine's behaviour. Update the recorded number
// only in a commit that says why the behaviour changed.
#include <gtest/gtest.h>

#include <string>

#include "tests/engine_lines.h"

namespace {

constexpr int SIGNATURE_DEPTH = 8;
constexpr const char* SIGNATURE_NODES = "986072";

std::string runBench(int depth) {
  return enginetest::programOutput(VESTRAL_TOOLS_BINARY, {"bench", std::to_string(depth)});
}

TEST(BenchSignature, NodeCountAtTheTestDepth) {
  const std::string output = runBench(SIGNATURE_DEPTH);
  const size_t at = output.find("Nodes searched  : ");
  ASSERT_NE(at, std::string::npos) << output;
  const std::string nodes = output.substr(at + 18, output.find('\n', at) - at - 18);
  EXPECT_EQ(nodes, SIGNATURE_NODES);
  EXPECT_NE(output.find("Total time (ms) : "), std::string::npos);
  EXPECT_NE(output.find("Nodes/second    : "), std::string::npos);
  // The searches' own lines are muted: nothing but the benchmark's.
  EXPECT_EQ(output.find("info "), std::string::npos) << output;
  EXPECT_EQ(output.find("\nbestmove"), std::string::npos) << output;
}

// The memory walk that tells whether the machine is quiet enough to time:
// one line with the size and the time per step, and nothing but a message
// on standard error for a size it cannot take.
TEST(BenchSignature, MemoryWalkReportsItsLatency) {
  const std::string output = enginetest::programOutput(VESTRAL_TOOLS_BINARY, {"memwalk", "1"});
  EXPECT_EQ(output.rfind("memwalk: 1 MB, ", 0), 0u) << output;
  EXPECT_NE(output.find(" ns per step\n"), std::string::npos) << output;
  for (const char* bad : {"0", "1025", "4x", ""})
    EXPECT_EQ(enginetest::programOutput(VESTRAL_TOOLS_BINARY, {"memwalk", bad}), "") << bad;
}

}  // namespace
