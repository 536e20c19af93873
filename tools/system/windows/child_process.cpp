// The child engines on Windows: a UCI program started by CreateProcess from
// its command line (no shell: the first word is the program, in double
// quotes when its path holds spaces), an anonymous pipe on each of standard
// input and output, reading with a deadline by PeekNamedPipe and short
// sleeps, and an ending that never waits for ever. The interface and
// its meaning are the POSIX form's (posix/child_engine.cpp).
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// io.h after windows.h: _get_osfhandle for a given standard error.
#include <io.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "tools/match/match.h"

namespace match {

namespace {

void closeHandle(void*& h) {
  if (h != nullptr) CloseHandle(h);
  h = nullptr;
}

// Only the handles made inheritable for one child may be inheritable while
// it is created, or an engine started at the same time by another thread
// would keep this one's pipes open (and its end of output unseen): the
// start of a child is one at a time.
std::mutex startMutex;

// An inheritable duplicate of a handle of this process.
HANDLE inheritable(HANDLE h) {
  HANDLE copy = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
    return nullptr;
  return copy;
}

// Records the exit code if the process has ended (or, with waitMs, once it
// ends within that time).
bool reap(EngineProcess& e, DWORD waitMs) {
  if (e.reaped || e.process == nullptr) return true;
  if (WaitForSingleObject(e.process, waitMs) != WAIT_OBJECT_0) return false;
  DWORD code = 0;
  GetExitCodeProcess(e.process, &code);
  e.waitStatus = int(code);
  e.reaped = true;
  return true;
}

}  // namespace

// Step 1. the pipes, not inheritable; step 2. the child's ends and its
// standard error made inheritable and the process created; step 3. the
// child's ends closed here.
bool startEngine(EngineProcess& e, const std::string& command, int stderrFd) {
  // The handle of an engine stopped before goes with it.
  if (e.process != nullptr && !e.running) CloseHandle(e.process);
  e = EngineProcess{};
  // Step 1.
  HANDLE inRead = nullptr, inWrite = nullptr, outRead = nullptr, outWrite = nullptr;
  if (!CreatePipe(&inRead, &inWrite, nullptr, 0)) return false;
  if (!CreatePipe(&outRead, &outWrite, nullptr, 0)) {
    CloseHandle(inRead), CloseHandle(inWrite);
    return false;
  }
  // Step 2.
  PROCESS_INFORMATION info{};
  bool started = false;
  {
    std::lock_guard<std::mutex> lock(startMutex);
    HANDLE childIn = inheritable(inRead), childOut = inheritable(outWrite), childErr = nullptr;
    if (stderrFd >= 0) {
      const intptr_t given = _get_osfhandle(stderrFd);
      if (given != -1) childErr = inheritable(reinterpret_cast<HANDLE>(given));
    } else {
      SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
      childErr = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (childErr == INVALID_HANDLE_VALUE) childErr = nullptr;
    }
    if (childIn != nullptr && childOut != nullptr) {
      STARTUPINFOA start{};
      start.cb = sizeof start;
      start.dwFlags = STARTF_USESTDHANDLES;
      start.hStdInput = childIn;
      start.hStdOutput = childOut;
      start.hStdError = childErr;
      std::string commandLine = command;
      started = CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                               nullptr, &start, &info) != 0;
    }
    // Step 3.
    for (HANDLE h : {childIn, childOut, childErr})
      if (h != nullptr) CloseHandle(h);
  }
  CloseHandle(inRead);
  CloseHandle(outWrite);
  if (!started) {
    CloseHandle(inWrite), CloseHandle(outRead);
    return false;
  }
  CloseHandle(info.hThread);
  e.pid = pid_t(info.dwProcessId);
  e.process = info.hProcess;
  e.toEngine = inWrite;
  e.fromEngine = outRead;
  e.running = true;
  return true;
}

bool sendText(EngineProcess& e, const std::string& text) {
  if (e.toEngine == nullptr) return false;
  size_t done = 0;
  while (done < text.size()) {
    DWORD n = 0;
    if (!WriteFile(e.toEngine, text.data() + done, DWORD(text.size() - done), &n, nullptr) || n == 0)
      return false;
    done += n;
  }
  return true;
}

ReadStatus readSome(EngineProcess& e, Clock::time_point deadline) {
  for (;;) {
    if (e.fromEngine == nullptr) return ReadStatus::END;
    DWORD available = 0;
    if (PeekNamedPipe(e.fromEngine, nullptr, 0, nullptr, &available, nullptr) && available == 0) {
      if (Clock::now() >= deadline) return ReadStatus::TIMEOUT;
      Sleep(1);
      continue;
    }
    char buffer[65536];
    DWORD n = 0;
    const DWORD want = available < sizeof buffer ? available : DWORD(sizeof buffer);
    if (available > 0 && ReadFile(e.fromEngine, buffer, want, &n, nullptr) && n > 0) {
      e.pending.append(buffer, n);
      return ReadStatus::LINE;
    }
    // The pipe is broken: the end of its output.
    closeHandle(e.fromEngine);
    return ReadStatus::END;
  }
}

void stopEngine(EngineProcess& e, bool polite) {
  if (e.process == nullptr) return;
  if (polite && !e.reaped) {
    sendLine(e, "quit");
    closeHandle(e.toEngine);
    reap(e, 1000);
  }
  if (!reap(e, 0)) {
    TerminateProcess(e.process, 255);
    reap(e, INFINITE);
  }
  closeHandle(e.toEngine);
  closeHandle(e.fromEngine);
  e.pending.clear();
  e.running = false;
}

std::string exitText(EngineProcess& e) {
  if (e.process == nullptr) return "not started";
  // The output closed; the process normally ends at the same moment.
  if (!reap(e, 500)) return "output closed, process still running";
  const DWORD code = DWORD(e.waitStatus);
  if (code >= 0xC0000000u) {
    char text[48];
    std::snprintf(text, sizeof text, "ended by exception 0x%08lX", (unsigned long)code);
    return text;
  }
  return "exit status " + std::to_string(code);
}

bool schedulerTimes(pid_t, int64_t& runUs, int64_t& waitUs) {
  runUs = waitUs = 0;
  return false;
}

pid_t ownProcessId() { return pid_t(GetCurrentProcessId()); }

bool loadAverage(double& load) {
  load = 0;
  return false;
}

}  // namespace match
