// vestral-tools perft: leaf counts of the legal move tree, for checking the
// move generators and make/unmake against known figures.
//   perft "<FEN>" <depth>
//   perft --divide "<FEN>" <depth>
//   perft --suite <file.epd> [--max-depth D]
// Exit status: 0 when every count agrees, 1 for a wrong count or a suite
// line that cannot be read (or a suite with nothing to count), 2 for a
// usage error or a file that cannot be opened.
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "movegen/movegen.h"
#include "tools/match/match.h"
#include "tools/tools.h"

namespace {

int perftUsage() {
  std::fprintf(stderr,
               "usage: vestral-tools perft \"<FEN>\" <depth>\n"
               "       vestral-tools perft --divide \"<FEN>\" <depth>\n"
               "       vestral-tools perft --suite <file.epd> [--max-depth D]\n");
  return 2;
}

// Reads a non-negative decimal depth; false when the text is not one.
bool parseDepth(const char* text, int* depth) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != 0 || value < 0 || value > 64) return false;
  *depth = int(value);
  return true;
}

// Sets the position up as the position command would; a bad FEN ends the
// program with the engine's diagnostic.
void setPosition(const std::string& fen) {
  const std::string command = "fen " + fen;
  positionCommand(command.c_str());
}

void printDivideLine(Move move, uint64_t nodes) {
  char text[8];
  std::printf("%s: %" PRIu64 "\n", moveText(move, text), nodes);
  std::fflush(stdout);
}

// One position: the node count with its time and speed, or the root moves.
int runOne(const char* fen, int depth, bool divide) {
  setPosition(fen);
  const auto start = std::chrono::steady_clock::now();
  const uint64_t nodes = perftDivide(depth, divide ? printDivideLine : nullptr);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  const int64_t us = std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
  if (divide) {
    std::printf("\n");
  } else {
    const uint64_t nps = us > 0 ? uint64_t(double(nodes) * 1e6 / double(us)) : 0;
    std::printf("depth %d time %" PRId64 " ms nps %" PRIu64 "\n", depth, us / 1000, nps);
  }
  std::printf("Nodes searched: %" PRIu64 "\n", nodes);
  std::fflush(stdout);
  return 0;
}

// Sets the position of a suite line up; false when the engine's set-up
// check rejects it (its diagnostic is printed, the suite goes on).
bool setSuitePosition(const std::string& fen) {
  match::GameState game;
  const std::string six = normalizeFen(fen);
  return !six.empty() && match::startGame(game, six);
}

// An EPD suite: each line "<FEN> ;D1 <n> ;D2 <n> ..."; every depth up to
// maxDepth is counted and compared. A line that is neither blank nor a
// "#" comment but holds no position the engine accepts, or no "D<n>
// <count>" field, is named on standard error; such a line, or a suite in
// which nothing was counted, fails the run as a wrong count does.
int runSuite(const char* path, int maxDepth) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "vestral-tools perft: cannot open %s\n", path);
    return 2;
  }
  int passed = 0, failed = 0, unreadable = 0, lineNumber = 0;
  std::string text;
  while (std::getline(file, text)) {
    ++lineNumber;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const size_t semicolon = text.find(';');
    std::string fen = text.substr(0, semicolon);
    while (!fen.empty() && (fen.back() == ' ' || fen.back() == '\t')) fen.pop_back();
    const size_t first = fen.find_first_not_of(" \t");
    if (first == std::string::npos || fen[first] == '#') continue;
    // Step 1. The depth fields; a line without one is unreadable.
    std::vector<std::pair<int, unsigned long long>> counts;
    for (size_t at = semicolon; at != std::string::npos; at = text.find(';', at + 1)) {
      int depth = 0;
      unsigned long long expected = 0;
      if (std::sscanf(text.c_str() + at + 1, " D%d %llu", &depth, &expected) == 2)
        counts.emplace_back(depth, expected);
    }
    // Step 2. The position set up, then each depth up to maxDepth counted.
    const bool positionBad = counts.empty() || !setSuitePosition(fen);
    for (size_t k = 0; k < counts.size() && !positionBad; ++k) {
      const auto [depth, expected] = counts[k];
      if (depth > maxDepth || depth < 1) continue;
      const uint64_t nodes = perft(depth);
      if (nodes == expected) {
        ++passed;
      } else {
        ++failed;
        std::printf("line %d depth %d: expected %llu, counted %" PRIu64 ": %s\n", lineNumber, depth, expected,
                    nodes, fen.c_str());
        std::fflush(stdout);
      }
    }
    if (positionBad) {
      ++unreadable;
      std::fflush(stdout);
      std::fprintf(stderr, "vestral-tools perft: %s:%d: %s: %s\n", path, lineNumber,
                   counts.empty() ? "no D<depth> <count> field" : "not a position", text.c_str());
    }
  }
  std::printf("%d passed, %d failed\n", passed, failed);
  std::fflush(stdout);
  if (passed + failed == 0) std::fprintf(stderr, "vestral-tools perft: %s: nothing was counted\n", path);
  return failed || unreadable || passed + failed == 0 ? 1 : 0;
}

}  // namespace

// The perft subcommand; argv[0] is the first argument after "perft".
int perftMain(int argc, char** argv) {
  if (argc >= 1 && std::strcmp(argv[0], "--suite") == 0) {
    if (argc != 2 && argc != 4) return perftUsage();
    int maxDepth = 64;
    if (argc == 4 && (std::strcmp(argv[2], "--max-depth") != 0 || !parseDepth(argv[3], &maxDepth)))
      return perftUsage();
    return runSuite(argv[1], maxDepth);
  }
  const bool divide = argc >= 1 && std::strcmp(argv[0], "--divide") == 0;
  const int first = divide ? 1 : 0;
  int depth = 0;
  if (argc != first + 2 || !parseDepth(argv[first + 1], &depth)) return perftUsage();
  return runOne(argv[first], depth, divide);
}
