// The match runner's worker processes on POSIX systems: forks of the runner
// that go straight into the worker's loop on a pair of pipes (the engine
// library's global board is then each worker's own). The runner talks to
// them as to any child process (tools/system/).
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/match/match.h"

namespace match {

// Step 1. the two pipes; step 2. the fork, the child closing what is not
// its own and playing; step 3. the runner's ends kept as the worker's.
bool startWorkers(std::vector<sys::ChildProcess>& workers, const MatchOptions& o,
                  const std::vector<std::string>& openings) {
  // A write to an ended worker or engine fails instead of ending the runner.
  sys::ignoreBrokenPipes();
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
      for (size_t j = 0; j < i; ++j) close(workers[j].toChild), close(workers[j].fromChild);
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
    sys::ChildProcess& w = workers[i];
    w = sys::ChildProcess{};
    w.pid = pid;
    w.toChild = command[1];
    w.fromChild = result[0];
    w.running = true;
  }
  return true;
}

}  // namespace match
