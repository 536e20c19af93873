// One version everywhere: the engine's banner and identification, the
// developer tools' --version, the newest CHANGELOG entry and the manual page.
#include <gtest/gtest.h>

#include <string>

#include "docs_test_util.h"
#include "tests/engine_lines.h"

namespace {

const std::string SOURCE_DIR = VESTRAL_SOURCE_DIR;

// The engine's banner line and the name of its "id name" line.
struct EngineNames {
  std::string banner, idName;
};

EngineNames engineNames() {
  enginetest::EngineProcess e;
  EngineNames n;
  if (!e.started()) return n;
  e.send("uci\nquit\n");
  for (const std::string& line : docstest::splitLines(e.readToEnd())) {
    if (n.banner.empty()) n.banner = line;
    if (line.rfind("id name ", 0) == 0) n.idName = line.substr(8);
  }
  return n;
}

TEST(DocsVersion, EngineAndToolsAgree) {
  const EngineNames engine = engineNames();
  ASSERT_FALSE(engine.banner.empty());
  EXPECT_EQ(engine.idName, engine.banner);

  const docstest::CommandResult tools =
      docstest::runCommand(docstest::shellQuote(VESTRAL_TOOLS_BINARY) + " --version");
  EXPECT_EQ(tools.status, 0);
  EXPECT_EQ(tools.output, "vestral-tools " + engine.banner + "\n");
}

// The first "## " heading of CHANGELOG.md names the engine's version, and
// the manual page's title line carries it too.
TEST(DocsVersion, ChangelogAndManualPageNameTheVersion) {
  const std::string version = docstest::versionOf(engineNames().banner);
  ASSERT_FALSE(version.empty());

  std::string newest;
  for (const std::string& line : docstest::splitLines(docstest::readFile(SOURCE_DIR + "/CHANGELOG.md")))
    if (line.rfind("## ", 0) == 0) {
      newest = line;
      break;
    }
  ASSERT_FALSE(newest.empty()) << "CHANGELOG.md has no version heading";
  EXPECT_EQ(newest.rfind("## " + version, 0), 0u) << newest;

  const std::string page = docstest::readFile(SOURCE_DIR + "/docs/vestral.6");
  EXPECT_NE(page.find("\"vestral " + version + "\""), std::string::npos) << "the .TH line of docs/vestral.6";
}

}  // namespace
