// Open-file descriptors: the soft limit raised to the hard one at start, and telling an open
// that failed for want of descriptors from one that failed for its file.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"

void Sys_RaiseOpenFileLimit() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  // An unlimited hard limit is more than the kernel gives a process: the soft one stays.
  setrlimit(RLIMIT_NOFILE, &limit);
}

bool Sys_IsOutOfDescriptors(int err) { return err == EMFILE || err == ENFILE; }

bool Sys_DescriptorsExhausted() {
  // A display's connection takes its socket and then its authority file: it can fail for want
  // of the second and give the first back, so one free descriptor proves nothing.
  constexpr int kFewest = 16;
  const int saved = errno;
  int fds[kFewest];
  int opened = 0;
  bool exhausted = false;
  while (opened < kFewest && !exhausted) {
    fds[opened] = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fds[opened] >= 0) {
      opened++;
    } else {
      exhausted = Sys_IsOutOfDescriptors(errno);
      if (!exhausted) break;
    }
  }
  for (int i = 0; i < opened; i++) close(fds[i]);
  errno = saved;
  return exhausted;
}

const char* Sys_FailureReason(const char* libraryReason) {
  return Sys_DescriptorsExhausted() ? "too many open files" : libraryReason;
}
