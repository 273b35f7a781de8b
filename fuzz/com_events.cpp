// Fuzzes the event loop with events made from the input bytes, each carrying values of the
// kind the platform layer hands over, and the command-line split. The client is started, as
// it is before the platform delivers any event, but none of its users (renderer, sound,
// menus, client game) is. The file system runs on an empty scratch base, since completing a
// console line lists files.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/cmd.h"
#include "core/com_print.h"
#include "core/core.h"
#include "core/cvar.h"
#include "platform/platform.h"
#include "shared/q_keycodes.h"
#include "support/console_state.h"
#include "support/temp_tree.h"
#include "support/test_fs.h"

namespace {

int Int16At(const uint8_t* p, int length, int at) {
  if (at + 2 > length) return 0;
  return static_cast<int16_t>(p[at] | (p[at + 1] << 8));
}

// A data-less event takes its values from the bytes, held to what the platform makes: key
// numbers from the key table and a press or a release, characters 1 to 320, relative mouse
// motion, and the six joystick axes with a signed position. Console lines and packets get
// the bytes as their data block, so their reading is what is fuzzed.
void Queue(sysEventType_t type, const uint8_t* p, int length) {
  const int a = Int16At(p, length, 0);
  const int b = Int16At(p, length, 2);
  switch (type) {
    case SYSEV_KEY:
      Sys_QueEvent(0, type, static_cast<uint16_t>(a) % MAX_KEYS, b & 1, 0, nullptr);
      return;
    case SYSEV_CHAR:
      Sys_QueEvent(0, type, 1 + static_cast<uint16_t>(a) % 320, 0, 0, nullptr);
      return;
    case SYSEV_MOUSE:
      Sys_QueEvent(0, type, a, b, 0, nullptr);
      return;
    case SYSEV_JOYSTICK_AXIS:
      Sys_QueEvent(0, type, static_cast<uint16_t>(a) % 6, b, 0, nullptr);
      return;
    default: {
      void* block = nullptr;
      if (length > 0) {
        block = Z_Malloc(length, TAG_EVENT);
        memcpy(block, p, static_cast<size_t>(length));
      }
      Sys_QueEvent(0, type, 0, 0, length, block);
      return;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TempTree tree;
  static bool started = [] {
    StartClientWithoutUsers();
    StartTestFileSystem(tree);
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
    Queue(type, data + pos, length);
    pos += static_cast<size_t>(length);
  }
  // A drop ends the loop's pass as it ends a frame, and the events left wait for the next
  // pass. The burst count starts afresh after each drop: the target's drops come far faster
  // than frames, and the rule that makes a burst fatal is not what is fuzzed here.
  for (;;) {
    try {
      Com_EventLoop();
      break;
    } catch (int level) {
      Com_CatchError(level);
      Com_ResetErrorState();
    }
  }
  Cbuf_Init();  // never run what the input queued
  Sys_TakeCapturedOutput();
  Z_Free(line);
  return 0;
}
