// Starting and ending an Xvfb of the test's own: the server names its display on a pipe once
// it takes connections.
#include "support/xvfb_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

XvfbServer::XvfbServer(const std::string& screen, const std::string& number) {
  int pipefd[2];
  if (pipe(pipefd) != 0) {
    return;
  }
  pid_ = fork();
  if (pid_ == 0) {
    close(pipefd[0]);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    const std::string fd = std::to_string(pipefd[1]);
    std::vector<std::string> args = {"Xvfb"};
    if (!number.empty()) args.push_back(":" + number);
    for (const char* a : {"-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp"}) {
      args.push_back(a);
    }
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(pipefd[1]);
  if (pid_ < 0) {
    close(pipefd[0]);
    return;
  }
  // A loaded machine can take a while to start a server; one that never comes up ends here.
  std::string got;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (got.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
    pollfd p{pipefd[0], POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[32];
    ssize_t n = read(pipefd[0], buf, sizeof(buf));
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  close(pipefd[0]);
  const size_t eol = got.find('\n');
  if (eol != std::string::npos && eol > 0) {
    display_ = ":" + got.substr(0, eol);
  }
}

XvfbServer::~XvfbServer() {
  if (pid_ <= 0) {
    return;
  }
  // Asked to end, the server removes its lock file and socket, so the number is free again.
  kill(pid_, SIGTERM);
  for (int i = 0; i < 100; i++) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}
