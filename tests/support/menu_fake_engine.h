// The recording engine table behind the game's menu code in tests and fuzzing.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "shared/ui_public.h"

// A recording engine table for the game's menu code, its tests and fuzz target: files are a
// table, renderer and sound registrations give one handle a name, pictures, colours and texts
// are logged as text, keys, client state and the save verdict are plain fields.
struct FakeEngine {
  std::map<std::string, std::string> files;
  std::vector<std::string> calls;
  std::string printed;
  std::string error;
  int catcher = 0;
  int clientState = 1;  // disconnected
  int saveAllowed = 1;
  int width = 640, height = 480;
  int nextHandle = 10;
  std::map<std::string, int> handles;
  int screenUpdates = 0;
  // Files answered when a name is not in the table (a fuzz input read under any name).
  const std::string* anyFile = nullptr;

  // The table; its calls go to the current engine.
  uiimport_t Table();
  static FakeEngine* current;
};
