// The console as far as the connection paths need it: the width of its input line. Its text
// buffer, drawing and scrolling are not built yet; printed text reaches only the platform's
// output and the log.
#include "client/cl_local.h"

namespace {
int consoleFieldWidth = 78;
}

void Con_SetFieldWidth(int widthInChars) { consoleFieldWidth = widthInChars; }

void CL_ConsolePrint(const char*) {}
void Con_Init() {}
void Con_Close() {}
void Con_ClearNotify() {}
void Con_RunConsole() {}
