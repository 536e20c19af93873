// Runs one of the built programs with arguments and no input, and returns
// what it wrote on standard output: through the shell on POSIX systems,
// through CreateProcess on Windows (which has no POSIX shell).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tests/engine_process.h"

namespace enginetest {

inline std::string programOutput(const char* program, const std::vector<std::string>& args) {
#ifdef _WIN32
  EngineProcess p(program, args);
  if (!p.started()) return "";
  p.closeInput();
  std::string output = p.readToEnd();
  p.waitExit();
  return output;
#else
  const auto quoted = [](const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
  };
  std::string command = quoted(program);
  for (const std::string& a : args) command += " " + quoted(a);
  FILE* pipe = popen((command + " </dev/null").c_str(), "r");
  if (pipe == nullptr) return "";
  std::string output;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) output.append(buf, n);
  pclose(pipe);
  return output;
#endif
}

}  // namespace enginetest
