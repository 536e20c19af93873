// vestral-tools annotate on Windows: the annotator drives its engines
// through the match runner's POSIX pipes and processes, which the Windows
// build does not have.
#include <cstdio>

#include "tools/tools.h"

// Says where to annotate from and fails.
int annotateMain(int, char**) {
  std::printf("NYET annotate is not available in the Windows build; run vestral-tools annotate on Linux\n");
  return 2;
}
