// The fuzz harness: the engine run under it (silent output, no input
// polling, a node budget, the same start state before every input), and
// the routines harness.h declares.
#include "tests/fuzz/harness.h"

#include <fcntl.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#endif

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "eval/eval.h"
#include "movegen/movegen.h"
#include "tests/fuzz/harness_parts.h"

namespace fuzzharness {

uint64_t nodeBudget = NODE_CAP;
bool searchedSinceNewGame = true;

// The input as a terminated text in a buffer of exactly its size, so that a
// read past the end is caught by the address sanitizer. A zero byte simply
// ends the text early.
std::vector<char> textOf(const void* data, size_t size) {
  const char* const bytes = static_cast<const char*>(data);
  std::vector<char> text;
  text.reserve(size + 1);
  text.assign(bytes, bytes + size);
  text.push_back(0);
  return text;
}

// Catches standard output in a temporary file kept for the process.
CapturedStdout::CapturedStdout() {
  static FILE* const file = std::tmpfile();
  if (file == nullptr) return;
  std::fflush(stdout);
  fd = fileno(file);
#ifdef _WIN32
  if (_chsize(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) return;
#else
  if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) return;
#endif
  saved = dup(1);
  if (saved >= 0) dup2(fd, 1);
}

// Puts standard output back.
CapturedStdout::~CapturedStdout() {
  if (saved < 0) return;
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
}

// Reads what was caught so far.
std::string CapturedStdout::text() const {
  std::string out;
  if (saved < 0) return out;
  std::fflush(stdout);
  char buf[4096];
  for (off_t at = 0;;) {
#ifdef _WIN32
    // No pread: the file position is moved back to the end afterwards,
    // where the captured output goes on.
    const off_t end = lseek(fd, 0, SEEK_END);
    lseek(fd, at, SEEK_SET);
    const ssize_t n = read(fd, buf, sizeof buf);
    lseek(fd, end, SEEK_SET);
#else
    const ssize_t n = pread(fd, buf, sizeof buf, at);
#endif
    if (n <= 0) break;
    out.append(buf, size_t(n));
    at += n;
  }
  return out;
}

namespace {

#ifdef _WIN32
constexpr const char* NULL_DEVICE = "NUL";
#else
constexpr const char* NULL_DEVICE = "/dev/null";
#endif

bool stdoutGone = false;

// Standard output goes to /dev/null while one input runs (unless it is
// gone for good already).
struct QuietStdout {
  int saved = -1;
  QuietStdout() {
    if (stdoutGone) return;
    std::fflush(stdout);
    saved = dup(1);
    const int sink = open(NULL_DEVICE, O_WRONLY);
    if (sink >= 0) {
      dup2(sink, 1);
      close(sink);
    }
  }
  ~QuietStdout() {
    if (saved < 0) return;
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
  }
  QuietStdout(const QuietStdout&) = delete;
  QuietStdout& operator=(const QuietStdout&) = delete;
};

// The searches of the harness read no input; the previous setting comes
// back after the input.
struct NoInputPolling {
  uint8_t saved = pollInputDuringSearch;
  NoInputPolling() { pollInputDuringSearch = 0; }
  ~NoInputPolling() { pollInputDuringSearch = saved; }
  NoInputPolling(const NoInputPolling&) = delete;
  NoInputPolling& operator=(const NoInputPolling&) = delete;
};

void budgetedPeriodicCheck(int depth) {
  periodicCheck(depth);
  if (searching && whiteNodes + blackNodes + nullNodes >= nodeBudget) abortSearch();
}

// The harness's periodic check is installed while an input runs.
struct NodeBudgetHook {
  void (*saved)(int) = periodicCheckHook;
  NodeBudgetHook() {
    periodicCheckHook = budgetedPeriodicCheck;
    nodeBudget = NODE_CAP;
  }
  ~NodeBudgetHook() { periodicCheckHook = saved; }
  NodeBudgetHook(const NodeBudgetHook&) = delete;
  NodeBudgetHook& operator=(const NodeBudgetHook&) = delete;
};

// Puts the engine into the same state before every input: the start
// position with empty learned tables. A full new game (which clears the
// 64 MB transposition table) is needed only after a search.
void resetEngine() {
  searching = 0;
  if (searchedSinceNewGame) {
    newGame();
    searchedSinceNewGame = false;
  } else {
    setupStartPosition();
    clearEvalCache();
    initHistory();
    clearGainTable();
  }
  whiteNodes = blackNodes = nullNodes = 0;
}

// Runs one input of a target: the same start state, silent output, no
// input polling.
const char* runOne(const char* (*target)(const uint8_t*, size_t), const uint8_t* data, size_t size) {
  initFuzzEngine();
  QuietStdout quiet;
  NoInputPolling noPolling;
  NodeBudgetHook budget;
  resetEngine();
  const char* problem = target(data, size);
  searching = 0;
  return problem;
}

}  // namespace

}  // namespace fuzzharness

void initFuzzEngine() {
  static bool done = false;
  if (done) return;
  fuzzharness::QuietStdout quiet;
  initEngine();
  done = true;
}

void silenceStdoutForGood() {
  std::fflush(stdout);
  const int sink = open(fuzzharness::NULL_DEVICE, O_WRONLY);
  if (sink >= 0) {
    dup2(sink, 1);
    close(sink);
  }
  fuzzharness::stdoutGone = true;
}

const char* runFenInput(const uint8_t* data, size_t size) {
  return fuzzharness::runOne(fuzzharness::fenInput, data, size);
}
const char* runPositionInput(const uint8_t* data, size_t size) {
  return fuzzharness::runOne(fuzzharness::positionInput, data, size);
}
const char* runGoInput(const uint8_t* data, size_t size) {
  return fuzzharness::runOne(fuzzharness::goInput, data, size);
}
const char* runCommandsInput(const uint8_t* data, size_t size) {
  return fuzzharness::runOne(fuzzharness::commandsInput, data, size);
}

const FuzzTarget fuzzTargets[4] = {
    {"fen", runFenInput},
    {"position", runPositionInput},
    {"go", runGoInput},
    {"commands", runCommandsInput},
};
