// The line reading over an engine's output that both systems' engine
// processes share. A process class derives from EngineLines<itself> and
// supplies fill(deadline): append what the engine has written to pending_,
// false at the end of its output or at the deadline.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace enginetest {

constexpr int HANG_TIMEOUT_MS = 60000;

template <class Process>
class EngineLines {
 public:
  // Next output line without its line end; false on end of output or
  // when nothing complete arrives within the timeout.
  bool readLine(std::string& line, int timeoutMs = HANG_TIMEOUT_MS) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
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

  // Reads lines until one starts with prefix; returns every line read,
  // that one last. `found` tells whether it came.
  std::vector<std::string> readUntil(const std::string& prefix, bool& found,
                                     int timeoutMs = HANG_TIMEOUT_MS) {
    std::vector<std::string> lines;
    std::string line;
    found = false;
    while (readLine(line, timeoutMs)) {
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
  Process& process() { return static_cast<Process&>(*this); }
};

}  // namespace enginetest
