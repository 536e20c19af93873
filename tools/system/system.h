// The few things the developer program and the tests need from the
// operating system: a UCI program run as a child over a pipe on each of
// standard input and output (started, written to a line at a time, read
// with a deadline, stopped or killed, its ending told), and the calls
// around it (directories, the program's own path, the host name, the
// scheduler's figures). The line keeping is the same on every system
// (lines.cpp); the rest has a form for each (posix/, windows/), of which
// the build takes its target's. It links nothing of the engine.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace sys {

using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------------------
// A child process over pipes
// ---------------------------------------------------------------------------

struct ChildProcess {
  pid_t pid = -1;
#ifdef _WIN32
  // The process and its pipe ends as Windows handles (HANDLE is void*).
  void* process = nullptr;
  void* toChild = nullptr;
  void* fromChild = nullptr;
#else
  int toChild = -1;
  int fromChild = -1;
#endif
  std::string pending;   // read but not yet handed out
  std::string lastNyet;  // the last diagnostic line ("NYET ...") it wrote, if any
  bool running = false;
  int waitStatus = 0;  // after it ended (on Windows its exit code)
  bool reaped = false;
};

enum class ReadStatus { LINE, TIMEOUT, END };

// Starts a command line as a user types it: "sh -c 'exec <command>'" (a
// line with shell syntax runs inside the shell), on Windows the command
// line itself, its first word the program, quoted when it holds spaces.
// stderrFd (or the null device when negative) takes its standard error.
// The child is its own process group, so that a kill reaches every process
// a script started.
bool startCommand(ChildProcess& c, const std::string& command, int stderrFd);
// Starts the program words[0] (its path: PATH is not searched) with the
// other words as its arguments, as they are: no shell, no word splitting.
bool startProgram(ChildProcess& c, const std::vector<std::string>& words, int stderrFd);

// Writes the text as it is to the child's standard input; false once the
// child no longer reads it.
bool sendText(ChildProcess& c, const std::string& text);
bool sendLine(ChildProcess& c, const std::string& line);
// Closes the child's standard input: the end of its input.
void closeInput(ChildProcess& c);

// Waits until the child has written something and appends it to pending:
// LINE once anything came, TIMEOUT at the deadline, END when its output has
// ended (its pipe is then closed here).
ReadStatus readSome(ChildProcess& c, Clock::time_point deadline);
// The next line before the deadline, without its line end (a "\r" before it
// dropped, a NYET line remembered); at the end of the output a last line
// without its line end still counts.
ReadStatus readLine(ChildProcess& c, Clock::time_point deadline, std::string& line);
// The index of a child whose output can be read without waiting (or has
// ended); -1 when none has any before the deadline, -2 when the wait fails.
int waitForOutput(const std::vector<ChildProcess*>& children, Clock::time_point deadline);

// Whether the child has ended within timeoutMs (0: now); an ended child is
// reaped, its status kept.
bool waitForExit(ChildProcess& c, int timeoutMs);
// The exit status of an ended child, or -1 when a signal (on Windows an
// exception) ended it.
int exitCode(const ChildProcess& c);
// Ends the child at once unless it has ended already (a child reaped is
// never signalled: its number may be another's by then), waits for it,
// closes its pipes and releases it.
void killProcess(ChildProcess& c);
// Ends the child: with polite, "quit" and a short wait first; then a kill.
// Its pipes are closed, its process released.
void stopProcess(ChildProcess& c, bool polite);
// How the child ended ("exit status 1", "killed by signal 11"), waiting a
// little for a child whose output has just closed.
std::string exitText(ChildProcess& c);
// How an ended child ended, in those words.
std::string endText(const ChildProcess& c);

// The child's memory in kB: now (its resident set, its working set on
// Windows) or at its peak; -1 when unknown.
long memoryKb(const ChildProcess& c, bool peak);

// A write to a child that has ended fails instead of ending this program.
void ignoreBrokenPipes();

// ---------------------------------------------------------------------------
// The calls around the children
// ---------------------------------------------------------------------------

// Time the process's threads spent on a processor and waiting for one, in
// microseconds, from the scheduler's statistics; false when unknown. Tells a
// child that overran its clock from one that was kept off the processor.
// Always false on Windows.
bool schedulerTimes(pid_t pid, int64_t& runUs, int64_t& waitUs);

// This process's number, for schedulerTimes.
pid_t ownProcessId();

// The machine's load average over the last minute; false where the system
// keeps none (Windows).
bool loadAverage(double& load);

// Keeps a file descriptor of this process from the processes it starts.
void keepFromChildren(int fd);

// Makes a directory; true when made or already there (else errno says why).
bool createDirectory(const std::string& path);

// Opens a file for appending, kept from the processes started later; -1
// when it cannot be opened.
int openForAppend(const std::string& path);

// Whether the file descriptor is a terminal.
bool isTerminal(int fd);

// The name of this machine.
std::string hostName();

// The path of this program; empty when unknown.
std::string ownPath();

// The command line that runs the program of the given name from the
// directory of this one (on Windows with ".exe", quoted).
std::string siblingCommand(const std::string& program);

}  // namespace sys
