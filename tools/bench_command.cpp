// vestral-tools bench: a fixed-depth search of 50 built-in positions, each
// from a new game, with the node count and speed over all of them. The
// searches run exactly as "go depth N" does, but read no input.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/engine.h"
#include "tools/tools.h"

namespace {

// Runs a fixed set of positions through the engine one after another and adds up nodes and time,
// so that two builds or machines can be compared at the same depth. Each round goes through the
// engine's shared globals in a fixed order: new game, position, go command, then the timed search,
// after which the node counters and best move are read before the next round starts. The command
// returns 2 for a bad depth, before any search has run, and 0 otherwise.
constexpr int BENCH_DEFAULT_DEPTH = 12;

// The order here is the order of the printed lines. Changing, adding or removing an entry changes
// the node total, so figures from before and after such an edit cannot be compared, and the same
// goes for the default depth.
const char* const benchPositions[] = {
    "3r4/1b1k1pp1/ppr4p/3p4/P4B2/R1P5/1P3PPP/3R2K1 b - - 0 24",
    "4r1k1/1p3pp1/5n1p/n1p1p3/8/PP2PPP1/1B5P/3R1BK1 b - - 0 31",
    "8/5p2/4k1p1/7p/7P/6P1/1K6/3R3b b - - 6 87",
    "rnbqkb1r/p3pppp/1p6/2ppP3/3N4/2P5/PPP1QPPP/R1B1KB1R w KQkq - 0 1",
    "4b3/p3kp2/6p1/3pP2p/2pP1P2/4K1P1/P3N2P/8 w - - 0 1",
    "r4rk1/1b3qb1/pp3n1p/4p1p1/P7/2N3BP/1PP1BPP1/R2QR1K1 b - - 1 19",
    "6k1/p1r2p2/1p1pb1r1/1P2p1qp/1PP1P3/3B1R1P/5QP1/5RK1 b - - 1 43",
    "2r2rk1/1bqnbpp1/1p1ppn1p/pP6/N1P1P3/P2B1N1P/1B2QPP1/R2R2K1 b - - 0 1",
    "8/8/5r2/6R1/8/8/7p/4K2k b - - 1 89",
    "2r2rk1/1bqp1pp1/p4n2/4p2p/1b2P2P/2NQ1BR1/1PPB1PP1/R4K2 b - - 3 18",
    "r3r1k1/1pB2p2/p5p1/P1R5/1P1b2Pq/1Q1N1P1p/1P2p2P/2R4K w - - 0 36",
    "3r1r1k/2Q2pp1/pp6/1q4Pp/3nB2P/P4P2/1P1R4/3R3K w - - 2 31",
    "8/8/6R1/p7/P1k2pp1/2b5/6K1/8 b - - 3 82",
    "1k1r4/pp1b1R2/3q2pp/4p3/2B5/4Q3/PPP2B2/2K5 b - - 0 1",
    "3r2k1/pp3pp1/2n2n1p/2p2b2/2P5/1P1Q1NPP/PB3PB1/3R2K1 b - - 0 21",
    "r1r2qk1/1b1n1pbp/3p1np1/p1p3B1/PP1NP3/3B2NP/1P1Q1PP1/R3R1K1 w - - 0 18",
    "8/1pk5/2p4p/p1P3r1/P4K2/7P/2R3P1/8 b - - 2 40",
    "5rk1/r1qnbppp/2p1pn2/p1Pp4/3P4/P1N1PN1P/1BQ2PP1/1R3RK1 b - - 3 16",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "4nr2/1p1q4/p2b2kp/P1p5/R2p2P1/3P4/1P1B1PK1/3QR3 w - - 0 30",
    "r1q2rk1/p2b1pbp/n2p1np1/Pp1Pp3/4P3/5NP1/N1PB1PBP/R2QR1K1 b - - 3 17",
    "2r3k1/1p2q1pp/2b1pr2/p1pp4/6Q1/1P1PP1R1/P1PN2PP/5RK1 w - - 0 1",
    "8/3k4/8/7R/p3q1Pp/6PR/1P5K/8 b - - 3 78",
    "2rr2k1/4ppbp/3pb1p1/q2P2B1/1p6/1P4P1/P2Q1PBP/2RR2K1 b - - 0 20",
    "r2qk2r/1p2bppp/2b1p3/p2n4/8/P2P1N2/1BP2PPP/R2QKB1R w KQkq - 0 13",
    "8/2p4p/8/pp3k2/7p/P3K2P/1P2p1P1/4N3 w - - 0 49",
    "r4rk1/1p2q1b1/p2p4/P2Pn2p/2NB2p1/2PbQ3/3N1PP1/1R3RK1 w - - 0 27",
    "Q3R3/3k4/2p3pp/8/4P2P/6P1/2r4r/1R1K4 b - - 50 63",
    "8/2n1R3/2r5/P2p1pp1/2p2k2/2P5/1P3K2/7B b - - 6 70",
    "1rb2rk1/p1p1nppp/1p1p4/7P/2PP4/6P1/PB2PPB1/2R1K2R b K - 0 15",
    "8/5k2/R7/6Pp/PP4n1/2N3B1/1P1r1bP1/5K2 w - - 0 38",
    "1r5k/1ppr3p/2n5/pQ2Pq1p/5P2/P2p3P/1P2N1P1/3R2RK w - - 0 27",
    "6q1/2kn1rp1/1ppbQ3/5pB1/3P4/1BP5/PP3PPr/2K3R1 b - - 2 25",
    "2rq1rk1/1b3pp1/4p3/p1n3p1/2P5/P1B1P2P/2QN1P2/1R2K1R1 w - - 1 21",
    "8/1P6/6k1/5pp1/2R1p1P1/8/4K3/1r6 w - - 0 70",
    "r3r1k1/ppqb1ppp/8/4p1NQ/8/2P5/PP3PPP/R3R1K1 b - - 0 1",
    "2rr2k1/4bp1p/pp2pn2/6p1/1PPq4/P4PP1/2QN3R/1RB1K3 w - - 1 24",
    "3r2k1/1p3pp1/6np/1q2p3/2R1PP2/1P1r1N1P/2QNKP2/7R b - - 1 27",
    "2rqk2r/p2bbpp1/1pn1pn2/2p5/2Pp2Pp/1PNPP2P/PB2NPB1/R2Q1RK1 w k - 0 13",
    "8/6pk/p1Nb1p2/3n1P2/8/1P5P/P2B2K1/8 w - - 0 45",
    "8/5k2/8/1N3p2/PP6/2n1r3/3K4/8 w - - 0 73",
    "6k1/3B1n2/7P/1p3K2/8/8/8/8 w - - 5 61",
    "8/p7/3p1pk1/3r4/P1p2PP1/8/3BP3/3BK3 b - - 1 31",
    "8/1q6/8/4p3/1k3p2/1p3P2/1K1R4/5R2 b - - 11 65",
    "8/6k1/1p6/2r4P/8/2PK4/p7/R7 w - - 0 73",
    "3r4/2Qn1pkp/1pp1pbpq/5n2/2P2PB1/3PB3/P4P1P/1R3R1K w - - 0 23",
    "3rr1k1/1p1nbpp1/2p1p2p/p3P3/1PP5/P4NP1/1B3P1P/3RR1K1 w - - 1 25",
    "3k4/rpn1ppb1/1N1p2p1/2p5/p1B1PP2/P1P3P1/1P1K4/R7 b - - 2 26",
    "r1b2k2/1pp2p1p/6pP/p3r3/7R/P3PB2/1P3PP1/3RK3 b - - 3 21",
};

// Runs one search with its info, cpuload and bestmove lines muted, so that
// only the benchmark's own lines are printed and the time is the search's
// alone: writing the lines cost nothing worth measuring on Linux, but a
// system call per character to the null device under wine.
void searchQuietly() {
  // The flag is a global that runSearch sees, so it must be set before the call. It goes back to 0
  // afterwards, not to whatever value it had before.
  muteReports = 1;
  runSearch();
  muteReports = 0;
}

}  // namespace

// bench [depth]: prints one line per position, then the totals.
int benchMain(int argc, char** argv) {
  int depth = BENCH_DEFAULT_DEPTH;
  // argv[0] is the first argument after the command's name, not a program name. Further arguments
  // are ignored.
  if (argc >= 1) {
    char* end = nullptr;
    const long d = std::strtol(argv[0], &end, 10);
    // An empty argument leaves end at its start, and "12x" leaves it on the x, so both are
    // refused. A number too large for long comes back from strtol as the largest or smallest long,
    // which the range test refuses without a look at errno.
    if (end == argv[0] || *end != 0 || d < 1 || d > 125) {
      std::fprintf(stderr, "bench: the depth must be a number of plies from 1 to 125\n");
      return 2;
    }
    depth = int(d);
  }
  // Set once for the whole run and not set back before returning.
  pollInputDuringSearch = 0;
  const std::string go = "go depth " + std::to_string(depth);

  int64_t totalMicros = 0;
  uint64_t totalNodes = 0;
  // Taken from the array itself, so a new entry needs no second edit.
  const int count = int(sizeof benchPositions / sizeof benchPositions[0]);
  for (int i = 0; i < count; ++i) {
    newGame();
    // The text starts at "fen", without the word "position", while goCommand is given its line
    // with "go" included.
    const std::string command = std::string("fen ") + benchPositions[i];
    positionCommand(command.c_str());
    goCommand(go.c_str());
    // The clock starts after the game, position and limits are set up, so only the search is
    // timed.
    const int64_t start = currentTimeMicros();
    searchQuietly();
    const int64_t micros = currentTimeMicros() - start;
    const uint64_t nodes = whiteNodes + blackNodes + nullNodes;
    // Microseconds are summed and divided only for printing, so the total can exceed the sum of
    // the lines: two searches of 1900 us each print 1 ms, yet total 3 ms.
    totalMicros += micros;
    totalNodes += nodes;
    char move[8];
    std::printf("position %2d/%d  bestmove %-5s  nodes %10" PRIu64 "  time %6" PRId64 " ms\n", i + 1, count,
                moveText(Move(bestMove), move), nodes, micros / 1000);
    // Flushed each round so that a line appears as soon as its search ends, even when the output
    // goes to a pipe or file.
    std::fflush(stdout);
  }
  // Worked out in double, since nodes times a million could overflow 64 bits on a very long run.
  // For example, 3000000 nodes in 2000000 us give 1500000 per second. A total time of zero gives 0
  // instead of a division by zero.
  const uint64_t nps = totalMicros > 0 ? uint64_t(double(totalNodes) * 1e6 / double(totalMicros)) : 0;
  std::printf("Total time (ms) : %" PRId64 "\n", totalMicros / 1000);
  std::printf("Nodes searched  : %" PRIu64 "\n", totalNodes);
  std::printf("Nodes/second    : %" PRIu64 "\n", nps);
  std::fflush(stdout);
  return 0;
}
