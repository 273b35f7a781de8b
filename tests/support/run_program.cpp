// Running a program with its output caught: fork, exec and a pipe for both output streams.
#include "support/run_program.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/level_builder.h"
#include "support/menu_builder.h"
#include "support/shader_builder.h"

// Starts a child process with both output streams on one pipe and gathers what it writes. The
// constructor forks and keeps the pid and the read end; ReadSome alone moves bytes from the pipe
// to out_, and WaitForOutput and Finish loop over it. Finish reaps the child and clears pid_,
// which leaves the destructor nothing to kill. The two LayOut functions prepare game folders on
// disk, one of them by running a generator through RunProgram, which passes -1 for no time limit.
RunResult RunProgram(const std::vector<std::string>& args) {
  return RunningProgram(args).Finish(-1);
}

size_t CountIn(const std::string& out, const std::string& text) {
  size_t n = 0;
  // The search goes on one character after the last hit, so "aa" counts twice in "aaa".
  for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) {
    n++;
  }
  return n;
}

pid_t EndedProcess() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  // Without this wait the child would stay a zombie and its number would still be taken.
  waitpid(pid, nullptr, 0);
  return pid;
}

RunningProgram::RunningProgram(const std::vector<std::string>& args) {
  int pipefd[2];
  if (pipe(pipefd) != 0) {
    return;
  }
  pid_ = fork();
  if (pid_ == 0) {
    dup2(pipefd[1], 1);
    dup2(pipefd[1], 2);
    close(pipefd[0]);
    close(pipefd[1]);
    std::vector<char*> argv;
    for (const std::string& a : args) {
      argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only when execv fails; _exit skips the exit handlers and stdio buffers copied from
    // the parent.
    _exit(127);
  }
  // While the parent held a write end, read would never report the end of the output.
  close(pipefd[1]);
  fd_ = pipefd[0];
}

RunningProgram::~RunningProgram() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (fd_ >= 0) {
    close(fd_);
  }
}

bool RunningProgram::ReadSome(int milliseconds) {
  if (fd_ < 0) {
    return false;
  }
  pollfd p{fd_, POLLIN, 0};
  // Silence is not the end: a timeout returns true and the caller decides whether to go on.
  if (poll(&p, 1, milliseconds) <= 0) {
    return true;
  }
  char buf[4096];
  ssize_t n = read(fd_, buf, sizeof(buf));
  if (n <= 0) {
    close(fd_);
    fd_ = -1;
    return false;
  }
  out_.append(buf, static_cast<size_t>(n));
  return true;
}

bool RunningProgram::WaitForOutput(const std::string& text, double seconds, size_t from) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  auto found = [&] { return out_.size() >= from && out_.find(text, from) != std::string::npos; };
  while (!found()) {
    if (std::chrono::steady_clock::now() >= end || !ReadSome(50)) {
      return found();
    }
  }
  return true;
}

RunResult RunningProgram::Finish(double seconds) {
  RunResult r;
  if (pid_ <= 0) {
    return r;
  }
  // A negative time waits for the end however long it takes.
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (ReadSome(50)) {
    if (seconds >= 0 && std::chrono::steady_clock::now() >= end) {
      kill(pid_, SIGKILL);
      break;
    }
  }
  int status = 0;
  waitpid(pid_, &status, 0);
  // Keeps the destructor from signalling a number the system may have given to another process.
  pid_ = -1;
  // What the pipe still holds.
  for (pollfd p{fd_, POLLIN, 0}; fd_ >= 0 && poll(&p, 1, 0) > 0 && ReadSome(0);) {
  }
  // A program ended by SIGKILL, signal 9, reports 128 + 9 = 137.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = out_;
  return r;
}

std::string LayOutDemoBase(const std::string& root, const std::string& generator,
                           const std::string& moduleDir) {
  const RunResult written = RunProgram({generator, root + "/base"});
  if (written.status != 0) return "the demo base's generator failed: " + written.out;
  std::error_code ec;
  std::filesystem::copy_file(moduleDir + "/full/vdgameppc.so", root + "/base/vdgameppc.so",
                             std::filesystem::copy_options::overwrite_existing, ec);
  return ec ? "the test game module could not be copied: " + ec.message() : "";
}

std::string LayOutRoomBase(const TempTree& tree, const std::string& moduleDir) {
  tree.Write("base/default.cfg", "set from_default 1\n");
  tree.Write("base/maps/room.bsp", RoomLevel().Bytes());
  WriteMinimalShaderScript(tree, "base");
  WriteMenuSet(tree.Path("base"), QuietMenuSet());
  std::ifstream module(moduleDir + "/full/vdgameppc.so", std::ios::binary);
  std::stringstream bytes;
  bytes << module.rdbuf();
  // An unreadable file leaves the stream empty, so a missing module and an empty one are reported
  // alike.
  if (bytes.str().empty()) return "the test game module is missing from " + moduleDir;
  tree.Write("Halvex/vdgameppc.so", bytes.str());
  return "";
}
