// Starting the variables, the command buffer and the commands afresh between tests, and
// catching what a piece of code prints.
#pragma once

#include <functional>
#include <string>

// The one reset of the console state for tests: shuts the file system down when it runs,
// empties the command buffer, frees every command and every variable, and starts the
// variables, the built-in commands and the zone's variable and commands again. Call it
// instead of Cvar_Init or Cmd_Init.
//
// Freed records are reused by the next variables made, so every variable pointer the engine
// keeps is cleared here as well: a subsystem not started again reads null instead of another
// variable's record. A subsystem that keeps variable pointers clears them in
// ForgetKeptVariables (console_state.cpp) and takes them again in its own start.
void ResetConsoleState();
// Once per process: output captured (so a fuzz run prints nothing) and a fresh console.
void StartQuietConsoleOnce();
// Output captured, a fresh console and the client started with "cl_running" 0, so that what
// reaches the client starts none of its users (renderer, sound, menus, client game): for the
// fuzz targets that drive the client without a display.
void StartClientWithoutUsers();

// Runs fn with the platform's output captured and returns what it printed.
std::string CapturePrints(const std::function<void()>& fn);

// Runs text through an emptied command buffer as a few frames would: "wait" may ask for any
// number of frames, so it is held at two, and at most eight buffer runs are made.
void RunCommandText(const std::string& text);
