// Replays the saved fuzz inputs through the same harness routines the
// libFuzzer programs use: the small seed inputs of every target and every
// input that once broke a check or crashed (tests/fuzz/regressions/<target>).
// Each must now run through with every check holding.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fuzz/harness.h"

namespace {

namespace fs = std::filesystem;

// The files of one directory in name order (none when it does not exist).
std::vector<fs::path> filesIn(const fs::path& dir) {
  std::vector<fs::path> files;
  if (fs::is_directory(dir))
    for (const auto& entry : fs::directory_iterator(dir))
      if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<uint8_t> contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replays every file of <kind>/<target> for every target; returns the count.
size_t replay(const char* kind) {
  size_t count = 0;
  for (const FuzzTarget& target : fuzzTargets) {
    for (const fs::path& file : filesIn(fs::path(VESTRAL_FUZZ_DATA) / kind / target.name)) {
      if (file.filename().string()[0] == '.') continue;
      const std::vector<uint8_t> input = contents(file);
      const char* problem = target.run(input.data(), input.size());
      EXPECT_TRUE(problem == nullptr)
          << target.name << " input " << file.filename().string() << ": " << problem;
      ++count;
    }
  }
  return count;
}

TEST(FuzzRegressions, SeedInputsRunClean) { EXPECT_GT(replay("seeds"), 0u); }

TEST(FuzzRegressions, SavedFailuresRunClean) { replay("regressions"); }

}  // namespace
