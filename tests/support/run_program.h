// Running a program (the engine itself, in tests) with its output caught.
#pragma once

#include <string>
#include <vector>

struct RunResult {
  int status = -1;  // the exit status, or 128 + the signal that ended it
  std::string out;  // standard output and error together
};

// Runs args[0] with the arguments, in this process's environment, and waits for it.
RunResult RunProgram(const std::vector<std::string>& args);
