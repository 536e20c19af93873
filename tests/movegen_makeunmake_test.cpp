// Make and unmake through the generated moves: at every node of a shallow
// tree below each suite position the incremental keys, material and
// piece-square sum equal values recomputed from the board, and unmake
// restores the board, the state record, the stack and the repetition list.
#include <cstring>

#include "tests/movegen_test_util.h"

namespace {

using namespace mgtest;

// Fixture that swaps pieceSquareTable for pseudo-random scores during each test, so a piece-square
// update that uses the wrong man or square is very likely to change the sum. The table is global
// and shared by the whole process, so TearDown must put the saved copy back.
class MovegenMakeUnmake : public MovegenTest {
 protected:
  void SetUp() override {
    // The base set-up comes first because it may build the tables, and the copy below must be
    // taken from finished ones.
    MovegenTest::SetUp();
    std::memcpy(savedPst, pieceSquareTable, sizeof savedPst);
    uint64_t r = 0x9E3779B97F4A7C15ULL;
    for (auto& row : pieceSquareTable)
      for (auto& v : row) {
        // Xorshift step: each of the three shifts is invertible, so the non-zero seed never decays
        // to zero, and the fixed seed gives the same table on every run.
        r ^= r << 13, r ^= r >> 7, r ^= r << 17;
        v = PackedScore(uint32_t(r));
      }
  }
  void TearDown() override {
    std::memcpy(pieceSquareTable, savedPst, sizeof savedPst);
    MovegenTest::TearDown();
  }
  PackedScore savedPst[16][64];
};

// Compares the incremental fields of the current record with a
// recomputation from the board.
testing::AssertionResult matchesBoard() {
  const PositionState& st = *currentState;
  uint64_t key = castleKeys[st.rok], pawnKey = castleKeys[st.rok] ^ PAWN_KEY_SEED;
  // Unsigned sums wrap modulo 2^32, so packed scores can be added in any order without signed
  // overflow.
  uint32_t material = 0, pst = 0;
  int counts[16] = {};
  for (int s = 0; s < 64; ++s) {
    const int c = board.squares[s];
    if (c == 0) continue;
    ++counts[c];
    key ^= pieceKeys[c][s];
    // Masking with 7 drops the colour bit (black codes are white ones plus 8), so the pawn key
    // takes in the pawns and kings of both sides.
    if ((c & 7) == BELpesh || (c & 7) == BELkor) pawnKey ^= pieceKeys[c][s];
    material += materialDelta[c];
    pst += uint32_t(pieceSquareTable[c][s]);
  }
  // Zero means no en-passant square; it is also the index of a1, which can never be one.
  if (st.ep) key ^= epKeys[fileOf(st.ep)];
  if (board.side == WHITE) key ^= sideKey;
  if (st.key != key) return testing::AssertionFailure() << "key";
  if (st.pawnKey != pawnKey) return testing::AssertionFailure() << "pawnKey";
  // The flag bit is masked off so that only the summed deltas are compared; the flag has its own
  // test below.
  if ((st.material & ~MATERIAL_OUT_OF_TABLE) != material) return testing::AssertionFailure() << "material";
  if (uint32_t(st.pst) != pst) return testing::AssertionFailure() << "pst";
  bool outOfTable = false;
  for (int colour = 0; colour < 16; colour += 8)
    outOfTable |= counts[colour + BELferz] > 1 || counts[colour + BELlad] > 2 ||
                  counts[colour + BELkon] > 2 || counts[colour + BELsvet] > 1 || counts[colour + BELtem] > 1;
  // One-way test: the flag must be set when a count is too high, but a flag set with counts in
  // range is accepted.
  if (outOfTable && !(st.material & MATERIAL_OUT_OF_TABLE))
    return testing::AssertionFailure() << "material flag";
  return testing::AssertionSuccess();
}

bool sameBoard(const Board& a, const Board& b) {
  return std::memcmp(a.squares, b.squares, sizeof a.squares) == 0 &&
         std::memcmp(a.bitboards, b.bitboards, sizeof a.bitboards) == 0 && a.occupied == b.occupied &&
         a.occupiedFiles == b.occupiedFiles && a.occupiedA8H1 == b.occupiedA8H1 &&
         a.occupiedA1H8 == b.occupiedA1H8 && a.side == b.side && a.whiteKingSquare == b.whiteKingSquare &&
         a.blackKingSquare == b.blackKingSquare;
}

bool sameState(const PositionState& a, const PositionState& b) {
  return a.key == b.key && a.pawnKey == b.pawnKey && a.material == b.material && a.pst == b.pst &&
         a.rok == b.rok && a.reversible == b.reversible && a.ep == b.ep && a.captured == b.captured &&
         a.whiteAttacks == b.whiteAttacks && a.blackAttacks == b.blackAttacks &&
         a.blackKingBlockers == b.blackKingBlockers && a.whiteKingBlockers == b.whiteKingBlockers &&
         a.whiteKingCheckers == b.whiteKingCheckers && a.blackKingCheckers == b.blackKingCheckers &&
         a.move == b.move;
}

// Walks every move of the tree to the given depth (illegal moves are made,
// checked and taken back but not expanded); returns false on the first fault.
bool walk(int depth, std::string& path) {
  if (!matchesBoard()) {
    ADD_FAILURE() << "after " << path << ": " << matchesBoard().message();
    return false;
  }
  if (depth == 0) return true;
  Move list[MOVE_LIST_SIZE];
  const bool white = board.side == WHITE;
  const bool inCheck = white ? currentState->whiteKingCheckers : currentState->blackKingCheckers;
  // Captures are written first and quiets appended at the returned end, giving one list; in check,
  // evasions replace both.
  Move* end = inCheck ? generateEvasions(list) : generateQuiets(generateCaptures(list, ~Bitboard(0)));
  for (Move* p = list; p != end; ++p) {
    // Ordering bits are stripped so that the word can be compared with the move stored in the new
    // record.
    const Move m = *p & MOVE_MASK;
    const Board boardBefore = board;
    const PositionState stateBefore = *currentState;
    PositionState* const recordBefore = currentState;
    const int indexBefore = repetitionIndex;
    char text[8];
    const size_t pathLength = path.size();
    path += std::string(" ") + moveText(m, text);

    white ? makeMoveWhite(m) : makeMoveBlack(m);
    // Fills the checkers that the legality test reads and that move generation one level down
    // depends on.
    computeAttacks();
    bool ok = currentState == recordBefore + 1 && repetitionIndex == indexBefore + 1 &&
              repetitionList[repetitionIndex] == currentState->key && currentState->move == m;
    if (!ok) ADD_FAILURE() << "make of" << path << " did not push one record and one key";
    const bool legal = !(white ? currentState->whiteKingCheckers : currentState->blackKingCheckers);
    // An illegal move passes depth 0, so its incremental fields are still checked but no replies
    // are generated. An earlier fault skips the descent.
    ok = ok && walk(legal ? depth - 1 : 0, path);
    // Runs even after a fault, so each level of the recursion takes back its own move. The colour
    // comes from the value read before the move.
    white ? unmakeMoveWhite(m) : unmakeMoveBlack(m);

    if (ok && !(sameBoard(board, boardBefore) && sameState(*currentState, stateBefore) &&
                currentState == recordBefore && repetitionIndex == indexBefore)) {
      ADD_FAILURE() << "unmake of" << path << " did not restore the position";
      ok = false;
    }
    path.resize(pathLength);
    if (!ok) return false;
  }
  return true;
}

TEST_F(MovegenMakeUnmake, RestoresEverythingOnSuiteTrees) {
  for (const char* name : {"perftsuite.epd", "standard.epd"}) {
    for (const SuiteEntry& e : readSuite(name)) {
      setFen(e.fen);
      // Restarts the list with the root key as its only entry, so the first move made must write
      // index 1.
      repetitionIndex = 0;
      repetitionList[0] = currentState->key;
      std::string path = e.fen + ":";
      ASSERT_TRUE(walk(3, path));
    }
  }
}

// The same in positions with far more material than a game reaches, where
// promotions and captures push the counts out of the material table.
TEST_F(MovegenMakeUnmake, RestoresEverythingWithHugeMaterial) {
  // In the third position each side already has two rooks, so a quiet promotion to rook makes
  // three, above the limit of two, and the material flag must appear.
  for (const char* fen : {"2Q3rk/4Q1pp/1Q1qq2Q/Q4q1Q/2QQ3q/q4Qrq/PP2R3/KR2q1qq w - - 0 1",
                          "6rk/QQq1Q1pp/4q2R/2Q4q/Q1Qq1q1Q/1q1r2q1/PP1q2qQ/KR1Q4 b - - 0 1",
                          "r3k2r/PPP1P1PP/8/8/8/8/ppp1p1pp/R3K2R w KQkq - 0 1"}) {
    setFen(fen);
    repetitionIndex = 0;
    repetitionList[0] = currentState->key;
    std::string path = std::string(fen) + ":";
    ASSERT_TRUE(walk(2, path));
  }
}

}  // namespace
