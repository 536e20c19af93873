// Fast clocks: tiny, zero and negative clock times, the state of the
// process before its first search, and whole games of the engine against
// itself at a fast clock, kept the way an interface keeps them: every
// answer a legal move of the game position, and no clock run down.
//
// The game tests play one short game at a fast clock with an increment and
// one long game at a sudden-death clock by default. A longer run by hand
// sets VESTRAL_SELFPLAY (or VESTRAL_SUDDEN_DEATH) to
// games,start_ms,increment_ms,max_plies,margin_ms for the test binary
// (--gtest_filter='EngineClock.*'), for example
// VESTRAL_SELFPLAY=20,2000,20,400,0 on an idle machine.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine_session_util.h"

namespace {

using reliability::GameMove;
using reliability::legalGameMoves;
using reliability::SearchAnswer;
using reliability::Session;

std::set<std::string> textsOf(const std::vector<GameMove>& moves) {
  std::set<std::string> texts;
  for (const GameMove& m : moves) texts.insert(m.text);
  return texts;
}

// Tiny, zero, negative and absurd clocks, in positions with many moves,
// one move, a mate to give, a lone king, and none at all: always one legal
// move (or "bestmove NULL" when there is none), at once.
TEST(EngineClock, TinyClocksAnswerALegalMove) {
  const char* const positions[] = {
      "startpos",
      "fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "fen r1bqkbnr/pppp1ppp/2n5/4p3/2B1P3/5Q2/PPPP1PPP/RNB1K1NR w KQkq - 4 4",  // mate in one
      "fen 7k/8/8/8/8/8/1q6/K7 w - - 0 1",                                       // one move
      "fen 7k/7P/5K2/8/8/8/8/8 b - - 0 1",                                       // lone king
      "fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",                                      // stalemate
      "fen 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1",                                      // mated
  };
  const char* const goLines[] = {
      "go wtime 1 btime 1",
      "go wtime 0 btime 0",
      "go wtime -1 btime -1",
      "go wtime -9223372036854775808 btime -9223372036854775808 winc -5 binc -5",
      "go wtime 1 btime 1 winc 0 binc 0 movestogo 1",
      "go wtime 3 btime 3 winc 100000 binc 100000 movestogo 0",
      "go movetime 1",
      "go movetime 0",
      "go movetime -1000",
  };
  Session s;
  double slowest = 0;
  std::string slowestCase;
  for (const char* position : positions) {
    enginetest::ensureEngine();
    positionCommand(position);
    const std::set<std::string> legal = textsOf(legalGameMoves());
    for (const char* go : goLines) {
      SCOPED_TRACE(std::string(position) + " / " + go);
      const SearchAnswer a = s.search("position " + std::string(position) + "\n" + go + "\n");
      ASSERT_TRUE(a.answered);
      if (legal.empty())
        EXPECT_EQ(a.bestMove, "NULL");
      else
        EXPECT_EQ(legal.count(a.bestMove), 1u) << a.bestMove;
      if (a.elapsedMs > slowest) slowest = a.elapsedMs, slowestCase = std::string(position) + " / " + go;
    }
  }
  std::cout << "slowest answer " << slowest << " ms: " << slowestCase << "\n";
  EXPECT_EQ(s.quit(), 1);
}

// The two large tables are resident once the engine has answered
// "readyok", so the first search of a process does not stall on zeroing
// fresh pages (a burst of page faults has no poll between them).
TEST(EngineClock, TablesResidentBeforeTheFirstSearch) {
  Session s;
  ASSERT_TRUE(s.ready());
  const long rss = s.statusKb("VmRSS");
  EXPECT_GE(rss, (64 + 2) * 1024) << "VmRSS " << rss << " kB";
  EXPECT_EQ(s.quit(), 1);
}

// The default game stops at 40 plies. A loaded machine (the sanitizer
// build under a parallel test run) makes every search slow, and the engine
// then spends up to its hard limit on every move: the clock falls to a few
// times the increment, where the machine's own delays decide. So the
// interface allows a margin, as interfaces do: 100 ms by default, far more
// than any delay of the engine's own making (the poll comes every 4096
// moves of a side); a run by hand may set it to 0.
struct SelfPlay {
  int games = 1;
  long long startMs = 1000, incrementMs = 10;
  int maxPlies = 40;
  long long marginMs = 100;
};

SelfPlay selfPlaySettings(const char* variable, SelfPlay p) {
  if (const char* env = std::getenv(variable))
    std::sscanf(env, "%d,%lld,%lld,%d,%lld", &p.games, &p.startMs, &p.incrementMs, &p.maxPlies, &p.marginMs);
  return p;
}

// Games of the engine against itself, one process per side, each told the
// whole game before every move. The clocks are kept here, as an interface
// keeps them: the wall time from the go line to the bestmove is taken off
// the mover's clock, which must not go below minus the margin, then the
// increment is added (no winc or binc at all when it is 0). A game starts
// from the start position and two random moves, or from the given FEN, and
// ends at mate, stalemate or the ply limit, and, with drawRulesEnd, at the
// fifty-move rule or a third repetition.
void playSelfGames(const SelfPlay& settings, const char* fen, bool drawRulesEnd) {
  enginetest::ensureEngine();
  const std::string start = fen ? std::string("fen ") + fen : "startpos";
  const std::string increment =
      settings.incrementMs == 0
          ? ""
          : " winc " + std::to_string(settings.incrementMs) + " binc " + std::to_string(settings.incrementMs);
  int plies = 0, decided = 0;
  double lowestMargin = 1e18, longestMove = 0;
  for (int game = 0; game < settings.games; ++game) {
    SCOPED_TRACE("game " + std::to_string(game + 1));
    Session engines[2];  // indexed by side: BLACK 0, WHITE 1
    for (Session& e : engines) {
      e.send("uci\nucinewgame\n");
      ASSERT_TRUE(e.ready());
    }
    positionCommand(start.c_str());
    std::string moves;
    // From the start position each game opens with two different random
    // moves, so that the games of a long run differ.
    uint32_t seed = 977u * uint32_t(game + 1);
    for (int i = 0; i < (fen ? 0 : 2); ++i) {
      const std::vector<GameMove> legal = legalGameMoves();
      seed = seed * 1664525u + 1013904223u;
      const std::string& text = legal[(seed >> 8) % legal.size()].text;
      moves += " " + text;
      positionCommand(("moves " + text).c_str());
    }
    double clock[2] = {double(settings.startMs), double(settings.startMs)};
    std::map<uint64_t, int> seen;
    ++seen[currentState->key];
    for (int ply = fen ? 0 : 2; ply < settings.maxPlies; ++ply) {
      const std::vector<GameMove> legal = legalGameMoves();
      if (legal.empty()) {
        ++decided;
        break;
      }
      if (drawRulesEnd && (currentState->reversible >= 100 || seen[currentState->key] >= 3)) break;
      const int side = board.side;
      const std::string go = "go wtime " + std::to_string((long long)clock[WHITE]) + " btime " +
                             std::to_string((long long)clock[BLACK]) + increment;
      const std::string position = "position " + start + (moves.empty() ? "" : " moves" + moves);
      const SearchAnswer a = engines[side].search(position + "\n" + go + "\n");
      ASSERT_TRUE(a.answered) << "ply " << ply;
      ASSERT_EQ(textsOf(legal).count(a.bestMove), 1u) << "ply " << ply << ": " << a.bestMove;
      clock[side] -= a.elapsedMs;
      ASSERT_GE(clock[side], -double(settings.marginMs))
          << "lost on time at ply " << ply << ": " << a.elapsedMs << " ms, " << go;
      if (clock[side] < lowestMargin) lowestMargin = clock[side];
      if (a.elapsedMs > longestMove) longestMove = a.elapsedMs;
      clock[side] += double(settings.incrementMs);
      moves += " " + a.bestMove;
      positionCommand(("moves " + a.bestMove).c_str());
      ++seen[currentState->key];
      ++plies;
    }
    for (Session& e : engines) EXPECT_EQ(e.quit(), 1);
  }
  std::cout << settings.games << " games, " << plies << " moves searched, " << decided
            << " ended by mate or stalemate; longest move " << longestMove << " ms, lowest clock left "
            << lowestMargin << " ms\n";
}

// A short game at one second and 10 ms a move. A longer run by hand sets
// VESTRAL_SELFPLAY=games,start_ms,increment_ms,max_plies,margin_ms.
TEST(EngineClock, SelfPlayAtAFastClock) {
  playSelfGames(selfPlaySettings("VESTRAL_SELFPLAY", SelfPlay{}), nullptr, true);
}

// Sudden death, one second for the whole game and no increment, played on
// past every repetition and the fifty-move rule: 400 plies, 200 moves on
// each side's second, the length of the longest fast games, unless a mate
// or a stalemate ends it. No forfeit. VESTRAL_SUDDEN_DEATH sets the same
// five figures as VESTRAL_SELFPLAY.
TEST(EngineClock, SuddenDeathLongGame) {
  playSelfGames(selfPlaySettings("VESTRAL_SUDDEN_DEATH", SelfPlay{1, 1000, 0, 400, 100}), nullptr, false);
}

}  // namespace
