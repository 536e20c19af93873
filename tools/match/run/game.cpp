// One game of the match runner: both engines made ready, then move by move
// a position and a go command with both clocks to the side to move, its
// reply timed and checked, until the rules or a fault end the game. The
// moves are played on the engine's global board (one game per process).
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "board/board.h"
#include "tools/match/match.h"

namespace match {

void TrafficLog::add(const std::string& who, const char* direction, const std::string& line) {
  if (!enabled) return;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%8lld ", (long long)ms);
  text += stamp + who + direction + line + "\n";
}

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

const char* const COLOUR_NAMES[2] = {"White", "Black"};

// One side of the game.
struct Player {
  EngineSlot* slot;
  int engine;         // 0: engine 1, 1: engine 2
  std::string label;  // for the traffic log, e.g. "W1"
  int64_t timeLeftUs;
  int movesMade = 0;  // by this side in this game
};

// What the last info line said, for the move comments.
struct SearchInfo {
  std::string score;
  int depth = -1;
  long time = -1;  // ms, as the engine counts
};

void readInfo(const std::string& line, SearchInfo& info) {
  std::istringstream in(line);
  std::string token;
  while (in >> token) {
    if (token == "depth") {
      in >> info.depth;
    } else if (token == "time") {
      in >> info.time;
    } else if (token == "score") {
      std::string kind;
      long value = 0;
      if (!(in >> kind >> value)) return;
      char text[32];
      if (kind == "cp")
        std::snprintf(text, sizeof text, "%+.2f", double(value) / 100.0);
      else if (kind == "mate")
        std::snprintf(text, sizeof text, "%sM%ld", value < 0 ? "-" : "+", value < 0 ? -value : value);
      else
        continue;
      info.score = text;
    }
  }
}

// Counts an info line whose PV goes on after the game would be over (a
// tournament manager warns about each), and notes it in the traffic.
void checkPv(const GameState& game, const std::string& line, GameRecord& record, int engine,
             TrafficLog& log) {
  const size_t at = line.find(" pv ");
  if (at == std::string::npos) return;
  std::istringstream in(line.substr(at + 4));
  std::vector<std::string> pv;
  for (std::string move; in >> move;) pv.push_back(move);
  const PvOverrun overrun = pvOverrun(game, pv);
  if (overrun == PvOverrun::NONE) return;
  const bool threefold = overrun == PvOverrun::THREEFOLD;
  ++(threefold ? record.pvThreefold : record.pvFiftyMove)[engine];
  log.add(
      "--", " : ",
      std::string("warning: PV continues after ") + (threefold ? "threefold repetition" : "fifty-move rule"));
}

void send(Player& p, TrafficLog& log, const std::string& line, bool* ok) {
  log.add(p.label, " > ", line);
  if (!sys::sendLine(p.slot->process, line)) *ok = false;
}

// Reads lines until one equals word (or starts with it and a space); an
// "id name" line on the way is kept as the engine's name.
ReadStatus waitFor(Player& p, TrafficLog& log, const char* word, Clock::time_point deadline) {
  const std::string w(word);
  std::string line;
  for (;;) {
    const ReadStatus r = sys::readLine(p.slot->process, deadline, line);
    if (r != ReadStatus::LINE) return r;
    log.add(p.label, " < ", line);
    if (line.rfind("id name ", 0) == 0) p.slot->idName = line.substr(8);
    if (line == w || line.rfind(w + " ", 0) == 0) return ReadStatus::LINE;
  }
}

// Starts the engine if it is not running (uci, the options), then begins a
// new game (ucinewgame, isready). Returns the fault, with detail set.
Fault prepare(Player& p, const MatchOptions& o, TrafficLog& log, std::string& detail) {
  sys::ChildProcess& e = p.slot->process;
  const auto deadline = Clock::now() + milliseconds(o.hangMs > 10000 ? o.hangMs : 10000);
  bool ok = true;
  if (!e.running) {
    log.add(p.label, " : ", "start " + p.slot->config->command);
    if (!sys::startCommand(e, p.slot->config->command, p.slot->stderrFd)) {
      detail = "cannot start " + p.slot->config->command;
      return Fault::CRASH;
    }
    send(p, log, "uci", &ok);
    const ReadStatus r = waitFor(p, log, "uciok", deadline);
    if (r != ReadStatus::LINE) {
      detail = r == ReadStatus::TIMEOUT ? "no uciok" : "ended before uciok (" + sys::exitText(e) + ")";
      sys::stopProcess(e, false);
      return r == ReadStatus::TIMEOUT ? Fault::HANG : Fault::CRASH;
    }
    for (const auto& [name, value] : p.slot->config->options)
      send(p, log, "setoption name " + name + " value " + value, &ok);
  }
  send(p, log, "ucinewgame", &ok);
  send(p, log, "isready", &ok);
  const ReadStatus r = waitFor(p, log, "readyok", deadline);
  if (r == ReadStatus::LINE) return Fault::NONE;
  detail = r == ReadStatus::TIMEOUT ? "no readyok" : "ended before readyok (" + sys::exitText(e) + ")";
  if (!e.lastNyet.empty()) detail += ", last said \"" + e.lastNyet + "\"";
  sys::stopProcess(e, false);
  return r == ReadStatus::TIMEOUT ? Fault::HANG : Fault::CRASH;
}

// The clocks, and under a repeating control the moves the side to move
// still has to make before its next control.
std::string goLine(const Player players[2], int toMove, const MatchOptions& o) {
  std::string line = "go wtime " + std::to_string(players[0].timeLeftUs / 1000) + " btime " +
                     std::to_string(players[1].timeLeftUs / 1000) + " winc " + std::to_string(o.incrementMs) +
                     " binc " + std::to_string(o.incrementMs);
  if (o.movesPerControl > 0)
    line += " movestogo " + std::to_string(o.movesPerControl - players[toMove].movesMade % o.movesPerControl);
  return line;
}

// The game is lost by the side at fault.
void loseByFault(GameRecord& r, int colour, int engine, Fault f, const std::string& reason) {
  r.result = colour == 0 ? Result::BLACK_WINS : Result::WHITE_WINS;
  r.fault = f;
  r.faultEngine = engine;
  r.reason = reason;
}

const char* terminationOf(Fault f) {
  switch (f) {
    case Fault::NONE:
      return "normal";
    case Fault::TIME_FORFEIT:
      return "time forfeit";
    case Fault::ILLEGAL_MOVE:
    case Fault::MALFORMED_REPLY:
      return "rules infraction";
    default:
      return "abandoned";
  }
}

}  // namespace

GameRecord playGame(const GameSetup& setup, EngineSlot slots[2], const MatchOptions& o) {
  GameRecord record;
  record.round = setup.round;
  record.engine1White = setup.engine1White;
  TrafficLog log;
  log.enabled = !o.logDir.empty() || !o.faultLogDir.empty();
  log.start = Clock::now();

  // players[0] is white.
  const int64_t baseUs = o.baseMs * 1000;
  Player players[2] = {{&slots[setup.engine1White ? 0 : 1], setup.engine1White ? 0 : 1, "", baseUs},
                       {&slots[setup.engine1White ? 1 : 0], setup.engine1White ? 1 : 0, "", baseUs}};
  for (int c = 0; c < 2; ++c)
    players[c].label = std::string(c == 0 ? "W" : "B") + char('1' + players[c].engine);

  GameState game;
  const std::string fen = setup.fen.empty() ? std::string(START_FEN) : setup.fen;
  if (!startGame(game, fen)) {
    record.reason = "opening rejected: " + fen;
    return record;
  }
  PgnGame pgn;
  pgn.fen = setup.fen.empty() ? "" : fen;
  pgn.startFullmove = game.startFullmove;
  pgn.blackStarted = game.blackStarted;
  // The position command, a move longer after each move (from a recent
  // position once the whole list would make too long a line).
  PositionLine positionLine(game.fromStartPosition, game.startFen);
  positionLine.anchor(currentFen(game));

  for (int c = 0; c < 2 && record.fault == Fault::NONE; ++c) {
    std::string detail;
    const Fault f = prepare(players[c], o, log, detail);
    if (f != Fault::NONE)
      loseByFault(record, c, players[c].engine, f,
                  std::string(COLOUR_NAMES[c]) + "'s engine fails: " + detail);
  }
  for (int c = 0; c < 2; ++c) {
    const EngineSlot& s = *players[c].slot;
    (c == 0 ? record.whiteName : record.blackName) = !s.config->name.empty() ? s.config->name
                                                     : !s.idName.empty()     ? s.idName
                                                                             : s.config->command;
  }

  while (record.fault == Fault::NONE) {
    const Ending ending = gameEnding(game);
    if (ending.result != Result::NONE) {
      record.result = ending.result;
      record.reason = ending.reason;
      break;
    }
    const int colour = board.side == WHITE ? 0 : 1;
    Player& p = players[colour];
    const std::string who = COLOUR_NAMES[colour];
    int64_t runBefore = 0, waitBefore = 0, ownRunBefore = 0, ownWaitBefore = 0;
    const bool scheduled = sys::schedulerTimes(p.slot->process.pid, runBefore, waitBefore) &&
                           sys::schedulerTimes(sys::ownProcessId(), ownRunBefore, ownWaitBefore);
    bool ok = true;
    send(p, log, positionLine.text(), &ok);
    send(p, log, goLine(players, colour, o), &ok);
    const auto start = Clock::now();
    const auto flagAt = start + microseconds(p.timeLeftUs + o.graceMs * 1000);
    const auto hangAt = flagAt + milliseconds(o.hangMs);

    SearchInfo info;
    std::string line;
    ReadStatus r = ok ? ReadStatus::LINE : ReadStatus::END;
    while (r == ReadStatus::LINE) {
      r = sys::readLine(p.slot->process, hangAt, line);
      if (r != ReadStatus::LINE) break;
      log.add(p.label, " < ", line);
      if (line.rfind("info ", 0) == 0) {
        readInfo(line, info);
        checkPv(game, line, record, p.engine, log);
      }
      if (line == "bestmove" || line.rfind("bestmove ", 0) == 0) break;
    }
    const int64_t elapsedUs = std::chrono::duration_cast<microseconds>(Clock::now() - start).count();
    const std::string position = currentFen(game);
    // Where the time went: the engine's own clock, its processor time and
    // its wait for a processor, the runner's own wait for one (a reply can
    // lie in the pipe meanwhile), and the machine's load.
    std::string timing = "engine's time " + std::to_string(info.time) + " ms";
    int64_t runAfter = 0, waitAfter = 0, ownRunAfter = 0, ownWaitAfter = 0;
    const bool measured = scheduled && r != ReadStatus::END &&
                          sys::schedulerTimes(p.slot->process.pid, runAfter, waitAfter) &&
                          sys::schedulerTimes(sys::ownProcessId(), ownRunAfter, ownWaitAfter);
    const int64_t waitedUs = (waitAfter - waitBefore) + (ownWaitAfter - ownWaitBefore);
    if (measured)
      timing += ", on a processor " + std::to_string((runAfter - runBefore) / 1000) +
                " ms, waiting for one " + std::to_string((waitAfter - waitBefore) / 1000) +
                " ms, runner waiting " + std::to_string((ownWaitAfter - ownWaitBefore) / 1000) + " ms";
    double load = 0;
    if (sys::loadAverage(load)) timing += ", load " + std::to_string(int(load + 0.5));

    if (r == ReadStatus::TIMEOUT) {
      sys::stopProcess(p.slot->process, false);
      loseByFault(record, colour, p.engine, Fault::HANG,
                  who + "'s engine hangs: no bestmove " + std::to_string(o.hangMs) +
                      " ms after its clock ran out; killed (" + timing + ") in position " + position);
      break;
    }
    if (r == ReadStatus::END) {
      std::string detail = sys::exitText(p.slot->process);
      if (!p.slot->process.lastNyet.empty()) detail += ", last said \"" + p.slot->process.lastNyet + "\"";
      sys::stopProcess(p.slot->process, false);
      loseByFault(record, colour, p.engine, Fault::CRASH,
                  who + "'s engine crashes (" + detail + ") in position " + position);
      break;
    }
    if (elapsedUs > p.timeLeftUs + o.graceMs * 1000) {
      loseByFault(record, colour, p.engine, Fault::TIME_FORFEIT,
                  who + " loses on time (" + std::to_string(elapsedUs / 1000) + " ms used, " +
                      std::to_string(p.timeLeftUs / 1000) + " ms left; " + timing + ") in position " +
                      position);
      // Without its wait for a processor the reply would have come in time.
      record.starved = measured && elapsedUs - waitedUs <= p.timeLeftUs + o.graceMs * 1000;
      if (record.starved) record.reason += " (kept off the processor)";
      // Without mating material the opponent cannot win on time.
      if (hasBareKing(colour == 1)) record.result = Result::DRAW;
      break;
    }
    std::istringstream words(line);
    std::string bestmove, moveText;
    words >> bestmove >> moveText;
    std::string san;
    const MoveCheck check = playMove(game, moveText, &san);
    if (check != MoveCheck::LEGAL) {
      const bool malformed = check == MoveCheck::MALFORMED;
      loseByFault(record, colour, p.engine, malformed ? Fault::MALFORMED_REPLY : Fault::ILLEGAL_MOVE,
                  who +
                      (malformed ? " sends a malformed reply \"" + line + "\""
                                 : " plays the illegal move " + moveText) +
                      " in position " + position);
      break;
    }
    positionLine.add(moveText);
    if (positionLine.wantsAnchor()) positionLine.anchor(currentFen(game));
    p.timeLeftUs += o.incrementMs * 1000 - elapsedUs;
    // At a control the clock's time left is noted and the period added.
    if (o.movesPerControl > 0 && ++p.movesMade % o.movesPerControl == 0) {
      int64_t& lowest = record.lowestAtControlMs[p.engine];
      if (lowest < 0 || p.timeLeftUs / 1000 < lowest) lowest = p.timeLeftUs / 1000;
      p.timeLeftUs += baseUs;
    }
    char comment[64];
    std::snprintf(comment, sizeof comment, "%s/%d %.3fs", info.score.empty() ? "?" : info.score.c_str(),
                  info.depth, double(elapsedUs) / 1e6);
    pgn.sans.push_back(san);
    pgn.comments.push_back(comment);
  }

  record.plies = int(game.moves.size());
  pgn.event = o.event;
  pgn.site = setup.site;
  pgn.date = setup.date;
  pgn.round = setup.round;
  pgn.white = record.whiteName;
  pgn.black = record.blackName;
  pgn.timeControl = o.tcText;
  pgn.result = resultText(record.result);
  pgn.termination = terminationOf(record.fault);
  pgn.reason = record.reason;
  record.pgn = pgnText(pgn);
  if (log.enabled) {
    log.add("--", " : ", "result " + pgn.result + " {" + record.reason + "}");
    record.log = std::move(log.text);
  }
  return record;
}

}  // namespace match
