// Menu input on the fake display context: item keys by type, the menu's keys, focus moved by
// keys and by the mouse with its scripts, clicks outside a menu, and menus opened by name.
#include "menus/menu_test.h"
#include "shared/q_keycodes.h"

namespace {

// The tests rely on the order of the items: back is index 0, b1 is 1, yn is 2, and last stands at
// the end. The item back covers the whole screen of main, but being a decoration it takes neither
// focus nor clicks, so a point such as 300, 300 counts as off the items. The items n and last have
// no variable or action of their own.
const char* const kMenus = R"(
menuDef { name main rect 0 0 640 480 visible 1 onAccept { exec accepted }
  itemDef { name back rect 0 0 640 480 visible 1 decoration }
  itemDef { name b1 type ITEM_TYPE_BUTTON rect 10 10 100 20 visible 1 text "Go" action { exec go }
    mouseEnter { exec entered } mouseExit { exec left } onFocus { exec focused } }
  itemDef { name yn type ITEM_TYPE_YESNO rect 10 40 100 20 visible 1 cvar yn }
  itemDef { name q type ITEM_TYPE_MULTI rect 10 70 100 20 visible 1 cvar q
    cvarStrList { "Low" low "Mid" mid "High" high } }
  itemDef { name n type ITEM_TYPE_MULTI rect 10 100 100 20 visible 1
    cvarFloatList { "Zero" 0 "One" 1 "Two" 2 } }
  itemDef { name f type ITEM_TYPE_EDITFIELD rect 10 130 200 20 visible 1 cvar f maxChars 8 }
  itemDef { name num type ITEM_TYPE_NUMERICFIELD rect 10 160 200 20 visible 1 cvar num }
  itemDef { name last type ITEM_TYPE_BUTTON rect 10 190 100 20 visible 1 text "Last" }
}
menuDef { name second rect 200 300 200 100 visible 1 outOfBoundsClick onClose { exec closed }
  onESC { close second }
  itemDef { name s1 type ITEM_TYPE_BUTTON rect 10 10 50 20 visible 1 text "S" }  // at 210, 310
}
)";

class MenuInput : public MenuTest {
 public:
  void SetUp() override {
    Parse(kMenus);
    // The menu second stands last in the text, so finding it shows that the parser got through
    // main as well. A fatal failure here keeps the test body from running on half a menu set.
    ASSERT_NE(Menu("second"), nullptr);
  }
  // Writes the position straight into the display context. No mouse move is handled, so no enter
  // or focus script runs and no flag changes.
  void Cursor(int x, int y) {
    fake.dc.cursorx = x;
    fake.dc.cursory = y;
  }
  // Focus on the item with the cursor in its middle.
  itemDef_t* At(const char* name) {
    itemDef_t* item = Item("main", name);
    // Clears the flag on all items of main first, so that exactly one item there holds the focus.
    // The flags are set by hand: no onFocus script runs, and the menu's cursorItem stays as it
    // was.
    for (int i = 0; i < Menu("main")->itemCount; i++) Menu("main")->items[i]->window.flags &= ~WINDOW_HASFOCUS;
    item->window.flags |= WINDOW_HASFOCUS;
    const rectDef_t& r = item->window.rect;
    // For b1 at 10, 10 with size 100 by 20 this gives 60, 20. Item_HandleKey wants the cursor on
    // the item as well as the focus, so both are set up together.
    Cursor(static_cast<int>(r.x + r.w / 2), static_cast<int>(r.y + r.h / 2));
    return item;
  }
  // The recorded commands in the order they were issued. The list grows through the whole test
  // unless fake.calls is cleared, so later checks see earlier commands too.
  std::vector<std::string> Executed() { return fake.Calls("executeText"); }
};

TEST_F(MenuInput, ItemKeysByType) {
  struct Case {
    const char* item;
    const char* before;  // the variable's value, "" for none
    int key;
    bool used;
    const char* after;
  };
  // A yes/no item turns 0 into 1 and any other number, such as 3, into 0. The choice list low,
  // mid, high steps forward on K_MOUSE1, K_ENTER and K_MWHEELUP and back on K_MOUSE2 and
  // K_MWHEELDOWN, wrapping at both ends. A value that is not in the list counts as the first, so
  // "other" steps to mid. Values are matched without regard to case, so "MID" steps back to low.
  const Case cases[] = {
      {"yn", "0", K_MOUSE1, true, "1"},      {"yn", "3", K_ENTER, true, "0"},   {"yn", "1", K_MOUSE3, true, "0"},
      {"yn", "0", 'a', false, "0"},          {"q", "mid", K_MOUSE1, true, "high"}, {"q", "high", K_ENTER, true, "low"},
      {"q", "low", K_MOUSE2, true, "high"},  {"q", "other", K_MWHEELUP, true, "mid"},
      {"q", "MID", K_MWHEELDOWN, true, "low"}, {"q", "mid", K_SPACE, false, "mid"},
  };
  for (const Case& c : cases) {
    itemDef_t* item = At(c.item);
    fake.cvars[item->cvar] = c.before;
    EXPECT_EQ(Item_HandleKey(item, c.key, qtrue), c.used ? qtrue : qfalse) << c.item << " " << c.key;
    EXPECT_EQ(fake.cvars[item->cvar], c.after) << c.item << " " << c.before << " key " << c.key;
  }
  // Without the focus or with the cursor off the item the keys do nothing.
  itemDef_t* yn = At("yn");
  // Takes away the focus alone, with the cursor still on the item. The next check does the
  // reverse: At restores both, then the cursor moves away. Each condition is thus shown to be
  // needed by itself.
  yn->window.flags &= ~WINDOW_HASFOCUS;
  EXPECT_FALSE(Item_HandleKey(yn, K_MOUSE1, qtrue));
  At("yn");
  Cursor(300, 300);
  EXPECT_FALSE(Item_HandleKey(yn, K_MOUSE1, qtrue));
  // Releases are never used.
  At("yn");
  EXPECT_FALSE(Item_HandleKey(yn, K_MOUSE1, qfalse));
}

TEST_F(MenuInput, AChoiceWithoutAVariableSteppedBackFromTheFirstShowsTheLast) {
  // With no variable to hold the choice, its position is kept in item->value. Stepping back from 0
  // in a list of three gives 2, and stepping forward from 2 gives 0 again.
  itemDef_t* n = At("n");
  ASSERT_EQ(n->value, 0);
  EXPECT_TRUE(Item_HandleKey(n, K_MOUSE2, qtrue));
  EXPECT_EQ(n->value, 2);
  EXPECT_STREQ(Item_Multi_Setting(n), "Two");
  EXPECT_TRUE(Item_HandleKey(n, K_MOUSE1, qtrue));
  EXPECT_EQ(n->value, 0);
}

TEST_F(MenuInput, TabAndArrowsMoveTheFocusFromNoCursorItem) {
  menuDef_t* main = Menu("main");
  // This point lies on nothing but the decoration, so the focus that follows comes from the keys
  // and not from where the cursor was.
  Cursor(600, 450);
  ASSERT_EQ(main->cursorItem, -1);
  Menu_HandleKey(main, K_TAB, qtrue);
  EXPECT_EQ(main->cursorItem, 1);  // the decoration refuses it
  EXPECT_TRUE(Item("main", "b1")->window.flags & WINDOW_HASFOCUS);
  EXPECT_TRUE(Item("main", "b1")->window.flags & WINDOW_MOUSEOVER);  // as if the cursor were on it
  // Focus by key runs onFocus before mouseEnter. Focus by mouse runs them the other way round, as
  // the test of mouse moves below shows.
  EXPECT_EQ(Executed(), (std::vector<std::string>{"executeText 2 focused ; ", "executeText 2 entered ; "}));
  Menu_HandleKey(main, K_DOWNARROW, qtrue);
  EXPECT_EQ(main->cursorItem, 2);
  EXPECT_FALSE(Item("main", "b1")->window.flags & WINDOW_HASFOCUS);

  // From -1 the up arrow starts at the far end, at the item last, which accepts the focus at once.
  main->cursorItem = -1;
  Menu_HandleKey(main, K_UPARROW, qtrue);
  EXPECT_EQ(main->cursorItem, main->itemCount - 1);
  Menu_HandleKey(main, K_TAB, qtrue);  // wraps past the last item to the first that accepts
  EXPECT_EQ(main->cursorItem, 1);
}

TEST_F(MenuInput, EnterAndClicksRunActionsOrTheMenusAccept) {
  menuDef_t* main = Menu("main");
  At("b1");
  // Enter and the mouse press each run the action of b1, and the release runs nothing, which makes
  // two "go" commands for three calls.
  Menu_HandleKey(main, K_ENTER, qtrue);
  Menu_HandleKey(main, K_MOUSE1, qtrue);
  Menu_HandleKey(main, K_MOUSE1, qfalse);
  At("yn");
  Menu_HandleKey(main, K_MOUSE1, qtrue);  // toggles: the key is used
  Cursor(300, 300);
  Menu_HandleKey(main, K_MOUSE1, qtrue);  // off it: the menu's accept, with no script of its own
  At("f");
  // Enter on an edit field starts editing: it records the item in g_editItem and issues no
  // command, so "accepted" stays the last entry.
  Menu_HandleKey(main, K_ENTER, qtrue);
  EXPECT_TRUE(g_editingField);
  EXPECT_EQ(g_editItem, Item("main", "f"));
  EXPECT_EQ(Executed(), (std::vector<std::string>{"executeText 2 go ; ", "executeText 2 go ; ", "executeText 2 accepted ; "}));
  // The variable was toggled once, by the press on the item. The second press, with the cursor
  // away, reached the menu's onAccept and left the value alone.
  EXPECT_EQ(fake.cvars["yn"], "1");
}

TEST_F(MenuInput, EscapeAndTheDatapadKeyRunTheMenusEscapeScript) {
  Parse("menuDef { name datapadInventoryMenu rect 0 0 640 480 visible 1 onESC { exec esc }\n"
        "itemDef { name i rect 0 0 10 10 visible 1 } }",
        "ui/datapad.menu");
  fake.bindings['P'] = "datapad";
  fake.bindings['Q'] = "+attack";
  Cursor(300, 300);
  // Three keys give two scripts: escape itself, and P because it is bound to the datapad command.
  // Q has another binding and runs nothing.
  for (int key : {static_cast<int>(K_ESCAPE), int{'P'}, int{'Q'}}) Menu_HandleKey(Menu("datapadInventoryMenu"), key, qtrue);
  EXPECT_EQ(Executed(), (std::vector<std::string>{"executeText 2 esc ; ", "executeText 2 esc ; "}));
  // Elsewhere the datapad key is only a key.
  Menu_HandleKey(Menu("main"), 'P', qtrue);
  EXPECT_EQ(Executed().size(), 2u);
  // Developer keys only for developers.
  Menu_HandleKey(Menu("main"), K_F12, qtrue);
  // With the variable set, F12 issues the screenshot command, while F11 raises menuDebug to 1
  // without issuing one. That is why the screenshot is still the last command.
  fake.cvars["developer"] = "1";
  Menu_HandleKey(Menu("main"), K_F12, qtrue);
  Menu_HandleKey(Menu("main"), K_F11, qtrue);
  EXPECT_EQ(Executed().back(), "executeText 2 screenshot\n");
  EXPECT_EQ(menuDebug, 1);
}

TEST_F(MenuInput, AClickOutsideClosesTheMenuAndReachesTheItemUnderIt) {
  menuDef_t* second = Menu("second");
  Cursor(50, 20);  // on b1 of main, outside second
  // The key is handed to second, though the cursor is on main. Because second has
  // outOfBoundsClick, it closes first, and then the menu below gets a mouse move and the click
  // itself. The order of the commands follows from that: closed, entered, focused, go.
  Menu_HandleKey(second, K_MOUSE1, qtrue);
  EXPECT_FALSE(second->window.flags & WINDOW_VISIBLE);
  EXPECT_TRUE(Item("main", "b1")->window.flags & WINDOW_HASFOCUS);
  EXPECT_EQ(Executed(), (std::vector<std::string>{"executeText 2 closed ; ", "executeText 2 entered ; ",
                                                  "executeText 2 focused ; ", "executeText 2 go ; "}));

  // On no item of the menu below, the click only closes.
  Menus_ActivateByName("second");
  fake.calls.clear();
  // At 500, 20 there is nothing but the decoration. The item b1 still has the focus from the first
  // click, yet it must not run its action again.
  Cursor(500, 20);
  Menu_HandleKey(second, K_MOUSE1, qtrue);
  EXPECT_FALSE(second->window.flags & WINDOW_VISIBLE);
  EXPECT_EQ(Executed(), std::vector<std::string>{"executeText 2 closed ; "});

  // The last menu closed this way ends the pause, and the menus' films stop.
  static int paused;
  // Starts at a value that is neither true nor false, so a 0 can come from nothing but a call of
  // pause with qfalse. The variable is static because the callback is a plain function pointer and
  // its lambda cannot capture.
  paused = -1;
  fake.dc.pause = [](qboolean on) { paused = on; };
  Menus_ActivateByName("second");
  // Hides main by hand, so that second is the last visible menu when the click closes it. The
  // cursor is still outside it, at 500, 20.
  Menu("main")->window.flags &= ~WINDOW_VISIBLE;
  second->window.style = WINDOW_STYLE_CINEMATIC;
  second->window.cinematic = 4;
  fake.calls.clear();
  Menu_HandleKey(second, K_MOUSE1, qtrue);
  EXPECT_EQ(paused, 0);
  EXPECT_TRUE(fake.Called("stopCinematic 4"));
  EXPECT_EQ(second->window.cinematic, -1);
}

TEST_F(MenuInput, AutoWrappedTextPagesWithClicks) {
  itemDef_t* text = Item("main", "b1");
  text->type = ITEM_TYPE_TEXT;
  text->window.flags |= WINDOW_AUTOWRAPPED;
  text->value = 3;    // pages of text
  text->special = 1;  // more to come
  At("b1");
  const struct {
    int key, page;
  } steps[] = {{K_MOUSE1, 1}, {K_ENTER, 2}, {K_MOUSE3, 0}, {K_MOUSE2, 0}, {K_MOUSE1, 1}, {K_MOUSE2, 0}};
  // Forward keys wrap: 0, 1, 2, then 0 again for three pages. K_MOUSE2 goes back but stops at the
  // first page, where it still counts as used.
  for (const auto& s : steps) {
    EXPECT_TRUE(Item_HandleKey(text, s.key, qtrue));
    EXPECT_EQ(text->cursorPos, s.page) << s.key;
  }
  EXPECT_FALSE(Item_HandleKey(text, 'a', qtrue));
}

TEST_F(MenuInput, HidingAndShowingAMenusItems) {
  Menus_HideItems("second");
  EXPECT_FALSE(Menu("second")->window.flags & WINDOW_VISIBLE);
  EXPECT_EQ(Item("second", "s1")->cvarFlags, ITEM_CVAR_HIDE);
  Menus_ShowItems("second");
  EXPECT_TRUE(Menu("second")->window.flags & WINDOW_VISIBLE);
  EXPECT_EQ(Item("second", "s1")->cvarFlags, ITEM_CVAR_SHOW);
  Menus_HideItems("nosuchmenu");
  EXPECT_TRUE(Printed("No menu was found. Could not hide items."));
  EXPECT_EQ(Display_VisibleMenuCount(), 2);
  // A menu moved by the mouse takes its items along.
  Display_MouseMove(Menu("second"), 5, -10);
  EXPECT_EQ(Item("second", "s1")->window.rect.x, 215);
  EXPECT_EQ(Item("second", "s1")->window.rect.y, 300);
}

TEST_F(MenuInput, TheMouseEntersLeavesAndFocusesItems) {
  itemDef_t* b1 = Item("main", "b1");
  Display_MouseMove(nullptr, 50, 20);
  EXPECT_TRUE(b1->window.flags & WINDOW_MOUSEOVER);
  EXPECT_TRUE(b1->window.flags & WINDOW_HASFOCUS);
  // Position 55, 21 is still inside b1, which spans 10 to 110 across and 10 to 30 down, so
  // mouseEnter must not repeat.
  Display_MouseMove(nullptr, 55, 21);  // still on it: nothing runs again
  Display_MouseMove(nullptr, 500, 20);
  EXPECT_FALSE(b1->window.flags & WINDOW_MOUSEOVER);
  EXPECT_TRUE(b1->window.flags & WINDOW_HASFOCUS);  // the focus stays until another item takes it
  EXPECT_EQ(Executed(), (std::vector<std::string>{"executeText 2 entered ; ", "executeText 2 focused ; ",
                                                  "executeText 2 left ; "}));

  // While a field is edited the mouse changes nothing.
  g_editingField = qtrue;
  Display_MouseMove(nullptr, 50, 45);
  EXPECT_FALSE(Item("main", "yn")->window.flags & WINDOW_MOUSEOVER);
  g_editingField = qfalse;

  // A focused pop-up keeps the mouse to itself.
  Menu("main")->window.flags &= ~WINDOW_HASFOCUS;
  // With the pop-up focused, the point 50, 45 on yn has no effect, while 220, 320 falls inside s1
  // and reaches it.
  Menu("second")->window.flags |= WINDOW_POPUP | WINDOW_HASFOCUS;
  Display_MouseMove(nullptr, 50, 45);
  EXPECT_FALSE(Item("main", "yn")->window.flags & WINDOW_MOUSEOVER);
  Display_MouseMove(nullptr, 220, 320);
  EXPECT_TRUE(Item("second", "s1")->window.flags & WINDOW_MOUSEOVER);
}

TEST_F(MenuInput, MissionSelectMenusLoadTheirTierFileWhenMissing) {
  // A lambda without captures is needed for the function pointer, so it finds the fake through
  // FakeDC::current. It parses the file as well as recording the call, which lets the lookup
  // succeed after loading.
  fake.dc.loadMenuList = [](const char* file) {
    FakeDC::current->calls.push_back(std::string("loadMenuList ") + file);
    FakeDC::current->ParseMenuFile(file);
  };
  fake.files["ui/tier2.txt"] = "menuDef { name ingameMissionSelect2 rect 0 0 640 480 }";
  menuDef_t* opened = Menus_ActivateByName("ingameMissionSelect2");
  ASSERT_NE(opened, nullptr);
  EXPECT_TRUE(fake.Called("loadMenuList ui/tier2.txt"));
  EXPECT_TRUE(opened->window.flags & WINDOW_VISIBLE);
  EXPECT_FALSE(Menu("main")->window.flags & WINDOW_VISIBLE);  // every other menu closed

  // This file loads but does not contain the wanted menu. Opening must then give up with a null
  // result and a single warning, which the second search, started just after the first hit,
  // checks.
  fake.files["ui/tier3.txt"] = "menuDef { name somethingElse }";
  EXPECT_EQ(Menus_ActivateByName("ingameMissionSelect3"), nullptr);
  const std::string warning = "Unable to find menu \"ingameMissionSelect3\"";
  const size_t at = fake.printed.find(warning);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(fake.printed.find(warning, at + 1), std::string::npos);
}

}  // namespace
