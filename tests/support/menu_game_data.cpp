// The game data of the game's menus as texts: saber groups, player choice entries, skin and
// icon files, animation lines.
#include "support/menu_game_data.h"

#include <cstdio>

namespace {

std::string Quoted(const std::string& v) {
  return v.find_first_of(" \t") == std::string::npos && !v.empty() ? v : "\"" + v + "\"";
}

}  // namespace

std::string SaberFileText(const std::vector<SaberDef>& sabers) {
  std::string text = "// sabers for the menu tests\n";
  for (const SaberDef& s : sabers) {
    text += s.name + "\n{\n";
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
  if (model.choiceFile) files[dir + "PlayerChoice.txt"] = PlayerChoiceText(model.colors);
  for (const std::string& skin : model.skins) {
    files[dir + skin + ".skin"] = "body," + dir + skin + "\n";
    bool icon = true;
    for (const std::string& n : model.noIcon) icon = icon && n != skin;
    if (icon) files[dir + "icon_" + skin + "." + model.iconExt] = std::string("\xff\xd8\xff\xe0", 4);
  }
}

std::string AnimationCfgText(const std::vector<AnimLine>& lines) {
  std::string text = "// animation sequences\n";
  for (const AnimLine& l : lines) {
    char line[256];
    std::snprintf(line, sizeof(line), "%s\t%d\t%d\t%d\t%g\n", l.name.c_str(), l.first, l.count, l.loop, l.fps);
    text += line;
  }
  return text;
}
