// vestral-tools cpu: which x86-64 levels this processor runs, and so which
// release archive to take. Run from the baseline archive, it answers on any
// x86-64 processor; "--without FEATURE" makes a feature count as missing,
// to see what a processor without it would be told.
#include <cstdio>
#include <cstring>

#include "engine/cpulevel.h"
#include "engine/engine.h"
#include "tools/tools.h"

// cpu [--without FEATURE ...]: one line per level, then the archive to take.
int cpuMain(int argc, char** argv) {
  CpuFeatures have = readCpuFeatures();
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--without") == 0 && i + 1 < argc && clearCpuFeature(have, argv[i + 1])) {
      ++i;
      continue;
    }
    std::fprintf(stderr,
                 "usage: vestral-tools cpu [--without FEATURE ...] (features as printed: AVX2, BMI2, ...)\n");
    return 2;
  }
#if !defined(__x86_64__) && !defined(_M_X64)
  std::printf("not an x86-64 processor: take the archive for this system's processor\n");
  return 0;
#else
#ifdef _WIN32
  const char* const SYSTEM = "windows";
  const char* const SUFFIX = ".zip";
#else
  const char* const SYSTEM = "linux";
  const char* const SUFFIX = ".tar.gz";
#endif
  const char* version = ENGINE_NAME + std::strlen("VESTRAL ");
  static const char* const names[] = {"x86-64", "x86-64-v2", "x86-64-v3", "x86-64-v4"};
  bool v3 = false;
  for (int level = 1; level <= 4; ++level) {
    const char* missing = missingCpuFeature(have, level);
    if (missing)
      std::printf("%-10s no (lacks %s)\n", names[level - 1], missing);
    else
      std::printf("%-10s yes\n", names[level - 1]);
    if (level == 3) v3 = missing == nullptr;
  }
  std::printf("archive: vestral-%s-%s-x86-64%s%s\n", version, SYSTEM, v3 ? "-v3" : "", SUFFIX);
  if (!v3) {
    char baseline[64], line[256];
    std::snprintf(baseline, sizeof baseline, "vestral-%s-%s-x86-64%s", version, SYSTEM, SUFFIX);
    cpuLevelMessage(line, sizeof line, 3, missingCpuFeature(have, 3), baseline);
    std::printf("an x86-64-v3 build says here: %s\n", line);
  }
  return 0;
#endif
}
