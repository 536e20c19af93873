// vestral — search: transposition table and PV hash, the family of search
// routines (quiescence, low-depth, cut-node, all-node, exclusion,
// principal-variation, root), and the reporting of results.
#pragma once

#include "board/board.h"
#include "eval/eval.h"
#include "movegen/movegen.h"

// ---------------------------------------------------------------------------
// Transposition table and PV hash
// ---------------------------------------------------------------------------

struct HashEntry {
  uint32_t keyHigh;
  uint8_t flags;
  uint8_t age;
  uint8_t upperDepth;
  uint8_t lowerDepth;
  uint16_t move;
  int16_t lowerValue;
  uint16_t spare;
  int16_t upperValue;
};
static_assert(sizeof(HashEntry) == 16, "a hash entry is 16 bytes");

enum : uint8_t {
  HASH_LOWER = 1,
  HASH_UPPER = 2,
  HASH_CUT_UPPER = 4,
  HASH_ALL_LOWER = 8,
  HASH_EXACT = 16,
};

struct PvHashEntry {
  uint64_t key;
  int32_t value;
  uint16_t move;
  uint8_t depth;
  uint8_t age;
};
static_assert(sizeof(PvHashEntry) == 16, "a PV hash entry is 16 bytes");

constexpr int HASH_ENTRIES = 4194304;
constexpr int PV_HASH_ENTRIES = 65536;

extern HashEntry* HashTable;  // 64-byte aligned, buckets of 4
extern PvHashEntry* PvHash;
extern uint32_t hashMask;  // 0x3FFFFC
extern uint8_t hashAge;

void allocateHashTable();  // ends the program with a message when memory is short
void clearHashTables();
void nextHashAge();
unsigned replacementScore(const HashEntry& e);

// The two most frequent stores take a depth in the entries' range 0..255;
// hashStoreUpper and hashStoreLower clamp it in the caller, where a
// constant depth (the quiescence searches store depth 1) needs no test.
// Depths above 255 do not fit a table entry.
inline int clampDepth(int depth) { return depth > 255 ? 255 : depth; }
void hashStoreUpperClamped(uint64_t key, uint8_t depth, int value);
void hashStoreLowerClamped(uint64_t key, Move move, uint8_t depth, int value);
inline void hashStoreUpper(uint64_t key, int depth, int value) {
  hashStoreUpperClamped(key, uint8_t(clampDepth(depth)), value);
}
inline void hashStoreLower(uint64_t key, Move move, int depth, int value) {
  hashStoreLowerClamped(key, move, uint8_t(clampDepth(depth)), value);
}
void hashStoreExact(Move move, int depth, int value);
void hashStoreAllLower(Move move, int depth, int value);
void hashStoreCutUpper(int depth, int value);
void pvHashStore(Move move, int depth, int value);
Move pvHashMove(uint64_t key);

inline HashEntry* hashBucket(uint64_t key) { return &HashTable[key & hashMask]; }

// ---------------------------------------------------------------------------
// Search state shared with the driver and the time control
// ---------------------------------------------------------------------------

extern int bestMove, bestScore, bestDepth, previousIterationScore;
extern uint8_t easyMove, newBestInIteration, scoreDropped, noClock;
extern int64_t searchStartTime;  // microseconds
extern int64_t searchStartCpu;   // microseconds of processor time

constexpr int ROOT_MOVES_SIZE = MOVE_LIST_SIZE;
extern Move rootMoves[ROOT_MOVES_SIZE];
// Number of legal root moves once the root search has built and ordered
// its list; 0 before that. The driver reads it after an early abort.
extern int rootMoveCount;

// The moves a go line restricts the root to ("searchmoves"), as move words
// without ordering bits; rootMoveFilterCount = 0 searches every move. The
// root keeps the legal moves among them, or every legal move when none of
// them is legal.
extern Move rootMoveFilter[ROOT_MOVES_SIZE];
extern int rootMoveFilterCount;
// Whether the filter lets a legal root move be searched (always without one).
bool rootMoveAllowed(Move move);

// Wall clock (monotonic milliseconds * 1000) and processor time, microseconds.
int64_t currentTimeMicros();

// ---------------------------------------------------------------------------
// Search routines (white and black twins of one colour-generic body)
// ---------------------------------------------------------------------------

// One line a routine: the table reads better unwrapped.
// clang-format off
namespace twin {
template <int C> int qsearchPv(int alpha, int beta, int depth);
template <int C> int qsearchPvInCheck(int alpha, int beta, int depth);
template <int C> int qsearch(int bound, int depth);
template <int C> int qsearchInCheck(int bound, int depth);
template <int C> int lowDepthSearch(int bound, int depth);
template <int C> int lowDepthSearchInCheck(int bound, int depth);
template <int C> int cutNode(int bound, int depth);
template <int C> int cutNodeInCheck(int bound, int depth);
template <int C> int allNode(int bound, int depth);
template <int C> int allNodeInCheck(int bound, int depth);
template <int C> int excludeSearch(int bound, int depth, Move excluded);
template <int C> int excludeSearchInCheck(int bound, int depth, Move excluded);
template <int C> int pvSearch(int alpha, int beta, int depth, bool inCheck);
template <int C> int rootMoveLoop(int alpha, int beta, int depth);
template <int C> void rootSearch();
}  // namespace twin

// The named White and Black routines: one body, two instantiations.
inline int qsearchPvWhite(int alpha, int beta, int depth) { return twin::qsearchPv<WHITE>(alpha, beta, depth); }
inline int qsearchPvBlack(int alpha, int beta, int depth) { return twin::qsearchPv<BLACK>(alpha, beta, depth); }
inline int qsearchPvInCheckWhite(int alpha, int beta, int depth) { return twin::qsearchPvInCheck<WHITE>(alpha, beta, depth); }
inline int qsearchPvInCheckBlack(int alpha, int beta, int depth) { return twin::qsearchPvInCheck<BLACK>(alpha, beta, depth); }
inline int qsearchWhite(int bound, int depth) { return twin::qsearch<WHITE>(bound, depth); }
inline int qsearchBlack(int bound, int depth) { return twin::qsearch<BLACK>(bound, depth); }
inline int qsearchInCheckWhite(int bound, int depth) { return twin::qsearchInCheck<WHITE>(bound, depth); }
inline int qsearchInCheckBlack(int bound, int depth) { return twin::qsearchInCheck<BLACK>(bound, depth); }
inline int lowDepthSearchWhite(int bound, int depth) { return twin::lowDepthSearch<WHITE>(bound, depth); }
inline int lowDepthSearchBlack(int bound, int depth) { return twin::lowDepthSearch<BLACK>(bound, depth); }
inline int lowDepthSearchInCheckWhite(int bound, int depth) { return twin::lowDepthSearchInCheck<WHITE>(bound, depth); }
inline int lowDepthSearchInCheckBlack(int bound, int depth) { return twin::lowDepthSearchInCheck<BLACK>(bound, depth); }
inline int cutNodeWhite(int bound, int depth) { return twin::cutNode<WHITE>(bound, depth); }
inline int cutNodeBlack(int bound, int depth) { return twin::cutNode<BLACK>(bound, depth); }
inline int cutNodeInCheckWhite(int bound, int depth) { return twin::cutNodeInCheck<WHITE>(bound, depth); }
inline int cutNodeInCheckBlack(int bound, int depth) { return twin::cutNodeInCheck<BLACK>(bound, depth); }
inline int allNodeWhite(int bound, int depth) { return twin::allNode<WHITE>(bound, depth); }
inline int allNodeBlack(int bound, int depth) { return twin::allNode<BLACK>(bound, depth); }
inline int allNodeInCheckWhite(int bound, int depth) { return twin::allNodeInCheck<WHITE>(bound, depth); }
inline int allNodeInCheckBlack(int bound, int depth) { return twin::allNodeInCheck<BLACK>(bound, depth); }
inline int excludeSearchWhite(int bound, int depth, Move excluded) { return twin::excludeSearch<WHITE>(bound, depth, excluded); }
inline int excludeSearchBlack(int bound, int depth, Move excluded) { return twin::excludeSearch<BLACK>(bound, depth, excluded); }
inline int excludeSearchInCheckWhite(int bound, int depth, Move excluded) { return twin::excludeSearchInCheck<WHITE>(bound, depth, excluded); }
inline int excludeSearchInCheckBlack(int bound, int depth, Move excluded) { return twin::excludeSearchInCheck<BLACK>(bound, depth, excluded); }
inline int pvSearchWhite(int alpha, int beta, int depth, bool inCheck) { return twin::pvSearch<WHITE>(alpha, beta, depth, inCheck); }
inline int pvSearchBlack(int alpha, int beta, int depth, bool inCheck) { return twin::pvSearch<BLACK>(alpha, beta, depth, inCheck); }
inline int rootMoveLoopWhite(int alpha, int beta, int depth) { return twin::rootMoveLoop<WHITE>(alpha, beta, depth); }
inline int rootMoveLoopBlack(int alpha, int beta, int depth) { return twin::rootMoveLoop<BLACK>(alpha, beta, depth); }
inline void rootSearchWhite() { twin::rootSearch<WHITE>(); }
inline void rootSearchBlack() { twin::rootSearch<BLACK>(); }
// clang-format on

// ---------------------------------------------------------------------------
// Reporting
// ---------------------------------------------------------------------------

// Nonzero while the search's lines (info, cpuload, bestmove) are made but
// not written: the benchmark times the search alone, without the cost of
// output that nobody reads (a write per line, and on some systems a
// system call per character to the null device).
extern uint8_t muteReports;

void printInfo(int64_t elapsed, int lower, int score, int upper);
char* scoreText(int score, char* buf);
const char* boundWord(int lower, int score, int upper);
void printBestMove();
