// Shared set-up for the tests of the exchange and validity tests, the check
// and gain generators and the move picker: tables built once per process,
// FEN set-up with the attack pass, move text, the suite positions and a
// colour-generic make that refreshes the attack sets.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "board/board.h"
#include "movegen/movegen.h"
#include "tests/gtest_support.h"
#include "tests/movegen_test_util.h"
#include "tests/test_support.h"

namespace mgsearch {

using testsupport::currentFen;
using testsupport::ProgramEnd;
using testsupport::setFen;
using testsupport::startEngineOnce;
using testsupport::TestRandom;
using testsupport::throwingExit;

// The move-generation fixture (tables built, the attack pass as set-up
// evaluation, exits intercepted, no periodic check, neutral history, hooks
// restored afterwards) with the gain table neutral too.
class MovegenSearchTest : public mgtest::MovegenTest {
 protected:
  void SetUp() override {
    MovegenTest::SetUp();
    clearGainTable();
  }
  void TearDown() override {
    clearGainTable();
    MovegenTest::TearDown();
  }
};

inline Square sq(const char* text) { return (text[0] - 'a') + 8 * (text[1] - '1'); }

// "e2e4" (optionally with a promotion letter) as a plain move word.
inline Move mv(const char* text, int kind = MOVE_NORMAL) {
  int k = kind;
  switch (text[4]) {
    case 'q':
      k = MOVE_PROMOTE_QUEEN;
      break;
    case 'r':
      k = MOVE_PROMOTE_ROOK;
      break;
    case 'b':
      k = MOVE_PROMOTE_BISHOP;
      break;
    case 'n':
      k = MOVE_PROMOTE_KNIGHT;
      break;
    default:
      break;
  }
  return makeMoveWord(sq(text), sq(text + 2), k);
}

inline std::string text(Move m) {
  char buf[8];
  moveText(m & MOVE_MASK, buf);
  return buf;
}

// The FEN fields of every line of a suite file.
inline std::vector<std::string> suitePositions(const char* file) {
  std::vector<std::string> fens;
  std::ifstream in(std::string(VESTRAL_TEST_DATA) + "/" + file);
  for (std::string line; std::getline(in, line);) {
    const std::string fen = line.substr(0, line.find(';'));
    if (fen.find_first_not_of(" \t\r") != std::string::npos) fens.push_back(fen);
  }
  return fens;
}

// Makes a move for the side to move and refreshes the attack sets of the
// new record; unmake takes it back.
inline void makeAndRefresh(Move m) {
  makeMove(m);
  computeAttacks();
}

// The side that just moved left its king attacked.
inline bool moverInCheck() {
  return board.side == WHITE ? currentState->blackKingCheckers != 0 : currentState->whiteKingCheckers != 0;
}

// The side to move is in check.
inline bool sideToMoveInCheck() {
  return board.side == WHITE ? currentState->whiteKingCheckers != 0 : currentState->blackKingCheckers != 0;
}

// Pseudo-legal moves of the side to move: all captures and promotions,
// then the quiet moves (low 15 bits).
inline std::vector<Move> pseudoLegalMoves() {
  static Move list[MOVE_LIST_SIZE];
  Move* end = generateCaptures(list, ~0ULL);
  end = generateQuiets(end);
  std::vector<Move> moves;
  for (Move* p = list; p != end; ++p) moves.push_back(*p & MOVE_MASK);
  return moves;
}

// Calls visit() in every position of the perft suite and the bench file and
// in the positions along a few random legal walks from each of them; the
// board is back in the starting position of the walk after each visit.
template <typename F>
void forEachSamplePosition(F visit, int walks = 3, int plies = 8) {
  std::vector<std::string> fens = suitePositions("perftsuite.epd");
  for (const std::string& f : suitePositions("bench.fen")) fens.push_back(f);
  TestRandom random(0x2545F4914F6CDD1DULL);
  for (const std::string& fen : fens) {
    if (!setFen(fen)) continue;
    visit(fen);
    for (int w = 0; w < walks; ++w) {
      std::vector<Move> played;
      for (int ply = 0; ply < plies; ++ply) {
        std::vector<Move> moves = pseudoLegalMoves();
        bool moved = false;
        while (!moves.empty() && !moved) {
          const size_t i = size_t(random.next() % moves.size());
          const Move m = moves[i];
          moves.erase(moves.begin() + long(i));
          makeAndRefresh(m);
          if (moverInCheck()) {
            unmakeMove(m);
            continue;
          }
          played.push_back(m);
          moved = true;
        }
        if (!moved) break;
        visit(fen);
      }
      for (auto it = played.rbegin(); it != played.rend(); ++it) unmakeMove(*it);
    }
  }
}

// Dispatchers on the side to move for the routines under test.
inline bool exchangeTest(Move m) { return board.side == WHITE ? exchangeTestWhite(m) : exchangeTestBlack(m); }
inline bool isValidMove(Move m) { return board.side == WHITE ? isValidMoveWhite(m) : isValidMoveBlack(m); }
inline Move* generateChecks(Move* l, Bitboard leaveOut) {
  return board.side == WHITE ? generateChecksWhite(l, leaveOut) : generateChecksBlack(l, leaveOut);
}
inline Move* generateGainMoves(Move* l, int threshold) {
  return board.side == WHITE ? generateGainMovesWhite(l, threshold) : generateGainMovesBlack(l, threshold);
}
inline Move nextMove(MovePicker& p) { return board.side == WHITE ? nextMoveWhite(p) : nextMoveBlack(p); }
inline Bitboard enemyMen() { return board.bitboards[board.side == WHITE ? CHE : BEL]; }

}  // namespace mgsearch
