// Keys: the key catchers, which say who holds the keys. The key-name table, bindings and key
// routing are not built yet; until they are, key and character events do nothing.
#include "client/cl_local.h"

namespace {
int keyCatchers;
}

int Key_GetCatcher() { return keyCatchers; }

void Key_SetCatcher(int catcher) {
  if (catcher != keyCatchers) Key_ClearStates();
  keyCatchers = catcher;
}

// No key is ever held while key events are not routed, so there is nothing to release.
void Key_ClearStates() {}

void CL_InitKeyCommands() {}
void CL_KeyEvent(int, int, unsigned) {}
void CL_CharEvent(int) {}
void Key_WriteBindings(fileHandle_t) {}
void Key_KeynameCompletion(void (*)(const char*)) {}
