// vestral — the processor check that runs before anything else of a build
// for a raised x86-64 level. This file is compiled for the baseline x86-64
// whatever level the rest of the program is built for, and its check runs
// as the program's first constructor: before the static initialisers and
// main, which the compiler may already have filled with instructions of the
// level.
#include "engine/cpulevel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

struct LevelFeature {
  int level;
  bool CpuFeatures::*has;
  const char* name;
};

// Each level's features, in the order a missing one is named (the ones
// most likely missing first: an older processor of the level below
// usually lacks AVX2 or AVX-512 itself).
const LevelFeature LEVEL_FEATURES[] = {
    {2, &CpuFeatures::sse42, "SSE4.2"},
    {2, &CpuFeatures::popcnt, "POPCNT"},
    {2, &CpuFeatures::sse41, "SSE4.1"},
    {2, &CpuFeatures::ssse3, "SSSE3"},
    {2, &CpuFeatures::sse3, "SSE3"},
    {2, &CpuFeatures::cx16, "CMPXCHG16B"},
    {2, &CpuFeatures::lahf, "LAHF-SAHF"},
    {3, &CpuFeatures::avx2, "AVX2"},
    {3, &CpuFeatures::avx, "AVX"},
    {3, &CpuFeatures::osAvx, "AVX (turned off by the system)"},
    {3, &CpuFeatures::bmi2, "BMI2"},
    {3, &CpuFeatures::bmi1, "BMI1"},
    {3, &CpuFeatures::fma, "FMA"},
    {3, &CpuFeatures::f16c, "F16C"},
    {3, &CpuFeatures::lzcnt, "LZCNT"},
    {3, &CpuFeatures::movbe, "MOVBE"},
    {4, &CpuFeatures::avx512f, "AVX-512F"},
    {4, &CpuFeatures::avx512bw, "AVX-512BW"},
    {4, &CpuFeatures::avx512cd, "AVX-512CD"},
    {4, &CpuFeatures::avx512dq, "AVX-512DQ"},
    {4, &CpuFeatures::avx512vl, "AVX-512VL"},
    {4, &CpuFeatures::osAvx512, "AVX-512 (turned off by the system)"},
};

}  // namespace

CpuFeatures readCpuFeatures() {
  CpuFeatures f{};
#if defined(__x86_64__) || defined(__i386__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return f;
  f.sse3 = c & 1u;
  f.ssse3 = c >> 9 & 1u;
  f.fma = c >> 12 & 1u;
  f.cx16 = c >> 13 & 1u;
  f.sse41 = c >> 19 & 1u;
  f.sse42 = c >> 20 & 1u;
  f.movbe = c >> 22 & 1u;
  f.popcnt = c >> 23 & 1u;
  f.avx = c >> 28 & 1u;
  f.f16c = c >> 29 & 1u;
  // The vector registers' state must be saved by the system (XGETBV of
  // XCR0, readable once OSXSAVE is set): the YMM halves for AVX, the
  // opmask and ZMM state besides for AVX-512.
  if (c >> 27 & 1u) {
    unsigned lo = 0, hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    f.osAvx = (lo & 0x6u) == 0x6u;
    f.osAvx512 = (lo & 0xE6u) == 0xE6u;
  }
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d)) {
    f.bmi1 = b >> 3 & 1u;
    f.avx2 = b >> 5 & 1u;
    f.bmi2 = b >> 8 & 1u;
    f.avx512f = b >> 16 & 1u;
    f.avx512dq = b >> 17 & 1u;
    f.avx512cd = b >> 28 & 1u;
    f.avx512bw = b >> 30 & 1u;
    f.avx512vl = b >> 31 & 1u;
  }
  if (__get_cpuid(0x80000001u, &a, &b, &c, &d)) {
    f.lahf = c & 1u;
    f.lzcnt = c >> 5 & 1u;
  }
#endif
  return f;
}

const char* missingCpuFeature(const CpuFeatures& have, int level) {
  for (const LevelFeature& l : LEVEL_FEATURES)
    if (l.level <= level && !(have.*l.has)) return l.name;
  return nullptr;
}

bool clearCpuFeature(CpuFeatures& have, const char* name) {
  for (const LevelFeature& l : LEVEL_FEATURES)
    if (std::strcmp(l.name, name) == 0) {
      have.*l.has = false;
      return true;
    }
  return false;
}

void cpuLevelMessage(char* out, unsigned size, int level, const char* feature, const char* instead) {
  std::snprintf(out, size,
                "vestral: this build is for x86-64-v%d processors, and this processor lacks %s; "
                "take the archive %s instead",
                level, feature, instead);
}

#if defined(VESTRAL_CPU_LEVEL) && VESTRAL_CPU_LEVEL > 1
#ifndef VESTRAL_BASELINE_ARCHIVE
#define VESTRAL_BASELINE_ARCHIVE "for any x86-64 processor"
#endif
namespace {

// The program's first constructor (priority 101 comes before every
// initialiser of default priority, the program's own and those of the
// libraries linked into it).
__attribute__((constructor(101))) void checkCpuLevel() {
  const char* missing = missingCpuFeature(readCpuFeatures(), VESTRAL_CPU_LEVEL);
  if (missing == nullptr) return;
  char line[256];
  cpuLevelMessage(line, sizeof line, VESTRAL_CPU_LEVEL, missing, VESTRAL_BASELINE_ARCHIVE);
  std::fprintf(stderr, "%s\n", line);
  std::fflush(stderr);
  std::_Exit(1);
}

}  // namespace
#endif
