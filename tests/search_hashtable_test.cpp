// Transposition table and PV hash: geometry, ageing, replacement and every
// store rule, checked on one bucket whose four entries each case sets up.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "search/search.h"
#include "tests/test_support.h"

namespace {

constexpr uint32_t KH = 0xCAFE1234u;  // keyHigh of the key under test
// A keyHigh that differs from KH, so entries carrying it belong to other keys and can be evicted
// but never refreshed by a store for KEY.
constexpr uint32_t OTHER = 0x0BADF00Du;
// The upper half is what an entry keeps as keyHigh; the lower half selects the bucket, here the
// one starting at index 0x12345C, as the mask 0x3FFFFC leaves that value unchanged.
constexpr uint64_t KEY = (uint64_t(KH) << 32) | 0x0012345Cu;  // bits 0..1 clear

// A bucket written as {keyHigh, flags, age, upperDepth, lowerDepth, move,
// lowerValue, spare, upperValue} per entry.
using Bucket = std::array<HashEntry, 4>;

// Compares the raw bytes, so the spare field counts as well. This relies on HashEntry having no
// padding, whose bytes could differ between entries with equal fields.
bool sameEntry(const HashEntry& a, const HashEntry& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Shows every field for the failure message, with the move and keyHigh in hex as the cases write
// them, and the flags in decimal: 9 is 1 | 8, for example.
std::string describe(const HashEntry& e) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "{%08x f=%u age=%u up=%u lo=%u mv=%04x lv=%d sp=%u uv=%d}", e.keyHigh,
                e.flags, e.age, e.upperDepth, e.lowerDepth, e.move, e.lowerValue, e.spare, e.upperValue);
  return buf;
}

// Selects which of the five store functions a case calls; the switch in BucketAfterStore makes the
// match.
enum class Store { Upper, Lower, Exact, AllLower, CutUpper };

// Both buckets list all four entries, so a case also states which entries must stay as they were.
// The move is 0 in the Upper and CutUpper cases, whose store functions take none.
struct StoreCase {
  const char* name;
  uint8_t age;  // hashAge during the store
  Bucket before;
  Store store;
  Move move;
  int depth;
  int value;
  Bucket after;
};

// All fields are zero. It stands for an unused entry in the cases and resets the bucket after a
// test.
const HashEntry EMPTY{};

// In the flags, 1 goes with a lower bound and 2 with an upper bound; the cut-node upper store adds
// 4 and the all-node lower store adds 8. Where no entry of the key can be updated, the victim
// follows from replacementScore. In the case with an exact entry of depth 40 and others of depth
// 30, 10 and 20, all of the current age, the scores are 216, 226, 246 and 236, so the third entry
// goes. The wiped entry's age of 72 is 200 - 128.
const StoreCase storeCases[] = {
    {"upper store into an empty bucket takes the first entry",
     3,
     {EMPTY, EMPTY, EMPTY, EMPTY},
     Store::Upper,
     0,
     6,
     -40,
     {HashEntry{KH, HASH_UPPER, 3, 6, 0, 0, 0, 0, -40}, EMPTY, EMPTY, EMPTY}},
    {"upper store refreshes a shallower upper bound, keeps lower bound, move and other flags",
     3,
     {HashEntry{OTHER, 1, 3, 0, 9, 0, 5, 0, 0}, HashEntry{KH, 1 | 2 | 4 | 8, 1, 4, 7, 0x123, 50, 0, 20},
      EMPTY, EMPTY},
     Store::Upper,
     0,
     4,
     -10,
     {HashEntry{OTHER, 1, 3, 0, 9, 0, 5, 0, 0}, HashEntry{KH, 1 | 2 | 8, 3, 4, 7, 0x123, 50, 0, -10}, EMPTY,
      EMPTY}},
    {"upper store never changes an exact entry; it writes a second entry of the key",
     3,
     {HashEntry{KH, HASH_EXACT, 3, 40, 40, 0x222, 7, 0, 7}, HashEntry{OTHER, 1, 3, 0, 30, 0, 0, 0, 0},
      HashEntry{OTHER, 1, 3, 0, 10, 0, 0, 0, 0}, HashEntry{OTHER, 1, 3, 0, 20, 0, 0, 0, 0}},
     Store::Upper,
     0,
     9,
     99,
     {HashEntry{KH, HASH_EXACT, 3, 40, 40, 0x222, 7, 0, 7}, HashEntry{OTHER, 1, 3, 0, 30, 0, 0, 0, 0},
      HashEntry{KH, HASH_UPPER, 3, 9, 0, 0, 0, 0, 99}, HashEntry{OTHER, 1, 3, 0, 20, 0, 0, 0, 0}}},
    {"upper store refused by a deeper upper bound evicts the best-scoring entry (here that entry)",
     3,
     {HashEntry{OTHER, 1, 3, 0, 9, 0, 0, 0, 0}, HashEntry{KH, 2, 2, 12, 0, 0, 0, 0, 15},
      HashEntry{OTHER, 1, 3, 0, 9, 0, 0, 0, 0}, HashEntry{OTHER, 1, 3, 0, 9, 0, 0, 0, 0}},
     Store::Upper,
     0,
     8,
     1,
     {HashEntry{OTHER, 1, 3, 0, 9, 0, 0, 0, 0}, HashEntry{KH, HASH_UPPER, 3, 8, 0, 0, 0, 0, 1},
      HashEntry{OTHER, 1, 3, 0, 9, 0, 0, 0, 0}, HashEntry{OTHER, 1, 3, 0, 9, 0, 0, 0, 0}}},
    {"lower store shallower than the stored lower bound leaves it and writes a duplicate",
     3,
     {HashEntry{KH, 1, 3, 0, 10, 0x111, 30, 0, 0}, HashEntry{OTHER, 1, 3, 0, 1, 0, 0, 0, 0}, EMPTY, EMPTY},
     Store::Lower,
     0x0456,
     6,
     44,
     {HashEntry{KH, 1, 3, 0, 10, 0x111, 30, 0, 0}, HashEntry{OTHER, 1, 3, 0, 1, 0, 0, 0, 0},
      HashEntry{KH, HASH_LOWER, 3, 0, 6, 0x456, 44, 0, 0}, EMPTY}},
    {"lower store in place: a zero move erases the stored one, the all-node mark goes",
     3,
     {HashEntry{KH, 1 | 2 | 4 | 8, 0, 5, 5, 0x111, 30, 0, -3}, EMPTY, EMPTY, EMPTY},
     Store::Lower,
     0,
     5,
     31,
     {HashEntry{KH, 1 | 2 | 4, 3, 5, 5, 0, 31, 0, -3}, EMPTY, EMPTY, EMPTY}},
    {"lower store keeps only the low 15 bits of the move and clamps the depth to 255",
     3,
     {EMPTY, EMPTY, EMPTY, EMPTY},
     Store::Lower,
     0xABCDF123,
     300,
     12,
     {HashEntry{KH, HASH_LOWER, 3, 0, 255, 0x7123, 12, 0, 0}, EMPTY, EMPTY, EMPTY}},
    {"exact store overwrites the first entry of the key and wipes a later one to age hashAge - 128",
     200,
     {HashEntry{OTHER, 1, 200, 0, 3, 0, 0, 0, 0}, HashEntry{KH, 1 | 8, 200, 0, 6, 0x111, 10, 0, 0},
      HashEntry{OTHER, 2, 200, 3, 0, 0, 0, 0, 0}, HashEntry{KH, 2 | 4, 199, 8, 0, 0, 0, 0, -5}},
     Store::Exact,
     0x333,
     8,
     17,
     {HashEntry{OTHER, 1, 200, 0, 3, 0, 0, 0, 0}, HashEntry{KH, HASH_EXACT, 200, 8, 8, 0x333, 17, 0, 17},
      HashEntry{OTHER, 2, 200, 3, 0, 0, 0, 0, 0}, HashEntry{0, 0, 72, 0, 0, 0, 0, 0, 0}}},
    {"exact store skips a deeper entry of the key and leaves it",
     1,
     {HashEntry{KH, 1, 1, 0, 20, 0x111, 10, 0, 0}, HashEntry{KH, 2, 1, 4, 0, 0, 0, 0, 3}, EMPTY, EMPTY},
     Store::Exact,
     0x444,
     10,
     -2,
     {HashEntry{KH, 1, 1, 0, 20, 0x111, 10, 0, 0}, HashEntry{KH, HASH_EXACT, 1, 10, 10, 0x444, -2, 0, -2},
      EMPTY, EMPTY}},
    {"exact store with every entry of the key deeper evicts and wipes nothing",
     1,
     {HashEntry{KH, 1, 1, 0, 20, 0x111, 10, 0, 0}, HashEntry{OTHER, 1, 1, 0, 9, 0, 0, 0, 0},
      HashEntry{OTHER, 1, 1, 0, 30, 0, 0, 0, 0}, HashEntry{KH, 2, 1, 12, 0, 0, 0, 0, 8}},
     Store::Exact,
     0x555,
     10,
     4,
     {HashEntry{KH, 1, 1, 0, 20, 0x111, 10, 0, 0}, HashEntry{KH, HASH_EXACT, 1, 10, 10, 0x555, 4, 0, 4},
      HashEntry{OTHER, 1, 1, 0, 30, 0, 0, 0, 0}, HashEntry{KH, 2, 1, 12, 0, 0, 0, 0, 8}}},
    {"all-node lower store does not touch a lower bound stored by another route",
     2,
     {HashEntry{KH, HASH_LOWER, 2, 0, 3, 0x111, 10, 0, 0}, HashEntry{OTHER, 1, 2, 0, 5, 0, 0, 0, 0}, EMPTY,
      EMPTY},
     Store::AllLower,
     0x666,
     7,
     25,
     {HashEntry{KH, HASH_LOWER, 2, 0, 3, 0x111, 10, 0, 0}, HashEntry{OTHER, 1, 2, 0, 5, 0, 0, 0, 0},
      HashEntry{KH, 9, 2, 0, 7, 0x666, 25, 0, 0}, EMPTY}},
    {"all-node lower store joins an upper-only entry and keeps its upper bound",
     2,
     {HashEntry{KH, 2 | 4, 0, 6, 0, 0, 0, 0, -30}, EMPTY, EMPTY, EMPTY},
     Store::AllLower,
     0x666,
     7,
     25,
     {HashEntry{KH, 2 | 4 | 1 | 8, 2, 6, 7, 0x666, 25, 0, -30}, EMPTY, EMPTY, EMPTY}},
    {"all-node lower store refreshes its own kind of lower bound when no deeper",
     2,
     {HashEntry{KH, 1 | 8, 0, 0, 5, 0x111, 3, 0, 0}, EMPTY, EMPTY, EMPTY},
     Store::AllLower,
     0x777,
     5,
     9,
     {HashEntry{KH, 1 | 8, 2, 0, 5, 0x777, 9, 0, 0}, EMPTY, EMPTY, EMPTY}},
    {"cut-node upper store does not touch an upper bound stored by another route",
     2,
     {HashEntry{KH, HASH_UPPER, 2, 3, 0, 0, 0, 0, 10}, EMPTY, EMPTY, EMPTY},
     Store::CutUpper,
     0,
     7,
     -25,
     {HashEntry{KH, HASH_UPPER, 2, 3, 0, 0, 0, 0, 10}, HashEntry{KH, 6, 2, 7, 0, 0, 0, 0, -25}, EMPTY,
      EMPTY}},
    {"cut-node upper store joins a lower-only entry and keeps its lower bound and move",
     2,
     {HashEntry{KH, 1 | 8, 0, 0, 6, 0x123, 40, 0, 0}, EMPTY, EMPTY, EMPTY},
     Store::CutUpper,
     0,
     7,
     -25,
     {HashEntry{KH, 1 | 8 | 2 | 4, 2, 7, 6, 0x123, 40, 0, -25}, EMPTY, EMPTY, EMPTY}},
    {"cut-node upper store never joins an exact entry",
     2,
     {HashEntry{KH, HASH_EXACT, 2, 4, 4, 0x123, 1, 0, 1}, EMPTY, EMPTY, EMPTY},
     Store::CutUpper,
     0,
     9,
     -1,
     {HashEntry{KH, HASH_EXACT, 2, 4, 4, 0x123, 1, 0, 1}, HashEntry{KH, 6, 2, 9, 0, 0, 0, 0, -1}, EMPTY,
      EMPTY}},
    {"victim with hashAge 5 and ages 5, 4, 3, 5 at equal depth is the age-4 entry",
     5,
     {HashEntry{OTHER, 1, 5, 0, 4, 0, 0, 0, 0}, HashEntry{OTHER, 1, 4, 0, 4, 0, 0, 0, 0},
      HashEntry{OTHER, 1, 3, 0, 4, 0, 0, 0, 0}, HashEntry{OTHER, 1, 5, 0, 4, 0, 0, 0, 0}},
     Store::Upper,
     0,
     2,
     0,
     {HashEntry{OTHER, 1, 5, 0, 4, 0, 0, 0, 0}, HashEntry{KH, HASH_UPPER, 5, 2, 0, 0, 0, 0, 0},
      HashEntry{OTHER, 1, 3, 0, 4, 0, 0, 0, 0}, HashEntry{OTHER, 1, 5, 0, 4, 0, 0, 0, 0}}},
    {"equal replacement scores evict the first entry",
     9,
     {HashEntry{OTHER, 2, 9, 6, 0, 0, 0, 0, 0}, HashEntry{OTHER, 1, 9, 0, 6, 0, 0, 0, 0},
      HashEntry{OTHER, 3, 9, 6, 6, 0, 0, 0, 0}, HashEntry{OTHER, 1, 9, 0, 6, 0, 0, 0, 0}},
     Store::Lower,
     0x321,
     1,
     5,
     {HashEntry{KH, HASH_LOWER, 9, 0, 1, 0x321, 5, 0, 0}, HashEntry{OTHER, 1, 9, 0, 6, 0, 0, 0, 0},
      HashEntry{OTHER, 3, 9, 6, 6, 0, 0, 0, 0}, HashEntry{OTHER, 1, 9, 0, 6, 0, 0, 0, 0}}},
    {"an entry of an older search is evicted before shallow entries of the current search",
     9,
     {HashEntry{OTHER, 1, 9, 0, 1, 0, 0, 0, 0}, HashEntry{OTHER, 1, 8, 0, 200, 0, 0, 0, 0},
      HashEntry{OTHER, 1, 9, 0, 1, 0, 0, 0, 0}, HashEntry{OTHER, 1, 9, 0, 1, 0, 0, 0, 0}},
     Store::Lower,
     0x321,
     1,
     5,
     {HashEntry{OTHER, 1, 9, 0, 1, 0, 0, 0, 0}, HashEntry{KH, HASH_LOWER, 9, 0, 1, 0x321, 5, 0, 0},
      HashEntry{OTHER, 1, 9, 0, 1, 0, 0, 0, 0}, HashEntry{OTHER, 1, 9, 0, 1, 0, 0, 0, 0}}},
};

class HashStoreTest : public testing::TestWithParam<StoreCase> {};

TEST_P(HashStoreTest, BucketAfterStore) {
  // The tests that touch the tables start the engine first; those that use only hashAge and
  // entries built in place do not.
  testsupport::startEngineOnce();
  const StoreCase& c = GetParam();
  currentState = &stateStack[1];
  // The exact, all-node and cut-node stores take no key argument and work on the current
  // position's key, so it must equal the key whose bucket is prepared below.
  currentState->key = KEY;
  HashEntry* bucket = hashBucket(KEY);
  for (int i = 0; i < 4; i++) bucket[i] = c.before[i];
  // Has to be set before the store, because the age goes into the written entry and also decides
  // which entry counts as oldest.
  hashAge = c.age;
  switch (c.store) {
    case Store::Upper:
      hashStoreUpper(KEY, c.depth, c.value);
      break;
    case Store::Lower:
      hashStoreLower(KEY, c.move, c.depth, c.value);
      break;
    case Store::Exact:
      // This call also writes the PV hash, which this test neither checks nor resets; the PV hash
      // test therefore clears the tables before it starts.
      hashStoreExact(c.move, c.depth, c.value);
      break;
    case Store::AllLower:
      hashStoreAllLower(c.move, c.depth, c.value);
      break;
    case Store::CutUpper:
      hashStoreCutUpper(c.depth, c.value);
      break;
  }
  // Expectations rather than assertions, so that one failing case shows every wrong entry of the
  // bucket.
  for (int i = 0; i < 4; i++)
    EXPECT_TRUE(sameEntry(bucket[i], c.after[i])) << c.name << "\n entry " << i << ": " << describe(bucket[i])
                                                  << "\n expected: " << describe(c.after[i]);
  // The table and the age are globals shared by all tests in the program, so both are put back for
  // the next case.
  for (int i = 0; i < 4; i++) bucket[i] = EMPTY;
  hashAge = 0;
}

INSTANTIATE_TEST_SUITE_P(Cases, HashStoreTest, testing::ValuesIn(storeCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(HashTable, GeometryAndAllocation) {
  testsupport::startEngineOnce();
  // Twenty index bits above two zero bits: 1,048,576 buckets of four entries. The zero bits make
  // the index point to the first entry of a bucket.
  EXPECT_EQ(hashMask, 0x3FFFFCu);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(HashTable) % 64, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(PvHash) % 64, 0u);
  // Key bits 2..21 choose the bucket; bits 0..1 and 22..31 do not.
  EXPECT_EQ(hashBucket(0xFFFFFFFFFFFFFFFFull), &HashTable[HASH_ENTRIES - 4]);
  // This key has only bits 0..1 and 22..31 set, all of which the mask drops, so it must land on
  // the very first bucket.
  EXPECT_EQ(hashBucket(0x00000000FFC00003ull), &HashTable[0]);
  // The last entry of the table can be written and read (the block is whole).
  HashTable[HASH_ENTRIES - 1].keyHigh = 77;
  EXPECT_EQ(HashTable[HASH_ENTRIES - 1].keyHigh, 77u);
  // Removes the test value, as the last entry belongs to a bucket that real keys can reach.
  HashTable[HASH_ENTRIES - 1] = HashEntry{};
}

TEST(HashTable, ClearResetsEntriesAndAge) {
  testsupport::startEngineOnce();
  currentState = &stateStack[1];
  currentState->key = KEY;
  hashAge = 17;
  // An exact store fills both the main table and the PV hash, so one call gives the clearing
  // something to remove in each.
  hashStoreExact(0x123, 5, 9);
  clearHashTables();
  EXPECT_EQ(hashAge, 0);
  // Entry 0 is the one to look at, since a store into an empty bucket takes the first entry.
  EXPECT_TRUE(sameEntry(hashBucket(KEY)[0], EMPTY));
  EXPECT_EQ(pvHashMove(KEY), 0u);
}

TEST(HashTable, AgeWrapsAfter256Searches) {
  hashAge = 250;
  nextHashAge();
  EXPECT_EQ(hashAge, 251);
  // Together with the step above this makes 256 steps, a full circle: 251 + 255 = 506, which is
  // 250 modulo 256.
  for (int i = 0; i < 255; i++) nextHashAge();
  EXPECT_EQ(hashAge, 250);
  hashAge = 255;
  nextHashAge();
  EXPECT_EQ(hashAge, 0);
}

// The score is 256 times the age difference (entry age minus hashAge, modulo 256) plus 256 minus
// the larger of the two depths. The current age gives class 0 and the previous one class 255, so
// an entry one search old scores above one that is two searches old, and within a class the
// shallower entry scores higher.
TEST(HashTable, ReplacementScore) {
  hashAge = 5;
  EXPECT_EQ(replacementScore(HashEntry{0, 0, 5, 3, 7, 0, 0, 0, 0}), 256u - 7);
  // Age 4 against 5 is -1, which wraps to 255. The larger depth is the upper one this time, so the
  // sum is 65280 + 249 = 65529.
  EXPECT_EQ(replacementScore(HashEntry{0, 0, 4, 7, 3, 0, 0, 0, 0}), 255u * 256 + 256 - 7);
  EXPECT_EQ(replacementScore(HashEntry{0, 0, 3, 0, 7, 0, 0, 0, 0}), 254u * 256 + 256 - 7);
  // Age 6 after current age 5 reads as one search ahead: the lowest class.
  EXPECT_EQ(replacementScore(HashEntry{0, 0, 6, 0, 7, 0, 0, 0, 0}), 1u * 256 + 256 - 7);
  hashAge = 0;
}

// The evicting store takes the entry with the highest replacement score,
// the lowest index among equal scores, whatever the flags and the spread of
// ages (wrapping past 0) and depths (up to 255). Narrow draws give ties.
TEST(HashTable, EvictionTakesHighestScoreFirstOnTies) {
  testsupport::startEngineOnce();
  // A fixed seed gives the same rounds on every run, so the round number in a failure message can
  // be reproduced.
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t range) {
    // The multiplication wraps modulo 2^32, which is well defined for unsigned values. The low
    // eight bits are dropped before use because they repeat with short periods in such a
    // generator.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % range;
  };
  HashEntry* bucket = hashBucket(KEY);
  for (int round = 0; round < 2000; ++round) {
    const bool narrow = round % 2 == 0;
    hashAge = uint8_t(next(256));
    for (int i = 0; i < 4; i++) {
      // The cast brings the age back into a byte: with hashAge 1 and a draw of 2 the result is
      // 255, still two searches old.
      const uint8_t age = uint8_t(narrow ? hashAge - next(3) : next(256));
      const uint8_t upper = uint8_t(narrow ? next(3) : next(256));
      const uint8_t lower = uint8_t(narrow ? next(3) : next(256));
      // No keyHigh here equals KH, so the store finds no entry of its own key and has to evict
      // one. The flags are drawn freely because they must not influence the choice.
      bucket[i] = HashEntry{OTHER + uint32_t(i), uint8_t(next(32)), age, upper, lower, 0, 0, 0, 0};
    }
    int expected = 0;
    // The strict comparison keeps the lower index when scores are equal, which is the tie rule
    // being tested.
    for (int i = 1; i < 4; i++)
      if (replacementScore(bucket[i]) > replacementScore(bucket[expected])) expected = i;
    hashStoreUpper(KEY, 4, 7);
    // Checks both directions: the expected entry now holds the key, and none of the other three
    // does.
    for (int i = 0; i < 4; i++)
      EXPECT_EQ(bucket[i].keyHigh == KH, i == expected) << "round " << round << ", entry " << i;
  }
  for (int i = 0; i < 4; i++) bucket[i] = EMPTY;
  hashAge = 0;
}

TEST(PvHash, StoreFindAndReplace) {
  testsupport::startEngineOnce();
  clearHashTables();
  currentState = &stateStack[1];
  const uint64_t base = 0x1234567800000010ull;  // bucket 0x0010
  // The index is the low 16 bits of the key with the last two cleared, so it points to the first
  // of the bucket's four entries.
  PvHashEntry* bucket = &PvHash[base & 0xFFFC];

  currentState->key = base;
  pvHashStore(0x8ABC, 20, 55);  // move masked to 15 bits
  EXPECT_EQ(pvHashMove(base), 0x0ABCu);
  EXPECT_EQ(bucket[0].key, base);
  EXPECT_EQ(bucket[0].depth, 20);
  EXPECT_EQ(bucket[0].value, 55);

  // A shallower store of the same key still overwrites it.
  hashAge = 3;
  pvHashStore(0x0DEF, 4, -7);
  EXPECT_EQ(pvHashMove(base), 0x0DEFu);
  EXPECT_EQ(bucket[0].depth, 4);
  EXPECT_EQ(bucket[0].value, -7);
  EXPECT_EQ(bucket[0].age, 3);

  // Other keys of the bucket fill the empty (older-looking) entries first;
  // with all four of this age the shallowest goes.
  const uint64_t k1 = base + (1ull << 32), k2 = base + (2ull << 32), k3 = base + (3ull << 32),
                 k4 = base + (4ull << 32);
  // The four new keys differ from base only above bit 31, so they all fall into the same bucket
  // and are told apart by the upper half of the key.
  currentState->key = k1;
  pvHashStore(0x111, 9, 1);
  currentState->key = k2;
  pvHashStore(0x222, 2, 2);
  currentState->key = k3;
  pvHashStore(0x333, 300, 3);  // depth clamped
  // That the depth of 300 shows up at index 3, as 255, also confirms that the entries were filled
  // in order.
  EXPECT_EQ(bucket[3].depth, 255);
  // The bucket is now full with depths 4, 9, 2 and 255, all of age 3, so this fifth key has to
  // push out the entry of depth 2.
  currentState->key = k4;
  pvHashStore(0x444, 5, 4);
  EXPECT_EQ(pvHashMove(k2), 0u);  // depth 2 was the victim
  EXPECT_EQ(pvHashMove(k4), 0x444u);
  EXPECT_EQ(pvHashMove(k1), 0x111u);
  EXPECT_EQ(pvHashMove(k3), 0x333u);
  EXPECT_EQ(pvHashMove(base), 0x0DEFu);
  // A key that shares the bucket but was never stored yields 0, the value for no move.
  EXPECT_EQ(pvHashMove(base + (9ull << 32)), 0u);

  // hashStoreExact writes the PV hash first.
  currentState->key = k2;
  // k2 was evicted above, so finding its move afterwards proves that this call stored it.
  hashStoreExact(0x2468, 6, 11);
  EXPECT_EQ(pvHashMove(k2), 0x2468u);
  // Empties both tables and sets the age, still 3 here, back to 0 for the tests that follow.
  clearHashTables();
}

}  // namespace
