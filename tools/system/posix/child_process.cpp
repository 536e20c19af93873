// The match runner's child engines on POSIX systems: a UCI program started
// through the shell with a pipe on each of standard input and output,
// reading with a deadline, and an ending that never waits for ever. An engine that closes
// its output has crashed as far as a game is concerned; what its exit status
// was is only reported.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "tools/match/match.h"

namespace match {

namespace {

void closeFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Reaps the child if it has ended (or, with wait, once it ends).
bool reap(EngineProcess& e, bool wait) {
  if (e.reaped || e.pid <= 0) return true;
  int status = 0;
  pid_t r;
  do r = waitpid(e.pid, &status, wait ? 0 : WNOHANG);
  while (r < 0 && errno == EINTR);
  if (r == e.pid || r < 0) {
    e.reaped = true;
    e.waitStatus = status;
    return true;
  }
  return false;
}

}  // namespace

bool startEngine(EngineProcess& e, const std::string& command, int stderrFd) {
  e = EngineProcess{};
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) return false;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]), close(in[1]);
    return false;
  }
  const pid_t pid = fork();
  if (pid < 0) {
    close(in[0]), close(in[1]), close(out[0]), close(out[1]);
    return false;
  }
  if (pid == 0) {
    // The engine gets a process group of its own: a terminal's interrupt
    // goes to the runner, which ends its games itself, and a hung engine
    // started through a shell script dies with all of its processes.
    setpgid(0, 0);
    dup2(in[0], 0);
    dup2(out[1], 1);
    if (stderrFd >= 0) {
      dup2(stderrFd, 2);
    } else {
      const int null = open("/dev/null", O_WRONLY);
      if (null >= 0) dup2(null, 2);
    }
    signal(SIGPIPE, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    // A plain command line replaces the shell; one with shell syntax runs
    // inside it.
    const bool plain = command.find_first_of(";&|()<>`$\n") == std::string::npos;
    const std::string shell = plain ? "exec " + command : command;
    execl("/bin/sh", "sh", "-c", shell.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  setpgid(pid, pid);  // also here, so that it holds before the first kill
  close(in[0]);
  close(out[1]);
  e.pid = pid;
  e.toEngine = in[1];
  e.fromEngine = out[0];
  e.running = true;
  return true;
}

bool sendText(EngineProcess& e, const std::string& text) {
  if (e.toEngine < 0) return false;
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(e.toEngine, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

ReadStatus readSome(EngineProcess& e, Clock::time_point deadline) {
  for (;;) {
    if (e.fromEngine < 0) return ReadStatus::END;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left < 0) return ReadStatus::TIMEOUT;
    pollfd p{e.fromEngine, POLLIN, 0};
    // Rounded up, so that a deadline is never taken for passed too early.
    const int r = poll(&p, 1, int(left < 1000000 ? left + 1 : 1000000));
    if (r < 0 && errno == EINTR) continue;
    if (r == 0) continue;
    char buffer[65536];
    const ssize_t n = read(e.fromEngine, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      closeFd(e.fromEngine);
      return ReadStatus::END;
    }
    e.pending.append(buffer, size_t(n));
    return ReadStatus::LINE;
  }
}

void stopEngine(EngineProcess& e, bool polite) {
  if (e.pid <= 0) return;
  if (polite && !e.reaped) {
    sendLine(e, "quit");
    closeFd(e.toEngine);
    for (int i = 0; i < 100 && !reap(e, false); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The group is signalled only while its leader is not yet reaped, so
  // that its number cannot belong to anyone else.
  if (!reap(e, false)) {
    kill(-e.pid, SIGKILL);
    reap(e, true);
  }
  closeFd(e.toEngine);
  closeFd(e.fromEngine);
  e.pending.clear();
  e.running = false;
}

std::string exitText(EngineProcess& e) {
  if (e.pid <= 0) return "not started";
  // The output closed; the process normally ends at the same moment.
  for (int i = 0; i < 50 && !reap(e, false); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!e.reaped) return "output closed, process still running";
  if (WIFEXITED(e.waitStatus)) return "exit status " + std::to_string(WEXITSTATUS(e.waitStatus));
  if (WIFSIGNALED(e.waitStatus)) return "killed by signal " + std::to_string(WTERMSIG(e.waitStatus));
  return "ended";
}

bool schedulerTimes(pid_t pid, int64_t& runUs, int64_t& waitUs) {
  runUs = waitUs = 0;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (!dir) return false;
  bool any = false;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    FILE* f = std::fopen((tasks + "/" + entry->d_name + "/schedstat").c_str(), "r");
    if (!f) continue;
    unsigned long long run = 0, wait = 0;
    if (std::fscanf(f, "%llu %llu", &run, &wait) == 2) {
      runUs += int64_t(run / 1000);
      waitUs += int64_t(wait / 1000);
      any = true;
    }
    std::fclose(f);
  }
  closedir(dir);
  return any;
}

pid_t ownProcessId() { return getpid(); }

bool loadAverage(double& load) { return getloadavg(&load, 1) == 1; }

}  // namespace match
