// The savegame list over a home directory of builder saves read by the server's own comment
// reader: which saves are listed, their comments, dates and order, the list box it moves, and
// the load, delete and save commands, hostile file names included.
#include "core/files.h"
#include "menus/game_menu_test.h"
#include "platform/platform.h"
#include "server/server.h"
#include "support/savegame_builder.h"
#include "support/test_fs.h"

namespace {

// Runs the game menu code against a real directory tree, so the list comes from files on disk
// while commands go to the recording fake. The saved-game list is a global, so SetUp clears it to
// keep one test's rows out of the next.
class GameSavegames : public GameMenuTest {
 public:
  TempTree tree;
  void SetUp() override {
    Sys_CaptureOutput(true);
    ResetConsoleState();
    StartTestFileSystem(tree);
    // These two hooks point at the server's real functions; without them the list would not see
    // the files written by Save.
    ui.FS_GetFileList = FS_GetFileList;
    ui.SG_GetSaveGameComment = SG_GetSaveGameComment;
    s_savegame = savegameList_t{};
  }
  void TearDown() override {
    if (FS_Initialized()) FS_Shutdown();
    Sys_CaptureOutput(false);
  }
  // An empty comment falls back to the file name, so a row then shows the name itself. Stamps
  // decide the order, and each test picks them to fix the row numbers it expects.
  void Save(const std::string& name, int stamp, const std::string& comment = "", const std::string& map = "level1") {
    tree.Write("homeroot/base/saves/" + name + ".sav",
               SavegameBuilder().Header(comment.empty() ? name : comment, stamp, map).Bytes());
  }
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    for (int i = 0; i < UI_FeederCount(0); i++) rows.push_back(UI_FeederItemText(0, i, 0, nullptr));
    return rows;
  }
};

TEST_F(GameSavegames, ListsReadableSavesNewestFirst) {
  Save("current", 500);
  Save("auto", 600);
  Save("first", 100, "Into the caves");
  Save("second", 300, "By the river");
  Save("third", 200, "At the gate", "t2_gate");
  tree.Write("homeroot/base/saves/broken.sav", "not a savegame");
  tree.Write("homeroot/base/saves/notes.txt", "not listed");
  // A count of -1 marks the list as unread, so the next UI_FeederCount reads the directory.
  s_savegame.saveCount = -1;
  // Stamps 300, 200 and 100 give this order. "current" and "auto" have valid headers and the
  // newest stamps, yet stay out; broken.sav has no readable header and notes.txt has another
  // extension.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"By the river", "At the gate", "Into the caves"}));
  EXPECT_EQ(Cvar("ui_ResumeOK"), "1");
  EXPECT_EQ(Cvar("ui_SelectionOK"), "1");
  EXPECT_STREQ(s_savedata[1].saveMapName, "t2_gate");
  EXPECT_STREQ(s_savedata[1].saveName, "third");
  // The date column is the local time of the stamp, as asctime writes it.
  const time_t when = 200;
  struct tm local {};
  char date[64];
  asctime_r(localtime_r(&when, &local), date);
  EXPECT_STREQ(UI_FeederItemText(0, 1, 1, nullptr), date);
  // Three rows end at index 2, so row 3 is one past the end and must give an empty string, not a
  // null pointer.
  EXPECT_STREQ(UI_FeederItemText(0, 3, 0, nullptr), "");

  // The list is read again only when asked to.
  Save("fourth", 400);
  EXPECT_EQ(UI_FeederCount(0), 3);
  Run("ReadSaveDirectory");
  EXPECT_EQ(UI_FeederCount(0), 4);
  EXPECT_STREQ(UI_FeederItemText(0, 0, 0, nullptr), "fourth");
}

TEST_F(GameSavegames, AtMostAHundredAreListed) {
  for (int i = 0; i < 150; i++) Save(va("s%03d", i), 1000 + i);
  s_savegame.saveCount = -1;
  ASSERT_EQ(UI_FeederCount(0), MAX_SAVELOADFILES);
  // The first hundred the directory gives, then sorted: their newest stamp comes first.
  int newest = 0;
  // Which hundred files the directory gives first is not fixed, so the newest stamp is taken from
  // the kept entries and not assumed to be 1149.
  for (int i = 0; i < MAX_SAVELOADFILES; i++) newest = std::max(newest, s_savedata[i].saveTime);
  EXPECT_EQ(s_savedata[0].saveTime, newest);
  for (int i = 1; i < MAX_SAVELOADFILES; i++) ASSERT_GE(s_savedata[i - 1].saveTime, s_savedata[i].saveTime);
}

TEST_F(GameSavegames, SelectingARowMovesTheLoadListAndLoadsIt) {
  Parse("menuDef { name loadgameMenu itemDef { name loadgamelist type ITEM_TYPE_LISTBOX feeder 0 } }");
  Save("older", 100);
  Save("newer", 200);
  // The selection is set before the read, because it is the read that moves the list box cursor to
  // it.
  s_savegame.saveSelected = 1;
  s_savegame.saveCount = -1;
  ASSERT_EQ(UI_FeederCount(0), 2);
  EXPECT_EQ(Item("loadgameMenu", "loadgamelist")->cursorPos, 1);
  // Row 5 does not exist in a list of two, so the selection is marked as not usable.
  UI_FeederSelection(0, 5, nullptr);
  EXPECT_EQ(Cvar("ui_SelectionOK"), "0");
  UI_FeederSelection(0, 1, nullptr);
  EXPECT_EQ(Cvar("ui_SelectionOK"), "1");
  Run("loadgame");
  // Newest first puts "newer" (200) on row 0 and "older" (100) on row 1, the row selected above.
  EXPECT_TRUE(fake.Called("executeText 2 load \"older\"\n"));
  EXPECT_EQ(s_savegame.saveSelected, 0);
}

TEST_F(GameSavegames, HostileNamesNeverReachACommandLine) {
  // A semicolon would start a second command, a quote would end the quoted argument and a newline
  // would end the command line. Their stamp of 300 would put them ahead of "my game" if they were
  // listed.
  Save("x;quit", 300);
  Save("q\"uote", 300);
  Save("line\nbreak", 300);
  Save("my game", 100);
  s_savegame.saveCount = -1;
  std::string printed = CapturePrints([&] { EXPECT_EQ(Rows(), std::vector<std::string>{"my game"}); });
  EXPECT_NE(printed.find("are not listed"), std::string::npos);
  // A name with a blank is one quoted argument.
  Run("loadgame");
  EXPECT_TRUE(fake.Called("executeText 2 load \"my game\"\n"));
}

TEST_F(GameSavegames, DeletingTheLastRowMovesTheSelectionUp) {
  Parse("menuDef { name ingameloadMenu itemDef { name loadgamelist type ITEM_TYPE_LISTBOX feeder 0 } }");
  // Stamps 100 to 102 put s2 on row 0, s1 on row 1 and s0 on row 2. The fake only records the wipe
  // command, so the files stay and each case reads three rows again.
  for (int i = 0; i < 3; i++) Save(va("s%d", i), 100 + i);
  const struct {
    int selected, after;
    const char* wiped;
  } cases[] = {{2, 1, "s0"}, {0, 0, "s2"}, {1, 1, "s1"}};
  for (const auto& c : cases) {
    fake.calls.clear();
    s_savegame.saveCount = -1;
    ASSERT_EQ(UI_FeederCount(0), 3);
    s_savegame.saveSelected = c.selected;
    Run("deletegame");
    EXPECT_TRUE(fake.Called(std::string("executeText 0 wipe \"") + c.wiped + "\"\n")) << c.selected;
    EXPECT_EQ(s_savegame.saveSelected, c.after) << c.selected;
    // Deleting marks the list as unread, so the next count reads the directory afresh.
    EXPECT_EQ(s_savegame.saveCount, -1);
    if (c.after != c.selected) {
      EXPECT_EQ(Item("ingameloadMenu", "loadgamelist")->cursorPos, c.after);
    }
  }
}

TEST_F(GameSavegames, SavingTakesTheFirstFreeNumber) {
  // Numbers 00, 01 and 03 are taken: the gap at 02 must be used, not the number after the highest.
  Save("vorn_00", 1);
  Save("vorn_01", 2);
  Save("vorn_03", 3);
  fake.cvars["ui_gameDesc"] = std::string(80, 'd');
  // A lambda without captures can serve as a plain function pointer, so it reaches the engine
  // through the static current pointer.
  ui.SG_StoreSaveGameComment = [](const char* comment) { FakeEngine::current->storedComment = comment; };
  Run("savegame");
  EXPECT_TRUE(fake.Called("executeText 2 save vorn_02\n"));
  // The description of 80 characters is cut to 63 before it is stored.
  EXPECT_EQ(engine.storedComment, std::string(63, 'd'));
  EXPECT_EQ(s_savegame.saveCount, -1);
}

TEST_F(GameSavegames, SavingRefusesWhenEveryNameIsTaken) {
  for (int i = 0; i < 100; i++) Save(va("vorn_%02d", i), i + 1);
  const std::string printed = CapturePrints([&] { Run("savegame"); });
  // With 00 to 99 all taken, no command may be sent at all, or an existing save would be
  // overwritten.
  EXPECT_TRUE(fake.Calls("executeText").empty());
  EXPECT_NE(printed.find("all 100 savegame names are in use"), std::string::npos);
}

}  // namespace
