// vestral-tools match on Windows: the match runner plays its games in
// worker processes made by fork and watched through POSIX pipes and poll,
// which Windows lacks (its child engines have a Windows form, which the
// annotator uses). The Windows build of the engine is played from a Linux
// runner instead, started through a wrapper command such as wine.
#include <cstdio>

#include "tools/tools.h"

// Says where to run a match from and fails.
int matchMain(int, char**) {
  std::printf(
      "NYET match is not available in the Windows build; run vestral-tools match on Linux, "
      "e.g. --engine1 \"wine vestral.exe\"\n");
  return 2;
}
