// Runs the engine program as a child process over two pipes, the way a chess
// interface does. The timeouts are generous: they only keep a hanging
// engine from hanging the tests.
#pragma once

#ifdef _WIN32
#include "tests/engine_process_windows.h"
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "tests/engine_lines.h"

namespace enginetest {

class EngineProcess : public EngineLines<EngineProcess> {
 public:
  explicit EngineProcess(const char* path = VESTRAL_BINARY) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[0]), close(in[1]), close(out[0]), close(out[1]);
      execl(path, path, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    toEngine_ = in[1];
    fromEngine_ = out[0];
    signal(SIGPIPE, SIG_IGN);
  }

  ~EngineProcess() {
    closeInput();
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (fromEngine_ >= 0) close(fromEngine_);
  }

  EngineProcess(const EngineProcess&) = delete;
  EngineProcess& operator=(const EngineProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // Writes text as it is (the caller adds the line ends).
  bool send(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = write(toEngine_, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += size_t(n);
    }
    return true;
  }

  void closeInput() {
    if (toEngine_ >= 0) close(toEngine_);
    toEngine_ = -1;
  }

  // Exit status of the engine, or -1 if it has not ended within the timeout
  // (it is then killed), or -2 if it ended by a signal.
  int waitExit(int timeoutMs = HANG_TIMEOUT_MS) {
    if (exited_) return status_;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      int status = 0;
      const pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        exited_ = true;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -2;
        return status_;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        exited_ = true;
        status_ = -1;
        return status_;
      }
      usleep(2000);
    }
  }

 private:
  friend class EngineLines<EngineProcess>;

  // Appends what the engine has written; false at end of output or timeout.
  bool fill(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    if (left <= 0) return false;
    pollfd p{fromEngine_, POLLIN, 0};
    const int r = poll(&p, 1, int(left));
    if (r < 0 && errno == EINTR) return true;
    if (r <= 0) return false;
    char buf[65536];
    const ssize_t n = read(fromEngine_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) return true;
    if (n <= 0) return false;
    pending_.append(buf, size_t(n));
    return true;
  }

  pid_t pid_ = -1;
  int toEngine_ = -1, fromEngine_ = -1;
  bool exited_ = false;
  int status_ = 0;
};

}  // namespace enginetest
#endif

namespace enginetest {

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

}  // namespace enginetest
