// The file-size limit at 0 makes every growing write fail with EFBIG; its signal, which would
// end the process, is ignored meanwhile.
#include "support/full_disk.h"

#include <cstdio>

FullDisk::FullDisk() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, &savedAction_);
  getrlimit(RLIMIT_FSIZE, &savedLimit_);
  rlimit full = savedLimit_;
  full.rlim_cur = 0;
  if (setrlimit(RLIMIT_FSIZE, &full) != 0) perror("FullDisk: setrlimit");
}

FullDisk::~FullDisk() {
  setrlimit(RLIMIT_FSIZE, &savedLimit_);
  sigaction(SIGXFSZ, &savedAction_, nullptr);
}
