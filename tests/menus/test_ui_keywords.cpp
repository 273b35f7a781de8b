// Menu and item keywords: one row per keyword family with its value forms, and the keywords
// that do more than store a value (colours, columns, choice lists, models, type data).
#include "menus/menu_test.h"

#include <functional>

namespace {

class MenuKeywords : public MenuTest {};

// Each row is parsed as a menu of its own and then handed to its check. A row must also parse
// without printing anything.
TEST_F(MenuKeywords, MenuKeywordsSetTheirFields) {
  const struct {
    const char* lines;
    // The checks are lambdas, each with a type of its own, and std::function gives them one common
    // type so that they fit in one array.
    std::function<bool(const menuDef_t&)> check;
  } rows[] = {
      {"appearanceIncrement 100", [](auto& m) { return m.appearanceIncrement == 100; }},
      {"backcolor 0.1 0.2 0.3 0.4", [](auto& m) { return m.window.backColor[2] == 0.3f; }},
      {"border 2\nborderSize 3", [](auto& m) { return m.window.border == 2 && m.window.borderSize == 3; }},
      {"bordercolor 1 0 0 1\noutlinecolor 0 1 0 1",
       [](auto& m) { return m.window.borderColor[0] == 1 && m.window.outlineColor[1] == 1; }},
      {"cinematic \"video/intro\"", [](auto& m) { return std::strcmp(m.window.cinematicName, "video/intro") == 0; }},
      {"descAlignment ITEM_ALIGN_RIGHT\ndescTextStyle 3\ndescX 320\ndescY 400\ndescScale 0.5\n"
       "desccolor 1 1 0 1",
       [](auto& m) {
         // The numbers are compared exactly, which works because the text 0.5 has an exact float
         // value and the others are whole numbers.
         return m.descAlignment == ITEM_ALIGN_RIGHT && m.descTextStyle == 3 && m.descX == 320 && m.descY == 400 &&
                m.descScale == 0.5f && m.descColor[2] == 0;
       }},
      {"disablecolor 0.5 0.5 0.5 1\nfocuscolor 1 0.5 0 1",
       [](auto& m) { return m.disableColor[0] == 0.5f && m.focusColor[1] == 0.5f; }},
      {"fadeClamp 0.8\nfadeCycle 20\nfadeAmount 0.05",
       [](auto& m) { return m.fadeClamp == 0.8f && m.fadeCycle == 20 && m.fadeAmount == 0.05f; }},
      {"fullscreen 1\nrect 5 6 7 8", [](auto& m) { return m.fullScreen == 1 && m.window.rect.x == 0 && m.window.rect.w == 640; }},
      {"rect 5 6 7 8", [](auto& m) { return m.window.rect.x == 5 && m.window.rect.h == 8; }},
      {"onClose { a }\nonAccept { b }\nonESC { c }\nonOpen { d }",
       [](auto& m) {
         // A script is kept as its words, each followed by a blank, without the braces. That is
         // why "{ a }" is compared with "a ", here and in the item rows.
         return std::strcmp(m.onClose, "a ") == 0 && std::strcmp(m.onAccept, "b ") == 0 &&
                std::strcmp(m.onESC, "c ") == 0 && std::strcmp(m.onOpen, "d ") == 0;
       }},
      {"outOfBoundsClick\npopup", [](auto& m) { return (m.window.flags & (WINDOW_OOB_CLICK | WINDOW_POPUP)) == (WINDOW_OOB_CLICK | WINDOW_POPUP); }},
      {"ownerdraw 200\nownerdrawFlag 1\nownerdrawFlag 4",
       [](auto& m) { return m.window.ownerDraw == 200 && m.window.ownerDrawFlags == 5; }},
      {"soundLoop \"music/menu\"", [](auto& m) { return std::strcmp(m.soundName, "music/menu") == 0; }},
      {"style WINDOW_STYLE_SHADER", [](auto& m) { return m.window.style == WINDOW_STYLE_SHADER; }},
      {"visible 0", [](auto& m) { return !(m.window.flags & WINDOW_VISIBLE); }},
      {"visible 2\nvisible 0", [](auto& m) { return (m.window.flags & WINDOW_VISIBLE) != 0; }},
      {"ignoreescape 1", [](auto& m) { return (m.window.flags & WINDOW_IGNORE_ESCAPE) != 0; }},
      {"forecolor 1 0 0 1", [](auto& m) { return m.window.foreColor[1] == 0 && (m.window.flags & WINDOW_FORECOLORSET); }},
      {"forecolor -1", [](auto& m) { return m.window.foreColor[1] == 1 && (m.window.flags & WINDOW_PLAYERCOLOR); }},
      {"appearanceIncrement 1\nfont \"fonts/a\"\nfont \"fonts/b\"",
       [](auto& m) { return std::strcmp(m.font, "fonts/b") == 0; }},
  };
  // Some rows show how keywords combine. After fullscreen the rect 5 6 7 8 gives way to the whole
  // screen, 640 wide from 0. Two ownerdrawFlag lines are joined as bits, 1 and 4 giving 5. A later
  // "visible 0" does not clear a flag that "visible 2" has set, and "forecolor -1" takes the
  // player colour instead of reading four numbers.
  for (const auto& row : rows) {
    // The rows all use the name m, so the menu of the row before has to go first, or Menu could
    // find that one.
    Menu_Reset();
    fake.printed.clear();
    Parse(std::string("menuDef { name m\n") + row.lines + "\n}");
    menuDef_t* m = Menu("m");
    ASSERT_NE(m, nullptr) << row.lines << "\n" << fake.printed;
    EXPECT_TRUE(row.check(*m)) << row.lines;
    EXPECT_EQ(fake.printed, "") << row.lines;
  }
  // Only the first font becomes the menus' font.
  EXPECT_EQ(fake.Calls("registerFont").size(), 1u);
  EXPECT_EQ(fake.dc.assets.fontRegistered, 1);
}

// The order of keywords matters in some rows. showCvar and hideCvar assign the whole of cvarFlags,
// so a cvarSubString before them is lost and one after them is added. Type comes before keywords
// such as elementwidth, which need the block that the type creates.
TEST_F(MenuKeywords, ItemKeywordsSetTheirFields) {
  const struct {
    const char* lines;
    std::function<bool(itemDef_t&)> check;
  } rows[] = {
      {"accept { a }\nselectNext { b }\nselectPrev { c }\naction { d }\nonFocus { e }\nleaveFocus { f }",
       [](auto& i) {
         // Each script has its own letter, so two keywords storing into each other's field would
         // show.
         return std::strcmp(i.onAccept, "a ") == 0 && std::strcmp(i.selectionNext, "b ") == 0 &&
                std::strcmp(i.selectionPrev, "c ") == 0 && std::strcmp(i.action, "d ") == 0 &&
                std::strcmp(i.onFocus, "e ") == 0 && std::strcmp(i.leaveFocus, "f ") == 0;
       }},
      {"mouseEnter { a }\nmouseEnterText { b }\nmouseExit { c }\nmouseExitText { d }",
       [](auto& i) {
         return std::strcmp(i.mouseEnter, "a ") == 0 && std::strcmp(i.mouseEnterText, "b ") == 0 &&
                std::strcmp(i.mouseExit, "c ") == 0 && std::strcmp(i.mouseExitText, "d ") == 0;
       }},
      {"align 2\nappearance_slot 3\nfont 4\ninvertyesno 1\nxoffset 7\ntextstyle 6",
       [](auto& i) {
         // An item's font is a number kept in iMenuFont, while a menu's font is a name.
         return i.alignment == 2 && i.appearanceSlot == 3 && i.iMenuFont == 4 && i.invertYesNo == 1 &&
                i.xoffset == 7 && i.textStyle == 6;
       }},
      {"text \"Hello\"\ntext2 World\ndesctext \"@MENUS_DESC\"\ngroup grp\ncvarTest \"ui_x\"",
       [](auto& i) {
         // Strings may be quoted or bare. A text beginning with "@" is stored as written: parsing
         // does not turn the reference into its text.
         return std::strcmp(i.text, "Hello") == 0 && std::strcmp(i.text2, "World") == 0 &&
                std::strcmp(i.descText, "@MENUS_DESC") == 0 && std::strcmp(i.window.group, "grp") == 0 &&
                std::strcmp(i.cvarTest, "ui_x") == 0;
       }},
      {"textalign ITEM_ALIGN_CENTER\ntextalignx 4\ntextaligny 5\ntext2alignx 6\ntext2aligny 7\ntextscale 0.25",
       [](auto& i) {
         return i.textalignment == ITEM_ALIGN_CENTER && i.textalignx == 4 && i.textaligny == 5 && i.text2alignx == 6 &&
                i.text2aligny == 7 && i.textscale == 0.25f;
       }},
      {"autowrapped\ndecoration\nhorizontalscroll\nwrapped\nflag WINDOW_INACTIVE\nvisible 1",
       [](auto& i) {
         // Compares the wanted bits alone, so other flags the item may carry do not matter. Most
         // of these keywords stand without a value, while flag takes the name of the bit to set.
         const int want = WINDOW_AUTOWRAPPED | WINDOW_DECORATION | WINDOW_HORIZONTAL | WINDOW_WRAPPED |
                          WINDOW_INACTIVE | WINDOW_VISIBLE;
         return (i.window.flags & want) == want;
       }},
      {"backcolor 0 0 1 1\nbordercolor 0 1 0 1\noutlinecolor 1 0 0 1\nborder 1\nbordersize 2\nstyle WINDOW_STYLE_FILLED",
       [](auto& i) {
         return i.window.backColor[2] == 1 && i.window.borderColor[1] == 1 && i.window.outlineColor[0] == 1 &&
                i.window.border == 1 && i.window.borderSize == 2 && i.window.style == WINDOW_STYLE_FILLED;
       }},
      {"background \"gfx/bg\"\nasset_shader \"gfx/pic\"\nfocusSound \"sound/f\"\ncinematic \"c\"",
       [](auto& i) { return i.window.background >= 100 && i.asset > i.window.background && i.focusSound > i.asset; }},
      {"feeder 12", [](auto& i) { return i.special == 12; }},
      {"special 3.5", [](auto& i) { return i.special == 3.5f; }},
      {"rect 1 2 3 4", [](auto& i) { return i.window.rectClient.x == 1 && i.window.rectClient.h == 4; }},
      {"ownerdraw 242\nownerdrawFlag 2", [](auto& i) {
         // The ownerdraw keyword changes the item's type by itself, with no type line, and the
         // item ends up without a type data block.
         return i.window.ownerDraw == 242 && i.type == ITEM_TYPE_OWNERDRAW && i.window.ownerDrawFlags == 2 && !i.typeData;
       }},
      {"isCharacter 1\nisSaber2 1\nisSaber 0", [](auto& i) { return i.flags == (ITF_ISCHARACTER | ITF_ISSABER2); }},
      {"addColorRange 0 5 1 0 0 1", [](auto& i) {
         // The six numbers are low, high and then the four parts of the colour: 0 to 5 in red
         // here.
         return i.numColors == 1 && i.colorRanges[0].high == 5 && i.colorRanges[0].color[0] == 1;
       }},
      {"cvarSubString\nshowCvar { a ; b }", [](auto& i) { return i.cvarFlags == ITEM_CVAR_SHOW && std::strcmp(i.enableCvar, "a ; b ") == 0; }},
      {"hideCvar { a }\ncvarSubString", [](auto& i) { return i.cvarFlags == (ITEM_CVAR_HIDE | ITEM_CVAR_SUBSTRING); }},
      {"enableCvar { a }", [](auto& i) { return i.cvarFlags == ITEM_CVAR_ENABLE; }},
      {"disableCvar { a }", [](auto& i) { return i.cvarFlags == ITEM_CVAR_DISABLE; }},
      {"forecolor 0 1 0 0.5", [](auto& i) { return i.window.foreColor[3] == 0.5f && (i.window.flags & WINDOW_FORECOLORSET); }},
      {"forecolor 1 -1 0 0", [](auto& i) {
         // The player colour ends the keyword; what follows on its line is read as keywords.
         return i.window.foreColor[0] == 1 && i.window.foreColor[1] == 1 && (i.window.flags & WINDOW_PLAYERCOLOR);
       }},
      {"type ITEM_TYPE_LISTBOX\nelementwidth 120\nelementheight 30\nelementtype 1\nnotselectable\nscrollhidden\n"
       "doubleclick { open x }",
       [](auto& i) {
         listBoxDef_t* l = Item_ListBox(&i);
         // The accessor gives null for an item with another kind of block, so the pointer is
         // tested before its fields. In the stored script the word open comes back in quotes,
         // while the single letter x stays bare.
         return l && l->elementWidth == 120 && l->elementHeight == 30 && l->elementStyle == 1 && l->notselectable &&
                l->scrollhidden && std::strcmp(l->doubleClick, "\"open\" x ") == 0;
       }},
      {"type ITEM_TYPE_EDITFIELD\nmaxChars 10\nmaxPaintChars 20", [](auto& i) {
         // Both limits live in the edit field block, not in the item, so they exist once the type
         // line has created that block.
         editFieldDef_t* e = Item_EditField(&i);
         return e && e->maxChars == 10 && e->maxPaintChars == 20;
       }},
      {"type ITEM_TYPE_MODEL\nmodel_angle 90\nmodel_fovx 40\nmodel_fovy 30\nmodel_rotation 5\n"
       "model_origin 1 2 3\nmodel_t2mins -1 -2 -3\nmodel_t2maxs 4 5 6\nmodel_t2anim BOTH_WALK1",
       [](auto& i) {
         modelDef_t* m = Item_Model(&i);
         // The animation is stored as its number in animTable and not as a name, so the expected
         // value comes from the same lookup.
         return m && m->angle == 90 && m->fov_x == 40 && m->fov_y == 30 && m->rotationSpeed == 5 && m->origin[2] == 3 &&
                m->t2mins[1] == -2 && m->t2maxs[0] == 4 && m->t2anim == GetIDForString(animTable, "BOTH_WALK1");
       }},
      {"type ITEM_TYPE_TEXTSCROLL\nlineHeight 18", [](auto& i) {
         // Parsing stores the line height but breaks no text into lines, so the line count is
         // still 0.
         return Item_TextScroll(&i) && Item_TextScroll(&i)->lineHeight == 18 && Item_TextScroll(&i)->iLineCount == 0;
       }},
  };
  for (const auto& row : rows) {
    // Clears old messages, so that a row which fails to parse reports its own reason.
    fake.printed.clear();
    itemDef_t* item = ParseItem(row.lines);
    ASSERT_NE(item, nullptr) << row.lines << "\n" << fake.printed;
    EXPECT_TRUE(row.check(*item)) << row.lines;
  }
}

TEST_F(MenuKeywords, TypeSpecificKeywordsNeedTheirKindOfItem) {
  // A button has no type data: the keyword fails and with it the item.
  EXPECT_EQ(ParseItem("type ITEM_TYPE_BUTTON\nelementwidth 120"), nullptr);
  EXPECT_TRUE(Printed("Couldn't parse item keyword 'elementwidth'"));
  // An edit field has another kind of block: the value is read and dropped.
  itemDef_t* edit = ParseItem("type ITEM_TYPE_EDITFIELD\nelementwidth 120\nmaxChars 4");
  ASSERT_NE(edit, nullptr);
  // Reading maxChars correctly shows that the 120 before it was consumed. Had it been left in the
  // text, it would have been taken for a keyword and the item would have failed.
  EXPECT_EQ(Item_EditField(edit)->maxChars, 4);
  EXPECT_EQ(Item_ListBox(edit), nullptr);
  // A missing number fails the keyword.
  EXPECT_EQ(ParseItem("type ITEM_TYPE_LISTBOX\nelementwidth\n120"), nullptr);
}

TEST_F(MenuKeywords, TypeDataFollowsTheFinalType) {
  // Keywords before "type" make a block by the type of that moment (text: an edit field); the
  // later type replaces it with a cleared block of its own kind, never keeps the wrong one.
  itemDef_t* list = ParseItem("maxChars 10\ntype ITEM_TYPE_LISTBOX\nelementheight 20");
  ASSERT_NE(list, nullptr);
  // Item_ListBox and Item_EditField go by typeDataKind, so the kind has to change together with
  // the block. Otherwise one struct would be read as another.
  ASSERT_NE(Item_ListBox(list), nullptr);
  EXPECT_EQ(list->typeDataKind, TYPEDATA_LISTBOX);
  EXPECT_EQ(Item_ListBox(list)->elementHeight, 20);
  EXPECT_EQ(Item_ListBox(list)->numColumns, 0);
  EXPECT_EQ(Item_EditField(list), nullptr);

  itemDef_t* slider = ParseItem("maxChars 10\ntype ITEM_TYPE_SLIDER");
  ASSERT_NE(Item_EditField(slider), nullptr);
  // A slider uses an edit field block, the same kind that maxChars made for the text item. The
  // type line therefore keeps the block, and the 10 in it survives.
  EXPECT_EQ(Item_EditField(slider)->maxChars, 10);  // the same kind of block stays

  itemDef_t* button = ParseItem("maxChars 10\ntype ITEM_TYPE_BUTTON");
  // A type without data gives up the block made earlier. The pointer and the kind are cleared
  // together, so no accessor can hand it out.
  EXPECT_EQ(button->typeData, nullptr);
  EXPECT_EQ(button->typeDataKind, TYPEDATA_NONE);
}

TEST_F(MenuKeywords, BlocksStartClearedAcrossReloads) {
  // Fill the pool with a choice list, reload, and make a multi item without one over it.
  itemDef_t* first = ParseItem("type ITEM_TYPE_MULTI\ncvarStrList { a 1 b 2 c 3 }");
  ASSERT_EQ(Item_Multi(first)->count, 3);
  // From here on the pointer first must not be used, since its memory goes back to the pool and is
  // handed out again.
  Menu_Reset();
  String_Init();
  itemDef_t* second = ParseItem("type ITEM_TYPE_MULTI");
  ASSERT_NE(Item_Multi(second), nullptr);
  // A count of 3 or an old string pointer here would be left over from the first list, so new
  // blocks have to be cleared when they are taken from the pool.
  EXPECT_EQ(Item_Multi(second)->count, 0);
  EXPECT_EQ(Item_Multi(second)->cvarList[0], nullptr);
}

TEST_F(MenuKeywords, ColumnsAndColorRangesAreCapped) {
  std::string columns = "type ITEM_TYPE_LISTBOX\ncolumns 20";
  // Twenty triples are 60 numbers, and the cap of 16 columns reads 48 of them. The next number,
  // the 16 that begins the seventeenth triple, is then taken for a keyword, and the whole item
  // fails.
  for (int i = 0; i < 20; i++) columns += " " + std::to_string(i) + " 10 5";
  columns += "\nname after";
  itemDef_t* list = ParseItem(columns);
  ASSERT_EQ(list, nullptr);  // 16 triples are read; the rest of the line is read as keywords
  Menu_Reset();
  columns = "type ITEM_TYPE_LISTBOX\ncolumns 20";
  // The line still announces 20 columns but has 16 triples. The cap applies to the announced count
  // before the numbers are read, so the line is used up exactly and the item parses.
  for (int i = 0; i < 16; i++) columns += " " + std::to_string(i) + " 10 5";
  list = ParseItem(columns);
  ASSERT_NE(list, nullptr) << fake.printed;
  EXPECT_EQ(Item_ListBox(list)->numColumns, 16);
  EXPECT_EQ(Item_ListBox(list)->columnInfo[15].pos, 15);

  std::string ranges;
  // Eleven ranges for ten places: the last one is read and dropped without failing the item, so
  // index 9 holds the range that starts at 9.
  for (int i = 0; i < 11; i++) ranges += "addColorRange " + std::to_string(i) + " 5 1 0 0 1\n";
  itemDef_t* item = ParseItem(ranges);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->numColors, 10);
  EXPECT_EQ(item->colorRanges[9].low, 9);
  // One number short of the six, the keyword fails and the item with it.
  EXPECT_EQ(ParseItem("addColorRange 0 5 1 0 0"), nullptr);
}

TEST_F(MenuKeywords, ChoiceLists) {
  // The list is made of pairs, a label for cvarList and a value for cvarStr. Commas and semicolons
  // between the pairs are skipped, so these seven or so marks and words give three choices, not
  // more.
  itemDef_t* item = ParseItem("type ITEM_TYPE_MULTI\ncvarStrList { A a , B b ; D d }");
  ASSERT_NE(item, nullptr);
  multiDef_t* multi = Item_Multi(item);
  ASSERT_EQ(multi->count, 3);
  EXPECT_STREQ(multi->cvarStr[0], "a");
  EXPECT_STREQ(multi->cvarStr[1], "b");
  EXPECT_STREQ(multi->cvarList[2], "D");
  EXPECT_STREQ(multi->cvarStr[2], "d");

  item = ParseItem("type ITEM_TYPE_MULTI\ncvarFloatList { \"Off\" 0 \"Low\" 0.5 ; \"High\" 1 }");
  ASSERT_NE(item, nullptr);
  multi = Item_Multi(item);
  // strDef tells which array holds the values: 0 for numbers in cvarValue, 1 for strings in
  // cvarStr. Code that reads a choice has to look at it first.
  EXPECT_EQ(multi->strDef, 0);
  ASSERT_EQ(multi->count, 3);
  EXPECT_EQ(multi->cvarValue[1], 0.5f);
  // The value has to follow its label on the same line. A line break between them fails the list.
  EXPECT_EQ(ParseItem("type ITEM_TYPE_MULTI\ncvarFloatList { \"Off\"\n0 }"), nullptr);

  std::string pairs;
  // Builds 63 pairs, the most a list accepts. Adding t63 as the sixty-fourth makes the keyword
  // fail rather than cutting the list short.
  for (int i = 0; i < 63; i++) pairs += " t" + std::to_string(i) + " v" + std::to_string(i);
  EXPECT_NE(ParseItem("type ITEM_TYPE_MULTI\ncvarStrList {" + pairs + " }"), nullptr);
  EXPECT_EQ(ParseItem("type ITEM_TYPE_MULTI\ncvarStrList {" + pairs + " t63 v63 }"), nullptr);
  Menu_Reset();
  fake.printed.clear();
  // The text stops in the middle of a list. The half-read menu must not be counted, so menuCount
  // stays at 0 after the reset above.
  Parse("menuDef { name m itemDef { name it type ITEM_TYPE_MULTI cvarStrList { a b");
  EXPECT_EQ(menuCount, 0);
  EXPECT_TRUE(Printed("end of file inside menu item\n"));
  // After cvarStrList there must be an opening brace or the word feeder. Any other word fails the
  // keyword.
  EXPECT_EQ(ParseItem("type ITEM_TYPE_MULTI\ncvarStrList x"), nullptr);
}

TEST_F(MenuKeywords, ChoiceListsFromFeeders) {
  // The display context is given a pointer to this array, so it is static and outlives the test
  // body.
  static playerModelInfo_t models[2] = {};
  Y_strncpyz(models[0].modelName, "kyle", 64);
  Y_strncpyz(models[1].modelName, "jan", 64);
  fake.dc.playerModels = models;
  fake.dc.playerModelCount = 2;
  // The feeder line has to come first, because cvarStrList then looks at the item's feeder number
  // to choose the source of the list.
  multiDef_t* multi = Item_Multi(ParseItem("type ITEM_TYPE_MULTI\nfeeder 16\ncvarStrList feeder"));
  ASSERT_NE(multi, nullptr);
  ASSERT_EQ(multi->count, 2);
  // The label is a text reference built from the model name in capitals, so jan becomes
  // @MENUS_JAN, while the value stored for the variable stays the plain name.
  EXPECT_STREQ(multi->cvarList[1], "@MENUS_JAN");
  EXPECT_STREQ(multi->cvarStr[1], "jan");
  EXPECT_EQ(multi->strDef, 1);

  fake.dc.languageCount = 3;
  multi = Item_Multi(ParseItem("type ITEM_TYPE_MULTI\nfeeder 23\ncvarStrList feeder"));
  ASSERT_NE(multi, nullptr);
  // For this feeder the length comes from languageCount, not from the two player models still set
  // above.
  EXPECT_EQ(multi->count, 3);
  EXPECT_STREQ(multi->cvarList[0], "@MENUS_MYLANGUAGE");
  // Other feeders fill no choice list: the keyword fails, and the item with it.
  for (const char* special : {"0", "5", "17"}) {
    EXPECT_EQ(ParseItem(std::string("type ITEM_TYPE_MULTI\nfeeder ") + special + "\ncvarStrList feeder"), nullptr)
        << special;
    EXPECT_TRUE(Printed("Couldn't parse item keyword 'cvarStrList'")) << fake.printed;
  }
}

TEST_F(MenuKeywords, EditFieldCvars) {
  itemDef_t* slider = ParseItem("type ITEM_TYPE_SLIDER\ncvar \"s_volume\"");
  editFieldDef_t* e = Item_EditField(slider);
  ASSERT_NE(e, nullptr);
  // A plain cvar line writes -1 into all three, which differs from the 0 of a freshly cleared
  // block, so an item with no range of its own can be told from one that starts at 0.
  EXPECT_EQ(e->minVal, -1);
  EXPECT_EQ(e->maxVal, -1);
  EXPECT_EQ(e->defVal, -1);

  // Has to be set before the item is parsed, because the limit is read during parsing.
  fake.dc.glconfig.maxTextureFilterAnisotropy = 16;
  e = Item_EditField(ParseItem("type ITEM_TYPE_SLIDER\ncvar x\ncvarFloat \"r_ext_texture_filter_anisotropic\" 1 0 2"));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->defVal, 1);
  EXPECT_EQ(e->minVal, 0);
  // The numbers after the variable's name are default, minimum and maximum. For this variable the
  // 2 in the text gives way to the limit of the graphics configuration, 16. The default and
  // minimum are kept as written.
  EXPECT_EQ(e->maxVal, 16);
  // A button has no edit field block to hold the range, so the keyword fails.
  EXPECT_EQ(ParseItem("type ITEM_TYPE_BUTTON\ncvarFloat x 1 0 2"), nullptr);
}

TEST_F(MenuKeywords, ModelItems) {
  // A plain model registers a handle once.
  itemDef_t* plain = ParseItem("type ITEM_TYPE_MODEL\nasset_model \"models/map_objects/box.md3\"\nasset_model \"models/other.md3\"");
  ASSERT_NE(plain, nullptr);
  // Once the item has an asset, a second asset_model line does not register another. The value of
  // tholk2 stays 0, since a plain model needs no skeletal instance.
  EXPECT_EQ(fake.Calls("registerModel").size(), 1u);
  EXPECT_NE(plain->asset, 0);
  EXPECT_EQ(plain->tholk2, 0);

  // A skeletal one becomes the first model of the item's instance, with its animation and skin.
  fake.calls.clear();
  // The word ui_char_model is not a path: it stands for the player's model, whose name comes from
  // this variable. With kyle the path becomes models/players/kyle/model.glm.
  fake.cvars["g_char_model"] = "kyle";
  // The animation and skin lines come before asset_model, so both values are already stored when
  // the model is loaded and can be applied to it.
  itemDef_t* character = ParseItem("type ITEM_TYPE_MODEL\nmodel_t2anim BOTH_STAND1\nmodel_t2skin \"models/k.skin\"\n"
                                   "asset_model ui_char_model");
  ASSERT_NE(character, nullptr);
  EXPECT_TRUE(fake.Called("t2InitModel models/players/kyle/model.glm"));
  EXPECT_TRUE(character->flags & ITF_MODEL_VALID);
  // The recorded calls name a model by its instance and its index in it, so ":0" means the first
  // model of this item's instance.
  const std::string first = std::to_string(character->tholk2) + ":0";
  EXPECT_TRUE(fake.Called("t2SetAnim " + first + " model_root " + std::to_string(GetIDForString(animTable, "BOTH_STAND1"))));
  EXPECT_TRUE(fake.Called("t2SetSkin " + first + " " + std::to_string(Item_Model(character)->t2skin)));

  // ".GLM" counts as skeletal; a model that cannot be loaded leaves the item without one.
  fake.calls.clear();
  itemDef_t* broken = ParseItem("type ITEM_TYPE_MODEL\nasset_model \"models/missing.GLM\"");
  // A failed load is not a parse error. The item remains, and code that draws it has to look at
  // ITF_MODEL_VALID.
  ASSERT_NE(broken, nullptr);
  EXPECT_TRUE(fake.Called("t2InitModel models/missing.GLM"));
  EXPECT_FALSE(broken->flags & ITF_MODEL_VALID);

  fake.printed.clear();
  // An unknown animation name does not fail the item either: a message is printed and the number
  // stays 0.
  itemDef_t* anim = ParseItem("type ITEM_TYPE_MODEL\nmodel_t2anim NOT_AN_ANIM\nmodel_t2skin \"\"");
  ASSERT_NE(anim, nullptr);
  EXPECT_TRUE(Printed("Could not find 'NOT_AN_ANIM' in the anim table\n"));
  EXPECT_EQ(Item_Model(anim)->t2anim, 0);
  EXPECT_EQ(Item_Model(anim)->t2skin, 0);
}

TEST_F(MenuKeywords, SaberItemsLoadTheSaberFiles) {
  // The saber data is loaded while the keyword is parsed, so the call is recorded before anything
  // is drawn.
  ASSERT_NE(ParseItem("type ITEM_TYPE_MODEL\nisSaber 1"), nullptr);
  EXPECT_TRUE(fake.Called("loadSabers"));
}

TEST_F(MenuKeywords, AnimationTable) {
  EXPECT_EQ(GetIDForString(animTable, "FACE_TALK0"), 0);
  // Names are matched without regard to case, and the result is the entry's position in the table,
  // which is why entries must keep their order.
  EXPECT_EQ(GetIDForString(animTable, "both_cin_50"), 1543);
  // The table has one entry more than MAX_ANIMATIONS, with a null name to mark the end.
  // GetIDForString is passed no length, so the end has to be found in the table itself.
  EXPECT_EQ(animTable[MAX_ANIMATIONS].name, nullptr);
}

}  // namespace
