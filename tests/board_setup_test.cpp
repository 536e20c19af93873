// Position set-up from FEN and the start position, with its diagnostics.
#include <gtest/gtest.h>

#include <string>

#include "board/board.h"
#include "tests/board_test_util.h"

using namespace boardtest;

namespace {

// Feeds FEN texts to parseFen and compares the board, currentState and repetition list it leaves
// behind with fixed values and with derive, which recomputes keys and sums from the squares. The
// fixture's exit hook throws ProgramEnd, so failingSetup can collect the message and status of a
// rejected text, while setFen turns such an end into a test failure. The tests share one global
// state, so a value needed after the next set-up is copied first. The last test fills stateStack
// by hand to exercise compactHistory.
class SetupTest : public BoardTest {};

// Runs a set-up that must end the program; returns what it printed.
std::string failingSetup(const std::string& fen, int* status) {
  // The exception has to be caught inside this function: if it escaped, GetCapturedStdout would be
  // skipped, and gtest allows only one stdout capture at a time. The -1 survives only when
  // parseFen returns normally.
  testing::internal::CaptureStdout();
  *status = -1;
  try {
    parseFen(fen.c_str());
  } catch (const ProgramEnd& e) {
    *status = e.status;
  }
  return testing::internal::GetCapturedStdout();
}

TEST_F(SetupTest, Diagnostics) {
  struct Case {
    const char* fen;
    const char* output;
  };
  const Case cases[] = {
      {"8/8/8/8/8/8/8/8 w - - 0 1", "NYET: BELkor\n"},
      {"4k3/8/8/8/8/8/8/3KK3 w - - 0 1", "NYET: BELkor\n"},
      {"4k3/8/8/8/8/8/8/4K2k w - - 0 1", "NYET: CHEkor\n"},
      {"k7/8/8/8/8/QQQQQQQQ/QQ6/4K3 w - - 0 1", "NYET: BELferz"},  // no line end
      {"k7/qqqqqqqq/qq6/8/8/8/8/4K3 b - - 0 1", "NYET: CHEferz\n"},
      {"k7/8/8/8/8/RRRRRRRR/RRR5/4K3 w - - 0 1", "NYET: BELlad\n"},
      {"k7/rrrrrrrr/rrr5/8/8/8/8/4K3 w - - 0 1", "NYET: CHElad\n"},
      {"k7/8/8/B1B1B1B1/1B1B1B1B/B1B1B1B1/1B6/4K3 w - - 0 1", "NYET: BELtem\n"},
      {"k7/8/8/1B1B1B1B/B1B1B1B1/1B1B1B1B/B7/4K3 w - - 0 1", "NYET: BELsvet\n"},
      {"k7/8/8/8/8/NNNNNNNN/NNN5/4K3 w - - 0 1", "NYET: BELkon\n"},
      {"k7/nnnnnnnn/nnn5/8/8/8/8/4K3 w - - 0 1", "NYET: CHEkon\n"},
      {"4k3/8/8/8/8/P7/PPPPPPPP/4K3 w - - 0 1", "NYET: BELpesh\n"},
      {"4k3/pppppppp/p7/8/8/8/8/4K3 w - - 0 1", "NYET: CHEpesh\n"},
      {"4k3/8/8/8/NNNBBNNN/PPPPPPPP/8/4K3 w - - 0 1", "NYET: BEL\n"},
      {"4k3/pppppppp/nnnbbnnn/8/8/8/8/4K3 w - - 0 1", "NYET: CHE\n"},
      {"4k3/8/8/8/8/8/8/P3K3 w - - 0 1", "NYET: PESH\n"},
      {"p3k3/8/8/8/8/8/8/4K3 w - - 0 1", "NYET: PESH\n"},
      {"4k3/4R3/8/8/8/8/8/4K3 w - - 0 1", "NYET: SHAH\n"},
      {"4k3/8/8/8/8/8/4r3/4K3 b - - 0 1", "NYET: SHAH\n"},
      {"4k3/8/8/8/8/8/8/4K3 w K - 0 1", "NYET: rok\n"},
      {"r3k3/8/8/8/8/8/8/4K3 w k - 0 1", "NYET: rok\n"},
      {"4k2r/8/8/8/8/8/8/R3K2R w Q - 0 1 ", nullptr},  // rook on a1: passes
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w kqKQ - 0 1", "NYET rok kqKQ\n"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkqx - 0 1", "NYET rok KQkqx\n"},
      {"4k3/8/8/8/8/8/8/4K3 x - - 0 1", "NYET bel/che x\n"},
      {"4k3/8/8/8/8/8/8/4K3", "NYET bel/che \n"},
      {"4k3/8/8/8/8/8/8/4K3 w - e9 0 1", "NYET ep e9\n"},
      {"4k3/8/8/8/8/8/8/4K3 w - z3 0 1", "NYET ep z3\n"},
      {"4k3/8/8/8/8/8/8/4K3 w - e 0 1", "NYET ep e\n"},
      {"4k3/8/8/8/8/8/8/4K3 w - e0", "NYET ep e0\n"},
      {"8p/8/8/8/8/8/8/8 w - - 0 1", "NYET FEN: 8p/8/8/8/8/8/8/8 ver:8 gor:7 sht:112\n"},
      {"4k3/44K/8/8/8/8/8/8 w - - 0 1", "NYET FEN: 4k3/44K/8/8/8/8/8/8 ver:8 gor:6 sht:75\n"},
      {"7x/8/8/8/8/8/8/8 w - - 0 1", "NYET FEN 7x/8/8/8/8/8/8/8 ver:7 gor:7 sht:120\n"},
      {"4k3/9/8 w - - 0 1", "NYET FEN 4k3/9/8 ver:0 gor:6 sht:57\n"},
      {"72/8/8/8/8/8/8/8 w - - 0 1", "NYET FEN: 72/8/8/8/8/8/8/8 ver:9 gor:7\n"},
      {"8/8/8/8/8/8/8/7/ w - - 0 1", "NYET FEN: 8/8/8/8/8/8/8/7/ ver:7 gor:0\n"},
      // Boards of other than eight ranks of eight squares.
      {"k7/8/8/8/8/8/KQ6 w - - 0 1", "NYET FEN: k7/8/8/8/8/8/KQ6 ver:8 gor:1\n"},
      {"k7/8/8/8/8/KQ6 w - - 0 1", "NYET FEN: k7/8/8/8/8/KQ6 ver:8 gor:2\n"},
      {"4k3/8/8/8/8/8/8/4K3/8 w - - 0 1", "NYET FEN: 4k3/8/8/8/8/8/8/4K3/8 ver:0 gor:-1\n"},
      {"4k3/8/8/8/8/8/8/4K3xyz w - - 0 1", "NYET FEN: 4k3/8/8/8/8/8/8/4K3xyz ver:8 gor:0 sht:120\n"},
      {"4k3/8/8/8/8/8/8/4K4 w - - 0 1", "NYET FEN: 4k3/8/8/8/8/8/8/4K4 ver:9 gor:0\n"},
      {"4k3/8/8/8/8/8/8/4K2 w - - 0 1", "NYET FEN: 4k3/8/8/8/8/8/8/4K2 ver:7 gor:0\n"},
      {"4k/8/8/8/8/8/8/4K3 w - - 0 1", "NYET FEN: 4k/8/8/8/8/8/8/4K3 ver:5 gor:7\n"},
      {"4k3/8//8/8/8/8/4K3 w - - 0 1", "NYET FEN: 4k3/8//8/8/8/8/4K3 ver:0 gor:5\n"},
      {"", "NYET FEN:  ver:0 gor:7\n"},
      // Move counters no game has, or that are not numbers.
      {"4k3/8/8/8/8/8/8/4K3 w - - -5 1", "NYET polhod -5\n"},
      {"4k3/8/8/8/8/8/8/4K3 w - - 151 1", "NYET polhod 151\n"},
      {"4k3/8/8/8/8/8/8/4K3 w - - 300 1", "NYET polhod 300\n"},
      {"4k3/8/8/8/8/8/8/4K3 w - - +7 1", "NYET polhod +7\n"},
      {"4k3/8/8/8/8/8/8/4K3 w - - 12abc 1", "NYET polhod 12abc\n"},
      {"4k3/8/8/8/8/8/8/4K3 w - - abc 1", "NYET polhod abc\n"},
      {"4k3/8/8/8/8/8/8/4K3 w - - 99999999999999999999999 1", "NYET polhod 99999999999999999999999\n"},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 0", "NYET hod 0\n"},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 -3", "NYET hod -3\n"},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 8850", "NYET hod 8850\n"},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 x", "NYET hod x\n"},
  };
  for (const Case& c : cases) {
    int status;
    const std::string out = failingSetup(c.fen, &status);
    if (!c.output) {
      EXPECT_EQ(status, -1) << c.fen << ": " << out;
      EXPECT_EQ(out, "") << c.fen;
      continue;
    }
    EXPECT_EQ(status, 1) << c.fen;
    EXPECT_EQ(out, c.output) << c.fen;
  }
}

TEST_F(SetupTest, StartPosition) {
  setFen(START_FEN);
  EXPECT_EQ(currentState->material, 0x6683F20u);
  EXPECT_EQ(materialIndex(currentState->material), 419903u);
  EXPECT_EQ(phaseOf(currentState->material), 32);
  // The four rights add up: 1 + 2 + 4 + 8.
  EXPECT_EQ(currentState->rok, 15);
  EXPECT_EQ(currentState->ep, 0);
  EXPECT_EQ(board.side, WHITE);
  EXPECT_EQ(positionValid, 1);
  EXPECT_EQ(currentState, stateStack);
  // The letter B carries no square colour, so the square decides the code: c1 and f8 are dark and
  // give the tem codes, f1 and c8 are light and give the svet codes.
  EXPECT_EQ(board.squares[C1], BELtem);
  EXPECT_EQ(board.squares[F1], BELsvet);
  EXPECT_EQ(board.squares[C8], CHEsvet);
  EXPECT_EQ(board.squares[F8], CHEtem);
  expectBoardConsistent();
  const Derived d = derive();
  EXPECT_EQ(currentState->key, d.key);
  EXPECT_EQ(currentState->pawnKey, d.pawnKey);
  EXPECT_EQ(currentState->pst, d.pst);
  // No white piece protects the rooks on a1 and h1, so these two squares are missing from the
  // first three ranks. The fixture installs computeAttacks as the set-up evaluation for this
  // field.
  EXPECT_EQ(currentState->whiteAttacks, rankMask[2] | ((rankMask[1] | rankMask[0]) & ~(bit(A1) | bit(H1))));
  // Copied by value because setupStartPosition below writes the same record again. The later
  // memcmp looks at each byte, padding included.
  const PositionState fromFen = *currentState;
  uint8_t squares[64];
  std::memcpy(squares, board.squares, 64);

  // These four values differ from the ones expected after the call, so the checks below fail if
  // setupStartPosition leaves one of them untouched.
  newGamePending = 0;
  lastSearchDepth = 3;
  rootShortcutAllowed = 1;
  stateStack[7].key = 99;
  setupStartPosition();
  EXPECT_EQ(std::memcmp(squares, board.squares, 64), 0);
  EXPECT_EQ(std::memcmp(&fromFen, currentState, sizeof fromFen), 0);
  EXPECT_EQ(newGamePending, 1);
  EXPECT_EQ(lastSearchDepth, 1000);
  EXPECT_EQ(rootShortcutAllowed, 0);
  EXPECT_EQ(stateStack[7].key, 0u);
  EXPECT_EQ(repetitionIndex, 0);
  EXPECT_EQ(repetitionList[0], currentState->key);
}

TEST_F(SetupTest, CastlingFieldValues) {
  // The index is the expected value of rok, with K = 1, Q = 2, k = 4 and q = 8. For example KQk
  // stands at 1 + 2 + 4 = 7.
  const char* rights[16] = {"-", "K",  "Q",  "KQ",  "k",  "Kk",  "Qk",  "KQk",
                            "q", "Kq", "Qq", "KQq", "kq", "Kkq", "Qkq", "KQkq"};
  for (int v = 0; v < 16; ++v) {
    // Both kings and all four rooks stand at home, so no combination of rights runs into the rok
    // diagnostic.
    setFen(std::string("r3k2r/8/8/8/8/8/8/R3K2R w ") + rights[v] + " - 0 1");
    EXPECT_EQ(currentState->rok, v) << rights[v];
    EXPECT_EQ(currentState->key, derive().key);
  }
}

TEST_F(SetupTest, BoardFieldForms) {
  // Runs of empty squares in any split.
  setFen("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
  const uint64_t key = currentState->key;
  setFen("1111k111/44/8/71/17/8/2222/4K3 w - - 0 1");
  EXPECT_EQ(currentState->key, key);
  EXPECT_EQ(board.squares[E1], BELkor);
  EXPECT_EQ(popCount(board.occupied), 2);
  // Bishops by square colour.
  setFen("2b1kb2/8/8/8/8/8/8/2B1KB2 w - - 0 1");
  EXPECT_EQ(board.squares[C1], BELtem);
  EXPECT_EQ(board.squares[F1], BELsvet);
  EXPECT_EQ(board.squares[C8], CHEsvet);
  EXPECT_EQ(board.squares[F8], CHEtem);
  expectBoardConsistent();
}

TEST_F(SetupTest, MaterialOutOfTable) {
  const struct {
    const char* fen;
    bool out;
  } cases[] = {
      {"4k3/8/8/8/8/8/8/1NN1K3 w - - 0 1", false}, {"4k3/8/8/8/8/8/8/NNN1K3 w - - 0 1", true},
      {"4k3/8/8/8/8/8/8/Q2QK3 w - - 0 1", true},   {"4k3/8/8/8/8/8/8/2B1KB2 w - - 0 1", false},
      {"4k3/8/8/8/8/8/8/2BBK3 w - - 0 1", false},  // c1 and d1: two codes
      {"4k3/8/8/8/8/8/4B3/3BK3 w - - 0 1", true},  // d1 and e2: two light bishops
      {"rrr1k3/8/8/8/8/8/8/4K3 w - - 0 1", true},  {"4k3/8/8/8/8/8/PPPPPPPP/4K3 w - - 0 1", false},
  };
  for (const auto& c : cases) {
    setFen(c.fen);
    // Two knights stay inside the table and three do not. Bishops count by square colour, so a
    // pair on c1 and d1 is inside while two light ones are outside.
    EXPECT_EQ((currentState->material & MATERIAL_OUT_OF_TABLE) != 0, c.out) << c.fen;
    // derive adds up plain piece values without the flag, so the flag is masked off before the
    // sums are compared.
    EXPECT_EQ(currentState->material & ~MATERIAL_OUT_OF_TABLE, derive().material) << c.fen;
  }
}

TEST_F(SetupTest, EnPassantField) {
  const struct {
    const char* fen;
    // 0 can mean no target because square 0 is a1, which is never an en-passant square.
    int ep;
  } cases[] = {
      {"4k3/8/8/8/4P3/8/8/4K3 b - e3 0 1", 0},     // no black pawn beside e4
      {"4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1", E3},   // d4 can take
      {"4k3/8/8/8/4Pp2/8/8/4K3 b - e3 0 1", E3},   // f4 can take
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", D6},   // e5 can take
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 5 1", D6},   //
      {"4k3/8/8/3Pp3/8/8/8/4K3 w - e6 0 1", E6},   // d5 can take
      {"4k3/8/8/3pP3/8/8/8/4K3 w - e6 0 1", 0},    // the pawn in front is white
      {"4k3/8/8/4P3/8/8/8/4K3 w - d6 0 1", 0},     // nothing on d5
      {"4k3/8/3n4/3pP3/8/8/8/4K3 w - d6 0 1", 0},  // d6 occupied
      {"4k3/3n4/8/3pP3/8/8/8/4K3 w - d6 0 1", 0},  // d7 occupied
      {"4k3/8/8/8/8/8/3P4/4K3 w - e3 0 1", 0},     // wrong rank for white to move
      {"4k3/8/8/3pP3/8/8/8/4K3 b - d6 0 1", 0},    // wrong side to move
      {"4k3/8/8/p7/7P/8/8/4K3 w - a6 0 1", 0},     // h4 is not beside a5
      {"4k3/8/8/pP6/8/8/8/4K3 w - a6 0 1", A6},    //
      {"4k3/8/8/6Pp/8/8/8/4K3 w - h6 0 1", H6},    //
      {"4k3/8/P7/7p/8/8/8/4K3 w - h6 0 1", 0},     // a6 is not beside h5
      {"4k3/8/8/8/Pp6/8/8/4K3 b - a3 0 1", A3},    //
  };
  for (const auto& c : cases) {
    // A target that nobody can use is dropped silently, unlike the malformed squares e9 or z3,
    // which end the program.
    setFen(c.fen);
    EXPECT_EQ(currentState->ep, c.ep) << c.fen;
    EXPECT_EQ(currentState->key, derive().key) << c.fen;
    if (c.ep == 0) {
      const std::string fen = c.fen;
      // The first " - " is the castling field, so three characters further the en-passant field
      // begins. Replacing its two characters turns "b - e3 0 1" into "b - - 0 1".
      const size_t at = fen.find(" - ") + 3;
      const std::string plain = fen.substr(0, at) + "-" + fen.substr(at + 2);
      // The dropped target must leave no trace in the hash, or the same position would get two
      // keys. The key is saved before the next set-up overwrites it.
      const uint64_t key = currentState->key;
      setFen(plain);
      EXPECT_EQ(currentState->key, key) << plain;
    }
  }
}

TEST_F(SetupTest, NumberFieldsAndShortTexts) {
  const struct {
    const char* fen;
    int reversible;
  } cases[] = {
      {"4k3/8/8/8/8/8/8/4K3 w - - 150 8849", 150},
      {"4k3/8/8/8/8/8/8/4K3 w - - 99 1", 99},
      {"4k3/8/8/8/8/8/8/4K3 w - - 007 010", 7},
      {"4k3/8/8/8/8/8/8/4K3 w - - 17", 17},
      {"4k3/8/8/8/8/8/8/4K3 w - -", 0},
      {"4k3/8/8/8/8/8/8/4K3 w -", 0},
  };
  for (const auto& c : cases) {
    const std::string fen = c.fen;
    const char* rest = nullptr;
    try {
      rest = parseFen(fen.c_str());
    } catch (const ProgramEnd&) {
      FAIL() << c.fen;
    }
    EXPECT_EQ(currentState->reversible, c.reversible) << c.fen;
    EXPECT_EQ(currentState->ep, 0);
    EXPECT_EQ(rest, fen.c_str() + fen.size()) << c.fen;
  }
  // The text continues after the sixth field and one separator.
  const std::string line = std::string(START_FEN) + " moves e2e4";
  const char* rest = parseFen(line.c_str());
  EXPECT_STREQ(rest, "moves e2e4");
  const std::string withLineEnd = std::string(START_FEN) + "\n";
  EXPECT_STREQ(parseFen(withLineEnd.c_str()), "");
  // Only the first character of the side field counts.
  setFen("4k3/8/8/8/8/8/8/4K3 black - - 0 1");
  EXPECT_EQ(board.side, BLACK);
}

// The FEN writer: each text is read, written back with the halfmove clock
// of the board and the move number of the text, and must come out as
// given, or as `written` where the reader drops what cannot stand (an
// en-passant square no pawn can capture on).
TEST_F(SetupTest, FenWriterRoundTrip) {
  struct Case {
    const char* fen;
    int moveNumber;
    const char* written;  // nullptr: the text itself
  };
  const Case cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 1, nullptr},
      // En passant, either side to move, on the edge files too.
      {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", 3, nullptr},
      {"rnbqkbnr/pppp1ppp/8/8/3Pp3/8/PPP1PPPP/RNBQKBNR b KQkq d3 0 3", 3, nullptr},
      {"4k3/8/8/Pp6/8/8/8/4K3 w - b6 0 40", 40, nullptr},
      {"4k3/8/8/8/6pP/8/8/4K3 b - h3 0 41", 41, nullptr},
      {"4k3/8/8/8/P7/8/8/4K3 b - a3 0 41", 41, "4k3/8/8/8/P7/8/8/4K3 b - - 0 41"},
      // Castling rights, each alone and in mixed sets.
      {"r3k2r/8/8/8/8/8/8/R3K2R w K - 0 1", 1, nullptr},
      {"r3k2r/8/8/8/8/8/8/R3K2R b Q - 0 1", 1, nullptr},
      {"r3k2r/8/8/8/8/8/8/R3K2R w k - 0 1", 1, nullptr},
      {"r3k2r/8/8/8/8/8/8/R3K2R w q - 0 1", 1, nullptr},
      {"r3k2r/8/8/8/8/8/8/R3K2R b Kq - 5 9", 9, nullptr},
      {"r3k2r/8/8/8/8/8/8/R3K2R w Qk - 0 1", 1, nullptr},
      // Counters, up to the largest a FEN may carry.
      {"8/8/3k4/8/8/4K3/8/8 w - - 37 54", 54, nullptr},
      {"8/8/3k4/8/8/4K3/8/8 b - - 150 8849", 8849, nullptr},
      // Promoted men: queens, rooks and bishops of both square colours
      // beyond the first set, and a board full to the edges.
      {"4k3/8/8/8/8/8/QQQ5/1K1BB1rr w - - 0 60", 60, nullptr},
      {"1k6/8/8/8/8/8/8/BBBBKBBB w - - 0 1", 1, nullptr},
      {"qqqqqqqq/8/8/3k4/8/3K4/8/QQQQQQQQ b - - 0 1", 1, nullptr},
      {"r1bqkb1r/pppp1Qpp/2n2n2/4p3/2B1P3/8/PPPP1PPP/RNB1K1NR b KQkq - 0 4", 4, nullptr},
  };
  for (const Case& c : cases) {
    setFen(c.fen);
    char out[FEN_SIZE];
    writeFen(out, currentState->reversible, c.moveNumber);
    EXPECT_STREQ(out, c.written ? c.written : c.fen);
  }
}

// Counters beyond what a FEN may carry are written as the nearest it may,
// so that the text always reads back.
TEST_F(SetupTest, FenWriterClampsCounters) {
  setFen("8/8/3k4/8/8/4K3/8/8 w - - 0 1");
  const struct {
    int halfmoveClock, moveNumber;
    const char* counters;
  } cases[] = {{151, 8850, " 150 8849"}, {1000, 1 << 30, " 150 8849"}, {-1, 0, " 0 1"}, {-5, -7, " 0 1"}};
  for (const auto& c : cases) {
    char out[FEN_SIZE];
    writeFen(out, c.halfmoveClock, c.moveNumber);
    EXPECT_EQ(std::string(out), std::string("8/8/3k4/8/8/4K3/8/8 w - -") + c.counters);
    setFen(out);
    EXPECT_TRUE(positionValid) << out;
  }
}

TEST_F(SetupTest, CompactHistoryKeepsRecentRecords) {
  setFen(START_FEN);
  // A fake history of 600 records with distinct keys.
  const int count = 600;
  // Record 0 keeps its real key. Each later record carries its index in key and move, so its
  // origin can be recognised after compacting.
  for (int i = 1; i < count; ++i) {
    stateStack[i] = stateStack[0];
    stateStack[i].key = 1000 + i;
    stateStack[i].move = uint16_t(i);
  }
  currentState = stateStack + count - 1;
  // Taken by value, since compacting moves the records underneath the pointer.
  const PositionState current = *currentState;
  compactHistory();
  EXPECT_EQ(currentState, stateStack + HISTORY_KEEP - 1);
  EXPECT_EQ(std::memcmp(currentState, &current, sizeof current), 0);
  // The oldest record kept is number count - HISTORY_KEEP, and it must move to the bottom of the
  // stack.
  EXPECT_EQ(stateStack[0].key, uint64_t(1000 + count - HISTORY_KEEP));
  for (int i = 0; i < HISTORY_KEEP; ++i) EXPECT_EQ(stateStack[i].move, count - HISTORY_KEEP + i);
  EXPECT_EQ(stateStack[HISTORY_KEEP].key, 0u);
  // The repetition list has to be shifted together with the stack, so that entry and record keep
  // the same index.
  EXPECT_EQ(repetitionIndex, HISTORY_KEEP - 1);
  EXPECT_EQ(repetitionList[repetitionIndex], current.key);
  EXPECT_EQ(repetitionList[0], stateStack[0].key);

  // A short history is left alone.
  currentState = stateStack + 10;
  compactHistory();
  EXPECT_EQ(currentState, stateStack + 10);
  // The keys are distinct, so another shift would show up as a different key in slot 0.
  EXPECT_EQ(stateStack[0].key, uint64_t(1000 + count - HISTORY_KEEP));
}

}  // namespace
