// The position command: set-up forms, move texts completed to castling, en
// passant and promotion, the diagnostics for moves that cannot be played,
// and games longer than the state stack.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine_test_util.h"

using enginetest::ensureEngine;
using enginetest::legalMoveTexts;
using enginetest::runCapturing;

namespace {

// Key and men of a position set up directly from FEN, for comparison.
struct Snapshot {
  uint64_t key;
  uint8_t side;
  std::vector<uint8_t> squares;
};

Snapshot snapshot() {
  return Snapshot{currentState->key, board.side, std::vector<uint8_t>(board.squares, board.squares + 64)};
}

Snapshot snapshotOfFen(const char* fen) {
  parseFen(fen);
  return snapshot();
}

void expectSame(const Snapshot& a, const Snapshot& b) {
  EXPECT_EQ(a.key, b.key);
  EXPECT_EQ(a.side, b.side);
  EXPECT_EQ(a.squares, b.squares);
}

// A command given through the dispatcher from a buffer of exactly the
// line's size, so that a read past its end is caught by the sanitizer.
void dispatch(const std::string& line) {
  std::vector<char> buffer(line.begin(), line.end());
  buffer.push_back(0);
  dispatchCommand(buffer.data());
}

TEST(EnginePosition, StartposAndMoves) {
  ensureEngine();
  whiteNodes = 7;
  dispatch("position startpos moves e2e4 e7e5");
  // The counters restart from 0 and the command's makes are not counted,
  // also the first white one, made at a multiple of 4096.
  EXPECT_EQ(whiteNodes + blackNodes + nullNodes, 0u);
  EXPECT_EQ(board.squares[E5], CHEpesh);
  EXPECT_EQ(board.side, WHITE);
  EXPECT_EQ(currentState - stateStack, 2);
  const Snapshot played = snapshot();
  expectSame(played, snapshotOfFen("rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2"));

  // Forms that play nothing, or play on the current position.
  const std::vector<std::pair<std::string, int>> forms = {
      {"position startpos", 0},
      {"position startpos moves", 0},
      {"position startpos moves ", 0},
      {"position startpos   moves   e2e4   e7e5  ", 2},
      {"position startpos something e2e4", 0},
      {"position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 moves e2e4", 1},
      {"position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0},
  };
  for (const auto& [line, records] : forms) {
    SCOPED_TRACE(line);
    dispatch(line);
    EXPECT_EQ(currentState - stateStack, records);
  }

  dispatch("position startpos");
  dispatch("position moves e2e4");  // extends the current position
  dispatch("position nonsense");    // leaves it as it is
  dispatch("position");
  dispatch("position ");
  EXPECT_EQ(currentState - stateStack, 1);
  EXPECT_EQ(board.squares[E4], BELpesh);
  EXPECT_EQ(board.side, BLACK);
  // The text starts at the tenth character, whatever the ninth is.
  dispatch("position_startpos moves d2d4");
  EXPECT_EQ(board.squares[D4], BELpesh);
  EXPECT_EQ(board.squares[E4], 0);

  // Texts that end right after a keyword are not read past their end.
  for (const char* text : {"startpos", "moves", "startpos moves", "fen"}) {
    std::vector<char> exact(text, text + std::strlen(text) + 1);
    const auto o = runCapturing([&] { positionCommand(exact.data()); });
    EXPECT_EQ(o.ended, text[0] == 'f');  // an empty FEN is diagnosed
  }
}

// "moves" ends a FEN wherever it stands: the fields it cuts off take their
// defaults ("-", 0, 1) and the moves are played, on the position the short
// FEN names.
TEST(EnginePosition, ShortFenBeforeMoves) {
  ensureEngine();
  const Snapshot after = snapshotOfFen("8/8/4k3/8/8/8/3K4/8 w - - 4 3");
  for (const char* line : {"position fen 4k3/8/8/8/8/8/8/4K3 w - moves e1e2 e8e7 e2d2 e7e6",
                           "position fen 4k3/8/8/8/8/8/8/4K3 w - - moves e1e2 e8e7 e2d2 e7e6",
                           "position fen 4k3/8/8/8/8/8/8/4K3 w - - 0 moves e1e2 e8e7 e2d2 e7e6",
                           "position fen 4k3/8/8/8/8/8/8/4K3 w - - 0 1 moves e1e2 e8e7 e2d2 e7e6"}) {
    SCOPED_TRACE(line);
    dispatch(line);
    EXPECT_EQ(currentState - stateStack, 4);
    EXPECT_EQ(board.squares[E6], CHEkor);
    EXPECT_EQ(currentState->reversible, 4);
    expectSame(snapshot(), after);
  }
  // A short FEN with the en-passant field left out: the pawn's double step
  // made by the moves is what counts.
  dispatch("position fen 4k3/4p3/8/3P4/8/8/8/4K3 b - moves e7e5");
  EXPECT_EQ(currentState->ep, E6);
  EXPECT_TRUE(legalMoveTexts().count("d5e6"));
}

TEST(EnginePosition, MoveKinds) {
  ensureEngine();
  struct KindCase {
    const char* fen;
    const char* move;
    int kind;
    int piece;  // on the to-square afterwards
  } cases[] = {
      {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", MOVE_CASTLE, BELkor},
      {"r3k3/8/8/8/8/8/8/4K3 b q - 0 1", "e8c8", MOVE_CASTLE, CHEkor},
      {"k7/8/8/8/8/8/8/K3R3 w - - 0 1", "e1g1", MOVE_NORMAL, BELlad},
      {"4k3/3p4/8/4P3/8/8/8/4K3 b - - 0 1 moves d7d5", "e5d6", MOVE_EN_PASSANT, BELpesh},
      {"8/4P1k1/8/8/8/8/8/4K3 w - - 0 1", "e7e8q", MOVE_PROMOTE_QUEEN, BELferz},
      {"8/4P1k1/8/8/8/8/8/4K3 w - - 0 1", "e7e8n", MOVE_PROMOTE_KNIGHT, BELkon},
      {"8/4P1k1/8/8/8/8/8/4K3 w - - 0 1", "e7e8r", MOVE_PROMOTE_ROOK, BELlad},
      {"8/4P1k1/8/8/8/8/8/4K3 w - - 0 1", "e7e8b", MOVE_PROMOTE_BISHOP, BELsvet},
      {"4k3/8/8/8/8/8/6Kp/8 b - - 0 1", "h2h1b", MOVE_PROMOTE_BISHOP, CHEsvet},
      {"4k3/8/8/8/8/8/7p/5K2 b - - 0 1", "h2h1q", MOVE_PROMOTE_QUEEN, CHEferz},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fen << " " << c.move);
    positionCommand((std::string("fen ") + c.fen).c_str());
    positionCommand((std::string("moves ") + c.move).c_str());
    EXPECT_EQ(moveKind(currentState->move), c.kind);
    const int to = moveTo(currentState->move);
    EXPECT_EQ(board.squares[to], c.piece);
  }
  // The pawn beside the en-passant square is taken off.
  positionCommand("fen 4k3/3p4/8/4P3/8/8/8/4K3 b - - 0 1 moves d7d5 e5d6");
  EXPECT_EQ(board.squares[D5], 0);

  // The kind completion alone: a zero word stays zero; a rook's two-file
  // step and a king's one-file step are plain moves.
  positionCommand("fen 4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1");
  EXPECT_EQ(completeMoveKind(0), 0u);
  EXPECT_EQ(completeMoveKind(makeMoveWord(E1, G1)), makeMoveWord(E1, G1, MOVE_CASTLE));
  EXPECT_EQ(completeMoveKind(makeMoveWord(E1, C1)), makeMoveWord(E1, C1, MOVE_CASTLE));
  EXPECT_EQ(completeMoveKind(makeMoveWord(E1, F1)), makeMoveWord(E1, F1));
  EXPECT_EQ(completeMoveKind(makeMoveWord(A1, C1)), makeMoveWord(A1, C1));
}

// Every move text that cannot be played ends the program with its token.
TEST(EnginePosition, RejectedMoves) {
  ensureEngine();
  struct Reject {
    const char* command;
    const char* message;
  } cases[] = {
      {"startpos moves e2e5", "NYET: e2e5\n"},
      {"startpos moves e2e4 e2e4", "NYET: e2e4\n"},
      {"startpos moves e2", "NYET: e2\n"},
      {"startpos moves e2e", "NYET: e2e\n"},
      {"startpos moves e2e4 e7e5 x", "NYET: x\n"},
      {"fen 8/4P1k1/8/8/8/8/8/4K3 w - - 0 1 moves e7e8", "NYET: e7e8\n"},
      {"fen 8/4P1k1/8/8/8/8/8/4K3 w - - 0 1 moves e7e8x", "NYET: e7e8x\n"},
      {"fen 8/4P1k1/8/8/8/8/8/4K3 w - - 0 1 moves e7e8Q", "NYET: e7e8Q\n"},
      // The bishop is pinned: the generated move would expose the king.
      {"fen 4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1 moves e2d3", "NYET: e2d3\n"},
      // The king steps onto a square the rook covers.
      {"fen 4k3/8/8/8/8/8/3r4/4K3 w - - 0 1 moves e1f2", "NYET: e1f2\n"},
      // In check, a move that does not answer it.
      {"fen 4k3/8/8/8/8/8/4r3/R3K3 w - - 0 1 moves a1a2", "NYET: a1a2\n"},
      // Characters off the board: h9 must not alias h7h1.
      {"fen 4k3/7r/8/8/8/8/8/K7 b - - 0 1 moves g7h9", "NYET: g7h9\n"},
      {"fen 4k3/7r/8/8/8/8/8/K7 b - - 0 1 moves h7h0", "NYET: h7h0\n"},
  };
  for (const Reject& c : cases) {
    SCOPED_TRACE(c.command);
    const auto o = runCapturing([&] { positionCommand(c.command); });
    EXPECT_TRUE(o.ended);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.output, c.message);
  }
  // The same position accepts the real move.
  positionCommand("fen 4k3/7r/8/8/8/8/8/K7 b - - 0 1 moves h7h1");
  EXPECT_EQ(board.squares[H1], CHElad);
}

// The gain table learnt in a game is cleared by the first position commands
// after a new game, and kept once a search has run.
TEST(EnginePosition, NewGameClearsLearnedTables) {
  ensureEngine();
  dispatch("ucinewgame");
  EXPECT_EQ(newGamePending, 1);
  EXPECT_EQ(currentState - stateStack, 0);
  gainTable[BELkon][makeMoveWord(G1, F3) & 0xFFF] = 9;
  dispatch("position startpos");
  EXPECT_EQ(gainTable[BELkon][makeMoveWord(G1, F3) & 0xFFF], 0);
  newGamePending = 0;
  gainTable[BELkon][makeMoveWord(G1, F3) & 0xFFF] = 9;
  dispatch("position startpos moves g1f3");
  EXPECT_EQ(gainTable[BELkon][makeMoveWord(G1, F3) & 0xFFF], 9);
  gainTable[BELkon][makeMoveWord(G1, F3) & 0xFFF] = 0;
  history[BELkon][F3] = 777;
  dispatch("ucinewgame");
  EXPECT_EQ(history[BELkon][F3], 2048);
}

// A game far longer than the state stack: the history is compacted as it
// grows and nothing is written past the stack or the repetition list.
TEST(EnginePosition, VeryLongGame) {
  ensureEngine();
  const std::string moves = enginetest::randomGame(3000, 12345);
  ASSERT_EQ(std::count(moves.begin(), moves.end(), ' '), 2999);
  const Snapshot played = snapshot();

  const std::string command = "position startpos moves " + moves;
  dispatch(command);
  expectSame(snapshot(), played);
  EXPECT_LE(currentState - stateStack, HISTORY_COMPACT_AT);
  EXPECT_EQ(repetitionIndex, currentState - stateStack);
  EXPECT_FALSE(legalMoveTexts().empty());

  // A thousand more plies, one position command each, on the current game.
  const std::string more = enginetest::randomGame(1000, 7, false);
  EXPECT_EQ(std::count(more.begin(), more.end(), ' '), 999);
  EXPECT_LE(currentState - stateStack, HISTORY_COMPACT_AT);

  // The knight shuffle returns to the start position every four plies.
  std::string shuffle;
  for (int i = 0; i < 1000; ++i) shuffle += " g1f3 g8f6 f3g1 f6g8";
  const Snapshot start = snapshotOfFen(START_FEN);
  dispatch("position startpos moves" + shuffle);
  expectSame(snapshot(), start);
  EXPECT_LE(currentState - stateStack, HISTORY_COMPACT_AT);
}

}  // namespace
