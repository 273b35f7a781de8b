// The game data of the game's menus as texts: saber groups, player choice entries, skin and
// icon files, animation lines.
#include "support/menu_game_data.h"

#include <cstdio>

namespace {

// Turns short descriptions of sabers, colour choices, model folders and animations into file
// texts, and writes two whole menus from lists of names. The text builders keep no state;
// AddPlayerModel instead adds entries to the caller's file map, replacing those with the same
// path. Saber values pass through Quoted, which wraps empty ones and ones with a space or tab so
// that they still read as one value.
std::string Quoted(const std::string& v) {
  return v.find_first_of(" \t") == std::string::npos && !v.empty() ? v : "\"" + v + "\"";
}

}  // namespace

std::string SaberFileText(const std::vector<SaberDef>& sabers) {
  std::string text = "// sabers for the menu tests\n";
  for (const SaberDef& s : sabers) {
    text += s.name + "\n{\n";
    // Keys are written bare, so each must be a single word; a value such as "Dual Blade" comes out
    // in quotes.
    for (const auto& [key, value] : s.keys) text += "\t" + key + "\t" + Quoted(value) + "\n";
    text += "}\n\n";
  }
  return text;
}

std::string PlayerChoiceText(const std::vector<PlayerColor>& colors) {
  std::string text = "// colour choices\n";
  for (const PlayerColor& c : colors) {
    text += c.shader + "\n{\n";
    for (const std::string& word : c.script) text += "\t" + word + "\n";
    text += "}\n";
  }
  return text;
}

void AddPlayerModel(MenuFiles& files, const PlayerModelDir& model) {
  const std::string dir = "models/players/" + model.dir + "/";
  // The flag alone decides: with choiceFile true and no colours, the file is still written and
  // holds just its comment line.
  if (model.choiceFile) files[dir + "PlayerChoice.txt"] = PlayerChoiceText(model.colors);
  for (const std::string& skin : model.skins) {
    files[dir + skin + ".skin"] = "body," + dir + skin + "\n";
    bool icon = true;
    // One match in noIcon turns the icon off for good; an empty list leaves it on.
    for (const std::string& n : model.noIcon) icon = icon && n != skin;
    // The content is the same four bytes whatever iconExt is; the extension changes just the path.
    if (icon) files[dir + "icon_" + skin + "." + model.iconExt] = std::string("\xff\xd8\xff\xe0", 4);
  }
}

std::string AnimationCfgText(const std::vector<AnimLine>& lines) {
  std::string text = "// animation sequences\n";
  for (const AnimLine& l : lines) {
    char line[256];
    // Text past 255 characters is cut, newline included, which would join two entries, so names
    // must stay short.
    std::snprintf(line, sizeof(line), "%s\t%d\t%d\t%d\t%g\n", l.name.c_str(), l.first, l.count, l.loop, l.fps);
    text += line;
  }
  return text;
}

std::string ForceSelectMenu() {
  static const char* const powers[] = {"absorb", "heal", "mindtrick", "protect", "jump", "pull", "push", "sense",
                                       "speed", "sabdef", "saboff", "sabthrow", "drain", "grip", "lightning", "rage"};
  std::string text = "menuDef { name ingameForceSelect rect 0 0 640 480 visible 1\n";
  for (const char* p : powers) {
    const std::string name = p;
    text += "  itemDef { name " + name + "_hexpic group hexpic visible 1 }\n";
    text += "  itemDef { name " + name + "_fbutton visible 1 type ITEM_TYPE_BUTTON action { uiScript affectforcepowerlevel " +
            name + " } }\n";
    text += "  itemDef { name " + name + "_iconpic group iconpic visible 1 }\n";
    // Level 0 gets a description item as well, so each power has four, from "heal_level0desc" to
    // "heal_level3desc", hidden at the start.
    for (int level = 0; level <= 3; level++)
      text += "  itemDef { name " + name + "_level" + std::to_string(level) + "desc visible 0 }\n";
  }
  for (const char* item : {"allocate_text", "allocated_text", "weaponbutton", "deallocate_fbutton", "force_icon",
                           "force_desc", "leveltext"}) {
    text += std::string("  itemDef { name ") + item + " visible 0 }\n";
  }
  return text + "}\n";
}

std::string WeaponSelectMenu() {
  std::string text = "menuDef { name ingameWpnSelect rect 0 0 640 480 visible 1\n";
  for (const char* w : {"blaster", "rifle", "pistol", "thermal"}) {
    const std::string name = w;
    // Each weapon makes three items: "blaster" gives a visible "blaster", then hidden
    // "blaster_icon" and "blaster_icon_lit" with backgrounds gfx/blaster_off and gfx/blaster_on.
    text += "  itemDef { name " + name + " visible 1 }\n";
    text += "  itemDef { name " + name + "_icon visible 0 background gfx/" + name + "_off }\n";
    text += "  itemDef { name " + name + "_icon_lit visible 0 background gfx/" + name + "_on }\n";
  }
  for (const char* item : {"chosenweapon1_icon", "chosenweapon1_button", "chosenweapon2_icon", "chosenweapon2_button",
                           "chosenthrowweapon_icon", "chosenthrowweapon_button"}) {
    text += std::string("  itemDef { name ") + item + " visible 0 }\n";
  }
  return text + "  itemDef { name beginmission visible 1 }\n}\n";
}
