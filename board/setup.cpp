// Putting a position on the board: the start position, FEN text, and the
// set-up check that derives every other field and rejects impossible
// positions. Every diagnostic ends the program.
#include <cstdio>
#include <cstring>

#include "board/board.h"

namespace {

// Prints a diagnostic that is already formatted, then ends the program.
[[noreturn]] void fail(const char* text) {
  std::fputs(text, stdout);
  endProgram(1);
}

// A field of the FEN text: its first character and its length.
struct Field {
  const char* text;
  size_t length;
};

bool isFenBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Takes the next run of non-blank characters and steps over one separator;
// at the end of the text the field is empty and the text stays at its end.
Field nextField(const char*& p) {
  while (isFenBlank(*p)) ++p;
  Field f{p, 0};
  while (p[f.length] && !isFenBlank(p[f.length])) ++f.length;
  p += f.length;
  if (*p) ++p;
  return f;
}

bool fieldIs(const Field& f, const char* s) {
  return f.length == std::strlen(s) && !std::memcmp(f.text, s, f.length);
}

// Prints "<prefix><field>" and a line end, then ends the program.
[[noreturn]] void failField(const char* prefix, const Field& f) {
  std::printf("%s%.*s\n", prefix, int(f.length), f.text);
  endProgram(1);
}

// The value of a move counter: a field of decimal digits whose value is at
// most `most`; -1 for any other field (a sign, another character, a larger
// value).
int counterValue(const Field& f, int most) {
  if (f.length == 0) return -1;
  int value = 0;
  for (size_t i = 0; i < f.length; ++i) {
    if (f.text[i] < '0' || f.text[i] > '9') return -1;
    value = value * 10 + (f.text[i] - '0');
    if (value > most) return -1;
  }
  return value;
}

// Prints the board-field diagnostic with the square count and rank reached,
// then ends the program.
[[noreturn]] void failBoard(const char* field, int shown, int count, int rank) {
  std::printf("NYET FEN: %.*s ver:%d gor:%d\n", shown, field, count, rank);
  endProgram(1);
}

}  // namespace

namespace twin {

// Whether an en-passant square named by the FEN is a real one for side C to
// move: on the sixth rank seen from C, it and the square the enemy pawn
// started from empty, the enemy pawn in front of it, and a pawn of C beside
// that pawn to capture it. Reads `squares` only (the bitboards are not
// built yet).
template <int C>
bool realEnPassant(Square s) {
  using T = Colour<C>;
  if (!(bit(s) & T::RANK_6)) return false;
  const Square front = s - T::UP, start = s + T::UP;
  if (board.squares[s] || board.squares[start] || board.squares[front] != T::E_PAWN) return false;
  return (fileOf(s) != 0 && board.squares[front - 1] == T::PAWN) ||
         (fileOf(s) != 7 && board.squares[front + 1] == T::PAWN);
}

}  // namespace twin

// Fills `squares` from the board field of a FEN text (`length` characters):
// eight ranks of eight squares each, separated by "/". Anything else is
// refused, since any other count leaves it unknown which square a man was
// meant for (seven ranks would move every man up one rank).
void parseFenBoard(const char* field, size_t length) {
  std::memset(board.squares, 0, sizeof board.squares);
  static const char letters[] = "PNKBRQpnkbrq";
  static const uint8_t codes[] = {BELpesh, BELkon, BELkor, BELsvet, BELlad, BELferz,
                                  CHEpesh, CHEkon, CHEkor, CHEsvet, CHElad, CHEferz};
  int rank = 7, count = 0;
  const int shown = int(length);
  for (size_t i = 0; i < length; ++i) {
    const char c = field[i];
    if (count == 8 && c != '/') {
      std::printf("NYET FEN: %.*s ver:%d gor:%d sht:%d\n", shown, field, count, rank, c);
      endProgram(1);
    }
    const char* letter = c ? std::strchr(letters, c) : nullptr;
    if (letter) {
      const Square s = 8 * rank + count;
      uint8_t code = codes[letter - letters];
      if ((code & 7) == BELsvet && isDarkSquare(s)) code += BELtem - BELsvet;
      board.squares[s] = code;
      ++count;
    } else if (c >= '1' && c <= '8') {
      count += c - '0';
    } else if (c == '/') {
      if (count < 8) failBoard(field, shown, count, rank);  // a short rank
      --rank;
      count = 0;
    } else {
      std::printf("NYET FEN %.*s ver:%d gor:%d sht:%d\n", shown, field, count, rank, c);
      endProgram(1);
    }
    if (count > 8 || rank < 0) failBoard(field, shown, count, rank);
  }
  // Missing ranks, or a short last one.
  if (rank != 0 || count != 8) failBoard(field, shown, count, rank);
}

// The next field of a FEN text, unless the next word is "moves": that word
// ends the FEN wherever it stands, so it is left in the text and the field
// reads as missing.
namespace {
Field fenField(const char*& p) {
  const char* q = p;
  const Field f = nextField(q);
  if (fieldIs(f, "moves")) return Field{f.text, 0};
  p = q;
  return f;
}
}  // namespace

// Sets up the position of a FEN text; returns the text after the sixth
// field and its separator (or the end of the text, or the word "moves" that
// ended the FEN early). Missing trailing fields count as "-", "0" and "1";
// a move counter given must be a plain decimal number within a game's
// reach.
const char* parseFen(const char* text) {
  const char* p = text;

  // Step 1. Board.
  const Field placement = fenField(p);
  parseFenBoard(placement.text, placement.length);

  // Step 2. A fresh state stack.
  std::memset(stateStack, 0, sizeof stateStack);
  currentState = stateStack;
  PositionState* st = currentState;

  // Step 3. Side to move (only the first character counts).
  const Field side = fenField(p);
  if (side.length && side.text[0] == 'w')
    board.side = WHITE;
  else if (side.length && side.text[0] == 'b')
    board.side = BLACK;
  else
    failField("NYET bel/che ", side);

  // Step 4. Castling rights, letters in canonical order.
  static const char* const rights[16] = {"-", "K",  "Q",  "KQ",  "k",  "Kk",  "Qk",  "KQk",
                                         "q", "Kq", "Qq", "KQq", "kq", "Kkq", "Qkq", "KQkq"};
  const Field castling = fenField(p);
  int rok = -1;
  for (int v = 0; v < 16; ++v)
    if (fieldIs(castling, rights[v])) rok = v;
  if (rok < 0) failField("NYET rok ", castling);
  st->rok = uint8_t(rok);

  // Step 5. En passant: kept only when a capture there is really possible.
  const Field ep = fenField(p);
  st->ep = 0;
  if (ep.length && !fieldIs(ep, "-")) {
    if (ep.length < 2 || ep.text[0] < 'a' || ep.text[0] > 'h' || ep.text[1] < '1' || ep.text[1] > '8')
      failField("NYET ep ", ep);
    const Square s = (ep.text[0] - 'a') + 8 * (ep.text[1] - '1');
    const bool real = board.side == WHITE ? twin::realEnPassant<WHITE>(s) : twin::realEnPassant<BLACK>(s);
    if (real) st->ep = uint8_t(s);
  }

  // Step 6. Reversible plies: at most 150, where the 75-move rule ends any
  // game (from 100 on every reversible move is a draw to the search).
  const Field halfmove = fenField(p);
  const int reversible = halfmove.length ? counterValue(halfmove, FEN_MOST_REVERSIBLE) : 0;
  if (reversible < 0) failField("NYET polhod ", halfmove);
  st->reversible = uint8_t(reversible);

  // Step 7. The move number: from 1 to 8849, the most any game can reach
  // under the 75-move rule; otherwise unused.
  const Field moveNumber = fenField(p);
  if (moveNumber.length && counterValue(moveNumber, FEN_MOST_MOVE_NUMBER) < 1)
    failField("NYET hod ", moveNumber);

  // Step 8. Derive the rest and start the repetition list.
  setupCheck();
  repetitionIndex = 0;
  repetitionList[0] = currentState->key;
  return p;
}

// Writes the current position as FEN text into out (FEN_SIZE bytes): the
// men, the side to move, the castling rights and the en-passant square of
// the board, then the halfmove clock and the move number given.
void writeFen(char* out, int halfmoveClock, int moveNumber) {
  static const char letters[] = " PNKBBRQ pnkbbrq";
  char* p = out;
  for (int rank = 7; rank >= 0; --rank) {
    int empty = 0;
    for (int file = 0; file < 8; ++file) {
      const int code = board.squares[8 * rank + file];
      if (!code) {
        ++empty;
        continue;
      }
      if (empty) *p++ = char('0' + empty);
      empty = 0;
      *p++ = letters[code & 15];
    }
    if (empty) *p++ = char('0' + empty);
    if (rank) *p++ = '/';
  }
  *p++ = ' ';
  *p++ = board.side == WHITE ? 'w' : 'b';
  *p++ = ' ';
  const int rights = currentState->rok;
  for (int i = 0; i < 4; ++i)
    if (rights & (1 << i)) *p++ = "KQkq"[i];
  if (!(rights & 15)) *p++ = '-';
  *p++ = ' ';
  if (currentState->ep) {
    *p++ = char('a' + fileOf(currentState->ep));
    *p++ = char('1' + rankOf(currentState->ep));
  } else {
    *p++ = '-';
  }
  // Counters past what a FEN may carry are written as the largest it may:
  // a long game read from a file goes on past the 75-move rule, and the
  // text must still read back.
  if (halfmoveClock > FEN_MOST_REVERSIBLE) halfmoveClock = FEN_MOST_REVERSIBLE;
  if (halfmoveClock < 0) halfmoveClock = 0;
  if (moveNumber > FEN_MOST_MOVE_NUMBER) moveNumber = FEN_MOST_MOVE_NUMBER;
  if (moveNumber < 1) moveNumber = 1;
  std::snprintf(p, size_t(FEN_SIZE - (p - out)), " %d %d", halfmoveClock, moveNumber);
}

// The board part of a new game: the start position in record 0.
void setupStartPosition() {
  // Step 1. Empty board and state stack.
  std::memset(board.squares, 0, sizeof board.squares);
  std::memset(stateStack, 0, sizeof stateStack);
  currentState = stateStack;

  // Step 2. The men on their home squares.
  static const uint8_t whiteBack[8] = {BELlad, BELkon, BELtem, BELferz, BELkor, BELsvet, BELkon, BELlad};
  static const uint8_t blackBack[8] = {CHElad, CHEkon, CHEsvet, CHEferz, CHEkor, CHEtem, CHEkon, CHElad};
  for (int f = 0; f < 8; ++f) {
    board.squares[A1 + f] = whiteBack[f];
    board.squares[A2 + f] = BELpesh;
    board.squares[A7 + f] = CHEpesh;
    board.squares[A8 + f] = blackBack[f];
  }

  // Step 3. White to move, every castling right, no en-passant square, no
  // reversible ply.
  board.side = WHITE;
  currentState->rok = 15;
  currentState->reversible = 0;
  currentState->ep = 0;

  // Step 4. A new game: no shortcut from an earlier search.
  lastSearchDepth = 1000;
  rootShortcutAllowed = 0;
  newGamePending = 1;

  // Step 5. Derive the rest and start the repetition list.
  setupCheck();
  repetitionIndex = 0;
  repetitionList[0] = currentState->key;
}

// Derives bitboards, occupancies, king squares, keys, material and the
// piece-square sum from `squares` and the record's rok/ep/side, and checks
// that the position is possible.
void setupCheck() {
  PositionState* st = currentState;
  Bitboard* bb = board.bitboards;

  // Step 1. Clear the sets, keys and material.
  positionValid = 0;
  std::memset(board.bitboards, 0, sizeof board.bitboards);
  st->key = st->pawnKey = 0;
  st->material = 0;

  // Step 2. Keys, material and piece-square sum from the squares.
  PackedScore pst = 0;
  for (Square s = 0; s < 64; ++s) {
    const int c = board.squares[s];
    if (!c) continue;
    st->key ^= pieceKeys[c][s];
    if (c == BELpesh || c == CHEpesh) st->pawnKey ^= pieceKeys[c][s];
    st->material += materialDelta[c];
    bb[c] |= bit(s);
    pst = packedAdd(pst, pieceSquareTable[c][s]);
  }

  // Step 3. The colour sets and the occupancy.
  for (int c = 1; c < 8; ++c) {
    bb[BEL] |= bb[c];
    bb[CHE] |= bb[c + 8];
  }
  board.occupied = bb[BEL] | bb[CHE];
  st->pst = pst;

  // Step 4. Counts beyond the material table's ranges.
  static const int tableLimit[][2] = {{BELferz, 1}, {CHEferz, 1}, {BELlad, 2}, {CHElad, 2}, {BELsvet, 1},
                                      {CHEsvet, 1}, {BELkon, 2},  {CHEkon, 2}, {BELtem, 1}, {CHEtem, 1}};
  for (const auto& l : tableLimit)
    if (popCount(bb[l[0]]) > l[1]) st->material |= MATERIAL_OUT_OF_TABLE;

  // Step 5. Validation, first failure wins.
  struct Limit {
    int code, most;
    const char* message;
  };
  static const Limit limits[] = {
      {BELferz, 9, "NYET: BELferz"},  {CHEferz, 9, "NYET: CHEferz\n"}, {BELlad, 10, "NYET: BELlad\n"},
      {CHElad, 10, "NYET: CHElad\n"}, {BELsvet, 9, "NYET: BELsvet\n"}, {CHEsvet, 9, "NYET: CHEsvet\n"},
      {BELtem, 9, "NYET: BELtem\n"},  {CHEtem, 9, "NYET: CHEtem\n"},   {BELkon, 10, "NYET: BELkon\n"},
      {CHEkon, 10, "NYET: CHEkon\n"}, {BELpesh, 8, "NYET: BELpesh\n"}, {CHEpesh, 8, "NYET: CHEpesh\n"},
      {BEL, 16, "NYET: BEL\n"},       {CHE, 16, "NYET: CHE\n"},
  };
  if (popCount(bb[BELkor]) != 1) fail("NYET: BELkor\n");
  if (popCount(bb[CHEkor]) != 1) fail("NYET: CHEkor\n");
  for (const Limit& l : limits)
    if (popCount(bb[l.code]) > l.most) fail(l.message);
  if ((bb[BELpesh] | bb[CHEpesh]) & (rankMask[0] | rankMask[7])) fail("NYET: PESH\n");

  // Step 6. Rotated occupancies and king squares.
  board.occupiedFiles = board.occupiedA8H1 = board.occupiedA1H8 = 0;
  for (Bitboard b = board.occupied; b; b &= b - 1) {
    const Square s = lowestBit(b);
    board.occupiedFiles |= setMaskFiles[s];
    board.occupiedA8H1 |= setMaskA8H1[s];
    board.occupiedA1H8 |= setMaskA1H8[s];
  }
  board.whiteKingSquare = uint8_t(lowestBit(bb[BELkor]));
  board.blackKingSquare = uint8_t(lowestBit(bb[CHEkor]));

  // Step 7. Castling rights need king and rook at home.
  const int rok = st->rok;
  const bool whiteKingHome = board.squares[E1] == BELkor, blackKingHome = board.squares[E8] == CHEkor;
  if (((rok & 1) && !(whiteKingHome && board.squares[H1] == BELlad)) ||
      ((rok & 2) && !(whiteKingHome && board.squares[A1] == BELlad)) ||
      ((rok & 4) && !(blackKingHome && board.squares[H8] == CHElad)) ||
      ((rok & 8) && !(blackKingHome && board.squares[A8] == CHElad)))
    fail("NYET: rok\n");

  // Step 8. Keys.
  st->key ^= castleKeys[rok];
  if (st->ep) st->key ^= epKeys[st->ep & 7];
  st->pawnKey ^= castleKeys[rok] ^ PAWN_KEY_SEED ^ pieceKeys[BELkor][board.whiteKingSquare] ^
                 pieceKeys[CHEkor][board.blackKingSquare];
  if (board.side == WHITE) st->key ^= sideKey;

  // Step 9. The evaluation fills the attack sets.
  setupEvaluateHook();

  // Step 10. The side not to move must not be in check.
  if (board.side == WHITE ? (st->whiteAttacks & bb[CHEkor]) : (st->blackAttacks & bb[BELkor]))
    fail("NYET: SHAH\n");

  // Step 11. The position is valid.
  positionValid = 1;
}

// Keeps the last HISTORY_KEEP records of a long game: moves them down so
// that record 0 is the oldest kept one and the current position stays
// current; the repetition list is re-based on the kept records.
void compactHistory() {
  const int count = int(currentState - stateStack) + 1;
  if (count <= HISTORY_KEEP) return;
  const int dropped = count - HISTORY_KEEP;
  std::memmove(stateStack, stateStack + dropped, HISTORY_KEEP * sizeof(PositionState));
  std::memset(stateStack + HISTORY_KEEP, 0, dropped * sizeof(PositionState));
  currentState = stateStack + HISTORY_KEEP - 1;
  for (int i = 0; i < HISTORY_KEEP; ++i) repetitionList[i] = stateStack[i].key;
  repetitionIndex = HISTORY_KEEP - 1;
}
