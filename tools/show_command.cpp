// vestral-tools show: sets a position up as "position fen <FEN> moves ..."
// would and prints the board with its incremental state, one field a line.
#include <cstdio>
#include <string>

#include "engine/engine.h"
#include "tools/tools.h"

namespace {

// Board letters by piece code; both bishop codes print as "B"/"b".
constexpr char pieceLetters[] = ".PNKBBRQ.pnkbbrq";

void printDiagram() {
  for (int rank = 7; rank >= 0; --rank) {
    std::printf("%d ", rank + 1);
    for (int file = 0; file < 8; ++file)
      std::printf(" %c", pieceLetters[board.squares[8 * rank + file] & 15]);
    std::printf("\n");
  }
  std::printf("   a b c d e f g h\n");
  std::printf("side %s\n", board.side == WHITE ? "white" : "black");
}

}  // namespace

// The show subcommand; argv[0] is the FEN, the rest are moves in UCI text.
int showMain(int argc, char** argv) {
  if (argc < 1) {
    std::fprintf(stderr, "usage: vestral-tools show \"<FEN>\" [<move> ...]\n");
    return 2;
  }
  std::string command = std::string("fen ") + argv[0];
  if (argc > 1) {
    command += " moves";
    for (int i = 1; i < argc; ++i) command += std::string(" ") + argv[i];
  }
  positionCommand(command.c_str());

  const PositionState& st = *currentState;
  printDiagram();
  std::printf("key 0x%016llx\n", (unsigned long long)st.key);
  std::printf("pawnKey 0x%016llx\n", (unsigned long long)st.pawnKey);
  std::printf("material 0x%08x\n", (unsigned)st.material);
  std::printf("pst opening %d endgame %d\n", openingOf(st.pst), endgameOf(st.pst));
  std::printf("rok %d\n", st.rok);
  if (st.ep)
    std::printf("ep %c%c\n", char('a' + fileOf(st.ep)), char('1' + rankOf(st.ep)));
  else
    std::printf("ep -\n");
  std::printf("reversible %d\n", st.reversible);
  std::fflush(stdout);
  return 0;
}
