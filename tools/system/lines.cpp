// The match runner's child engines, what both systems share: the traffic
// log's lines, and the lines to and from an engine over the raw writes and
// reads of each system's form.
#include <chrono>
#include <cstdio>
#include <string>

#include "tools/match/match.h"

namespace match {

void TrafficLog::add(const std::string& who, const char* direction, const std::string& line) {
  if (!enabled) return;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%8lld ", (long long)ms);
  text += stamp + who + direction + line + "\n";
}

bool takeLine(EngineProcess& e, std::string& line) {
  const size_t nl = e.pending.find('\n');
  if (nl == std::string::npos) return false;
  line = e.pending.substr(0, nl);
  e.pending.erase(0, nl + 1);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.rfind("NYET", 0) == 0) e.lastNyet = line;
  return true;
}

void endOfOutput(EngineProcess& e) {
  if (!e.pending.empty()) e.pending += '\n';
}

bool sendLine(EngineProcess& e, const std::string& line) { return sendText(e, line + "\n"); }

// Hands out the lines of what was read, reading more until the deadline; at
// the end of the output a last unterminated line still counts (a
// diagnostic may lack its line end).
ReadStatus readLine(EngineProcess& e, Clock::time_point deadline, std::string& line) {
  for (;;) {
    if (takeLine(e, line)) return ReadStatus::LINE;
    const ReadStatus r = readSome(e, deadline);
    if (r == ReadStatus::TIMEOUT) return r;
    if (r == ReadStatus::END) {
      endOfOutput(e);
      return takeLine(e, line) ? ReadStatus::LINE : ReadStatus::END;
    }
  }
}

}  // namespace match
