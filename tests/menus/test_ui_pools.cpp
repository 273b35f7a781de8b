// The records' defaults and look-ups, the menu and string pools, the keyword hashes and the
// key-binding refresh.
#include "menus/menu_test.h"

#include <set>

namespace {

class MenuPools : public MenuTest {};

TEST_F(MenuPools, FreshRecordDefaults) {
  itemDef_t item;
  Item_Init(&item);
  EXPECT_EQ(item.textscale, 0.55f);
  EXPECT_EQ(item.window.cinematic, -1);
  EXPECT_EQ(item.window.borderSize, 1.0f);
  EXPECT_EQ(item.window.foreColor[0], 1.0f);
  EXPECT_EQ(item.window.foreColor[3], 1.0f);
  EXPECT_EQ(item.typeData, nullptr);

  // These values differ from what a fresh record would hold by chance, so finding them in the menu
  // shows that Menu_Init copied them. It also switches the cursor on, which is why that starts at
  // 0.
  fake.dc.assets.fadeCycle = 7;
  fake.dc.assets.fadeAmount = 0.25f;
  fake.dc.cursorVisible = 0;
  static menuDef_t menu;
  Menu_Init(&menu);
  EXPECT_EQ(menu.cursorItem, -1);
  EXPECT_EQ(menu.fadeCycle, 7);
  EXPECT_EQ(menu.fadeAmount, 0.25f);
  EXPECT_EQ(fake.dc.cursorVisible, 1);
  EXPECT_EQ(menu.window.cinematic, -1);
}

TEST_F(MenuPools, LookupsIgnoreCase) {
  Parse("menuDef { name Main itemDef { name Play } }");
  EXPECT_EQ(Menus_FindByName("main"), &Menus[0]);
  EXPECT_EQ(Menus_FindByName("other"), nullptr);
  EXPECT_EQ(Menu_FindItemByName(Menus_FindByName("MAIN"), "play"), Menus[0].items[0]);
  // A null menu is accepted, so the result of a failed Menus_FindByName can be passed straight on.
  EXPECT_EQ(Menu_FindItemByName(nullptr, "play"), nullptr);
}

TEST_F(MenuPools, MultiSettingByStringAndNumber) {
  itemDef_t* byString = ParseItem("type ITEM_TYPE_MULTI\ncvar ui_q\ncvarStrList { Low low High high }");
  fake.cvars["ui_q"] = "HIGH";
  // The cvar's value is compared without regard to case, and the answer is the label of the pair,
  // not its value.
  EXPECT_STREQ(Item_Multi_Setting(byString), "High");
  fake.cvars["ui_q"] = "medium";
  // A value that matches no pair gives an empty string and not a null pointer, so the result can
  // be used as text without a check.
  EXPECT_STREQ(Item_Multi_Setting(byString), "");

  itemDef_t* byNumber = ParseItem("type ITEM_TYPE_MULTI\ncvarFloatList { Off 0 On 1 }");
  // Without a cvar the item's own value selects the pair. Once a cvar is named it takes over:
  // below, "0" gives Off although value is still 1.
  byNumber->value = 1;
  EXPECT_STREQ(Item_Multi_Setting(byNumber), "On");
  byNumber->cvar = "ui_n";
  fake.cvars["ui_n"] = "0";
  EXPECT_STREQ(Item_Multi_Setting(byNumber), "Off");

  itemDef_t* button = ParseItem("type ITEM_TYPE_BUTTON");
  EXPECT_STREQ(Item_Multi_Setting(button), "");
}

TEST_F(MenuPools, StringsArePooledOnce) {
  const char* a = String_Alloc("Main");
  EXPECT_EQ(String_Alloc("Main"), a);
  // The pool tells upper from lower case, unlike the look-ups by name. Merging the two spellings
  // would change the text that one of the callers sees.
  EXPECT_NE(String_Alloc("main"), a);
  EXPECT_STREQ(String_Alloc("main"), "main");
  EXPECT_EQ(String_Alloc(nullptr), nullptr);
  EXPECT_STREQ(String_Alloc(""), "");
  EXPECT_EQ(String_Alloc(""), String_Alloc(""));
  const int used = UI_StringPoolUsed();
  String_Alloc("");
  // Empty strings share one address and take no room in the pool.
  EXPECT_EQ(UI_StringPoolUsed(), used);
}

TEST_F(MenuPools, StringPoolRunsOut) {
  std::string big(1000, 'x');
  int n = 0;
  const char* s;
  do {
    // Three changing letters give 26 * 26 * 26 = 17576 different texts, so no request is answered
    // with a string already in the pool.
    big[0] = static_cast<char>('A' + n % 26);
    big[1] = static_cast<char>('A' + n / 26 % 26);
    big[2] = static_cast<char>('A' + n / 676 % 26);
    s = String_Alloc(big.c_str());
    n++;
  } while (s && n < 1000);
  EXPECT_EQ(s, nullptr);
  // Each text takes 1001 bytes with its terminator. 392 of them fit into 393216 bytes, and the
  // failed request is counted too, which makes 393.
  EXPECT_EQ(n, STRING_POOL_SIZE / 1001 + 1);
  EXPECT_TRUE(Printed("WARNING: Ran out of strPool space\n"));
  EXPECT_LE(UI_StringPoolUsed(), STRING_POOL_SIZE);
  String_Init();
  EXPECT_EQ(UI_StringPoolUsed(), 0);
  EXPECT_NE(String_Alloc(big.c_str()), nullptr);
}

TEST_F(MenuPools, MenuPoolRoundsAndFitsExactly) {
  UI_InitMemory();
  unsigned char* a = static_cast<unsigned char*>(UI_Alloc(1));
  unsigned char* b = static_cast<unsigned char*>(UI_Alloc(17));
  unsigned char* c = static_cast<unsigned char*>(UI_Alloc(0));
  // Sizes are rounded up to multiples of 16: 1 takes 16, 17 takes 32 and 0 takes nothing, 48 in
  // all.
  EXPECT_EQ(b - a, 16);
  EXPECT_EQ(c - b, 32);
  EXPECT_EQ(UI_MemoryUsed(), 48);
  // The test takes the size as asked: a request of exactly what is left still fits.
  ASSERT_NE(UI_Alloc(MEM_POOL_SIZE - 48 - 5), nullptr);
  // 5 bytes fewer than the rest were asked for, but rounding brings the request up to the whole
  // rest.
  EXPECT_EQ(UI_MemoryUsed(), MEM_POOL_SIZE);
  UI_InitMemory();
  ASSERT_NE(UI_Alloc(MEM_POOL_SIZE - 5), nullptr);
  EXPECT_EQ(UI_Alloc(5), nullptr);  // the rounding used it up
  EXPECT_TRUE(Printed("UI_Alloc: Failure. Out of memory!\n"));
  UI_InitMemory();
  EXPECT_NE(UI_Alloc(MEM_POOL_SIZE), nullptr);
  EXPECT_EQ(UI_Alloc(1), nullptr);
}

TEST_F(MenuPools, MenuPoolExhaustionFailsTheItem) {
  // The 64 bytes left are too few for an item. The failed allocation fails the itemDef keyword,
  // and that in turn drops the menu.
  UI_Alloc(MEM_POOL_SIZE - 64);
  Parse("menuDef { name m itemDef { name a } }");
  EXPECT_EQ(menuCount, 0);
  EXPECT_TRUE(Printed("UI_Alloc: Failure. Out of memory!\n"));
  EXPECT_TRUE(Printed("Couldn't parse menu keyword itemDef as itemDef"));
}

TEST_F(MenuPools, ReportPrintsBothPools) {
  String_Alloc("abc");
  String_Report();
  EXPECT_TRUE(Printed("Memory/String Pool Info\n----------------\n"));
  // "abc" takes 4 bytes with its terminator. Storing it also took 16 bytes from the memory pool,
  // as the next line shows.
  EXPECT_TRUE(Printed("String Pool is 0.0% full, 4 bytes out of 393216 used.\n"));
  EXPECT_TRUE(Printed("Memory Pool is 0.0% full, 16 bytes out of 2097152 used.\n"));
}

TEST_F(MenuPools, KeywordHash) {
  EXPECT_EQ(KeywordHash_Key("itemDef"), KeywordHash_Key("ITEMDEF"));
  // The key must lie within the hash table for any bytes. The third text has bytes above 127,
  // which are negative where char is signed, and the last has none at all.
  for (const char* k : {"a", "itemDef", "\xff\xfe", ""}) {
    EXPECT_GE(KeywordHash_Key(k), 0);
    EXPECT_LT(KeywordHash_Key(k), KEYWORDHASH_SIZE);
  }
  // "ab": 97*119 + 98*120 = 23303; 23303 ^ (23303 >> 10) = 23313; & 511 = 273.
  EXPECT_EQ(KeywordHash_Key("ab"), 273);
  ASSERT_NE(Menu_FindKeyword("ITEMDEF"), nullptr);
  EXPECT_STREQ(Menu_FindKeyword("ITEMDEF")->keyword, "itemDef");
  // The two tables are separate: text is an item keyword and means nothing directly in a menu.
  EXPECT_EQ(Menu_FindKeyword("text"), nullptr);
  EXPECT_STREQ(Item_FindKeyword("TEXT")->keyword, "text");
  // Every row of both tables is found under its own name.
  std::set<std::string> seen;
  // Comparing row addresses also catches a name that is listed twice, because the look-up can
  // return only one of the two rows.
  for (keywordHash_t* row = menuParseKeywords; row->keyword; row++) EXPECT_EQ(Menu_FindKeyword(row->keyword), row);
  for (keywordHash_t* row = itemParseKeywords; row->keyword; row++) {
    EXPECT_EQ(Item_FindKeyword(row->keyword), row);
    EXPECT_TRUE(seen.insert(row->keyword).second) << row->keyword;
  }
  EXPECT_EQ(seen.size(), 84u);
}

TEST_F(MenuPools, BindingRefreshKeepsTheTwoLowestKeys) {
  // Three keys are bound to forward, in different spellings. 'w' is 119, so 119 and 170 are kept
  // and 300 is dropped.
  fake.bindings = {{'w', "+forward"}, {170, "+FORWARD"}, {300, "+forward"}, {'a', "+moveleft"}, {'x', "nothing"}};
  // String_Init also reads the bindings, so they must be in the fake before it is called.
  String_Init();
  const int forward = BindingIDFromName("+forward");
  ASSERT_GE(forward, 0);
  EXPECT_EQ(g_bindKeys[forward][0], 'w');
  EXPECT_EQ(g_bindKeys[forward][1], 170);
  EXPECT_EQ(g_bindKeys[BindingIDFromName("+moveleft")][0], 'a');
  // -1 marks a free key slot, and BindingIDFromName also returns it for a command that is not in
  // its list.
  EXPECT_EQ(g_bindKeys[BindingIDFromName("+moveleft")][1], -1);
  EXPECT_EQ(g_bindKeys[BindingIDFromName("zoom")][0], -1);
  EXPECT_EQ(BindingIDFromName("nothing"), -1);
  fake.bindings[5] = "zoom";
  // A binding changed later is seen only after another refresh.
  Controls_GetConfig();
  EXPECT_EQ(g_bindKeys[BindingIDFromName("zoom")][0], 5);
}

}  // namespace
