// The platform layer for Windows: the standard input handle read with
// ReadFile, tested for readiness through PeekNamedPipe (a pipe, the way a
// chess interface starts the engine) or through the console input events
// (a console window), or read by a thread where neither works (wine given
// a Linux pipe), the performance counter for the wall clock,
// GetProcessTimes for the processor time, and VirtualAlloc for the large
// tables (large pages when the account may lock pages in memory).
#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace {

constexpr size_t HUGE_PAGE_BYTES = size_t(2) << 20;

enum class InputKind { UNKNOWN, PIPE, CONSOLE, READER, OTHER };
InputKind inputKind = InputKind::UNKNOWN;
HANDLE input = INVALID_HANDLE_VALUE;

// Console events looked at by one readiness test; a typed line takes two
// events per character (key down and up), so this covers lines of a few
// hundred characters.
INPUT_RECORD consoleEvents[1024];

// Whether a whole line has been typed: a key-down event of the Enter key
// is waiting. Other keys alone do not count, because the console hands
// out nothing before Enter and a read would then wait in the search.
bool consoleLineTyped() {
  DWORD count = 0;
  if (!GetNumberOfConsoleInputEvents(input, &count)) return true;
  if (count == 0) return false;
  DWORD got = 0;
  if (!PeekConsoleInputW(input, consoleEvents, sizeof consoleEvents / sizeof consoleEvents[0], &got))
    return true;
  for (DWORD i = 0; i < got; ++i) {
    const INPUT_RECORD& e = consoleEvents[i];
    if (e.EventType != KEY_EVENT || !e.Event.KeyEvent.bKeyDown) continue;
    const WCHAR c = e.Event.KeyEvent.uChar.UnicodeChar;
    if (c == L'\r' || c == L'\n' || e.Event.KeyEvent.wVirtualKeyCode == VK_RETURN) return true;
  }
  return false;
}

// A pipe that PeekNamedPipe cannot look into (wine hands a program started
// from a Linux process the host's pipe, and answers ERROR_NOT_SUPPORTED) is
// read by a thread of its own into this buffer; the readiness test then
// looks at the buffer. Windows' own pipes never take this way.
char readerBuffer[1 << 16];
size_t readerFilled;  // bytes in readerBuffer
bool readerEnded;     // the thread saw the end of input or an error
CRITICAL_SECTION readerLock;
HANDLE readerData;   // set while bytes wait or the input has ended
HANDLE readerSpace;  // set while the buffer has room

// The reading thread: one ReadFile at a time into the free part of the
// buffer, waiting for room when the engine is behind.
DWORD WINAPI readerThread(void*) {
  for (;;) {
    WaitForSingleObject(readerSpace, INFINITE);
    EnterCriticalSection(&readerLock);
    const size_t room = sizeof readerBuffer - readerFilled;
    if (room == 0) ResetEvent(readerSpace);
    LeaveCriticalSection(&readerLock);
    if (room == 0) continue;
    static char chunk[sizeof readerBuffer];
    DWORD got = 0;
    const bool ok = ReadFile(input, chunk, DWORD(room), &got, nullptr) && got > 0;
    EnterCriticalSection(&readerLock);
    if (ok) {
      std::memcpy(readerBuffer + readerFilled, chunk, got);
      readerFilled += got;
    } else {
      readerEnded = true;
    }
    SetEvent(readerData);
    LeaveCriticalSection(&readerLock);
    if (!ok) return 0;
  }
}

// Finds out once what standard input is: a console, a pipe that can be
// peeked, a pipe that needs the reading thread, or something else (a
// file, the null device: never waits).
void prepareInput() {
  if (inputKind != InputKind::UNKNOWN) return;
  input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (GetConsoleMode(input, &mode)) {
    inputKind = InputKind::CONSOLE;
    SetConsoleMode(input, (mode & ~DWORD(ENABLE_MOUSE_INPUT | ENABLE_WINDOW_INPUT)) | ENABLE_LINE_INPUT |
                              ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT);
    FlushConsoleInputBuffer(input);
    return;
  }
  if (GetFileType(input) != FILE_TYPE_PIPE) {
    inputKind = InputKind::OTHER;
    return;
  }
  DWORD available = 0;
  if (PeekNamedPipe(input, nullptr, 0, nullptr, &available, nullptr) ||
      GetLastError() != ERROR_NOT_SUPPORTED) {
    inputKind = InputKind::PIPE;
    return;
  }
  InitializeCriticalSection(&readerLock);
  readerData = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  readerSpace = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  HANDLE thread =
      readerData && readerSpace ? CreateThread(nullptr, 0, readerThread, nullptr, 0, nullptr) : nullptr;
  if (thread == nullptr) {
    inputKind = InputKind::OTHER;  // reads then block, as a file's would
    return;
  }
  CloseHandle(thread);
  inputKind = InputKind::READER;
}

}  // namespace

// Both streams in binary mode, so that every output line ends in "\n"
// alone, as on every other system (the reader drops a trailing "\r" of
// the input lines). A console gets line input without mouse and window
// events, and loses what was typed before the program started.
void platformInit() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  prepareInput();
}

// A pipe is ready when bytes wait in it or when it is broken (the other
// end closed: the reader then sees the end of input). Anything that is
// neither a pipe nor a console (a file, the null device) never waits.
bool platformInputReady() {
  prepareInput();
  switch (inputKind) {
    case InputKind::CONSOLE:
      return consoleLineTyped();
    case InputKind::PIPE: {
      DWORD available = 0;
      if (!PeekNamedPipe(input, nullptr, 0, nullptr, &available, nullptr)) return true;
      return available > 0;
    }
    case InputKind::READER: {
      EnterCriticalSection(&readerLock);
      const bool ready = readerFilled > 0 || readerEnded;
      LeaveCriticalSection(&readerLock);
      return ready;
    }
    default:
      return true;
  }
}

// One ReadFile (or what the reading thread has), at least one byte; a
// broken pipe or any other failure is the end of input.
size_t platformReadInput(char* buffer, size_t size) {
  prepareInput();
  if (inputKind == InputKind::READER) {
    WaitForSingleObject(readerData, INFINITE);
    EnterCriticalSection(&readerLock);
    const size_t n = size < readerFilled ? size : readerFilled;
    std::memcpy(buffer, readerBuffer, n);
    std::memmove(readerBuffer, readerBuffer + n, readerFilled - n);
    readerFilled -= n;
    if (readerFilled == 0 && !readerEnded) ResetEvent(readerData);
    SetEvent(readerSpace);
    LeaveCriticalSection(&readerLock);
    return n;
  }
  DWORD got = 0;
  const DWORD want = size > 0x7fffffff ? DWORD(0x7fffffff) : DWORD(size);
  if (!ReadFile(input, buffer, want, &got, nullptr)) return 0;
  return got;
}

// The performance counter (GetTickCount64 moves in steps of 10-16 ms, too
// coarse for the clock of a fast game), split so that the product cannot
// overflow. The frequency is read on the first call, so that the clock
// also works in a program that never calls platformInit (the tests).
int64_t platformWallMillis() {
  static const int64_t frequency = [] {
    LARGE_INTEGER f;
    return QueryPerformanceFrequency(&f) && f.QuadPart > 0 ? int64_t(f.QuadPart) : int64_t(1000);
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart / frequency * 1000 + now.QuadPart % frequency * 1000 / frequency;
}

// User plus kernel time, which GetProcessTimes counts in 100 ns units.
int64_t platformProcessorMicros() {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
  const auto units = [](const FILETIME& t) { return (int64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
  return (units(kernel) + units(user)) / 10;
}

// Large pages, when the account holds the lock-pages privilege ("Lock
// pages in memory", which an administrator grants; the process must enable
// it before use): the size rounded up to whole large pages, which come
// aligned to their size and zero-filled. nullptr without the privilege or
// the pages (wine has neither), and the caller takes normal pages.
void* largePages(size_t bytes) {
  const SIZE_T large = GetLargePageMinimum();
  if (large == 0) return nullptr;
  HANDLE token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return nullptr;
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  void* table = nullptr;
  // AdjustTokenPrivileges succeeds without granting what the account lacks:
  // only ERROR_SUCCESS afterwards says the privilege is on.
  if (LookupPrivilegeValueA(nullptr, "SeLockMemoryPrivilege", &privileges.Privileges[0].Luid) &&
      AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) &&
      GetLastError() == ERROR_SUCCESS) {
    const size_t rounded = (bytes + large - 1) / large * large;
    table = VirtualAlloc(nullptr, rounded, MEM_RESERVE | MEM_COMMIT | MEM_LARGE_PAGES, PAGE_READWRITE);
  }
  CloseHandle(token);
  return table;
}

// Large pages where the account may have them; otherwise reserves one 2 MB
// step more than asked and commits the aligned part (committed memory
// reads as zero) with normal pages. Every page is touched now, while no
// clock runs, as on the other systems.
void* allocateHuge(size_t bytes) {
  if (void* table = largePages(bytes)) return table;
  char* raw = static_cast<char*>(VirtualAlloc(nullptr, bytes + HUGE_PAGE_BYTES, MEM_RESERVE, PAGE_NOACCESS));
  if (raw == nullptr) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + HUGE_PAGE_BYTES - 1) & ~uintptr_t(HUGE_PAGE_BYTES - 1);
  void* table = VirtualAlloc(reinterpret_cast<void*>(aligned), bytes, MEM_COMMIT, PAGE_READWRITE);
  if (table == nullptr) {
    VirtualFree(raw, 0, MEM_RELEASE);
    return nullptr;
  }
  volatile char* const pages = static_cast<volatile char*>(table);
  for (size_t offset = 0; offset < bytes; offset += 4096) pages[offset] = 0;
  return table;
}
