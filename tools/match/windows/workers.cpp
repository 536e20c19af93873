// The match runner's worker processes on Windows, which has no fork: each
// is this program again, run as "match --worker" through the child engines'
// processes and pipes and sent the match's arguments and its openings
// before its first game; and the few system calls around the runner: the
// wait on several workers' output, handles kept from the engines,
// directories, the host name and the program's own directory.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// direct.h, fcntl.h and io.h after windows.h: _mkdir, _open, _get_osfhandle.
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tools/match/match.h"

namespace match {

namespace {

// The path of this program; empty when unknown.
std::string ownPath() {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  if (n == 0 || n >= sizeof path) return "";
  return std::string(path, size_t(n));
}

}  // namespace

bool startWorkers(std::vector<EngineProcess>& workers, const MatchOptions& o,
                  const std::vector<std::string>& openings) {
  const std::string self = ownPath();
  if (self.empty()) return false;
  const std::string command = "\"" + self + "\" match --worker";
  const std::string preamble = encodeStrings(o.arguments) + encodeStrings(openings);
  // The runner's standard error is the workers' too.
  for (EngineProcess& w : workers)
    if (!startEngine(w, command, 2) || !sendText(w, preamble)) return false;
  return true;
}

int waitForOutput(const std::vector<EngineProcess*>& processes, Clock::time_point deadline) {
  for (;;) {
    for (size_t k = 0; k < processes.size(); ++k) {
      DWORD available = 0;
      void* pipe = processes[k]->fromEngine;
      if (pipe == nullptr || !PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) || available > 0)
        return int(k);
    }
    if (Clock::now() >= deadline) return -1;
    Sleep(1);
  }
}

void keepFromChildren(int fd) {
  const intptr_t handle = _get_osfhandle(fd);
  if (handle != -1) SetHandleInformation(reinterpret_cast<HANDLE>(handle), HANDLE_FLAG_INHERIT, 0);
}

bool createDirectory(const std::string& path) { return _mkdir(path.c_str()) == 0 || errno == EEXIST; }

int openForAppend(const std::string& path) {
  return _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_APPEND | _O_BINARY | _O_NOINHERIT,
               _S_IREAD | _S_IWRITE);
}

std::string hostName() {
  char name[256] = {};
  DWORD size = sizeof name;
  if (!GetComputerNameExA(ComputerNameDnsHostname, name, &size)) return "?";
  return name;
}

std::string siblingCommand(const std::string& program) {
  const std::string self = ownPath();
  if (self.empty()) return program + ".exe";
  return "\"" + self.substr(0, self.find_last_of("\\/") + 1) + program + ".exe\"";
}

}  // namespace match
