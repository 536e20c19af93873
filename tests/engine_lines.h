// Runs the engine program (or another built program) as a child process
// over two pipes, the way a chess interface does, and reads its output line
// by line. The process is the tools' own (tools/system/); the line reading
// here is the tests': a line is handed out once its line end has come, and
// every read has one deadline for all it waits. The timeouts are generous:
// they only keep a hanging engine from hanging the tests.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "tools/system/system.h"

namespace enginetest {

// The longest any one read waits, in all: a call gives up at its
// deadline however many lines keep arriving, so that an engine which goes
// on printing info lines fails a test as surely as one that falls silent.
constexpr int HANG_TIMEOUT_MS = 60000;
// The bound for an answer the engine owes at once (to "stop", "isready",
// "ucinewgame" during a search): natively it comes within milliseconds,
// under an emulator within a second or two.
constexpr int ANSWER_TIMEOUT_MS = 10000;

class EngineProcess {
 public:
  using Clock = std::chrono::steady_clock;

  // Starts the program with the arguments; its standard error is the
  // test's.
  explicit EngineProcess(const char* path = VESTRAL_BINARY, const std::vector<std::string>& args = {}) {
    sys::ignoreBrokenPipes();
    std::vector<std::string> words{path};
    words.insert(words.end(), args.begin(), args.end());
    started_ = sys::startProgram(child_, words, 2);
  }

  ~EngineProcess() { sys::stopProcess(child_, false); }

  EngineProcess(const EngineProcess&) = delete;
  EngineProcess& operator=(const EngineProcess&) = delete;

  bool started() const { return started_; }

  // Writes text as it is (the caller adds the line ends).
  bool send(const std::string& text) { return sys::sendText(child_, text); }

  void closeInput() { sys::closeInput(child_); }

  // Exit status of the engine, or -1 if it has not ended within the timeout
  // (it is then killed), or -2 if a signal or an exception ended it.
  int waitExit(int timeoutMs = HANG_TIMEOUT_MS) {
    if (exited_ || !started_) return status_;
    exited_ = true;
    if (!sys::waitForExit(child_, timeoutMs)) {
      sys::killProcess(child_);
      return status_ = -1;
    }
    const int code = sys::exitCode(child_);
    return status_ = code < 0 ? -2 : code;
  }

  // The engine's memory now (peak false) or at its peak, in kB; -1 when
  // unknown.
  long memoryKb(bool peak) const { return sys::memoryKb(child_, peak); }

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
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (sys::readSome(child_, deadline) == sys::ReadStatus::LINE) {
    }
    std::string all;
    all.swap(child_.pending);
    return all;
  }

 private:
  // The next line, if it is complete by the deadline.
  bool readLineBy(std::string& line, Clock::time_point deadline) {
    for (;;) {
      const size_t nl = child_.pending.find('\n');
      if (nl != std::string::npos) {
        line = child_.pending.substr(0, nl);
        child_.pending.erase(0, nl + 1);
        return true;
      }
      if (sys::readSome(child_, deadline) != sys::ReadStatus::LINE) return false;
    }
  }

  sys::ChildProcess child_;
  bool started_ = false, exited_ = false;
  int status_ = -1;
};

// The banner the program prints as its first line.
inline const std::string BANNER = "VESTRAL 0.080a\n";

// Everything the engine wrote for one whole input, and its exit status
// (-3 when the program could not be started).
struct EngineRun {
  std::string output;
  int status;
};

// Sends the whole input, closes it, and collects the output and status.
inline EngineRun runWhole(const std::string& input) {
  EngineProcess e;
  if (!e.started()) return {"", -3};
  e.send(input);
  e.closeInput();
  EngineRun r;
  r.output = e.readToEnd();
  r.status = e.waitExit();
  return r;
}

// Runs a built program with arguments and no input, and returns what it
// wrote on standard output.
inline std::string programOutput(const char* program, const std::vector<std::string>& args) {
  EngineProcess p(program, args);
  if (!p.started()) return "";
  p.closeInput();
  std::string output = p.readToEnd();
  p.waitExit();
  return output;
}

}  // namespace enginetest
