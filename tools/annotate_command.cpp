// vestral-tools annotate: reads PGN game by game, has each game's positions
// searched by engine processes over UCI as the review's planner asks (whole
// games handed to one engine each, one new game in the engine for each, so
// that the answers depend on the game alone), and writes the games back in
// input order with the judgement added. The engine library's board is used
// by this thread only; the workers talk to their engines.
// It runs on POSIX systems and on Windows alike: its engines are child
// processes of tools/system/.
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "review/review.h"
#include "tools/system/system.h"
#include "tools/tools.h"

namespace annotate {

namespace {

using sys::Clock;

struct Options {
  std::string input = "-", output = "-";
  std::string engine, summaryPath, plotDir;
  int depth = 12;
  long movetimeMs = 0;  // 0: search to depth
  long nodes = 0;       // 0: search to depth
  double curve = 0;     // 0: the engine's own (vestral's, else lichess's)
  // The engine's options as name and value, sent as "setoption" lines.
  std::vector<std::pair<std::string, std::string>> engineOptions;
  long deadlineMs = 0;  // 0: as deadlineFor works it out
  int jobs = 0;         // 0: one per processor
  int shardK = 1, shardN = 1;
  bool strip = false, quiet = false;
  double secondLookBand = SECOND_LOOK_BAND;
  int secondLookDepth = SECOND_LOOK_DEPTH;
};

const char USAGE[] =
    "usage: vestral-tools annotate [options] [IN.pgn] [-o OUT.pgn]\n"
    "  Analyses every position of each game's main line and writes the games back\n"
    "  with [%eval] scores, $6/$2/$4 marks for inaccuracies, mistakes and blunders,\n"
    "  the better line of each marked move, and each side's accuracy. IN.pgn and\n"
    "  OUT.pgn default to standard input and output (\"-\" for either).\n"
    "  --depth D       search depth per position (default 12; the output is the same\n"
    "                  on every run)\n"
    "  --movetime MS   search time per position instead of a depth\n"
    "  --nodes N       nodes searched per position instead of a depth (the same\n"
    "                  output on every run with one engine thread)\n"
    "  -j, --jobs N    engine processes, each taking whole games (default: one per\n"
    "                  processor); the output does not depend on N\n"
    "  -o FILE         the annotated PGN (default: standard output)\n"
    "  --strip         drop the games' own comments, variations and NAGs\n"
    "  --summary FILE  one CSV line per game: game number, players, result,\n"
    "                  accuracies, counts of inaccuracies, mistakes and blunders\n"
    "  --plot DIR      one SVG score plot per game, DIR/game-NNNN.svg\n"
    "  --shard K/N     only games K, K+N, K+2N, ... (1 <= K <= N; game 1 is the\n"
    "                  first of the file), to split a file over machines\n"
    "  --engine CMD    the UCI engine (default: the vestral next to this program);\n"
    "                  any UCI engine, named by its \"id name\" in the Annotator tag\n"
    "  --option N=V    sets the engine's option N to V (\"setoption name N value V\"),\n"
    "                  e.g. Hash=64 or Threads=1; repeatable; an option the engine\n"
    "                  does not list is an error\n"
    "  --second-look B\n"
    "                  after the first pass, search again with a stronger limit the\n"
    "                  positions before and after each move that lost at least\n"
    "                  5 - B points of winning chance (B from 0 to 5; 0, the\n"
    "                  default, is off); their answers replace the first ones\n"
    "  --second-depth N\n"
    "                  the second look's extra depth (default 0: off with a depth;\n"
    "                  with --nodes or --movetime the second look searches four\n"
    "                  times as long)\n"
    "  --curve K       the constant K of the winning-chance curve\n"
    "                  50 + 50 * (2 / (1 + exp(-K * cp)) - 1), cp clamped to +-1000,\n"
    "                  or \"lichess\" for lichess's 0.00368208 (default: vestral's own\n"
    "                  for vestral, lichess's for any other engine); named in the\n"
    "                  Annotator tag unless it is vestral's own with vestral\n"
    "  --deadline MS   the longest wait for one search's bestmove (default: with\n"
    "                  --movetime 4 x MS + 10 s; with a depth 600 s, or 20 times the\n"
    "                  longest search so far when that is more); an engine that\n"
    "                  misses it is stopped, its game skipped, the next game given a\n"
    "                  new engine\n"
    "  --quiet         no progress line and no summary lines on standard error\n"
    "  Exit status: 0 when every game was annotated, 1 when a game could not be\n"
    "  read or analysed (each named on standard error with the position and the\n"
    "  engine: a search past its deadline, an engine that stopped), 2 for a usage\n"
    "  error.\n";

int usageError(const std::string& why) {
  std::fprintf(stderr, "vestral-tools annotate: %s\n%s", why.c_str(), USAGE);
  return 2;
}

// A file that cannot be opened or made: the message alone.
int fileError(const std::string& why) {
  std::fprintf(stderr, "vestral-tools annotate: %s\n", why.c_str());
  return 2;
}

bool parseNumber(const char* text, long low, long high, long& value) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end || errno || v < low || v > high) return false;
  value = v;
  return true;
}

// The value of --curve: a constant above 0 and at most 1 (a steeper curve
// would turn one centipawn into most of the winning chance), or "lichess".
bool parseCurve(const char* text, double& curve) {
  if (std::strcmp(text, "lichess") == 0) {
    curve = LICHESS_CURVE;
    return true;
  }
  char* end = nullptr;
  errno = 0;
  const double k = std::strtod(text, &end);
  if (end == text || *end || errno || !std::isfinite(k) || k <= 0 || k > 1) return false;
  curve = k;
  return true;
}

// Returns 0 when the options are good, else the exit status (2, or 0 for
// --help after printing the usage).
int parseOptions(int argc, char** argv, Options& o, bool& help) {
  bool inputSeen = false, depthSeen = false, movetimeSeen = false;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      help = true;
      return 0;
    }
    if (a == "--strip" || a == "--quiet") {
      (a == "--strip" ? o.strip : o.quiet) = true;
      continue;
    }
    if (a == "-" || a[0] != '-') {
      if (inputSeen) return usageError("more than one input file: " + a);
      o.input = a;
      inputSeen = true;
      continue;
    }
    if (i + 1 >= argc) return usageError(a + " needs a value");
    const char* v = argv[++i];
    long n = 0;
    if (a == "--depth") {
      if (!parseNumber(v, 1, 100, n)) return usageError("bad depth: " + std::string(v));
      o.depth = int(n);
      depthSeen = true;
    } else if (a == "--movetime") {
      if (!parseNumber(v, 1, 86400000, n)) return usageError("bad movetime: " + std::string(v));
      o.movetimeMs = n;
      movetimeSeen = true;
    } else if (a == "--nodes") {
      if (!parseNumber(v, 1, 2000000000, n)) return usageError("bad node count: " + std::string(v));
      o.nodes = n;
    } else if (a == "--second-look") {
      char* end = nullptr;
      errno = 0;
      const double band = std::strtod(v, &end);
      if (end == v || *end || errno || !std::isfinite(band) || band < 0 || band > 5)
        return usageError("bad second-look band (0 to 5 points): " + std::string(v));
      o.secondLookBand = band;
    } else if (a == "--second-depth") {
      if (!parseNumber(v, 0, 100, n)) return usageError("bad second-look depth: " + std::string(v));
      o.secondLookDepth = int(n);
    } else if (a == "--curve") {
      if (!parseCurve(v, o.curve))
        return usageError("bad curve (a number above 0 and at most 1, or lichess): " + std::string(v));
    } else if (a == "--option") {
      const char* equals = std::strchr(v, '=');
      std::string name = equals ? trim(std::string(v, equals)) : "";
      if (name.empty() || name.find_first_of("\r\n") != std::string::npos || std::strpbrk(equals + 1, "\r\n"))
        return usageError("bad engine option (Name=Value): " + std::string(v));
      o.engineOptions.emplace_back(name, trim(equals + 1));
    } else if (a == "--deadline") {
      if (!parseNumber(v, 1, 86400000, n)) return usageError("bad deadline: " + std::string(v));
      o.deadlineMs = n;
    } else if (a == "-j" || a == "--jobs") {
      if (!parseNumber(v, 1, 1024, n)) return usageError("bad number of jobs: " + std::string(v));
      o.jobs = int(n);
    } else if (a == "-o" || a == "--output") {
      o.output = v;
    } else if (a == "--summary") {
      o.summaryPath = v;
    } else if (a == "--plot") {
      o.plotDir = v;
    } else if (a == "--engine") {
      o.engine = v;
    } else if (a == "--shard") {
      const char* slash = std::strchr(v, '/');
      long k = 0, total = 0;
      if (!slash || !parseNumber(std::string(v, slash).c_str(), 1, INT_MAX, k) ||
          !parseNumber(slash + 1, 1, INT_MAX, total) || k > total)
        return usageError("bad shard (K/N with 1 <= K <= N): " + std::string(v));
      o.shardK = int(k), o.shardN = int(total);
    } else {
      return usageError("unknown option " + a);
    }
  }
  if (int(depthSeen) + int(movetimeSeen) + int(o.nodes > 0) > 1)
    return usageError("--depth, --movetime and --nodes exclude each other");
  return 0;
}

// ---------------------------------------------------------------------------
// Engines
// ---------------------------------------------------------------------------

struct Engine {
  sys::ChildProcess process;
  std::string command, idName;
  std::vector<std::pair<std::string, std::string>> options;  // to set, each start
};

// The option's name in an "option name N type ..." line, or "".
std::string optionName(const std::string& line) {
  if (line.rfind("option name ", 0) != 0) return "";
  const size_t type = line.find(" type ", 12);
  return trim(line.substr(12, type == std::string::npos ? std::string::npos : type - 12));
}

// Whether two option names are the same; UCI compares them without case.
bool sameOptionName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k)
    if (std::tolower(static_cast<unsigned char>(a[k])) != std::tolower(static_cast<unsigned char>(b[k])))
      return false;
  return true;
}

// Starts the engine, waits for "uciok", sets the options it was given
// (each must be one the engine lists) and waits for "readyok".
bool startAndGreet(Engine& e, std::string& error) {
  if (!sys::startCommand(e.process, e.command, -1)) {
    error = "cannot start the engine " + e.command;
    return false;
  }
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(60);
  std::string line;
  std::vector<std::string> offered;
  for (const char* step : {"uci", "isready"}) {
    if (step[0] == 'i') {
      for (const auto& [given, value] : e.options) {
        // Sent under the engine's own spelling of the name.
        std::string name;
        for (const std::string& o : offered)
          if (sameOptionName(o, given)) name = o;
        if (name.empty()) {
          error = "the engine " + e.command + " has no option \"" + given + "\"";
          sys::stopProcess(e.process, false);
          return false;
        }
        sys::sendLine(e.process, "setoption name " + name + " value " + value);
      }
    }
    sys::sendLine(e.process, step);
    const std::string want = step[0] == 'u' ? "uciok" : "readyok";
    for (;;) {
      const sys::ReadStatus s = sys::readLine(e.process, deadline, line);
      if (s != sys::ReadStatus::LINE) {
        error = "the engine " + e.command + " did not answer \"" + step + "\" (" +
                (s == sys::ReadStatus::END ? sys::exitText(e.process) : "no answer in 60 s") + ")";
        sys::stopProcess(e.process, false);
        return false;
      }
      if (line.rfind("id name ", 0) == 0) e.idName = line.substr(8);
      if (const std::string name = optionName(line); !name.empty()) offered.push_back(name);
      if (line == want) break;
    }
  }
  return true;
}

// The message for an engine that ended in the middle of a search.
std::string engineStopped(Engine& e) {
  return "the engine " + e.command + " stopped (" + sys::exitText(e.process) + ")";
}

// Sends one search's commands and feeds the engine's lines to the
// review's answer reader until its bestmove, within the deadline.
bool searchPosition(Engine& e, const SearchRequest& request, long timeoutMs, PositionResult& r,
                    std::string& error) {
  if ((request.newGame && !sys::sendLine(e.process, "ucinewgame")) ||
      !sys::sendLine(e.process, request.position) || !sys::sendLine(e.process, request.go)) {
    error = engineStopped(e);
    return false;
  }
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  AnswerReader reader;
  std::string line;
  for (;;) {
    const sys::ReadStatus s = sys::readLine(e.process, deadline, line);
    if (s != sys::ReadStatus::LINE) {
      error = s == sys::ReadStatus::END ? engineStopped(e)
                                        : "the engine " + e.command + " gave no bestmove within " +
                                              std::to_string(timeoutMs) + " ms; it was stopped";
      if (!e.process.lastNyet.empty()) error += "; it said: " + e.process.lastNyet;
      return false;
    }
    const AnswerReader::State state = reader.feed(line);
    if (state == AnswerReader::State::SEARCHING) continue;
    if (state == AnswerReader::State::FAILED) {
      error = reader.error();
      return false;
    }
    r = reader.result();
    return true;
  }
}

// ---------------------------------------------------------------------------
// Games in flight
// ---------------------------------------------------------------------------

struct Task {
  Game game;
  std::unique_ptr<GameReview> review;  // the worker's plan of the game's searches
  std::string error;                   // what went wrong, in the position before ply failedPly
  size_t failedPly = 0;
  bool done = false;
};

struct Pool {
  std::mutex mutex;
  std::condition_variable work, finished;
  std::deque<Task*> queue;
  bool closing = false;
  std::atomic<long> positionsDone{0};
  std::atomic<long> longestSearchMs{0};  // over all engines
};

// How long one search may take before its engine counts as hung: the
// --deadline given; with a movetime four times it and 10 s; with a depth
// 600 s, or twenty times the longest search so far when that is more, so
// that a slow machine or a deep search raises it.
long deadlineFor(long deadlineMs, long movetimeMs, long longestSearchMs) {
  if (deadlineMs > 0) return deadlineMs;
  if (movetimeMs > 0) return 4 * movetimeMs + 10000;
  return longestSearchMs > 30000 ? 20 * longestSearchMs : 600000;
}

// One worker: takes whole games and runs the searches their review plans
// with its engine, which it starts again after a failure.
void worker(Pool& pool, Engine& engine, const ReviewSettings& settings, long deadlineMs) {
  for (;;) {
    Task* task = nullptr;
    {
      std::unique_lock<std::mutex> lock(pool.mutex);
      pool.work.wait(lock, [&pool] { return pool.closing || !pool.queue.empty(); });
      if (pool.queue.empty()) return;
      task = pool.queue.front();
      pool.queue.pop_front();
    }
    std::string error;
    task->review = std::make_unique<GameReview>(task->game, settings);
    SearchRequest request;
    while (error.empty() && task->review->next(request)) {
      task->failedPly = request.ply;
      if (!engine.process.running && !startAndGreet(engine, error)) break;
      const long timeoutMs = deadlineFor(deadlineMs, settings.movetimeMs, pool.longestSearchMs);
      const Clock::time_point started = Clock::now();
      PositionResult result;
      if (!searchPosition(engine, request, timeoutMs, result, error)) {
        sys::stopProcess(engine.process, false);
        break;
      }
      task->review->answer(result);
      const long tookMs =
          long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count());
      long longest = pool.longestSearchMs;
      while (tookMs > longest && !pool.longestSearchMs.compare_exchange_weak(longest, tookMs)) {
      }
      ++pool.positionsDone;
    }
    {
      std::lock_guard<std::mutex> lock(pool.mutex);
      task->error = error;
      task->done = true;
    }
    pool.finished.notify_all();
  }
}

// Where a game's analysis failed, for its message: the move before whose
// position it happened (or the final position) and that position's FEN.
std::string failurePlace(const Game& g, size_t ply) {
  std::string place = "the final position";
  if (ply < g.plies.size()) {
    const bool black = (ply + (g.blackStarted ? 1 : 0)) % 2 == 1;
    place = "the position before move " + moveNumber(g, ply, black) + " " + g.plies[ply].san;
  }
  return place + " (FEN " + fenAfter(g, ply) + ")";
}

std::string clockText(double seconds) {
  const long s = long(seconds + 0.5);
  char text[32];
  if (s >= 3600)
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  return text;
}

// "lichess" for lichess's curve constant, else the constant itself.
std::string curveText(double curve) {
  if (curve == LICHESS_CURVE) return "lichess";
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", curve);
  return text;
}

bool inShard(int number, const Options& o) { return (number - 1) % o.shardN == o.shardK - 1; }

// The number of games of the shard in a file, for the progress line; -1
// when the input is not a file that can be read twice.
long countGames(const Options& o) {
  if (o.input == "-") return -1;
  std::ifstream in(o.input, std::ios::binary);
  if (!in) return -1;
  PgnReader reader(in);
  RawGame raw;
  long n = 0;
  while (reader.next(raw)) n += inShard(raw.number, o);
  return n;
}

}  // namespace

// Step 1. Options, files and engines; step 2. games read, queued and
// written in input order, with the progress line; step 3. the engines
// stopped.
int run(int argc, char** argv) {
  // Step 1. Options, files and engines.
  Options o;
  bool help = false;
  if (const int status = parseOptions(argc, argv, o, help)) return status;
  if (help) {
    std::fputs(USAGE, stdout);
    return 0;
  }
  if (o.engine.empty()) o.engine = sys::siblingCommand("vestral");
  if (o.jobs == 0) {
    const unsigned cores = std::thread::hardware_concurrency();
    o.jobs = cores ? int(cores) : 1;
  }
  sys::ignoreBrokenPipes();

  std::ifstream file;
  std::istream* in = &std::cin;
  if (o.input != "-") {
    file.open(o.input, std::ios::binary);
    if (!file) return fileError("cannot open " + o.input + ": " + std::strerror(errno));
    in = &file;
  }
  FILE* out = stdout;
  if (o.output != "-") {
    out = std::fopen(o.output.c_str(), "wb");
    if (!out) return fileError("cannot write " + o.output + ": " + std::strerror(errno));
  }
  FILE* summary = nullptr;
  if (!o.summaryPath.empty()) {
    summary = std::fopen(o.summaryPath.c_str(), "wb");
    if (!summary) return fileError("cannot write " + o.summaryPath + ": " + std::strerror(errno));
    std::fputs(csvHeader().c_str(), summary);
  }
  if (!o.plotDir.empty() && !sys::createDirectory(o.plotDir))
    return fileError("cannot make the directory " + o.plotDir + ": " + std::strerror(errno));

  std::vector<std::unique_ptr<Engine>> engines;
  for (int i = 0; i < o.jobs; ++i) {
    engines.push_back(std::make_unique<Engine>());
    engines.back()->command = o.engine;
    engines.back()->options = o.engineOptions;
    std::string error;
    if (!startAndGreet(*engines.back(), error)) {
      std::fprintf(stderr, "vestral-tools annotate: %s\n", error.c_str());
      for (auto& e : engines) sys::stopProcess(e->process, true);
      return 1;
    }
  }
  // The curve: vestral's own for vestral, lichess's (fitted to Stockfish's
  // centipawns) for any other engine unless one was given. It is named in
  // the Annotator tag unless it is vestral's own with vestral.
  const bool isVestral = engines[0]->idName.rfind("VESTRAL ", 0) == 0;
  if (o.curve == 0) o.curve = isVestral ? VESTRAL_CURVE : LICHESS_CURVE;
  ReviewSettings settings;
  settings.depth = o.depth;
  settings.nodes = o.nodes;
  settings.movetimeMs = o.movetimeMs;
  settings.curve = o.curve;
  settings.secondLookBand = o.secondLookBand;
  settings.secondLookExtraDepth = o.secondLookDepth;
  WriteOptions w;
  w.strip = o.strip;
  w.annotator = engines[0]->idName.empty() ? o.engine : engines[0]->idName;
  w.annotator += ", " + limitText(settings);
  if (!isVestral || o.curve != VESTRAL_CURVE) w.annotator += ", curve " + curveText(o.curve);
  w.summaryPrefix = w.annotator;

  const bool progress = !o.quiet && sys::isTerminal(2);
  const long total = progress ? countGames(o) : -1;

  Pool pool;
  std::vector<std::thread> threads;
  for (auto& e : engines)
    threads.emplace_back(worker, std::ref(pool), std::ref(*e), std::cref(settings), o.deadlineMs);

  // Step 2. Games read, queued and written in input order.
  PgnReader reader(*in);
  std::deque<std::unique_ptr<Task>> inOrder;
  const size_t inFlight = size_t(o.jobs) * 2 + 2;
  bool more = true, anyFailed = false;
  long gamesDone = 0, gamesRead = 0, positionsQueued = 0, failedGames = 0;
  const Clock::time_point started = Clock::now();
  bool progressShown = false;
  const auto clearProgress = [&progressShown] {
    if (progressShown) std::fputs("\r\033[K", stderr);
    progressShown = false;
  };
  for (;;) {
    while (more && inOrder.size() < inFlight) {
      RawGame raw;
      if (!reader.next(raw)) {
        more = false;
        break;
      }
      if (!inShard(raw.number, o)) continue;
      ++gamesRead;
      auto task = std::make_unique<Task>();
      std::string error;
      if (!readGame(raw, task->game, error)) {
        clearProgress();
        std::fprintf(stderr, "vestral-tools annotate: %s: %s; game skipped\n",
                     gameLabel(raw.number, raw.tags).c_str(), error.c_str());
        anyFailed = true;
        ++gamesDone;
        ++failedGames;
        continue;
      }
      positionsQueued += long(task->game.plies.size() + 1);
      std::lock_guard<std::mutex> lock(pool.mutex);
      pool.queue.push_back(task.get());
      inOrder.push_back(std::move(task));
      pool.work.notify_one();
    }
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(pool.mutex);
        if (inOrder.empty() || !inOrder.front()->done) break;
      }
      Task& t = *inOrder.front();
      ++gamesDone;
      if (!t.error.empty()) {
        clearProgress();
        std::fprintf(stderr, "vestral-tools annotate: %s: %s: %s; game skipped\n",
                     gameLabel(t.game.number, t.game.tags).c_str(), failurePlace(t.game, t.failedPly).c_str(),
                     t.error.c_str());
        anyFailed = true;
        ++failedGames;
      } else {
        const Judgement j = t.review->judgement();
        std::fputs(writeGame(t.game, j, w).c_str(), out);
        std::fflush(out);
        if (summary) std::fputs(csvLine(t.game, j).c_str(), summary);
        if (!o.plotDir.empty()) {
          char name[32];
          std::snprintf(name, sizeof name, "/game-%04d.svg", t.game.number);
          std::ofstream svg(o.plotDir + name, std::ios::binary);
          svg << plotSvg(t.game, j);
          if (!svg) {
            std::fprintf(stderr, "vestral-tools annotate: cannot write %s%s\n", o.plotDir.c_str(), name);
            anyFailed = true;
          }
        }
        if (!o.quiet) {
          clearProgress();
          std::fprintf(stderr, "%s %s: %s\n", gameLabel(t.game.number, t.game.tags).c_str(),
                       t.game.result.c_str(), summaryText(j).c_str());
        }
      }
      inOrder.pop_front();
    }
    if (!more && inOrder.empty()) break;
    if (progress) {
      const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
      const long done = pool.positionsDone;
      const double rate = elapsed > 0 ? done / elapsed : 0;
      std::string line = "annotate: " + std::to_string(gamesDone) + "/" +
                         (total >= 0 ? std::to_string(total) : std::string("?")) + " games";
      char figure[64];
      std::snprintf(figure, sizeof figure, ", %.1f positions/s", rate);
      line += figure;
      if (total >= 0 && rate > 0 && gamesRead > 0) {
        const double perGame = double(positionsQueued) / double(gamesRead);
        const double left =
            double(std::max(0L, positionsQueued - done)) + double(total - gamesRead) * perGame;
        line += ", " + clockText(left / rate) + " left";
      }
      std::fprintf(stderr, "\r%s\033[K", line.c_str());
      progressShown = true;
    }
    std::unique_lock<std::mutex> lock(pool.mutex);
    pool.finished.wait_for(lock, std::chrono::milliseconds(250),
                           [&inOrder] { return !inOrder.empty() && inOrder.front()->done; });
  }
  clearProgress();
  if (!o.quiet) {
    const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
    const long done = pool.positionsDone;
    std::fprintf(stderr, "annotated %ld of %ld games: %ld positions in %.1f s (%.1f positions/s, %d jobs)\n",
                 gamesDone - failedGames, gamesRead, done, elapsed, elapsed > 0 ? done / elapsed : 0.0,
                 o.jobs);
  }

  // Step 3. The engines stopped.
  {
    std::lock_guard<std::mutex> lock(pool.mutex);
    pool.closing = true;
  }
  pool.work.notify_all();
  for (std::thread& t : threads) t.join();
  for (auto& e : engines) sys::stopProcess(e->process, true);
  if (summary && std::fclose(summary) != 0) anyFailed = true;
  if (out != stdout && std::fclose(out) != 0) {
    std::fprintf(stderr, "vestral-tools annotate: cannot write %s\n", o.output.c_str());
    anyFailed = true;
  }
  return anyFailed ? 1 : 0;
}

}  // namespace annotate

int annotateMain(int argc, char** argv) { return annotate::run(argc, argv); }
