// The fuzz harness's four targets: each feeds one input to the engine and
// asks the oracle what must hold afterwards.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "eval/eval.h"
#include "movegen/movegen.h"
#include "tests/fuzz/harness_parts.h"

namespace fuzzharness {

namespace {

// With VESTRAL_FUZZ_TRACE set, the command lines an input stands for are
// printed on standard error (to see what a saved input does).
bool traceLines() {
  static const bool trace = std::getenv("VESTRAL_FUZZ_TRACE") != nullptr;
  return trace;
}

constexpr int MAX_LINES = 32;
constexpr int MAX_SEARCHES = 6;

}  // namespace

// ---------------------------------------------------------------------------
// (a) FEN parser and set-up check
// ---------------------------------------------------------------------------

const char* fenInput(const uint8_t* data, size_t size) {
  std::vector<char> text = textOf(data, size);
  const char* rest = nullptr;
  if (endsProgram([&] { rest = parseFen(text.data()); })) return nullptr;
  if (rest < text.data() || rest > text.data() + std::strlen(text.data()))
    return "parseFen returned a point outside its text";
  if (!positionValid) return "a passed set-up left positionValid at 0";
  if (const char* problem = positionProblem()) return problem;
  if (const char* problem = historyProblem()) return problem;

  // The position written back as FEN sets up the same position.
  const Identity parsed = identity();
  const std::string fen = currentFen();
  if (endsProgram([&] { parseFen(fen.c_str()); })) return "the FEN of a valid position was rejected";
  if (!(identity() == parsed)) return "the FEN of a position sets up a different one";

  // The colour mirror evaluates the same for the side to move, with the
  // attack sets exchanged and mirrored (fresh caches on both sides).
  clearEvalCache();
  clearGainTable();
  evaluateOpen();
  const int eval = currentState->eval;
  const Bitboard whiteAttacks = currentState->whiteAttacks, blackAttacks = currentState->blackAttacks;
  const std::string mirrored = currentFen(true);
  if (endsProgram([&] { parseFen(mirrored.c_str()); }))
    return "the colour mirror of a valid position was rejected";
  clearEvalCache();
  clearGainTable();
  evaluateOpen();
  if (currentState->eval != eval && !rookTrapScanDiffers()) return "the colour mirror evaluates differently";
  if (currentState->whiteAttacks != __builtin_bswap64(blackAttacks) ||
      currentState->blackAttacks != __builtin_bswap64(whiteAttacks))
    return "the colour mirror has other attack sets";
  parseFen(fen.c_str());

  // Every pseudo-legal move is taken back exactly; every legal one leads to
  // a position whose incremental fields match a fresh derivation.
  computeAttacks();
  Move list[MOVE_LIST_SIZE];
  listPseudoLegalMoves(list);
  for (const Move* m = list; *m; ++m) {
    const Move move = *m & MOVE_MASK;
    const Restorable before = restorable();
    makeMove(move);
    computeAttacks();
    if (!moverLeftInCheck())
      if (const char* problem = positionProblem()) return problem;
    unmakeMove(move);
    if (!restored(before)) return "a make and its unmake did not restore the position";
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// (b) Position command
// ---------------------------------------------------------------------------

const char* positionInput(const uint8_t* data, size_t size) {
  std::vector<char> text = textOf(data, size);
  if (endsProgram([&] { positionCommand(text.data()); })) return nullptr;
  if (!positionValid) return "a position command left positionValid at 0";
  if (const char* problem = positionProblem()) return problem;
  return historyProblem();
}

// ---------------------------------------------------------------------------
// (c) Go command
// ---------------------------------------------------------------------------

const char* goInput(const uint8_t* data, size_t size) {
  std::vector<char> text = textOf(data, size);
  // White to move (the start position), then black to move.
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) positionCommand("startpos moves e2e4");
    if (endsProgram([&] { goCommand(text.data()); })) return nullptr;
    if (const char* problem = limitsProblem()) return problem;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// (d) Command sequences through the dispatcher
// ---------------------------------------------------------------------------

const char* commandsInput(const uint8_t* data, size_t size) {
  Choices in{data, size};
  int searches = 0;
  for (int n = 0; n < MAX_LINES && !in.empty(); ++n) {
    std::string line;
    PositionLine position;
    bool isPosition = false, isGo = false;
    const unsigned op = in.next() % 16;
    if (op < 5) {
      position = choosePositionLine(in);
      line = position.text;
      isPosition = position.predictable;
    } else if (op < 8) {
      if (searches == MAX_SEARCHES) continue;
      // Most searches run to their depth (at most 3 plies). The others are
      // cut short: 8 to 15 plies deep but stopped after 4096 to 32768 nodes,
      // at a periodic check inside the tree or between iterations.
      const unsigned cut = in.next();
      const bool deep = cut >= 224;
      nodeBudget = deep ? (1 + cut % 8) * 4096 : NODE_CAP;
      line = chooseGoLine(in, deep);
      isGo = true;
      ++searches;
    } else if (op == 8) {
      line = "stop";
    } else if (op == 9) {
      line = "isready";
    } else if (op == 10) {
      line = "ucinewgame";
    } else if (op == 11) {
      line = "uci";
    } else if (op == 12) {
      line = in.next() % 4 == 0 ? "quit" : "isready";
    } else {
      line = chooseFreeLine(in);
    }

    Identity root{};
    std::vector<Move> rootLegal;
    if (isGo) {
      root = identity();
      rootLegal = legalMoves();
      searchedSinceNewGame = true;
    }
    if (traceLines() && isGo)
      std::fprintf(stderr, "> %s (at most %llu nodes)\n", line.c_str(),
                   static_cast<unsigned long long>(nodeBudget));
    else if (traceLines())
      std::fprintf(stderr, "> %s\n", line.c_str());
    std::vector<char> text = textOf(line.data(), line.size());
    std::string report;
    bool reported = false;
    if (endsProgram([&] {
          if (!isGo) return dispatchCommand(text.data());
          CapturedStdout capture;
          dispatchCommand(text.data());
          report = capture.text();
          reported = capture.caught();
          if (traceLines()) std::fputs(report.c_str(), stderr);
        })) {
      if (isPosition && position.playable) return "a position line that its trial played ended the program";
      return nullptr;
    }
    if (isPosition && !position.playable) return "a position line that its trial rejected was accepted";
    if (const char* problem = positionProblem()) return problem;
    if (isPosition && !(identity() == position.expected))
      return "a position line led to another position than its moves";
    if (isGo && positionValid) {
      if (const char* problem = searchProblem(root, rootLegal)) return problem;
      if (reported)
        if (const char* problem = reportProblem(report)) return problem;
    }
  }
  return nullptr;
}

}  // namespace fuzzharness
