// vestral — the transposition table and the PV hash.
//
// The main table keeps a lower and an upper bound per entry, each with its
// own depth, in buckets of four 16-byte entries (one 64-byte cache line).
// The PV hash keeps exact values under the full 64-bit key for the
// principal-variation printout. Both tables are replaced by age and depth:
// a store that finds no entry it may update evicts the entry of its bucket
// with the highest replacement score. The probe (probeTable in
// search/common.h) is inlined in every search; this file holds the
// allocation, the ageing and the stores.
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "search/common.h"
#include "search/search.h"

HashEntry* HashTable = nullptr;
uint32_t hashMask = 0;
uint8_t hashAge = 0;

// The PV hash is small enough to live in static storage.
alignas(64) static PvHashEntry pvHashStorage[PV_HASH_ENTRIES];
PvHashEntry* PvHash = pvHashStorage;

namespace {

constexpr uint32_t HASH_BUCKET_MASK = uint32_t(HASH_ENTRIES - 4);        // 0x3FFFFC
constexpr uint32_t PV_HASH_BUCKET_MASK = uint32_t(PV_HASH_ENTRIES - 4);  // 0xFFFC
constexpr size_t HASH_TABLE_BYTES = size_t(HASH_ENTRIES) * sizeof(HashEntry);

inline uint32_t keyHighOf(uint64_t key) { return uint32_t(key >> 32); }
inline uint16_t storedMove(Move move) { return uint16_t(move & MOVE_MASK); }
inline uint8_t storedDepth(int depth) { return uint8_t(clampDepth(depth)); }

// Replacement score of a PV hash entry: the main table's formula with the
// entry's single depth.
inline unsigned pvReplacementScore(const PvHashEntry& e) {
  return (unsigned(uint8_t(e.age - hashAge)) << 8) + 256u - e.depth;
}

// Four 32-bit lanes, handled by vector instructions where the processor
// has them.
typedef uint32_t Quad __attribute__((vector_size(16)));
typedef int32_t SignedQuad __attribute__((vector_size(16)));

// The entry of a bucket with the highest replacement score; the lowest
// index among equal scores. The four scores are computed side by side from
// the entries' second words (flags, age, upper and lower depth, in memory
// order), less the 256 that every score has; each goes with the
// complement of its entry's byte offset in the six low bits, so that the
// largest of the four names the victim.
inline HashEntry* hashVictim(HashEntry* bucket) {
  static_assert(offsetof(HashEntry, flags) == 4 && offsetof(HashEntry, age) == 5 &&
                    offsetof(HashEntry, upperDepth) == 6 && offsetof(HashEntry, lowerDepth) == 7,
                "the second word of an entry holds flags, age, upper and lower depth");
#if __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the replacement scores read the entry bytes in little-endian order"
#endif
  Quad e0, e1, e2, e3;
  std::memcpy(&e0, &bucket[0], sizeof e0);
  std::memcpy(&e1, &bucket[1], sizeof e1);
  std::memcpy(&e2, &bucket[2], sizeof e2);
  std::memcpy(&e3, &bucket[3], sizeof e3);
  const Quad w = __builtin_shufflevector(__builtin_shufflevector(e0, e1, 0, 4, 1, 5),
                                         __builtin_shufflevector(e2, e3, 0, 4, 1, 5), 2, 3, 6, 7);
  // (age - hashAge) mod 256, times 256, and the two depths; the shifts
  // leave out the bytes around each field.
  const Quad ageTerm = ((w - (unsigned(hashAge) << 8)) << 16) >> 24 << 8;
  const Quad upper = (w << 8) >> 24, lower = w >> 24;
  const SignedQuad score = SignedQuad(ageTerm - (upper > lower ? upper : lower));
  SignedQuad best = (score << 6) | SignedQuad{63 - 0, 63 - 16, 63 - 32, 63 - 48};
  SignedQuad other = __builtin_shufflevector(best, best, 2, 3, 0, 1);
  best = best > other ? best : other;
  other = __builtin_shufflevector(best, best, 1, 0, 3, 2);
  best = best > other ? best : other;
  return reinterpret_cast<HashEntry*>(reinterpret_cast<char*>(bucket) + (~best[0] & 63));
}

inline PvHashEntry* pvHashVictim(PvHashEntry* bucket) {
  PvHashEntry* victim = bucket;
  unsigned best = pvReplacementScore(bucket[0]);
  for (int i = 1; i < 4; i++) {
    const unsigned score = pvReplacementScore(bucket[i]);
    if (score > best) {
      best = score;
      victim = &bucket[i];
    }
  }
  return victim;
}

// Writes a whole entry (the spare field stays zero).
inline void writeEntry(HashEntry* e, uint32_t keyHigh, uint8_t flags, uint8_t upperDepth, uint8_t lowerDepth,
                       uint16_t move, int lowerValue, int upperValue) {
  *e = HashEntry{
      keyHigh, flags, hashAge, upperDepth, lowerDepth, move, int16_t(lowerValue), 0, int16_t(upperValue)};
}

}  // namespace

// Takes the 64 MB table once, in huge pages where the kernel has them. A
// new table comes zeroed (and already faulted in) from allocateHuge, so it
// needs no second clearing. Running out of memory here is fatal.
void allocateHashTable() {
  hashMask = HASH_BUCKET_MASK;
  if (HashTable != nullptr) {
    clearHashTables();
    return;
  }
  HashTable = static_cast<HashEntry*>(allocateHuge(HASH_TABLE_BYTES));
  if (HashTable == nullptr) {
    std::printf("NYET cannot allocate the %zu MB transposition table\n", HASH_TABLE_BYTES >> 20);
    endProgram(1);
  }
  std::memset(static_cast<void*>(PvHash), 0, sizeof(PvHashEntry) * PV_HASH_ENTRIES);
  hashAge = 0;
}

// Empties both tables and restarts the age counter (start-up, new game).
void clearHashTables() {
  if (HashTable != nullptr) std::memset(static_cast<void*>(HashTable), 0, HASH_TABLE_BYTES);
  std::memset(static_cast<void*>(PvHash), 0, sizeof(PvHashEntry) * PV_HASH_ENTRIES);
  hashAge = 0;
}

// One step of the age counter per search; 255 wraps to 0.
void nextHashAge() { hashAge = uint8_t(hashAge + 1); }

// Entries of older searches score higher (by 256 per search back, modulo
// 256 searches), and among entries of one age the shallower scores higher.
unsigned replacementScore(const HashEntry& e) {
  return (unsigned(uint8_t(e.age - hashAge)) << 8) + 256u - unsigned(twin::maxBoundDepth(e));
}

// Upper bound: refreshes the first entry of the key that is not exact and
// whose upper bound is no deeper; otherwise evicts.
void hashStoreUpperClamped(uint64_t key, uint8_t d, int value) {
  HashEntry* bucket = hashBucket(key);
  const uint32_t keyHigh = keyHighOf(key);
  for (int i = 0; i < 4; i++) {
    HashEntry& e = bucket[i];
    if (e.keyHigh == keyHigh && !(e.flags & HASH_EXACT) && e.upperDepth <= d) {
      e.upperDepth = d;
      e.upperValue = int16_t(value);
      e.age = hashAge;
      e.flags = uint8_t((e.flags & ~(HASH_UPPER | HASH_CUT_UPPER)) | HASH_UPPER);
      return;
    }
  }
  writeEntry(hashVictim(bucket), keyHigh, HASH_UPPER, d, 0, 0, 0, value);
}

// Lower bound and its move (a zero move erases the stored one); the mirror
// of hashStoreUpper.
void hashStoreLowerClamped(uint64_t key, Move move, uint8_t d, int value) {
  HashEntry* bucket = hashBucket(key);
  const uint32_t keyHigh = keyHighOf(key);
  const uint16_t m = storedMove(move);
  for (int i = 0; i < 4; i++) {
    HashEntry& e = bucket[i];
    if (e.keyHigh == keyHigh && !(e.flags & HASH_EXACT) && e.lowerDepth <= d) {
      e.lowerDepth = d;
      e.move = m;
      e.lowerValue = int16_t(value);
      e.age = hashAge;
      e.flags = uint8_t((e.flags & ~(HASH_LOWER | HASH_ALL_LOWER)) | HASH_LOWER);
      return;
    }
  }
  writeEntry(hashVictim(bucket), keyHigh, HASH_LOWER, 0, d, m, value, 0);
}

// Exact value of the current position (from the principal-variation
// search). The first entry of the key with no deeper bound is overwritten;
// later entries of the key that are no deeper are wiped, with a middling
// age so that they are reused soon but not before stale entries.
void hashStoreExact(Move move, int depth, int value) {
  // Step 1. The PV hash keeps it for the printout.
  pvHashStore(move, depth, value);
  // Step 2. The first entry of the key that is no deeper takes it; later ones
  // are wiped.
  const uint64_t key = currentState->key;
  HashEntry* bucket = hashBucket(key);
  const uint32_t keyHigh = keyHighOf(key);
  const uint8_t d = storedDepth(depth);
  const uint16_t m = storedMove(move);
  for (int i = 0; i < 4; i++) {
    HashEntry& e = bucket[i];
    if (e.keyHigh == keyHigh && twin::maxBoundDepth(e) <= d) {
      writeEntry(&e, keyHigh, HASH_EXACT, d, d, m, value, value);
      for (int j = i + 1; j < 4; j++) {
        HashEntry& later = bucket[j];
        if (later.keyHigh == keyHigh && twin::maxBoundDepth(later) <= d) {
          later = HashEntry{};
          later.age = uint8_t(hashAge - 128);
        }
      }
      return;
    }
  }
  // Step 3. Otherwise the bucket's victim takes it.
  writeEntry(hashVictim(bucket), keyHigh, HASH_EXACT, d, d, m, value, value);
}

// Lower bound of an all node that failed high: it may only replace a lower
// bound stored the same way, never one from another route.
void hashStoreAllLower(Move move, int depth, int value) {
  const uint64_t key = currentState->key;
  HashEntry* bucket = hashBucket(key);
  const uint32_t keyHigh = keyHighOf(key);
  const uint8_t d = storedDepth(depth);
  const uint16_t m = storedMove(move);
  for (int i = 0; i < 4; i++) {
    HashEntry& e = bucket[i];
    if (e.keyHigh == keyHigh && (e.lowerDepth == 0 || (e.flags & HASH_ALL_LOWER)) && e.lowerDepth <= d) {
      e.flags |= HASH_LOWER | HASH_ALL_LOWER;
      e.lowerDepth = d;
      e.move = m;
      e.lowerValue = int16_t(value);
      e.age = hashAge;
      return;
    }
  }
  writeEntry(hashVictim(bucket), keyHigh, HASH_LOWER | HASH_ALL_LOWER, 0, d, m, value, 0);
}

// Upper bound of a cut node that failed low: the mirror of hashStoreAllLower.
void hashStoreCutUpper(int depth, int value) {
  const uint64_t key = currentState->key;
  HashEntry* bucket = hashBucket(key);
  const uint32_t keyHigh = keyHighOf(key);
  const uint8_t d = storedDepth(depth);
  for (int i = 0; i < 4; i++) {
    HashEntry& e = bucket[i];
    if (e.keyHigh == keyHigh && (e.upperDepth == 0 || (e.flags & HASH_CUT_UPPER)) && e.upperDepth <= d) {
      e.flags |= HASH_UPPER | HASH_CUT_UPPER;
      e.upperDepth = d;
      e.upperValue = int16_t(value);
      e.age = hashAge;
      return;
    }
  }
  writeEntry(hashVictim(bucket), keyHigh, HASH_UPPER | HASH_CUT_UPPER, d, 0, 0, 0, value);
}

// Exact value and best move of the current position in the PV hash: the
// key's own entry is always overwritten, else the bucket's victim.
void pvHashStore(Move move, int depth, int value) {
  const uint64_t key = currentState->key;
  PvHashEntry* bucket = &PvHash[key & PV_HASH_BUCKET_MASK];
  PvHashEntry* e = nullptr;
  for (int i = 0; i < 4; i++) {
    if (bucket[i].key == key) {
      e = &bucket[i];
      break;
    }
  }
  if (e == nullptr) {
    e = pvHashVictim(bucket);
    e->key = key;
  }
  e->depth = storedDepth(depth);
  e->value = value;
  e->move = storedMove(move);
  e->age = hashAge;
}

// Best move stored for a key in the PV hash, or 0.
Move pvHashMove(uint64_t key) {
  const PvHashEntry* bucket = &PvHash[key & PV_HASH_BUCKET_MASK];
  for (int i = 0; i < 4; i++)
    if (bucket[i].key == key) return bucket[i].move;
  return 0;
}
