// vestral — engine control: start-up, the UCI command loop and input
// polling, the position and go commands, time control, the search driver.
#pragma once

#include "board/board.h"
#include "search/search.h"

constexpr const char ENGINE_NAME[] = "VESTRAL 0.080a";

// ---------------------------------------------------------------------------
// Start-up and command loop
// ---------------------------------------------------------------------------

extern uint8_t searching;

// Builds every table in the start-up order and sets up a new game; prints
// nothing. `main` prints the banner first, then calls this.
void initEngine();

void readAndDispatch();
void dispatchCommand(char* line);
bool inputPending();
void printUciId();
void printReadyOk();

// Ends a running search by the abort path; returns when no search runs.
void abortSearch();
// The same for "stop": the search ends and answers, also one that would
// hold its answer (ponder, infinite).
void stopSearch();

// Thrown by abortSearch and caught only by runSearch.
struct SearchAbort {};

// ---------------------------------------------------------------------------
// Position command
// ---------------------------------------------------------------------------

void newGame();
void positionCommand(const char* text);
void playMoveList(const char* text);

// ---------------------------------------------------------------------------
// Go command and time control
// ---------------------------------------------------------------------------

constexpr int64_t UNLIMITED_TIME = 0x0FFFFFFFFFFFFFFFLL;
// Clock kept back for each move still to go before a time control: the
// 5 ms that even the shortest search takes, and 10 ms of lag.
constexpr int64_t MOVE_RESERVE = 15000;

extern int depthLimit;
extern int64_t hardLimit, normalLimit, easyLimit, lateLimit, lastCpuLoadTime;

// 1 (the default) lets the periodic check read standard input; the
// benchmark clears it so that its searches read nothing.
extern uint8_t pollInputDuringSearch;

// No node limit.
constexpr uint64_t NO_NODE_LIMIT = ~uint64_t(0);

extern uint64_t nodeLimit;  // the search ends once this many nodes are searched
extern int mateLimit;       // moves of a mate that ends the search; 0: none asked
extern uint8_t pondering;   // a "go ponder" search that has not had its "ponderhit"

// A "go infinite" search: it answers only after "stop", also when it ends
// earlier by itself or by a limit of the line.
extern uint8_t infiniteSearch;

void goCommand(const char* line);
void ponderHit();
void periodicCheck(int depth);
void printCpuLoad(int64_t elapsed);

// ---------------------------------------------------------------------------
// Search driver
// ---------------------------------------------------------------------------

void runSearch();
