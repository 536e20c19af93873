// vestral — the processor check of a build for an x86-64 level above the
// baseline (x86-64-v2, -v3, -v4): before anything of that level runs, the
// program makes sure the processor has every feature the level promises,
// and otherwise names the missing one and the archive to take instead.
#pragma once

// What the processor (and, for the vector registers, the operating system)
// offers of the features the x86-64 levels are made of.
struct CpuFeatures {
  bool cx16, lahf, popcnt, sse3, ssse3, sse41, sse42;              // x86-64-v2
  bool avx, avx2, bmi1, bmi2, f16c, fma, lzcnt, movbe, osAvx;      // x86-64-v3
  bool avx512f, avx512bw, avx512cd, avx512dq, avx512vl, osAvx512;  // x86-64-v4
};

// The features of the processor this runs on (all false off x86-64).
CpuFeatures readCpuFeatures();

// The first feature of x86-64 level `level` (1 to 4; 1, the baseline, needs
// nothing) that `have` lacks, by the name processor tables use ("AVX2",
// "BMI2", ...), or nullptr when it has them all.
const char* missingCpuFeature(const CpuFeatures& have, int level);

// Marks the feature of that name (as missingCpuFeature names it) absent;
// false when no feature has the name. For trying the check with a feature
// a processor has.
bool clearCpuFeature(CpuFeatures& have, const char* name);

// The line printed when the processor lacks `feature` for a build of
// `level`; `instead` names the archive to take.
void cpuLevelMessage(char* out, unsigned size, int level, const char* feature, const char* instead);
