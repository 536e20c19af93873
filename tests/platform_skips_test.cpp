// Tests that cannot run in some builds, reported as skipped there with the
// reason rather than left out without a word.
#include <gtest/gtest.h>

namespace {

#ifdef _WIN32
// The install, README, xboard-adapter and version tests drive the Linux
// programs through a POSIX shell (make install, sh scripts, polyglot), and
// the match runner's tests play against engines that are sh scripts; the
// Windows build has no such shell. The engine itself is tested through
// pipes by the other tests, the annotator by its own (some of them POSIX
// only), and the Windows match runner by the cross-check under wine.
TEST(WindowsBuild, ShellAndMatchRunnerTestsNeedPosix) {
  GTEST_SKIP()
      << "docs_install, docs_polyglot, docs_readme, docs_version and match_runner tests need a POSIX "
         "shell: not built for Windows";
}
#endif

}  // namespace
