// Perft: leaf counts of the suite positions, of their colour mirrors, and of
// positions with far more material than a game can reach.
#include <map>

#include "tests/movegen_test_util.h"

namespace {

using namespace mgtest;

class MovegenPerft : public MovegenTest {};

// Depths whose expected count stays below this are run for every suite
// position; deeper ones are left to the perft tool.
constexpr uint64_t NODE_BUDGET = 20000000;

void checkSuite(const char* name) {
  const std::vector<SuiteEntry> suite = readSuite(name);
  ASSERT_FALSE(suite.empty());
  for (const SuiteEntry& e : suite) {
    setFen(e.fen);
    for (size_t d = 0; d < e.counts.size() && e.counts[d] <= NODE_BUDGET; ++d)
      ASSERT_EQ(perft(int(d + 1)), e.counts[d]) << e.fen << " depth " << d + 1;
  }
}

TEST_F(MovegenPerft, PerftSuite) { checkSuite("perftsuite.epd"); }
TEST_F(MovegenPerft, StandardSuite) { checkSuite("standard.epd"); }

// The colour-mirrored position has the same tree.
TEST_F(MovegenPerft, MirroredSuitePositions) {
  for (const SuiteEntry& e : readSuite("perftsuite.epd")) {
    setFen(mirrorFen(e.fen));
    for (size_t d = 0; d < e.counts.size() && e.counts[d] <= NODE_BUDGET / 10; ++d)
      ASSERT_EQ(perft(int(d + 1)), e.counts[d]) << mirrorFen(e.fen) << " depth " << d + 1;
  }
}

// The divide reports every legal root move once, in UCI text, with the
// count below it; the counts add up to the total.
std::vector<std::pair<std::string, uint64_t>> divided;
void recordDivide(Move move, uint64_t nodes) {
  char text[8];
  divided.emplace_back(moveText(move, text), nodes);
}

TEST_F(MovegenPerft, DivideReportsEachRootMove) {
  setFen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
  divided.clear();
  EXPECT_EQ(perftDivide(2, recordDivide), 2039u);
  ASSERT_EQ(divided.size(), 48u);
  std::map<std::string, uint64_t> counts(divided.begin(), divided.end());
  EXPECT_EQ(counts.size(), 48u);
  uint64_t sum = 0;
  for (const auto& [text, nodes] : divided) sum += nodes;
  EXPECT_EQ(sum, 2039u);
  const std::pair<const char*, uint64_t> known[] = {{"e1g1", 43}, {"e1c1", 43}, {"d5e6", 46},
                                                    {"e5f7", 44}, {"a2a4", 44}, {"g2h3", 43}};
  for (const auto& [text, nodes] : known) EXPECT_EQ(counts[text], nodes) << text;

  divided.clear();
  EXPECT_EQ(perftDivide(0, recordDivide), 1u);
  EXPECT_TRUE(divided.empty());
}

// Nine queens and two rooks a side (the kings walled in so that either side
// may be to move), and promotion-heavy positions; reference counts from an
// independent engine.
TEST_F(MovegenPerft, HugeMaterial) {
  struct Case {
    const char* fen;
    uint64_t d1, d2;
  } cases[] = {
      {"r5rk/6pp/2qqqqq1/1qqQqq2/2QQQQ2/2QQQQ2/PP6/KR5R w - - 0 1", 70, 5559},
      {"r5rk/6pp/2qqqqq1/1qqQqq2/2QQQQ2/2QQQQ2/PP6/KR5R b - - 0 1", 81, 5574},
      {"2Q3rk/4Q1pp/1Q1qq2Q/Q4q1Q/2QQ3q/q4Qrq/PP2R3/KR2q1qq w - - 0 1", 135, 12320},
      {"6rk/QQq1Q1pp/4q2R/2Q4q/Q1Qq1q1Q/1q1r2q1/PP1q2qQ/KR1Q4 b - - 0 1", 133, 12377},
  };
  for (const Case& c : cases) {
    setFen(c.fen);
    EXPECT_EQ(perft(1), c.d1) << c.fen;
    EXPECT_EQ(perft(2), c.d2) << c.fen;
  }
}

}  // namespace
