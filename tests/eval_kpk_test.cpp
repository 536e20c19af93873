// King and pawn against king: the bitbases against an independent solver
// (repeated forward passes over the whole ending on file/rank coordinates
// until nothing changes), and the classic won and drawn positions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "eval/eval.h"
#include "tests/test_support.h"

namespace {

bool lookup(const uint8_t* table, Square strong, Square weak, Square pawn) {
  return (table[strong * 384 + weak * 6 + rankOf(pawn) - 1] >> fileOf(pawn)) & 1;
}

// ---- The reference solver ----

struct Sq {
  int f, r;
};
Sq at(Square s) { return {s & 7, s >> 3}; }
bool onBoard(int f, int r) { return f >= 0 && f < 8 && r >= 0 && r < 8; }
int distance(Square a, Square b) {
  return std::max(std::abs(at(a).f - at(b).f), std::abs(at(a).r - at(b).r));
}
bool pawnAttacks(Square pawn, Square s) {
  return at(s).r == at(pawn).r + 1 && std::abs(at(s).f - at(pawn).f) == 1;
}

// The squares a king on s may step to (board edges respected).
std::vector<Square> kingSteps(Square s) {
  std::vector<Square> out;
  for (int df = -1; df <= 1; df++)
    for (int dr = -1; dr <= 1; dr++)
      if ((df || dr) && onBoard(at(s).f + df, at(s).r + dr)) out.push_back(8 * (at(s).r + dr) + at(s).f + df);
  return out;
}

// Does a rook (or queen) on q attack s, with the strong king on k blocking?
bool sliderHits(Square q, Square s, Square k, bool queen) {
  const int df = at(s).f - at(q).f, dr = at(s).r - at(q).r;
  if (!df && !dr) return false;
  const bool straight = !df || !dr, diagonal = std::abs(df) == std::abs(dr);
  if (!straight && !(queen && diagonal)) return false;
  const int sf = (df > 0) - (df < 0), sr = (dr > 0) - (dr < 0);
  for (int f = at(q).f + sf, r = at(q).r + sr; !(f == at(s).f && r == at(s).r); f += sf, r += sr)
    if (8 * r + f == k) return false;
  return true;
}

// After promotion on q with the defender to move: the defender draws by
// taking the piece or by stalemate; otherwise the piece wins (mate included).
bool promotedPieceWins(Square strong, Square weak, Square q, bool queen) {
  bool anyMove = false;
  for (Square to : kingSteps(weak)) {
    if (distance(to, strong) <= 1) continue;
    if (to == q) return false;  // the undefended piece is taken
    if (sliderHits(q, to, strong, queen)) continue;
    anyMove = true;
  }
  return anyMove || sliderHits(q, weak, strong, queen);
}

struct Reference {
  // [strong][weak][pawn], 1 = won.
  std::vector<uint8_t> pawnToMove = std::vector<uint8_t>(64 * 64 * 64), defenderToMove = pawnToMove;
  static int idx(Square s, Square w, Square p) { return (s * 64 + w) * 64 + p; }

  static bool legal(Square s, Square w, Square p) {
    return s != w && s != p && w != p && distance(s, w) > 1 && p >= 8 && p < 56;
  }

  // One pass with the pawn side to move; true if something changed.
  bool passPawnSide() {
    bool changed = false;
    for (Square s = 0; s < 64; s++)
      for (Square w = 0; w < 64; w++)
        for (Square p = 8; p < 56; p++) {
          if (!legal(s, w, p) || pawnAttacks(p, w) || pawnToMove[idx(s, w, p)]) continue;
          bool win = false;
          for (Square to : kingSteps(s))
            if (to != p && distance(to, w) > 1 && defenderToMove[idx(to, w, p)]) win = true;
          const Square up = p + 8;
          if (up != s && up != w) {
            if (up >= 56)
              win = win || promotedPieceWins(s, w, up, true) || promotedPieceWins(s, w, up, false);
            else if (defenderToMove[idx(s, w, up)])
              win = true;
            if (p < 16 && up + 8 != s && up + 8 != w && defenderToMove[idx(s, w, up + 8)]) win = true;
          }
          if (win) pawnToMove[idx(s, w, p)] = 1, changed = true;
        }
    return changed;
  }

  // One pass with the defender to move.
  bool passDefender() {
    bool changed = false;
    for (Square s = 0; s < 64; s++)
      for (Square w = 0; w < 64; w++)
        for (Square p = 8; p < 56; p++) {
          if (!legal(s, w, p) || defenderToMove[idx(s, w, p)]) continue;
          bool anyMove = false, allLose = true;
          for (Square to : kingSteps(w)) {
            if (distance(to, s) <= 1 || pawnAttacks(p, to)) continue;
            anyMove = true;
            if (to == p || !pawnToMove[idx(s, to, p)]) allLose = false;
          }
          const bool win = anyMove ? allLose : pawnAttacks(p, w);  // no move: mate or stalemate
          if (win) defenderToMove[idx(s, w, p)] = 1, changed = true;
        }
    return changed;
  }

  Reference() {
    bool changed = true;
    while (changed) {
      changed = passPawnSide();
      changed = passDefender() || changed;
    }
  }
};

TEST(EvalTablesKpk, MatchesReferenceSolver) {
  testsupport::startEngineOnce();
  const Reference ref;
  int mismatches = 0, wins[2] = {0, 0};
  for (Square s = 0; s < 64; s++)
    for (Square w = 0; w < 64; w++)
      for (Square p = 8; p < 56; p++) {
        if (!Reference::legal(s, w, p)) continue;
        const int i = Reference::idx(s, w, p);
        if (!pawnAttacks(p, w)) {
          const bool got = lookup(kpkPawnToMove, s, w, p);
          wins[0] += got;
          if (got != bool(ref.pawnToMove[i]) && ++mismatches < 10)
            ADD_FAILURE() << "pawn side to move " << s << " " << w << " " << p;
        }
        const bool got = lookup(kpkDefenderToMove, s, w, p);
        wins[1] += got;
        if (got != bool(ref.defenderToMove[i]) && ++mismatches < 10)
          ADD_FAILURE() << "defender to move " << s << " " << w << " " << p;
      }
  EXPECT_EQ(mismatches, 0);
  // Most of the ending is won, and much of it is not.
  EXPECT_GT(wins[0], 100000);
  EXPECT_LT(wins[0], 196608);
  EXPECT_GT(wins[1], 50000);
  EXPECT_LT(wins[1], wins[0]);
}

TEST(EvalTablesKpk, ClassicPositions) {
  testsupport::startEngineOnce();
  // The defending king in front of a rook pawn holds, whoever moves.
  for (Square s = 0; s < 64; s++)
    for (int r = 1; r <= 6; r++)
      for (Square corner : {A8, H8}) {
        const Square p = 8 * r + fileOf(corner);
        if (s == p || distance(s, corner) <= 1) continue;
        EXPECT_FALSE(lookup(kpkDefenderToMove, s, corner, p)) << s << " " << p;
        if (!pawnAttacks(p, corner)) {
          EXPECT_FALSE(lookup(kpkPawnToMove, s, corner, p)) << s << " " << p;
        }
      }
  // The king on the sixth rank in front of its (non-rook) pawn wins against
  // a king on the back rank, whoever moves.
  for (int f = 1; f <= 6; f++)
    for (int r = 1; r <= 4; r++)
      for (int wf = 0; wf < 8; wf++) {
        const Square s = 40 + f, p = 8 * r + f, w = 56 + wf;
        if (distance(s, w) <= 1) continue;
        EXPECT_TRUE(lookup(kpkPawnToMove, s, w, p)) << s << " " << w << " " << p;
        EXPECT_TRUE(lookup(kpkDefenderToMove, s, w, p)) << s << " " << w << " " << p;
      }
  // Opposition: Ke5, Pe4 against Ke7 is drawn with the pawn side to move and
  // won with the defender to move; the pawn on the second rank behind its
  // king wins only with the pawn side to move.
  EXPECT_FALSE(lookup(kpkPawnToMove, E5, E7, E4));
  EXPECT_TRUE(lookup(kpkDefenderToMove, E5, E7, E4));
  EXPECT_TRUE(lookup(kpkPawnToMove, E1, E8, E2));
  EXPECT_FALSE(lookup(kpkDefenderToMove, E1, E8, E2));
  // Kc6, Pc7 against Ka7: promoting to a queen stalemates, to a rook wins.
  EXPECT_TRUE(lookup(kpkPawnToMove, C6, A7, C7));
  // The pawn falls: defender to move beside an unprotected pawn.
  EXPECT_FALSE(lookup(kpkDefenderToMove, H1, D5, E4));
}

}  // namespace
