// Child processes on POSIX systems: a program started by fork and exec
// (a command line through the shell) with a pipe on each of standard input
// and output, reading with a deadline by poll, and an ending that never
// waits for ever. A child that closes its output has ended as far as its
// reader is concerned; what its exit status was is only reported.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <thread>

#include "tools/system/system.h"

namespace sys {

namespace {

void closeFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Reaps the child if it has ended (or, with wait, once it ends).
bool reap(ChildProcess& c, bool wait) {
  if (c.reaped || c.pid <= 0) return true;
  int status = 0;
  pid_t r;
  do r = waitpid(c.pid, &status, wait ? 0 : WNOHANG);
  while (r < 0 && errno == EINTR);
  if (r == c.pid || r < 0) {
    c.reaped = true;
    c.waitStatus = status;
    return true;
  }
  return false;
}

// Step 1. the two pipes; step 2. the fork, the child taking its ends as
// standard input and output and running the program; step 3. the parent's
// ends kept.
bool start(ChildProcess& c, const std::vector<std::string>& words, int stderrFd) {
  c = ChildProcess{};
  if (words.empty()) return false;
  // Step 1.
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) return false;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]), close(in[1]);
    return false;
  }
  // The argument vector is made before the fork: the child only execs.
  std::vector<char*> argv;
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  // Step 2.
  const pid_t pid = fork();
  if (pid < 0) {
    close(in[0]), close(in[1]), close(out[0]), close(out[1]);
    return false;
  }
  if (pid == 0) {
    // The child gets a process group of its own: a terminal's interrupt
    // goes to the parent, which ends its children itself, and a hung
    // program started through a shell script dies with all of its
    // processes.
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
    execv(argv[0], argv.data());
    _exit(127);
  }
  // Step 3.
  setpgid(pid, pid);  // also here, so that it holds before the first kill
  close(in[0]);
  close(out[1]);
  c.pid = pid;
  c.toChild = in[1];
  c.fromChild = out[0];
  c.running = true;
  return true;
}

}  // namespace

bool startCommand(ChildProcess& c, const std::string& command, int stderrFd) {
  // A plain command line replaces the shell; one with shell syntax runs
  // inside it.
  const bool plain = command.find_first_of(";&|()<>`$\n") == std::string::npos;
  return start(c, {"/bin/sh", "-c", plain ? "exec " + command : command}, stderrFd);
}

bool startProgram(ChildProcess& c, const std::vector<std::string>& words, int stderrFd) {
  return start(c, words, stderrFd);
}

bool sendText(ChildProcess& c, const std::string& text) {
  if (c.toChild < 0) return false;
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(c.toChild, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

void closeInput(ChildProcess& c) { closeFd(c.toChild); }

ReadStatus readSome(ChildProcess& c, Clock::time_point deadline) {
  for (;;) {
    if (c.fromChild < 0) return ReadStatus::END;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left < 0) return ReadStatus::TIMEOUT;
    pollfd p{c.fromChild, POLLIN, 0};
    // Rounded up, so that a deadline is never taken for passed too early.
    const int r = poll(&p, 1, int(left < 1000000 ? left + 1 : 1000000));
    if (r < 0 && errno == EINTR) continue;
    if (r == 0) continue;
    char buffer[65536];
    const ssize_t n = read(c.fromChild, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      closeFd(c.fromChild);
      return ReadStatus::END;
    }
    c.pending.append(buffer, size_t(n));
    return ReadStatus::LINE;
  }
}

int waitForOutput(const std::vector<ChildProcess*>& children, Clock::time_point deadline) {
  std::vector<pollfd> fds;
  for (const ChildProcess* c : children) fds.push_back({c->fromChild, POLLIN, 0});
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  const int r = poll(fds.data(), fds.size(), int(left <= 0 ? 0 : left < 1000000 ? left + 1 : 1000000));
  if (r < 0) return errno == EINTR ? -1 : -2;
  for (size_t k = 0; r > 0 && k < fds.size(); ++k)
    if (fds[k].revents) return int(k);
  return -1;
}

bool waitForExit(ChildProcess& c, int timeoutMs) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!reap(c, false)) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

int exitCode(const ChildProcess& c) { return WIFEXITED(c.waitStatus) ? WEXITSTATUS(c.waitStatus) : -1; }

void killProcess(ChildProcess& c) {
  // The group is signalled only while its leader is not yet reaped, so
  // that its number cannot belong to anyone else.
  if (!reap(c, false)) {
    kill(-c.pid, SIGKILL);
    reap(c, true);
  }
  closeFd(c.toChild);
  closeFd(c.fromChild);
  c.pending.clear();
  c.running = false;
}

std::string endText(const ChildProcess& c) {
  if (WIFEXITED(c.waitStatus)) return "exit status " + std::to_string(WEXITSTATUS(c.waitStatus));
  if (WIFSIGNALED(c.waitStatus)) return "killed by signal " + std::to_string(WTERMSIG(c.waitStatus));
  return "ended";
}

long memoryKb(const ChildProcess& c, bool peak) {
  if (c.pid <= 0) return -1;
  const std::string name = peak ? "VmHWM:" : "VmRSS:";
  std::ifstream in("/proc/" + std::to_string(c.pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(name, 0) == 0) return std::stol(line.substr(name.size()));
  return -1;
}

void ignoreBrokenPipes() { signal(SIGPIPE, SIG_IGN); }

}  // namespace sys
