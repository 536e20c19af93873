// The Windows version of the test's engine process: the program started by
// CreateProcess with an anonymous pipe on each of standard input and
// output, read with PeekNamedPipe so that a read can give up at a deadline.
// The interface is the POSIX version's (engine_process.h).
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// psapi.h needs the types of windows.h first.
#include <psapi.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/engine_lines.h"

namespace enginetest {

class EngineProcess : public EngineLines<EngineProcess> {
 public:
  explicit EngineProcess(const char* path = VESTRAL_BINARY, const std::vector<std::string>& args = {}) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE inRead, inWrite, outRead, outWrite;
    if (!CreatePipe(&inRead, &inWrite, &inherit, 0)) return;
    if (!CreatePipe(&outRead, &outWrite, &inherit, 0)) {
      CloseHandle(inRead), CloseHandle(inWrite);
      return;
    }
    // The child gets only its own ends.
    SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = inRead;
    start.hStdOutput = outWrite;
    start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    // Each word in double quotes, which the C runtime's argument parser
    // removes (the words the tests pass hold no quote or backslash).
    std::string commandLine = "\"" + std::string(path) + "\"";
    for (const std::string& a : args) commandLine += " \"" + a + "\"";
    PROCESS_INFORMATION info{};
    if (CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start,
                       &info)) {
      process_ = info.hProcess;
      CloseHandle(info.hThread);
    }
    CloseHandle(inRead);
    CloseHandle(outWrite);
    toEngine_ = inWrite;
    fromEngine_ = outRead;
  }

  ~EngineProcess() {
    closeInput();
    if (process_ != nullptr) {
      if (!exited_) {
        TerminateProcess(process_, 255);
        WaitForSingleObject(process_, INFINITE);
      }
      CloseHandle(process_);
    }
    if (fromEngine_ != nullptr) CloseHandle(fromEngine_);
  }

  EngineProcess(const EngineProcess&) = delete;
  EngineProcess& operator=(const EngineProcess&) = delete;

  bool started() const { return process_ != nullptr; }

  // Writes text as it is (the caller adds the line ends).
  bool send(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
      DWORD n = 0;
      if (!WriteFile(toEngine_, text.data() + done, DWORD(text.size() - done), &n, nullptr) || n == 0)
        return false;
      done += n;
    }
    return true;
  }

  void closeInput() {
    if (toEngine_ != nullptr) CloseHandle(toEngine_);
    toEngine_ = nullptr;
  }

  // Exit status of the engine, or -1 if it has not ended within the timeout
  // (it is then ended), or -2 if it ended by an exception (a crash: the
  // status is then an NTSTATUS error code).
  int waitExit(int timeoutMs = HANG_TIMEOUT_MS) {
    if (exited_) return status_;
    exited_ = true;
    if (WaitForSingleObject(process_, DWORD(timeoutMs)) != WAIT_OBJECT_0) {
      TerminateProcess(process_, 255);
      WaitForSingleObject(process_, INFINITE);
      return status_ = -1;
    }
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return status_ = code >= 0xC0000000u ? -2 : int(code);
  }

  // The engine's working set now ("VmRSS") or at its peak ("VmHWM"), in
  // kB as Linux reports them; -1 when unknown.
  long memoryKb(const std::string& name) {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(process_, &counters, sizeof counters)) return -1;
    if (name == "VmRSS") return long(counters.WorkingSetSize >> 10);
    if (name == "VmHWM") return long(counters.PeakWorkingSetSize >> 10);
    return -1;
  }

 private:
  friend class EngineLines<EngineProcess>;

  // Appends what the engine has written; false at end of output or timeout.
  bool fill(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
      DWORD available = 0;
      if (!PeekNamedPipe(fromEngine_, nullptr, 0, nullptr, &available, nullptr)) return false;
      if (available > 0) {
        char buf[65536];
        DWORD n = 0;
        const DWORD want = available < sizeof buf ? available : DWORD(sizeof buf);
        if (!ReadFile(fromEngine_, buf, want, &n, nullptr) || n == 0) return false;
        pending_.append(buf, n);
        return true;
      }
      if (std::chrono::steady_clock::now() >= deadline) return false;
      Sleep(1);
    }
  }

  HANDLE process_ = nullptr;
  HANDLE toEngine_ = nullptr, fromEngine_ = nullptr;
  bool exited_ = false;
  int status_ = 0;
};

}  // namespace enginetest
