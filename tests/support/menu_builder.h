// Builds menu list files and menu files as text from the menu-file grammar, for tests, fuzz
// seeds and benchmarks: blocks of keyword lines, the minimal menu set, its negative files and
// generated sets of many menus and items.
#pragma once

#include <map>
#include <string>
#include <vector>

// One menu file's text, block by block: Open("menuDef") ... Line("name main") ... Close().
class MenuText {
 public:
  MenuText& Open(const std::string& keyword);  // "keyword {" on its own line, indented
  MenuText& Line(const std::string& line);
  MenuText& Close();
  MenuText& Raw(const std::string& text);
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
  int depth_ = 0;
};

// The file names and texts of a menu set, the list file first.
using MenuSet = std::map<std::string, std::string>;

// "{ loadmenu { "a" "b" } }".
std::string MenuListFile(const std::vector<std::string>& menuFiles);

// ui/menus.txt listing ui/test.menu: an asset block and the menus "mainMenu" (button b1, a
// yes/no, a multi choice, a list box, a slider, an edit field, a key binding) and "second".
MenuSet MinimalMenuSet();

// The least an engine start needs: ui/menus.txt naming one file with an empty "mainMenu" that
// covers nothing and draws nothing.
MenuSet QuietMenuSet();
// A full-screen "mainMenu" over the picture background, with one button "Start" at
// (240, 300, 160, 40): filled in (0.2, 0.3, 0.6), a white 2-unit border, its yellow text centred
// in font "font" at scale 1, white while it has the focus, and the action exec "map <level>";
// the mouse cursor is the picture named, when one is.
MenuSet StartMenuSet(const std::string& font, const std::string& background, const std::string& level,
                     const std::string& cursor = "");
// The demo's menus, for the main menu and for the menus while a level loads: the start menu
// in font "demo" over "gfx/menus/demo_back" with the cursor "gfx/menus/demo_cursor", starting
// the level "demo", with the buttons "Load" at (240, 360, 160, 40), which opens the load
// screen, and "Quit" at (240, 420, 160, 40); the menus of SaveLoadMenus, the ErrorPopupMenu,
// the QuitPopupMenu and an empty "mainhud".
MenuSet DemoMenuSet();
// "loadgameMenu", full-screen over the picture background, which covers the menu it is opened
// from: the savegame list "loadgamelist" at (120, 60, 400, 160), 20 units a row, each row the
// save's comment and its date beside it, the selected row under a blue bar; the selected
// save's level shot, and the buttons "Load" at y 320, "Delete" at 370 and "Back" at 420, which
// like escape goes back to the menu it was opened from: the main menu or the in-game menu.
// "ingameMainMenu": the buttons "Save" at y 240 (saves, back to the game), "Load" at 300 (the
// load screen), "Leave" at 360 (to the main menu) and "Quit" at 420 (asks first). Buttons are
// 160x40 at x 240, their text white while focused.
std::string SaveLoadMenus(const std::string& background);
// "ingameQuitMenu": a popup at (140, 150, 360, 180) asking "Quit the demo?", with the buttons
// "Quit" at (155, 260, 160, 40) on the screen, which ends the program, and "Stay" at
// (325, 260, 160, 40), which closes the popup (as escape does).
std::string QuitPopupMenu();
// "error_popmenu", which the main menu opens while an error message is kept: a popup at
// (120, 130, 400, 220), over the main menu's "Start", with the title "Error", the message
// ("com_errorMessage") wrapped below it, and the button "OK" at (240, 292, 160, 40) on the
// screen, which clears the message and closes the popup (as escape does), giving the main menu
// its focus back.
std::string ErrorPopupMenu();
// A full-screen "mainMenu" with two key binding items: "Forward:" on "+forward" at
// (100, 100, 300, 30) and "Back:" on "+back" at (100, 140, 300, 30).
MenuSet ControlsMenuSet();
// Writes a set below a directory (made as needed), each file whole or not at all, so programs
// running side by side may write the same set into one place.
void WriteMenuSet(const std::string& directory, const MenuSet& set);

// Negative menu files.
std::string EndOfFileInsideItemMenu();       // the text ends inside an item of "broken"
std::string ManyMenusFile(int menus);        // that many one-item menus "menu0", "menu1", ...
std::string ManyItemsMenu(int items);        // one menu "crowded" with that many items "i0", ...
std::string WrappedRectMenu();               // an item whose rect numbers run onto the next line
// Menus "n0" to "n4" whose open scripts open the next; "n4" opens "ingameMissionSelect1".
std::string OpenChainMenus();
// Menus that open one another through a name they share, so that each open reaches every one
// of them: four full-screen menus that open "loop" from one script each ("viaClose" from its
// onClose, "viaEsc" from its onESC (it holds one decoration, since a menu
// without items takes no keys), "viaItem" from the action and mouseEnter of its button
// "door" at (100, 100, 50, 50), "viaDelay" from its onOpen after "delay 0"), then count menus
// all named "loop", whose onOpen plays "sound/open" and opens "loop".
std::string SameNameOpenMenus(int count);
// A model item "m" whose rectangle holds not-a-number, an infinity and huge values.
std::string NonFiniteRectMenu();

// A set of menus with items of every kind, as a menu-file body (no outer braces).
std::string GeneratedMenus(int menus, int itemsPerMenu);
