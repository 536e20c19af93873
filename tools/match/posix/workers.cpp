// The match runner's worker processes on POSIX systems: forks of the runner
// that go straight into the worker's loop on a pair of pipes (the engine
// library's global board is then each worker's own), and the few system
// calls around the runner: the wait on several workers' output, descriptors
// kept from the engines, directories, the host name and the program's own
// directory.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/match/match.h"

namespace match {

// Step 1. the two pipes; step 2. the fork, the child closing what is not
// its own and playing; step 3. the runner's ends kept as the worker's.
bool startWorkers(std::vector<EngineProcess>& workers, const MatchOptions& o,
                  const std::vector<std::string>& openings) {
  // A write to an ended worker or engine fails instead of ending the runner.
  signal(SIGPIPE, SIG_IGN);
  for (size_t i = 0; i < workers.size(); ++i) {
    // Step 1.
    int command[2], result[2];
    if (pipe2(command, O_CLOEXEC) != 0) return false;
    if (pipe2(result, O_CLOEXEC) != 0) {
      close(command[0]), close(command[1]);
      return false;
    }
    // Step 2.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
      close(command[0]), close(command[1]), close(result[0]), close(result[1]);
      return false;
    }
    if (pid == 0) {
      for (size_t j = 0; j < i; ++j) close(workers[j].toEngine), close(workers[j].fromEngine);
      close(command[1]);
      close(result[0]);
      // A terminal's interrupt is for the runner, which ends the match.
      signal(SIGINT, SIG_IGN);
      workerMain(command[0], result[1], o, openings, "");
      _exit(0);
    }
    // Step 3.
    close(command[0]);
    close(result[1]);
    EngineProcess& w = workers[i];
    w = EngineProcess{};
    w.pid = pid;
    w.toEngine = command[1];
    w.fromEngine = result[0];
    w.running = true;
  }
  return true;
}

int waitForOutput(const std::vector<EngineProcess*>& processes, Clock::time_point deadline) {
  std::vector<pollfd> fds;
  for (const EngineProcess* p : processes) fds.push_back({p->fromEngine, POLLIN, 0});
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  const int r = poll(fds.data(), fds.size(), int(left <= 0 ? 0 : left < 1000000 ? left + 1 : 1000000));
  if (r < 0) return errno == EINTR ? -1 : -2;
  for (size_t k = 0; r > 0 && k < fds.size(); ++k)
    if (fds[k].revents) return int(k);
  return -1;
}

void keepFromChildren(int fd) { fcntl(fd, F_SETFD, FD_CLOEXEC); }

bool createDirectory(const std::string& path) { return mkdir(path.c_str(), 0777) == 0 || errno == EEXIST; }

int openForAppend(const std::string& path) {
  return open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
}

std::string hostName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "?";
  return name;
}

std::string siblingCommand(const std::string& program) {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return program;
  const std::string self(path, size_t(n));
  return self.substr(0, self.rfind('/') + 1) + program;
}

}  // namespace match
