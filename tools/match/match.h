// vestral-tools match: plays games between two UCI engines and keeps them
// with the engine's own rules. The pieces: the game keeper (rules, SAN,
// endings), the child engine process, one game with its clocks, the PGN
// text, the score and Elo arithmetic, and the runner that spreads the games
// over worker processes. The game keeper (rules.cpp), the PGN and Elo
// reports (report.cpp) and the tallies (tally.cpp) are a library for the
// program and the tests; the games, the runner and the lines to and from
// the child engines (run/) are the program's, on every system. The child
// engines are child processes of tools/system/; how a worker process is
// made differs between systems and has a form for each (posix/, windows/).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "review/position_line.h"
#include "tools/system/system.h"

namespace match {

using Clock = sys::Clock;
using sys::ReadStatus;

// ---------------------------------------------------------------------------
// Game keeping on the engine's one global board (one game per process)
// ---------------------------------------------------------------------------

enum class Result { NONE, WHITE_WINS, BLACK_WINS, DRAW };

// How a game ended: the result, the text for the PGN comment and the value
// of the Termination tag.
struct Ending {
  Result result = Result::NONE;
  std::string reason;
  std::string termination;
};

// The game since its start position: what repetition, the fifty-move rule
// and the PGN need. The board itself is the engine's global one.
struct GameState {
  std::string startFen;  // six fields
  bool fromStartPosition = true;
  int startFullmove = 1;
  bool blackStarted = false;
  int halfmoveClock = 0;           // plies since the last capture or pawn move
  std::vector<uint64_t> keys;      // position keys, keys[0] the start position
  std::vector<std::string> moves;  // UCI texts of the moves played
};

enum class MoveCheck { LEGAL, ILLEGAL, MALFORMED };


// Sets the board up from a six-field FEN; false when the engine's set-up
// check rejects it (its diagnostic is printed, the program goes on).
bool startGame(GameState& game, const std::string& fen);

// Whether the text has the shape of a UCI move (e2e4, e7e8q).
bool isMoveText(const std::string& text);

// Checks a move text against the legal moves of the current position and
// plays it when legal; san receives its SAN text (with + or #).
MoveCheck playMove(GameState& game, const std::string& text, std::string* san);

// The ending of the game in its current position, or Result::NONE.
Ending gameEnding(const GameState& game);

// Where a principal variation goes on after a move that ends the game by
// threefold repetition or the fifty-move rule, judged over the game's
// history as a tournament manager judges it; NONE when it stops there or
// never reaches such a position. The board is left as found.
enum class PvOverrun { NONE, THREEFOLD, FIFTY_MOVE };
PvOverrun pvOverrun(const GameState& game, const std::vector<std::string>& pv);

// Number of legal moves of the side to move.
int legalMoveCount();

// Whether the given side (true: white) has nothing but its king.
bool hasBareKing(bool white);

// The FEN text of the current position (counters from the game state).
std::string currentFen(const GameState& game);

// The position commands of a game, one move at a time: the review's
// (review/position_line.h), shared with the match runner.
using PositionLine = annotate::PositionLine;

// ---------------------------------------------------------------------------
// The traffic with the child engines
// ---------------------------------------------------------------------------

// The UCI traffic of one game, with times since the game started.
struct TrafficLog {
  bool enabled = false;
  Clock::time_point start;
  std::string text;
  void add(const std::string& who, const char* direction, const std::string& line);
};

// ---------------------------------------------------------------------------
// One game
// ---------------------------------------------------------------------------

struct EngineConfig {
  std::string command;
  std::string name;  // empty: the engine's "id name"
  std::vector<std::pair<std::string, std::string>> options;
};

struct MatchOptions {
  EngineConfig engines[2];
  int games = 2;
  int64_t baseMs = 1000;
  int64_t incrementMs = 10;
  // Moves per time control: 0 for one period for the whole game; otherwise
  // every movesPerControl moves of a side add baseMs to its clock again.
  int movesPerControl = 0;
  std::string tcText = "1+0.01";
  int64_t graceMs = 0;
  int64_t hangMs = 5000;
  int concurrency = 1;
  std::string openingsPath;
  unsigned shuffleSeed = 0;  // 0: openings in file order
  std::string pgnPath = "match.pgn";
  std::string logDir;       // every game's traffic
  std::string faultLogDir;  // traffic of games with a fault only
  std::string event = "vestral match";
  bool quiet = false;
  // The arguments as given, for a worker that reads them again.
  std::vector<std::string> arguments;
};

enum class Fault { NONE, TIME_FORFEIT, ILLEGAL_MOVE, MALFORMED_REPLY, CRASH, HANG };
const char* faultName(Fault f);

// An engine of one game slot, kept running from game to game.
struct EngineSlot {
  const EngineConfig* config = nullptr;
  sys::ChildProcess process;
  std::string idName;
  int stderrFd = -1;
};

struct GameRecord {
  int round = 0;  // 1-based game number
  bool engine1White = true;
  Result result = Result::NONE;
  std::string reason;
  Fault fault = Fault::NONE;
  int faultEngine = -1;  // 0 or 1: the engine at fault
  // A time forfeit that the engine would not have made without its wait
  // for a processor (an overloaded machine).
  bool starved = false;
  int plies = 0;
  // Info lines whose PV goes on past a threefold repetition or the
  // fifty-move rule, by engine (0: engine 1, 1: engine 2).
  int pvThreefold[2] = {0, 0}, pvFiftyMove[2] = {0, 0};
  // The least time an engine (0: engine 1, 1: engine 2) had left when it
  // reached a time control, in ms; -1 when it reached none.
  int64_t lowestAtControlMs[2] = {-1, -1};
  std::string whiteName, blackName;
  std::string pgn;
  std::string log;  // the traffic, when logging
};

struct GameSetup {
  int round = 0;
  std::string fen;  // empty: the start position
  bool engine1White = true;
  std::string date, site;
};

// Plays one game; slots[0] is engine 1, slots[1] engine 2.
GameRecord playGame(const GameSetup& setup, EngineSlot slots[2], const MatchOptions& options);

// ---------------------------------------------------------------------------
// PGN
// ---------------------------------------------------------------------------

struct PgnGame {
  std::string event, site, date, white, black, timeControl;
  int round = 0;
  std::string result;  // "1-0", "0-1", "1/2-1/2", "*"
  std::string termination, reason;
  std::string fen;  // empty: the start position
  int startFullmove = 1;
  bool blackStarted = false;
  std::vector<std::string> sans, comments;
};

std::string resultText(Result r);
std::string pgnText(const PgnGame& g);

// ---------------------------------------------------------------------------
// Score and Elo
// ---------------------------------------------------------------------------

struct EloEstimate {
  double score = 0;          // 0..1
  double elo = 0;            // may be +-infinity
  double low = 0, high = 0;  // the 95% interval
};

double eloFromScore(double score);
EloEstimate estimateElo(int wins, int draws, int losses);
// "+35.2", "-inf", ...
std::string eloText(double elo);

// ---------------------------------------------------------------------------
// The runner
// ---------------------------------------------------------------------------

// Reads the openings (FEN or EPD lines); false with a message on error.
bool loadOpenings(const std::string& path, std::vector<std::string>& fens);

// The running tally, from engine 1's point of view.
struct Tally {
  int games = 0;
  int wins = 0, draws = 0, losses = 0;
  int whiteWins = 0, blackWins = 0, drawn = 0;
  int faults[2][6] = {};  // [engine][Fault]
  int starvedForfeits[2] = {};
  int pvThreefold[2] = {}, pvFiftyMove[2] = {};
  int64_t lowestAtControlMs[2] = {-1, -1};           // over all games
  std::vector<std::pair<std::string, int>> endings;  // by kind, in order of first appearance
  std::string names[2];
  void add(const GameRecord& r);
};

// One line per game (and a line for every fault, also when quiet).
void printGameLine(const GameRecord& r, const Tally& t, const MatchOptions& o);
void printSummary(const Tally& t, const MatchOptions& o);
// What makes the match a failure, by kind ("2 crashes, 1 hang"): faults
// other than time forfeits (an engine that could not start counts as
// crashed) and games not played; empty when there is none.
std::string failureText(const Tally& t, const MatchOptions& o);

int runMatch(const MatchOptions& o);

// Writes and reads a game record over a pipe.
bool writeRecord(int fd, const GameRecord& r);
bool decodeRecord(std::string& buffer, GameRecord& r);  // false until complete

// A list of strings as text for a pipe, and read back from the front of a
// buffer (false until the list is complete, or when the text is none).
std::string encodeStrings(const std::vector<std::string>& strings);
bool decodeStrings(std::string& buffer, std::vector<std::string>& strings);

// The worker that plays the games the runner hands out: "g <round>" lines
// from commandFd, each answered by the game's record on resultFd, until
// "q" or the end of its commands; commands holds what was read already.
void workerMain(int commandFd, int resultFd, const MatchOptions& o, const std::vector<std::string>& openings,
                std::string commands);

// ---------------------------------------------------------------------------
// The runner's processes: what differs between systems
// ---------------------------------------------------------------------------

// Starts the worker processes, one for each entry, as child processes:
// the runner sends them their commands (sys::sendLine) and reads their
// records from their output (sys::readSome). On POSIX systems each is a
// fork of the runner that goes into workerMain; on Windows each is this
// program again, run as "match --worker", which is sent the arguments and
// the openings first.
bool startWorkers(std::vector<sys::ChildProcess>& workers, const MatchOptions& o,
                  const std::vector<std::string>& openings);

}  // namespace match
