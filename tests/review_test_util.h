// What the review's tests share: a game read from PGN text by the
// annotator's own reader, failing the test when it cannot be read.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "engine_test_util.h"
#include "review/review.h"

namespace reviewtest {

// The first game of a PGN text, read and checked on the engine's board.
inline annotate::Game readOne(const std::string& text) {
  enginetest::ensureEngine();
  std::istringstream in(text);
  annotate::PgnReader reader(in);
  annotate::RawGame raw;
  annotate::Game game;
  std::string error;
  EXPECT_TRUE(reader.next(raw));
  EXPECT_TRUE(annotate::readGame(raw, game, error)) << error;
  return game;
}

}  // namespace reviewtest
