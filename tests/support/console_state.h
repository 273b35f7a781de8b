// Starting the variables, the command buffer and the commands afresh between tests.
#pragma once

// Clears every variable and re-registers the commands. The core's own variable pointers that
// printing and errors read are cleared first, so none points at a wiped or reused record.
void ResetConsoleState();
