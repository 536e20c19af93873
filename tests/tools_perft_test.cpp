// vestral-tools perft --suite on small suites: a good suite prints its
// tally alone with status 0; a wrong count, a line that cannot be read (no
// position, no depth field) and a suite in which nothing was counted end
// with status 1, each unreadable line named with its line number.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docs_test_util.h"

namespace {

const char START[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

struct SuiteCase {
  const char* name;
  std::string text;
  const char* depth;  // --max-depth
  int status;
  std::string output;  // all of standard output and error (empty: only the parts below)
  std::vector<std::string> parts;
};

TEST(PerftSuite, StatusAndMessagesByKindOfSuite) {
  if (!docstest::fileExists(VESTRAL_TOOLS_BINARY)) GTEST_SKIP() << "vestral-tools is not built";
  docstest::TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string good =
      std::string(START) + " ;D1 20 ;D2 400\n# a comment\n\n4k3/8/8/8/8/8/8/4K2R w K - ;D1 15\n";
  const SuiteCase cases[] = {
      {"good", good, "2", 0, "3 passed, 0 failed\n", {}},
      {"good, CRLF", "4k3/8/8/8/8/8/8/4K2R w K - 0 1 ;D1 15\r\n", "2", 0, "1 passed, 0 failed\n", {}},
      {"wrong count",
       std::string(START) + " ;D1 21\n",
       "2",
       1,
       "",
       {"line 1 depth 1: expected 21, counted 20", "0 passed, 1 failed\n"}},
      {"empty", "", "2", 1, "", {"0 passed, 0 failed\n", "nothing was counted"}},
      {"comments only", "# one\n\n   \n", "2", 1, "", {"0 passed, 0 failed\n", "nothing was counted"}},
      {"no depth field",
       good + "garbage\n",
       "2",
       1,
       "",
       {":5: no D<depth> <count> field: garbage", "3 passed, 0 failed\n"}},
      {"not a position",
       "xx/8 w - - 0 1 ;D1 3\n" + good,
       "2",
       1,
       "",
       {":1: not a position: xx/8 w - - 0 1 ;D1 3", "3 passed, 0 failed\n"}},
      {"deeper than asked",
       std::string(START) + " ;D3 8902\n",
       "2",
       1,
       "",
       {"0 passed, 0 failed\n", "nothing was counted"}},
  };
  for (const SuiteCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.path() + "/suite.epd";
    ASSERT_TRUE(docstest::writeFile(path, c.text));
    const docstest::CommandResult r =
        docstest::runCommand(docstest::shellQuote(VESTRAL_TOOLS_BINARY) + " perft --suite " +
                             docstest::shellQuote(path) + " --max-depth " + c.depth);
    std::string output;
    for (char ch : r.output)
      if (ch != '\r') output += ch;
    EXPECT_EQ(r.status, c.status) << output;
    if (!c.output.empty()) {
      EXPECT_EQ(output, c.output);
    }
    for (const std::string& part : c.parts)
      EXPECT_NE(output.find(part), std::string::npos) << part << "\n" << output;
  }
}

}  // namespace
