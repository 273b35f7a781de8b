// A full disk for the tests of the writers, on the home's own regular files: while one of
// these lives, every write of this process (and of the programs it starts) that would grow a
// file past `room` bytes fails, as on a disk with no room left: with room, a file is cut
// there. What was written before stays readable.
#pragma once

#include <signal.h>
#include <sys/resource.h>

class FullDisk {
 public:
  explicit FullDisk(rlim_t room = 0);
  ~FullDisk();
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

 private:
  rlimit savedLimit_{};
  struct sigaction savedAction_ {};
};
