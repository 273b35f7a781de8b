// A recording display context for the menu library's tests, fuzz target and benchmark: every
// call is logged as one line of text; cvars, files, key bindings and feeders are plain tables;
// text measures 8 pixels a character at scale 1 and 16 high; pictures, rectangles, colours and
// texts are logged with their numbers; skeletal instances are small fake records. A feeder's
// element i has the text "r<i>" (column c > 0: "r<i>c<c>") and the picture 1000 + i; key k is
// named "K<k>", a letter or digit by itself.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "menus/ui_shared.h"

class FakeDC {
 public:
  // Installs the context (Init_Display) and starts the pools and hashes afresh (String_Init).
  FakeDC();
  ~FakeDC();

  displayContextDef_t dc{};
  std::vector<std::string> calls;  // "setCvar a b", "startLocalSound 3 0", ...
  std::string printed;             // everything print got
  std::map<std::string, std::string> cvars;
  std::map<std::string, std::string> files;
  std::map<int, std::string> bindings;
  std::map<int, int> feederRows;      // feeder number -> row count
  std::map<std::string, int> scriptAnswers;  // first word -> the game runner's answer
  bool overstrike = false;
  int pixelsPerChar = 8;
  int nextHandle = 100;

  // Skeletal instances: handle -> model file names ("" for a removed entry).
  std::map<int, std::vector<std::string>> instances;
  int nextInstance = 513;
  // The bolt names each model file has; a bolt's index is its place in the list. Bolt
  // matrices are the identity turned nowhere, placed at the position asked for plus the
  // bolt index along +x.
  std::map<std::string, std::vector<std::string>> boltNames;
  // What t2SetAnim returns for an animation number (0 when not given).
  std::map<int, int> animLengths;
  // The entities added to the scene, in order, and the lip-sync level of sound entity 0.
  std::vector<refEntity_t> entities;
  std::vector<refdef_t> scenes;
  int lipSync = 0;

  // Calls whose text starts with the prefix.
  std::vector<std::string> Calls(const std::string& prefix) const;
  bool Called(const std::string& call) const;
  // Parses a menu file through the library as the game does: session, menuDef, end.
  void ParseMenuFile(const std::string& name);
  static FakeDC* current;
};

// A fake text measure in pixels, saturating at int's edges as the renderer's measures do.
int SaturatedPixels(double pixels);

// The number of loaded menus and the named one, for readable expectations.
menuDef_t* Menu(const char* name);
itemDef_t* Item(const char* menu, const char* item);
