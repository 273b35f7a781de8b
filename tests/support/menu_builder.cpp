// Menu list and menu file texts from the grammar: keyword lines in nested braced blocks.
#include "support/menu_builder.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

// Writes menu files as text and gathers them into sets keyed by file name. MenuText holds the text
// so far and the current block depth; Open and Close move the depth, Line indents by it, and each
// returns the object so that calls chain. Small helpers add whole buttons, popups and text lines
// to a MenuText, and the public functions combine these into single files or into sets whose list
// file names the others. Nothing checks that blocks balance, so each Open needs its Close unless
// the text is meant to be cut short. WriteMenuSet puts a finished set on disk.
MenuText& MenuText::Open(const std::string& keyword) {
  Line(keyword);
  Line("{");
  depth_++;
  return *this;
}

MenuText& MenuText::Line(const std::string& line) {
  text_.append(2 * depth_, ' ');
  text_ += line;
  text_ += '\n';
  return *this;
}

MenuText& MenuText::Close() {
  // The depth drops first so that the brace lines up with its keyword. It must not go below zero,
  // since Line would turn a negative depth into a huge count of spaces; a surplus Close still
  // writes its brace.
  if (depth_ > 0) depth_--;
  return Line("}");
}

// Appends the text as it is, with no indent or line end, and braces inside it do not change the
// depth.
MenuText& MenuText::Raw(const std::string& text) {
  text_ += text;
  return *this;
}

// Names go out quoted, one to a line, and have to equal the keys under which the set holds the
// files. An empty vector gives an empty loadmenu block.
std::string MenuListFile(const std::vector<std::string>& menuFiles) {
  std::string s = "{\n  loadmenu\n  {\n";
  for (const std::string& f : menuFiles) s += "    \"" + f + "\"\n";
  return s + "  }\n}\n";
}

MenuSet QuietMenuSet() {
  MenuText m;
  m.Open("menuDef").Line("name mainMenu").Line("rect 0 0 0 0").Close();
  return {{"ui/menus.txt", MenuListFile({"ui/quiet.menu"})}, {"ui/quiet.menu", m.Text()}};
}

namespace {

// A button of the builders' menus: 160x40 at x 240 unless given, filled in (0.2, 0.3, 0.6) with
// a white 2-unit border, its yellow text centred at scale 1.
void Button(MenuText& m, const std::string& name, const std::string& text, int y, const std::string& action,
            int x = 240, const std::vector<std::string>& more = {}) {
  // The text is centred by textalignx 80, half of the 160 width, so a change to the width in rect
  // has to change both. The name goes out unquoted and the text quoted.
  m.Open("itemDef")
      .Line("name " + name)
      .Line("type ITEM_TYPE_BUTTON")
      .Line("rect " + std::to_string(x) + " " + std::to_string(y) + " 160 40")
      .Line("style WINDOW_STYLE_FILLED")
      .Line("backcolor 0.2 0.3 0.6 1")
      .Line("border 1")
      .Line("bordersize 2")
      .Line("bordercolor 1 1 1 1")
      .Line("forecolor 1 1 0 1")
      .Line("text \"" + text + "\"")
      .Line("textscale 1")
      .Line("textalign ITEM_ALIGN_CENTER")
      .Line("textalignx 80")
      .Line("textaligny 8")
      .Line("visible 1")
      .Line("action { " + action + " }");
  // Extra lines follow the fixed ones and still fall inside the item's braces.
  for (const std::string& line : more) m.Line(line);
  m.Close();
}

// A popup's menuDef opened: a dark blue panel with a white border at the rectangle, escape
// running the script.
void OpenPopup(MenuText& m, const std::string& name, const std::string& rect, const std::string& onEscape) {
  // The block is left open on purpose: the caller adds its items through the same MenuText, which
  // keeps them indented, and then calls Close.
  m.Open("menuDef")
      .Line("name " + name)
      .Line("rect " + rect)
      .Line("popup")
      .Line("visible 0")
      .Line("style WINDOW_STYLE_FILLED")
      .Line("backcolor 0.08 0.1 0.25 1")
      .Line("border 1")
      .Line("bordersize 2")
      .Line("bordercolor 1 1 1 1")
      .Line("focuscolor 1 1 1 1")
      .Line("onESC { " + onEscape + " }");
}

// A line of a popup's text at the height y, centred across the width from the popup's left.
void PopupText(MenuText& m, const std::string& name, int y, int width, int height, const std::string& text,
               const std::string& scale, const std::string& color) {
  // The centre is half the width in whole units, so 356 gives 178 and an odd width rounds down.
  // Marked as decoration, unlike the items made by Button.
  m.Open("itemDef")
      .Line("name " + name)
      .Line("type ITEM_TYPE_TEXT")
      .Line("rect 0 " + std::to_string(y) + " " + std::to_string(width) + " " + std::to_string(height))
      .Line("text \"" + text + "\"")
      .Line("textscale " + scale)
      .Line("textalign ITEM_ALIGN_CENTER")
      .Line("textalignx " + std::to_string(width / 2))
      .Line("forecolor " + color)
      .Line("decoration")
      .Line("visible 1")
      .Close();
}

// Shared by StartMenuSet and DemoMenuSet. The buttons stand 60 apart at y 300, 360 and 420, so the
// last ends at 460, inside the 480 high screen. The Load button opens a menu that this text does
// not define, so a set built with demoButtons needs SaveLoadMenus as well.
MenuText StartMenuText(const std::string& font, const std::string& background, const std::string& level,
                       const std::string& cursor, bool demoButtons) {
  MenuText m;
  m.Open("assetGlobalDef").Line("mediumFont \"" + font + "\" 16");
  // An empty name leaves the whole line out rather than writing an empty pair of quotes.
  if (!cursor.empty()) m.Line("cursor \"" + cursor + "\"");
  m.Close();
  m.Open("menuDef")
      .Line("name mainMenu")
      .Line("fullscreen 1")
      .Line("rect 0 0 640 480")
      .Line("visible 1")
      .Line("backcolor 1 1 1 1")
      .Line("focuscolor 1 1 1 1")
      .Line("background \"" + background + "\"");
  // These quotes belong to the script, keeping "map" and the level together as one argument of
  // exec.
  Button(m, "start", "Start", 300, "exec \"map " + level + "\"");
  if (demoButtons) {
    Button(m, "load", "Load", 360, "open loadgameMenu");
    Button(m, "quit", "Quit", 420, "uiScript Quit");
  }
  m.Close();
  return m;
}

}  // namespace

// The path appears twice, as an entry of the list file and as the key of the text; both have to
// change together.
MenuSet StartMenuSet(const std::string& font, const std::string& background, const std::string& level,
                     const std::string& cursor) {
  return {{"ui/menus.txt", MenuListFile({"ui/main.menu"})},
          {"ui/main.menu", StartMenuText(font, background, level, cursor, false).Text()}};
}

// Two menus in one file, of which the first opens the second by name. Its Quit button opens
// "ingameQuitMenu", which comes from QuitPopupMenu, so a set with this file needs that one too.
std::string SaveLoadMenus(const std::string& background) {
  MenuText m;
  // Before the load screen, which paints over it when opened from it.
  m.Open("menuDef").Line("name ingameMainMenu").Line("rect 0 0 640 480").Line("visible 0").Line("focuscolor 1 1 1 1");
  // The save comes first in the script, before the menu is closed.
  Button(m, "savegame", "Save", 240, "uiScript savegame ; uiScript closeingame");
  Button(m, "loadgame", "Load", 300, "open loadgameMenu");
  Button(m, "leave", "Leave", 360, "uiScript Leave ; open mainMenu");
  Button(m, "quit", "Quit", 420, "open ingameQuitMenu");
  m.Close();
  // The menu it is opened from stays open under it and on the menu stack, so closing it (Back,
  // or escape) gives that menu the focus again: the main menu, or the in-game menu while a
  // level runs. As a popup it keeps the pointer from the covered menu's buttons.
  m.Open("menuDef")
      .Line("name loadgameMenu")
      .Line("fullscreen 1")
      .Line("popup")
      .Line("rect 0 0 640 480")
      .Line("visible 0")
      .Line("backcolor 1 1 1 1")
      .Line("focuscolor 1 1 1 1")
      .Line("background \"" + background + "\"")
      .Line("onOpen { uiScript ReadSaveDirectory }")
      .Line("onESC { close loadgameMenu }");
  // The rectangle is 160 high and a row 20, which leaves room for 8 rows. elementwidth repeats the
  // 400 of the rectangle, so the two should change together.
  m.Open("itemDef")
      .Line("name loadgamelist")
      .Line("type ITEM_TYPE_LISTBOX")
      .Line("feeder 0")
      .Line("rect 120 60 400 160")
      .Line("elementwidth 400")
      .Line("elementheight 20")
      .Line("columns 2 0 190 186 196 184 180")
      .Line("style WINDOW_STYLE_FILLED")
      .Line("backcolor 0 0 0 0.5")
      .Line("forecolor 1 1 1 1")
      .Line("outlinecolor 0.3 0.5 1 0.5")
      .Line("textscale 0.8")
      .Line("visible 1")
      .Close();
  // Placed between the list, which ends at y 220, and the Load button at 320: it covers 226 to
  // 286, and its 80 width is centred on x 320, the middle of the screen.
  m.Open("itemDef")
      .Line("name levelshot")
      .Line("type ITEM_TYPE_OWNERDRAW")
      .Line("ownerdraw 236")
      .Line("rect 280 226 80 60")
      .Line("textscale 0.5")
      .Line("visible 1")
      .Close();
  Button(m, "loadgame", "Load", 320, "uiScript loadgame");
  // The directory is read again right after the deletion, as onOpen does, so that the list does
  // not go on showing the deleted save.
  Button(m, "deletegame", "Delete", 370, "uiScript deletegame ; uiScript ReadSaveDirectory");
  Button(m, "back", "Back", 420, "close loadgameMenu");
  m.Close();
  return m.Text();
}

std::string QuitPopupMenu() {
  MenuText m;
  OpenPopup(m, "ingameQuitMenu", "140 150 360 180", "close ingameQuitMenu");
  PopupText(m, "quitquestion", 16, 356, 24, "Quit the demo?", "1", "1 1 1 1");
  PopupText(m, "quitnote", 48, 356, 20, "What is not saved is lost.", "0.7", "0.8 0.8 0.8 1");
  // Across the popup's 360 units the two buttons leave 15 at the left, 10 between them and 15 at
  // the right: 15 + 160 + 10 + 160 + 15.
  Button(m, "quityes", "Quit", 110, "uiScript Quit", 15);
  Button(m, "quitno", "Stay", 110, "close ingameQuitMenu", 185);
  m.Close();
  return m.Text();
}

std::string ErrorPopupMenu() {
  MenuText m;
  // Escape runs the same script as the OK button below. The message is cleared before the popup
  // closes, because a message still kept is what makes the main menu open it; a change to one
  // script belongs in the other.
  OpenPopup(m, "error_popmenu", "120 130 400 220", "setcvar com_errorMessage (NULL) ; close error_popmenu");
  PopupText(m, "errortitle", 8, 396, 24, "Error", "1", "1 0.5 0.4 1");
  // Not made with PopupText, because the words come from a cvar when the menu is shown and have to
  // wrap within the 364 width.
  m.Open("itemDef")
      .Line("name errormessage")
      .Line("type ITEM_TYPE_TEXT")
      .Line("rect 16 40 364 90")
      .Line("cvar \"com_errorMessage\"")
      .Line("autowrapped")
      .Line("textscale 0.7")
      .Line("forecolor 1 1 1 1")
      .Line("decoration")
      .Line("visible 1")
      .Close();
  // At x 118 the 160 wide button is centred in the same 396 units as the title: 118 + 160 + 118.
  Button(m, "errorok", "OK", 160, "setcvar com_errorMessage (NULL) ; close error_popmenu", 118);
  m.Close();
  return m.Text();
}

namespace {

// "mainhud", which the menus open when they hand the screen back to the level: the demo draws
// no head-up display of its own, so it is empty.
std::string HudMenu() {
  MenuText m;
  m.Open("menuDef").Line("name mainhud").Line("rect 0 0 640 480").Line("visible 0").Close();
  return m.Text();
}

}  // namespace

MenuSet DemoMenuSet() {
  const std::string background = "gfx/menus/demo_back";
  MenuSet menus = {{"ui/main.menu", StartMenuText("demo", background, "demo", "gfx/menus/demo_cursor", true).Text()},
                   {"ui/saves.menu", SaveLoadMenus(background)},
                   {"ui/error.menu", ErrorPopupMenu()},
                   {"ui/quit.menu", QuitPopupMenu()},
                   {"ui/hud.menu", HudMenu()},
                   {"ui/menus.txt",
                    MenuListFile({"ui/main.menu", "ui/saves.menu", "ui/error.menu", "ui/quit.menu", "ui/hud.menu"})}};
  // The second list is a copy of the first, so both name the same five files; at() throws if the
  // first entry were ever missing. Adding an entry to a std::map leaves references to the others
  // valid, so reading and inserting in one statement works.
  menus["ui/ingame.txt"] = menus.at("ui/menus.txt");
  return menus;
}

MenuSet ControlsMenuSet() {
  MenuText m;
  m.Open("menuDef").Line("name mainMenu").Line("fullscreen 1").Line("rect 0 0 640 480").Line("visible 1");
  // One row per binding. For a bind item the cvar line carries the command, such as "+forward",
  // and not the name of a variable.
  const struct {
    const char* name;
    const char* label;
    const char* command;
    int y;
  } binds[] = {{"forward", "Forward:", "+forward", 100}, {"back", "Back:", "+back", 140}};
  for (const auto& b : binds) {
    m.Open("itemDef")
        .Line(std::string("name ") + b.name)
        .Line("type ITEM_TYPE_BIND")
        .Line("rect 100 " + std::to_string(b.y) + " 300 30")
        .Line(std::string("text \"") + b.label + "\"")
        .Line(std::string("cvar \"") + b.command + "\"")
        .Line("visible 1")
        .Close();
  }
  m.Close();
  return {{"ui/menus.txt", MenuListFile({"ui/controls.menu"})}, {"ui/controls.menu", m.Text()}};
}

// Each text goes to a temporary file that is then renamed over the final name, so a reader sees
// the old file or the new one and not a half-written one. Files are handled in name order, the
// order of the map.
void WriteMenuSet(const std::string& directory, const MenuSet& set) {
  for (const auto& [name, text] : set) {
    const std::filesystem::path path = std::filesystem::path(directory) / name;
    // Keys hold a directory part such as "ui/", which may not exist yet.
    std::filesystem::create_directories(path.parent_path());
    // The temporary stays in the target's directory, since a rename cannot cross file systems. The
    // process id keeps separate programs apart; within one process, calls for the same file must
    // not overlap.
    const std::filesystem::path temp = path.string() + "." + std::to_string(getpid()) + ".tmp";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes it
    // before the rename.
    std::ofstream(temp, std::ios::binary) << text;
    std::filesystem::rename(temp, path);
  }
}

MenuSet MinimalMenuSet() {
  MenuText m;
  // The outer brace is written with Line, so the depth stays 0 and the blocks inside are not
  // indented. FakeDC::ParseMenuFile steps over this brace and stops at its partner.
  m.Line("// the minimal menu set").Line("{");
  m.Open("assetGlobalDef")
      .Line("mediumFont \"fonts/medium\" 16")
      .Line("cursor \"ui/assets/cursor\"")
      .Line("itemFocusSound \"sound/interface/focus\"")
      .Line("fadeCycle 1")
      .Line("fadeAmount 0.1")
      .Line("fadeClamp 1.0")
      .Line("shadowColor 0 0 0 0.5")
      .Close();
  // The open script names b1, the first item below. The items run down the screen without
  // overlapping, from b1 at y 50 to the key binding that ends at 440.
  m.Open("menuDef")
      .Line("name \"mainMenu\"")
      .Line("fullscreen 1")
      .Line("rect 0 0 640 480")
      .Line("visible 1")
      .Line("onOpen { setfocus b1 }");
  m.Open("itemDef")
      .Line("name b1")
      .Line("type ITEM_TYPE_BUTTON")
      .Line("rect 100 50 200 30")
      .Line("text \"@MENUS_START\"")
      .Line("action { play \"sound/t/click\" ; open second }")
      .Close();
  m.Open("itemDef")
      .Line("name yesno")
      .Line("type ITEM_TYPE_YESNO")
      .Line("rect 100 90 200 20")
      .Line("text \"Invert mouse:\"")
      .Line("cvar \"ui_mousePitch\"")
      .Close();
  m.Open("itemDef")
      .Line("name quality")
      .Line("type ITEM_TYPE_MULTI")
      .Line("rect 100 120 200 20")
      .Line("cvar \"ui_quality\"")
      .Line("cvarStrList { \"Low\" \"low\" , \"High\" \"high\" }")
      .Close();
  // Under a FakeDC the number of rows is what feederRows holds for 9, or 0 with no entry.
  m.Open("itemDef")
      .Line("name savelist")
      .Line("type ITEM_TYPE_LISTBOX")
      .Line("rect 100 150 300 200")
      .Line("feeder 9")
      .Line("elementheight 20")
      .Close();
  m.Open("itemDef")
      .Line("name volume")
      .Line("type ITEM_TYPE_SLIDER")
      .Line("rect 100 360 200 20")
      .Line("cvarFloat \"s_volume\" 0.7 0 1")
      .Close();
  m.Open("itemDef")
      .Line("name playername")
      .Line("type ITEM_TYPE_EDITFIELD")
      .Line("rect 100 390 200 20")
      .Line("cvar \"name\"")
      .Line("maxChars 32")
      .Close();
  m.Open("itemDef")
      .Line("name fire")
      .Line("type ITEM_TYPE_BIND")
      .Line("rect 100 420 200 20")
      .Line("text \"Attack:\"")
      .Line("cvar \"+attack\"")
      .Close();
  m.Close();
  m.Open("menuDef")
      .Line("name \"second\"")
      .Line("rect 200 100 240 200")
      .Line("popup")
      .Line("outOfBoundsClick")
      .Line("onESC { close second }")
      .Close();
  // Pairs with the brace written at the top, after the last menu has brought the depth back to 0.
  m.Line("}");
  return MenuSet{{"ui/menus.txt", MenuListFile({"ui/test.menu"})}, {"ui/test.menu", m.Text()}};
}

std::string EndOfFileInsideItemMenu() {
  MenuText m;
  // Two blocks are opened and neither is closed. MenuText adds no braces of its own when the text
  // is taken, so the missing Close calls are the point of this file.
  m.Open("menuDef").Line("name broken").Open("itemDef").Line("name cut").Line("rect 0 0 10 10");
  return m.Text();
}

// The menus stand at the top level with no outer braces. Their names differ, while the one item in
// each has the same name, so an item has to be looked up through its menu.
std::string ManyMenusFile(int menus) {
  MenuText m;
  for (int i = 0; i < menus; i++) {
    m.Open("menuDef").Line("name menu" + std::to_string(i));
    m.Open("itemDef").Line("name only").Close();
    m.Close();
  }
  return m.Text();
}

std::string ManyItemsMenu(int items) {
  MenuText m;
  m.Open("menuDef").Line("name crowded").Line("rect 10 20 300 200");
  for (int i = 0; i < items; i++) {
    // Read as menu keywords, an extra item's body would rename and move the menu.
    m.Open("itemDef").Line("name i" + std::to_string(i)).Line("rect 1 2 3 4").Line("visible 1").Close();
  }
  m.Close();
  return m.Text();
}

std::string WrappedRectMenu() {
  MenuText m;
  m.Open("menuDef").Line("name wrapped");
  // The second Line holds nothing but numbers, which splits the four values of one rect over two
  // lines.
  m.Open("itemDef").Line("name w").Line("rect 10 20").Line("30 40").Close();
  m.Close();
  return m.Text();
}

std::string OpenChainMenus() {
  MenuText m;
  for (int i = 0; i < 5; i++) {
    // For i from 0 to 3 this is the following menu, so n0 opens n1; n4 gets a name that this text
    // does not define.
    const std::string next = i < 4 ? "n" + std::to_string(i + 1) : "ingameMissionSelect1";
    m.Open("menuDef").Line("name n" + std::to_string(i)).Line("onOpen { open " + next + " }").Close();
  }
  return m.Text();
}

std::string SameNameOpenMenus(int count) {
  MenuText m;
  m.Open("menuDef").Line("name viaClose").Line("rect 0 0 640 480").Line("onClose { open loop }").Close();
  m.Open("menuDef").Line("name viaEsc").Line("rect 0 0 640 480").Line("onESC { open loop }");
  // The first Close ends the item, the second the menu.
  m.Open("itemDef").Line("name label").Line("decoration").Close().Close();
  m.Open("menuDef").Line("name viaItem").Line("rect 0 0 640 480");
  m.Open("itemDef").Line("name door").Line("type ITEM_TYPE_BUTTON").Line("rect 100 100 50 50").Line("visible 1");
  m.Line("action { open loop }").Line("mouseEnter { open loop }").Close().Close();
  m.Open("menuDef").Line("name viaDelay").Line("rect 0 0 640 480").Line("onOpen { delay 0 ; open loop }").Close();
  for (int i = 0; i < count; i++) {
    // Each of these opens the name it bears itself, so the text puts no end to the cycle and
    // whatever runs the scripts has to. With a count of 0 the four menus above open a name that is
    // not there.
    m.Open("menuDef").Line("name loop").Line("onOpen { play sound/open ; open loop }").Close();
  }
  return m.Text();
}

std::string NonFiniteRectMenu() {
  MenuText m;
  m.Open("menuDef").Line("name nonfinite").Line("visible 1");
  m.Open("itemDef").Line("name m").Line("type ITEM_TYPE_MODEL").Line("rect nan inf -1e38 1e38").Close();
  m.Close();
  return m.Text();
}

std::string GeneratedMenus(int menus, int itemsPerMenu) {
  // Each entry is a ready piece of an item's body with its own line breaks and indent. The number
  // of entries must match the i % 6 that picks from them below.
  static const char* const kinds[] = {
      "type ITEM_TYPE_BUTTON\n    action { play \"sound/click\" ; show panel ; hide other }",
      "type ITEM_TYPE_TEXT\n    textscale 0.8\n    textalign ITEM_ALIGN_CENTER",
      "type ITEM_TYPE_YESNO\n    cvar \"ui_toggle\"",
      "type ITEM_TYPE_SLIDER\n    cvarFloat \"s_volume\" 0.5 0 1",
      "type ITEM_TYPE_LISTBOX\n    feeder 9\n    elementheight 20\n    columns 2 0 100 20 100 100 20",
      "type ITEM_TYPE_MULTI\n    cvar \"ui_q\"\n    cvarStrList { \"Low\" \"0\" \"High\" \"1\" }",
  };
  std::string s;
  for (int m = 0; m < menus; m++) {
    s += "menuDef\n{\n  name \"menu" + std::to_string(m) + "\"\n  rect 0 0 640 480\n  fullscreen 1\n";
    s += "  onOpen { setfocus item0 ; show group0 }\n  focuscolor 1 1 0 1\n";
    for (int i = 0; i < itemsPerMenu; i++) {
      // Remainders spread the items over four groups, 600 x positions and the six kinds. Item 7
      // lands in group3 at x 7 as an ITEM_TYPE_TEXT. The first item is item0 in group0, the names
      // that the menu's onOpen uses.
      s += "  itemDef\n  {\n    name \"item" + std::to_string(i) + "\"\n    group \"group" +
           std::to_string(i % 4) + "\"\n    rect " + std::to_string(i % 600) + " 20 120 24\n    " +
           kinds[i % 6] + "\n    forecolor 1 1 1 1\n    visible 1\n  }\n";
    }
    s += "}\n";
  }
  return s;
}
