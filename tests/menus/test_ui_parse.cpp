// Menu files into records: the minimal menu set field by field, placement, the script storage
// form, line sensitivity, the limits and the broken files, and the session readers.
#include "menus/menu_test.h"

#include "support/expect_fatal.h"

namespace {

class MenuParse : public MenuTest {};

TEST_F(MenuParse, MinimalSetFieldByField) {
  for (const auto& [name, text] : MinimalMenuSet()) fake.files[name] = text;
  fake.ParseMenuFile("ui/test.menu");
  ASSERT_EQ(menuCount, 2) << fake.printed;
  EXPECT_EQ(fake.printed, "");

  // The look-ups ignore case: the set is searched as MAINMENU here and as mainMenu further down.
  menuDef_t* main = Menu("MAINMENU");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->fullScreen, 1);
  EXPECT_EQ(main->window.rect.x, 0);
  EXPECT_EQ(main->window.rect.w, 640);
  EXPECT_EQ(main->window.rect.h, 480);
  EXPECT_TRUE(main->window.flags & WINDOW_VISIBLE);
  EXPECT_STREQ(main->onOpen, "\"setfocus\" \"b1\" ");
  // Parsing only stores onOpen. Its setfocus command has not run at this point, so the cursor is
  // still at the -1 that Menu_Init gives a fresh menu.
  EXPECT_EQ(main->cursorItem, -1);
  EXPECT_EQ(main->itemCount, 7);
  for (int i = 0; i < main->itemCount; i++) EXPECT_EQ(main->items[i]->parent, main);

  itemDef_t* b1 = Item("mainMenu", "b1");
  ASSERT_NE(b1, nullptr);
  EXPECT_EQ(b1->type, ITEM_TYPE_BUTTON);
  EXPECT_EQ(b1->typeData, nullptr);
  EXPECT_STREQ(b1->text, "@MENUS_START");
  // The semicolon stays bare while every word is quoted. That keeps a separator between commands
  // distinguishable from a word in a command.
  EXPECT_STREQ(b1->action, "\"play\" \"sound/t/click\" ; \"open\" \"second\" ");
  EXPECT_EQ(b1->window.rect.x, 100);
  EXPECT_EQ(b1->window.rect.y, 50);
  EXPECT_EQ(b1->window.rect.w, 200);
  EXPECT_EQ(b1->textscale, 0.55f);

  itemDef_t* yesno = Item("mainMenu", "yesno");
  // A yes/no item has no record type of its own. It keeps its range in the edit-field record, as
  // the slider and the text field below do, so all three are read through Item_EditField.
  ASSERT_NE(Item_EditField(yesno), nullptr);
  EXPECT_STREQ(yesno->cvar, "ui_mousePitch");
  EXPECT_EQ(Item_EditField(yesno)->minVal, -1.0f);

  multiDef_t* multi = Item_Multi(Item("mainMenu", "quality"));
  ASSERT_NE(multi, nullptr);
  EXPECT_EQ(multi->count, 2);
  EXPECT_EQ(multi->strDef, 1);
  // Each choice is a pair: cvarList holds the label that is shown and cvarStr, at the same index,
  // the value that belongs to it. strDef being 1 marks the values as strings.
  EXPECT_STREQ(multi->cvarList[1], "High");
  EXPECT_STREQ(multi->cvarStr[1], "high");

  itemDef_t* list = Item("mainMenu", "savelist");
  ASSERT_NE(Item_ListBox(list), nullptr);
  EXPECT_EQ(list->special, 9);
  EXPECT_EQ(Item_ListBox(list)->elementHeight, 20);

  editFieldDef_t* slider = Item_EditField(Item("mainMenu", "volume"));
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(slider->defVal, 0.7f);
  EXPECT_EQ(slider->minVal, 0);
  EXPECT_EQ(slider->maxVal, 1);

  editFieldDef_t* edit = Item_EditField(Item("mainMenu", "playername"));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->maxChars, 32);
  EXPECT_EQ(edit->maxPaintChars, 256);

  itemDef_t* bind = Item("mainMenu", "fire");
  EXPECT_EQ(bind->type, ITEM_TYPE_BIND);
  EXPECT_STREQ(bind->cvar, "+attack");

  menuDef_t* second = Menu("second");
  ASSERT_NE(second, nullptr);
  // Masking with both flags and comparing with both demands that each is set. A plain truth test
  // of the masked value would pass with only one of them.
  EXPECT_EQ(second->window.flags & (WINDOW_POPUP | WINDOW_OOB_CLICK), WINDOW_POPUP | WINDOW_OOB_CLICK);
  EXPECT_FALSE(second->window.flags & WINDOW_VISIBLE);
  EXPECT_STREQ(second->onESC, "\"close\" \"second\" ");
  EXPECT_EQ(second->itemCount, 0);
}

TEST_F(MenuParse, PlacementAddsMenuOriginAndBorders) {
  Parse("menuDef { name m rect 50 60 300 200 border 1 borderSize 2\n"
        "itemDef { name a rect 10 20 30 40 }\n"
        "itemDef { name b rect 10 20 30 40 border 1 bordersize 3 } }");
  // An item's place is the menu's origin plus the menu's border plus its own offset, so a.x = 50 +
  // 2 + 10 = 62 and a.y = 60 + 2 + 20 = 82. An item with a border moves in by that as well: b.x =
  // 62 + 3 = 65 and b.y = 82 + 3 = 85.
  const rectDef_t a = Item("m", "a")->window.rect, b = Item("m", "b")->window.rect;
  EXPECT_EQ(a.x, 62);
  EXPECT_EQ(a.y, 82);
  EXPECT_EQ(a.w, 30);
  EXPECT_EQ(a.h, 40);
  EXPECT_EQ(b.x, 65);
  EXPECT_EQ(b.y, 85);
  // rectClient keeps the rectangle as written in the file, relative to the menu, while window.rect
  // holds the computed screen place.
  EXPECT_EQ(Item("m", "a")->window.rectClient.x, 10);
}

TEST_F(MenuParse, ScriptsAreStoredAsQuotedTokens) {
  Parse("menuDef { name m onOpen { play sound/x.wav ; close main } onClose { } }");
  ASSERT_NE(Menu("m"), nullptr);
  // Each word is stored in quotes and each token, the semicolon included, is followed by one
  // space. The stored text therefore ends in a space.
  EXPECT_STREQ(Menu("m")->onOpen, "\"play\" \"sound/x.wav\" ; \"close\" \"main\" ");
  // An empty block gives an empty string and not a null pointer.
  EXPECT_STREQ(Menu("m")->onClose, "");
  // Equal texts are pooled once.
  Parse("menuDef { name n onOpen { play sound/x.wav ; close main } }", "other.menu");
  // EXPECT_EQ on two char pointers compares addresses, so a second copy of the same text would
  // fail here even though it reads alike.
  EXPECT_EQ(Menu("n")->onOpen, Menu("m")->onOpen);
}

TEST_F(MenuParse, OverlongScriptIsCutWithAWarning) {
  std::string script;
  // In stored form the first command, "show" "item0" ; with its spaces, takes 17 characters, and
  // later ones take 18 or 19. The 600 commands come to 11290 characters, far beyond the limit of
  // 4095.
  for (int i = 0; i < 600; i++) script += "show item" + std::to_string(i) + " ; ";
  Parse("menuDef { name m onOpen { " + script + "} visible 1 }");
  menuDef_t* m = Menu("m");
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(Printed("Script longer than 4095 characters, cut"));
  // At most 4095 characters leaves the last byte of a 4096-byte buffer for the terminator.
  EXPECT_LT(std::strlen(m->onOpen), 4096u);
  // rfind with position 0 can only match at the very start, so this is a "begins with" test: the
  // cut takes the end of the script and leaves its beginning intact.
  EXPECT_EQ(std::string(m->onOpen).rfind("\"show\" \"item0\" ; ", 0), 0u);
  EXPECT_TRUE(m->window.flags & WINDOW_VISIBLE);  // the keywords after the script still count
}

TEST_F(MenuParse, NumbersStayOnTheKeywordLineStringsMayNot) {
  Parse(WrappedRectMenu());
  // One failed item keyword fails the item, and the failed item fails its menu, so nothing is
  // counted.
  EXPECT_EQ(menuCount, 0);
  EXPECT_TRUE(Printed("Couldn't parse item keyword 'rect'"));

  // The string reader crosses the line break that stops the number reader, so the text on the
  // second line still belongs to the keyword.
  Parse("menuDef { name m itemDef { name t text\n\"on the next line\" } }", "next.menu");
  ASSERT_NE(Item("m", "t"), nullptr);
  EXPECT_STREQ(Item("m", "t")->text, "on the next line");
}

// Numbers that are not finite, or beyond a float, are refused where they are read: the keyword
// fails with its item and menu, and earlier menus stay. Scripts refuse them the same way.
TEST_F(MenuParse, NumbersThatAreNotFiniteAreRefused) {
  const struct {
    const char* line;
    // The warning quotes the token as it stands in the file, so the spelling is kept, as in NaN,
    // -INFINITY or nan(1). 1e39 is a proper number but lies beyond the largest float, about
    // 3.4e38.
    const char* number;
  } cases[] = {
      {"rect nan 0 10 10", "nan"},           {"rect 0 inf 10 10", "inf"},
      {"rect 0 0 -INFINITY 10", "-INFINITY"}, {"rect 0 0 10 1e39", "1e39"},
      {"forecolor 1 NaN 1 1", "NaN"},         {"textscale -1e300", "-1e300"},
      {"model_fovx inf", "inf"},              {"backcolor 0 0 0 nan(1)", "nan(1)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // Both the menus and the printed text are cleared each round. Otherwise a menu or a warning
    // left by the previous case could satisfy the checks of this one.
    Menu_Reset();
    fake.printed.clear();
    Parse(std::string("menuDef { name before }\nmenuDef { name m itemDef { name i type ITEM_TYPE_MODEL ") + c.line +
              "\n} }",
          "numbers.menu");
    EXPECT_TRUE(Printed(std::string("^3WARNING: Number '") + c.number + "' is not finite Line #2 of File 'numbers.menu'"))
        << fake.printed;
    EXPECT_EQ(menuCount, 1);
    EXPECT_NE(Menu("before"), nullptr);
  }
  Menu_Reset();
  fake.printed.clear();
  Parse(NonFiniteRectMenu(), "nonfinite.menu");
  EXPECT_TRUE(Printed("^3WARNING: Number 'nan' is not finite Line #9 of File 'nonfinite.menu'")) << fake.printed;
  EXPECT_EQ(menuCount, 0);
  Menu_Reset();
  Parse("menuDef { name m rect 0 0 640 480 itemDef { name i rect 1 2 3 4 } }");
  fake.printed.clear();
  Item_RunScript(Item("m", "i"), String_Alloc("setitemrect i 0 nan 5 5 ; transition2 i 0 0 inf 1 10 1 ; show i"));
  EXPECT_TRUE(Printed("^3WARNING: Number 'nan' of a menu script is not finite\n")) << fake.printed;
  EXPECT_TRUE(Printed("^3WARNING: Number 'inf' of a menu script is not finite\n")) << fake.printed;
  // The menu lies at 0 0 without a border, so the item still stands at y = 0 + 2. The refused
  // setitemrect changed nothing, not even the part before the bad number.
  EXPECT_EQ(Item("m", "i")->window.rect.y, 2);
  EXPECT_FALSE(Item("m", "i")->window.flags & WINDOW_INTRANSITION);
}

TEST_F(MenuParse, BrokenFilesGiveWarningsAndKeepEarlierMenus) {
  Parse("menuDef { name good }\n" + EndOfFileInsideItemMenu());
  EXPECT_EQ(menuCount, 1);
  EXPECT_NE(Menu("good"), nullptr);
  EXPECT_EQ(Menu("broken"), nullptr);
  // One cause gives two messages. The item reader reports the end of the file, then the menu
  // reader reports that its itemDef keyword failed.
  EXPECT_TRUE(Printed("^3WARNING: End of file inside menu item Line #"));
  EXPECT_TRUE(Printed("Couldn't parse menu keyword itemDef as itemDef"));
  EXPECT_TRUE(Printed("of File 'ui/test.menu'"));

  // The last row leaves the number off the keyword's line, so the keyword itself fails. The NOSUCH
  // rows read their word well enough but find it in no table of values.
  const struct {
    const char* text;
    const char* warning;
  } cases[] = {
      {"menuDef { name a", "End of file inside menu."},
      {"menuDef name a }", "Misplaced {"},
      {"menuDef { name a bogus 1 }", "Unknown menu keyword bogus"},
      {"menuDef { name a itemDef { bogus } }", "Unknown item keyword 'bogus'"},
      {"menuDef { name a itemDef { style NOSUCH } }", "Unknown item style value 'NOSUCH'"},
      {"menuDef { name a itemDef { type NOSUCH } }", "Unknown item type value 'NOSUCH'"},
      {"menuDef { name a itemDef { textalign NOSUCH } }", "Unknown text alignment value 'NOSUCH'"},
      {"menuDef { name a itemDef { flag NOSUCH } }", "Unknown item flag value 'NOSUCH'"},
      {"menuDef { name a style NOSUCH }", "Unknown menu style value 'NOSUCH'"},
      {"menuDef { name a descAlignment NOSUCH }", "Unknown desc alignment value 'NOSUCH'"},
      {"menuDef { name a fullscreen\n }", "Couldn't parse menu keyword fullscreen as fullscreen"},
  };
  // Menus are not reset between rounds, because only the messages are checked here and not the
  // menu count.
  for (const auto& c : cases) {
    fake.printed.clear();
    Parse(c.text, "case.menu");
    EXPECT_TRUE(Printed(c.warning)) << c.text << "\n" << fake.printed;
  }
}

TEST_F(MenuParse, The65thMenuIsSkippedWhole) {
  // Names count from 0, so menu0 to menu63 fill the 64 places. menu64, menu65 and the separate
  // menu "late" are all refused.
  Parse(ManyMenusFile(66) + "menuDef { name late }");
  EXPECT_EQ(menuCount, 64);
  EXPECT_NE(Menu("menu63"), nullptr);
  EXPECT_EQ(Menu("menu64"), nullptr);
  EXPECT_TRUE(Printed("Exceeded menu max of 64"));
  // If a refused menu's body were not skipped up to its closing brace, its words would be taken
  // for keywords and reported as unknown.
  EXPECT_FALSE(Printed("Unknown"));
}

TEST_F(MenuParse, The151stItemIsRefusedWithItsBody) {
  Parse(ManyItemsMenu(152));
  menuDef_t* m = Menu("crowded");
  ASSERT_NE(m, nullptr) << fake.printed;
  EXPECT_EQ(m->itemCount, 150);
  EXPECT_TRUE(Printed("Exceeded item/menu max of 150"));
  // None of the refused bodies' keywords reached the menu itself.
  EXPECT_STREQ(m->window.name, "crowded");
  EXPECT_EQ(m->window.rect.x, 10);
  EXPECT_FALSE(m->window.flags & WINDOW_VISIBLE);
  // Items count from 0 too: i149 is the 150th and last one kept, and i150 and i151 are refused.
  EXPECT_STREQ(m->items[149]->window.name, "i149");
}

TEST_F(MenuParse, KeywordsIgnoreCase) {
  // The value item_type_listbox must match in lower case as well, because ELEMENTWIDTH is stored
  // in the list-box record that goes with that type.
  Parse("MENUDEF { NAME m ITEMDEF { NAME x TYPE item_type_listbox ELEMENTWIDTH 5 } }");
  ASSERT_NE(Item("m", "x"), nullptr);
  EXPECT_EQ(Item_ListBox(Item("m", "x"))->elementWidth, 5);
}

TEST_F(MenuParse, SessionReaders) {
  fake.files["s.txt"] = "first \"two words\" 12 3.5 -7\n1 2 3 4 5\n\"\"";
  char* text;
  ASSERT_GT(PC_StartParseSession("s.txt", &text), 0);
  const char* token;
  int i;
  float f;
  vec4_t color;
  EXPECT_STREQ(PC_ParseExt(), "first");
  ASSERT_TRUE(PC_ParseString(&token));
  EXPECT_STREQ(token, "two words");
  EXPECT_TRUE(PC_ParseInt(&i));
  EXPECT_EQ(i, 12);
  EXPECT_TRUE(PC_ParseFloat(&f));
  EXPECT_EQ(f, 3.5f);
  EXPECT_TRUE(PC_ParseInt(&i));
  EXPECT_EQ(i, -7);
  EXPECT_FALSE(PC_ParseInt(&i));  // the next number is on another line
  // The failed PC_ParseInt consumed nothing, so the colour takes 1 2 3 4 from the second line and
  // leaves the 5.
  EXPECT_TRUE(PC_ParseColor(&color));
  EXPECT_EQ(color[0], 1);
  EXPECT_EQ(color[3], 4);
  EXPECT_FALSE(PC_ParseColor(&color));  // one number left on the line
  // A failed colour read is not undone: the components read before the failure are already in the
  // caller's array. Callers must go by the return value and not by the contents.
  EXPECT_EQ(color[0], 5);
  EXPECT_TRUE(PC_ParseString(&token));  // a quoted empty string is a value
  EXPECT_STREQ(token, "");
  EXPECT_FALSE(PC_ParseString(&token));
  PC_EndParseSession(text);
  EXPECT_EQ(parseDataCount, -1);
  // A file that cannot be opened returns -1 and starts no session, so parseDataCount stays at -1
  // and there is nothing to end.
  EXPECT_EQ(PC_StartParseSession("missing.txt", &text), -1);
  EXPECT_EQ(parseDataCount, -1);
}

TEST_F(MenuParse, ReadersWithoutASessionAreFatal) {
  // The expected message is matched as a regular expression, hence the escaped brackets. A
  // parseDataCount of -1 means that no session is open, and each reader checks this before it
  // touches any text.
  EXPECT_FATAL(PC_ParseExt(), "PC_ParseExt: parseDataCount < 0 \\(be sure to call PC_StartParseSession!\\)");
  const char* s;
  EXPECT_FATAL(PC_ParseString(&s), "PC_ParseString: parseDataCount < 0");
  int i;
  EXPECT_FATAL(PC_ParseInt(&i), "PC_ParseInt: parseDataCount < 0");
  vec4_t c;
  EXPECT_FATAL(PC_ParseColor(&c), "PC_ParseColor: parseDataCount < 0");
}

TEST_F(MenuParse, ResetReleasesModelInstances) {
  Parse("menuDef { name m itemDef { name a type ITEM_TYPE_MODEL asset_model \"models/x.glm\" } }");
  ASSERT_EQ(menuCount, 1);
  // The handle is copied out first, because after Menu_Reset the item can no longer be looked up.
  const int handle = Item("m", "a")->tholk2;
  ASSERT_NE(handle, 0);
  Menu_Reset();
  EXPECT_EQ(menuCount, 0);
  // The fake records a model as instance:index. The reset has to remove model 0 and also free the
  // instance that held it, or the instance would outlive its menu.
  EXPECT_TRUE(fake.Called("t2RemoveModel " + std::to_string(handle) + ":0"));
  EXPECT_TRUE(fake.Called("t2FreeInstance " + std::to_string(handle)));
  EXPECT_TRUE(fake.instances.empty());
}

}  // namespace
