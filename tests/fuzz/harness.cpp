// The fuzz harness: the per-target "run one input" routines, with the
// checks that must hold after each input. See harness.h.
#include "tests/fuzz/harness.h"

#include <fcntl.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "eval/eval.h"
#include "movegen/movegen.h"
#include "tests/test_support.h"

namespace {

#ifdef _WIN32
constexpr const char* NULL_DEVICE = "NUL";
#else
constexpr const char* NULL_DEVICE = "/dev/null";
#endif

// ---------------------------------------------------------------------------
// Running the engine under the harness
// ---------------------------------------------------------------------------

// Runs f with the program's end turned into an exception; returns whether
// the program would have ended (a diagnostic or "quit").
template <typename F>
bool endsProgram(F&& f) {
  void (*const saved)(int) = exitHook;
  exitHook = testsupport::throwingExit;
  bool ended = false;
  try {
    f();
  } catch (const testsupport::ProgramEnd&) {
    ended = true;
  }
  exitHook = saved;
  return ended;
}

bool stdoutGone = false;

// Standard output goes to /dev/null while one input runs (unless it is
// gone for good already).
struct QuietStdout {
  int saved = -1;
  QuietStdout() {
    if (stdoutGone) return;
    std::fflush(stdout);
    saved = dup(1);
    const int sink = open(NULL_DEVICE, O_WRONLY);
    if (sink >= 0) {
      dup2(sink, 1);
      close(sink);
    }
  }
  ~QuietStdout() {
    if (saved < 0) return;
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
  }
  QuietStdout(const QuietStdout&) = delete;
  QuietStdout& operator=(const QuietStdout&) = delete;
};

// The searches of the harness read no input; the previous setting comes
// back after the input.
struct NoInputPolling {
  uint8_t saved = pollInputDuringSearch;
  NoInputPolling() { pollInputDuringSearch = 0; }
  ~NoInputPolling() { pollInputDuringSearch = saved; }
  NoInputPolling(const NoInputPolling&) = delete;
  NoInputPolling& operator=(const NoInputPolling&) = delete;
};

// The searches of the harness end after a number of nodes chosen by the
// input (aborted at a periodic check, as a time limit or "stop" would end
// them), and never run longer than NODE_CAP nodes.
constexpr uint64_t NODE_CAP = 600000;
uint64_t nodeBudget = NODE_CAP;

void budgetedPeriodicCheck(int depth) {
  periodicCheck(depth);
  if (searching && whiteNodes + blackNodes + nullNodes >= nodeBudget) abortSearch();
}

// The harness's periodic check is installed while an input runs.
struct NodeBudgetHook {
  void (*saved)(int) = periodicCheckHook;
  NodeBudgetHook() {
    periodicCheckHook = budgetedPeriodicCheck;
    nodeBudget = NODE_CAP;
  }
  ~NodeBudgetHook() { periodicCheckHook = saved; }
  NodeBudgetHook(const NodeBudgetHook&) = delete;
  NodeBudgetHook& operator=(const NodeBudgetHook&) = delete;
};

// Set when a search may have filled the hash tables since the last new game.
bool searchedSinceNewGame = true;

// Puts the engine into the same state before every input: the start
// position with empty learned tables. A full new game (which clears the
// 64 MB transposition table) is needed only after a search.
void resetEngine() {
  searching = 0;
  if (searchedSinceNewGame) {
    newGame();
    searchedSinceNewGame = false;
  } else {
    setupStartPosition();
    clearEvalCache();
    initHistory();
    clearGainTable();
  }
  whiteNodes = blackNodes = nullNodes = 0;
}

// The input as a terminated text in a buffer of exactly its size, so that a
// read past the end is caught by the address sanitizer. A zero byte simply
// ends the text early.
std::vector<char> textOf(const void* data, size_t size) {
  const char* const bytes = static_cast<const char*>(data);
  std::vector<char> text;
  text.reserve(size + 1);
  text.assign(bytes, bytes + size);
  text.push_back(0);
  return text;
}

// ---------------------------------------------------------------------------
// Checks on the current position
// ---------------------------------------------------------------------------

// Whether a man of colour `by` attacks square s on the current board.
bool attackedBy(Square s, int by) {
  const Bitboard* bb = board.bitboards;
  const int base = by == WHITE ? BEL : CHE;
  const Bitboard pawnsThere = by == WHITE ? blackPawnAttacks[s] : whitePawnAttacks[s];
  if (pawnsThere & bb[base + 1]) return true;
  if (knightAttacks[s] & bb[base + 2]) return true;
  if (kingAttacks[s] & bb[base + 3]) return true;
  const Bitboard diagonal = bb[base + 4] | bb[base + 5] | bb[base + 7];
  const Bitboard straight = bb[base + 6] | bb[base + 7];
  return (bishopAttacks(s) & diagonal) || (rookAttacks(s) & straight);
}

// Everything the board and the current record derive from `squares`, the
// side to move, the castling rights and the en-passant square, computed
// afresh and compared; then the rules every position on the board obeys.
// Returns nullptr, or what is wrong.
const char* positionProblem() {
  if (currentState < stateStack || currentState >= stateStack + STATE_STACK_SIZE)
    return "the current record lies outside the state stack";
  const PositionState* st = currentState;
  if (board.side != WHITE && board.side != BLACK) return "side is neither white nor black";
  if (st->rok > 15) return "castling rights out of range";

  Bitboard bb[16] = {};
  uint64_t key = 0, pawnKey = 0;
  uint32_t material = 0;
  PackedScore pst = 0;
  for (Square s = 0; s < 64; ++s) {
    const int c = board.squares[s];
    if (c == 0) continue;
    if (c > 15 || (c & 7) == 0) return "a square holds no piece code";
    bb[c] |= bit(s);
    key ^= pieceKeys[c][s];
    if (c == BELpesh || c == CHEpesh) pawnKey ^= pieceKeys[c][s];
    material += materialDelta[c];
    pst = packedAdd(pst, pieceSquareTable[c][s]);
  }
  for (int c = 1; c < 8; ++c) {
    bb[BEL] |= bb[c];
    bb[CHE] |= bb[c + 8];
  }
  for (int c = 0; c < 16; ++c)
    if (board.bitboards[c] != bb[c]) return "a bitboard disagrees with the squares";
  if (board.occupied != (bb[BEL] | bb[CHE])) return "the occupancy disagrees with the squares";
  Bitboard files = 0, a8h1 = 0, a1h8 = 0;
  for (Bitboard b = board.occupied; b; b &= b - 1) {
    files |= setMaskFiles[lowestBit(b)];
    a8h1 |= setMaskA8H1[lowestBit(b)];
    a1h8 |= setMaskA1H8[lowestBit(b)];
  }
  if (board.occupiedFiles != files || board.occupiedA8H1 != a8h1 || board.occupiedA1H8 != a1h8)
    return "a rotated occupancy disagrees with the squares";
  if (popCount(bb[BELkor]) != 1 || popCount(bb[CHEkor]) != 1) return "not one king of each colour";
  if (board.whiteKingSquare != lowestBit(bb[BELkor]) || board.blackKingSquare != lowestBit(bb[CHEkor]))
    return "a king square is wrong";
  if ((bb[BELpesh] | bb[CHEpesh]) & (rankMask[0] | rankMask[7])) return "a pawn on the first or last rank";

  key ^= castleKeys[st->rok];
  if (st->ep) key ^= epKeys[st->ep & 7];
  if (board.side == WHITE) key ^= sideKey;
  pawnKey ^= castleKeys[st->rok] ^ PAWN_KEY_SEED ^ pieceKeys[BELkor][board.whiteKingSquare] ^
             pieceKeys[CHEkor][board.blackKingSquare];
  if (st->key != key) return "the hash key disagrees with the position";
  if (st->pawnKey != pawnKey) return "the pawn key disagrees with the position";
  // The out-of-table flag (bit 31) is set conservatively by promotions.
  if (((st->material ^ material) & 0x7FFFFFFFu) != 0) return "the material signature disagrees with the men";
  if (st->pst != pst) return "the piece-square sum disagrees with the men";

  // Castling rights need the king and the rook at home.
  const int rok = st->rok;
  const bool whiteHome = board.squares[E1] == BELkor, blackHome = board.squares[E8] == CHEkor;
  if (((rok & 1) && !(whiteHome && board.squares[H1] == BELlad)) ||
      ((rok & 2) && !(whiteHome && board.squares[A1] == BELlad)) ||
      ((rok & 4) && !(blackHome && board.squares[H8] == CHElad)) ||
      ((rok & 8) && !(blackHome && board.squares[A8] == CHElad)))
    return "a castling right without its king and rook at home";

  // An en-passant square lies behind an enemy pawn that has just made its
  // double step, with a pawn of the side to move beside that pawn.
  if (st->ep) {
    const Square e = st->ep;
    const bool white = board.side == WHITE;
    const int wantedRank = white ? 5 : 2;
    if (rankOf(e) != wantedRank) return "an en-passant square on the wrong rank";
    const Square pawn = white ? e - 8 : e + 8;
    const int ownPawn = white ? BELpesh : CHEpesh, enemyPawn = white ? CHEpesh : BELpesh;
    if (board.squares[e] != 0 || board.squares[pawn] != enemyPawn)
      return "an en-passant square without the pawn that stepped past it";
    const bool beside = (fileOf(pawn) > 0 && board.squares[pawn - 1] == ownPawn) ||
                        (fileOf(pawn) < 7 && board.squares[pawn + 1] == ownPawn);
    if (!beside) return "an en-passant square that no pawn can capture on";
  }

  // The side that is not to move is never in check.
  const Square notToMoveKing = board.side == WHITE ? board.blackKingSquare : board.whiteKingSquare;
  if (attackedBy(notToMoveKing, board.side)) return "the side not to move is in check";
  return nullptr;
}

// The legal moves of the current position, in generation order.
std::vector<Move> legalMoves() {
  Move list[MOVE_LIST_SIZE];
  Move* end = listLegalMoves(list);
  return std::vector<Move>(list, end);
}

// The FEN text of the current position (move number 1), or with `mirror`
// of its colour mirror: ranks mirrored, colours exchanged, and the side to
// move, the castling rights and the en-passant square following.
std::string currentFen(bool mirror = false) {
  const std::string fen = testsupport::currentFen();
  return mirror ? testsupport::mirrorFen(fen) : fen;
}

// Whether the trapped-rook term scores the colour mirror differently by
// design: of the rooks shut in by their own king it takes the lowest square
// for white and the highest for black, so two such rooks on one rank (king
// on c1 or f1 and rooks on a1 and b1, say) give the mirror another rook.
bool rookTrapScanDiffers() {
  for (int colour = 0; colour < 2; ++colour) {
    const int flip = colour == WHITE ? 0 : 56;
    const Square king = (colour == WHITE ? board.whiteKingSquare : board.blackKingSquare) ^ flip;
    const Bitboard rooks = board.bitboards[colour == WHITE ? BELlad : CHElad];
    const int firstFile = king == C1 ? 0 : king == F1 ? 6 : -1;
    if (firstFile < 0) continue;
    for (int rank = 0; rank < 2; ++rank) {
      const Square a = (8 * rank + firstFile) ^ flip;
      if ((rooks & bit(a)) && (rooks & bit(a + 1))) return true;
    }
  }
  return false;
}

// What a make followed by its unmake must give back exactly.
struct Restorable {
  Board board;
  uint8_t copied[MAKE_COPY_BYTES];
  PositionState* state;
  int repetitionIndex;
};

Restorable restorable() {
  Restorable r;
  r.board = board;
  std::memcpy(r.copied, currentState, MAKE_COPY_BYTES);
  r.state = currentState;
  r.repetitionIndex = repetitionIndex;
  return r;
}

bool restored(const Restorable& r) {
  return std::memcmp(r.board.squares, board.squares, 64) == 0 &&
         std::memcmp(r.board.bitboards, board.bitboards, sizeof board.bitboards) == 0 &&
         r.board.occupied == board.occupied && r.board.occupiedFiles == board.occupiedFiles &&
         r.board.occupiedA8H1 == board.occupiedA8H1 && r.board.occupiedA1H8 == board.occupiedA1H8 &&
         r.board.side == board.side && r.board.whiteKingSquare == board.whiteKingSquare &&
         r.board.blackKingSquare == board.blackKingSquare && r.state == currentState &&
         std::memcmp(r.copied, currentState, MAKE_COPY_BYTES) == 0 && r.repetitionIndex == repetitionIndex;
}

// The men, side, rights and key of the current position, for comparing two
// positions.
struct Identity {
  uint8_t squares[64];
  uint8_t side, rok, ep, reversible;
  uint64_t key, pawnKey;
  uint32_t material;
  PackedScore pst;
  bool operator==(const Identity& o) const {
    return std::memcmp(squares, o.squares, 64) == 0 && side == o.side && rok == o.rok && ep == o.ep &&
           reversible == o.reversible && key == o.key && pawnKey == o.pawnKey &&
           ((material ^ o.material) & 0x7FFFFFFFu) == 0 && pst == o.pst;
  }
};

Identity identity() {
  Identity id;
  std::memcpy(id.squares, board.squares, 64);
  id.side = board.side;
  id.rok = currentState->rok;
  id.ep = currentState->ep;
  id.reversible = currentState->reversible;
  id.key = currentState->key;
  id.pawnKey = currentState->pawnKey;
  id.material = currentState->material;
  id.pst = currentState->pst;
  return id;
}

// After a position command (without a search since): the stack and the
// repetition list agree.
const char* historyProblem() {
  const int current = int(currentState - stateStack);
  if (repetitionIndex != current) return "the repetition index is not the current record";
  for (int k = 0; k <= current; ++k)
    if (repetitionList[k] != stateStack[k].key) return "the repetition list disagrees with the state stack";
  return nullptr;
}

// ---------------------------------------------------------------------------
// (a) FEN parser and set-up check
// ---------------------------------------------------------------------------

const char* fenInput(const uint8_t* data, size_t size) {
  std::vector<char> text = textOf(data, size);
  const char* rest = nullptr;
  if (endsProgram([&] { rest = parseFen(text.data()); })) return nullptr;
  if (rest < text.data() || rest > text.data() + std::strlen(text.data()))
    return "parseFen returned a point outside its text";
  if (!positionValid) return "a passed set-up left positionValid at 0";
  if (const char* problem = positionProblem()) return problem;
  if (const char* problem = historyProblem()) return problem;

  // The position written back as FEN sets up the same position.
  const Identity parsed = identity();
  const std::string fen = currentFen();
  if (endsProgram([&] { parseFen(fen.c_str()); })) return "the FEN of a valid position was rejected";
  if (!(identity() == parsed)) return "the FEN of a position sets up a different one";

  // The colour mirror evaluates the same for the side to move, with the
  // attack sets exchanged and mirrored (fresh caches on both sides).
  clearEvalCache();
  clearGainTable();
  evaluateOpen();
  const int eval = currentState->eval;
  const Bitboard whiteAttacks = currentState->whiteAttacks, blackAttacks = currentState->blackAttacks;
  const std::string mirrored = currentFen(true);
  if (endsProgram([&] { parseFen(mirrored.c_str()); }))
    return "the colour mirror of a valid position was rejected";
  clearEvalCache();
  clearGainTable();
  evaluateOpen();
  if (currentState->eval != eval && !rookTrapScanDiffers()) return "the colour mirror evaluates differently";
  if (currentState->whiteAttacks != __builtin_bswap64(blackAttacks) ||
      currentState->blackAttacks != __builtin_bswap64(whiteAttacks))
    return "the colour mirror has other attack sets";
  parseFen(fen.c_str());

  // Every pseudo-legal move is taken back exactly; every legal one leads to
  // a position whose incremental fields match a fresh derivation.
  computeAttacks();
  Move list[MOVE_LIST_SIZE];
  listPseudoLegalMoves(list);
  for (const Move* m = list; *m; ++m) {
    const Move move = *m & MOVE_MASK;
    const Restorable before = restorable();
    makeMove(move);
    computeAttacks();
    if (!moverLeftInCheck())
      if (const char* problem = positionProblem()) return problem;
    unmakeMove(move);
    if (!restored(before)) return "a make and its unmake did not restore the position";
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// (b) Position command
// ---------------------------------------------------------------------------

const char* positionInput(const uint8_t* data, size_t size) {
  std::vector<char> text = textOf(data, size);
  if (endsProgram([&] { positionCommand(text.data()); })) return nullptr;
  if (!positionValid) return "a position command left positionValid at 0";
  if (const char* problem = positionProblem()) return problem;
  return historyProblem();
}

// ---------------------------------------------------------------------------
// (c) Go command
// ---------------------------------------------------------------------------

// The limits a go line set must be ordered and within range.
const char* limitsProblem() {
  if (depthLimit < 1) return "a depth limit below 1";
  if (hardLimit < 1000) return "a hard limit below one millisecond";
  if (noClock) {
    if (normalLimit != UNLIMITED_TIME || easyLimit != UNLIMITED_TIME || lateLimit != UNLIMITED_TIME)
      return "soft limits without a clock";
    return nullptr;
  }
  // A clock's limits are at least the shortest search: 1 ms for a
  // sudden-death clock that is nearly out, 5 ms otherwise.
  if (hardLimit < 1000 || normalLimit < 1000) return "a clock limit below 1 ms";
  if (!(easyLimit <= lateLimit && lateLimit <= normalLimit && normalLimit <= hardLimit))
    return "the clock limits are out of order";
  if (easyLimit < 0) return "a negative easy limit";
  return nullptr;
}

const char* goInput(const uint8_t* data, size_t size) {
  std::vector<char> text = textOf(data, size);
  // White to move (the start position), then black to move.
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) positionCommand("startpos moves e2e4");
    if (endsProgram([&] { goCommand(text.data()); })) return nullptr;
    if (const char* problem = limitsProblem()) return problem;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// (d) Command sequences through the dispatcher
// ---------------------------------------------------------------------------

// The input read as a stream of choices; 0 once it is used up.
struct Choices {
  const uint8_t* p;
  size_t left;
  bool empty() const { return left == 0; }
  unsigned next() {
    if (left == 0) return 0;
    --left;
    return *p++;
  }
  // A number from two bytes.
  unsigned wide() { return next() << 8 | next(); }
};

// Positions worth starting from: the usual tricky ones for move generation
// (castling, en passant, promotions, pins, checks), endings, mates and
// stalemates, and men beyond the material table.
const char* const fuzzFens[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
    "rnbqkbnr/pppp1ppp/8/8/3Pp3/8/PPP1PPPP/RNBQKBNR b KQkq d3 0 3",
    "8/8/8/2k5/2pP4/8/B7/4K3 b - d3 0 3",
    "4k3/1P6/8/8/8/8/6p1/4K3 w - - 0 1",
    "8/8/8/8/8/8/6k1/4K2R w K - 0 1",
    "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",
    "k7/8/1Q6/8/8/8/8/7K b - - 0 1",
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",
    "8/8/4k3/8/8/3PK3/8/8 w - - 0 1",
    "qqqqqqqq/8/8/3k4/8/3K4/8/QQQQQQQQ b - - 0 1",
    "rnbqkbnr/rnbqqbnr/8/8/8/8/RNBQQBNR/RNBQKBNR w - - 0 1",
    "1k6/8/8/8/8/8/8/BBBBKBBB w - - 0 1",
    "8/PPP5/8/1k6/6K1/8/5ppp/8 w - - 0 1",
    "r1bqkb1r/pppp1Qpp/2n2n2/4p3/2B1P3/8/PPPP1PPP/RNB1K1NR b KQkq - 0 4",
    "8/8/8/8/8/5k2/5p2/5K2 w - - 0 80",
    "2k5/8/8/8/8/8/8/RN2K2R w K - 99 60",
    "8/8/3k4/8/8/4K3/8/8 w - - 0 1",
    "4k3/8/8/8/8/8/8/4K2R w K - 0 1",
};
constexpr int FUZZ_FEN_COUNT = int(sizeof fuzzFens / sizeof fuzzFens[0]);

// Characters a FEN is made of, for mutating one.
const char fenAlphabet[] = "pnbrqkPNBRQK12345678/ wb-abcdefgh09";

// A FEN: one of the table, possibly with a few characters changed, or free
// text.
std::string chooseFen(Choices& in) {
  const unsigned kind = in.next() % 4;
  if (kind == 3) {
    std::string text;
    for (unsigned n = in.next() % 96; n > 0 && !in.empty(); --n) {
      const char c = char(in.next());
      text += (c == 0 || c == '\n') ? ' ' : c;
    }
    return text;
  }
  std::string fen = fuzzFens[in.next() % FUZZ_FEN_COUNT];
  if (kind == 2)
    for (unsigned n = 1 + in.next() % 4; n > 0; --n) {
      const size_t at = in.next() % fen.size();
      fen[at] = fenAlphabet[in.next() % (sizeof fenAlphabet - 1)];
    }
  return fen;
}

// A move text that the position may or may not have: from and to squares,
// sometimes a promotion letter, sometimes an odd character or a short token.
std::string freeMoveText(Choices& in) {
  static const char promotion[] = "nbrqkx";
  const unsigned shape = in.next();
  std::string text;
  text += char('a' + in.next() % 8);
  text += char('1' + in.next() % 8);
  text += char('a' + in.next() % 8);
  text += char('1' + in.next() % 8);
  if (shape & 1) text += promotion[in.next() % (sizeof promotion - 1)];
  if ((shape & 6) == 6) text[in.next() % text.size()] = char(33 + in.next() % 94);
  if ((shape & 24) == 24) text.resize(in.next() % 4);
  return text.empty() ? std::string("e") : text;
}

// The engine state a trial run of a position command may change, taken so
// that the trial can be taken back before the real command is dispatched.
struct PositionBackup {
  Board board;
  int current, repetitionIndex;
  std::vector<PositionState> records;
  std::vector<uint64_t> repetitions;
  uint8_t positionValid;
  uint64_t nodes[3];
};

PositionBackup backUpPosition() {
  PositionBackup b;
  b.board = board;
  b.current = int(currentState - stateStack);
  b.repetitionIndex = repetitionIndex;
  b.records.assign(stateStack, stateStack + b.current + 1);
  const int repetitions = (repetitionIndex > b.current ? repetitionIndex : b.current) + 1;
  b.repetitions.assign(repetitionList, repetitionList + repetitions);
  b.positionValid = positionValid;
  b.nodes[0] = whiteNodes;
  b.nodes[1] = blackNodes;
  b.nodes[2] = nullNodes;
  return b;
}

void restorePosition(const PositionBackup& b) {
  board = b.board;
  std::memcpy(static_cast<void*>(stateStack), b.records.data(), b.records.size() * sizeof(PositionState));
  currentState = stateStack + b.current;
  std::memcpy(repetitionList, b.repetitions.data(), b.repetitions.size() * sizeof(uint64_t));
  repetitionIndex = b.repetitionIndex;
  positionValid = b.positionValid;
  whiteNodes = b.nodes[0];
  blackNodes = b.nodes[1];
  nullNodes = b.nodes[2];
}

bool isCommandBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Whether text holds nothing but blanks and, with `moves`, the one word
// "moves".
bool onlyMovesWord(const char* text, bool moves) {
  while (isCommandBlank(*text)) ++text;
  if (moves) {
    if (std::strncmp(text, "moves", 5) != 0) return false;
    text += 5;
  }
  while (isCommandBlank(*text)) ++text;
  return *text == 0;
}

// A position line, and what it must do. Its moves are chosen among the
// legal moves of the position they are played in (found by a trial run of
// the command, taken back afterwards), with now and then a free move text.
struct PositionLine {
  std::string text;
  bool predictable = true;  // the trial read the line as the engine will
  bool playable = false;    // the trial did not end the program
  Identity expected{};      // where the trial ended up
};

PositionLine choosePositionLine(Choices& in) {
  PositionLine out;
  std::string& line = out.text;
  line = "position";
  const unsigned base = in.next() % 8;
  std::string fen;
  if (base < 3) {
    line += " startpos";
  } else if (base < 7) {
    fen = chooseFen(in);
    line += " fen " + fen;
  }
  // else: the moves are played on the current position.

  const unsigned movesMode = in.next() % 8;
  int count = 0;
  uint32_t seed = 0;  // a seed replaces the input's choices for long lines
  if (movesMode >= 2 && movesMode < 7) {
    count = int(in.next() % 48);
  } else if (movesMode == 7) {
    count = 48 + int(in.wide() % 464);
    seed = 1 + in.next();
  }
  // A bare "position" would do nothing at all.
  const bool withMoves = movesMode != 0 || base == 7;

  const PositionBackup backup = backUpPosition();
  bool ended = false;
  if (base < 3) {
    ended = endsProgram([] { positionCommand("startpos"); });
  } else if (base < 7) {
    // A FEN of fewer than six fields reads the word "moves" and the moves
    // after it as its last fields, and free text after the sixth field is
    // read as the rest of the command; such lines are not predicted.
    const std::string trial = fen + (withMoves ? " moves" : "");
    const char* rest = nullptr;
    ended = endsProgram([&] { rest = parseFen(trial.c_str()); });
    if (!ended && !onlyMovesWord(rest, withMoves)) {
      out.predictable = false;
      count = 0;
    }
  }
  if (withMoves) line += " moves";
  out.playable = !ended;
  if (out.playable && count > 0) {
    for (int i = 0; i < count; ++i) {
      if (seed == 0 && in.empty()) break;
      const unsigned choice = seed ? (seed = seed * 1664525u + 1013904223u) >> 8 : in.next();
      std::string text;
      if (seed == 0 && choice >= 248) {
        text = freeMoveText(in);
      } else {
        const std::vector<Move> legal = legalMoves();
        if (legal.empty()) break;
        char buf[8];
        text = moveText(legal[choice % legal.size()], buf);
      }
      line += ' ' + text;
      if (endsProgram([&] { playMoveList(text.c_str()); })) {
        out.playable = false;
        break;
      }
    }
  }
  if (out.playable) out.expected = identity();
  restorePosition(backup);
  return out;
}

// A go line with a depth of 0 to 3 plies (8 to 15 when `deep`: such a search
// is cut short by its node budget), sometimes with clock times too long to
// matter, "infinite", "ponder" (a search that, with no input to wait for,
// runs to its node budget), a move restriction, or a token the engine does
// not know.
std::string chooseGoLine(Choices& in, bool deep) {
  const std::string depth = " depth " + std::to_string(deep ? 8 + in.next() % 8 : in.next() % 4);
  std::string extra;
  switch (in.next() % 8) {
    case 3: {
      const std::vector<Move> legal = legalMoves();
      extra = " searchmoves";
      for (unsigned n = 1 + in.next() % 3; n > 0 && !legal.empty(); --n) {
        char buf[8];
        extra += std::string(" ") + moveText(legal[in.next() % legal.size()], buf);
      }
      break;
    }
    case 4:
      extra = " wtime " + std::to_string(60000 + 1000 * in.next()) + " btime " +
              std::to_string(60000 + 1000 * in.next());
      break;
    case 5:
      extra = " infinite";
      break;
    case 6:
      extra = " wtime " + std::to_string(60000 + 1000 * in.next()) + " btime " +
              std::to_string(60000 + 1000 * in.next()) + " winc " + std::to_string(in.next() * 10) +
              " binc " + std::to_string(in.next() * 10) + " movestogo " + std::to_string(in.next() % 50);
      break;
    case 7:
      extra = in.next() % 3 == 0 ? " movetime 600000" : in.next() & 1 ? " ponder" : " pondering";
      break;
    default:
      break;
  }
  return in.next() & 1 ? "go" + extra + depth : "go" + depth + extra;
}

// Free text as a line; a text that would read as a go command (whose limits
// could be anything) gets a capital letter.
std::string chooseFreeLine(Choices& in) {
  static const char* const heads[] = {
      "",    "position ", "position fen ", "position startpos moves ", "position moves ",
      "uci", "isready",   "stop"};
  std::string line = heads[in.next() % 8];
  for (unsigned n = in.next() % 64; n > 0 && !in.empty(); --n) {
    const char c = char(in.next());
    line += (c == 0 || c == '\n') ? ' ' : c;
  }
  if (line.compare(0, 2, "go") == 0) line[0] = 'G';
  return line;
}

// With VESTRAL_FUZZ_TRACE set, the command lines an input stands for are
// printed on standard error (to see what a saved input does).
bool traceLines() {
  static const bool trace = std::getenv("VESTRAL_FUZZ_TRACE") != nullptr;
  return trace;
}

constexpr int MAX_LINES = 32;
constexpr int MAX_SEARCHES = 6;

// The checks after a search: the board is back at the root, and the best
// move is a legal move of the root (none only when it has none).
const char* searchProblem(const Identity& root, const std::vector<Move>& rootLegal) {
  if (searching) return "the search flag stayed set after a search";
  if (currentState != &stateStack[1]) return "a search did not end on record 1";
  if (!(identity() == root)) return "a search did not take the board back to the root";
  if (bestMove == 0) {
    if (!rootLegal.empty()) return "no best move from a root with legal moves";
  } else {
    bool found = false;
    for (const Move m : rootLegal) found |= m == (Move(bestMove) & MOVE_MASK);
    if (!found) return "the best move is not a legal move of the root";
  }
  return nullptr;
}

// Standard output caught in a temporary file while one search runs.
struct CapturedStdout {
  int saved = -1;
  int fd = -1;
  CapturedStdout() {
    static FILE* const file = std::tmpfile();
    if (file == nullptr) return;
    std::fflush(stdout);
    fd = fileno(file);
#ifdef _WIN32
    if (_chsize(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) return;
#else
    if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) return;
#endif
    saved = dup(1);
    if (saved >= 0) dup2(fd, 1);
  }
  ~CapturedStdout() {
    if (saved < 0) return;
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
  }
  // What was printed so far; empty when nothing could be caught.
  std::string text() const {
    std::string out;
    if (saved < 0) return out;
    std::fflush(stdout);
    char buf[4096];
    for (off_t at = 0;;) {
#ifdef _WIN32
      // No pread: the file position is moved back to the end afterwards,
      // where the captured output goes on.
      const off_t end = lseek(fd, 0, SEEK_END);
      lseek(fd, at, SEEK_SET);
      const ssize_t n = read(fd, buf, sizeof buf);
      lseek(fd, end, SEEK_SET);
#else
      const ssize_t n = pread(fd, buf, sizeof buf, at);
#endif
      if (n <= 0) break;
      out.append(buf, size_t(n));
      at += n;
    }
    return out;
  }
  bool caught() const { return saved >= 0; }
  CapturedStdout(const CapturedStdout&) = delete;
  CapturedStdout& operator=(const CapturedStdout&) = delete;
};

std::vector<std::string> wordsOf(const std::string& line) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < line.size()) {
    const size_t end = std::min(line.find(' ', at), line.size());
    if (end > at) words.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

bool isNumber(const std::string& w) {
  size_t i = w[0] == '-' ? 1 : 0;
  if (i == w.size()) return false;
  for (; i < w.size(); ++i)
    if (w[i] < '0' || w[i] > '9') return false;
  return true;
}

// Whether a variation is played move by move as legal moves from the
// current position (which it leaves as found).
bool legalVariation(const std::vector<std::string>& moves, size_t from) {
  size_t played = 0;
  bool legal = true;
  for (size_t i = from; i < moves.size() && legal; ++i) {
    legal = false;
    for (const Move m : legalMoves()) {
      char buf[8];
      if (moves[i] == moveText(m, buf)) {
        makeMove(m);
        ++played;
        legal = true;
        break;
      }
    }
  }
  for (; played > 0; --played) unmakeMove(currentState->move);
  return legal;
}

// The lines a search printed: info lines of the usual form whose
// variations are legal from the root, the last of them exact (no bound
// word) and led by the best move, and then one bestmove line, the last.
const char* reportProblem(const std::string& output) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < output.size();) {
    const size_t end = output.find('\n', at);
    if (end == std::string::npos) return "a line of the search report has no line end";
    lines.push_back(output.substr(at, end - at));
    at = end + 1;
  }
  char buf[8];
  const std::string best = bestMove ? moveText(Move(bestMove), buf) : "NULL";
  if (lines.empty() || lines.back() != "bestmove " + best)
    return "the report does not end with the best move";
  bool anyInfo = false;
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    const std::vector<std::string> w = wordsOf(lines[i]);
    if (w.size() == 9 && w[0] == "info" && w[7] == "cpuload") continue;
    const bool bound = w.size() > 10 && (w[10] == "lowerbound" || w[10] == "upperbound");
    const size_t pv = bound ? 16 : 15;  // the first move of the variation
    if (w.size() < pv + 1 || w[0] != "info" || w[1] != "time" || !isNumber(w[2]) || w[3] != "nodes" ||
        !isNumber(w[4]) || w[5] != "nps" || !isNumber(w[6]) || w[7] != "score" ||
        (w[8] != "cp" && w[8] != "mate") || !isNumber(w[9]) || w[pv - 5] != "depth" || !isNumber(w[pv - 4]) ||
        w[pv - 3] != "seldepth" || !isNumber(w[pv - 2]) || w[pv - 1] != "pv")
      return "an info line of an unknown form";
    if (w[pv] == "NULL") {
      if (w.size() != pv + 1) return "a variation goes on after NULL";
    } else if (!legalVariation(w, pv)) {
      return "a variation holds a move that is not legal";
    }
    anyInfo = true;
    if (i + 2 == lines.size()) {
      if (bound) return "the final info line carries a bound word";
      if (w[pv] != best) return "the final variation does not start with the best move";
    }
  }
  if (!anyInfo) return "a search printed no info line";
  return nullptr;
}

const char* commandsInput(const uint8_t* data, size_t size) {
  Choices in{data, size};
  int searches = 0;
  for (int n = 0; n < MAX_LINES && !in.empty(); ++n) {
    std::string line;
    PositionLine position;
    bool isPosition = false, isGo = false;
    const unsigned op = in.next() % 16;
    if (op < 5) {
      position = choosePositionLine(in);
      line = position.text;
      isPosition = position.predictable;
    } else if (op < 8) {
      if (searches == MAX_SEARCHES) continue;
      // Most searches run to their depth (at most 3 plies). The others are
      // cut short: 8 to 15 plies deep but stopped after 4096 to 32768 nodes,
      // at a periodic check inside the tree or between iterations.
      const unsigned cut = in.next();
      const bool deep = cut >= 224;
      nodeBudget = deep ? (1 + cut % 8) * 4096 : NODE_CAP;
      line = chooseGoLine(in, deep);
      isGo = true;
      ++searches;
    } else if (op == 8) {
      line = "stop";
    } else if (op == 9) {
      line = "isready";
    } else if (op == 10) {
      line = "ucinewgame";
    } else if (op == 11) {
      line = "uci";
    } else if (op == 12) {
      line = in.next() % 4 == 0 ? "quit" : "isready";
    } else {
      line = chooseFreeLine(in);
    }

    Identity root{};
    std::vector<Move> rootLegal;
    if (isGo) {
      root = identity();
      rootLegal = legalMoves();
      searchedSinceNewGame = true;
    }
    if (traceLines() && isGo)
      std::fprintf(stderr, "> %s (at most %llu nodes)\n", line.c_str(),
                   static_cast<unsigned long long>(nodeBudget));
    else if (traceLines())
      std::fprintf(stderr, "> %s\n", line.c_str());
    std::vector<char> text = textOf(line.data(), line.size());
    std::string report;
    bool reported = false;
    if (endsProgram([&] {
          if (!isGo) return dispatchCommand(text.data());
          CapturedStdout capture;
          dispatchCommand(text.data());
          report = capture.text();
          reported = capture.caught();
          if (traceLines()) std::fputs(report.c_str(), stderr);
        })) {
      if (isPosition && position.playable) return "a position line that its trial played ended the program";
      return nullptr;
    }
    if (isPosition && !position.playable) return "a position line that its trial rejected was accepted";
    if (const char* problem = positionProblem()) return problem;
    if (isPosition && !(identity() == position.expected))
      return "a position line led to another position than its moves";
    if (isGo && positionValid) {
      if (const char* problem = searchProblem(root, rootLegal)) return problem;
      if (reported)
        if (const char* problem = reportProblem(report)) return problem;
    }
  }
  return nullptr;
}

// Runs one input of a target: the same start state, silent output, no
// input polling.
const char* runOne(const char* (*target)(const uint8_t*, size_t), const uint8_t* data, size_t size) {
  initFuzzEngine();
  QuietStdout quiet;
  NoInputPolling noPolling;
  NodeBudgetHook budget;
  resetEngine();
  const char* problem = target(data, size);
  searching = 0;
  return problem;
}

}  // namespace

void initFuzzEngine() {
  static bool done = false;
  if (done) return;
  QuietStdout quiet;
  initEngine();
  done = true;
}

void silenceStdoutForGood() {
  std::fflush(stdout);
  const int sink = open(NULL_DEVICE, O_WRONLY);
  if (sink >= 0) {
    dup2(sink, 1);
    close(sink);
  }
  stdoutGone = true;
}

const char* runFenInput(const uint8_t* data, size_t size) { return runOne(fenInput, data, size); }
const char* runPositionInput(const uint8_t* data, size_t size) { return runOne(positionInput, data, size); }
const char* runGoInput(const uint8_t* data, size_t size) { return runOne(goInput, data, size); }
const char* runCommandsInput(const uint8_t* data, size_t size) { return runOne(commandsInput, data, size); }

const FuzzTarget fuzzTargets[4] = {
    {"fen", runFenInput},
    {"position", runPositionInput},
    {"go", runGoInput},
    {"commands", runCommandsInput},
};
