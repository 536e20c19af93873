// The match runner's worker processes on Windows, which has no fork: each
// is this program again, run as "match --worker" as a child process
// (tools/system/) and sent the match's arguments and its openings before
// its first game.
#include <string>
#include <vector>

#include "tools/match/match.h"

namespace match {

bool startWorkers(std::vector<sys::ChildProcess>& workers, const MatchOptions& o,
                  const std::vector<std::string>& openings) {
  const std::string self = sys::ownPath();
  if (self.empty()) return false;
  const std::string preamble = encodeStrings(o.arguments) + encodeStrings(openings);
  // The runner's standard error is the workers' too.
  for (sys::ChildProcess& w : workers)
    if (!sys::startProgram(w, {self, "match", "--worker"}, 2) || !sys::sendText(w, preamble)) return false;
  return true;
}

}  // namespace match
