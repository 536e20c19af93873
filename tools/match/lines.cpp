// The match runner's child engines, what both systems share: the traffic
// log's lines and the line keeping over what an engine has written.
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

}  // namespace match
