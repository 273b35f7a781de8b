// The platform layer's public face: what the engine needs of the operating system
// (clock, event queue, output, process exit, paths), and the seams tests swap in.
#pragma once

#include <atomic>
#include <cstdio>
#include <string>

#include "core/common.h"

#define MAX_QUED_EVENTS 256  // platform event queue; a power of two
#define MAX_SYS_PATH 1024    // the program's paths: 1,023 characters and the terminator
#define MAX_SYS_PRINT 4096   // one Sys_Print text: 4,095 characters and the terminator
#define MAX_SYS_CMDLINE 1024 // the joined command line

// This build's platform name, as the version text shows it.
const char* Sys_PlatformName();

// Clock.
int Sys_Milliseconds();
// Milliseconds from earlier to later: right across the 32-bit clock's wrap, where a plain
// int subtraction overflows. Negative when later is in fact earlier.
inline int Sys_MsecBetween(int earlier, int later) {
  return static_cast<int>(static_cast<unsigned>(later) - static_cast<unsigned>(earlier));
}
// The clock's arithmetic: milliseconds since the base second, wrapped to 32 bits.
int Sys_ClockToMilliseconds(int64_t seconds, int64_t nanoseconds, int64_t baseSecond);

// Event queue filled by the input layer and drained by the core.
void Sys_QueEvent(int time, sysEventType_t type, int value, int value2, int ptrLength, void* ptr);
sysEvent_t Sys_GetEvent();

// Output and the two ways out of the process.
void Sys_Print(const char* text);
[[noreturn]] void Sys_Error(const char* fmt, ...) Q_PRINTF_LIKE(1, 2);
[[noreturn]] void Sys_Quit();
// Whether this process is a fork of the one that started, as a death test's child is: it
// shares the parent's sockets to the X server and the sound server and must not close them.
bool Sys_IsForkedChild();

// Paths.
const char* Sys_DefaultInstallPath();
const char* Sys_DefaultHomePath();
const char* Sys_Cwd();
const char* Sys_BinaryPath();
// Sets the program's directory (and the install path that copies it); main calls it.
void Sys_SetBinaryPath(const char* path);
// Finds the directory of the running executable; empty when it cannot be read.
void Sys_FindBinaryPath(char* out, int outSize);

// Directory listing and creation (platform/sys_files.cpp). The list is a zone array of
// zone strings ended by a null pointer, or null when nothing was found.
char** Sys_ListFiles(const char* directory, const char* extension, const char* filter,
                     int* numFiles, int wantSubs);
void Sys_FreeFileList(char** list);
bool Sys_Mkdir(const char* path);  // 0750; an existing directory counts as success

// Open-file descriptors (platform/sys_descriptors.cpp). Every indexed archive keeps one open,
// so main raises the soft limit to the hard one before anything is opened.
void Sys_RaiseOpenFileLimit();
// True for the error of an open that failed for want of descriptors (EMFILE, ENFILE).
bool Sys_IsOutOfDescriptors(int err);
// True when fewer than a few descriptors can be opened now: for the failure of a library that
// keeps its errno to itself and may have needed several at once. Leaves errno as it was.
bool Sys_DescriptorsExhausted();
// Why a library's start failed: "too many open files" when no descriptor is free (a display
// or a sound server then refuses for reasons of its own), else the library's own text.
const char* Sys_FailureReason(const char* libraryReason);

// Joins argv[1..] into one line, quoting arguments with blanks; false when it does not fit.
bool Sys_JoinCommandLine(int argc, const char* const* argv, char* out, int outSize);

// Small services with nothing to do on this platform.
char* Sys_GetClipboardData();
bool Sys_LowPhysicalMemory();
void Sys_Init();
void Sys_ShowConsole(int level, int flag);

// Game-module loading (platform/sys_module.cpp): at most one module is open at a time.
#include "shared/g_public.h"
#define GAME_MODULE_FILE "vdgameppc.so"
#define GAME_MODULE_DEFAULT_DIR "Halvex"  // tried after "fs_game" under every root
gameexport_t* Sys_GetGameAPI(gameimport_t* imports);  // fatal when no root holds the module
void* Sys_LoadCgame(vmMain_t* entry, vmSyscall_t syscall);  // the module handle, or null
void Sys_UnloadGame();

// The input device on the game window (the input layer): started by the window's opening,
// pumped before every frame, stopped when the window closes and when the program quits.
void IN_Init(void* window);
void IN_Frame();
void IN_Shutdown();  // safe when input never started
void IN_Restart();

// Audio output (platform/sys_snddma.cpp): one looping buffer of 16-bit stereo samples that
// the mixer writes ahead of the play position, which the audio device's callback publishes.
typedef struct {
  int channels;
  int samples;  // 16-bit sample values in the buffer, both channels counted; a power of two
  int submission_chunk;
  int samplebits;
  int speed;     // the rate asked for, in Hz
  byte* buffer;  // zero-filled when created
} dmaInfo_t;
extern dmaInfo_t dma;  // all zero while no output is open

bool SNDDMA_Init();  // false on any failure, with dma cleared
void SNDDMA_Shutdown();  // safe in any state
int SNDDMA_GetDMAPos();  // the play position in samples, both channels counted
void SNDDMA_BeginPainting();
void SNDDMA_Submit();

// The pieces SNDDMA_Init is made of. The rate "s_khz" asks for: 44100, 11025 or 22050 Hz.
int SNDDMA_RateForKhz(int khz);
// The buffer's size for a mixing frequency: 32,768 bytes for every 11,025 Hz it holds, the
// count rounded down to a power of two; 0 below 11,025 Hz.
int SNDDMA_BufferBytes(int mixingFrequency);
// The device callback's body: copies len bytes of the looping buffer of bufferFrames frames
// from the play position on, wrapping at its end, and advances the position past them.
void SNDDMA_PullFrames(const byte* buffer, int bufferFrames, std::atomic<int>& position,
                       byte* stream, int len);

// Test seams. A fake clock replaces the wall clock: it returns its own time and then
// advances by the step, so busy-waiting code still moves forward.
void Sys_SetFakeClock(bool enabled, int startMsec = 0, int stepPerRead = 0);
void Sys_AdvanceFakeClock(int msec);
// While capturing, Sys_Print appends to a buffer instead of writing to the stream.
void Sys_CaptureOutput(bool capture);
std::string Sys_TakeCapturedOutput();
// Where Sys_Print writes when not capturing (stdout by default; death tests use stderr).
void Sys_SetOutputStream(FILE* stream);
// Empties the platform event queue, freeing the data blocks.
void Sys_ClearEvents();
// Forgets the home path so the next Sys_DefaultHomePath builds it again.
void Sys_ResetHomePath();
