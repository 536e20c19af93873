// The fuzz harness's oracle: what must hold of the board, the state stack,
// the limits of a go line and the report of a search after an input.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "eval/eval.h"
#include "movegen/movegen.h"
#include "tests/fuzz/harness_parts.h"

namespace fuzzharness {

namespace {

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

}  // namespace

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
std::string currentFen(bool mirror) {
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

}  // namespace fuzzharness
