// Static exchange test: worked examples for both colours, and a cross-check
// against a swap-off played out with legal captures on the board.
#include <cstdio>
#include <cstring>
#include <map>

#include "tests/movegen_search_util.h"

namespace {

using namespace mgsearch;

struct ExchangeCase {
  const char* fen;
  const char* move;
  bool accepted;
  const char* why;
};

const ExchangeCase exchangeCases[] = {
    {"4k3/8/8/3p4/8/3P4/3N4/4K3 w - - 0 1", "d2e4", false,
     "knight onto a pawn-attacked square, even defended"},
    {"4k3/8/8/3p4/8/3P4/3N4/4K3 w - - 0 1", "d2f3", true, "knight onto an unattacked square"},
    {"4k3/8/8/3p4/8/4PP2/8/4K3 w - - 0 1", "e3e4", true, "pawn push trade: pawn takes, pawn retakes"},
    {"4k3/8/8/3p4/8/4P3/8/4K3 w - - 0 1", "e3e4", false, "pawn push onto a pawn-attacked square, undefended"},
    {"4k3/8/4pp2/8/3P4/8/8/4K3 b - - 0 1", "e6e5", true, "black pawn push trade"},
    {"k2r4/3r4/8/8/8/8/3Q4/3R3K w - - 0 1", "d2d7", true, "queen takes rook, rook behind the queen retakes"},
    {"k2r4/3r4/8/8/8/8/3Q4/7K w - - 0 1", "d2d7", false, "queen takes a defended rook with no support"},
    {"3rk3/3r4/8/8/8/8/3Q4/3R3K w - - 0 1", "d2d7", false, "the king takes last"},
    {"3r3k/3q4/8/8/8/8/3R4/K2R4 b - - 0 1", "d7d2", true, "black queen takes rook with the x-ray rook"},
    {"7k/3q4/8/8/8/8/3R4/K2R4 b - - 0 1", "d7d2", false, "black queen takes a defended rook alone"},
    {"3r3k/3q4/8/8/8/8/3R4/3RK3 b - - 0 1", "d7d2", false, "the white king takes last"},
    {"k2r4/3r4/8/8/8/8/3R4/7K w - - 0 1", "d2d7", false, "equal capture of a defended rook is not accepted"},
    {"4k3/8/2n5/1B6/8/5N2/8/4K3 w - - 0 1", "f3d4", true, "the defending knight is pinned off the line"},
    {"4k3/8/2n5/8/8/5N2/6B1/4K3 w - - 0 1", "f3d4", false, "the same knight unpinned defends"},
    {"4k3/8/8/8/8/B6K/4n3/4R3 w - - 0 1", "e1c1", false, "a man pinned by the mover defends"},
    {"4k3/8/8/8/8/B6K/4n3/4R3 w - - 0 1", "a3c1", true, "a man pinned by another man does not"},
    {"4r3/4N3/b6k/8/8/8/8/4K3 b - - 0 1", "e8c8", false, "black: a man pinned by the mover defends"},
    {"4r3/4N3/b6k/8/8/8/8/4K3 b - - 0 1", "a6c8", true, "black: a man pinned by another man does not"},
    {"5k2/8/3p4/8/8/B2N4/8/4K3 w - - 0 1", "d3c5", false, "a pinned pawn still captures along the pin line"},
    {"5k2/8/3p4/8/8/B2N4/8/4K3 w - - 0 1", "d3e5", true, "a pinned pawn does not capture off the line"},
    {"4k3/8/b2n4/8/8/3P4/8/5K2 b - - 0 1", "d6c4", false, "black: pinned pawn captures along the line"},
    {"4k3/8/b2n4/8/8/3P4/8/5K2 b - - 0 1", "d6e4", true, "black: pinned pawn does not capture off it"},
    {"8/8/4k3/2Kp4/8/8/8/3R4 w - - 0 1", "d1d5", true,
     "the defending king may not take a man the king defends"},
    {"8/8/4k3/3p4/8/8/8/K2R4 w - - 0 1", "d1d5", false, "a pawn defended by its king alone"},
    {"3r4/8/8/8/2kP4/4K3/8/8 b - - 0 1", "d8d4", true, "black: white king may not take a defended man"},
    {"k2r4/8/8/8/3P4/4K3/8/8 b - - 0 1", "d8d4", false, "black: a pawn defended by its king alone"},
    {"4r1k1/8/8/8/8/2B5/1Q6/6K1 w - - 0 1", "c3e5", true, "the queen behind the moving bishop recaptures"},
    {"4r1k1/8/8/8/8/2B5/8/6K1 w - - 0 1", "c3e5", false, "the bishop alone is lost to the rook"},
    {"3R4/k7/3r4/8/8/5N2/8/4K3 w - - 0 1", "f3d4", true, "a rook behind the capturing rook recaptures"},
    {"8/k7/3r4/8/8/5N2/8/4K3 w - - 0 1", "f3d4", false, "a knight no man of ours can ever defend"},
    {"8/k2r4/8/8/8/8/2b5/3RK3 b - - 0 1", "d7d2", false, "black: a rook no man of ours can ever defend"},
    {"k7/3r4/8/8/3R4/8/8/7K w - - 0 1", "d4d7", true, "rook takes the undefended rook that attacks it"},
    {"k7/3r4/8/8/3R4/8/8/3r3K w - - 0 1", "d4d7", false, "the same with an enemy rook behind the mover"},
    {"7K/8/8/8/2b5/8/4B3/k7 b - - 0 1", "c4e2", true,
     "black: bishop takes the undefended bishop that attacks it"},
};

class ExchangeExamples : public MovegenSearchTest, public testing::WithParamInterface<ExchangeCase> {};

TEST_P(ExchangeExamples, Outcome) {
  const ExchangeCase& c = GetParam();
  ASSERT_TRUE(setFen(c.fen));
  EXPECT_EQ(exchangeTest(mv(c.move)), c.accepted) << c.fen << " " << c.move << ": " << c.why;
}

INSTANTIATE_TEST_SUITE_P(Cases, ExchangeExamples, testing::ValuesIn(exchangeCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// ---------------------------------------------------------------------------
// The rules once more, written plainly with ray walks over the board, for an
// exact comparison with the table-driven test
// ---------------------------------------------------------------------------

constexpr int DIRECTIONS[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, -1}, {1, -1}, {-1, 1}};

bool onBoard(int f, int r) { return f >= 0 && f < 8 && r >= 0 && r < 8; }

// Squares reached from s stepping (df, dr), up to and including the first
// man of `occupied`.
Bitboard ray(Square s, int df, int dr, Bitboard occupied) {
  Bitboard b = 0;
  for (int f = fileOf(s) + df, r = rankOf(s) + dr; onBoard(f, r); f += df, r += dr) {
    b |= bit(r * 8 + f);
    if (occupied & bit(r * 8 + f)) break;
  }
  return b;
}

bool collinear(Square a, Square b, Square c) {
  const int ab_f = fileOf(b) - fileOf(a), ab_r = rankOf(b) - rankOf(a);
  const int ac_f = fileOf(c) - fileOf(a), ac_r = rankOf(c) - rankOf(a);
  const bool lineAB = ab_f == 0 || ab_r == 0 || ab_f == ab_r || ab_f == -ab_r;
  return a != b && lineAB && ab_f * ac_r == ab_r * ac_f;
}

// Both ray directions from s along the line through s and t.
Bitboard lineThrough(Square s, Square t, bool& diagonal) {
  int df = (fileOf(t) > fileOf(s)) - (fileOf(t) < fileOf(s));
  int dr = (rankOf(t) > rankOf(s)) - (rankOf(t) < rankOf(s));
  diagonal = df != 0 && dr != 0;
  return ray(s, df, dr, board.occupied) | ray(s, -df, -dr, board.occupied);
}

bool sharesLine(Square a, Square b) {
  const int df = fileOf(b) - fileOf(a), dr = rankOf(b) - rankOf(a);
  return a != b && (df == 0 || dr == 0 || df == dr || df == -dr);
}

bool plainExchangeTest(Move move) {
  const bool white = board.side == WHITE;
  const int us = white ? 0 : 8, them = white ? 8 : 0;
  const Bitboard* bb = board.bitboards;
  const Square f = moveFrom(move), t = moveTo(move);
  const Square theirKing = white ? board.blackKingSquare : board.whiteKingSquare;
  const Bitboard theirPinned = white ? currentState->blackKingBlockers : currentState->whiteKingBlockers;

  Bitboard X = 0;
  for (Square x = 0; x < 64; ++x)
    if ((theirPinned & bb[them] & bit(x)) && pinnerSquare[x] != f && !collinear(x, theirKing, t)) X |= bit(x);

  const int d = exchangeValue[board.squares[f]] - exchangeValue[board.squares[t]];
  // Squares from which a pawn of the side `them` / `us` attacks t.
  Bitboard theirPawnSquares = 0, ourPawnSquares = 0;
  const int theirStep = white ? 1 : -1;  // their pawns stand one rank beyond t
  for (int df : {-1, 1}) {
    if (onBoard(fileOf(t) + df, rankOf(t) + theirStep)) theirPawnSquares |= bit(t + 8 * theirStep + df);
    if (onBoard(fileOf(t) + df, rankOf(t) - theirStep)) ourPawnSquares |= bit(t - 8 * theirStep + df);
  }
  Bitboard knightSquares = 0, kingSquares = 0;
  for (int df = -2; df <= 2; ++df)
    for (int dr = -2; dr <= 2; ++dr) {
      if (!onBoard(fileOf(t) + df, rankOf(t) + dr)) continue;
      if (df * df + dr * dr == 5) knightSquares |= bit(t + 8 * dr + df);
      if (df * df + dr * dr <= 2 && (df || dr)) kingSquares |= bit(t + 8 * dr + df);
    }
  Bitboard diagonalFromT = 0, straightFromT = 0;
  for (int i = 0; i < 8; ++i)
    (i < 4 ? straightFromT : diagonalFromT) |= ray(t, DIRECTIONS[i][0], DIRECTIONS[i][1], board.occupied);

  const Bitboard theirPawns = bb[them + BELpesh] & ~X;
  if (d > 100 && (theirPawnSquares & theirPawns)) return false;
  Bitboard N = knightSquares & (bb[us + BELkon] | (bb[them + BELkon] & ~X));
  if (d > 325 && (N & bb[them + BELkon])) return false;
  const Bitboard D = bb[us + BELsvet] | bb[us + BELtem] | bb[us + BELferz] |
                     ((bb[them + BELsvet] | bb[them + BELtem] | bb[them + BELferz]) & ~X);
  N |= D & diagonalFromT;
  if (d > 325 && (N & (bb[them + BELsvet] | bb[them + BELtem]))) return false;
  const Bitboard R = bb[us + BELlad] | bb[us + BELferz] | ((bb[them + BELlad] | bb[them + BELferz]) & ~X);
  Bitboard A = N | (R & straightFromT) | ((bb[BELkor] | bb[CHEkor]) & kingSquares) |
               (theirPawns & theirPawnSquares) | (bb[us + BELpesh] & ourPawnSquares);
  A &= ~(bit(f) | bit(t));
  Bitboard Free = ~(bit(f) | bit(t));
  auto uncover = [&](Square s, int onlyKind) {  // 0: by the line, 1: D, 2: R
    bool diagonal;
    const Bitboard line = lineThrough(s, t, diagonal);
    const Bitboard sliders = onlyKind == 1 ? D : onlyKind == 2 ? R : (diagonal ? D : R);
    A |= line & Free & sliders;
  };
  if (sharesLine(f, t)) uncover(f, 0);

  // Removes side `side`'s cheapest attacker; returns its value or 0.
  auto take = [&](int side, int kingValue) {
    const int kinds[6] = {BELpesh, BELkon, -1, BELlad, BELferz, BELkor};
    const int values[6] = {100, 325, 325, 500, 975, kingValue};
    for (int i = 0; i < 6; ++i) {
      const Bitboard men = i == 2 ? bb[side + BELsvet] | bb[side + BELtem] : bb[side + kinds[i]];
      for (Square s = 0; s < 64; ++s) {
        if (!(A & men & bit(s))) continue;
        A &= ~bit(s);
        if (i == 2) uncover(s, 1);
        if (i == 3) uncover(s, 2);
        if (i == 4) uncover(s, 0);
        return values[i];
      }
    }
    return 0;
  };
  int b = -d;
  for (;;) {
    Free &= ~A;
    const int theirs = take(them, 12345);
    if (!theirs) return true;
    b += theirs;
    if (b < -60) return false;
    const Bitboard ours = A & bb[us];
    if (!ours) return false;
    if (ours == (ours & bb[us + BELkor]) && b > 6174) return true;
    b -= take(us, 23456);
    if (b >= -60) return true;
  }
}

// Every generated move (captures, quiet moves, in check or not) and every
// square-to-square word of the sample positions: the same answer as the
// plainly written rules.
TEST_F(MovegenSearchTest, ExchangeMatchesPlainRules) {
  int compared = 0;
  forEachSamplePosition([&](const std::string&) {
    for (Move m : pseudoLegalMoves()) {
      ++compared;
      ASSERT_EQ(exchangeTest(m), plainExchangeTest(m)) << currentFen() << " " << text(m);
    }
    // Words no generator lists here (any man onto any square but its own)
    // still follow the same rules.
    const Bitboard own = board.bitboards[board.side == WHITE ? BEL : CHE];
    for (Bitboard from = own; from; from &= from - 1)
      for (Square to = 0; to < 64; to += 3) {
        const Move m = makeMoveWord(lowestBit(from), to);
        if (to == lowestBit(from) || (own & bit(to)) || to == board.whiteKingSquare ||
            to == board.blackKingSquare)
          continue;
        ++compared;
        ASSERT_EQ(exchangeTest(m), plainExchangeTest(m)) << currentFen() << " " << text(m);
      }
  });
  EXPECT_GT(compared, 100000);
}

// The search also asks about words whose man belongs to the side not to
// move: that man is taken out of the exchange like any mover, so it does
// not count as an attacker of its own to-square.
TEST_F(MovegenSearchTest, ExchangeOfAnEnemyMansWord) {
  const struct {
    const char* fen;
    Square from, to;
    bool accepted;
  } cases[] = {
      {"r3k3/8/8/8/8/8/8/7K w - - 0 1", A8, A1, true},     // its only attacker is the mover
      {"r3k3/8/8/8/8/1n6/8/7K w - - 0 1", A8, A1, false},  // a knight attacks it as well
      {"7k/8/8/8/8/8/8/R3K3 b - - 0 1", A1, A8, true},     // black: its only attacker is the mover
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(setFen(c.fen));
    EXPECT_EQ(exchangeTest(makeMoveWord(c.from, c.to)), c.accepted) << c.fen;
  }
}

// The search asks the exchange test again after it has searched (and so
// evaluated) a child position, which rewrites pinnerSquare: the answer must
// come from the position itself.
TEST_F(MovegenSearchTest, ExchangeIgnoresStalePinners) {
  int compared = 0;
  forEachSamplePosition([&](const std::string&) {
    const std::vector<Move> moves = pseudoLegalMoves();
    std::vector<bool> fresh;
    for (Move m : moves) fresh.push_back(exchangeTest(m));
    uint8_t saved[64];
    std::memcpy(saved, pinnerSquare, sizeof saved);
    for (int round = 0; round < 2; ++round) {
      for (int s = 0; s < 64; ++s) pinnerSquare[s] = uint8_t(round == 0 ? s : 63 - s);
      for (size_t i = 0; i < moves.size(); ++i, ++compared)
        ASSERT_EQ(exchangeTest(moves[i]), fresh[i]) << currentFen() << " " << text(moves[i]);
    }
    std::memcpy(pinnerSquare, saved, sizeof saved);
  });
  EXPECT_GT(compared, 10000);
}

// ---------------------------------------------------------------------------
// Cross-check against a swap-off on the board
// ---------------------------------------------------------------------------

bool isKing(int code) { return code == BELkor || code == CHEkor; }

// Men of the side to move that attack t, cheapest kind first, rising
// squares within a kind.
std::vector<Square> attackersOf(Square t) {
  const bool white = board.side == WHITE;
  const int base = white ? 0 : 8;
  const Bitboard* bb = board.bitboards;
  const Bitboard byKind[6] = {
      bb[base + BELpesh] & (white ? blackPawnAttacks[t] : whitePawnAttacks[t]),
      bb[base + BELkon] & knightAttacks[t],
      (bb[base + BELsvet] | bb[base + BELtem]) & bishopAttacks(t),
      bb[base + BELlad] & rookAttacks(t),
      bb[base + BELferz] & queenAttacks(t),
      bb[base + BELkor] & kingAttacks[t],
  };
  std::vector<Square> squares;
  for (Bitboard b : byKind)
    for (; b; b &= b - 1) squares.push_back(lowestBit(b));
  return squares;
}

// Set by swapOff when one of its captures gives check, or leaves a man
// pinned near the target: the test does not ask whether a recapture is
// legal beyond the pins it found before the exchange.
bool checkInSwap = false, pinInSwap = false;
bool pinNearTarget(Square t);

// Best outcome for the side to move of capturing on t with its cheapest
// legal attacker, each side free to stop.
int swapOff(Square t) {
  for (Square s : attackersOf(t)) {
    const Move m = makeMoveWord(s, t);
    const int gain = exchangeValue[board.squares[t]];
    makeAndRefresh(m);
    if (moverInCheck()) {
      unmakeMove(m);
      continue;
    }
    if (sideToMoveInCheck()) checkInSwap = true;
    if (pinNearTarget(t)) pinInSwap = true;
    const int value = gain - swapOff(t);
    unmakeMove(m);
    return value > 0 ? value : 0;
  }
  return 0;
}

// The first man behind square p on the line from t through p.
int manBehind(Square p, Square t) {
  const int df = (fileOf(p) > fileOf(t)) - (fileOf(p) < fileOf(t));
  const int dr = (rankOf(p) > rankOf(t)) - (rankOf(p) < rankOf(t));
  for (int f = fileOf(p) + df, r = rankOf(p) + dr; f >= 0 && f < 8 && r >= 0 && r < 8; f += df, r += dr)
    if (board.squares[r * 8 + f]) return board.squares[r * 8 + f];
  return 0;
}

// A bishop, rook or queen that would join in after a pawn or king in front
// of it has captured on t: the test adds no x-ray behind those two.
bool sliderBehindPawnOrKing(Square t) {
  for (Square p = 0; p < 64; ++p) {
    const int code = board.squares[p];
    if (!code || lineKind[p][t] == LINE_NONE) continue;
    const bool attacksT = (isKing(code) && (kingAttacks[t] & bit(p))) ||
                          (code == BELpesh && (blackPawnAttacks[t] & bit(p))) ||
                          (code == CHEpesh && (whitePawnAttacks[t] & bit(p)));
    if (!attacksT) continue;
    const int behind = manBehind(p, t) & 7;
    const bool diagonal = lineKind[p][t] <= LINE_A1H8;
    if (behind == BELferz || (diagonal && (behind == BELsvet || behind == BELtem)) ||
        (!diagonal && behind == BELlad))
      return true;
  }
  return false;
}

// A man pinned to its own king stands on a line through t (or next to t):
// the test decides such pins once, before the exchange, and only for the
// defending side.
bool pinNearTarget(Square t) {
  const Bitboard pinned = (currentState->blackKingBlockers & board.bitboards[CHE]) |
                          (currentState->whiteKingBlockers & board.bitboards[BEL]);
  for (Bitboard b = pinned; b; b &= b - 1) {
    const Square p = lowestBit(b);
    if (lineKind[p][t] != LINE_NONE || (knightAttacks[t] & bit(p))) return true;
  }
  return false;
}

TEST_F(MovegenSearchTest, ExchangeAgreesWithSwapOffUpToTheRules) {
  std::map<std::string, int> explained;
  int compared = 0, agreed = 0;
  forEachSamplePosition([&](const std::string&) {
    if (sideToMoveInCheck()) return;
    for (Move m : pseudoLegalMoves()) {
      const Square f = moveFrom(m), t = moveTo(m);
      if (moveKind(m) != MOVE_NORMAL || rankOf(t) == 0 || rankOf(t) == 7) continue;
      const int d = exchangeValue[board.squares[f]] - exchangeValue[board.squares[t]];
      if (d <= 60) continue;  // the test is asked only about men worth more than their victim
      const bool accepted = exchangeTest(m);

      // Flags that the rules give for a different answer, taken before the move.
      const bool kingNear = (kingAttacks[t] & (board.bitboards[BELkor] | board.bitboards[CHEkor])) != 0 ||
                            isKing(board.squares[f]);
      const bool xray = sliderBehindPawnOrKing(t);
      bool pin = pinNearTarget(t);

      const int victim = exchangeValue[board.squares[t]];
      makeAndRefresh(m);
      if (moverInCheck()) {
        unmakeMove(m);
        continue;
      }
      checkInSwap = sideToMoveInCheck();
      pinInSwap = pin || pinNearTarget(t);
      const int value = victim - swapOff(t);
      pin = pinInSwap;
      unmakeMove(m);

      ++compared;
      const bool reference = value >= -60;
      if (reference == accepted) {
        ++agreed;
        continue;
      }
      std::string reasons;
      if (xray) reasons += "x-ray behind a pawn or king; ";
      if (pin) reasons += "pins decided before the exchange; ";
      if (kingNear) reasons += "king rules; ";
      if (checkInSwap) reasons += "a capture of the exchange gives check; ";
      EXPECT_FALSE(reasons.empty()) << currentFen() << " " << text(m) << ": test says " << accepted
                                    << ", swap-off value " << value;
      ++explained[reasons.empty() ? "unexplained" : reasons];
    }
  });
  std::printf("exchange cross-check: %d moves compared, %d agree\n", compared, agreed);
  for (const auto& [reasons, count] : explained) std::printf("  %5d differ: %s\n", count, reasons.c_str());
  EXPECT_GT(compared, 1000);
}

}  // namespace
