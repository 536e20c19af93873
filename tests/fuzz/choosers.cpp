// The fuzz harness's input choosers: an input's bytes read as a stream of
// choices that pick positions, move lists, go lines and free text.
#include <cstring>
#include <string>
#include <vector>

#include "tests/fuzz/harness_parts.h"

namespace fuzzharness {

namespace {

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

}  // namespace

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

}  // namespace fuzzharness
