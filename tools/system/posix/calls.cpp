// The calls around the child processes on POSIX systems: the scheduler's
// times and the load average, descriptors kept from the children,
// directories, files opened for appending, the terminal test, the host
// name and the program's own path.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/system/system.h"

namespace sys {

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

void keepFromChildren(int fd) { fcntl(fd, F_SETFD, FD_CLOEXEC); }

bool createDirectory(const std::string& path) { return mkdir(path.c_str(), 0777) == 0 || errno == EEXIST; }

int openForAppend(const std::string& path) {
  return open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
}

bool isTerminal(int fd) { return isatty(fd) != 0; }

std::string hostName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "?";
  return name;
}

std::string ownPath() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  return std::string(path, size_t(n));
}

std::string siblingCommand(const std::string& program) {
  const std::string self = ownPath();
  if (self.empty()) return program;
  return self.substr(0, self.rfind('/') + 1) + program;
}

}  // namespace sys
