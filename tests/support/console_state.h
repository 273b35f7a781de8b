// Starting the variables, the command buffer and the commands afresh between tests, and
// catching what a piece of code prints.
#pragma once

#include <functional>
#include <string>

// Clears every variable and re-registers the commands. The core's own variable pointers that
// printing and errors read are cleared first, so none points at a wiped or reused record.
void ResetConsoleState();

// Runs fn with the platform's output captured and returns what it printed.
std::string CapturePrints(const std::function<void()>& fn);
