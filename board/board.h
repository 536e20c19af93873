// vestral — board subsystem: the one position, its per-ply state records,
// move encoding, attack tables, hash keys, set-up and make/unmake.
//
// Every other subsystem includes this header. Everything here is plain global
// data and plain functions; nothing is allocated after start-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "board/moveword.h"

// ---------------------------------------------------------------------------
// Squares, colours and piece codes
// ---------------------------------------------------------------------------

using Square = int;  // 0..63, a1 = 0, h1 = 7, a8 = 56, h8 = 63
using Bitboard = uint64_t;
using PackedScore = int32_t;  // opening * 65536 + endgame

// Side to move as stored in Board::side.
enum : int { BLACK = 0, WHITE = 1 };

// Piece codes; colour is bit 3. Slot 0 (BEL) and 8 (CHE) of the bitboards
// hold all white and all black men. The names are the program's own words:
// BEL white, CHE black; pesh pawn, kon knight, kor king, svet the bishop of
// the light squares, tem the bishop of the dark squares, lad rook, ferz
// queen (so BELkor is the white king, CHEsvet a black light-squared bishop).
enum : int {
  BEL = 0,
  BELpesh = 1,
  BELkon = 2,
  BELkor = 3,
  BELsvet = 4,
  BELtem = 5,
  BELlad = 6,
  BELferz = 7,
  CHE = 8,
  CHEpesh = 9,
  CHEkon = 10,
  CHEkor = 11,
  CHEsvet = 12,
  CHEtem = 13,
  CHElad = 14,
  CHEferz = 15,
};

constexpr Bitboard DARK_SQUARES = 0xaa55aa55aa55aa55ULL;
constexpr Bitboard LIGHT_SQUARES = ~DARK_SQUARES;
// The a- and h-files, which a shift by one file must leave out.
constexpr Bitboard FILE_A = 0x0101010101010101ULL, FILE_H = FILE_A << 7;
constexpr Bitboard EDGE_FILES = FILE_A | FILE_H;

constexpr int fileOf(Square s) { return s & 7; }
constexpr int rankOf(Square s) { return s >> 3; }
constexpr bool isDarkSquare(Square s) { return (DARK_SQUARES >> s) & 1; }
constexpr Bitboard bit(Square s) { return 1ULL << s; }

// Squares by name, for readability of fixed rules.
// clang-format off
enum : int {
  A1, B1, C1, D1, E1, F1, G1, H1,
  A2, B2, C2, D2, E2, F2, G2, H2,
  A3, B3, C3, D3, E3, F3, G3, H3,
  A4, B4, C4, D4, E4, F4, G4, H4,
  A5, B5, C5, D5, E5, F5, G5, H5,
  A6, B6, C6, D6, E6, F6, G6, H6,
  A7, B7, C7, D7, E7, F7, G7, H7,
  A8, B8, C8, D8, E8, F8, G8, H8,
};
// clang-format on

// ---------------------------------------------------------------------------
// Moves and scores
// ---------------------------------------------------------------------------

// The move word and its fields: board/moveword.h.

// Scores. The side to move mated at height h scores h - MATE, so every score
// below the root lies within +-SCORE_LIMIT; a score beyond +-MATE_THRESHOLD
// is a mate score. NO_SCORE lies below every score: the best value of a
// node before any move was searched.
constexpr int MATE = 30000;
constexpr int SCORE_LIMIT = MATE - 1;
constexpr int MATE_THRESHOLD = 25000;
constexpr int NO_SCORE = -32750;
// Scores beyond +-MATE_TEXT_FROM are reported as a mate distance (mates
// within 1024 plies): "mate N" counts moves, (MATE + 1 - score) / 2.
constexpr int MATE_TEXT_FROM = MATE - 1024;

// ---------------------------------------------------------------------------
// Bit helpers
// ---------------------------------------------------------------------------

inline int popCount(Bitboard b) { return __builtin_popcountll(b); }
inline int lowestBit(Bitboard b) { return __builtin_ctzll(b); }
inline int highestBit(Bitboard b) { return 63 - __builtin_clzll(b); }

// ---------------------------------------------------------------------------
// The board and the per-ply state
// ---------------------------------------------------------------------------

struct Board {
  uint8_t squares[64];
  Bitboard bitboards[16];
  Bitboard occupied;
  Bitboard occupiedFiles;
  Bitboard occupiedA8H1;
  Bitboard occupiedA1H8;
  uint8_t side;
  uint8_t whiteKingSquare;
  uint8_t blackKingSquare;
};

// One record of incremental state per ply. The fields a make carries over
// from the record before (key .. ep, each updated and stored once) come
// first and lie together.
struct PositionState {
  uint64_t key;
  uint64_t pawnKey;
  uint32_t material;
  PackedScore pst;
  uint8_t rok;         // castling rights: 1 white short, 2 white long, 4 black short, 8 black long
  uint8_t reversible;  // plies since the last capture or pawn move (the fifty-move count)
  uint8_t ep;          // the en-passant square, 0 when there is none
  uint8_t captured;    // the man that stood on the move's to-square (0: none, also en passant)
  Bitboard whiteAttacks;
  Bitboard blackAttacks;
  Bitboard blackKingBlockers;
  Bitboard whiteKingBlockers;
  int32_t eval;
  int32_t positional;
  uint16_t killer1;
  uint16_t killer2;
  uint16_t move;
  uint8_t lazyEval;
  uint8_t savedMaterialFlags;
  uint8_t materialFlags;
  Bitboard whiteKingCheckers;
  Bitboard blackKingCheckers;
};

// The head a make carries over (key .. ep; the fuzz harness compares it
// across make and unmake) and the bytes a null move copies (key ..
// whiteKingBlockers).
constexpr size_t MAKE_COPY_BYTES = offsetof(PositionState, ep) + 1;
constexpr size_t NULL_COPY_BYTES = offsetof(PositionState, whiteKingBlockers) + sizeof(Bitboard);

// Capacity of the state stack and of the repetition list. Games of any
// length are accepted: when the game history nears HISTORY_COMPACT_AT
// records, the position command keeps only the recent records that
// repetition detection can still need (see compactHistory). A search starts
// from record 1 and never goes higher than MAX_SEARCH_HEIGHT plies, where a
// node returns its static evaluation.
constexpr int STATE_STACK_SIZE = 4096;
constexpr int HISTORY_COMPACT_AT = 3584;
constexpr int HISTORY_KEEP = 256;
constexpr int MAX_SEARCH_HEIGHT = 480;
constexpr int REPETITION_LIST_SIZE = STATE_STACK_SIZE + MAX_SEARCH_HEIGHT + 64;

extern Board board;
extern PositionState stateStack[STATE_STACK_SIZE];
extern PositionState* currentState;
extern uint64_t repetitionList[REPETITION_LIST_SIZE];
extern int repetitionIndex;
extern uint64_t whiteNodes, blackNodes, nullNodes;

// Height of the current record above the search root (record 1).
inline int height() { return int(currentState - stateStack) - 1; }

// Squares of the last move's blockers' pinners; written by the attack pass.
extern uint8_t pinnerSquare[64];

// ---------------------------------------------------------------------------
// Material signature (the index bits are read by the material table)
// ---------------------------------------------------------------------------

constexpr uint32_t MATERIAL_OUT_OF_TABLE = 0x80000000u;
extern const uint32_t materialDelta[16];
inline int phaseOf(uint32_t material) { return material & 0xFF; }
inline uint32_t materialIndex(uint32_t material) { return (material >> 8) & 0x7FFFF; }

// ---------------------------------------------------------------------------
// Packed scores and the piece-square table (the board owns the storage;
// the evaluation's buildPieceSquareTables fills it; make/unmake and set-up
// keep `pst` from it)
// ---------------------------------------------------------------------------

constexpr PackedScore packScore(int opening, int endgame) {
  return PackedScore(uint32_t(opening) * 65536u + uint32_t(endgame));
}
constexpr int endgameOf(PackedScore s) { return int16_t(uint16_t(uint32_t(s) & 0xFFFF)); }
// The opening half: the high half plus the borrow of a negative endgame,
// taken by adding half a unit before the shift (exact for every opening and
// endgame of -32768..32767).
constexpr int openingOf(PackedScore s) { return int32_t(uint32_t(s) + 0x8000u) >> 16; }
// Phase blend: (p * opening + (32 - p) * endgame) / 32, truncating toward zero
// (the numerator formed with one product).
constexpr int blendScore(PackedScore s, int phase) {
  return (32 * endgameOf(s) + phase * (openingOf(s) - endgameOf(s))) / 32;
}

extern PackedScore pieceSquareTable[16][64];

// Sums of packed scores wrap modulo 2^32 (no signed overflow).
constexpr PackedScore packedAdd(PackedScore a, PackedScore b) {
  return PackedScore(uint32_t(a) + uint32_t(b));
}
constexpr PackedScore packedSub(PackedScore a, PackedScore b) {
  return PackedScore(uint32_t(a) - uint32_t(b));
}

// ---------------------------------------------------------------------------
// Attack tables, masks and keys (built once by initTables)
// ---------------------------------------------------------------------------

extern uint8_t rotFiles[64], rotA8H1[64], rotA1H8[64];
extern int shiftRank[64], shiftFiles[64], shiftA8H1[64], shiftA1H8[64];
// The same shifts with the index width (6) in bits 8..15: the control word of
// the bit-field extract that lineIndex uses.
extern uint16_t controlRank[64], controlFiles[64], controlA8H1[64], controlA1H8[64];
extern Bitboard rankAttacks[64][64], fileAttacks[64][64], a8h1Attacks[64][64], a1h8Attacks[64][64];
extern Bitboard setMask[64], clearMask[64];
extern Bitboard setMaskFiles[64], setMaskA8H1[64], setMaskA1H8[64];
extern Bitboard clearMaskFiles[64], clearMaskA8H1[64], clearMaskA1H8[64];
// The bits of one square in the four occupancies, in the order of the Board
// fields, so that make and unmake change a square in all four from one record.
struct OccupancyBits {
  Bitboard occupied, files, a8h1, a1h8;
};
extern OccupancyBits occupancyBits[64];
extern Bitboard knightAttacks[64], kingAttacks[64], whitePawnAttacks[64], blackPawnAttacks[64];
extern Bitboard evasionTargets[64][64], kingEvasions[64][64];
extern uint8_t lineKind[64][64];
enum : uint8_t { LINE_A8H1 = 0, LINE_A1H8 = 1, LINE_RANK = 2, LINE_FILE = 3, LINE_NONE = 37 };
extern Bitboard rookLines[64], bishopLines[64], notRookLines[64], notBishopLines[64];

extern const Bitboard fileMask[8], rankMask[8];
extern Bitboard adjacentFiles[8], filesLeft[8], filesRight[8];
extern Bitboard ranksAbove[8], ranksUpTo[8], ranksBelow[8], ranksFrom[8];

extern Bitboard passedSpanWhite[64], passedSpanBlack[64];
extern Bitboard fileAbove[64], fileBelow[64];
extern Bitboard adjacentNear[64], adjacentUpTo[64], adjacentFrom[64];
// Both diagonal rays from s (s excluded) that run toward the other half of
// the board: up-right and down-right for files a-d, up-left and down-left
// for files e-h. A reader wanting the forward ray of a king takes it with a
// mask of the ranks ahead (the king shelter does).
extern Bitboard centreDiagonals[64];
extern Bitboard whitePasserOutside[64], whitePasserOutsideTempo[64];
extern Bitboard blackPasserOutside[64], blackPasserOutsideTempo[64];
extern Bitboard shelterZoneHigh[64], shelterZoneLow[64];

// The two squares beside s on its rank (one on the a- and h-files): where an
// enemy pawn must stand for a double step to s to record an en-passant square.
extern Bitboard epNeighbours[64];

extern uint64_t pieceKeys[16][64], castleKeys[16], epKeys[8], sideKey;
extern uint64_t randomSeed;
constexpr uint64_t PAWN_KEY_SEED = 0x74d3c012a8bf965eULL;

uint64_t nextRandom();
void initKeys();
void initTables();     // attack tables, masks, then initKeys
void initPawnMasks();  // the file, rank, pawn-structure and king-area masks (called by initTables)

// The six index bits of a line, (occ >> shift) & 63, as one bit-field extract
// where the processor has it. A shift of 64 (the two one-square lines) gives
// 0 there and the low six bits otherwise; the rows of those squares are
// empty for every index.
inline uint64_t lineIndex(Bitboard occ, uint16_t control) {
#if defined(__BMI__) && defined(__x86_64__)
  return __builtin_ia32_bextr_u64(occ, control);
#else
  return (occ >> (control & 63)) & 63;
#endif
}

// Per-line lookups over an occupancy supplied by the caller. The row of the
// square is taken first so that the compiler addresses the entry as row base
// plus scaled index (one register for the square, shared by every lookup
// from it) instead of adding the square's offset to each index.
inline Bitboard rankAttacksOf(Square s, Bitboard occ) {
  const Bitboard* row = rankAttacks[s];
  return row[lineIndex(occ, controlRank[s])];
}
inline Bitboard fileAttacksOf(Square s, Bitboard occFiles) {
  const Bitboard* row = fileAttacks[s];
  return row[lineIndex(occFiles, controlFiles[s])];
}
inline Bitboard a8h1AttacksOf(Square s, Bitboard occA8H1) {
  const Bitboard* row = a8h1Attacks[s];
  return row[lineIndex(occA8H1, controlA8H1[s])];
}
inline Bitboard a1h8AttacksOf(Square s, Bitboard occA1H8) {
  const Bitboard* row = a1h8Attacks[s];
  return row[lineIndex(occA1H8, controlA1H8[s])];
}

// Slider attacks over the current board occupancies.
inline Bitboard rookAttacks(Square s) {
  return rankAttacksOf(s, board.occupied) | fileAttacksOf(s, board.occupiedFiles);
}
inline Bitboard bishopAttacks(Square s) {
  return a8h1AttacksOf(s, board.occupiedA8H1) | a1h8AttacksOf(s, board.occupiedA1H8);
}
inline Bitboard queenAttacks(Square s) { return rookAttacks(s) | bishopAttacks(s); }

// ---------------------------------------------------------------------------
// Colour traits: the compile-time constants of one side, so that each
// White/Black pair of routines is written once as a template on the colour.
// ---------------------------------------------------------------------------

template <int C>
struct Colour;

template <>
struct Colour<WHITE> {
  static constexpr int ME = WHITE, OPP = BLACK;
  static constexpr int OWN = BEL, ENEMY = CHE;  // bitboard slots
  static constexpr int PAWN = BELpesh, KNIGHT = BELkon, KING = BELkor, LIGHT_BISHOP = BELsvet,
                       DARK_BISHOP = BELtem, ROOK = BELlad, QUEEN = BELferz;
  static constexpr int E_PAWN = CHEpesh, E_KNIGHT = CHEkon, E_KING = CHEkor, E_LIGHT_BISHOP = CHEsvet,
                       E_DARK_BISHOP = CHEtem, E_ROOK = CHElad, E_QUEEN = CHEferz;
  static constexpr int UP = 8;  // square step toward the promotion rank
  // Rank masks seen from this side: RANK_1 is the own back rank.
  static constexpr Bitboard RANK_1 = 0xFFULL, RANK_2 = 0xFF00ULL, RANK_3 = 0xFF0000ULL,
                            RANK_4 = 0xFF000000ULL, RANK_5 = 0xFF00000000ULL, RANK_6 = 0xFF0000000000ULL,
                            RANK_7 = 0xFF000000000000ULL, RANK_8 = 0xFF00000000000000ULL;
  static constexpr Square relative(Square s) { return s; }  // square seen from this side
  static constexpr int relativeRank(Square s) { return s >> 3; }
  static constexpr Bitboard forward(Bitboard b) { return b << 8; }
  static constexpr Bitboard backward(Bitboard b) { return b >> 8; }
  // Every square attacked by the pawns in b.
  static constexpr Bitboard pawnAttackSet(Bitboard b) { return ((b & ~FILE_A) << 7) | ((b & ~FILE_H) << 9); }
  static constexpr uint8_t Board::*kingSquare = &Board::whiteKingSquare;
  static constexpr uint8_t Board::*enemyKingSquare = &Board::blackKingSquare;
  static constexpr Bitboard PositionState::*attacks = &PositionState::whiteAttacks;
  static constexpr Bitboard PositionState::*enemyAttacks = &PositionState::blackAttacks;
  // Checkers of our king / of the enemy king.
  static constexpr Bitboard PositionState::*kingCheckers = &PositionState::whiteKingCheckers;
  static constexpr Bitboard PositionState::*enemyKingCheckers = &PositionState::blackKingCheckers;
  // Men standing alone between an enemy slider and our king / between our
  // slider and the enemy king.
  static constexpr Bitboard PositionState::*kingBlockers = &PositionState::whiteKingBlockers;
  static constexpr Bitboard PositionState::*enemyKingBlockers = &PositionState::blackKingBlockers;
  static constexpr uint64_t* nodes = &whiteNodes;
  // Squares a pawn of this side attacks from s (also: from which an enemy pawn attacks s).
  static constexpr Bitboard (*pawnAttacks)[64] = &whitePawnAttacks;
  static constexpr Bitboard (*enemyPawnAttacks)[64] = &blackPawnAttacks;
  static constexpr Bitboard (*passedSpan)[64] = &passedSpanWhite;
  static constexpr int CASTLE_SHORT = 1, CASTLE_LONG = 2;
};

template <>
struct Colour<BLACK> {
  static constexpr int ME = BLACK, OPP = WHITE;
  static constexpr int OWN = CHE, ENEMY = BEL;
  static constexpr int PAWN = CHEpesh, KNIGHT = CHEkon, KING = CHEkor, LIGHT_BISHOP = CHEsvet,
                       DARK_BISHOP = CHEtem, ROOK = CHElad, QUEEN = CHEferz;
  static constexpr int E_PAWN = BELpesh, E_KNIGHT = BELkon, E_KING = BELkor, E_LIGHT_BISHOP = BELsvet,
                       E_DARK_BISHOP = BELtem, E_ROOK = BELlad, E_QUEEN = BELferz;
  static constexpr int UP = -8;
  static constexpr Bitboard RANK_1 = 0xFF00000000000000ULL, RANK_2 = 0xFF000000000000ULL,
                            RANK_3 = 0xFF0000000000ULL, RANK_4 = 0xFF00000000ULL, RANK_5 = 0xFF000000ULL,
                            RANK_6 = 0xFF0000ULL, RANK_7 = 0xFF00ULL, RANK_8 = 0xFFULL;
  static constexpr Square relative(Square s) { return s ^ 56; }
  static constexpr int relativeRank(Square s) { return 7 - (s >> 3); }
  static constexpr Bitboard forward(Bitboard b) { return b >> 8; }
  static constexpr Bitboard backward(Bitboard b) { return b << 8; }
  static constexpr Bitboard pawnAttackSet(Bitboard b) { return ((b & ~FILE_A) >> 9) | ((b & ~FILE_H) >> 7); }
  static constexpr uint8_t Board::*kingSquare = &Board::blackKingSquare;
  static constexpr uint8_t Board::*enemyKingSquare = &Board::whiteKingSquare;
  static constexpr Bitboard PositionState::*attacks = &PositionState::blackAttacks;
  static constexpr Bitboard PositionState::*enemyAttacks = &PositionState::whiteAttacks;
  static constexpr Bitboard PositionState::*kingCheckers = &PositionState::blackKingCheckers;
  static constexpr Bitboard PositionState::*enemyKingCheckers = &PositionState::whiteKingCheckers;
  static constexpr Bitboard PositionState::*kingBlockers = &PositionState::blackKingBlockers;
  static constexpr Bitboard PositionState::*enemyKingBlockers = &PositionState::whiteKingBlockers;
  static constexpr uint64_t* nodes = &blackNodes;
  static constexpr Bitboard (*pawnAttacks)[64] = &blackPawnAttacks;
  static constexpr Bitboard (*enemyPawnAttacks)[64] = &whitePawnAttacks;
  static constexpr Bitboard (*passedSpan)[64] = &passedSpanBlack;
  static constexpr int CASTLE_SHORT = 4, CASTLE_LONG = 8;
};

// ---------------------------------------------------------------------------
// Hooks for the two calls that run against the direction of dependencies:
// the set-up check runs the evaluation, and every 4096th white make and
// every 4096th black make run the engine's periodic check. Both are
// installed at start-up.
// ---------------------------------------------------------------------------

extern void (*setupEvaluateHook)();           // default: computeAttacks
extern void (*periodicCheckHook)(int depth);  // default: nothing

// Ends the program after a fatal diagnostic or "quit": flushes standard
// output and exits with the given status. A test harness may install
// exitHook to intercept the exit (it must not return).
extern void (*exitHook)(int status);
[[noreturn]] void endProgram(int status);

// ---------------------------------------------------------------------------
// Position set-up and validation
// ---------------------------------------------------------------------------

extern uint8_t positionValid;
// Three facts of the game so far that only the search and the engine read,
// kept here because the new game (setupStartPosition) owns them and resets
// them: what an earlier game's searches learned must not carry over.
// newGamePending: no search since the new game; the position command then
// clears the gain table, and the search driver clears the mark.
// lastSearchDepth: the depth the last search reached (the driver stores
// it), which the root's instant move must have been stored near; 1000
// after a new game, a depth no stored move has.
// rootShortcutAllowed: the root may play the expected move of the previous
// search at once; 0 after a new game and after a search that did so.
extern uint8_t newGamePending;
extern int lastSearchDepth;
extern int rootShortcutAllowed;
extern const char START_FEN[];
// The largest counters a FEN may carry: 150 reversible plies, where the
// 75-move rule ends any game, and move 8849, the most a game can reach
// under it.
constexpr int FEN_MOST_REVERSIBLE = 150;
constexpr int FEN_MOST_MOVE_NUMBER = 8849;

void setupStartPosition();  // steps 1-5 of a new game (the board part)
const char* parseFen(const char* text);
// The current position as FEN text in out (FEN_SIZE bytes): the men, the
// side to move, the castling rights and the en-passant square of the
// board, then the halfmove clock and the move number given (the board
// keeps no move number, and a caller may count the clock its own way),
// each within what a FEN may carry, so that the text always reads back.
constexpr size_t FEN_SIZE = 128;
void writeFen(char* out, int halfmoveClock, int moveNumber);
void parseFenBoard(const char* field, size_t length);
// For the tools: a FEN of four to six fields as six ("0 1" for counters
// missing or not numbers; "" for fewer than four fields), and a set-up that
// returns false on a FEN the engine refuses instead of ending the program,
// with the attack sets and the FEN's counters (at least 0 and 1) on success.
std::string normalizeFen(const std::string& line);
bool setupFenOrRefuse(const std::string& fen, int& halfmove, int& fullmove);
void setupCheck();
void computeAttacks();  // attack, checker and blocker sets of the current record

// Keeps only the last HISTORY_KEEP records of a long game history (moves them
// down to record 0); called by the position command before the stack fills.
void compactHistory();

// ---------------------------------------------------------------------------
// Make and unmake
// ---------------------------------------------------------------------------

extern const uint8_t castleMask[64];

// The twins count the move as a node of their side (and every 4096th
// reaches the periodic check); the body they share is inlined into each
// once (board/make_impl.h), so that the search calls one routine a move.
void makeMoveWhite(Move m);
void makeMoveBlack(Move m);
void unmakeMoveWhite(Move m);
void unmakeMoveBlack(Move m);
void makeMove(Move m);    // dispatcher on board.side; not counted as a node
void unmakeMove(Move m);  // dispatcher on board.side

// The twin of side C, chosen at compile time: what the search and perft,
// which know their side, call.
template <int C>
inline void makeMove(Move m) {
  if constexpr (C == WHITE)
    makeMoveWhite(m);
  else
    makeMoveBlack(m);
}
template <int C>
inline void unmakeMove(Move m) {
  if constexpr (C == WHITE)
    unmakeMoveWhite(m);
  else
    unmakeMoveBlack(m);
}
void makeNull();
void unmakeNull();

// ---------------------------------------------------------------------------
// Move text
// ---------------------------------------------------------------------------

// Writes the UCI text of a move ("NULL" for no move) into buf (>= 6 bytes).
char* moveText(Move m, char* buf);
// The move word a move text names in the current position ("e2e4",
// "e7e8q"), with the kind the text cannot show added; 0 for a malformed
// text. Whether the move can be played is not asked.
Move moveFromText(const char* token, size_t length);
// Adds the kind a move text cannot show: castling for a king's two-file
// step, en passant for a pawn moving to the en-passant square.
Move completeMoveKind(Move m);
