// Whole-evaluation properties over many positions: the colour mirror of a
// position scores the same for the side to move, and evaluating through the
// incrementally kept fields after a line of moves equals evaluating the same
// position set up afresh.
#include <algorithm>

#include "movegen/movegen.h"
#include "tests/eval_test_util.h"

using namespace evaltest;

namespace {

// The legal moves of the current position, in generation order.
std::vector<Move> legalMoves() {
  Move list[MOVE_LIST_SIZE];
  Move* end = listLegalMoves(list);
  return std::vector<Move>(list, end);
}

uint64_t nextRandom(uint64_t& state) {
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return state;
}

// The test positions and the positions along a short random line from each.
const std::vector<std::string>& variedPositions() {
  static std::vector<std::string> fens;
  if (!fens.empty()) return fens;
  uint64_t seed = 0x2545F4914F6CDD1DULL;
  for (const std::string& start : testPositions()) {
    fens.push_back(start);
    setFenEvaluated(start);
    for (int ply = 0; ply < 6; ply++) {
      const std::vector<Move> moves = legalMoves();
      if (moves.empty()) break;
      makeMove(moves[nextRandom(seed) % moves.size()]);
      evaluateOpen();
      fens.push_back(testsupport::currentFen());
    }
    currentState = stateStack;
  }
  return fens;
}

class EvalPropertyTest : public EvalTest {};

}  // namespace

// The mirror exchanges colours, so every stage of white's view changes sign
// and the side to move sees the same score.
TEST_F(EvalPropertyTest, ColourMirrorScoresTheSame) {
  const std::vector<std::string>& fens = variedPositions();
  ASSERT_GT(fens.size(), 600u);
  for (const std::string& fen : fens) {
    SCOPED_TRACE(fen);
    setFenEvaluated(fen);
    EvalBreakdown a;
    explainEvaluation(a);
    const int eval = currentState->eval;
    const Bitboard whiteAttacks = currentState->whiteAttacks, blackAttacks = currentState->blackAttacks;
    setFenEvaluated(mirrorFen(fen));
    EvalBreakdown b;
    explainEvaluation(b);
    EXPECT_EQ(currentState->eval, eval);
    EXPECT_EQ(b.pst, -a.pst);
    EXPECT_EQ(b.pawns, -a.pawns);
    EXPECT_EQ(b.pieces, -a.pieces);
    EXPECT_EQ(b.final, -a.final);
    EXPECT_EQ(currentState->whiteAttacks, __builtin_bswap64(blackAttacks));
    EXPECT_EQ(currentState->blackAttacks, __builtin_bswap64(whiteAttacks));
  }
}

// A random line made with make and evaluate ends in the score of the same
// position set up from its FEN, all caches cleared.
TEST_F(EvalPropertyTest, IncrementalFieldsEvaluateLikeAFreshSetUp) {
  uint64_t seed = 0x9E3779B97F4A7C15ULL;
  int lines = 0;
  for (const std::string& start : testPositions()) {
    setFenEvaluated(start);
    for (int ply = 0; ply < 12; ply++) {
      const std::vector<Move> moves = legalMoves();
      if (moves.empty()) break;
      const Move move = moves[nextRandom(seed) % moves.size()];
      makeMove(move);
      evaluate(EVAL_OPEN_LOW, EVAL_OPEN_HIGH, move);
    }
    const std::string fen = testsupport::currentFen();
    SCOPED_TRACE(start + " -> " + fen);
    clearEvalCache();
    evaluateOpen();
    const PositionState incremental = *currentState;
    currentState = stateStack;
    setFenEvaluated(fen);
    EXPECT_EQ(incremental.pst, currentState->pst);
    EXPECT_EQ(incremental.material & ~MATERIAL_OUT_OF_TABLE, currentState->material & ~MATERIAL_OUT_OF_TABLE);
    EXPECT_EQ(incremental.eval, currentState->eval);
    EXPECT_EQ(incremental.positional, currentState->positional);
    EXPECT_EQ(incremental.whiteAttacks, currentState->whiteAttacks);
    EXPECT_EQ(incremental.blackAttacks, currentState->blackAttacks);
    lines++;
  }
  EXPECT_GT(lines, 150);
}
