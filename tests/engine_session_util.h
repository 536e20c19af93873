// Shared pieces of the reliability tests: a UCI session with the real
// program that checks every answer the way a careful interface would, the
// legal moves of a game position from the engine's own generators, long
// reproducible games, and the memory figures of a running process.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine_test_util.h"
#include "tests/engine_lines.h"

namespace reliability {

using enginetest::EngineProcess;

// The word after `key` in a line ("" when the key is absent).
inline std::string field(const std::string& line, const std::string& key) {
  std::istringstream in(line);
  for (std::string word; in >> word;)
    if (word == key) return (in >> word) ? word : "";
  return "";
}

// One search as the interface saw it.
struct SearchAnswer {
  bool answered = false;           // a "bestmove" line came
  std::string bestMove;            // its move text ("NULL" for none)
  std::string finalInfo;           // the info line just before it
  std::vector<std::string> lines;  // everything read, the bestmove last
  double elapsedMs = 0;            // from sending the commands to the bestmove
};

// A conversation with one engine process. Every search is followed by an
// "isready" round trip, so that a second "bestmove" (or any stray line)
// would be seen before the next command.
class Session {
 public:
  Session() { EXPECT_TRUE(process_.started()); }

  EngineProcess& process() { return process_; }

  bool send(const std::string& text) { return process_.send(text); }

  // Sends "isready" and waits for "readyok"; returns false when it does not
  // come. `before` receives the lines that came first (the banner, or info
  // lines of a running search).
  bool ready(std::vector<std::string>* before = nullptr) {
    process_.send("isready\n");
    bool found = false;
    std::vector<std::string> lines = process_.readUntil("readyok", found);
    if (found) lines.pop_back();
    if (before) *before = lines;
    return found;
  }

  // Sends the commands (which end in a go line) and reads up to "bestmove":
  // every line before it must be an info line (or the banner). Then the
  // engine must be idle and silent: "isready" gets "readyok" at once, with
  // no second "bestmove" or anything else before it.
  SearchAnswer search(const std::string& commands, int timeoutMs = enginetest::HANG_TIMEOUT_MS) {
    SearchAnswer a;
    const auto start = std::chrono::steady_clock::now();
    process_.send(commands);
    bool found = false;
    a.lines = process_.readUntil("bestmove", found, timeoutMs);
    a.elapsedMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    a.answered = found;
    if (!found) return a;
    const std::string last = a.lines.back();
    a.bestMove = last.size() > 9 ? last.substr(9) : "";
    EXPECT_EQ(last, "bestmove " + a.bestMove);
    for (size_t i = 0; i + 1 < a.lines.size(); ++i)
      EXPECT_TRUE(a.lines[i].rfind("info ", 0) == 0 || a.lines[i] == "VESTRAL 0.080a") << a.lines[i];
    if (a.lines.size() >= 2) a.finalInfo = a.lines[a.lines.size() - 2];
    std::vector<std::string> after;
    EXPECT_TRUE(ready(&after)) << "no readyok after the search";
    EXPECT_TRUE(after.empty()) << "after bestmove: " << after.front();
    return a;
  }

  // The engine's memory in kB, as Linux names it in /proc/<pid>/status:
  // now ("VmRSS") or at its peak ("VmHWM"); -1 when unknown.
  long statusKb(const std::string& name) { return process_.memoryKb(name == "VmHWM"); }

  // Sends "quit" and returns the exit status.
  int quit() {
    process_.send("quit\n");
    return process_.waitExit();
  }

 private:
  EngineProcess process_;
};

// A legal move of the in-process board, with what the fifty-move rule
// needs to know about it.
struct GameMove {
  std::string text;
  bool irreversible;  // a pawn move or a capture
};

// The legal moves of the in-process board, in generation order.
inline std::vector<GameMove> legalGameMoves() {
  std::vector<GameMove> moves;
  Move list[MOVE_LIST_SIZE];
  listLegalMoves(list);
  for (const Move* m = list; *m; ++m) {
    const int piece = board.squares[moveFrom(*m)];
    const bool irreversible = piece == BELpesh || piece == CHEpesh || board.squares[moveTo(*m)] != 0 ||
                              moveKind(*m) == MOVE_EN_PASSANT;
    char text[8];
    moves.push_back(GameMove{moveText(*m, text), irreversible});
  }
  return moves;
}

// A reproducible game from the start position in which the fifty-move
// count climbs high: runs of 0 to 120 reversible plies (repeating
// positions over and over), each ended by a pawn move or a capture when
// one is legal. A move after which the opponent has no move is never
// chosen, so the game lasts the full length. Returns the moves, and in
// `legalAfter` (when given) the legal move texts of every position from
// the one after the first move on.
inline std::vector<std::string> shuffleGame(int plies, uint32_t seed,
                                            std::vector<std::set<std::string>>* legalAfter = nullptr) {
  enginetest::ensureEngine();
  positionCommand("startpos");
  auto next = [&seed](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return n ? (seed >> 8) % n : 0;
  };
  std::vector<std::string> game;
  int runLeft = int(next(121));
  while (int(game.size()) < plies) {
    const std::vector<GameMove> legal = legalGameMoves();
    // The run decides which kind of move comes next; when there is none of
    // that kind, any legal move will do.
    std::vector<const GameMove*> wanted, any;
    for (const GameMove& m : legal) {
      any.push_back(&m);
      if (m.irreversible == (runLeft == 0)) wanted.push_back(&m);
    }
    const std::vector<const GameMove*>& pool = wanted.empty() ? any : wanted;
    const size_t start = next(uint32_t(pool.size()));
    bool played = false;
    for (size_t i = 0; i < pool.size() && !played; ++i) {
      const GameMove& m = *pool[(start + i) % pool.size()];
      positionCommand(("moves " + m.text).c_str());
      std::vector<GameMove> reply = legalGameMoves();
      if (reply.empty()) {
        unmakeMove(currentState->move);
        continue;
      }
      game.push_back(m.text);
      if (legalAfter) {
        std::set<std::string> texts;
        for (const GameMove& r : reply) texts.insert(r.text);
        legalAfter->push_back(texts);
      }
      played = true;
      runLeft = m.irreversible ? int(next(121)) : runLeft > 0 ? runLeft - 1 : 0;
    }
    if (!played) break;
  }
  return game;
}

inline std::string joinMoves(const std::vector<std::string>& moves, size_t count) {
  std::string text;
  for (size_t i = 0; i < count && i < moves.size(); ++i) text += (i ? " " : "") + moves[i];
  return text;
}

}  // namespace reliability
