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
  // Open files: handle -> (name, read position).
  std::map<int, std::pair<std::string, size_t>> open;
  int nextFile = 1;
  // Savegames as the server's comment reader answers them: name -> (stamp, comment, map).
  struct Save {
    int stamp;
    std::string comment;
    std::string map;
  };
  std::map<std::string, Save> saves;
  std::string storedComment;
  // Mod directories of "$modlist": (directory, description).
  std::vector<std::pair<std::string, std::string>> mods;
  // The animation files the renderer answers: path -> text.
  std::map<std::string, std::string> animationFiles;

  // The table; its calls go to the current engine.
  uiimport_t Table();
  static FakeEngine* current;
};
