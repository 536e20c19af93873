// Tests that cannot run in some builds, reported as skipped there with the
// reason rather than left out without a word.
#include <gtest/gtest.h>

namespace {

#ifdef _WIN32
// The install, README, xboard-adapter and version tests drive the Linux
// programs through a POSIX shell (make install, sh scripts, polyglot), and
// the match runner's games and workers are built on POSIX processes; the
// Windows build has neither. The engine itself is tested through pipes by
// the other tests, and the annotator by its own (some of them POSIX only).
TEST(WindowsBuild, ShellAndMatchRunnerTestsNeedPosix) {
  GTEST_SKIP()
      << "docs_install, docs_polyglot, docs_readme, docs_version and match_runner tests need a POSIX "
         "shell and processes: not built for Windows";
}
#endif

}  // namespace
