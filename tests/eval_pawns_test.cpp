// Pawn structure and king shelter: the fields of named positions, the
// thin-structure draw factors, the shelter minimum, the castling rights, and
// colour symmetry of every field.
#include <gtest/gtest.h>

#include "tests/eval_tables_util.h"

namespace {

using evaltablestest::mirrorFen;
using evaltablestest::setFen;

// Evaluates the pawns of a FEN into a scratch entry.
PawnEntry pawnsOf(const std::string& fen) {
  setFen(fen);
  PawnEntry e{};
  evaluatePawns(&e);
  EXPECT_EQ(e.key, currentState->pawnKey);
  return e;
}

// Every field of the pawn entry for named structures.
TEST(EvalTablesPawns, NamedStructures) {
  struct Case {
    const char* fen;
    int opening, endgame;
    int whitePassed, blackPassed;
    int whiteLight, whiteDark, blackLight, blackDark;
    int whiteDraw, blackDraw;
    int whiteShelter, blackShelter;
  };
  const Case cases[] = {
      // A lone passed pawn, on a light square, on a dark one, and at home.
      {"4k2r/8/8/8/4P3/8/8/R3K3 w - - 0 1", -5, -25, 0x10, 0, 5, 0, 0, 0, 25, 36, 129, 144},
      {"4k2r/8/8/4P3/8/8/8/R3K3 w - - 0 1", 7, -44, 0x10, 0, 0, 5, 0, 0, 25, 36, 139, 154},
      {"4k2r/8/8/8/8/8/1P6/R3K3 w - - 0 1", -15, -23, 0x02, 0, 0, 1, 0, 0, 25, 36, 144, 144},
      // Every rule at once: doubled isolated a-pawns (the front one passed),
      // a gap from f2 to h2, connected c4/d5 passers (d5 defended, its
      // sentry e6 outnumbered), a backward c4 with its stop square free,
      // unopposed black pawns, four white islands against one.
      {"4k3/5p1p/4p1p1/3P4/2P5/P7/P4P1P/6K1 w - - 0 1", -2, -55, 0x0D, 0, 9, 4, 8, 0, 3, 8, 55, 79},
      // Backward pawns with their stop square under attack on open files:
      // d3 behind c4 (stop square d4, hit by e5) and g2 behind h4 (no pawn
      // beside it diagonally, so the square two ahead, g4, hit by f5);
      // passers on c4 and h4 with their king distances; unopposed black
      // pawns.
      {"7k/8/8/4pp2/2P4P/3P4/6P1/K7 w - - 0 1", -10, -17, 0x84, 0, 7, 1, 3, 5, 4, 16, 140, 124},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    const PawnEntry e = pawnsOf(c.fen);
    EXPECT_EQ(openingOf(e.score), c.opening);
    EXPECT_EQ(endgameOf(e.score), c.endgame);
    EXPECT_EQ(e.whitePassedFiles, c.whitePassed);
    EXPECT_EQ(e.blackPassedFiles, c.blackPassed);
    EXPECT_EQ(e.whiteLightWeight, c.whiteLight);
    EXPECT_EQ(e.whiteDarkWeight, c.whiteDark);
    EXPECT_EQ(e.blackLightWeight, c.blackLight);
    EXPECT_EQ(e.blackDarkWeight, c.blackDark);
    EXPECT_EQ(e.whiteDrawFactor, c.whiteDraw);
    EXPECT_EQ(e.blackDrawFactor, c.blackDraw);
    EXPECT_EQ(e.whiteShelter, packScore(c.whiteShelter, 0));
    EXPECT_EQ(e.blackShelter, packScore(c.blackShelter, 0));
  }
}

// A structure met before with the kings elsewhere keeps its pawn-only terms
// and gets the king terms of the new king squares: the named positions
// above, each evaluated after the same pawns with other king squares.
TEST(EvalTablesPawns, SamePawnsOtherKings) {
  struct Case {
    const char* before;
    const char* fen;
    int opening, endgame, whiteShelter, blackShelter;
  };
  const Case cases[] = {
      {"7k/5p1p/4p1p1/3P4/2P5/P7/P4P1P/K7 w - - 0 1", "4k3/5p1p/4p1p1/3P4/2P5/P7/P4P1P/6K1 w - - 0 1", -2,
       -55, 55, 79},
      {"k7/8/8/4pp2/2P4P/3P4/6P1/7K w - - 0 1", "7k/8/8/4pp2/2P4P/3P4/6P1/K7 w - - 0 1", -10, -17, 140, 124},
      {"4k2r/8/8/8/8/8/1P6/R2K4 w - - 0 1", "4k2r/8/8/8/8/8/1P6/R3K3 w - - 0 1", -15, -23, 144, 144},
  };
  for (const Case& c : cases) {
    const PawnEntry before = pawnsOf(c.before);
    const PawnEntry e = pawnsOf(c.fen);
    EXPECT_EQ(openingOf(e.score), c.opening) << c.fen;
    EXPECT_EQ(endgameOf(e.score), c.endgame) << c.fen;
    EXPECT_EQ(e.whiteShelter, packScore(c.whiteShelter, 0)) << c.fen;
    EXPECT_EQ(e.blackShelter, packScore(c.blackShelter, 0)) << c.fen;
    EXPECT_EQ(e.whitePassedFiles, before.whitePassedFiles) << c.fen;
    EXPECT_EQ(e.whiteDrawFactor, before.whiteDrawFactor) << c.fen;
    EXPECT_EQ(e.blackDrawFactor, before.blackDrawFactor) << c.fen;
    EXPECT_EQ(e.whiteLightWeight, before.whiteLightWeight) << c.fen;
    EXPECT_EQ(e.blackDarkWeight, before.blackDarkWeight) << c.fen;
  }
}

TEST(EvalTablesPawns, NoPawns) {
  const PawnEntry e = pawnsOf("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
  EXPECT_EQ(e.score, 0);
  EXPECT_EQ(e.whiteDrawFactor, 36);
  EXPECT_EQ(e.blackDrawFactor, 36);
  EXPECT_EQ(e.whitePassedFiles | e.blackPassedFiles, 0);
  EXPECT_EQ(e.whiteLightWeight | e.whiteDarkWeight | e.blackLightWeight | e.blackDarkWeight, 0);
}

TEST(EvalTablesPawns, Shelter) {
  struct Case {
    const char* fen;
    Square king;
    int white, black;
  };
  const Case cases[] = {
      // Three pawns on the second rank cost 10, not 0; the enemy pawns on
      // their own second rank do not storm; the diagonal f2 pawn costs nothing.
      {"6k1/5ppp/8/8/8/8/5PPP/6K1 w - - 0 1", G1, 10 + 0 + 0, 10 + 0 + 0},
      // No enemy pawns: the storm arrays charge the empty files; a king
      // without own pawns pays the full own-pawn arrays and the bare diagonal.
      {"6k1/8/8/8/8/8/5PPP/6K1 w - - 0 1", G1, 10 + 25 + 0, 115 + 0 + 8},
      // f3 instead of f2: the centre-side pawn costs 10 and the diagonal is bare.
      {"6k1/8/8/8/8/5P2/6PP/6K1 w - - 0 1", G1, 10 + 25 + 8, 115 + 0 + 8},
      // An enemy pawn on the third rank storms the middle file.
      {"6k1/8/8/8/8/6p1/5PPP/6K1 w - - 0 1", G1, 10 + 5 + 50 + 10, 115 + 0 + 8},
      // A king on the b-file; pawns behind a king on a3 are not counted.
      {"k7/8/8/8/8/1P6/P7/1K6 w - - 0 1", B1, 0 + 15 + 30 + 25 + 8, 115 + 10 + 8},
      {"k7/8/8/8/8/1P6/P7/1K6 w - - 0 1", A3, 30 + 15 + 30 + 25 + 10, 0},
  };
  for (const Case& c : cases) {
    setFen(c.fen);
    if (c.white) {
      EXPECT_EQ(shelterWhite(c.king), c.white) << c.fen << " king " << c.king;
    }
    if (c.black) {
      EXPECT_EQ(shelterBlack(c.king ^ 56), c.black) << c.fen << " king " << (c.king ^ 56);
    }
  }
}

// With castling rights the shelter is the better of the king's square and
// the castled square plus 5; each right is worth 5 in the opening.
TEST(EvalTablesPawns, CastlingRights) {
  const PawnEntry none = pawnsOf("r3k2r/pppppppp/8/8/8/8/5PPP/R3K2R w - - 0 1");
  const PawnEntry both = pawnsOf("r3k2r/pppppppp/8/8/8/8/5PPP/R3K2R w KQ - 0 1");
  // The king on e1 has only the f2 pawn: 55 + 30 for the bare e- and
  // d-files, no storm (black pawns on the seventh), 4 for the bare diagonal;
  // castled on g1 it would pay 10, plus 5.
  EXPECT_EQ(openingOf(none.whiteShelter), 0 + 55 + 30 + 0 + 4);
  EXPECT_EQ(openingOf(both.whiteShelter), 10 + 0 + 0 + 5);
  EXPECT_EQ(both.blackShelter, none.blackShelter);
  EXPECT_EQ(openingOf(both.score) - openingOf(none.score), 10);
  EXPECT_EQ(endgameOf(both.score), endgameOf(none.score));
}

// The mirrored position (colours exchanged, ranks mirrored, so square
// colours swap) gives the negated score and the swapped fields.
TEST(EvalTablesPawns, ColourSymmetry) {
  const char* fens[] = {
      "4k2r/8/8/8/4P3/8/8/R3K3 w - - 0 1",
      "r3k2r/pp3ppp/2p5/3pP3/1P6/P4N2/2P2PPP/R3K2R w KQkq - 0 1",
      "8/5ppp/P7/8/8/7k/8/5K2 w - - 0 1",
      "6k1/p4p2/1p4p1/2pP3p/P1P4P/1P3PP1/8/6K1 w - - 0 1",
      "4k3/1p1p4/1P1P4/2P5/8/3p4/3P2P1/4K3 w - - 0 1",
      "2k5/pp6/8/PPp5/2P5/8/6pp/4K3 w - - 0 1",
      "4k3/p1p1p1p1/8/P1P1P1P1/8/8/8/4K3 w - - 0 1",
  };
  for (const char* fen : fens) {
    const PawnEntry a = pawnsOf(fen);
    const PawnEntry b = pawnsOf(mirrorFen(fen));
    EXPECT_EQ(a.score, -b.score) << fen;
    EXPECT_EQ(a.whiteLightWeight, b.blackDarkWeight) << fen;
    EXPECT_EQ(a.whiteDarkWeight, b.blackLightWeight) << fen;
    EXPECT_EQ(a.blackLightWeight, b.whiteDarkWeight) << fen;
    EXPECT_EQ(a.whitePassedFiles, b.blackPassedFiles) << fen;
    EXPECT_EQ(a.blackPassedFiles, b.whitePassedFiles) << fen;
    EXPECT_EQ(a.whiteDrawFactor, b.blackDrawFactor) << fen;
    EXPECT_EQ(a.blackDrawFactor, b.whiteDrawFactor) << fen;
    EXPECT_EQ(a.whiteShelter, b.blackShelter) << fen;
    EXPECT_EQ(a.blackShelter, b.whiteShelter) << fen;
  }
}

// The probe reuses an entry with the same key and re-evaluates otherwise.
TEST(EvalTablesPawns, HashProbe) {
  setFen("4k2r/8/8/8/4P3/8/8/R3K3 w - - 0 1");
  PawnEntry* slot = &PawnHash[currentState->pawnKey & 0xFFFF];
  slot->key = currentState->pawnKey ^ 1;
  PawnEntry* e = probePawnHash();
  EXPECT_EQ(e, slot);
  EXPECT_EQ(e->key, currentState->pawnKey);
  EXPECT_EQ(e->score, packScore(-5, -25));
  e->score = 12345;  // a hit is returned untouched
  EXPECT_EQ(probePawnHash()->score, 12345);
  slot->key = 0;
}

}  // namespace
