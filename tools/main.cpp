// vestral-tools — the developer program: perft, show, eval, bench, match,
// memwalk, annotate, cpu.
#include <cstdio>
#include <cstring>

#include "engine/engine.h"
#include "platform/platform.h"
#include "tools/tools.h"

namespace {

// Dispatches on the first argument through one table that also feeds the help text, so a command
// added as a row is both found and listed. The chosen function's return value becomes the exit
// code, and an unknown name ends in the usage text.
struct Subcommand {
  const char* name;
  int (*run)(int, char**);
  const char* usage;
};

const Subcommand subcommands[] = {
    {"perft", perftMain, "perft [--divide] \"<FEN>\" <depth> | perft --suite <file.epd> [--max-depth D]"},
    {"show", showMain, "show \"<FEN>\" [<move> ...]"},
    {"eval", evalMain, "eval \"<FEN>\""},
    {"bench", benchMain, "bench [depth]"},
    {"match", matchMain, "match [--engine1 CMD] [--engine2 CMD] [--games N] [--tc S+INC] ... (match --help)"},
    {"memwalk", memwalkMain, "memwalk [megabytes]"},
    {"annotate", annotateMain, "annotate [--depth D] [-j N] [IN.pgn] [-o OUT.pgn] ... (annotate --help)"},
    {"cpu", cpuMain, "cpu [--without FEATURE ...]"},
};

int usage() {
  std::fprintf(stderr, "usage: vestral-tools <command> ...\n");
  for (const Subcommand& c : subcommands) std::fprintf(stderr, "  %s\n", c.usage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  platformInit();  // output lines end in "\n" on every system
  if (argc < 2) return usage();
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("vestral-tools %s\n", ENGINE_NAME);
    return 0;
  }
  for (const Subcommand& c : subcommands) {
    if (std::strcmp(argv[1], c.name) != 0) continue;
    // Reached only once a name has matched, so the help and --version do without it.
    initEngine();
    // With eval "<FEN>" argc is 3, so evalMain gets a count of 1 and the FEN as argv[0].
    return c.run(argc - 2, argv + 2);
  }
  return usage();
}
