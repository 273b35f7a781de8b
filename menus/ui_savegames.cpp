// The savegame list of the load and save menus: the "saves" directory read through the server's
// comment reader, newest first, and the load, delete and save commands that act on its rows.
#include <algorithm>
#include <cstring>
#include <ctime>

#include "menus/ui_local.h"

// Each saveName points into s_savegame.listBuf and is no copy, so names taken from here hold only
// until the next ReadSaveDirectory.
savedata_t s_savedata[MAX_SAVELOADFILES];
// A saveCount of -1 marks the list as out of date; UI_SaveGameCount then reads it again.
savegameList_t s_savegame;

namespace {

const char* const kLoadMenus[] = {"loadgameMenu", "ingameloadMenu"};

// The name becomes an argument of a command line: quotes, separators and control characters
// could make it another command, so such names are never offered.
bool UsableSaveName(const char* name) {
  if (!name[0]) return false;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; p++) {
    if (*p < 0x20 || *p == 0x7f || *p == '"' || *p == ';') return false;
  }
  return true;
}

// Null means there is nothing to act on. The count may be -1, so it is raised to 0 before the row
// is compared with it.
const char* SelectedSaveName() {
  const int row = s_savegame.saveSelected;
  if (row < 0 || row >= MAX_SAVELOADFILES || row >= std::max(s_savegame.saveCount, 0)) return nullptr;
  const char* name = s_savedata[row].saveName;
  return name && name[0] ? name : nullptr;
}

}  // namespace

void ReadSaveDirectory() {
  for (savedata_t& entry : s_savedata) entry = savedata_t{};
  s_savegame.saveCount = 0;
  DC->setCvar("ui_gameDesc", "");
  DC->setCvar("ui_SelectionOK", "0");

  const int files = ui.FS_GetFileList("saves", ".sav", s_savegame.listBuf, sizeof(s_savegame.listBuf));
  DC->setCvar("ui_ResumeOK", "0");
  bool refused = false;
  char* name = s_savegame.listBuf;
  const char* end = s_savegame.listBuf + sizeof(s_savegame.listBuf);
  char* next = name;
  for (int i = 0; i < files && name < end && s_savegame.saveCount < MAX_SAVELOADFILES; i++, name = next) {
    const size_t length = strnlen(name, end - name);
    // The next name is found before the extension is cut, as the cut shortens this one. For
    // "vorn_03.sav" the length is 11: the next name starts at 12 and the zero goes to 7.
    next = name + length + 1;
    if (length >= 4) name[length - 4] = 0;  // the extension
    if (Y_stricmp(name, "current") == 0) continue;
    if (Y_stricmp(name, "auto") == 0) {
      // The automatic save gets no row; its presence only sets the cvar for resuming.
      DC->setCvar("ui_ResumeOK", "1");
      continue;
    }
    if (!UsableSaveName(name)) {
      refused = true;
      continue;
    }
    savedata_t& entry = s_savedata[s_savegame.saveCount];
    // A stamp of 0 means no usable savegame. The row is cleared of what the reader may have
    // written and, as the count has not moved, the next file uses it.
    const int stamp = ui.SG_GetSaveGameComment(name, entry.saveComment, entry.saveMapName);
    if (stamp == 0) {
      entry = savedata_t{};
      continue;
    }
    entry.saveName = name;
    entry.saveTime = stamp;
    // Going through uint32_t keeps a stamp with the top bit set from turning into a negative time.
    const time_t when = static_cast<time_t>(static_cast<uint32_t>(stamp));
    struct tm local {};
    char date[64] = "";
    if (localtime_r(&when, &local) && asctime_r(&local, date)) Y_strncpyz(entry.saveDate, date, sizeof(entry.saveDate));
    s_savegame.saveCount++;
  }
  if (refused) Com_Printf("^3WARNING: savegames whose names hold quotes, ';' or control characters are not listed\n");
  // Whole entries are moved, so name, comment and date stay together; equal times keep the order
  // of the directory.
  std::stable_sort(s_savedata, s_savedata + s_savegame.saveCount,
                   [](const savedata_t& a, const savedata_t& b) { return a.saveTime > b.saveTime; });
}

// The row is kept in the item and in its list box data, so both are set. The first of the two load
// menus that exists is used.
void UI_AdjustSaveGameListBox(int row) {
  menuDef_t* menu = nullptr;
  for (const char* name : kLoadMenus) {
    if ((menu = Menus_FindByName(name))) break;
  }
  itemDef_t* item = menu ? Menu_FindItemByName(menu, "loadgamelist") : nullptr;
  if (!item) return;
  if (listBoxDef_t* list = Item_ListBox(item)) list->cursorPos = row;
  item->cursorPos = row;
}

// Reads the directory only after a save or delete has marked the list, so frequent calls stay
// cheap.
int UI_SaveGameCount() {
  if (s_savegame.saveCount == -1) {
    ReadSaveDirectory();
    DC->setCvar("ui_SelectionOK", s_savegame.saveSelected < s_savegame.saveCount ? "1" : "0");
    UI_AdjustSaveGameListBox(s_savegame.saveSelected);
  }
  return s_savegame.saveCount;
}

void UI_LoadSelectedGame() {
  if (const char* name = SelectedSaveName()) {
    Menus_CloseAll();
    DC->executeText(EXEC_APPEND, va("load \"%s\"\n", name));
  }
  // The selection goes back to the top even when no savegame was chosen.
  s_savegame.saveSelected = 0;
}

void UI_DeleteSelectedGame() {
  if (const char* name = SelectedSaveName()) {
    // The command runs at once, so the file is dealt with before the list is read again.
    DC->executeText(EXEC_NOW, va("wipe \"%s\"\n", name));
    // Deleting the last of 5 rows moves the selection from 4 to 3. Elsewhere the index can stay,
    // as the next savegame moves up into it.
    if (s_savegame.saveSelected > 0 && s_savegame.saveSelected == s_savegame.saveCount - 1) {
      s_savegame.saveSelected--;
      UI_AdjustSaveGameListBox(s_savegame.saveSelected);
    }
  }
  s_savegame.saveCount = -1;
}

// Takes the first of the names "vorn_00", "vorn_01" and so on for which the comment reader returns
// 0.
void UI_SaveNewGame() {
  char name[MAX_QPATH] = "";
  for (int i = 0; i < MAX_SAVELOADFILES; i++) {
    char candidate[MAX_QPATH];
    Com_sprintf(candidate, sizeof(candidate), "vorn_%02d", i);
    if (!ui.SG_GetSaveGameComment(candidate, nullptr, nullptr)) {
      Y_strncpyz(name, candidate, sizeof(name));
      break;
    }
  }
  // With every name taken a new save would overwrite the last one without asking.
  if (!name[0]) {
    Com_Printf("^3WARNING: all %d savegame names are in use; delete a savegame first\n", MAX_SAVELOADFILES);
    return;
  }
  char comment[64];
  DC->getCvarString("ui_gameDesc", comment, sizeof(comment));
  // The save command is only queued, so its comment must be stored before it runs.
  ui.SG_StoreSaveGameComment(comment);
  DC->executeText(EXEC_APPEND, va("save %s\n", name));
  s_savegame.saveCount = -1;
}
