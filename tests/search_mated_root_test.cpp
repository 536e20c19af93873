// A search of a position whose side to move will be mated (or stalemated)
// next move reaches the deepest iteration at once: below the root, nodes
// without a legal move must not repeat their internal deepening searches
// level after level (that cost grows exponentially with the depth and
// makes no move, so it would not even notice "stop").
#include <gtest/gtest.h>

#include <string>

#include "tests/engine_lines.h"

namespace {

TEST(SearchMatedRoot, DeepIterationsStayCheap) {
  const char* const positions[] = {
      "7k/8/6QK/8/8/8/8/8 w - - 0 1",  // mate in one: every reply position is mate
      "4k3/8/8/8/8/8/8/QQQQKQQQ w - - 0 1",
  };
  for (const char* fen : positions) {
    enginetest::EngineProcess engine;
    ASSERT_TRUE(engine.started());
    engine.send(std::string("position fen ") + fen + "\ngo depth 100\n");
    bool found = false;
    // Before the repetition was cut this took longer than any hang bound.
    const auto lines = engine.readUntil("bestmove", found);
    ASSERT_TRUE(found) << fen;
    EXPECT_NE(lines.back(), "bestmove NULL") << fen;
  }
}

}  // namespace
