// The file-size limit makes every write past it fail with EFBIG; its signal, which would end
// the process, is ignored meanwhile. Both pass on to a program started meanwhile.
#include "support/full_disk.h"

#include <cstdio>

FullDisk::FullDisk(rlim_t room) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, &savedAction_);
  getrlimit(RLIMIT_FSIZE, &savedLimit_);
  rlimit full = savedLimit_;
  full.rlim_cur = room;
  if (setrlimit(RLIMIT_FSIZE, &full) != 0) perror("FullDisk: setrlimit");
}

FullDisk::~FullDisk() {
  setrlimit(RLIMIT_FSIZE, &savedLimit_);
  sigaction(SIGXFSZ, &savedAction_, nullptr);
}
