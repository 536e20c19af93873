// vestral — evaluation: material table, piece-square tables, pawn structure
// with its hash, the evaluation driver with its cache, lazy estimate and
// positional-gain update, piece terms and king safety, pawn endings with the
// king-and-pawn bitbases.
#pragma once

#include "board/board.h"
#include "movegen/movegen.h"

// ---------------------------------------------------------------------------
// Material table
// ---------------------------------------------------------------------------

struct MaterialEntry {
  int16_t value;       // white's view, phase-interpolated and draw-scaled
  uint8_t multiplier;  // 128ths applied to the whole evaluation
  uint8_t flags;       // materialFlags
};

constexpr int MATERIAL_TABLE_SIZE = 419904;
extern MaterialEntry MaterialTable[MATERIAL_TABLE_SIZE];

enum : uint8_t {
  BLACK_HAS_PIECES = 0x01,
  WHITE_HAS_PIECES = 0x02,
  ENDING_KIND = 0x1C,
  ENDING_QUEENS = 0x04,
  ENDING_ROOKS = 0x08,
  ENDING_ONE_PAWN = 0x1C,
  WHITE_LONE_MINOR = 0x20,
  BLACK_LONE_MINOR = 0x40,
  BISHOP_KNIGHT_MATE = 0x80,
};

void buildMaterialTable();
int countMaterial();

// ---------------------------------------------------------------------------
// Piece-square tables (the table itself is declared in board.h)
// ---------------------------------------------------------------------------

void buildPieceSquareTables();

// ---------------------------------------------------------------------------
// Pawn structure and pawn hash
// ---------------------------------------------------------------------------

// 32 bytes in both builds (aligned so that 65536 entries make 2 MB).
struct alignas(8) PawnEntry {
  uint64_t key;
  uint8_t whiteLightWeight;
  uint8_t whiteDarkWeight;
  uint8_t blackLightWeight;
  uint8_t blackDarkWeight;
  uint8_t whitePassedFiles;
  uint8_t blackPassedFiles;
  uint8_t whiteDrawFactor;
  uint8_t blackDrawFactor;
  PackedScore whiteShelter;
  PackedScore blackShelter;
  PackedScore score;
};

constexpr int PAWN_HASH_SIZE = 65536;
static_assert(sizeof(PawnEntry) == 32, "a pawn entry is 32 bytes");
extern PawnEntry* PawnHash;

void allocatePawnHash();
void initKingShelter();  // the king-shelter records; run once after initTables
void evaluatePawns(PawnEntry* entry);
int shelterWhite(Square kingSquare);
int shelterBlack(Square kingSquare);

// The pawn-hash entry of the current position, evaluated on a miss.
inline PawnEntry* probePawnHash() {
  PawnEntry* e = &PawnHash[currentState->pawnKey & 0xFFFF];
  if (e->key != currentState->pawnKey) evaluatePawns(e);
  return e;
}

// ---------------------------------------------------------------------------
// Evaluation driver
// ---------------------------------------------------------------------------

// The window a caller passes when it wants no early stop.
constexpr int EVAL_OPEN_LOW = -2147418112;
constexpr int EVAL_OPEN_HIGH = 2147418112;

constexpr int EVAL_CACHE_SIZE = 32768;
extern uint64_t EvalCache[EVAL_CACHE_SIZE];

// Static evaluation of the current position; results go into currentState.
// low/high: the window of the side that made `move` (0 = no move).
void evaluate(int low, int high, Move move);
inline void evaluateOpen() { evaluate(EVAL_OPEN_LOW, EVAL_OPEN_HIGH, 0); }

void updateGainWhite(Move move);
void updateGainBlack(Move move);
void clearEvalCache();
void clearGainTable();

// Piece terms and king safety: returns their sum (white's view) and fills
// the attack, checker and blocker sets and pinnerSquare.
PackedScore evaluatePieces(const PawnEntry* entry);

// A full evaluation of the current position taken apart step by step (for
// the eval tool). Scores are white's view unless named otherwise.
struct EvalBreakdown {
  int phase;
  int materialValue, multiplier, materialFlags;  // after the out-of-table rules
  bool outOfTable;                               // material counted directly
  bool pawnEnding;                               // no pieces: the pawn-ending evaluator decides
  PackedScore pst, pawns, pieces;                // piece-square sum, pawn entry, piece terms
  int blended;                                   // pst + pawns + pieces blended by phase
  int scaled;                                    // (blended + material) x multiplier / 128
  int afterDrawFactor, afterBishopKnight, afterFiftyMove, final;
  int eval;  // side to move's view (the value evaluate stores)
};
// Fills out from the current position without touching the caches; the
// attack sets of the current record are refreshed on the way.
void explainEvaluation(EvalBreakdown& out);

// ---------------------------------------------------------------------------
// Pawn endings
// ---------------------------------------------------------------------------

constexpr int KPK_SIZE = 64 * 64 * 6;
extern uint8_t kpkPawnToMove[KPK_SIZE];
extern uint8_t kpkDefenderToMove[KPK_SIZE];

void buildKpkBitbases();
void evaluatePawnEndingWhite(int d, int m, PawnEntry* entry);
void evaluatePawnEndingBlack(int d, int m, PawnEntry* entry);
