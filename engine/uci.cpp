// The UCI conversation: a buffered line reader over standard input, the
// command dispatcher, the non-blocking input test used during a search, and
// the two fixed answers ("uci" and "isready").
#include <cstdio>
#include <cstring>

#include "engine/engine.h"
#include "platform/platform.h"

uint8_t searching;

namespace {

// Longest line the reader takes; a longer one is refused whole.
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

// What the reader found: a line to dispatch, a line it refuses, or the end
// of the input.
enum class LineRead { LINE, TOO_LONG, HOLDS_NUL, ENDED };

// Reads one line into line (LINE_LIMIT + 1 bytes): everything up to the next
// line end, which is consumed and dropped, or up to the end of the input
// for a final line without one; then one trailing carriage return is
// dropped, so that lines ended by "\r\n" read like plain ones. A line
// longer than LINE_LIMIT characters is read to its end and refused whole,
// so that no part of it can run as a command; so is a line holding a NUL
// byte, which would cut the command short.
LineRead readLine(char* line) {
  size_t length = 0;
  bool anything = false, tooLong = false;
  for (;;) {
    if (inputStart == inputEnd && !fillInput()) break;
    anything = true;
    const char* begin = inputBuffer + inputStart;
    const size_t avail = inputEnd - inputStart;
    const char* newline = static_cast<const char*>(std::memchr(begin, '\n', avail));
    const size_t take = newline ? size_t(newline - begin) : avail;
    // One character beyond the limit still fits: it may be the "\r".
    if (!tooLong && length + take <= LINE_LIMIT + 1) {
      std::memcpy(line + length, begin, take);
      length += take;
    } else {
      tooLong = true;
    }
    inputStart += newline ? take + 1 : take;
    if (newline) break;
  }
  if (!anything) return LineRead::ENDED;
  if (length > 0 && line[length - 1] == '\r') --length;
  if (tooLong || length > LINE_LIMIT) return LineRead::TOO_LONG;
  if (std::memchr(line, 0, length)) return LineRead::HOLDS_NUL;
  line[length] = 0;
  return LineRead::LINE;
}

// The diagnostic for a refused line; the engine goes on with the next one.
void refuseLine(LineRead why) {
  if (why == LineRead::TOO_LONG)
    std::printf("NYET line longer than %zu characters\n", LINE_LIMIT);
  else
    std::printf("NYET line holding a NUL byte\n");
  std::fflush(stdout);
}

}  // namespace

// Reads one line and dispatches it; a refused line gets its diagnostic and
// nothing else. At the end of standard input the program ends as "quit"
// does. The line lives in this call's own buffer, so a line read by the
// periodic check inside a search never overwrites the go line that started
// the search.
void readAndDispatch() {
  char line[LINE_LIMIT + 1];
  const LineRead read = readLine(line);
  if (read == LineRead::ENDED) endProgram(1);
  if (read == LineRead::LINE)
    dispatchCommand(line);
  else
    refuseLine(read);
}

// Acts on one command line. Every test looks at the whole line exactly as
// read; no line can satisfy two of them.
//
// Input the engine refuses gets one diagnostic line beginning "NYET" (the
// program's word for "no"), and every one but the line reader's two ends
// the program with status 1. The words after it, in the program's tongue:
//   NYET line longer than N characters / holding a NUL byte: the line is
//     dropped and the engine reads on (readLine above);
//   NYET FEN: <field> ver:V gor:G [sht:C]: a board field that does not add
//     up (ver the squares counted on the rank, gor the rank counter, sht
//     the code of the offending character; "NYET FEN" without the colon: a
//     character that is no piece letter, digit or "/");
//   NYET bel/che, NYET rok, NYET ep, NYET polhod, NYET hod <field>: the side
//     to move (white/black), the castling rights, the en-passant square, the
//     halfmove clock and the move number of a FEN;
//   NYET: BELkor .. NYET: CHE: a man counted too often (a piece code, as in
//     board.h; BEL and CHE all the men of a side), or a king missing;
//   NYET: PESH: a pawn on the first or last rank; NYET: rok: castling
//     rights without king and rook at home; NYET: SHAH: the side not to
//     move is in check (shah: check);
//   NYET: <move>: a move text of "position" that names no legal move;
//   NYET: <token>: a word of "go" the engine does not know (no line end).
void dispatchCommand(char* line) {
  if (std::strcmp(line, "quit") == 0) endProgram(1);
  if (std::strcmp(line, "stop") == 0) stopSearch();
  if (std::strcmp(line, "isready") == 0) printReadyOk();
  if (std::strcmp(line, "ucinewgame") == 0) {
    stopSearch();  // leaves this line when a search runs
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
