// The README tells the truth: its runnable examples run from the
// repository root and print what it shows, the engine accepts every go
// limit the README lists and refuses the ones it names as refused, and its
// table of make targets is the Makefile's list that "make help" prints.
//
// A runnable example is a fenced block right after a line
//   <!-- runnable -->            (the block must exit with status 0), or
//   <!-- runnable: exit N -->    (it must exit with status N).
// It may be followed by a line <!-- output --> and a fenced block whose
// lines must all appear in its output, in order ("..." stands for any
// lines). The paths build/release/vestral and build/release/vestral-tools
// are replaced by the binaries of the build under test.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "docs_test_util.h"
#include "tests/engine_lines.h"

namespace {

const std::string SOURCE_DIR = VESTRAL_SOURCE_DIR;

struct Example {
  int line;  // of the marker, 1-based
  std::string script;
  int status;
  std::vector<std::string> expected;  // empty: no output block
};

// The fenced block that starts at lines[i] (the ``` line); advances i past
// its closing fence. False when lines[i] is no fence or the block is open.
bool readFence(const std::vector<std::string>& lines, size_t& i, std::vector<std::string>& body) {
  if (i >= lines.size() || lines[i].rfind("```", 0) != 0) return false;
  body.clear();
  for (++i; i < lines.size(); ++i) {
    if (lines[i].rfind("```", 0) == 0) {
      ++i;
      return true;
    }
    body.push_back(lines[i]);
  }
  return false;
}

void skipBlank(const std::vector<std::string>& lines, size_t& i) {
  while (i < lines.size() && lines[i].empty()) ++i;
}

std::vector<Example> runnableExamples(const std::string& readme) {
  const std::vector<std::string> lines = docstest::splitLines(readme);
  std::vector<Example> examples;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& marker = lines[i];
    if (marker.rfind("<!-- runnable", 0) != 0) continue;
    Example ex{int(i) + 1, "", 0, {}};
    const size_t exitAt = marker.find("exit ");
    if (exitAt != std::string::npos) ex.status = std::atoi(marker.c_str() + exitAt + 5);
    size_t j = i + 1;
    skipBlank(lines, j);
    std::vector<std::string> body;
    if (!readFence(lines, j, body)) {
      ADD_FAILURE() << "README.md:" << ex.line << ": the runnable marker is not followed by a fenced block";
      continue;
    }
    for (const std::string& l : body) ex.script += l + "\n";
    size_t k = j;
    skipBlank(lines, k);
    if (k < lines.size() && lines[k] == "<!-- output -->") {
      ++k;
      skipBlank(lines, k);
      if (!readFence(lines, k, ex.expected))
        ADD_FAILURE() << "README.md:" << ex.line << ": the output marker is not followed by a fenced block";
      j = k;
    }
    examples.push_back(ex);
    i = j - 1;
  }
  return examples;
}

// build/release/vestral[-tools] become the binaries under test.
std::string withTestBinaries(const std::string& script) {
  static const std::string path = "build/release/vestral";
  std::string out;
  size_t at = 0;
  for (size_t hit; (hit = script.find(path, at)) != std::string::npos;) {
    out += script.substr(at, hit - at);
    at = hit + path.size();
    if (script.compare(at, 6, "-tools") == 0) {
      out += VESTRAL_TOOLS_BINARY;
      at += 6;
    } else {
      out += VESTRAL_BINARY;
    }
  }
  return out + script.substr(at);
}

// Every expected line (but "...") appears in the output, in order.
bool outputMatches(const std::vector<std::string>& expected, const std::string& output) {
  const std::vector<std::string> got = docstest::splitLines(output);
  size_t g = 0;
  for (const std::string& want : expected) {
    if (want == "...") continue;
    while (g < got.size() && got[g] != want) ++g;
    if (g == got.size()) return false;
    ++g;
  }
  return true;
}

TEST(DocsReadme, RunnableExamplesRunAsShown) {
  const std::string readme = docstest::readFile(SOURCE_DIR + "/README.md");
  ASSERT_FALSE(readme.empty());
  const std::vector<Example> examples = runnableExamples(readme);
  ASSERT_GE(examples.size(), 4u) << "the README's runnable examples have lost their markers";

  docstest::TempDir tmp;
  ASSERT_FALSE(tmp.path().empty());
  int withOutput = 0;
  for (const Example& ex : examples) {
    SCOPED_TRACE("README.md:" + std::to_string(ex.line) + "\n" + ex.script);
    const std::string file = tmp.path() + "/example.sh";
    ASSERT_TRUE(docstest::writeFile(file,
                                    "#!/bin/sh\nexec 2>&1\nset -e\ncd " + docstest::shellQuote(SOURCE_DIR) +
                                        "\n" + withTestBinaries(ex.script),
                                    true));
    enginetest::EngineProcess run(file.c_str());
    ASSERT_TRUE(run.started());
    run.closeInput();
    const std::string output = run.readToEnd();
    EXPECT_EQ(run.waitExit(), ex.status) << output;
    EXPECT_FALSE(output.empty());
    if (!ex.expected.empty()) {
      ++withOutput;
      EXPECT_TRUE(outputMatches(ex.expected, output)) << "printed:\n" << output;
    }
  }
  EXPECT_GE(withOutput, 2) << "the README shows the output of its examples";
}

// The words of the first column of the README's table of go limits
// ("| `wtime MS` / `btime MS` | ..." gives wtime and btime).
std::vector<std::string> documentedGoWords(const std::string& readme) {
  std::vector<std::string> words;
  bool inTable = false;
  for (const std::string& line : docstest::splitLines(readme)) {
    if (line.rfind("| limit |", 0) == 0) {
      inTable = true;
      continue;
    }
    if (!inTable) continue;
    if (line.rfind("|", 0) != 0) break;
    const std::string cell = line.substr(1, line.find('|', 1) - 1);
    for (size_t open = cell.find('`'); open != std::string::npos; open = cell.find('`', open + 1)) {
      const size_t close = cell.find('`', open + 1);
      if (close == std::string::npos) break;
      std::istringstream item(cell.substr(open + 1, close - open - 1));
      std::string word;
      if (item >> word) words.push_back(word);
      open = close;
    }
  }
  return words;
}

// Each documented limit, with a value, before a final "depth 1": the
// engine answers every such go with a bestmove ("ponder" after its
// "ponderhit", "infinite" after "stop").
TEST(DocsReadme, DocumentedGoLimitsAreAccepted) {
  const std::vector<std::string> words = documentedGoWords(docstest::readFile(SOURCE_DIR + "/README.md"));
  const std::set<std::string> distinct(words.begin(), words.end());
  ASSERT_GE(distinct.size(), 12u) << "the README's table of go limits was not found";
  for (const char* word : {"nodes", "mate", "ponder", "searchmoves"})
    EXPECT_EQ(distinct.count(word), 1u) << word;

  enginetest::EngineProcess e;
  ASSERT_TRUE(e.started());
  for (const std::string& word : words) {
    const bool bare = word == "infinite" || word == "ponder";
    const std::string go = "go " + word + (bare ? "" : " 1000") + " depth 1" +
                           (word == "ponder"     ? "\nponderhit"
                            : word == "infinite" ? "\nstop"
                                                 : "");
    e.send("position startpos\n" + go + "\n");
    bool found = false;
    const auto lines = e.readUntil("bestmove", found);
    EXPECT_TRUE(found) << go << ": " << (lines.empty() ? "" : lines.back());
    if (!found) break;
  }
  e.send("quit\n");
  EXPECT_EQ(e.waitExit(), 1);
}

// One line of the make targets: {"make <target or variables>", "what it does"}.
using MakeLine = std::pair<std::string, std::string>;

// The lines "make help" prints: the command, two or more spaces, the text.
std::vector<MakeLine> makeHelpLines(const std::string& output) {
  std::vector<MakeLine> lines;
  for (const std::string& l : docstest::splitLines(output)) {
    const size_t gap = l.find("  ");
    const size_t text = l.find_first_not_of(' ', gap);
    const bool isMake = l.rfind("make", 0) == 0 && (gap == 4 || l[4] == ' ');
    if (isMake && gap != std::string::npos && text != std::string::npos)
      lines.emplace_back(l.substr(0, gap), l.substr(text));
    else
      ADD_FAILURE() << "make help printed a line that is no target: " << l;
  }
  return lines;
}

// The rows of the README's table after the line <!-- make help -->:
// "| `make <target>` | what it does |".
std::vector<MakeLine> readmeMakeTable(const std::string& readme) {
  const std::vector<std::string> lines = docstest::splitLines(readme);
  std::vector<MakeLine> rows;
  size_t i = 0;
  while (i < lines.size() && lines[i] != "<!-- make help -->") ++i;
  for (i += 3; i < lines.size() && lines[i].rfind("|", 0) == 0; ++i) {  // past the head and its rule
    const std::string& row = lines[i];
    const size_t split = row.find("` | ");
    const bool ends = row.size() > 2 && row.compare(row.size() - 2, 2, " |") == 0;
    if (row.rfind("| `make", 0) == 0 && split != std::string::npos && ends && split + 4 <= row.size() - 2)
      rows.emplace_back(row.substr(3, split - 3), row.substr(split + 4, row.size() - 2 - split - 4));
    else
      ADD_FAILURE() << "README.md:" << i + 1 << ": not a row of the make targets: " << row;
  }
  return rows;
}

// The names the Makefile declares phony: its targets.
std::set<std::string> phonyTargets(const std::string& makefile) {
  std::set<std::string> targets;
  for (const std::string& line : docstest::splitLines(makefile)) {
    if (line.rfind(".PHONY:", 0) != 0) continue;
    std::istringstream words(line.substr(7));
    for (std::string word; words >> word;) targets.insert(word);
  }
  return targets;
}

// "make help" prints one line for each target of the Makefile, and the
// README's table of make targets is that list, row for row.
TEST(DocsReadme, MakeTargetTableIsTheMakefilesList) {
  if (docstest::findProgram("make").empty()) GTEST_SKIP() << "make is not installed";
  const docstest::CommandResult help = docstest::runCommand(
      "env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -s -C " + docstest::shellQuote(SOURCE_DIR) + " help");
  ASSERT_EQ(help.status, 0) << help.output;
  const std::vector<MakeLine> listed = makeHelpLines(help.output);

  std::set<std::string> named;
  for (const MakeLine& l : listed) named.insert(l.first == "make" ? "all" : l.first.substr(5));
  for (const std::string& target : phonyTargets(docstest::readFile(SOURCE_DIR + "/Makefile")))
    EXPECT_TRUE(named.count(target)) << "make help has no line for the target " << target;

  const std::vector<MakeLine> table = readmeMakeTable(docstest::readFile(SOURCE_DIR + "/README.md"));
  ASSERT_FALSE(table.empty())
      << "the README's table of make targets (after <!-- make help -->) was not found";
  // The first row where the two differ, shown side by side.
  const MakeLine none{"(nothing)", ""};
  for (size_t k = 0; k < std::max(table.size(), listed.size()); ++k) {
    const MakeLine& row = k < table.size() ? table[k] : none;
    const MakeLine& line = k < listed.size() ? listed[k] : none;
    if (row == line) continue;
    ADD_FAILURE() << "row " << k + 1
                  << " of the README's table of make targets differs from make help:\n  README:    "
                  << row.first << " | " << row.second << "\n  make help: " << line.first << "  "
                  << line.second;
    break;
  }
}

}  // namespace
