// make install and make uninstall into a temporary DESTDIR: where the
// program and its manual page go for each prefix, that the installed
// program runs, and that the manual page is well formed.
#include <gtest/gtest.h>

#include <string>

#include "docs_test_util.h"
#include "tests/engine_lines.h"

using docstest::CommandResult;
using docstest::TempDir;

namespace {

const std::string SOURCE_DIR = VESTRAL_SOURCE_DIR;

// Runs a target of the project's Makefile with the given variables. The
// program installed is the one this test build made (ENGINE=), so nothing
// is rebuilt. A parent make's flags are not passed on.
CommandResult makeTarget(const std::string& target, const std::string& destdir, const std::string& prefix) {
  return docstest::runCommand(
      "env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -s -C " + docstest::shellQuote(SOURCE_DIR) + " " +
      target + " ENGINE=" + docstest::shellQuote(VESTRAL_BINARY) +
      " DESTDIR=" + docstest::shellQuote(destdir) + " PREFIX=" + docstest::shellQuote(prefix));
}

// The installed program answers "uci" with "uciok" and ends on "quit".
void expectRuns(const std::string& program) {
  enginetest::EngineProcess e(program.c_str());
  ASSERT_TRUE(e.started());
  e.send("uci\n");
  bool found = false;
  const auto lines = e.readUntil("uciok", found);
  EXPECT_TRUE(found) << program << " did not answer uciok";
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "VESTRAL 0.080a");
  e.send("quit\n");
  EXPECT_EQ(e.waitExit(), 1);
}

// Installs under `prefix`, checks the two files, runs the program, and
// uninstalls again.
void installAndUninstall(const std::string& prefix, const std::string& bindir) {
  if (docstest::findProgram("make").empty()) GTEST_SKIP() << "make is not installed";
  TempDir dest;
  ASSERT_FALSE(dest.path().empty());
  const std::string program = dest.path() + prefix + "/" + bindir + "/vestral";
  const std::string manual = dest.path() + prefix + "/share/man/man6/vestral.6";

  const CommandResult install = makeTarget("install", dest.path(), prefix);
  ASSERT_EQ(install.status, 0) << install.output;
  ASSERT_TRUE(docstest::isExecutable(program)) << program << "\n" << install.output;
  ASSERT_TRUE(docstest::fileExists(manual)) << manual << "\n" << install.output;
  EXPECT_EQ(docstest::readFile(manual), docstest::readFile(SOURCE_DIR + "/docs/vestral.6"));
  EXPECT_EQ(docstest::readFile(program), docstest::readFile(VESTRAL_BINARY));
  expectRuns(program);

  const CommandResult uninstall = makeTarget("uninstall", dest.path(), prefix);
  ASSERT_EQ(uninstall.status, 0) << uninstall.output;
  EXPECT_FALSE(docstest::fileExists(program));
  EXPECT_FALSE(docstest::fileExists(manual));
}

TEST(DocsInstall, DebianPrefixUsesGames) { installAndUninstall("/usr", "games"); }

TEST(DocsInstall, LocalPrefixUsesBin) { installAndUninstall("/usr/local", "bin"); }

TEST(DocsInstall, OtherPrefixUsesBin) { installAndUninstall("/opt/vestral", "bin"); }

// The manual page formats without a single warning (groff -ww); its
// sections are the ones a section-6 page of an engine needs.
TEST(DocsInstall, ManualPageIsWellFormed) {
  const std::string page = docstest::readFile(SOURCE_DIR + "/docs/vestral.6");
  ASSERT_FALSE(page.empty());
  EXPECT_NE(page.find(".TH VESTRAL 6 "), std::string::npos);
  for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "COMMANDS", "SEARCH LIMITS", "EXIT STATUS",
                              "DIAGNOSTICS", "FILES"})
    EXPECT_NE(page.find(std::string(".SH ") + section + "\n"), std::string::npos) << section;

  if (docstest::findProgram("groff").empty())
    GTEST_SKIP() << "groff is not installed; the format check is skipped";
  const CommandResult r = docstest::runCommand("LC_ALL=C groff -man -Tascii -ww -z " +
                                               docstest::shellQuote(SOURCE_DIR + "/docs/vestral.6"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, "") << "groff warnings:\n" << r.output;
}

}  // namespace
