// Running a program (the engine itself, in tests) with its output caught.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/temp_tree.h"

struct RunResult {
  int status = -1;  // the exit status, or 128 + the signal that ended it
  std::string out;  // standard output and error together
};

// Runs args[0] with the arguments, in this process's environment, and waits for it.
RunResult RunProgram(const std::vector<std::string>& args);

// How many times the text stands in an output, overlapping ones counted.
size_t CountIn(const std::string& out, const std::string& text);

// The number of a process that has just ended: no program runs under it (until the system
// gives it out again).
pid_t EndedProcess();

// The demo's base laid out below root as scripts/demo.sh lays it out: what the generator
// program writes in "base", with the test game module from the modules' folder beside it there.
// Returns what went wrong, or an empty text when both are there.
std::string LayOutDemoBase(const std::string& root, const std::string& generator,
                           const std::string& moduleDir);

// A small base below the tree's root for the real program: "default.cfg", the room level
// "maps/room.bsp", a shader script, quiet menus, and the test game module from the modules'
// folder. Returns what went wrong, or an empty text.
std::string LayOutRoomBase(const TempTree& tree, const std::string& moduleDir);

// A program running beside the test, its output read as it comes, so the test can act on
// what the program has done so far.
class RunningProgram {
 public:
  explicit RunningProgram(const std::vector<std::string>& args);
  ~RunningProgram();  // kills the program when it still runs
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  // Reads output until it holds the text at or after the offset, or the seconds pass, or the
  // program ends.
  bool WaitForOutput(const std::string& text, double seconds, size_t from = 0);
  // Waits for the end; a program still running after the seconds is killed.
  RunResult Finish(double seconds);
  const std::string& Output() const { return out_; }

 private:
  // Reads what is waiting, for up to the milliseconds; false at the end of the output.
  bool ReadSome(int milliseconds);

  pid_t pid_ = -1;
  int fd_ = -1;
  std::string out_;
};
