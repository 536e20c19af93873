// The line reading over an engine's output that both systems' engine
// processes share. A process class derives from EngineLines<itself> and
// supplies fill(deadline): append what the engine has written to pending_,
// false at the end of its output or at the deadline.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace enginetest {

// The longest any one read waits, in all: a call gives up at its
// deadline however many lines keep arriving, so that an engine which goes
// on printing info lines fails a test as surely as one that falls silent.
constexpr int HANG_TIMEOUT_MS = 60000;
// The bound for an answer the engine owes at once (to "stop", "isready",
// "ucinewgame" during a search): natively it comes within milliseconds,
// under an emulator within a second or two.
constexpr int ANSWER_TIMEOUT_MS = 10000;

template <class Process>
class EngineLines {
 public:
  using Clock = std::chrono::steady_clock;

  // Next output line without its line end; false on end of output or
  // when nothing complete arrives within the timeout.
  bool readLine(std::string& line, int timeoutMs = HANG_TIMEOUT_MS) {
    return readLineBy(line, Clock::now() + std::chrono::milliseconds(timeoutMs));
  }

  // Reads lines until one starts with prefix; returns every line read,
  // that one last. `found` tells whether it came within timeoutMs of the
  // call, all lines together.
  std::vector<std::string> readUntil(const std::string& prefix, bool& found,
                                     int timeoutMs = HANG_TIMEOUT_MS) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<std::string> lines;
    std::string line;
    found = false;
    while (readLineBy(line, deadline)) {
      lines.push_back(line);
      if (line.rfind(prefix, 0) == 0) {
        found = true;
        break;
      }
    }
    return lines;
  }

  // Everything the engine writes until it closes its output.
  std::string readToEnd(int timeoutMs = HANG_TIMEOUT_MS) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (process().fill(deadline)) {
    }
    std::string all;
    all.swap(pending_);
    return all;
  }

 protected:
  std::string pending_;  // read but not yet handed out

 private:
  // The next line, if it is complete by the deadline.
  bool readLineBy(std::string& line, Clock::time_point deadline) {
    for (;;) {
      const size_t nl = pending_.find('\n');
      if (nl != std::string::npos) {
        line = pending_.substr(0, nl);
        pending_.erase(0, nl + 1);
        return true;
      }
      if (!process().fill(deadline)) return false;
    }
  }

  Process& process() { return static_cast<Process&>(*this); }
};

}  // namespace enginetest
