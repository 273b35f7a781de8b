// Fuzzes the event loop's reading of event data blocks (packet and console events), and
// the command-line split, with events made from the input bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/cmd.h"
#include "core/core.h"
#include "core/cvar.h"
#include "platform/platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = [] {
    Sys_CaptureOutput(true);
    Com_InitZoneMemory();
    Cvar_Init();
    Cbuf_Init();
    Cmd_Init();
    return true;
  }();
  (void)started;

  // The whole input, as text, is also a command line.
  char* line = static_cast<char*>(Z_Malloc(static_cast<int>(size) + 1, TAG_SMALL));
  memcpy(line, data, size);
  line[size] = 0;
  Com_ParseCommandLine(line);
  for (int i = 0; i < Com_NumConsoleLines(); i++) {
    (void)strlen(Com_ConsoleLine(i));
  }

  // Then a run of events: a type byte, a 16-bit length and that many data bytes.
  size_t pos = 0;
  while (pos + 3 <= size) {
    sysEventType_t type = static_cast<sysEventType_t>(1 + data[pos] % 6);  // SYSEV_KEY..PACKET
    int length = data[pos + 1] | (data[pos + 2] << 8);
    pos += 3;
    int avail = static_cast<int>(size - pos);
    if (length > avail) {
      length = avail;
    }
    void* block = nullptr;
    if (length > 0) {
      block = Z_Malloc(length, TAG_EVENT);
      memcpy(block, data + pos, static_cast<size_t>(length));
    }
    pos += static_cast<size_t>(length);
    Sys_QueEvent(1, type, length, 0, length, block);
  }
  Com_EventLoop();
  Cbuf_Init();  // never run what the input queued
  Sys_TakeCapturedOutput();
  Z_Free(line);
  return 0;
}
