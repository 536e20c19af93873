// vestral-tools match: a match between two UCI engines for soak tests and
// strength checks. Each game slot is a worker process of its own with its
// own pair of engines (the engine library keeps one global board, so one
// game per process); the runner hands out the games, writes the PGN and the
// traffic logs, and keeps the running and final tallies. It runs on POSIX
// systems and on Windows alike: how a worker process is made and waited on
// is the system's (posix/workers.cpp, windows/workers.cpp), and the runner
// talks to its workers as to its engines, as child processes (tools/system/).
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>

#include "board/board.h"
#include "tools/match/match.h"
#include "tools/tools.h"

namespace match {

namespace {

volatile std::sig_atomic_t interrupted = 0;

void onInterrupt(int) {
  interrupted = 1;
  std::signal(SIGINT, SIG_DFL);  // a second interrupt ends the runner at once
}

int usage() {
  std::fprintf(stderr,
               "usage: vestral-tools match [options]\n"
               "  --engine1 CMD, --engine2 CMD  engine command lines (default: the vestral next to\n"
               "                                this program; engine 2 defaults to engine 1)\n"
               "  --name1 NAME, --name2 NAME    names for the PGN (default: the engine's id name)\n"
               "  --option1 N=V, --option2 N=V  setoption for one engine (repeatable); --option N=V\n"
               "                                for both\n"
               "  --games N                     number of games (default 2)\n"
               "  --tc [M/]S[+INC]              clock: seconds and increment (default 1+0.01); with\n"
               "                                M/, S seconds more every M moves (40/60)\n"
               "  --openings FILE               FEN or EPD lines; each opening is played twice with\n"
               "                                colours reversed (default: the start position)\n"
               "  --shuffle SEED                openings in a random order (default: file order)\n"
               "  --concurrency N               games played at once (default 1)\n"
               "  --pgn FILE                    PGN output, appended (default match.pgn)\n"
               "  --grace MS                    time a reply may come after the clock ran out (0)\n"
               "  --hang MS                     wait after the clock ran out before an engine counts\n"
               "                                as hung and is killed (default 5000)\n"
               "  --log DIR                     the UCI traffic of every game, one file a game\n"
               "  --fault-log DIR               the same, only for games with a fault\n"
               "  --event TEXT                  the PGN Event tag\n"
               "  --quiet                       no line per game, only faults and the summary\n"
               "Exit status: 0 when every game was played without a fault (a time forfeit is a\n"
               "result, not a fault); 1 when an engine crashed, hung, could not start or sent an\n"
               "illegal move or a malformed reply, or a game was not played (the summary's last\n"
               "line says which); 2 for a usage error or a file that cannot be read or written.\n");
  return 2;
}

bool parseInt(const char* text, long low, long high, long* value) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end || errno || v < low || v > high) return false;
  *value = v;
  return true;
}

// "S" or "S+INC", both in seconds, optionally after "M/" for M moves in S
// seconds, repeating (40/60: forty moves in a minute, then a minute more for
// every forty moves).
bool parseTimeControl(const std::string& full, MatchOptions& o) {
  const size_t slash = full.find('/');
  long moves = 0;
  if (slash != std::string::npos && !parseInt(full.substr(0, slash).c_str(), 1, 10000, &moves)) return false;
  const std::string text = slash == std::string::npos ? full : full.substr(slash + 1);
  const size_t plus = text.find('+');
  char* end = nullptr;
  const double base = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || (plus == std::string::npos ? *end != 0 : size_t(end - text.c_str()) != plus))
    return false;
  double increment = 0;
  if (plus != std::string::npos) {
    const char* inc = text.c_str() + plus + 1;
    increment = std::strtod(inc, &end);
    if (end == inc || *end) return false;
  }
  if (base <= 0 || increment < 0 || base > 1e6 || increment > 1e5) return false;
  o.baseMs = int64_t(base * 1000 + 0.5);
  o.incrementMs = int64_t(increment * 1000 + 0.5);
  o.movesPerControl = int(moves);
  o.tcText = full;
  return o.baseMs > 0;
}

bool parseOption(const char* text, EngineConfig& e) {
  const char* eq = std::strchr(text, '=');
  if (!eq || eq == text) return false;
  e.options.emplace_back(std::string(text, eq), std::string(eq + 1));
  return true;
}

bool parseArguments(int argc, char** argv, MatchOptions& o) {
  bool engine2Given = false;
  std::vector<std::pair<std::string, std::string>> bothOptions;
  o.engines[0].command = sys::siblingCommand("vestral");
  o.arguments.assign(argv, argv + argc);
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--quiet") {
      o.quiet = true;
      continue;
    }
    if (i + 1 >= argc) return false;
    const char* v = argv[++i];
    long n = 0;
    if (a == "--engine1") {
      o.engines[0].command = v;
    } else if (a == "--engine2") {
      o.engines[1].command = v;
      engine2Given = true;
    } else if (a == "--name1") {
      o.engines[0].name = v;
    } else if (a == "--name2") {
      o.engines[1].name = v;
    } else if (a == "--option1" || a == "--option2") {
      if (!parseOption(v, o.engines[a == "--option1" ? 0 : 1])) return false;
    } else if (a == "--option") {
      EngineConfig both;
      if (!parseOption(v, both)) return false;
      bothOptions.push_back(both.options[0]);
    } else if (a == "--games" && parseInt(v, 1, 10000000, &n)) {
      o.games = int(n);
    } else if (a == "--tc") {
      if (!parseTimeControl(v, o)) return false;
    } else if (a == "--openings") {
      o.openingsPath = v;
    } else if (a == "--shuffle" && parseInt(v, 1, UINT_MAX, &n)) {
      o.shuffleSeed = unsigned(n);
    } else if (a == "--concurrency" && parseInt(v, 1, 256, &n)) {
      o.concurrency = int(n);
    } else if (a == "--pgn") {
      o.pgnPath = v;
    } else if (a == "--grace" && parseInt(v, 0, 3600000, &n)) {
      o.graceMs = n;
    } else if (a == "--hang" && parseInt(v, 1, 3600000, &n)) {
      o.hangMs = n;
    } else if (a == "--log") {
      o.logDir = v;
    } else if (a == "--fault-log") {
      o.faultLogDir = v;
    } else if (a == "--event") {
      o.event = v;
    } else {
      return false;
    }
  }
  if (!engine2Given) o.engines[1].command = o.engines[0].command;
  for (EngineConfig& e : o.engines)
    e.options.insert(e.options.begin(), bothOptions.begin(), bothOptions.end());
  if (o.concurrency > o.games) o.concurrency = o.games;
  return true;
}

bool makeDirectory(const std::string& dir) {
  if (dir.empty() || sys::createDirectory(dir)) return true;
  std::fprintf(stderr, "vestral-tools match: cannot create %s: %s\n", dir.c_str(), std::strerror(errno));
  return false;
}

// Today's date for the PGN (a worker is one thread, so the buffer that
// localtime shares is its own).
std::string today() {
  const std::time_t now = std::time(nullptr);
  const std::tm* local = std::localtime(&now);
  char text[16] = "????.??.??";
  if (local) std::strftime(text, sizeof text, "%Y.%m.%d", local);
  return text;
}

// Reads from the descriptor into the buffer, waiting for at least a byte;
// false at the end of the input or on an error.
bool readMore(int fd, std::string& buffer) {
  for (;;) {
    char chunk[65536];
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    buffer.append(chunk, size_t(n));
    return true;
  }
}

// The runner's view of a worker: its process and what it is doing.
struct Worker {
  bool busy = false, told = false, done = false;
  int round = 0;
};

void writeLog(const MatchOptions& o, const GameRecord& r) {
  if (r.log.empty()) return;
  const std::string& dir = !o.logDir.empty() ? o.logDir : o.faultLogDir;
  char name[64];
  std::snprintf(name, sizeof name, "/game-%06d.log", r.round);
  FILE* f = std::fopen((dir + name).c_str(), "wb");
  if (!f) return;
  std::fputs(r.log.c_str(), f);
  std::fclose(f);
}

// Gives an idle worker its next game, or tells it to finish.
void assign(Worker& w, sys::ChildProcess& process, int& nextRound, const MatchOptions& o) {
  if (w.busy || w.told) return;
  std::string command;
  if (nextRound <= o.games && !interrupted) {
    w.round = nextRound++;
    w.busy = true;
    command = "g " + std::to_string(w.round);
  } else {
    w.told = true;
    command = "q";
  }
  if (!sys::sendLine(process, command)) {
    w.busy = false;
    w.told = true;
  }
}

}  // namespace

// A worker plays the games it is told to ("g <round>") until "q" or the
// end of its commands, then ends its engines.
void workerMain(int commandFd, int resultFd, const MatchOptions& o, const std::vector<std::string>& openings,
                std::string commands) {
  periodicCheckHook = nullptr;  // the board is kept here, nothing searches
  EngineSlot slots[2];
  const std::string& logDir = !o.logDir.empty() ? o.logDir : o.faultLogDir;
  const int stderrFd = logDir.empty() ? -1 : sys::openForAppend(logDir + "/engines-stderr.log");
  for (int i = 0; i < 2; ++i) {
    slots[i].config = &o.engines[i];
    slots[i].stderrFd = stderrFd;
  }
  const std::string site = sys::hostName();
  for (;;) {
    size_t nl;
    while ((nl = commands.find('\n')) == std::string::npos)
      if (!readMore(commandFd, commands)) {
        commands = "q\n";
        break;
      }
    nl = commands.find('\n');
    const std::string command = commands.substr(0, nl);
    commands.erase(0, nl + 1);
    if (command.rfind("g ", 0) != 0) break;
    GameSetup setup;
    setup.round = std::atoi(command.c_str() + 2);
    const int pair = (setup.round - 1) / 2;
    if (!openings.empty()) setup.fen = openings[size_t(pair) % openings.size()];
    setup.engine1White = (setup.round - 1) % 2 == 0;
    setup.date = today();
    setup.site = site;
    GameRecord record = playGame(setup, slots, o);
    if (o.logDir.empty() && record.fault == Fault::NONE) record.log.clear();
    if (!writeRecord(resultFd, record)) break;
  }
  for (EngineSlot& s : slots) sys::stopProcess(s.process, true);
}

namespace {

// The worker run as "match --worker", as Windows starts one: the match's
// arguments and its openings come first on standard input, then the
// commands; the records go to what was standard output, which from then on
// is standard error, so that nothing printed during a game can fall among
// them.
int workerFromStandardStreams() {
  const int commandFd = 0, resultFd = dup(1);
  if (resultFd < 0 || dup2(2, 1) < 0) return 2;
  sys::keepFromChildren(commandFd);
  sys::keepFromChildren(resultFd);
  std::string buffer;
  std::vector<std::string> arguments, openings;
  bool haveArguments = false;
  for (;;) {
    if (!haveArguments) haveArguments = decodeStrings(buffer, arguments);
    if (haveArguments && decodeStrings(buffer, openings)) break;
    if (!readMore(commandFd, buffer)) return 2;
  }
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  MatchOptions o;
  if (!parseArguments(int(argv.size()), argv.data(), o)) return 2;
  workerMain(commandFd, resultFd, o, openings, std::move(buffer));
  return 0;
}

}  // namespace

int runMatch(const MatchOptions& o) {
  std::vector<std::string> openings;
  if (!o.openingsPath.empty() && !loadOpenings(o.openingsPath, openings)) return 2;
  if (o.shuffleSeed) std::shuffle(openings.begin(), openings.end(), std::mt19937(o.shuffleSeed));
  if (!makeDirectory(o.logDir) || !makeDirectory(o.faultLogDir)) return 2;
  FILE* pgn = std::fopen(o.pgnPath.c_str(), "ab");
  if (!pgn) {
    std::fprintf(stderr, "vestral-tools match: cannot open %s: %s\n", o.pgnPath.c_str(),
                 std::strerror(errno));
    return 2;
  }
  sys::keepFromChildren(fileno(pgn));
  std::printf("match: %d games, tc %s, %d at once, %zu openings%s\n", o.games, o.tcText.c_str(),
              o.concurrency, openings.size(), openings.empty() ? " (start position)" : "");
  std::printf("engine 1: %s\nengine 2: %s\n", o.engines[0].command.c_str(), o.engines[1].command.c_str());
  std::fflush(stdout);

  std::vector<sys::ChildProcess> processes(size_t(o.concurrency));
  std::vector<Worker> workers(processes.size());
  if (!startWorkers(processes, o, openings)) {
    std::fprintf(stderr, "vestral-tools match: cannot start the workers\n");
    for (sys::ChildProcess& p : processes) sys::stopProcess(p, true);
    std::fclose(pgn);
    return 2;
  }
  std::signal(SIGINT, onInterrupt);

  Tally tally;
  int nextRound = 1;
  for (size_t i = 0; i < workers.size(); ++i) assign(workers[i], processes[i], nextRound, o);
  for (;;) {
    // Step 1. wait for a record from any worker still there.
    std::vector<sys::ChildProcess*> open;
    std::vector<size_t> owners;
    for (size_t i = 0; i < workers.size(); ++i)
      if (!workers[i].done) open.push_back(&processes[i]), owners.push_back(i);
    if (open.empty()) break;
    const int ready = sys::waitForOutput(open, Clock::now() + std::chrono::seconds(1));
    if (ready == -2) break;
    // Step 2. its output read, each complete record written and counted.
    if (ready >= 0) {
      Worker& w = workers[owners[size_t(ready)]];
      sys::ChildProcess& process = *open[size_t(ready)];
      if (sys::readSome(process, Clock::now() + std::chrono::seconds(1)) == ReadStatus::END) {
        if (w.busy) std::fprintf(stderr, "vestral-tools match: the worker of game %d ended\n", w.round);
        w.done = true;
      }
      GameRecord record;
      while (decodeRecord(process.pending, record)) {
        w.busy = false;
        std::fputs(record.pgn.c_str(), pgn);
        std::fflush(pgn);
        writeLog(o, record);
        tally.add(record);
        printGameLine(record, tally, o);
      }
    }
    // Step 3. the next games handed out.
    for (size_t i = 0; i < workers.size(); ++i)
      if (!workers[i].done) assign(workers[i], processes[i], nextRound, o);
  }
  for (sys::ChildProcess& p : processes) sys::stopProcess(p, true);
  std::fclose(pgn);
  printSummary(tally, o);
  // A lost match or a time forfeit is a result; an engine that crashed,
  // hung, could not start or broke the rules is a failure of the match.
  const std::string failure = failureText(tally, o);
  if (failure.empty()) return 0;
  std::printf("status 1: %s\n", failure.c_str());
  std::fflush(stdout);
  return 1;
}

}  // namespace match

// The match subcommand; argv[0] is the first argument after "match".
int matchMain(int argc, char** argv) {
  if (argc == 1 && std::strcmp(argv[0], "--worker") == 0) return match::workerFromStandardStreams();
  match::MatchOptions options;
  if (!match::parseArguments(argc, argv, options)) return match::usage();
  return match::runMatch(options);
}
