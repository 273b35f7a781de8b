// The program's entry point: joins the command line, starts the engine and runs the
// main loop until "quit" or a fatal error ends the process.
#include "platform/platform.h"

int main(int argc, char** argv) {
  static char commandLine[MAX_SYS_CMDLINE];
  Sys_Milliseconds();  // the clock's base second is the start of the program
  Sys_RaiseOpenFileLimit();

  char path[MAX_SYS_PATH];
  Sys_FindBinaryPath(path, sizeof(path));
  Sys_SetBinaryPath(path);

  // Nothing is started yet, so a command line too long to hold ends the program here
  // rather than through the engine's fatal path.
  if (!Sys_JoinCommandLine(argc, argv, commandLine, sizeof(commandLine))) {
    Sys_Error("Command line too long: it must fit in %d characters\n", MAX_SYS_CMDLINE - 1);
  }

  Com_Init(commandLine);
  for (;;) {
    IN_Frame();
    Com_Frame();
  }
}
