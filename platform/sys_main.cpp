// The platform event queue, standard output, the two ways out of the process and the
// services that have nothing to do here. Leans on the zone and the string helpers.
#include <SDL.h>

#include <cstdlib>
#include <unistd.h>

#include "core/core.h"
#include "platform/glimp.h"
#include "platform/platform.h"

// ---- command line ----------------------------------------------------------------------
bool Sys_JoinCommandLine(int argc, const char* const* argv, char* out, int outSize) {
  if (outSize < 1) {
    return false;
  }
  size_t used = 0;
  out[0] = 0;
  auto append = [&](const char* s, size_t n) {
    if (used + n + 1 > static_cast<size_t>(outSize)) {
      return false;
    }
    memcpy(out + used, s, n);
    used += n;
    out[used] = 0;
    return true;
  };
  for (int i = 1; i < argc; i++) {
    const char* arg = argv[i];
    bool quote = strchr(arg, ' ') != nullptr;
    if ((quote && !append("\"", 1)) || !append(arg, strlen(arg)) || (quote && !append("\"", 1)) ||
        !append(" ", 1)) {
      return false;
    }
  }
  return true;
}

// ---- event queue --------------------------------------------------------------------

static sysEvent_t eventQue[MAX_QUED_EVENTS];
static unsigned eventHead;  // events ever queued
static unsigned eventTail;  // events ever taken out or dropped

void Sys_QueEvent(int time, sysEventType_t type, int value, int value2, int ptrLength, void* ptr) {
  if (eventHead - eventTail >= MAX_QUED_EVENTS) {
    Com_Printf("Sys_QueEvent: overflow\n");
    sysEvent_t& oldest = eventQue[eventTail & (MAX_QUED_EVENTS - 1)];
    if (oldest.evPtr) {
      Z_Free(oldest.evPtr);
    }
    eventTail++;
  }
  sysEvent_t& ev = eventQue[eventHead & (MAX_QUED_EVENTS - 1)];
  eventHead++;
  if (time == 0) {
    time = Sys_Milliseconds();
  }
  ev.evTime = time;
  ev.evType = type;
  ev.evValue = value;
  ev.evValue2 = value2;
  ev.evPtrLength = ptrLength;
  ev.evPtr = ptr;
}

sysEvent_t Sys_GetEvent() {
  if (eventTail != eventHead) {
    sysEvent_t ev = eventQue[eventTail & (MAX_QUED_EVENTS - 1)];
    eventTail++;
    return ev;
  }
  sysEvent_t ev{};
  ev.evType = SYSEV_NONE;
  ev.evTime = Sys_Milliseconds();
  return ev;
}

void Sys_ClearEvents() {
  while (eventTail != eventHead) {
    sysEvent_t& ev = eventQue[eventTail & (MAX_QUED_EVENTS - 1)];
    if (ev.evPtr) {
      Z_Free(ev.evPtr);
    }
    ev = sysEvent_t{};
    eventTail++;
  }
}

// ---- output ----------------------------------------------------------------------------

static bool capturing;
static std::string captured;
static FILE* outStream;

// A new capture starts empty: text an earlier one left untaken is not this one's.
void Sys_CaptureOutput(bool capture) {
  if (capture && !capturing) captured.clear();
  capturing = capture;
}

std::string Sys_TakeCapturedOutput() {
  std::string out;
  out.swap(captured);
  return out;
}

void Sys_SetOutputStream(FILE* stream) { outStream = stream; }

void Sys_Print(const char* text) {
  if (!text) {
    return;
  }
  if (!strncmp(text, "[skipnotify]", 12)) {
    text += 12;
  }
  if (text[0] == '*') {
    text++;
  }
  char buffer[MAX_SYS_PRINT];
  size_t len = strnlen(text, sizeof(buffer) - 1);
  memcpy(buffer, text, len);
  buffer[len] = 0;
  Y_StripColor(buffer);
  if (capturing) {
    captured += buffer;
    return;
  }
  FILE* out = outStream ? outStream : stdout;
  fputs(buffer, out);
  // Tests and tools read our output through a pipe; an abnormal end must not lose it.
  fflush(out);
}

// ---- leaving the process ---------------------------------------------------------------

static const pid_t startingProcess = getpid();

bool Sys_IsForkedChild() { return getpid() != startingProcess; }

// Closes the window and the devices in order. A display closed under a live GL context can
// wait forever for the driver's threads, so the context goes first.
static void CloseDevices() {
  // A forked child (a death test's) shares the parent's sockets to the X server and the
  // sound server: closing them here would close them under the parent.
  if (Sys_IsForkedChild()) {
    return;
  }
  GLimp_ShutdownVideo();
  SNDDMA_Shutdown();
  SDL_Quit();
}

void Sys_Error(const char* fmt, ...) {
  char text[1024];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof(text), fmt, ap);
  va_end(ap);
  // Output that is captured for a test must still reach someone when the process ends.
  capturing = false;
  Sys_Print(text);
  // The last words of the process end their line, so they do not run into the shell prompt.
  size_t len = strlen(text);
  if (len == 0 || text[len - 1] != '\n') {
    Sys_Print("\n");
  }
  // Nothing else is shut down, but a full-screen display must give the desktop back.
  CloseDevices();
  exit(3);
}

void Sys_Quit() {
  IN_Shutdown();
  CloseDevices();
  Com_ShutdownZoneMemory();
  fflush(stdout);
  exit(0);
}

// ---- services with nothing to do on this platform ----------------------------------------

const char* Sys_PlatformName() {
#if defined(__linux__) && defined(__x86_64__)
  return "Linux-x86_64";
#elif defined(__linux__) && defined(__aarch64__)
  return "Linux-arm64";
#else
  return "unknown";
#endif
}

char* Sys_GetClipboardData() { return nullptr; }

bool Sys_LowPhysicalMemory() { return true; }

void Sys_Init() {}

void Sys_ShowConsole(int, int) {}
