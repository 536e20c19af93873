// vestral-tools eval "<FEN>": sets the position up as the engine does and
// prints its evaluation taken apart. The lines "material ...", "pst ...",
// "pawns ..." and the final "eval <N>" have a fixed form for scripts.
#include <cstdio>

#include "board/board.h"
#include "eval/eval.h"
#include "tools/tools.h"

namespace {

// Turns one FEN into a series of report lines by reading state the engine keeps globally. parseFen
// fills the board, evaluateOpen leaves its score in currentState, and only then do
// explainEvaluation and probePawnHash supply the parts, so the calls must keep this order. Outside
// pawn endings the later lines show a running score after one more step.
void printPacked(const char* name, PackedScore s) {
  std::printf("%s opening %d endgame %d\n", name, openingOf(s), endgameOf(s));
}

}  // namespace

// argc counts what follows the subcommand name, so argv[0] is the FEN itself. A shell user has to
// quote it, because arguments after the first are not read.
int evalMain(int argc, char** argv) {
  if (argc < 1) {
    std::fprintf(stderr, "usage: vestral-tools eval \"<FEN>\"\n");
    return 2;
  }
  parseFen(argv[0]);
  evaluateOpen();
  // Read before the breakdown is made, so the last line reports what evaluateOpen stored and not a
  // figure rebuilt from the parts above it.
  const int eval = currentState->eval;

  EvalBreakdown b;
  explainEvaluation(b);
  const PawnEntry* pawns = probePawnHash();

  std::printf("side to move %s, phase %d\n", board.side == WHITE ? "white" : "black", b.phase);
  std::printf("material value %d multiplier %d flags 0x%02X\n", b.materialValue, b.multiplier,
              b.materialFlags);
  if (b.outOfTable) std::printf("  (beyond the material table: counted directly)\n");
  std::printf("pst opening %d endgame %d\n", openingOf(b.pst), endgameOf(b.pst));
  std::printf(
      "pawns opening %d endgame %d passed 0x%02X 0x%02X weights %d %d %d %d draw %d %d shelter %d %d\n",
      openingOf(pawns->score), endgameOf(pawns->score), pawns->whitePassedFiles, pawns->blackPassedFiles,
      pawns->whiteLightWeight, pawns->whiteDarkWeight, pawns->blackLightWeight, pawns->blackDarkWeight,
      pawns->whiteDrawFactor, pawns->blackDrawFactor, openingOf(pawns->whiteShelter),
      openingOf(pawns->blackShelter));
  // A pawn ending gets its score from one evaluator, so there are no blending or damping stages to
  // list.
  if (b.pawnEnding) {
    std::printf("pawn ending: scored by the pawn-ending evaluator, white's view %d\n", b.final);
  } else {
    printPacked("piece terms", b.pieces);
    printPacked("total", b.pst + b.pawns + b.pieces);
    std::printf("blended by phase %d: %d\n", b.phase, b.blended);
    std::printf("with material, x %d/128: %d\n", b.multiplier, b.scaled);
    std::printf("after thin-pawn damping (draw factors %d %d): %d\n", pawns->whiteDrawFactor,
                pawns->blackDrawFactor, b.afterDrawFactor);
    std::printf("after bishop-and-knight mate term: %d\n", b.afterBishopKnight);
    std::printf("after fifty-move damping (reversible %d): %d\n", currentState->reversible, b.afterFiftyMove);
    std::printf("after lone-minor rules: %d (white's view)\n", b.final);
  }
  std::printf("eval %d\n", eval);
  return 0;
}
