// Material table: values, draw scales, multipliers and flags of named
// endings, colour symmetry over the whole table, and the direct count.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "eval/eval.h"
#include "tests/test_support.h"

namespace {

// Index of a signature written "white/black" with Q queen, R rook, B light
// bishop, b dark bishop, N knight, p pawn.
int indexOf(const std::string& signature) {
  const size_t slash = signature.find('/');
  const std::string sides[2] = {signature.substr(0, slash), signature.substr(slash + 1)};
  // Weights: queens, rooks, light bishops, dark bishops, knights, pawns.
  const int weights[2][6] = {{1, 4, 36, 72, 576, 5184}, {2, 12, 144, 288, 1728, 46656}};
  int index = 0;
  for (int c = 0; c < 2; c++)
    for (char ch : sides[c]) {
      const char* kinds = "QRBbNp";
      const char* k = std::strchr(kinds, ch);
      EXPECT_NE(k, nullptr) << signature;
      if (k) index += weights[c][k - kinds];
    }
  return index;
}

const MaterialEntry& entryOf(const std::string& signature) {
  testsupport::startEngineOnce();
  return MaterialTable[indexOf(signature)];
}

TEST(EvalTablesMaterial, NamedEndings) {
  struct Case {
    const char* signature;
    int value, multiplier, flags;
  };
  const Case cases[] = {
      {"QRRBbNNpppppppp/QRRBbNNpppppppp", 0, 128, 0x03},
      {"R/", 591, 128, 0x02},
      {"NN/", 0, 128, 0x02},
      {"NN/p", 156, 128, 0x02},
      {"B/p", 0, 128, 0x22},
      {"b/p", 0, 128, 0x22},
      {"BN/", 673, 128, 0x82},
      {"p/", 125, 184, 0x1C},
      {"/p", -125, 184, 0x1C},
      {"R/B", 24, 128, 0x43},
      {"R/N", 54, 128, 0x43},
      {"Q/R", 322, 128, 0x03},
      {"Bb/N", 342, 128, 0x43},
      {"Rp/R", 89, 98, 0x0B},
      {"Bp/b", 36, 52, 0x63},
      {"Bpp/b", 242, 56, 0x63},
  };
  for (const Case& c : cases) {
    const MaterialEntry& e = entryOf(c.signature);
    EXPECT_EQ(e.value, c.value) << c.signature;
    EXPECT_EQ(e.multiplier, c.multiplier) << c.signature;
    EXPECT_EQ(e.flags, c.flags) << c.signature;
  }
  EXPECT_EQ(indexOf("QRRBbNNpppppppp/QRRBbNNpppppppp"), 419903);
  EXPECT_EQ(indexOf("R/"), 4);
}

// Draw scales of the thin endings: value = interpolated balance × scale / 10.
TEST(EvalTablesMaterial, DrawScales) {
  struct Case {
    const char* signature;
    int value;
  };
  const Case cases[] = {
      {"RN/R", 30},        // 303 x 1 / 10
      {"BbN/R", 317},      // 453 x 7 / 10
      {"BNN/R", 75},       // 376 x 2 / 10
      {"BbN/NN", 166},     // 416 x 4 / 10
      {"BbN/BN", 78},      // 390 x 2 / 10
      {"BbN/RN", 28},      // 143 x 2 / 10
      {"RB/NN", 174},      // 291 x 6 / 10
      {"RB/bN", 185},      // 265 x 7 / 10
      {"RB/BN", 53},       // 265 x 2 / 10
      {"RB/RN", 5},        // 25 x 2 / 10
      {"Q/NN", 85},        // 425 x 2 / 10
      {"Q/BN", 320},       // 400 x 8 / 10
      {"Q/Bb", 227},       // 325 x 7 / 10
      {"Q/RB", 13},        // 136 x 1 / 10
      {"RR/BN", 317},      // 453 x 7 / 10
      {"RR/RN", 42},       // 212 x 2 / 10
      {"RR/R", 513},       // 513 x 10 / 10
      {"RBN/RN", 96},      // 323 x 3 / 10
      {"RBN/BbN", 37},     // 185 x 2 / 10
      {"RBN/Q", 32},       // 160 x 2 / 10
      {"BbNN/RN", 176},    // 440 x 4 / 10
      {"BbNN/BbN", 60},    // 303 x 2 / 10
      {"BbNN/Q", 221},     // 277 x 8 / 10
      {"BbNN/RR", 22},     // 226 x 1 / 10
      {"QB/RR", 187},      // 268 x 7 / 10
      {"QN/RR", 72},       // 243 x 3 / 10
      {"QB/RN", 478},      // 478 x 10 / 10
      {"QB/RBN", 31},      // 157 x 2 / 10
      {"RBbN/RR", 333},    // 476 x 7 / 10
      {"RBbN/RBN", 110},   // 367 x 3 / 10
      {"RBbN/Q", 472},     // 525 x 9 / 10
      {"RBbN/BbNN", 25},   // 252 x 1 / 10
      {"RBbN/RRN", 36},    // 184 x 2 / 10
      {"RRB/Q", 290},      // 363 x 8 / 10
      {"RRN/Q", 236},      // 338 x 7 / 10
      {"RRN/RBN", 36},     // 181 x 2 / 10
      {"RRB/BbNN", 9},     // 90 x 1 / 10
      {"RRN/RR", 87},      // 290 x 3 / 10
      {"RRN/RRB", -2},     // -25 x 1 / 10
      {"QR/BbNN", 47},     // 237 x 2 / 10
      {"QR/RBN", 211},     // 353 x 6 / 10
      {"QR/RR", 138},      // 463 x 3 / 10
      {"QR/Q", 508},       // 508 x 10 / 10
      {"QR/QN", 21},       // 218 x 1 / 10
      {"QBN/BbNN", 165},   // 330 x 5 / 10
      {"QBN/RRN", 53},     // 266 x 2 / 10
      {"QBN/RBbN", 8},     // 82 x 1 / 10
      {"QBN/QN", 62},      // 311 x 2 / 10
      {"QBN/QR", 9},       // 93 x 1 / 10
      {"RBbNN/RRN", 141},  // 473 x 3 / 10
      {"RBbNN/RBbN", 58},  // 290 x 2 / 10
      {"RBbNN/QN", 468},   // 520 x 9 / 10
      {"RBbNN/QR", 118},   // 297 x 4 / 10
      {"RBbNN/QBN", 41},   // 205 x 2 / 10
      {"RBbNN/RRBN", 16},  // 160 x 1 / 10
      {"RRBN/RBbN", 12},   // 128 x 1 / 10
      {"RRBN/RRN", 62},    // 311 x 2 / 10
      {"RRBN/QN", 249},    // 357 x 7 / 10
      {"RRBN/QR", 13},     // 136 x 1 / 10
      {"QRR/Q", 875},      // 973 x 9 / 10
      {"QRR/QRN", 37},     // 186 x 2 / 10
      {"QRB/QR", 121},     // 304 x 4 / 10
      {"QRBN/QRN", 120},   // 300 x 4 / 10
      {"QRRN/QRBN", 31},   // 155 x 2 / 10
      {"QRR/QBN", 260},    // 372 x 7 / 10
      {"QRRN/QRRb", -2},   // -22 x 1 / 10
      {"Np/b", 29},        // 97 x 3 / 10
      {"Rp/N", 270},       // 386 x 7 / 10
      {"NNp/b", 125},      // 419 x 3 / 10
      {"NNp/bp", 149},     // 299 x 5 / 10
      {"Np/bp", -7},       // -24 x 3 / 10
      {"Rp/NN", 28},       // 70 x 4 / 10
      {"Rp/BN", 17},       // 43 x 4 / 10
      {"RNp/NN", 381},     // 381 x 10 / 10
      {"Qp/Q", 73},        // 105 x 7 / 10
      {"Qp/RR", 28},       // 56 x 5 / 10
      {"Qp/RBN", -10},     // -53 x 2 / 10
      {"QRp/QR", 47},      // 94 x 5 / 10
      {"QRp/RR", 561},     // 561 x 10 / 10
      {"Bp/", 478},        // 478 x 10 / 10
      {"N/", 0},           // 326 x 0 / 10
      {"B/pp", 0},         // 109 x 0 / 10
      {"RN/", 900},        // 900 x 10 / 10
      {"R/BN", -7},        // -70 x 1 / 10
      {"Bb/B", 40},        // 400 x 1 / 10
      {"R/pp", 352},       // 352 x 10 / 10
  };
  for (const Case& c : cases) EXPECT_EQ(entryOf(c.signature).value, c.value) << c.signature;
}

TEST(EvalTablesMaterial, MultipliersAndFlags) {
  struct Case {
    const char* signature;
    int multiplier, flags;
  };
  const Case cases[] = {
      {"Np/Npp", 130, 0x63}, {"Qppp/Qp", 115, 0x07}, {"Rpp/R", 100, 0x0B}, {"Bpp/Bp", 124, 0x63},
      {"bppp/Bp", 60, 0x63}, {"ppp/pp", 168, 0x00},  {"/", 192, 0x00},     {"RBp/Rb", 113, 0x03},
      {"RB/RB", 128, 0x03},  {"N/B", 128, 0x63},     {"NN/N", 128, 0x43},  {"QR/QR", 128, 0x03},
      {"QN/Q", 128, 0x03},   {"/BN", 128, 0x81},     {"BNp/", 128, 0x02},  {"BN/p", 128, 0x02},
      {"Q/", 128, 0x02},     {"/b", 128, 0x41},      {"Rp/Np", 128, 0x43}, {"pppppppp/", 128, 0x00},
  };
  for (const Case& c : cases) {
    const MaterialEntry& e = entryOf(c.signature);
    EXPECT_EQ(e.multiplier, c.multiplier) << c.signature;
    EXPECT_EQ(e.flags, c.flags) << c.signature;
  }
}

// Exchanging the colours negates the value, keeps the multiplier and swaps
// the per-colour flags, for every entry of the table.
TEST(EvalTablesMaterial, ColourSymmetry) {
  testsupport::startEngineOnce();
  auto swapFlags = [](int f) {
    return (f & (ENDING_KIND | BISHOP_KNIGHT_MATE)) | ((f & BLACK_HAS_PIECES) << 1) |
           ((f & WHITE_HAS_PIECES) >> 1) | ((f & WHITE_LONE_MINOR) << 1) | ((f & BLACK_LONE_MINOR) >> 1);
  };
  int failures = 0;
  for (int index = 0; index < MATERIAL_TABLE_SIZE && failures < 5; index++) {
    int rest = index;
    const int wq = rest % 2, bq = rest / 2 % 2;
    rest /= 4;
    const int wr = rest % 3, br = rest / 3 % 3;
    rest /= 9;
    const int wl = rest % 2, wd = rest / 2 % 2, bl = rest / 4 % 2, bd = rest / 8 % 2;
    rest /= 16;
    const int wn = rest % 3, bn = rest / 3 % 3;
    rest /= 9;
    const int wp = rest % 9, bp = rest / 9;
    const int mirror = bq + 2 * wq + 4 * br + 12 * wr + 36 * bl + 72 * bd + 144 * wl + 288 * wd + 576 * bn +
                       1728 * wn + 5184 * bp + 46656 * wp;
    const MaterialEntry& a = MaterialTable[index];
    const MaterialEntry& b = MaterialTable[mirror];
    if (a.value != -b.value || a.multiplier != b.multiplier || a.flags != swapFlags(b.flags)) {
      ADD_FAILURE() << "index " << index << " against " << mirror;
      failures++;
    }
  }
}

TEST(EvalTablesMaterial, DirectCount) {
  const Board saved = board;
  std::memset(&board, 0, sizeof board);
  auto place = [](int code, std::initializer_list<Square> squares) {
    for (Square s : squares) board.bitboards[code] |= bit(s);
  };
  // Two white queens and the bishop pair against a rook, a knight and more pawns.
  place(BELferz, {D1, E2});
  place(BELsvet, {F1});
  place(BELtem, {C1});
  place(BELpesh, {A2, B2, C2});
  place(CHElad, {A8});
  place(CHEkon, {B8});
  place(CHEpesh, {A7, B7, C7, D7, E7});
  EXPECT_EQ(countMaterial(), 100 * (3 - 5) + 325 * (2 - 1) + 500 * (0 - 1) + 975 * 2 + 50);
  // A black bishop pair counts against white; two bishops of one colour do not.
  place(CHEsvet, {C8});
  place(CHEtem, {F8});
  place(BELsvet, {H3});
  EXPECT_EQ(countMaterial(), 100 * (3 - 5) + 325 * (3 - 3) + 500 * (0 - 1) + 975 * 2 + 50 - 50);
  board.bitboards[BELtem] = 0;
  EXPECT_EQ(countMaterial(), 100 * (3 - 5) + 325 * (2 - 3) + 500 * (0 - 1) + 975 * 2 - 50);
  board = saved;
}

}  // namespace
