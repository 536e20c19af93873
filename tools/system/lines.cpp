// What every system's child processes share: the lines to and from a child
// over the raw writes and reads of each system's form, and the ending of a
// child, polite or not, that never waits for ever.
#include <string>

#include "tools/system/system.h"

namespace sys {

namespace {

// Hands out the next complete line of what was read (a "\r" before its end
// dropped, a NYET line remembered).
bool takeLine(ChildProcess& c, std::string& line) {
  const size_t nl = c.pending.find('\n');
  if (nl == std::string::npos) return false;
  line = c.pending.substr(0, nl);
  c.pending.erase(0, nl + 1);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.rfind("NYET", 0) == 0) c.lastNyet = line;
  return true;
}

}  // namespace

bool sendLine(ChildProcess& c, const std::string& line) { return sendText(c, line + "\n"); }

// Hands out the lines of what was read, reading more until the deadline; at
// the end of the output a last unterminated line still counts (a
// diagnostic may lack its line end).
ReadStatus readLine(ChildProcess& c, Clock::time_point deadline, std::string& line) {
  for (;;) {
    if (takeLine(c, line)) return ReadStatus::LINE;
    const ReadStatus r = readSome(c, deadline);
    if (r == ReadStatus::TIMEOUT) return r;
    if (r == ReadStatus::END) {
      if (!c.pending.empty()) c.pending += '\n';
      return takeLine(c, line) ? ReadStatus::LINE : ReadStatus::END;
    }
  }
}

void stopProcess(ChildProcess& c, bool polite) {
  if (c.pid <= 0) return;
  if (polite && !c.reaped) {
    sendLine(c, "quit");
    closeInput(c);
    waitForExit(c, 1000);
  }
  killProcess(c);
}

std::string exitText(ChildProcess& c) {
  if (c.pid <= 0) return "not started";
  // The output closed; the process normally ends at the same moment.
  if (!waitForExit(c, 500)) return "output closed, process still running";
  return endText(c);
}

}  // namespace sys
