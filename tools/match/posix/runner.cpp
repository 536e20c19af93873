// vestral-tools match: a match between two UCI engines for soak tests and
// strength checks. Each game slot is a worker process of its own with its
// own pair of engines (the engine library keeps one global board, so one
// game per process); the runner hands out the games, writes the PGN and the
// traffic logs, and keeps the running and final tallies.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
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

// Runs a match by forking one worker per game slot and talking to each over two pipes: short text
// commands go down, finished game records come back. The runner's poll loop is the only place that
// hands out rounds, writes the PGN and logs and updates the tally, so the workers share no files
// of results and need no locks. A worker gets a new round only after its last record has been
// decoded. On an interrupt the flag below stops new rounds, while games already under way are
// played out.
volatile sig_atomic_t interrupted = 0;

void onInterrupt(int) {
  interrupted = 1;
  signal(SIGINT, SIG_DFL);  // a second interrupt ends the runner at once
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
               "  --quiet                       no line per game, only faults and the summary\n");
  return 2;
}

// Accepts the text only if all of it is a decimal number within [low, high]: the tests reject text
// without digits, trailing characters as in "10x", and overflow reported through errno. On failure
// *value is left alone.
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
  // For "40/60+0.5" moves becomes 40 and text "60+0.5", giving 60000 ms and an increment of 500
  // ms. Without a slash moves stays 0, which means one period for the whole game.
  const size_t slash = full.find('/');
  long moves = 0;
  if (slash != std::string::npos && !parseInt(full.substr(0, slash).c_str(), 1, 10000, &moves)) return false;
  const std::string text = slash == std::string::npos ? full : full.substr(slash + 1);
  const size_t plus = text.find('+');
  char* end = nullptr;
  const double base = std::strtod(text.c_str(), &end);
  // The base must end exactly at the first plus sign, or at the end of the text if there is none.
  // "1e+5" is refused this way: strtod reads all four characters, but the plus is at index 2.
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
  // A positive base can still round to nothing: 0.0004 seconds gives int64_t(0.9), which is 0, and
  // is refused.
  return o.baseMs > 0;
}

// Splits at the first '=', so the value may contain more of them or be empty, but the name may not
// be empty.
bool parseOption(const char* text, EngineConfig& e) {
  const char* eq = std::strchr(text, '=');
  if (!eq || eq == text) return false;
  e.options.emplace_back(std::string(text, eq), std::string(eq + 1));
  return true;
}

// The vestral program in the directory of this one.
std::string defaultEngine() {
  char path[PATH_MAX];
  // readlink writes no terminating zero, so the string is built from the returned length. Keeping
  // everything up to the last slash turns /opt/bin/vestral-tools into /opt/bin/vestral. If the
  // link can't be read, the bare name is used.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "vestral";
  std::string self(path, size_t(n));
  return self.substr(0, self.rfind('/') + 1) + "vestral";
}

// Returns false on the first argument it can't use, and the caller then prints the usage text.
// Defaults that depend on other options are settled after the loop, so the options may come in any
// order.
bool parseArguments(int argc, char** argv, MatchOptions& o) {
  bool engine2Given = false;
  std::vector<std::pair<std::string, std::string>> bothOptions;
  o.engines[0].command = defaultEngine();
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--quiet") {
      o.quiet = true;
      continue;
    }
    // All options but --quiet take a value, so a last argument without one is an error.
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
  // Shared options go in front of each engine's own, so when both set the same name the engine's
  // own one comes later in the list.
  for (EngineConfig& e : o.engines)
    e.options.insert(e.options.begin(), bothOptions.begin(), bothOptions.end());
  // More workers than games would only sit idle: with 2 games and a concurrency of 8, two are
  // started.
  if (o.concurrency > o.games) o.concurrency = o.games;
  return true;
}

// An empty name means the directory was not asked for. One that exists already is fine, but mkdir
// makes only the last level, so the parent has to be there.
bool makeDirectory(const std::string& dir) {
  if (dir.empty()) return true;
  if (mkdir(dir.c_str(), 0777) == 0 || errno == EEXIST) return true;
  std::fprintf(stderr, "vestral-tools match: cannot create %s: %s\n", dir.c_str(), std::strerror(errno));
  return false;
}

std::string today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%Y.%m.%d", &local);
  return text;
}

std::string hostName() {
  // The zeroed buffer and the size less one keep the name terminated even if it is cut short.
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "?";
  return name;
}

// A worker: plays the games it is told to ("g <round>") until "q" or the end
// of its command pipe, then ends its engines.
[[noreturn]] void workerMain(int commandFd, int resultFd, const MatchOptions& o,
                             const std::vector<std::string>& openings) {
  // Ctrl-C in a terminal reaches the whole process group. Ignoring it here lets the current game
  // finish, and the runner ends the worker with "q" instead.
  signal(SIGINT, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
  periodicCheckHook = nullptr;  // the board is kept here, nothing searches
  EngineSlot slots[2];
  const std::string& logDir = !o.logDir.empty() ? o.logDir : o.faultLogDir;
  int stderrFd = -1;
  if (!logDir.empty())
    stderrFd =
        open((logDir + "/engines-stderr.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  for (int i = 0; i < 2; ++i) {
    slots[i].config = &o.engines[i];
    slots[i].stderrFd = stderrFd;
  }
  const std::string site = hostName();
  std::string commands;
  for (;;) {
    size_t nl;
    // A read may bring part of a line or several lines, so bytes collect until a newline is there.
    // At the end of the pipe "q" replaces whatever was collected, so a cut-off "g 1" from "g 12"
    // is never played.
    while ((nl = commands.find('\n')) == std::string::npos) {
      char buffer[256];
      const ssize_t n = read(commandFd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        commands = "q\n";
        break;
      }
      commands.append(buffer, size_t(n));
    }
    nl = commands.find('\n');
    const std::string command = commands.substr(0, nl);
    commands.erase(0, nl + 1);
    if (command.rfind("g ", 0) != 0) break;
    GameSetup setup;
    setup.round = std::atoi(command.c_str() + 2);
    // Rounds 1 and 2 share pair 0, rounds 3 and 4 pair 1, with engine 1 white in the odd round of
    // each. The openings repeat when they run out: with 3 of them, round 7 is pair 3 and takes
    // index 0 again.
    const int pair = (setup.round - 1) / 2;
    if (!openings.empty()) setup.fen = openings[size_t(pair) % openings.size()];
    setup.engine1White = (setup.round - 1) % 2 == 0;
    setup.date = today();
    setup.site = site;
    GameRecord record = playGame(setup, slots, o);
    // Without --log only a game with a fault keeps its traffic. Dropping it here saves sending it
    // through the pipe, and writeLog skips an empty log.
    if (o.logDir.empty() && record.fault == Fault::NONE) record.log.clear();
    if (!writeRecord(resultFd, record)) break;
  }
  for (EngineSlot& s : slots) stopEngine(s.process, true);
  // _exit leaves out the exit handlers and stdio flushing that the child inherited from the
  // runner.
  _exit(0);
}

// busy means a round is out and its record not yet back; told means no more commands will be sent;
// done means the result pipe has ended and resultFd is closed. A told worker is still polled until
// it is done.
struct Worker {
  pid_t pid = -1;
  int commandFd = -1, resultFd = -1;
  std::string buffer;
  bool busy = false, told = false, done = false;
  int round = 0;
};

void writeLog(const MatchOptions& o, const GameRecord& r) {
  if (r.log.empty()) return;
  const std::string& dir = !o.logDir.empty() ? o.logDir : o.faultLogDir;
  char name[64];
  // Round 12 becomes game-000012.log. Mode "w" replaces a log of the same name from an earlier
  // match, whereas the PGN file is appended to.
  std::snprintf(name, sizeof name, "/game-%06d.log", r.round);
  FILE* f = std::fopen((dir + name).c_str(), "w");
  if (!f) return;
  std::fputs(r.log.c_str(), f);
  std::fclose(f);
}

// Gives an idle worker its next game, or tells it to finish.
void assign(Worker& w, int& nextRound, const MatchOptions& o) {
  if (w.busy || w.told) return;
  std::string command;
  if (nextRound <= o.games && !interrupted) {
    w.round = nextRound++;
    w.busy = true;
    command = "g " + std::to_string(w.round) + "\n";
  } else {
    w.told = true;
    command = "q\n";
  }
  // If the command can't be delivered, told keeps later passes from trying this worker again.
  if (write(w.commandFd, command.data(), command.size()) != ssize_t(command.size())) {
    w.busy = false;
    w.told = true;
  }
}

}  // namespace

int runMatch(const MatchOptions& o) {
  std::vector<std::string> openings;
  if (!o.openingsPath.empty() && !loadOpenings(o.openingsPath, openings)) return 2;
  // Shuffled before the forks, so every worker inherits the same order and the two games of a pair
  // get the same opening.
  if (o.shuffleSeed) std::shuffle(openings.begin(), openings.end(), std::mt19937(o.shuffleSeed));
  if (!makeDirectory(o.logDir) || !makeDirectory(o.faultLogDir)) return 2;
  FILE* pgn = std::fopen(o.pgnPath.c_str(), "a");
  if (!pgn) {
    std::fprintf(stderr, "vestral-tools match: cannot open %s: %s\n", o.pgnPath.c_str(),
                 std::strerror(errno));
    return 2;
  }
  std::printf("match: %d games, tc %s, %d at once, %zu openings%s\n", o.games, o.tcText.c_str(),
              o.concurrency, openings.size(), openings.empty() ? " (start position)" : "");
  std::printf("engine 1: %s\nengine 2: %s\n", o.engines[0].command.c_str(), o.engines[1].command.c_str());
  std::fflush(stdout);

  signal(SIGPIPE, SIG_IGN);
  std::vector<Worker> workers(size_t(o.concurrency));
  for (size_t i = 0; i < workers.size(); ++i) {
    int command[2], result[2];
    // Close-on-exec keeps these ends out of the engine programs. An engine holding a copy of a
    // result pipe's write end would keep the runner from seeing that its worker has ended.
    if (pipe2(command, O_CLOEXEC) != 0 || pipe2(result, O_CLOEXEC) != 0) return 2;
    // Text still buffered at the fork would exist in both processes and could be written twice.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return 2;
    if (pid == 0) {
      // The child has copies of the runner's ends for the workers started before it. If it kept
      // them, closing a commandFd in the runner would not give that worker an end of file.
      for (size_t j = 0; j < i; ++j) close(workers[j].commandFd), close(workers[j].resultFd);
      close(command[1]);
      close(result[0]);
      std::fclose(pgn);
      workerMain(command[0], result[1], o, openings);
    }
    close(command[0]);
    close(result[1]);
    workers[i].pid = pid;
    workers[i].commandFd = command[1];
    workers[i].resultFd = result[0];
  }
  // Installed after the forks, so the handler belongs to the runner alone. With no SA_RESTART a
  // signal makes poll return EINTR, which the loop below accepts.
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  sigaction(SIGINT, &action, nullptr);

  Tally tally;
  int nextRound = 1;
  for (Worker& w : workers) assign(w, nextRound, o);
  for (;;) {
    std::vector<pollfd> fds;
    // Finished workers are left out of fds, so an index there is not an index into workers; owners
    // maps it back.
    std::vector<Worker*> owners;
    for (Worker& w : workers)
      if (!w.done) fds.push_back({w.resultFd, POLLIN, 0}), owners.push_back(&w);
    if (fds.empty()) break;
    const int r = poll(fds.data(), fds.size(), 1000);
    if (r < 0 && errno != EINTR) break;
    for (size_t k = 0; r > 0 && k < fds.size(); ++k) {
      // Any event counts, not just POLLIN: a hang-up also leads to the read, whose 0 marks the
      // worker as done.
      if (!fds[k].revents) continue;
      Worker& w = *owners[k];
      char buffer[65536];
      const ssize_t n = read(w.resultFd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (w.busy) std::fprintf(stderr, "vestral-tools match: the worker of game %d ended\n", w.round);
        w.done = true;
        close(w.resultFd);
        continue;
      }
      w.buffer.append(buffer, size_t(n));
      GameRecord record;
      // One read may hold part of a record or more than one, so the buffer keeps the rest until
      // decodeRecord finds a complete record.
      while (decodeRecord(w.buffer, record)) {
        w.busy = false;
        std::fputs(record.pgn.c_str(), pgn);
        // Flushed after each game, so finished games are in the file even if a second interrupt
        // kills the runner.
        std::fflush(pgn);
        writeLog(o, record);
        tally.add(record);
        printGameLine(record, tally, o);
      }
    }
    for (Worker& w : workers)
      if (!w.done) assign(w, nextRound, o);
  }
  for (Worker& w : workers) {
    // Closing the command pipe comes before waiting: a worker still waiting for a command then
    // sees the end of its input and exits, where waitpid would otherwise block.
    close(w.commandFd);
    waitpid(w.pid, nullptr, 0);
  }
  std::fclose(pgn);
  printSummary(tally, o);
  return 0;
}

}  // namespace match

// The match subcommand; argv[0] is the first argument after "match".
int matchMain(int argc, char** argv) {
  match::MatchOptions options;
  if (!match::parseArguments(argc, argv, options)) return match::usage();
  return match::runMatch(options);
}
