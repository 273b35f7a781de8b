// A full disk for the tests of the writers, on the home's own regular files: while one of
// these lives, every write of this process that would grow a file fails, as on a disk with no
// room left. What was written before stays readable.
#pragma once

#include <signal.h>
#include <sys/resource.h>

class FullDisk {
 public:
  FullDisk();
  ~FullDisk();
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

 private:
  rlimit savedLimit_{};
  struct sigaction savedAction_ {};
};
