// The libFuzzer program of one fuzz target, chosen at build time by
// VESTRAL_FUZZ_TARGET (a name from fuzzTargets). The engine is built once
// at start; a broken check aborts, so that libFuzzer keeps the input.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/fuzz/harness.h"

namespace {

const FuzzTarget* target = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  for (const FuzzTarget& t : fuzzTargets)
    if (std::strcmp(t.name, VESTRAL_FUZZ_TARGET) == 0) target = &t;
  if (target == nullptr) {
    std::fprintf(stderr, "no fuzz target named %s\n", VESTRAL_FUZZ_TARGET);
    std::abort();
  }
  silenceStdoutForGood();
  initFuzzEngine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (const char* problem = target->run(data, size)) {
    std::fprintf(stderr, "fuzz-%s: %s\n", target->name, problem);
    std::abort();
  }
  return 0;
}
