// The go command and time control: the search limits taken from a go line,
// and the periodic check that enforces them, reports the processor load and
// serves input while a search runs.
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/engine.h"
#include "platform/platform.h"

int depthLimit = 255;
int64_t hardLimit = UNLIMITED_TIME, normalLimit = UNLIMITED_TIME, easyLimit = UNLIMITED_TIME,
        lateLimit = UNLIMITED_TIME, lastCpuLoadTime;
uint64_t nodeLimit = NO_NODE_LIMIT;
int mateLimit = 0;
uint8_t pondering = 0;
uint8_t infiniteSearch = 0;
uint8_t pollInputDuringSearch = 1;

namespace {

// Saturating 64-bit arithmetic: absurd clock values clamp instead of
// overflowing.
int64_t saturatingAdd(int64_t a, int64_t b) {
  if (b > 0 && a > INT64_MAX - b) return INT64_MAX;
  if (b < 0 && a < INT64_MIN - b) return INT64_MIN;
  return a + b;
}

int64_t saturatingMul(int64_t a, int64_t factor) {
  if (a > INT64_MAX / factor) return INT64_MAX;
  if (a < INT64_MIN / factor) return INT64_MIN;
  return a * factor;
}

// A number as the standard conversions read it (0 for text without
// digits, or for no text); out-of-range values clamp to the type's range.
// The word ends at a space, where the conversion stops.
int64_t toInt64(const char* s) { return s ? std::strtoll(s, nullptr, 10) : 0; }

int toInt(const char* s) {
  const int64_t v = toInt64(s);
  return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : int(v);
}

// One space-separated word of a go line.
struct Token {
  const char* text;
  size_t length;
  const char* end;  // where the search for the next word starts
  bool is(const char* word) const {
    return length == std::strlen(word) && std::memcmp(text, word, length) == 0;
  }
};

Token nextToken(const char* p) {
  while (*p == ' ') ++p;
  size_t n = 0;
  while (p[n] && p[n] != ' ') ++n;
  return Token{p, n, p + n};
}

// The shortest search any clock allows.
constexpr int64_t FLOOR = 5000;

// With m moves to the next time control, the hard limit is at most
// (T - m * MOVE_RESERVE) / (m + 1). If every one of the m moves ran to its
// hard limit (each computed afresh from the clock left and the moves still
// to go) and took up to MOVE_RESERVE - 5 ms more on top in polling and
// pipe lag, the clock would still reach the control with at least
// (T - m * MOVE_RESERVE) / (m + 1) left; and once the clock is so short
// that the 5 ms floor rules, each move still costs less than the reserve
// it frees. Without the cap only T / 2 bounds a move, and a run of moves
// whose score keeps dropping (which holds the soft limits off) halves the
// clock move after move until nothing is left before the control.
int64_t capForMovesToGo(int64_t hard, int64_t T, int64_t moves) {
  if (moves <= 0) return hard;
  const int64_t reserve = saturatingMul(moves, MOVE_RESERVE);
  const int64_t spare = T > reserve ? T - reserve : 0;
  const int64_t cap = spare / (moves < INT64_MAX ? moves + 1 : moves);
  if (hard > cap) hard = cap;
  return hard < FLOOR ? FLOOR : hard;
}

// A clock whose increment does not pay for a move's fixed cost (the
// shortest search, the poll's granularity and the interface's lag, 2 to
// 10 ms together) is a sudden-death clock: nothing refills what a move
// spends, and the clock must last for as many moves as the game brings,
// two hundred and more in a long endgame. Three changes hold it then:
//
// - SUDDEN_DEATH_RESERVE stays back: the limits come from the clock less
//   the reserve, and below it every move gets only the shortest search. At
//   a clock of one second for the game that still leaves a hundred moves
//   and more in the reserve alone; at a minute it is half a percent.
// - A move may take at most a SUDDEN_DEATH_SHARE-th of the clock less the
//   reserve: a run of moves whose score keeps dropping (which holds the
//   soft limits off until the hard limit) otherwise takes half the clock
//   each time, and a few such moves leave nothing.
// - The shortest search shrinks with the clock: T / 100, between 1 and
//   5 ms, so that the moves in the reserve cost 2 to 6 ms each. Below
//   SUDDEN_DEATH_EMERGENCY the search also ends after SUDDEN_DEATH_DEPTH
//   plies, a few tenths of a millisecond: a timed search, however short,
//   overshoots by up to one poll interval (about a millisecond), and the
//   last hundred milliseconds must last a few hundred moves.
constexpr int64_t SUDDEN_DEATH_INCREMENT = 10000;
constexpr int64_t SUDDEN_DEATH_EMERGENCY = 100000;
constexpr int SUDDEN_DEATH_DEPTH = 4;
constexpr int64_t SUDDEN_DEATH_RESERVE = 300000;
constexpr int64_t SUDDEN_DEATH_SHARE = 11;
constexpr int64_t SUDDEN_DEATH_FLOOR = 1000;

bool isSuddenDeath(int64_t increment, int64_t movesLeft) {
  return movesLeft == 0 && increment < SUDDEN_DEATH_INCREMENT;
}

// The shortest search a clock of T allows.
int64_t shortestSearch(int64_t T, bool suddenDeath) {
  if (!suddenDeath) return FLOOR;
  const int64_t floor = T / 100;
  return floor < SUDDEN_DEATH_FLOOR ? SUDDEN_DEATH_FLOOR : floor > FLOOR ? FLOOR : floor;
}

// The clock a sudden-death move's limits come from: T less the reserve.
int64_t clockLessReserve(int64_t T) { return T > SUDDEN_DEATH_RESERVE ? T - SUDDEN_DEATH_RESERVE : 0; }

// The words a go line may carry. The moves after "searchmoves" run up to
// the next of them.
bool isGoKeyword(const Token& t) {
  static const char* const words[] = {"depth",     "movetime", "wtime", "btime", "winc",   "binc",
                                      "movestogo", "infinite", "nodes", "mate",  "ponder", "searchmoves"};
  for (const char* w : words)
    if (t.is(w)) return true;
  return false;
}

// Reads the move texts after "searchmoves" into the root move filter, up to
// the next go keyword or the line's end; returns the token that ends the
// list. A text that names no move is skipped, and the root drops the words
// that name no legal move.
Token readSearchMoves(Token token) {
  for (token = nextToken(token.end); token.length && !isGoKeyword(token); token = nextToken(token.end)) {
    const Move word = moveFromText(token.text, token.length);
    bool known = word == 0;
    for (int k = 0; k < rootMoveFilterCount && !known; ++k) known = rootMoveFilter[k] == word;
    if (!known && rootMoveFilterCount < ROOT_MOVES_SIZE) rootMoveFilter[rootMoveFilterCount++] = word;
  }
  return token;
}

// The limits a "go ponder" line holds back until "ponderhit".
struct HeldLimits {
  int depth, mate;
  uint64_t nodes;
  int64_t hard, normal, easy, late;
} held;

// A ponder search runs like "go infinite": the go line's limits wait in
// `held` until "ponderhit" starts them.
void holdLimitsWhilePondering() {
  if (!pondering) return;
  held = HeldLimits{depthLimit, mateLimit, nodeLimit, hardLimit, normalLimit, easyLimit, lateLimit};
  depthLimit = 255;
  mateLimit = 0;
  nodeLimit = NO_NODE_LIMIT;
  hardLimit = normalLimit = easyLimit = lateLimit = UNLIMITED_TIME;
}

// A completed iteration has proved a mate in mateLimit moves or fewer for
// the side to move.
bool mateFound() {
  return mateLimit != 0 && bestScore > MATE_TEXT_FROM && (MATE + 1 - bestScore) / 2 <= mateLimit;
}

}  // namespace

// Turns a go line into the depth, node and mate limits, the four time
// limits and the root move filter; "ponder" holds the limits back.
void goCommand(const char* line) {
  // Step 1. No limits yet; the load report starts again.
  depthLimit = 255;
  hardLimit = UNLIMITED_TIME;
  lastCpuLoadTime = 0;
  nodeLimit = NO_NODE_LIMIT;
  mateLimit = 0;
  pondering = infiniteSearch = 0;
  rootMoveFilterCount = 0;
  int64_t time[2] = {UNLIMITED_TIME, UNLIMITED_TIME}, increment[2] = {0, 0}, movesLeft = 0;
  bool timeGiven[2] = {false, false}, depthGiven = false, movetimeGiven = false;

  // Step 2. Tokens at runs of spaces; the first one is the command word.
  Token token = nextToken(line);
  for (token = nextToken(token.end); token.length; token = nextToken(token.end)) {
    if (token.is("infinite")) {
      infiniteSearch = 1;
      continue;
    }
    if (token.is("ponder")) {
      pondering = 1;
      continue;
    }
    if (token.is("searchmoves")) {
      token = readSearchMoves(token);
      if (!token.length) break;
      token.end = token.text;  // the keyword that ended the list is read next
      continue;
    }
    const bool isDepth = token.is("depth"), isMovetime = token.is("movetime");
    const bool isWtime = token.is("wtime"), isBtime = token.is("btime");
    const bool isWinc = token.is("winc"), isBinc = token.is("binc");
    const bool isMovesToGo = token.is("movestogo"), isNodes = token.is("nodes"), isMate = token.is("mate");
    if (!(isDepth || isMovetime || isWtime || isBtime || isWinc || isBinc || isMovesToGo || isNodes ||
          isMate)) {
      std::printf("NYET: %.*s", int(token.length), token.text);
      std::fflush(stdout);
      endProgram(1);
    }
    // A keyword at the end of the line reads as the value 0.
    const Token value = nextToken(token.end);
    if (value.length) token.end = value.end;
    const char* digits = value.length ? value.text : nullptr;
    if (isDepth) {
      const int d = toInt(digits);
      depthLimit = d < 1 ? 1 : d;
      depthGiven = true;
    } else if (isMovetime) {
      const int ms = toInt(digits);
      hardLimit = int64_t(ms < 1 ? 1 : ms) * 1000;
      movetimeGiven = true;
    } else if (isNodes) {
      const int64_t n = toInt64(digits);
      nodeLimit = n < 0 ? 0 : uint64_t(n);
    } else if (isMate) {
      const int m = toInt(digits);
      mateLimit = m < 1 ? 1 : m;
    } else if (isWtime || isBtime) {
      time[isWtime ? WHITE : BLACK] = saturatingMul(toInt64(digits), 1000);
      timeGiven[isWtime ? WHITE : BLACK] = true;
    } else if (isWinc || isBinc) {
      increment[isWinc ? WHITE : BLACK] = saturatingMul(toInt64(digits), 1000);
    } else {
      movesLeft = toInt64(digits);
    }
  }

  // Step 3. The side to move's clock and increment.
  const int us = board.side;
  const int64_t T = time[us], I = increment[us];

  // A mate search with neither a depth nor a clock ends at the latest
  // after the iteration of 4N + 2 plies. A full-width search would need
  // 2N - 1 plies, but this one prunes and reduces: over a suite of thirty
  // mates in two to four moves the mate first showed at up to 4N plies.
  if (mateLimit != 0 && !depthGiven && !movetimeGiven && !timeGiven[us])
    depthLimit = mateLimit < 31 ? 4 * mateLimit + 2 : 127;

  // Step 4. Without clock time for the side to move there are no soft
  // limits (a movetime still holds).
  if (!timeGiven[us]) {
    normalLimit = easyLimit = lateLimit = UNLIMITED_TIME;
    noClock = 1;
    holdLimitsWhilePondering();
    return;
  }

  // Step 5. Three seconds of budget per move to go; but a moves-to-go
  // figure never raises the limits above those of the bare clock. A
  // sudden-death clock keeps its reserve back.
  const bool suddenDeath = isSuddenDeath(I, movesLeft);
  const int64_t floor = shortestSearch(T, suddenDeath);
  int64_t B = suddenDeath ? clockLessReserve(T) : T;
  if (movesLeft != 0) B = saturatingAdd(T, saturatingMul(saturatingMul(movesLeft, 1000), 3000));
  if (B > T) B = T;
  hardLimit = B / 2 - 10000;
  if (hardLimit < floor) hardLimit = floor;

  // Step 6. The soft limits come from the hard limit of the bare clock.
  // Then the caps on the hard limit: for the moves to a control, and for a
  // sudden-death clock its share of the clock less the reserve.
  int64_t N = saturatingAdd(I, hardLimit / 22);
  hardLimit = capForMovesToGo(hardLimit, T, movesLeft);
  if (suddenDeath && hardLimit > B / SUDDEN_DEATH_SHARE) hardLimit = B / SUDDEN_DEATH_SHARE;
  if (hardLimit < floor) hardLimit = floor;
  if (N > hardLimit) N = hardLimit;
  if (N < floor) N = floor;
  if (suddenDeath && T < SUDDEN_DEATH_EMERGENCY && depthLimit > SUDDEN_DEATH_DEPTH)
    depthLimit = SUDDEN_DEATH_DEPTH;
  normalLimit = N;
  easyLimit = N / 4;
  lateLimit = N / 4 * 3 + N % 4 * 3 / 4;  // N * 3 / 4 without overflow

  // Step 7. The clock is running.
  noClock = 0;
  holdLimitsWhilePondering();
}

// "ponderhit": the move pondered on was played. The held limits start now:
// the time limits count from this moment and the node limit from the nodes
// searched so far. A limit the search has already passed (its depth, or a
// mate it has found) ends it at once.
void ponderHit() {
  if (!searching || !pondering) return;
  pondering = 0;
  const int64_t elapsed = currentTimeMicros() - searchStartTime;
  depthLimit = held.depth;
  mateLimit = held.mate;
  const uint64_t nodes = whiteNodes + blackNodes + nullNodes;
  nodeLimit = held.nodes > NO_NODE_LIMIT - nodes ? NO_NODE_LIMIT : held.nodes + nodes;
  hardLimit = saturatingAdd(held.hard, elapsed);
  normalLimit = saturatingAdd(held.normal, elapsed);
  easyLimit = saturatingAdd(held.easy, elapsed);
  lateLimit = saturatingAdd(held.late, elapsed);
  if (bestDepth / 2 >= depthLimit || mateFound()) abortSearch();
}

// Called every 4096th white and every 4096th black move (depth 0) and
// after every root iteration (its depth in plies): enforces the limits,
// reports the processor load once a second and serves the input that is
// waiting.
void periodicCheck(int depth) {
  // Step 1. Nothing to check outside a search.
  if (!searching) return;

  // Step 2. The time used so far.
  const int64_t elapsed = currentTimeMicros() - searchStartTime;

  // Step 3. The depth, node and mate limits. A depth the search has passed
  // counts too: "ponderhit" may set the limit below the iteration reached.
  if (depth >= depthLimit) abortSearch();
  if (whiteNodes + blackNodes + nullNodes >= nodeLimit) abortSearch();
  if (depth > 0 && mateFound()) abortSearch();

  // Step 4. The processor load, once a second.
  if (elapsed - lastCpuLoadTime > 1000000) printCpuLoad(elapsed);

  // Step 5. The soft limits are tested between iterations only, from the
  // eighth one on.
  if (depth <= 0 || depth > 7) {
    if (elapsed > hardLimit) abortSearch();
    if (depth != 0) {
      if (!scoreDropped && elapsed >= normalLimit) abortSearch();
      if (easyMove == 1 && elapsed >= easyLimit) abortSearch();
      if (!newBestInIteration && elapsed >= lateLimit && !scoreDropped) abortSearch();
    }
  }

  // Step 6. Serve the input waiting.
  if (pollInputDuringSearch)
    while (inputPending()) readAndDispatch();
}

// One "cpuload" info line: time, nodes, speed and the processor time used
// per wall time since the search started, in permille.
void printCpuLoad(int64_t elapsed) {
  lastCpuLoadTime = elapsed;
  const int64_t ms = elapsed / 1000;
  const uint64_t nodes = whiteNodes + blackNodes + nullNodes;
  const uint64_t nps = ms <= 0 ? 0 : nodes / uint64_t(ms) * 1000;
  const int64_t cpu = platformProcessorMicros() - searchStartCpu;
  const int64_t load = elapsed <= 0 ? 0 : (cpu * 1000 + elapsed / 2) / elapsed;
  if (muteReports) return;
  std::printf("info time %" PRId64 " nodes %" PRIu64 " nps %" PRIu64 " cpuload %" PRId64 "\n", ms, nodes, nps,
              load);
  std::fflush(stdout);
}
