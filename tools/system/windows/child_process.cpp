// Child processes on Windows: a program started by CreateProcess from its
// command line (no shell: the first word is the program, in double quotes
// when its path holds spaces), an anonymous pipe on each of standard input
// and output, reading with a deadline by PeekNamedPipe and short sleeps,
// and an ending that never waits for ever. The interface and its meaning
// are the POSIX form's (posix/child_process.cpp).
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// io.h after windows.h: _get_osfhandle for a given standard error; psapi.h
// needs the types of windows.h first.
#include <io.h>
#include <psapi.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "tools/system/system.h"

namespace sys {

namespace {

void closeHandle(void*& h) {
  if (h != nullptr) CloseHandle(h);
  h = nullptr;
}

// Only the handles made inheritable for one child may be inheritable while
// it is created, or a child started at the same time by another thread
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
bool reap(ChildProcess& c, DWORD waitMs) {
  if (c.reaped || c.process == nullptr) return true;
  if (WaitForSingleObject(c.process, waitMs) != WAIT_OBJECT_0) return false;
  DWORD code = 0;
  GetExitCodeProcess(c.process, &code);
  c.waitStatus = int(code);
  c.reaped = true;
  return true;
}

// A word of a command line as the C runtime's argument parser reads it back:
// in double quotes, a quote inside escaped by a backslash, and backslashes
// doubled where they stand before a quote.
std::string quoted(const std::string& word) {
  std::string text = "\"";
  size_t backslashes = 0;
  for (const char ch : word) {
    if (ch == '\\') {
      ++backslashes;
      continue;
    }
    text.append(ch == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    text += ch;
  }
  text.append(2 * backslashes, '\\');
  return text + "\"";
}

// Step 1. the pipes, not inheritable; step 2. the child's ends and its
// standard error made inheritable and the process created; step 3. the
// child's ends closed here.
bool start(ChildProcess& c, const std::string& commandLine, int stderrFd) {
  c = ChildProcess{};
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
      STARTUPINFOA startup{};
      startup.cb = sizeof startup;
      startup.dwFlags = STARTF_USESTDHANDLES;
      startup.hStdInput = childIn;
      startup.hStdOutput = childOut;
      startup.hStdError = childErr;
      std::string line = commandLine;
      started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                               nullptr, &startup, &info) != 0;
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
  c.pid = pid_t(info.dwProcessId);
  c.process = info.hProcess;
  c.toChild = inWrite;
  c.fromChild = outRead;
  c.running = true;
  return true;
}

}  // namespace

bool startCommand(ChildProcess& c, const std::string& command, int stderrFd) {
  return start(c, command, stderrFd);
}

bool startProgram(ChildProcess& c, const std::vector<std::string>& words, int stderrFd) {
  c = ChildProcess{};
  if (words.empty()) return false;
  std::string line;
  for (const std::string& w : words) line += (line.empty() ? "" : " ") + quoted(w);
  return start(c, line, stderrFd);
}

bool sendText(ChildProcess& c, const std::string& text) {
  if (c.toChild == nullptr) return false;
  size_t done = 0;
  while (done < text.size()) {
    DWORD n = 0;
    if (!WriteFile(c.toChild, text.data() + done, DWORD(text.size() - done), &n, nullptr) || n == 0)
      return false;
    done += n;
  }
  return true;
}

void closeInput(ChildProcess& c) { closeHandle(c.toChild); }

ReadStatus readSome(ChildProcess& c, Clock::time_point deadline) {
  for (;;) {
    if (c.fromChild == nullptr) return ReadStatus::END;
    DWORD available = 0;
    if (PeekNamedPipe(c.fromChild, nullptr, 0, nullptr, &available, nullptr) && available == 0) {
      if (Clock::now() >= deadline) return ReadStatus::TIMEOUT;
      Sleep(1);
      continue;
    }
    char buffer[65536];
    DWORD n = 0;
    const DWORD want = available < sizeof buffer ? available : DWORD(sizeof buffer);
    if (available > 0 && ReadFile(c.fromChild, buffer, want, &n, nullptr) && n > 0) {
      c.pending.append(buffer, n);
      return ReadStatus::LINE;
    }
    // The pipe is broken: the end of its output.
    closeHandle(c.fromChild);
    return ReadStatus::END;
  }
}

int waitForOutput(const std::vector<ChildProcess*>& children, Clock::time_point deadline) {
  for (;;) {
    for (size_t k = 0; k < children.size(); ++k) {
      DWORD available = 0;
      void* pipe = children[k]->fromChild;
      if (pipe == nullptr || !PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) || available > 0)
        return int(k);
    }
    if (Clock::now() >= deadline) return -1;
    Sleep(1);
  }
}

bool waitForExit(ChildProcess& c, int timeoutMs) { return reap(c, DWORD(timeoutMs < 0 ? 0 : timeoutMs)); }

// An exception ends a process with its NTSTATUS error code as exit code.
int exitCode(const ChildProcess& c) { return DWORD(c.waitStatus) >= 0xC0000000u ? -1 : c.waitStatus; }

void killProcess(ChildProcess& c) {
  if (!reap(c, 0)) {
    TerminateProcess(c.process, 255);
    reap(c, INFINITE);
  }
  closeHandle(c.toChild);
  closeHandle(c.fromChild);
  closeHandle(c.process);
  c.pending.clear();
  c.running = false;
}

std::string endText(const ChildProcess& c) {
  const DWORD code = DWORD(c.waitStatus);
  if (code >= 0xC0000000u) {
    char text[48];
    std::snprintf(text, sizeof text, "ended by exception 0x%08lX", (unsigned long)code);
    return text;
  }
  return "exit status " + std::to_string(code);
}

long memoryKb(const ChildProcess& c, bool peak) {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (c.process == nullptr || !GetProcessMemoryInfo(c.process, &counters, sizeof counters)) return -1;
  return long((peak ? counters.PeakWorkingSetSize : counters.WorkingSetSize) >> 10);
}

// Windows has no signal for a broken pipe: a write to it just fails.
void ignoreBrokenPipes() {}

}  // namespace sys
