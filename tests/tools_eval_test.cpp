// vestral-tools eval: the fixed-form lines that scripts read agree with the
// evaluation run in this process.
#include <sys/stat.h>

#include <cstdio>

#include "tests/engine_lines.h"
#include "tests/eval_test_util.h"

using namespace evaltest;

namespace {

// Splits the tool's output at its newlines. A closing newline adds no empty entry: "a\nb\n" is 4
// characters, so after "b" `at` is 4 and the loop ends with two lines. The test relies on this
// when it takes the last entry as the eval line.
std::vector<std::string> runEvalTool(const std::string& fen) {
  std::vector<std::string> lines;
  const std::string output = enginetest::programOutput(VESTRAL_TOOLS_BINARY, {"eval", fen});
  for (size_t at = 0; at < output.size();) {
    const size_t nl = output.find('\n', at);
    lines.push_back(output.substr(at, nl == std::string::npos ? std::string::npos : nl - at));
    at = nl == std::string::npos ? output.size() : nl + 1;
  }
  return lines;
}

// The pointer returned points into `lines`, so it holds only while that vector lives unchanged;
// null means that no line has the prefix.
const std::string* lineStarting(const std::vector<std::string>& lines, const char* prefix) {
  for (const std::string& l : lines)
    if (l.rfind(prefix, 0) == 0) return &l;
  return nullptr;
}

class EvalToolTest : public EvalTest {};

}  // namespace

TEST_F(EvalToolTest, FixedLinesMatchTheEvaluation) {
  struct stat info;
  if (stat(VESTRAL_TOOLS_BINARY, &info) != 0) GTEST_SKIP() << "vestral-tools is not built";
  // Both sides to move are covered, and the last position has seven white queens against six black
  // ones.
  for (const char* fen : {"3r4/1b1k1pp1/ppr4p/3p4/P4B2/R1P5/1P3PPP/3R2K1 b - - 0 24",
                          "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                          "4k3/8/4K3/4P3/8/8/8/8 b - - 0 1", "qqq1kqqq/8/8/8/8/8/8/QQQQKQQQ w - - 0 1"}) {
    SCOPED_TRACE(fen);
    const std::vector<std::string> lines = runEvalTool(fen);
    ASSERT_FALSE(lines.empty());
    // The position must be set before the breakdown, the pawn entry and currentState are read, as
    // the expected values come from them.
    setFenEvaluated(fen);
    EvalBreakdown b;
    explainEvaluation(b);
    const PawnEntry* e = probePawnHash();

    int value, multiplier;
    unsigned flags;
    const std::string* material = lineStarting(lines, "material ");
    ASSERT_NE(material, nullptr);
    // sscanf returns the number of fields it converted, so asserting 3 also ensures that no
    // variable is compared unset.
    ASSERT_EQ(std::sscanf(material->c_str(), "material value %d multiplier %d flags 0x%x", &value,
                          &multiplier, &flags),
              3);
    EXPECT_EQ(value, b.materialValue);
    EXPECT_EQ(multiplier, b.multiplier);
    EXPECT_EQ(int(flags), b.materialFlags);

    int opening, endgame;
    const std::string* pst = lineStarting(lines, "pst ");
    ASSERT_NE(pst, nullptr);
    ASSERT_EQ(std::sscanf(pst->c_str(), "pst opening %d endgame %d", &opening, &endgame), 2);
    // The tool prints the two halves apart; they are packed again to match the single stored
    // score.
    EXPECT_EQ(packScore(opening, endgame), currentState->pst);

    unsigned passedWhite, passedBlack;
    int w[4], draw[2], shelter[2];
    const std::string* pawns = lineStarting(lines, "pawns ");
    ASSERT_NE(pawns, nullptr);
    // The fields add up as 2 + 2 + 4 + 2 + 2 = 12. A full count also proves that opening and
    // endgame no longer hold the pst line's numbers.
    ASSERT_EQ(std::sscanf(
                  pawns->c_str(),
                  "pawns opening %d endgame %d passed 0x%x 0x%x weights %d %d %d %d draw %d %d shelter %d %d",
                  &opening, &endgame, &passedWhite, &passedBlack, &w[0], &w[1], &w[2], &w[3], &draw[0],
                  &draw[1], &shelter[0], &shelter[1]),
              12);
    EXPECT_EQ(packScore(opening, endgame), e->score);
    EXPECT_EQ(passedWhite, e->whitePassedFiles);
    EXPECT_EQ(passedBlack, e->blackPassedFiles);
    EXPECT_EQ(w[0], e->whiteLightWeight);
    EXPECT_EQ(w[1], e->whiteDarkWeight);
    EXPECT_EQ(w[2], e->blackLightWeight);
    EXPECT_EQ(w[3], e->blackDarkWeight);
    EXPECT_EQ(draw[0], e->whiteDrawFactor);
    EXPECT_EQ(draw[1], e->blackDrawFactor);
    // Only the opening half of each shelter score is compared.
    EXPECT_EQ(shelter[0], openingOf(e->whiteShelter));
    EXPECT_EQ(shelter[1], openingOf(e->blackShelter));

    int eval;
    // Reading from lines.back() also requires the eval line to be the last one printed.
    ASSERT_EQ(std::sscanf(lines.back().c_str(), "eval %d", &eval), 1) << lines.back();
    EXPECT_EQ(eval, currentState->eval);
  }
}
