// Make, unmake and the null move: every incremental field against its
// definition and against the same position set up from FEN.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/board.h"
#include "tests/board_test_util.h"

using namespace boardtest;

namespace {

class MakeTest : public BoardTest {};

// Everything a make followed by an unmake must leave as it was.
struct Snapshot {
  Board b;
  PositionState* state;
  int repetition;
  PositionState record;
  static Snapshot take() { return {board, currentState, repetitionIndex, *currentState}; }
  void expectRestored() const {
    EXPECT_TRUE(sameBoard(board, b));
    EXPECT_EQ(currentState, state);
    EXPECT_EQ(repetitionIndex, repetition);
    // The null move keeps its flag copy in the record below it.
    PositionState now = *currentState;
    now.savedMaterialFlags = record.savedMaterialFlags;
    EXPECT_EQ(std::memcmp(&now, &record, sizeof record), 0);
  }
};

// The incremental fields of the current record and the board agree with
// their definitions.
void expectDerived() {
  expectBoardConsistent();
  const Derived d = derive();
  EXPECT_EQ(currentState->key, d.key);
  EXPECT_EQ(currentState->pawnKey, d.pawnKey);
  EXPECT_EQ(currentState->pst, d.pst);
  EXPECT_EQ(currentState->material & ~MATERIAL_OUT_OF_TABLE, d.material);
  EXPECT_EQ(repetitionList[repetitionIndex], currentState->key);
}

// Plays `moves` on `before` and compares the result with `after` set up from
// FEN: board, key, pawn key, material, pst, rights, ep and reversible count.
void expectMakeGives(const std::string& before, std::vector<Move> moves, const std::string& after) {
  setFen(before);
  const Snapshot start = Snapshot::take();
  for (Move m : moves) {
    if (board.side == WHITE)
      makeMoveWhite(m);
    else
      makeMoveBlack(m);
    expectDerived();
  }
  const Board made = board;
  const PositionState record = *currentState;
  EXPECT_EQ(currentState, start.state + moves.size());
  EXPECT_EQ(repetitionIndex, start.repetition + int(moves.size()));
  for (size_t i = moves.size(); i-- > 0;) {
    if (board.side == WHITE)
      unmakeMoveBlack(moves[i]);
    else
      unmakeMoveWhite(moves[i]);
  }
  start.expectRestored();

  setFen(after);
  EXPECT_TRUE(sameBoard(board, made)) << after;
  EXPECT_EQ(record.key, currentState->key) << after;
  EXPECT_EQ(record.pawnKey, currentState->pawnKey) << after;
  EXPECT_EQ(record.material, currentState->material) << after;
  EXPECT_EQ(record.pst, currentState->pst) << after;
  EXPECT_EQ(record.rok, currentState->rok) << after;
  EXPECT_EQ(record.ep, currentState->ep) << after;
  EXPECT_EQ(record.reversible, currentState->reversible) << after;
}

TEST_F(MakeTest, MovesMatchFenSetUp) {
  // Double steps: no ep without an enemy pawn beside the target.
  expectMakeGives(START_FEN, {mv(E2, E4)}, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
  expectMakeGives("4k3/3p4/8/4P3/8/8/8/4K3 b - - 7 1", {mv(D7, D5)}, "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
  expectMakeGives("4k3/8/8/8/8/8/P7/4K3 w - - 0 1", {mv(A2, A4)}, "4k3/8/8/8/P7/8/8/4K3 b - - 0 1");
  expectMakeGives("4k3/8/8/8/1p6/8/P7/4K3 w - - 0 1", {mv(A2, A4)}, "4k3/8/8/8/Pp6/8/8/4K3 b - a3 0 1");
  expectMakeGives("4k3/8/8/8/7p/8/P7/4K3 w - - 0 1", {mv(A2, A4)}, "4k3/8/8/8/P6p/8/8/4K3 b - - 0 1");
  // King moves and rook captures take rights.
  expectMakeGives("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 3 1", {mv(E1, E2)}, "r3k2r/8/8/8/8/8/4K3/R6R b kq - 4 1");
  expectMakeGives("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 3 1", {mv(H1, H8)}, "r3k2R/8/8/8/8/8/8/R3K3 b Qq - 0 1");
  expectMakeGives("r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 3 1", {mv(A8, A1)}, "4k2r/8/8/8/8/8/8/r3K2R w Kk - 0 1");
  // Castling, both sides and both wings.
  expectMakeGives("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 5 1", {mv(E1, G1, MOVE_CASTLE)},
                  "r3k2r/8/8/8/8/8/8/R4RK1 b kq - 0 1");
  expectMakeGives("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 5 1", {mv(E1, C1, MOVE_CASTLE)},
                  "r3k2r/8/8/8/8/8/8/2KR3R b kq - 0 1");
  expectMakeGives("r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 5 1", {mv(E8, G8, MOVE_CASTLE)},
                  "r4rk1/8/8/8/8/8/8/R3K2R w KQ - 0 1");
  expectMakeGives("r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 5 1", {mv(E8, C8, MOVE_CASTLE)},
                  "2kr3r/8/8/8/8/8/8/R3K2R w KQ - 0 1");
  // Promotions: bishops by square colour, with and without capture.
  expectMakeGives("4k2r/6P1/8/8/8/8/8/4K3 w k - 0 1", {mv(G7, H8, MOVE_PROMOTE_BISHOP)},
                  "4k2B/8/8/8/8/8/8/4K3 b - - 0 1");
  expectMakeGives("4k3/6P1/8/8/8/8/8/4K3 w - - 0 1", {mv(G7, G8, MOVE_PROMOTE_BISHOP)},
                  "4k1B1/8/8/8/8/8/8/4K3 b - - 0 1");
  expectMakeGives("4k3/6P1/8/8/8/8/8/4K3 w - - 0 1", {mv(G7, G8, MOVE_PROMOTE_KNIGHT)},
                  "4k1N1/8/8/8/8/8/8/4K3 b - - 0 1");
  expectMakeGives("4k3/8/8/8/8/8/1p6/R3K3 b Q - 0 1", {mv(B2, A1, MOVE_PROMOTE_ROOK)},
                  "4k3/8/8/8/8/8/8/r3K3 w - - 0 1");
  expectMakeGives("4k3/8/8/8/8/8/p7/4K3 b - - 0 1", {mv(A2, A1, MOVE_PROMOTE_BISHOP)},
                  "4k3/8/8/8/8/8/8/b3K3 w - - 0 1");
  expectMakeGives("4k3/8/8/8/8/8/p7/4K3 b - - 0 1", {mv(A2, A1, MOVE_PROMOTE_QUEEN)},
                  "4k3/8/8/8/8/8/8/q3K3 w - - 0 1");
  // En passant, both sides.
  expectMakeGives("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", {mv(E5, D6, MOVE_EN_PASSANT)},
                  "4k3/8/3P4/8/8/8/8/4K3 b - - 0 1");
  expectMakeGives("4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 1", {mv(E4, D3, MOVE_EN_PASSANT)},
                  "4k3/8/8/8/8/3p4/8/4K3 w - - 0 1");
  // A line of moves: the old ep expires, the reversible count runs on.
  expectMakeGives("4k3/3p4/8/4P3/8/8/8/4K1N1 b - - 0 1", {mv(D7, D5), mv(G1, F3), mv(E8, E7), mv(F3, G1)},
                  "8/4k3/8/3pP3/8/8/8/4K1N1 b - - 3 1");
}

TEST_F(MakeTest, RecordFieldsOfSingleMoves) {
  // d7d5 next to a white e5 pawn records d6 and its file key.
  setFen("4k3/3p4/8/4P3/8/8/8/4K3 b - - 0 1");
  uint64_t key = currentState->key;
  makeMoveBlack(mv(D7, D5));
  EXPECT_EQ(currentState->ep, D6);
  EXPECT_EQ(currentState->ep, 43);
  EXPECT_EQ(currentState->key, key ^ sideKey ^ pieceKeys[CHEpesh][D7] ^ pieceKeys[CHEpesh][D5] ^ epKeys[3]);
  EXPECT_EQ(currentState->move, mv(D7, D5));
  EXPECT_EQ(currentState->captured, 0);

  // A king move from e1 clears rights 1 and 2 and changes the pawn key.
  setFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  uint64_t pawnKey = currentState->pawnKey;
  makeMoveWhite(mv(E1, F1));
  EXPECT_EQ(currentState->rok, 12);
  EXPECT_EQ(currentState->pawnKey, pawnKey ^ castleKeys[3] ^ pieceKeys[BELkor][E1] ^ pieceKeys[BELkor][F1]);
  EXPECT_EQ(board.whiteKingSquare, F1);

  // A capture on h8 clears right 4 (and the moved rook's right 1).
  setFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  pawnKey = currentState->pawnKey;
  makeMoveWhite(mv(H1, H8));
  EXPECT_EQ(currentState->rok, 10);
  EXPECT_EQ(currentState->captured, CHElad);
  EXPECT_EQ(currentState->pawnKey, pawnKey ^ castleKeys[5]);
  EXPECT_EQ(currentState->reversible, 0);

  // Capture promotion on a dark square: BELtem.
  setFen("4k2r/6P1/8/8/8/8/8/4K3 w k - 0 1");
  makeMoveWhite(mv(G7, H8, MOVE_PROMOTE_BISHOP));
  EXPECT_EQ(board.squares[H8], BELtem);
  EXPECT_EQ(currentState->captured, CHElad);
  EXPECT_FALSE(currentState->material & MATERIAL_OUT_OF_TABLE);

  // A queen promotion with a queen on the board leaves the table.
  setFen("3rk3/P7/8/8/8/8/8/Q3K3 w - - 0 1");
  makeMoveWhite(mv(A7, A8, MOVE_PROMOTE_QUEEN));
  EXPECT_TRUE(currentState->material & MATERIAL_OUT_OF_TABLE);
  expectDerived();
  // Capturing the second queen does not clear the flag.
  makeMoveBlack(mv(D8, A8));
  EXPECT_EQ(currentState->captured, BELferz);
  EXPECT_TRUE(currentState->material & MATERIAL_OUT_OF_TABLE);
  expectDerived();
  setFen("4k3/P7/8/8/8/8/8/4K3 w - - 0 1");
  makeMoveWhite(mv(A7, A8, MOVE_PROMOTE_QUEEN));
  EXPECT_FALSE(currentState->material & MATERIAL_OUT_OF_TABLE);

  // En passant: captured stays 0, unmake puts the victim back.
  setFen("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
  const Snapshot before = Snapshot::take();
  makeMoveWhite(mv(E5, D6, MOVE_EN_PASSANT));
  EXPECT_EQ(currentState->captured, 0);
  EXPECT_EQ(board.squares[D5], 0);
  EXPECT_EQ(board.bitboards[CHEpesh], 0u);
  unmakeMoveWhite(mv(E5, D6, MOVE_EN_PASSANT));
  EXPECT_EQ(board.squares[D5], CHEpesh);
  before.expectRestored();
}

TEST_F(MakeTest, NullMove) {
  setFen("4k3/8/8/3pP3/8/8/8/4K3 w - d6 99 1");
  PositionState* root = currentState;
  root->eval = 37;
  root->positional = -12;
  root->lazyEval = 2;
  root->materialFlags = 0xFF;
  (root + 1)->materialFlags = 0xA7;  // whatever the record held
  const uint64_t key = root->key, nulls = nullNodes;
  const Snapshot before = Snapshot::take();

  makeNull();
  PositionState* st = currentState;
  EXPECT_EQ(st, root + 1);
  EXPECT_EQ(st->ep, 0);
  EXPECT_EQ(st->key, key ^ sideKey ^ epKeys[3]);
  EXPECT_EQ(st->pawnKey, root->pawnKey);
  EXPECT_EQ(st->reversible, 100);
  EXPECT_EQ(board.side, BLACK);
  EXPECT_EQ(st->eval, -42);
  EXPECT_EQ(st->positional, -12);
  EXPECT_EQ(st->lazyEval, 2);
  EXPECT_EQ(st->materialFlags, 0xA4);
  EXPECT_EQ(st->move, 0);
  EXPECT_EQ(st->whiteAttacks, root->whiteAttacks);
  EXPECT_EQ(st->blackAttacks, root->blackAttacks);
  EXPECT_EQ(st->blackKingBlockers, root->blackKingBlockers);
  EXPECT_EQ(st->whiteKingBlockers, root->whiteKingBlockers);
  EXPECT_EQ(root->savedMaterialFlags, 0xFF);
  EXPECT_EQ(nullNodes, nulls + 1);
  EXPECT_EQ(repetitionList[repetitionIndex], st->key);

  root->materialFlags = 0;  // as a search below might have left it
  unmakeNull();
  EXPECT_EQ(root->materialFlags, 0xFF);
  before.expectRestored();
}

TEST_F(MakeTest, NodeCountingAndPeriodicCheck) {
  static int calls, callArgument;
  static PositionState* stateAtCall;
  calls = 0;
  periodicCheckHook = [](int depth) {
    ++calls;
    callArgument = depth;
    stateAtCall = currentState;
  };
  setFen(START_FEN);
  const Move e2e4 = mv(E2, E4), e7e5 = mv(E7, E5);

  whiteNodes = 4095;
  blackNodes = 10;
  makeMoveWhite(e2e4);
  EXPECT_EQ(whiteNodes, 4096u);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(callArgument, 0);
  EXPECT_EQ(stateAtCall, stateStack);  // before anything changed
  makeMoveBlack(e7e5);
  EXPECT_EQ(blackNodes, 11u);
  unmakeMoveBlack(e7e5);
  unmakeMoveWhite(e2e4);

  // The dispatcher does not count and never reaches the check...
  whiteNodes = 4095;
  makeMove(e2e4);
  EXPECT_EQ(whiteNodes, 4095u);
  makeMove(e7e5);
  EXPECT_EQ(blackNodes, 11u);
  EXPECT_EQ(board.side, WHITE);
  unmakeMove(e7e5);
  EXPECT_EQ(board.side, BLACK);
  unmakeMove(e2e4);
  EXPECT_EQ(currentState, stateStack);
  // ...also when the count stands on a multiple of 4096.
  whiteNodes = 8192;
  makeMove(e2e4);
  EXPECT_EQ(whiteNodes, 8192u);
  EXPECT_EQ(calls, 1);
  unmakeMove(e2e4);
  blackNodes = 0;
  makeMove(e2e4);
  makeMove(e7e5);
  EXPECT_EQ(blackNodes, 0u);
  EXPECT_EQ(calls, 1);
  unmakeMove(e7e5);

  // Every 4096th black move runs the check too (a tree can make thousands
  // of black moves between two white ones), also before anything changed.
  PositionState* const beforeBlack = currentState;
  blackNodes = 4095;
  makeMoveBlack(e7e5);
  EXPECT_EQ(blackNodes, 4096u);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(callArgument, 0);
  EXPECT_EQ(stateAtCall, beforeBlack);
  unmakeMoveBlack(e7e5);
  unmakeMove(e2e4);
  whiteNodes = blackNodes = 0;
}

// Random games with null moves mixed in: after every make all fields match
// their definitions, after every unmake the earlier state is back.
TEST_F(MakeTest, RandomLinesKeepEveryField) {
  const char* fens[] = {
      START_FEN,
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
      "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
  };
  TestRandom r(777);
  Move list[256];
  std::vector<Snapshot> path;
  std::vector<Move> moves;
  for (int game = 0; game < 200; ++game) {
    setFen(fens[game % 5]);
    path.clear();
    moves.clear();
    for (int ply = 0; ply < 80; ++ply) {
      const int n = testMoves(list);
      if (n == 0) break;
      path.push_back(Snapshot::take());
      if (r.next() % 16 == 0) {
        makeNull();
        moves.push_back(0);
      } else {
        const Move m = list[r.next() % n];
        const bool white = board.side == WHITE;
        if (white)
          makeMoveWhite(m);
        else
          makeMoveBlack(m);
        moves.push_back(m);
        // The en-passant square exactly when an enemy pawn could take.
        const Square from = moveFrom(m), to = moveTo(m);
        const bool doubleStep = (board.squares[to] & 7) == BELpesh && (from ^ to) == 16;
        const bool takeable = epNeighbours[to] & board.bitboards[white ? CHEpesh : BELpesh];
        ASSERT_EQ(currentState->ep, doubleStep && takeable ? (from + to) / 2 : 0);
      }
      expectDerived();
      if (HasFailure()) return;
    }
    while (!moves.empty()) {
      const Move m = moves.back();
      if (m == 0)
        unmakeNull();
      else
        unmakeMove(m);
      moves.pop_back();
      path.back().expectRestored();
      path.pop_back();
      if (HasFailure()) return;
    }
  }
}

}  // namespace
