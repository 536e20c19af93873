// Colour symmetry of the generators: at every node near the suite
// positions, each generator's list for the colour-mirrored position holds
// the mirrored moves with the same ordering values. Also the check marks of
// the quiet-move lists against the checks the made moves really give.
#include <map>

#include "tests/movegen_test_util.h"

namespace {

using namespace mgtest;

class MovegenMirror : public MovegenTest {
 protected:
  // History scores that are equal for a man and its mirror image, so that
  // quiet-move values can be compared across colours.
  void SetUp() override {
    MovegenTest::SetUp();
    uint64_t r = 12345;
    for (int code = 1; code < 8; ++code)
      for (int s = 0; s < 64; ++s) {
        r = r * 6364136223846793005ULL + 1442695040888963407ULL;
        history[code][s] = uint16_t(r >> 48);
        history[mirrorCode(code)][s ^ 56] = uint16_t(r >> 48);
      }
  }
};

// The lists of one node, each sorted (order may differ between colours
// where both take squares in rising order).
struct NodeLists {
  std::vector<Move> captures, allTargets, quiets, evasions, capturingEvasions;
  bool operator==(const NodeLists&) const = default;
};

std::vector<Move> sorted(std::vector<Move> v, bool mirror) {
  if (mirror)
    for (Move& m : v) m = mirrorMove(m);
  std::sort(v.begin(), v.end());
  return v;
}

NodeLists listsHere(bool mirror) {
  NodeLists n;
  const bool white = board.side == WHITE;
  const Bitboard enemy = board.bitboards[white ? CHE : BEL];
  n.captures = sorted(listOf([&](Move* l) {
                        return white ? generateCapturesWhite(l, enemy) : generateCapturesBlack(l, enemy);
                      }),
                      mirror);
  n.allTargets = sorted(listOf([](Move* l) { return generateCaptures(l, ~Bitboard(0)); }), mirror);
  if (white ? currentState->whiteKingCheckers : currentState->blackKingCheckers) {
    n.evasions = sorted(listOf([](Move* l) { return generateEvasions(l); }), mirror);
    n.capturingEvasions =
        sorted(listOf([&](Move* l) {
                 return white ? generateEvasionsWhite(l, enemy) : generateEvasionsBlack(l, enemy);
               }),
               mirror);
  } else {
    n.quiets = sorted(listOf([](Move* l) { return generateQuiets(l); }), mirror);
  }
  return n;
}

// Collects the lists of every node to the given height, keyed by the path
// of moves from the root as seen in the original colours.
void collect(int depth, bool mirror, std::vector<Move>& path, std::map<std::vector<Move>, NodeLists>& out) {
  out[path] = listsHere(mirror);
  if (depth == 0) return;
  Move list[MOVE_LIST_SIZE];
  const bool white = board.side == WHITE;
  const bool inCheck = white ? currentState->whiteKingCheckers : currentState->blackKingCheckers;
  Move* end = inCheck ? generateEvasions(list) : generateQuiets(generateCaptures(list, ~Bitboard(0)));
  for (Move* p = list; p != end; ++p) {
    const Move m = *p & MOVE_MASK;
    white ? makeMoveWhite(m) : makeMoveBlack(m);
    computeAttacks();
    if (!(white ? currentState->whiteKingCheckers : currentState->blackKingCheckers)) {
      path.push_back(mirror ? mirrorMove(m) : m);
      collect(depth - 1, mirror, path, out);
      path.pop_back();
    }
    white ? unmakeMoveWhite(m) : unmakeMoveBlack(m);
  }
}

TEST_F(MovegenMirror, GeneratorListsAreColourSymmetric) {
  for (const SuiteEntry& e : readSuite("perftsuite.epd")) {
    std::map<std::vector<Move>, NodeLists> original, mirrored;
    std::vector<Move> path;
    setFen(e.fen);
    collect(2, false, path, original);
    setFen(mirrorFen(e.fen));
    collect(2, true, path, mirrored);
    ASSERT_EQ(original.size(), mirrored.size()) << e.fen;
    for (const auto& [line, lists] : original) {
      const auto it = mirrored.find(line);
      ASSERT_TRUE(it != mirrored.end()) << e.fen;
      ASSERT_TRUE(it->second == lists) << e.fen << " after " << line.size() << " moves";
    }
  }
}

// Bit 15 of a quiet move is set exactly when the move is not castling, not
// a king move and not a promotion, and the moved man checks from its
// to-square once the move is made.
TEST_F(MovegenMirror, CheckMarksMatchTheChecksGiven) {
  int marked = 0;
  for (const SuiteEntry& e : readSuite("perftsuite.epd")) {
    for (const std::string& fen : {e.fen, mirrorFen(e.fen)}) {
      setFen(fen);
      const bool white = board.side == WHITE;
      if (white ? currentState->whiteKingCheckers : currentState->blackKingCheckers) continue;
      for (Move m : listOf([](Move* l) { return generateQuiets(l); })) {
        const int mover = board.squares[moveFrom(m)];
        white ? makeMoveWhite(m & MOVE_MASK) : makeMoveBlack(m & MOVE_MASK);
        computeAttacks();
        const Bitboard checkers = white ? currentState->blackKingCheckers : currentState->whiteKingCheckers;
        const bool direct =
            moveKind(m) == MOVE_NORMAL && (mover & 7) != BELkor && (checkers & bit(moveTo(m)));
        EXPECT_EQ((m & CHECK_MARK) != 0, direct) << fen << " " << std::hex << m;
        marked += direct;
        white ? unmakeMoveWhite(m & MOVE_MASK) : unmakeMoveBlack(m & MOVE_MASK);
      }
    }
  }
  EXPECT_GT(marked, 0);
}

}  // namespace
