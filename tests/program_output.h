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
  // Each word single-quoted for the shell.
  std::string command;
  const auto addWord = [&command](const std::string& word) {
    if (!command.empty()) command += ' ';
    command += '\'';
    for (char c : word) {
      if (c == '\'')
        command += "'\\''";
      else
        command += c;
    }
    command += '\'';
  };
  addWord(program);
  for (const std::string& a : args) addWord(a);
  command += " </dev/null";
  FILE* pipe = popen(command.c_str(), "r");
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
