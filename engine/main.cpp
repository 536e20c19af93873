// The engine program: prints the banner, builds its tables, then reads and
// answers UCI commands until "quit" or the end of input.
#include <cstdio>

#include "engine/engine.h"
#include "platform/platform.h"

int main() {
  platformInit();
  std::printf("%s\n", ENGINE_NAME);
  std::fflush(stdout);
  initEngine();
  for (;;) readAndDispatch();
}
