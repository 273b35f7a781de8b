// Builds the game data the game's menus read, as file texts by path: saber files, player model
// folders (choice file, skin files, icons, sounds file) and animation configuration files.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

using MenuFiles = std::map<std::string, std::string>;

// One saber group: its name and its key-value lines, in order.
struct SaberDef {
  std::string name;
  std::vector<std::pair<std::string, std::string>> keys;
};
// A saber file's text: a comment line, then each group as "name\n{\n\tkey\tvalue\n...}\n".
// Values holding blanks are quoted.
std::string SaberFileText(const std::vector<SaberDef>& sabers);

// One colour choice of "PlayerChoice.txt": a shader and the script words run on choosing it.
struct PlayerColor {
  std::string shader;
  std::vector<std::string> script;
};
// A player model folder "models/players/<dir>/": the choice file (when colors is not null),
// one ".skin" file per skin name and an icon "icon_<skin>.<iconExt>" for each skin not in
// noIcon. Skin files hold one "surface,shader" line; icons are a few bytes.
struct PlayerModelDir {
  PlayerModelDir(std::string dir, std::vector<std::string> skins, std::vector<PlayerColor> colors,
                 bool choiceFile = true, std::vector<std::string> noIcon = {}, std::string iconExt = "jpg")
      : dir(std::move(dir)), skins(std::move(skins)), colors(std::move(colors)), choiceFile(choiceFile),
        noIcon(std::move(noIcon)), iconExt(std::move(iconExt)) {}
  std::string dir;
  std::vector<std::string> skins;  // "head_a1", "torso_a1", "lower_a1", ...
  std::vector<PlayerColor> colors;
  bool choiceFile;
  std::vector<std::string> noIcon;
  std::string iconExt;
};
void AddPlayerModel(MenuFiles& files, const PlayerModelDir& model);
std::string PlayerChoiceText(const std::vector<PlayerColor>& colors);

// One line of an animation configuration: name, first frame, frames, loop frames, frames per
// second.
struct AnimLine {
  std::string name;
  int first, count, loop;
  float fps;
};
std::string AnimationCfgText(const std::vector<AnimLine>& lines);

// Menus carrying the item names the game's screens work on. "ingameForceSelect": for each of
// the 16 powers its hexpic (group "hexpic"), fbutton, iconpic (group "iconpic") and level 1 to
// 3 descriptions, with allocate_text, allocated_text, weaponbutton, deallocate_fbutton,
// force_icon, force_desc and leveltext. "ingameWpnSelect": four weapon buttons with their lit
// and unlit icons, the chosen icons and buttons and "beginmission".
std::string ForceSelectMenu();
std::string WeaponSelectMenu();
