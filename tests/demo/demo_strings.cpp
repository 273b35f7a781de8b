// The demo's string package: the English texts the engine shows by key, under strings/english.
#include "demo/demo_base.h"

namespace {

// WriteDemoStrings lists each file's entries as pairs, Package joins them into the file's text,
// and WriteDemoFile stores it. The chain stops at the first write that fails and returns false,
// leaving the files already written in place.
struct Entry {
  const char* reference;
  const char* text;
};

// One package file: its references take the file's upper-cased name as their key's prefix.
std::string Package(std::initializer_list<Entry> entries) {
  std::string text = "VERSION 1\nFILENOTES \"The Halvex demo\"\n";
  for (const Entry& e : entries) {
    // The text goes between quotes unescaped, so it must hold no double quote or line break;
    // "SKIPPING" carries a backslash and an n as two characters instead. The pair SAVING_GAME
    // gives the lines REFERENCE SAVING_GAME and LANG_ENGLISH "Saving game". Since this joins
    // strings and formats nothing, a %s reaches the file as it stands.
    text += std::string("REFERENCE ") + e.reference + "\nLANG_ENGLISH \"" + e.text + "\"\n";
  }
  return text + "ENDMARKER\n";
}

}  // namespace

bool WriteDemoStrings(const std::filesystem::path& base) {
  const std::filesystem::path dir = base / "strings/english";
  return WriteDemoFile(dir / "con_text.str",
                       Package({{"SAVING_GAME", "Saving game"},
                                {"DUMP_USAGE", "usage: condump <filename>"},
                                {"SKIPPING", "Skipping the film...\\n"}})) &&
         WriteDemoFile(dir / "menus.str",
                       Package({{"DONE", "Done"},
                                {"FAILED_TO_OPEN_SAVEGAME", "Couldn't open the savegame %s"},
                                {"LOADING_MAPNAME", "Loading %s..."},
                                {"VORN_DREVANT", "Vorn Drevant"},
                                {"KEYBIND_OR", "or"},
                                {"WAITINGFORKEY", "Press a key, or Escape to cancel"},
                                {"YES", "Yes"},
                                {"NO", "No"}})) &&
         WriteDemoFile(dir / "menus3.str",
                       Package({{"FAILED_TO_CREATE_SAVEGAME", "Couldn't create the savegame %s"}})) &&
         WriteDemoFile(dir / "sp_ingame.str",
                       Package({{"CANT_SAVE_DEAD", "You can't save while you are dead."}}));
}
