// vestral-identity: the identity check of the engine's behaviour.
//   check <table> [--part K/N]  compares the engine with the table (only the
//                               entries whose number is K modulo N)
//   record <table>              writes the table again for its positions
//   generate <table>            writes a table of newly generated positions
// Each position is searched from a new game to a fixed depth exactly as
// "go depth N" does; the table keeps the node count, the score and the best
// move, and for every third position the evaluation taken apart. The
// engine's own output is sent to the null device; the check reports on the
// error output and ends with status 1 when any entry differs.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "eval/eval.h"
#include "tests/identity/identity.h"
#include "tests/test_support.h"

namespace {

using identity::Position;

// The names of the evaluation values of an entry, in table order: the
// figures `vestral-tools eval` prints.
const char* const EVAL_FIELDS[] = {
    "phase",           "material",          "multiplier",     "materialFlags", "outOfTable",  "pstOpening",
    "pstEndgame",      "pawnsOpening",      "pawnsEndgame",   "whitePassed",   "blackPassed", "whiteLight",
    "whiteDark",       "blackLight",        "blackDark",      "whiteDraw",     "blackDraw",   "whiteShelter",
    "blackShelter",    "pawnEnding",        "piecesOpening",  "piecesEndgame", "blended",     "scaled",
    "afterDrawFactor", "afterBishopKnight", "afterFiftyMove", "final",         "eval",
};
constexpr size_t EVAL_FIELD_COUNT = sizeof EVAL_FIELDS / sizeof EVAL_FIELDS[0];

// What the engine makes of one position.
struct Result {
  bool refused = false;  // the position command ended the program
  uint64_t nodes = 0;
  int score = 0;
  std::string move;
  std::vector<long> eval;  // EVAL_FIELD_COUNT values, or none
};

// One line of the table: the position and what was recorded for it.
struct Entry {
  Position position;
  Result recorded;
  int line = 0;  // line number in the table file
};

// Sends the engine's standard output to the null device for good.
void silenceStdout() {
  std::fflush(stdout);
#ifdef _WIN32
  const int sink = open("NUL", O_WRONLY);
#else
  const int sink = open("/dev/null", O_WRONLY);
#endif
  if (sink >= 0) {
    dup2(sink, 1);
    close(sink);
  }
}

// The evaluation values of the current position, as the eval tool prints them.
std::vector<long> evaluationValues() {
  evaluateOpen();
  const int eval = currentState->eval;
  EvalBreakdown b{};
  explainEvaluation(b);
  const PawnEntry* p = probePawnHash();
  return {b.phase,
          b.materialValue,
          b.multiplier,
          b.materialFlags,
          b.outOfTable,
          openingOf(b.pst),
          endgameOf(b.pst),
          openingOf(p->score),
          endgameOf(p->score),
          p->whitePassedFiles,
          p->blackPassedFiles,
          p->whiteLightWeight,
          p->whiteDarkWeight,
          p->blackLightWeight,
          p->blackDarkWeight,
          p->whiteDrawFactor,
          p->blackDrawFactor,
          openingOf(p->whiteShelter),
          openingOf(p->blackShelter),
          b.pawnEnding,
          b.pawnEnding ? 0 : openingOf(b.pieces),
          b.pawnEnding ? 0 : endgameOf(b.pieces),
          b.pawnEnding ? 0 : b.blended,
          b.pawnEnding ? 0 : b.scaled,
          b.pawnEnding ? 0 : b.afterDrawFactor,
          b.pawnEnding ? 0 : b.afterBishopKnight,
          b.pawnEnding ? 0 : b.afterFiftyMove,
          b.final,
          eval};
}

// A new game and the position, the search as "go depth N" runs it, and for
// an E entry the evaluation of the same position set up again.
Result run(const Position& p, int depth) {
  Result r;
  newGame();
  if (!identity::trySetUp(p.command)) {
    r.refused = true;
    return r;
  }
  const std::string go = "go depth " + std::to_string(depth);
  goCommand(go.c_str());
  runSearch();
  r.nodes = whiteNodes + blackNodes + nullNodes;
  r.score = bestScore;
  char text[8];
  r.move = moveText(Move(bestMove), text);
  if (p.withEval && identity::trySetUp(p.command)) r.eval = evaluationValues();
  return r;
}

// Table lines: "S <kind> <nodes> <score> <move> | <position>" for a search,
// "E <kind> <nodes> <score> <move> <values...> | <position>" when the
// evaluation is recorded too, "X <kind> | <position>" for a position the
// engine refuses.
std::string formatEntry(const Position& p, const Result& r) {
  std::ostringstream line;
  if (r.refused) {
    line << "X " << p.kind;
  } else {
    line << (p.withEval ? "E " : "S ") << p.kind << ' ' << r.nodes << ' ' << r.score << ' ' << r.move;
    for (long v : r.eval) line << ' ' << v;
  }
  line << " | " << p.command;
  return line.str();
}

bool parseEntry(const std::string& text, Entry& e) {
  const size_t bar = text.find(" | ");
  if (bar == std::string::npos || text.size() < 2) return false;
  std::istringstream in(text.substr(0, bar));
  std::string tag;
  in >> tag >> e.position.kind;
  e.position.command = text.substr(bar + 3);
  e.position.withEval = tag == "E";
  if (tag == "X") {
    e.recorded.refused = true;
    return bool(in);
  }
  if (tag != "S" && tag != "E") return false;
  in >> e.recorded.nodes >> e.recorded.score >> e.recorded.move;
  if (tag == "E") {
    e.recorded.eval.resize(EVAL_FIELD_COUNT);
    for (long& v : e.recorded.eval) in >> v;
  }
  return bool(in);
}

// The table's header: what it is and how to record it again.
const char* const HEADER =
    "# The identity table: what the engine makes of each position, compared by\n"
    "# vestral-identity in every build that runs the tests. A commit that means to\n"
    "# change the engine's behaviour records it again with `make identity-record`\n"
    "# and says why; `vestral-identity generate` makes new positions.\n"
    "# S <kind> <nodes> <score> <bestmove> | <position command>\n"
    "# E <kind> <nodes> <score> <bestmove> <evaluation values> | <position command>\n";

struct Table {
  int depth = identity::SEARCH_DEPTH;
  std::vector<Entry> entries;
};

bool readTable(const std::string& path, Table& t) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "identity: cannot read %s\n", path.c_str());
    return false;
  }
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    if (line.rfind("depth ", 0) == 0) {
      t.depth = std::atoi(line.c_str() + 6);
      continue;
    }
    Entry e;
    e.line = number;
    if (!parseEntry(line, e)) {
      std::fprintf(stderr, "identity: %s:%d: not an entry: %s\n", path.c_str(), number, line.c_str());
      return false;
    }
    t.entries.push_back(e);
  }
  return true;
}

bool writeTable(const std::string& path, const std::vector<Position>& positions, int depth) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << HEADER << "depth " << depth << '\n';
  for (size_t i = 0; i < positions.size(); ++i)
    out << formatEntry(positions[i], run(positions[i], depth)) << '\n';
  out.close();
  if (!out) {
    std::fprintf(stderr, "identity: cannot write %s\n", path.c_str());
    return false;
  }
  std::fprintf(stderr, "identity: %zu positions recorded in %s (depth %d)\n", positions.size(), path.c_str(),
               depth);
  return true;
}

// What differs between the recorded and the new result, "" when nothing.
std::string differences(const Result& old, const Result& now) {
  std::ostringstream d;
  auto item = [&d](const char* name, const std::string& a, const std::string& b) {
    if (a != b) d << (d.tellp() > 0 ? ", " : "") << name << ' ' << a << " -> " << b;
  };
  item("refused", old.refused ? "yes" : "no", now.refused ? "yes" : "no");
  if (old.refused || now.refused) return d.str();
  item("nodes", std::to_string(old.nodes), std::to_string(now.nodes));
  item("score", std::to_string(old.score), std::to_string(now.score));
  item("bestmove", old.move, now.move);
  for (size_t i = 0; i < old.eval.size() && i < now.eval.size(); ++i)
    item(EVAL_FIELDS[i], std::to_string(old.eval[i]), std::to_string(now.eval[i]));
  return d.str();
}

int check(const std::string& path, int part, int parts) {
  Table t;
  if (!readTable(path, t)) return 2;
  const auto start = std::chrono::steady_clock::now();
  int compared = 0, differing = 0;
  for (size_t i = 0; i < t.entries.size(); ++i) {
    if (int(i % size_t(parts)) != part) continue;
    const Entry& e = t.entries[i];
    const std::string diff = differences(e.recorded, run(e.position, t.depth));
    ++compared;
    if (diff.empty()) continue;
    if (++differing <= 20)
      std::fprintf(stderr, "identity: entry %zu (%s:%d, %s: position %s): %s\n", i + 1, path.c_str(), e.line,
                   e.position.kind.c_str(), e.position.command.c_str(), diff.c_str());
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (differing) {
    std::fprintf(
        stderr,
        "identity: %d of the %d entries compared differ from the table%s. If the engine is meant to\n"
        "behave differently, record the table again with `make identity-record` and say why in\n"
        "the commit.\n",
        differing, compared, differing > 20 ? " (the first 20 shown)" : "");
    return 1;
  }
  std::fprintf(stderr, "identity: %d entries of %zu (part %d/%d, depth %d) agree with the table (%.1f s)\n",
               compared, t.entries.size(), part, parts, t.depth, seconds);
  return 0;
}

int usage() {
  std::fprintf(stderr,
               "usage: vestral-identity check <table> [--part K/N]\n"
               "       vestral-identity record <table>\n"
               "       vestral-identity generate <table>\n");
  return 2;
}

// The folder of a file's path ("." when it has none).
std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string mode = argv[1], path = argv[2];
  int part = 0, parts = 1;
  if (argc == 5 && std::strcmp(argv[3], "--part") == 0) {
    if (std::sscanf(argv[4], "%d/%d", &part, &parts) != 2 || parts < 1 || part < 0 || part >= parts)
      return usage();
  } else if (argc != 3) {
    return usage();
  }
  silenceStdout();
  testsupport::startEngineOnce();
  // The searches read no input, as in the benchmark.
  pollInputDuringSearch = 0;
  if (mode == "check") return check(path, part, parts);
  if (mode == "record") {
    Table t;
    if (!readTable(path, t)) return 2;
    std::vector<Position> positions;
    for (const Entry& e : t.entries) positions.push_back(e.position);
    return writeTable(path, positions, identity::SEARCH_DEPTH) ? 0 : 1;
  }
  if (mode == "generate") {
    // The suites: the perft suite of the tests' data, the tactics beside the table.
    const std::vector<Position> positions = identity::generatePositions(folderOf(path));
    return writeTable(path, positions, identity::SEARCH_DEPTH) ? 0 : 1;
  }
  return usage();
}
