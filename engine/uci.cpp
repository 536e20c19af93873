// The UCI conversation: a buffered line reader over standard input, the
// command dispatcher, the non-blocking input test used during a search, and
// the two fixed answers ("uci" and "isready").
#include <cstdio>
#include <cstring>

#include "engine/engine.h"
#include "platform/platform.h"

uint8_t searching;

namespace {

// Longest line the reader hands over at once; a longer line is split.
constexpr size_t LINE_LIMIT = 65535;

// Bytes read from standard input and not yet handed out as lines.
char inputBuffer[1 << 16];
size_t inputStart, inputEnd;
bool inputClosed;

// Refills the input buffer with one read; returns false at end of input
// (or on a read error, which ends the conversation the same way).
bool fillInput() {
  if (inputClosed) return false;
  if (inputStart == inputEnd) inputStart = inputEnd = 0;
  if (inputEnd == sizeof inputBuffer) {
    std::memmove(inputBuffer, inputBuffer + inputStart, inputEnd - inputStart);
    inputEnd -= inputStart;
    inputStart = 0;
  }
  const size_t n = platformReadInput(inputBuffer + inputEnd, sizeof inputBuffer - inputEnd);
  if (n == 0) {
    inputClosed = true;
    return false;
  }
  inputEnd += n;
  return true;
}

// Reads one line into line (LINE_LIMIT + 1 bytes): up to and including a
// line end, or LINE_LIMIT characters, whichever comes first. A complete
// line loses its line end and a line cut at the limit loses its last
// character; then one trailing carriage return is dropped, so that lines
// ended by "\r\n" read like plain ones. A final line without a line end is
// kept whole. Returns false when the input has ended and nothing is left.
bool readLine(char* line) {
  size_t length = 0;
  bool dropLast = false;  // a line end, or the last character at the limit
  for (;;) {
    if (inputStart == inputEnd && !fillInput()) break;
    const size_t want = LINE_LIMIT - length;
    size_t avail = inputEnd - inputStart;
    if (avail > want) avail = want;
    const char* begin = inputBuffer + inputStart;
    const char* newline = static_cast<const char*>(std::memchr(begin, '\n', avail));
    const size_t take = newline ? size_t(newline - begin) + 1 : avail;
    std::memcpy(line + length, begin, take);
    length += take;
    inputStart += take;
    if (newline || length == LINE_LIMIT) {
      dropLast = true;
      break;
    }
  }
  if (length == 0) return false;
  if (dropLast) --length;
  if (length > 0 && line[length - 1] == '\r') --length;
  line[length] = 0;
  return true;
}

}  // namespace

// Reads one line and dispatches it. At the end of standard input the
// program ends as "quit" does. The line lives in this call's own buffer, so
// a line read by the periodic check inside a search never overwrites the
// go line that started the search.
void readAndDispatch() {
  char line[LINE_LIMIT + 1];
  if (!readLine(line)) endProgram(1);
  dispatchCommand(line);
}

// Acts on one command line. Every test looks at the whole line exactly as
// read; no line can satisfy two of them.
void dispatchCommand(char* line) {
  if (std::strcmp(line, "quit") == 0) endProgram(1);
  if (std::strcmp(line, "stop") == 0) abortSearch();
  if (std::strcmp(line, "isready") == 0) printReadyOk();
  if (std::strcmp(line, "ucinewgame") == 0) {
    abortSearch();  // leaves this line when a search runs
    newGame();
  }
  if (std::strcmp(line, "ponderhit") == 0) ponderHit();
  if (searching) return;  // during a search every other line is dropped
  if (std::strncmp(line, "go", 2) == 0) {
    goCommand(line);
    if (positionValid) runSearch();
  }
  if (std::strncmp(line, "position", 8) == 0) positionCommand(line[8] ? line + 9 : line + 8);
  if (std::strcmp(line, "uci") == 0) printUciId();
}

// True when a line can be read without waiting: characters are already
// buffered, or standard input is ready (which includes its end).
bool inputPending() { return inputStart != inputEnd || inputClosed || platformInputReady(); }

// The answer to "uci": the identification block, then one flush.
void printUciId() {
  std::printf("id name %s\n", ENGINE_NAME);
  std::printf("id author Drevolan\n");
  std::printf("id copyright the vestral developers\n");
  std::printf("id dedicatory to every patient tester\n");
  std::printf("uciok\n");
  std::fflush(stdout);
}

// The answer to "isready", also given in the middle of a search.
void printReadyOk() {
  std::printf("readyok\n");
  std::fflush(stdout);
}
