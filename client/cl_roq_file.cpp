// A RoQ film read from the game's file system chunk by chunk, as the cinematic slots play it;
// starting again closes the file and opens it by its name once more.
#include "client/cl_roq.h"

#include "core/files.h"

bool roqFileSource_t::Open(const char* filmName) {
  Y_strncpyz(name, filmName, sizeof(name));
  return Rewind();
}

void roqFileSource_t::Close() {
  if (file) FS_FCloseFile(file);
  file = 0;
  fileSize = 0;
}

int roqFileSource_t::Read(byte* dest, int len) { return file ? FS_Read(dest, len, file) : 0; }

bool roqFileSource_t::Rewind() {
  Close();
  fileSize = FS_FOpenFileRead(name, &file, qtrue);
  if (fileSize > 0) return true;
  Close();
  return false;
}
