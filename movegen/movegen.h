// vestral — move generation and ordering: pseudo-legal generators, the
// capture-ordering and history tables, the static exchange and validity
// tests, quiet checks, positional-gain moves and the staged move picker.
#pragma once

#include <string>

#include "board/board.h"

// Capacity of every move list (generator output buffers, the picker's lists,
// the root list). Positions the set-up check accepts can hold up to nine
// queens and ten rooks a side, so this is well above the 218 legal moves of
// an ordinary position; the check generator may list a move twice.
// Bound for captures followed by quiet moves (or the evasions, a subset):
// each man reaches a distinct to-square at most once per move kind, so a
// queen gives at most 27 words, a rook 14, a bishop 13, a knight 8, the king
// 8 plus 2 castlings, and a pawn 12 (three promotion squares times four
// kinds) or 4 otherwise. With at most 16 men, 9 of them queens, that is
// 9 * 27 + 6 * 14 + 10 = 337 words and the 0 word.
constexpr int MOVE_LIST_SIZE = 768;

// ---------------------------------------------------------------------------
// Ordering tables
// ---------------------------------------------------------------------------

extern uint32_t captureOrder[16][16];  // [attacker][victim]; row 0 and 8 unused
extern uint16_t history[16][64];       // [piece code][to-square]
extern int16_t gainTable[16][4096];    // [piece code][from * 64 + to]; updated by the evaluation

void initCaptureOrder();
void initHistory();

// Positional gain the evaluation has learnt for the man on the move's
// from-square along the move's path.
inline int gainOf(Move move) { return gainTable[board.squares[moveFrom(move)]][movePath(move)]; }

// ---------------------------------------------------------------------------
// Generators: each writes from list[0], ends with a 0 word and returns a
// pointer to that 0 word.
// ---------------------------------------------------------------------------

// One line a routine: the table reads better unwrapped.
// clang-format off
namespace twin {
template <int C> Move* generateCaptures(Move* list, Bitboard targets);
template <int C> Move* generateQuiets(Move* list);
template <int C> Move* generateEvasions(Move* list, Bitboard targets);
template <int C> Move* generateChecks(Move* list, Bitboard leaveOut);
template <int C> Move* generateGainMoves(Move* list, int threshold);
template <int C> bool exchangeTest(Move move);
template <int C> bool isValidMove(Move move);
}  // namespace twin
// clang-format on

inline Move* generateCapturesWhite(Move* l, Bitboard t) { return twin::generateCaptures<WHITE>(l, t); }
inline Move* generateCapturesBlack(Move* l, Bitboard t) { return twin::generateCaptures<BLACK>(l, t); }
inline Move* generateQuietsWhite(Move* l) { return twin::generateQuiets<WHITE>(l); }
inline Move* generateQuietsBlack(Move* l) { return twin::generateQuiets<BLACK>(l); }
inline Move* generateEvasionsWhite(Move* l, Bitboard t) { return twin::generateEvasions<WHITE>(l, t); }
inline Move* generateEvasionsBlack(Move* l, Bitboard t) { return twin::generateEvasions<BLACK>(l, t); }
inline Move* generateChecksWhite(Move* l, Bitboard o) { return twin::generateChecks<WHITE>(l, o); }
inline Move* generateChecksBlack(Move* l, Bitboard o) { return twin::generateChecks<BLACK>(l, o); }
inline Move* generateGainMovesWhite(Move* l, int t) { return twin::generateGainMoves<WHITE>(l, t); }
inline Move* generateGainMovesBlack(Move* l, int t) { return twin::generateGainMoves<BLACK>(l, t); }
inline bool exchangeTestWhite(Move m) { return twin::exchangeTest<WHITE>(m); }
inline bool exchangeTestBlack(Move m) { return twin::exchangeTest<BLACK>(m); }
inline bool isValidMoveWhite(Move m) { return twin::isValidMove<WHITE>(m); }
inline bool isValidMoveBlack(Move m) { return twin::isValidMove<BLACK>(m); }

// Dispatchers on board.side.
Move* generateCaptures(Move* list, Bitboard targets);  // targets are masked to the enemy men
Move* generateQuiets(Move* list);
Move* generateEvasions(Move* list);  // every square as target

// ---------------------------------------------------------------------------
// Move lists of a position, for everything outside the search (perft, the
// position command, the tools and the tests): one lister, the search's own
// order of generation.
// ---------------------------------------------------------------------------

namespace twin {
// Every pseudo-legal move of side C (valid attack sets required): the
// evasions when in check, else the captures of every enemy man followed by
// the quiet moves. Returns the terminating 0 word.
template <int C>
inline Move* pseudoLegalMoves(Move* list) {
  using T = Colour<C>;
  if (currentState->*T::kingCheckers) return generateEvasions<C>(list, ~Bitboard(0));
  Move* end = generateCaptures<C>(list, board.bitboards[T::ENEMY]);
  return generateQuiets<C>(end);
}
}  // namespace twin

// Every pseudo-legal move of the side to move (evasions when in check, else
// captures then quiet moves); the attack sets must be valid. Returns the
// terminating 0 word.
Move* listPseudoLegalMoves(Move* list);
// After a move and an attack pass: the side that moved left its king attacked.
bool moverLeftInCheck();
// The legal moves of the side to move, in the order of listPseudoLegalMoves
// and without ordering bits; computes the attack sets it needs. Returns the
// terminating 0 word.
Move* listLegalMoves(Move* list);
// The legal moves of the side to move, each once, into out (at most
// MOVE_LIST_SIZE); returns how many. The attack sets of the current record
// stay valid.
int listDistinctLegalMoves(Move* out);
// The SAN of a legal move in the current position without the check or mate
// sign (that needs the move made): the file, else the rank, else both of the
// man moved when another man of its kind can go to the same square. legal
// and count are the position's legal moves.
std::string sanBody(Move m, const Move* legal, int count);

extern const int exchangeValue[16];

// ---------------------------------------------------------------------------
// Move picker
// ---------------------------------------------------------------------------

// The picker's stages, in the order the stage machine passes them. A node
// starts the picker at one of the four modes (PICK_*); each STAGE_* is
// where a later call resumes. The full sequence's stages come first, so a
// picker that ran it stands below PICK_TACTICAL at the end.
enum : int {
  // Full sequence: hash move, good captures, killers, quiet moves, losing
  // captures.
  PICK_FULL = 0,            // the hash move
  STAGE_GENERATE_CAPTURES,  // generate the captures of the enemy men
  STAGE_GOOD_CAPTURES,      // winning and even captures, best first
  STAGE_KILLER2,            // the second killer (the first was handed out)
  STAGE_GENERATE_QUIETS,    // generate and rank the quiet moves
  STAGE_QUIETS,             // the quiet moves by history
  STAGE_BAD_CAPTURES,       // the deferred losing captures
  // Captures of the target set, then quiet checks.
  PICK_TACTICAL,            // the hash move
  STAGE_TACTICAL_GENERATE,  // generate the captures of the targets
  STAGE_TACTICAL_CAPTURES,  // the captures, best first
  STAGE_TACTICAL_CHECKS,    // the quiet checks
  // A list the caller has filled.
  PICK_PRESET,
  // All captures, quiet checks, then positional-gain moves.
  PICK_TACTICAL_GAIN,   // the hash move
  STAGE_GAIN_GENERATE,  // generate the captures of the enemy men
  STAGE_GAIN_CAPTURES,  // the captures, best first
  STAGE_GAIN_CHECKS,    // the quiet checks
  STAGE_GAIN,           // the positional-gain moves
};

struct MovePicker {
  int stage;
  int gainThreshold;
  int badCount;
  int hashMove;
  int index;
  Bitboard targets;
  Move moves[MOVE_LIST_SIZE];
  // Deferred captures, 0-ended. A side has at most 16 men and none of them
  // can capture in more than eight directions (a pawn's two promotion
  // captures come as queen and knight words), so 128 captures is the bound.
  Move badCaptures[256];
};

// Sets a picker up to start in `mode` (a PICK_* stage) with the node's hash
// move (or 0), the capture targets of PICK_TACTICAL and the gain threshold
// of PICK_TACTICAL_GAIN.
inline void startPicker(MovePicker& picker, int mode, int hashMove, Bitboard targets, int gainThreshold = 0) {
  picker.stage = mode;
  picker.gainThreshold = gainThreshold;
  picker.badCount = 0;
  picker.hashMove = hashMove;
  picker.index = 0;
  picker.targets = targets;
}

// After the last move: the picker ran the full sequence, so that a node
// which counted no move has no legal move (the tactical modes leave moves
// out).
inline bool ranFullSequence(const MovePicker& picker) { return picker.stage < PICK_TACTICAL; }

namespace twin {
// The picker's stage machine, resumed at `stage` (movegen/picker.cpp).
template <int C>
Move runPickerStages(MovePicker& picker);

// Returns the node's next move (with its ordering value in the upper half)
// or 0 when the mode's moves are exhausted. Each call resumes at `stage`.
// The most frequent call, for the next quiet move, is answered inline in
// the search without a call of the stage machine.
template <int C>
inline Move nextMove(MovePicker& picker) {
  if (picker.stage == STAGE_QUIETS && picker.moves[picker.index] != 0) return picker.moves[picker.index++];
  return runPickerStages<C>(picker);
}
}  // namespace twin
inline Move nextMoveWhite(MovePicker& p) { return twin::nextMove<WHITE>(p); }
inline Move nextMoveBlack(MovePicker& p) { return twin::nextMove<BLACK>(p); }

// Removes the hash move and killers from a 0-ended list and sorts the rest,
// largest word first, keeping the generated order among equal words.
void sortQuiets(Move* list, Move* end, Move hashMove, Move killer1, Move killer2);

// The same result for a list of distinct words (a generated quiet list),
// written to out, which must lie apart from the list and hold
// end - list + 1 words. The list itself is used as scratch: its words and
// the 8 words from end on are overwritten.
void rankQuiets(Move* list, Move* end, Move* out, Move hashMove, Move killer1, Move killer2);

// Stable sort of a 0-ended list by whole word, largest first.
void sortMovesDescending(Move* list, Move* end);
// Stable sort by the score half (bits 16..31) alone, largest first: moves
// with equal scores keep their order in the list.
void sortMovesByScore(Move* list, Move* end);

// ---------------------------------------------------------------------------
// Perft: leaf counts of the legal move tree below the current position
// ---------------------------------------------------------------------------

uint64_t perft(int depth);
// The same, calling report (when given) with each legal root move and its count.
uint64_t perftDivide(int depth, void (*report)(Move move, uint64_t nodes));
