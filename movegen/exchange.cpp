// vestral — static exchange test.
//
// Decides on bitboards, without making any move, whether a move loses more
// than 60 centipawns on its to-square once both sides have captured there,
// cheapest man first. Men behind an attacker on the same line join the
// exchange when the attacker in front of them has captured (x-rays, read
// from the line tables with the target's own six-bit line index). Enemy
// men pinned to their king take no part unless they may capture along the
// pin line or the mover is their pinner.
#include "movegen/movegen.h"

const int exchangeValue[16] = {
    0, 100, 325, 12345678, 325, 325, 500, 975,  // white codes (slot 0 unused)
    0, 100, 325, 12345678, 325, 325, 500, 975,  // black codes (slot 8 unused)
};

namespace {

// What each man is worth as a capturer inside the exchange. A king that
// captures as the defending side's last man counts 12345; the moving side's
// king counts 23456 (it may only recapture on an undefended square).
constexpr int SWAP_PAWN = 100, SWAP_KNIGHT = 325, SWAP_BISHOP = 325, SWAP_ROOK = 500, SWAP_QUEEN = 975;
constexpr int SWAP_DEFENDING_KING = 12345, SWAP_MOVING_KING = 23456;
// A balance above this after the moving side's turn means the defenders'
// last capture was made by their king onto a defended square.
constexpr int KING_CAPTURE_BALANCE = 6174;
// The loss a move may accept.
constexpr int EXCHANGE_MARGIN = 60;

// Attacks from square s along the line of the given kind, over the current
// occupancy seen through the six-bit index of t's line. Since s lies on
// that line, t's index serves for s as well.
inline Bitboard lineAttacksThrough(int kind, Square s, Square t) {
  switch (kind) {
    case LINE_A8H1:
      return a8h1Attacks[s][lineIndex(board.occupiedA8H1, controlA8H1[t])];
    case LINE_A1H8:
      return a1h8Attacks[s][lineIndex(board.occupiedA1H8, controlA1H8[t])];
    case LINE_RANK:
      return rankAttacks[s][lineIndex(board.occupied, controlRank[t])];
    case LINE_FILE:
      return fileAttacks[s][lineIndex(board.occupiedFiles, controlFiles[t])];
    default:
      return 0;
  }
}

inline bool isDiagonal(int kind) { return kind == LINE_A8H1 || kind == LINE_A1H8; }

// The men of the exchange on both sides and what a removed slider uncovers.
struct Exchange {
  Square t;
  Bitboard attackers;  // A: men still able to capture on t
  Bitboard free;       // squares that may still hold an uncovered man
  Bitboard diagonal;   // D: bishops and queens taking part
  Bitboard straight;   // R: rooks and queens taking part

  // Adds the man behind square s on its line toward t, if it can capture
  // along that line.
  void uncover(Square s, Bitboard sliders) {
    attackers |= lineAttacksThrough(lineKind[s][t], s, t) & free & sliders;
  }
  void uncoverByLine(Square s) {
    const int kind = lineKind[s][t];
    attackers |= lineAttacksThrough(kind, s, t) & free & (isDiagonal(kind) ? diagonal : straight);
  }
};

// Takes the cheapest attacker of side S (colour traits) out of the
// exchange, uncovering the slider behind it. Returns its swap value, or 0
// when the side has no attacker left. kingValue is what its king is worth.
template <int S>
inline int takeCheapest(Exchange& x, int kingValue) {
  using T = Colour<S>;
  const Bitboard* bb = board.bitboards;
  Bitboard m;
  if ((m = x.attackers & bb[T::PAWN])) {
    x.attackers ^= m & (0 - m);
    return SWAP_PAWN;
  }
  if ((m = x.attackers & bb[T::KNIGHT])) {
    x.attackers ^= m & (0 - m);
    return SWAP_KNIGHT;
  }
  if ((m = x.attackers & (bb[T::LIGHT_BISHOP] | bb[T::DARK_BISHOP]))) {
    const Square s = lowestBit(m);
    x.attackers ^= bit(s);
    x.uncover(s, x.diagonal);
    return SWAP_BISHOP;
  }
  if ((m = x.attackers & bb[T::ROOK])) {
    const Square s = lowestBit(m);
    x.attackers ^= bit(s);
    x.uncover(s, x.straight);
    return SWAP_ROOK;
  }
  if ((m = x.attackers & bb[T::QUEEN])) {
    const Square s = lowestBit(m);
    x.attackers ^= bit(s);
    x.uncoverByLine(s);
    return SWAP_QUEEN;
  }
  if ((m = x.attackers & bb[T::KING])) {
    x.attackers ^= m;
    return kingValue;
  }
  return 0;
}

}  // namespace

namespace twin {

// Steps 1 to 6 of the exchange test below, for a move from f to t that the
// quick decisions of its step 0 left open: the full exchange. Out of line,
// so that the quick decisions, which settle most moves, need none of the
// registers this part saves and restores.
template <int C>
[[gnu::noinline]] bool exchangeSequence(Square f, Square t) {
  using T = Colour<C>;
  constexpr int O = T::OPP;
  const Bitboard* bb = board.bitboards;
  const Square enemyKing = board.*T::enemyKingSquare;

  // Step 1. Enemy men pinned to their king, unless the mover is the pinner
  // or the pinned man could capture on t along the pin line. The pinner is
  // the first man beyond x on the line from the king through x; it is read
  // from the board, since pinnerSquare may hold a child node's pins once
  // the search has evaluated below this position.
  Bitboard excluded = 0;
  for (Bitboard pinned = (currentState->*T::enemyKingBlockers) & bb[T::ENEMY]; pinned; pinned &= pinned - 1) {
    const Square x = lowestBit(pinned);
    const int pinLine = lineKind[x][enemyKing];
    const bool moverIsPinner = (lineAttacksThrough(pinLine, x, x) & bit(f)) != 0;
    if (!moverIsPinner && lineKind[t][x] != pinLine) excluded |= bit(x);
  }
  const Bitboard allowed = ~excluded;

  // Step 2. The mover's value less the victim's: what the move loses if
  // the mover is taken at once.
  const int d = exchangeValue[board.squares[f]] - exchangeValue[board.squares[t]];

  // Step 3. Early rejections by a cheap enemy attacker.
  const Bitboard enemyPawns = bb[T::E_PAWN] & allowed;
  if (d > 100 && ((*T::pawnAttacks)[t] & enemyPawns)) return false;
  const Bitboard enemyBishops = bb[T::E_LIGHT_BISHOP] | bb[T::E_DARK_BISHOP];
  Bitboard near = knightAttacks[t] & (bb[T::KNIGHT] | (bb[T::E_KNIGHT] & allowed));
  if (d > 325 && (near & bb[T::E_KNIGHT])) return false;
  Exchange x;
  x.t = t;
  x.diagonal =
      bb[T::LIGHT_BISHOP] | bb[T::DARK_BISHOP] | bb[T::QUEEN] | ((enemyBishops | bb[T::E_QUEEN]) & allowed);
  near |= x.diagonal & bishopAttacks(t);
  if (d > 325 && (near & enemyBishops)) return false;

  // Step 4. All direct attackers of t.
  x.straight = bb[T::ROOK] | bb[T::QUEEN] | ((bb[T::E_ROOK] | bb[T::E_QUEEN]) & allowed);
  const Bitboard moverAndTarget = bit(f) | bit(t);
  x.attackers = (near | (x.straight & rookAttacks(t)) | ((bb[T::KING] | bb[T::E_KING]) & kingAttacks[t]) |
                 (enemyPawns & (*T::pawnAttacks)[t]) | (bb[T::PAWN] & (*T::enemyPawnAttacks)[t])) &
                ~moverAndTarget;
  x.free = ~moverAndTarget;

  // Step 5. The slider behind the mover.
  if (lineKind[f][t] != LINE_NONE) x.uncoverByLine(f);

  // Step 6. Capture in turn, cheapest first; b is the moving side's balance
  // if the man now on t is lost.
  int b = -d;
  for (;;) {
    x.free &= ~x.attackers;
    const int taken = takeCheapest<O>(x, SWAP_DEFENDING_KING);
    if (taken == 0) return true;
    b += taken;
    if (b < -EXCHANGE_MARGIN) return false;
    const Bitboard own = x.attackers & bb[T::OWN];
    if (own == 0) return false;
    if ((own & ~bb[T::KING]) == 0 && b > KING_CAPTURE_BALANCE) return true;
    b -= takeCheapest<C>(x, SWAP_MOVING_KING);
    if (b >= -EXCHANGE_MARGIN) return true;
  }
}

// Accepts the move unless it loses more than 60 centipawns on its
// to-square. Needs the blocker sets of the position.
template <int C>
bool exchangeTest(Move move) {
  using T = Colour<C>;
  const Bitboard* bb = board.bitboards;
  const Square f = moveFrom(move), t = moveTo(move);

  // Step 0. Neither square attacked by an enemy man: then no enemy man
  // takes part (one beyond t would attack t, one uncovered behind the mover
  // would attack f), and the exchange would end at its first capture.
  if (!((currentState->*T::enemyAttacks) & (bit(f) | bit(t)))) return true;
  // The same when only f is attacked and neither man nearest to f on the
  // line through f and t is an enemy man moving along such lines: none can
  // be uncovered behind the mover (a knight's move has no such line). The
  // man on t does not count: it is taken, never uncovered (a capture of
  // the slider that attacks f).
  if (!((currentState->*T::enemyAttacks) & bit(t))) {
    const int line = lineKind[f][t];
    if (line == LINE_NONE) return true;
    const Bitboard sliders =
        bb[T::E_QUEEN] | (isDiagonal(line) ? bb[T::E_LIGHT_BISHOP] | bb[T::E_DARK_BISHOP] : bb[T::E_ROOK]);
    if (!(lineAttacksThrough(line, f, t) & sliders & ~bit(t))) return true;
  }

  // Step 0b. Our man moves to a square an enemy man attacks, no pin holds
  // the enemy back, and no other man of ours could ever capture on t (none
  // attacks it directly, and no bishop, rook or queen stands on a line of
  // t, where it could be uncovered): the enemy captures and we cannot
  // answer, which rejects the move whatever the first capture wins. (The
  // search also asks about the opponent's words; their man could be the
  // only attacker of t, and it is no attacker once it moves.)
  const Bitboard others = bb[T::OWN] & ~bit(f);
  if ((bb[T::OWN] & bit(f)) && ((currentState->*T::enemyAttacks) & bit(t)) &&
      !((currentState->*T::enemyKingBlockers) & bb[T::ENEMY]) &&
      !(others & ((knightAttacks[t] & bb[T::KNIGHT]) | (kingAttacks[t] & bb[T::KING]) |
                  ((*T::enemyPawnAttacks)[t] & bb[T::PAWN]) |
                  (bishopLines[t] & (bb[T::LIGHT_BISHOP] | bb[T::DARK_BISHOP] | bb[T::QUEEN])) |
                  (rookLines[t] & (bb[T::ROOK] | bb[T::QUEEN])))))
    return false;

  return exchangeSequence<C>(f, t);
}

template bool exchangeTest<WHITE>(Move);
template bool exchangeTest<BLACK>(Move);

}  // namespace twin
