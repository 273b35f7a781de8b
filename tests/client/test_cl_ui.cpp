// The client's side of the menus: configuration strings, key names and bindings, the data pad
// parts, the menu console commands, and the real menus started from the first frame.
#include "menus/menus.h"
#include "test_cl_fixture.h"

namespace {

class ClMenuGlue : public ClTest {};

// Shared by the whole file, so a test must empty it before installing RecordCommand.
std::vector<intptr_t> cgameCommands;
// Has the vmMain_t signature so it can stand in for cgvm; it keeps the command number and drops
// the other ten arguments.
intptr_t RecordCommand(intptr_t command, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                       intptr_t, intptr_t, intptr_t) {
  cgameCommands.push_back(command);
  return 0;
}

TEST_F(ClMenuGlue, ConfigStringsOnlyInsideTheTableAndSet) {
  cl.gameState = gameState_t{};
  std::strcpy(cl.gameState.stringData + 1, "hello");
  cl.gameState.stringOffsets[5] = 1;
  // One unused byte at offset 0, five letters and the terminator: 1 + 5 + 1 = 7.
  cl.gameState.dataCount = 7;
  char buffer[16] = "untouched";
  EXPECT_EQ(GetConfigString(5, buffer, sizeof(buffer)), 1);
  EXPECT_STREQ(buffer, "hello");
  // Index 6 still has offset 0 from the reset, which counts as not set; the others stand for
  // indices outside the table.
  for (int index : {6, 1300, -1, INT_MIN}) {
    // Refilled on each pass, so a write made for one index cannot carry over into the check of the
    // next.
    std::strcpy(buffer, "untouched");
    EXPECT_EQ(GetConfigString(index, buffer, sizeof(buffer)), 0) << index;
    EXPECT_STREQ(buffer, "untouched") << index;
  }
}

TEST_F(ClMenuGlue, KeyNamesAreTranslatedWhenThePackageHasThem) {
  TheStringPackage.m_StringEntries["KEYNAMES_KEYNAME_ENTER"].text = "Eingabe";
  char buffer[32];
  Key_KeynumToStringBuf(K_ENTER, buffer, sizeof(buffer));
  EXPECT_STREQ(buffer, "Eingabe");
  // The package has no entry for this key, so the built-in name comes back.
  Key_KeynumToStringBuf(K_TAB, buffer, sizeof(buffer));
  EXPECT_STREQ(buffer, "TAB");
  // The package is global; left filled, it would translate key names in later tests.
  TheStringPackage.m_StringEntries.clear();

  Key_SetBinding(K_TAB, "+attack");
  Key_GetBindingBuf(K_TAB, buffer, sizeof(buffer));
  EXPECT_STREQ(buffer, "+attack");
  Key_GetBindingBuf(K_ENTER, buffer, sizeof(buffer));
  EXPECT_STREQ(buffer, "");
  Key_SetBinding(K_TAB, "");
}

TEST_F(ClMenuGlue, DataPadPartsGoToTheClientGame) {
  const vmMain_t saved = cgvm;
  cgvm = RecordCommand;
  cgameCommands.clear();
  CL_DrawDatapad(3);
  CL_DrawDatapad(5);
  CL_DrawDatapad(-1);
  // Restored before the check, so later code never calls the recorder.
  cgvm = saved;
  // Three calls leave one entry, so two of the part numbers send no command at all.
  EXPECT_EQ(cgameCommands, std::vector<intptr_t>{15});
}

TEST_F(ClMenuGlue, TheFirstFrameStartsTheMenusOnTheMainMenu) {
  EXPECT_EQ(UI_GameCommand(), 0) << "not before the menus start";
  CL_Frame(10, 0);
  ASSERT_TRUE(cls.uiStarted);
  EXPECT_TRUE(Key_GetCatcher() & CATCHER_MENUS);
  menuDef_t* main = Menus_FindByName("mainMenu");
  ASSERT_NE(main, nullptr);
  // The menus take their own console commands and leave the rest.
  Cmd_TokenizeString("levelselect");
  // UI_GameCommand takes no arguments and works on the line tokenized last, so each check needs
  // its own Cmd_TokenizeString first.
  EXPECT_NE(UI_GameCommand(), 0);
  Cmd_TokenizeString("notamenucommand");
  EXPECT_EQ(UI_GameCommand(), 0);
}

}  // namespace
