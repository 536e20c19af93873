// Validity test for stored moves: worked examples, and every 15-bit move
// word in the sample positions against the generated pseudo-legal moves.
#include <cstdio>
#include <map>

#include "tests/movegen_search_util.h"

namespace {

using namespace mgsearch;

// One row of the worked examples. The word is judged against the position in fen alone, and why is
// printed only when the outcome differs from valid.
struct ValidityCase {
  const char* fen;
  Move move;
  bool valid;
  const char* why;
};

// Many rows come in pairs that differ in one feature, so that a wrong answer points to one rule.
// With the rook on h1 and the right K, for instance, e1-g1 as a castling word is valid, the same
// squares without the castling kind are not, and a black rook on f2 or g2 turns the castling word
// invalid while one on h2 does not. Keep the pair together when changing a row.
const ValidityCase validityCases[] = {
    {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", makeMoveWord(E1, G1, MOVE_CASTLE), true, "castling king side"},
    {"4k3/8/8/8/8/8/8/4K2R w - - 0 1", makeMoveWord(E1, G1, MOVE_CASTLE), false,
     "castling without the right"},
    {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", makeMoveWord(E1, G1), false, "a two-square king step is not castling"},
    {"4k3/8/8/8/8/8/5r2/4K2R w K - 0 1", makeMoveWord(E1, G1, MOVE_CASTLE), false, "f1 attacked"},
    {"4k3/8/8/8/8/8/6r1/4K2R w K - 0 1", makeMoveWord(E1, G1, MOVE_CASTLE), false, "g1 attacked"},
    {"4k3/8/8/8/8/8/7r/4K2R w K - 0 1", makeMoveWord(E1, G1, MOVE_CASTLE), true, "only the rook attacked"},
    {"4k3/8/8/8/8/8/8/4KB1R w K - 0 1", makeMoveWord(E1, G1, MOVE_CASTLE), false, "f1 occupied"},
    {"4k3/8/8/8/8/8/8/R3K3 w Q - 0 1", makeMoveWord(E1, C1, MOVE_CASTLE), true, "castling queen side"},
    {"4k3/8/8/8/8/8/1r6/R3K3 w Q - 0 1", makeMoveWord(E1, C1, MOVE_CASTLE), true, "b1 attacked only"},
    {"4k3/8/8/8/8/8/3r4/R3K3 w Q - 0 1", makeMoveWord(E1, C1, MOVE_CASTLE), false, "d1 attacked"},
    {"4k3/8/8/8/8/8/8/RN2K3 w Q - 0 1", makeMoveWord(E1, C1, MOVE_CASTLE), false, "b1 occupied"},
    {"r3k3/8/8/8/8/8/8/4K3 b q - 0 1", makeMoveWord(E8, C8, MOVE_CASTLE), true, "black castles queen side"},
    {"r3k3/8/8/8/8/8/3R4/4K3 b q - 0 1", makeMoveWord(E8, C8, MOVE_CASTLE), false, "d8 attacked"},
    {"4k2r/8/8/8/8/8/8/4K3 b k - 0 1", makeMoveWord(E8, G8, MOVE_CASTLE), true, "black castles king side"},
    {"4k3/8/8/8/8/8/8/2B1K3 w - - 0 1", makeMoveWord(C1, D3), false, "knight word, a bishop on the square"},
    {"4k3/8/8/8/8/8/8/2N1K3 w - - 0 1", makeMoveWord(C1, D3), true, "knight word, a knight on the square"},
    {"4k3/8/8/8/8/8/8/R3K3 b - - 0 1", makeMoveWord(A1, A8), false, "a white man when black is to move"},
    {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", makeMoveWord(A1, E1), false, "never onto an own man"},
    {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", makeMoveWord(A1, A8), true, "rook along the file"},
    {"4k3/8/8/8/p7/8/8/R3K3 w - - 0 1", makeMoveWord(A1, A8), false, "rook through a man"},
    {"4k3/8/8/8/p7/8/8/R3K3 w - - 0 1", makeMoveWord(A1, A4), true, "rook takes the first man"},
    {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", makeMoveWord(E2, E4), true, "double step"},
    {"4k3/8/8/8/8/4n3/4P3/4K3 w - - 0 1", makeMoveWord(E2, E4), false, "double step over a man"},
    {"4k3/8/8/8/4n3/8/4P3/4K3 w - - 0 1", makeMoveWord(E2, E4), false, "double step onto a man"},
    {"4k3/8/8/8/8/4P3/8/4K3 w - - 0 1", makeMoveWord(E3, E5), false, "double step from rank 3"},
    {"4k3/8/8/8/8/3n4/4P3/4K3 w - - 0 1", makeMoveWord(E2, D3), true, "pawn capture"},
    {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", makeMoveWord(E2, D3), false, "pawn diagonal without a victim"},
    {"4k3/8/8/8/8/3n4/4P3/4K3 w - - 0 1", makeMoveWord(E2, E3), true, "pawn push"},
    {"4k3/8/8/8/8/4n3/4P3/4K3 w - - 0 1", makeMoveWord(E2, E3), false, "pawn push onto a man"},
    {"4k3/8/8/8/8/8/P7/4K3 w - - 0 1", makeMoveWord(A2, H2), false, "no wrap over the board edge"},
    {"4k3/8/8/8/8/8/7P/4K3 w - - 0 1", makeMoveWord(H2, A4), false, "no wrap over the board edge"},
    {"8/4P3/8/8/8/8/8/k3K3 w - - 0 1", makeMoveWord(E7, E8, MOVE_PROMOTE_ROOK), true, "promotion push"},
    {"8/4P3/8/8/8/8/8/k3K3 w - - 0 1", makeMoveWord(E7, E8), false, "pawn onto rank 8 needs a promotion"},
    {"3r4/4P3/8/8/8/8/8/k3K3 w - - 0 1", makeMoveWord(E7, D8, MOVE_PROMOTE_KNIGHT), true,
     "promotion capture"},
    {"8/8/8/8/8/8/4p3/K5k1 b - - 0 1", makeMoveWord(E2, E1, MOVE_PROMOTE_QUEEN), true, "black promotion"},
    {"8/8/8/8/8/8/4p3/K5k1 b - - 0 1", makeMoveWord(E2, E1), false, "black onto rank 1 needs a promotion"},
    {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", makeMoveWord(E5, D6, MOVE_EN_PASSANT), true, "en passant"},
    {"4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1", makeMoveWord(E5, D6, MOVE_EN_PASSANT), false,
     "no en-passant square"},
    {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", makeMoveWord(E5, D6), false, "plain capture onto the empty square"},
    {"4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1", makeMoveWord(D4, E3, MOVE_EN_PASSANT), true, "black en passant"},
    {"4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", makeMoveWord(E1, D2), true, "king takes an undefended man"},
    {"3rk3/8/8/8/8/8/3r4/4K3 w - - 0 1", makeMoveWord(E1, D2), false, "king takes a defended man"},
    {"4k3/8/8/8/8/8/8/4K2r w - - 0 1", makeMoveWord(E1, F1), false, "king onto an attacked square"},
};

class ValidityExamples : public MovegenSearchTest, public testing::WithParamInterface<ValidityCase> {};

TEST_P(ValidityExamples, Outcome) {
  const ValidityCase& c = GetParam();
  // The position has to be on the board before the move is judged, because isValidMove takes only
  // the word. A refused FEN ends the case here, so the move is never tested against an earlier
  // position.
  ASSERT_TRUE(setFen(c.fen));
  EXPECT_EQ(isValidMove(c.move), c.valid) << c.fen << " " << text(c.move) << ": " << c.why;
}

// Test names may hold only letters, digits and underscores and must be unique, so the row's index
// is used instead of its why text. Inserting a row renumbers the cases after it.
INSTANTIATE_TEST_SUITE_P(Cases, ValidityExamples, testing::ValuesIn(validityCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// The enemy king is never a victim, even where a man of the side to move
// reaches it (a position that can only be forced by hand: black is in check
// and white is made the side to move).
TEST_F(MovegenSearchTest, NeverCapturesTheKing) {
  ASSERT_TRUE(setFen("R3k3/8/8/8/8/8/8/4K3 b - - 0 1"));
  // The side-specific test is called directly because the board has the other side to move. The
  // path b8, c8, d8 is empty, so only the king on the target square can make this word invalid;
  // the next line shows that the same rook may go to d8.
  EXPECT_FALSE(isValidMoveWhite(makeMoveWord(A8, E8)));
  EXPECT_TRUE(isValidMoveWhite(makeMoveWord(A8, D8)));
  ASSERT_TRUE(setFen("4k3/8/8/8/8/8/8/r3K3 w - - 0 1"));
  EXPECT_FALSE(isValidMoveBlack(makeMoveWord(A1, E1)));
  EXPECT_TRUE(isValidMoveBlack(makeMoveWord(A1, D1)));
}

// Every 15-bit word in the sample positions: valid exactly when a generator
// lists it, apart from two differences of rule, each named.
TEST_F(MovegenSearchTest, ValidityAgreesWithGeneratedMoves) {
  // Counts per named difference. They are printed at the end and no expectation bounds them; only
  // a disagreement that fits none of the names fails the test.
  std::map<std::string, int> differences;
  int positions = 0;
  forEachSamplePosition(
      [&](const std::string&) {
        ++positions;
        // generated is indexed by the whole word, pairGenerated by its low 12 bits, the two
        // squares without the kind (64 x 64 = 4096). The second one recognises a word whose
        // squares are right and whose kind alone differs from the generated move.
        std::vector<bool> generated(32768, false), pairGenerated(4096, false);
        for (Move m : pseudoLegalMoves()) {
          generated[m] = true;
          pairGenerated[m & 0xFFF] = true;
        }
        // The squares attacked by the side that is not to move, which are the ones the king of the
        // side to move must avoid.
        const Bitboard enemyAttacks =
            board.side == WHITE ? currentState->blackAttacks : currentState->whiteAttacks;
        // Word 0 is left out, which is why the summary line speaks of 32767 words.
        for (Move m = 1; m < 32768; ++m) {
          const bool valid = isValidMove(m);
          // From here on the two sides disagree. Each branch below accepts one direction of
          // disagreement under narrow conditions, and what falls through all of them is a failure.
          if (valid == generated[m]) continue;
          // The low three bits give the kind of man, so the comparisons below hold for whichever
          // side is to move.
          const int man = board.squares[moveFrom(m)] & 7;
          // All the conditions are needed: a generated king move onto an attacked but empty
          // square, or a refused capture by another man, is still reported.
          if (!valid && man == BELkor && (enemyAttacks & bit(moveTo(m))) && board.squares[moveTo(m)]) {
            // The capture generator lists king captures of defended men;
            // the validity test refuses every king move onto an attacked square.
            ++differences["king capture of a defended man (generated, not valid)"];
            continue;
          }
          // Castling words moved by these three kinds of man are kept out of the next branch,
          // since there the kind does matter and the last branch judges them.
          const bool castleRule =
              moveKind(m) == MOVE_CASTLE && (man == BELkor || man == BELlad || man == BELferz);
          if (valid && man != BELpesh && !castleRule && pairGenerated[m & 0xFFF]) {
            // Kind bits of piece moves are not read.
            ++differences["piece move with unused kind bits (valid, not generated)"];
            continue;
          }
          // On the first and last rank the kind decides about promotion, and an en-passant word
          // has a rule of its own, so only pawn words outside these cases may carry a stray kind.
          // A pawn's e2-e4 with promotion bits is tolerated here, e7-e8 without them is not.
          if (valid && man == BELpesh && rankOf(moveTo(m)) != 0 && rankOf(moveTo(m)) != 7 &&
              moveKind(m) != MOVE_EN_PASSANT && pairGenerated[m & 0xFFF]) {
            ++differences["pawn move with unused kind bits (valid, not generated)"];
            continue;
          }
          // The from square is replaced by the king's home square, and the word is accepted only
          // if that castling move was generated. For White, a castling word h1-g1 is thus measured
          // against e1-g1. A king's own castling word that is valid but not generated gets no
          // excuse and fails below.
          if (valid && castleRule && man != BELkor &&
              generated[makeMoveWord(board.side == WHITE ? E1 : E8, moveTo(m), MOVE_CASTLE)]) {
            // The castling rule reads the rights and squares, not the mover.
            ++differences["castling word from a rook or queen (valid, not generated)"];
            continue;
          }
          ADD_FAILURE() << currentFen() << " " << text(m) << " kind " << moveKind(m) << ": valid " << valid
                        << ", generated " << generated[m];
        }
      },
      1, 6);
  std::printf("validity sweep: %d positions x 32767 words\n", positions);
  for (const auto& [what, count] : differences) std::printf("  %7d %s\n", count, what.c_str());
}

// A move from another position whose squares no generated move of this
// position joins is never valid here.
TEST_F(MovegenSearchTest, StaleMovesDoNotPass) {
  // lists[i] holds the moves of fens[i]. All are collected first, so that the second pass sets
  // each position up only once.
  std::vector<std::vector<Move>> lists;
  std::vector<std::string> fens = suitePositions("bench.fen");
  for (const std::string& fen : fens) {
    ASSERT_TRUE(setFen(fen));
    lists.push_back(pseudoLegalMoves());
  }
  int checked = 0;
  for (size_t i = 0; i < fens.size(); ++i) {
    ASSERT_TRUE(setFen(fens[i]));
    // Only the squares are kept, without the kind: a foreign word that shares its squares with a
    // move listed here may rightly be valid, as kind bits are not read for every move.
    std::set<Move> herePairs;
    for (Move m : pseudoLegalMoves()) herePairs.insert(m & 0xFFF);
    for (size_t j = 0; j < fens.size(); ++j) {
      if (i == j) continue;
      for (Move m : lists[j]) {
        if (herePairs.count(m & 0xFFF)) continue;
        // Looks at the man standing on the from square in this position, not at the one that moved
        // in the position the word came from.
        const bool kingCapture = (board.squares[moveFrom(m)] & 7) == BELkor && board.squares[moveTo(m)];
        if (kingCapture) continue;  // a king capture here may be listed yet refused
        ++checked;
        EXPECT_FALSE(isValidMove(m)) << currentFen() << " " << text(m);
      }
    }
  }
  // Guards against an empty proof: with few positions, or with nearly all words skipped above, the
  // loop would pass without having tested much.
  EXPECT_GT(checked, 1000);
}

}  // namespace
