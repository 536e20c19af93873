// The opening names: every named line of the data plays out, a game finds
// the last named position of its main line (by position, so a transposed
// move order finds the name too), a game from a set-up position finds one
// only when that position is a named one, and the writer adds the ECO and
// Opening tags to a game that has neither and keeps the ones it has.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine_test_util.h"
#include "review/openings.h"
#include "review/review.h"
#include "review_test_util.h"

using namespace annotate;

namespace {

using reviewtest::readOne;

// The game written with made-up level scores (no marks, no better lines).
std::string written(const Game& game) {
  const std::vector<PositionResult> results(game.plies.size() + 1, PositionResult{false, 0, "", {}});
  WriteOptions o;
  o.annotator = "vestral test";
  return writeGame(game, judgeScores(game, results), o);
}

// The text of the tags, up to the blank line after them.
std::string tagsOf(const std::string& pgn) { return pgn.substr(0, pgn.find("\n\n") + 1); }

}  // namespace

// Every line of the data is a legal line from the start position, and no
// two lines end in the same position (the data names each position once).
TEST(Openings, EveryNamedLinePlaysOut) {
  enginetest::ensureEngine();
  size_t rows = 0;
  for (const char* letter : {"a", "b", "c", "d", "e"}) {
    std::ifstream in(std::string(VESTRAL_SOURCE_DIR) + "/review/openings/" + letter + ".tsv");
    ASSERT_TRUE(in) << letter;
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "eco\tname\tpgn");
    while (std::getline(in, line)) rows += !line.empty();
  }
  EXPECT_GT(rows, 3000u);
  EXPECT_EQ(namedLineCount(), rows);
  EXPECT_EQ(namedPositionCount(), rows);
}

// Games from the start position and from a FEN: the ECO code and name of
// the last named position along the main line.
TEST(Openings, LastNamedPositionOfTheMainLine) {
  const struct {
    const char* name;
    std::string pgn, eco, opening;
  } cases[] = {
      {"a named line", "1. d4 d5 2. c4 e6 *", "D30", "Queen's Gambit Declined"},
      {"the same position by another move order", "1. c4 e6 2. d4 d5 *", "D30", "Queen's Gambit Declined"},
      {"a deep named line",
       "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 6. Re1 b5 7. Bb3 O-O 8. c3 d5 9. exd5 Nxd5 "
       "10. Nxe5 Nxe5 11. Rxe5 c6 12. d4 Bd6 13. Re1 Qh4 14. g3 Qh3 15. Be3 Bg4 16. Qd3 Rae8 17. Nd2 Re6 "
       "18. a4 Qh5 19. Qf1 *",
       "C89", "Ruy Lopez: Marshall Attack, Main Line, Spassky Variation"},
      {"out of book, the last named position kept",
       "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O h6 6. h3 h5 7. Nh2 Nh7 *", "C78",
       "Ruy Lopez: Morphy Defense"},
      {"null moves and back into book", "1. e4 e6 2. d4 -- 3. -- d5 *", "C00", "French Defense"},
      {"no move", "*", "", ""},
      {"a FEN of a named position, its needless en passant square dropped",
       "[SetUp \"1\"]\n[FEN \"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1\"]\n\n1... e5 2. "
       "Ke2 *",
       "C20", "Bongcloud Attack"},
      {"a FEN that no line reaches", "[SetUp \"1\"]\n[FEN \"8/8/4k3/8/8/4K3/4P3/8 w - - 0 1\"]\n\n1. Kd3 *",
       "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const OpeningName found = openingOf(readOne(c.pgn + "\n"));
    EXPECT_EQ(found.eco, c.eco);
    EXPECT_EQ(found.name, c.opening);
  }
}

// The page's form: a FEN or nothing, and moves; a refused FEN or an
// illegal move is an error with the reader's reason.
TEST(Openings, LineFromFenAndMoves) {
  enginetest::ensureEngine();
  OpeningName found;
  std::string error;
  ASSERT_TRUE(openingOfLine("", {"e2e4", "c7c5"}, found, error)) << error;
  EXPECT_EQ(found.eco, "B20");
  EXPECT_EQ(found.name, "Sicilian Defense");
  ASSERT_TRUE(
      openingOfLine("rnbqkbnr/pp1ppppp/8/2p5/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2", {}, found, error));
  EXPECT_EQ(found.eco, "B20");
  EXPECT_FALSE(openingOfLine("", {"e2e5"}, found, error));
  EXPECT_NE(error.find("illegal move"), std::string::npos) << error;
  EXPECT_FALSE(openingOfLine("not a fen", {}, found, error));
  EXPECT_NE(error.find("bad FEN"), std::string::npos) << error;
}

// The writer: ECO and Opening before the Annotator tag where the game has
// neither of its own, the game's own kept as they are (one of them alone
// gets no partner), and neither for a game with no named position.
TEST(Openings, WriterAddsTheTagsAGameLacks) {
  const struct {
    const char* name;
    std::string tags, expected;
  } cases[] = {
      {"no tags of its own", "[Event \"e\"]\n",
       "[Event \"e\"]\n[ECO \"C70\"]\n[Opening \"Ruy Lopez: Morphy Defense\"]\n[Annotator \"vestral "
       "test\"]\n"},
      {"an Annotator tag in the middle", "[Event \"e\"]\n[Annotator \"old\"]\n[Site \"s\"]\n",
       "[Event \"e\"]\n[ECO \"C70\"]\n[Opening \"Ruy Lopez: Morphy Defense\"]\n[Annotator \"vestral "
       "test\"]\n[Site \"s\"]\n"},
      {"its own tags", "[ECO \"C60\"]\n[Opening \"Ruy Lopez\"]\n",
       "[ECO \"C60\"]\n[Opening \"Ruy Lopez\"]\n[Annotator \"vestral test\"]\n"},
      {"its own ECO only", "[ECO \"C60\"]\n", "[ECO \"C60\"]\n[Annotator \"vestral test\"]\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Game g = readOne(c.tags + "\n1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 *\n");
    EXPECT_EQ(tagsOf(written(g)), c.expected);
  }
  const Game none = readOne("[SetUp \"1\"]\n[FEN \"8/8/4k3/8/8/4K3/4P3/8 w - - 0 1\"]\n\n1. Kd3 *\n");
  EXPECT_EQ(tagsOf(written(none)),
            "[SetUp \"1\"]\n[FEN \"8/8/4k3/8/8/4K3/4P3/8 w - - 0 1\"]\n[Annotator \"vestral test\"]\n");
}
