// The processor check of builds for a raised x86-64 level: with a faked
// feature set, the first missing feature of each level is named, and the
// message names the level, the feature and the archive to take instead.
// A real x86-64-v3 build is run under qemu-user with an older processor
// model by the release archives' check.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/cpulevel.h"

namespace {

// Every feature present: all the record's flags are true.
CpuFeatures allOf() {
  CpuFeatures f;
  std::memset(&f, 1, sizeof f);
  return f;
}

TEST(EngineCpuLevel, NamesTheFirstMissingFeatureOfTheLevel) {
  static_assert(sizeof(CpuFeatures) == 22 * sizeof(bool), "every field is a flag");
  struct Case {
    bool CpuFeatures::*off;  // the one feature the processor lacks
    int level;
    const char* missing;  // nullptr: the level runs
  };
  const Case cases[] = {
      {&CpuFeatures::avx2, 3, "AVX2"},          {&CpuFeatures::avx2, 2, nullptr},
      {&CpuFeatures::bmi2, 3, "BMI2"},          {&CpuFeatures::lzcnt, 3, "LZCNT"},
      {&CpuFeatures::movbe, 3, "MOVBE"},        {&CpuFeatures::osAvx, 3, "AVX (turned off by the system)"},
      {&CpuFeatures::popcnt, 2, "POPCNT"},      {&CpuFeatures::popcnt, 1, nullptr},
      {&CpuFeatures::avx512bw, 4, "AVX-512BW"}, {&CpuFeatures::avx512bw, 3, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.missing ? c.missing : "none") + " at level " + std::to_string(c.level));
    CpuFeatures f = allOf();
    f.*c.off = false;
    const char* got = missingCpuFeature(f, c.level);
    if (c.missing == nullptr)
      EXPECT_EQ(got, nullptr);
    else
      EXPECT_STREQ(got, c.missing);
  }
  // A processor of the level below (here a v2 one) misses AVX2 first.
  CpuFeatures v2 = allOf();
  v2.avx = v2.avx2 = v2.bmi1 = v2.bmi2 = v2.f16c = v2.fma = v2.lzcnt = v2.movbe = v2.osAvx = false;
  EXPECT_STREQ(missingCpuFeature(v2, 3), "AVX2");
  EXPECT_EQ(missingCpuFeature(v2, 2), nullptr);
  EXPECT_EQ(missingCpuFeature(CpuFeatures{}, 1), nullptr);
}

TEST(EngineCpuLevel, MessageNamesLevelFeatureAndArchive) {
  char line[256];
  cpuLevelMessage(line, sizeof line, 3, "AVX2", "vestral-0.080a-windows-x86-64.zip");
  EXPECT_STREQ(line,
               "vestral: this build is for x86-64-v3 processors, and this processor lacks AVX2; "
               "take the archive vestral-0.080a-windows-x86-64.zip instead");
}

// The processor the tests run on has what the build it runs was made for.
TEST(EngineCpuLevel, ThisProcessorRunsThisBuild) {
#if defined(__AVX2__) && defined(__BMI2__)
  EXPECT_EQ(missingCpuFeature(readCpuFeatures(), 3), nullptr);
#elif defined(__SSE4_2__) && defined(__POPCNT__)
  EXPECT_EQ(missingCpuFeature(readCpuFeatures(), 2), nullptr);
#else
  GTEST_SKIP() << "a baseline build: no level to check";
#endif
}

}  // namespace
