// Tests that cannot run in some builds, reported as skipped there with the
// reason rather than left out without a word.
#include <gtest/gtest.h>

namespace {

#ifdef _WIN32
// The install, README, xboard-adapter and version tests drive the Linux
// programs through a POSIX shell (make install, sh scripts, polyglot), and
// the match runner and the annotator are built on POSIX processes; the
// Windows build has neither. The engine itself is tested through pipes by
// the other tests.
TEST(WindowsBuild, ShellAndMatchRunnerTestsNeedPosix) {
  GTEST_SKIP() << "docs_install, docs_polyglot, docs_readme, docs_version, match_runner and tools_annotate "
                  "tests need a POSIX shell and processes: not built for Windows";
}
#endif

}  // namespace
