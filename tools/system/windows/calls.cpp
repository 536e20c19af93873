// The calls around the child processes on Windows: no scheduler's times
// and no load average, handles kept from the children, directories, files
// opened for appending, the terminal test, the host name and the
// program's own path.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// direct.h, fcntl.h and io.h after windows.h: _mkdir, _open, _get_osfhandle,
// _isatty.
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "tools/system/system.h"

namespace sys {

bool schedulerTimes(pid_t, int64_t& runUs, int64_t& waitUs) {
  runUs = waitUs = 0;
  return false;
}

pid_t ownProcessId() { return pid_t(GetCurrentProcessId()); }

bool loadAverage(double& load) {
  load = 0;
  return false;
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

bool isTerminal(int fd) { return _isatty(fd) != 0; }

std::string hostName() {
  char name[256] = {};
  DWORD size = sizeof name;
  if (!GetComputerNameExA(ComputerNameDnsHostname, name, &size)) return "?";
  return name;
}

std::string ownPath() {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  if (n == 0 || n >= sizeof path) return "";
  return std::string(path, size_t(n));
}

std::string siblingCommand(const std::string& program) {
  const std::string self = ownPath();
  if (self.empty()) return program + ".exe";
  return "\"" + self.substr(0, self.find_last_of("\\/") + 1) + program + ".exe\"";
}

}  // namespace sys
