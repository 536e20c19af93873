// The engine program: prints the banner, builds its tables, then reads and
// answers UCI commands until "quit" or the end of input.
#include <cstdio>

#include "board/platform.h"
#include "engine/engine.h"

int main() {
  platformInit();
  std::printf("%s\n", ENGINE_NAME);
  std::fflush(stdout);
  initEngine();
  for (;;) readAndDispatch();
}
