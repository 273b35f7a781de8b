// Key binding items on the fake display context: the wait for a key, binding it with the
// table's rules and the engine's bindings written after, clearing and cancelling, the key
// names shown, and the names shrunk to fit the screen.
#include "menus/menu_test.h"
#include "shared/q_keycodes.h"

namespace {

class BindItem : public MenuTest {
 public:
  void SetUp() override {
    Parse(R"(menuDef { name controls rect 0 0 640 480 visible 1
      itemDef { name fwd type ITEM_TYPE_BIND rect 10 10 200 20 visible 1 text "Forward:" cvar "+forward" }
      itemDef { name bad type ITEM_TYPE_BIND rect 10 40 200 20 visible 1 text "Nothing:" cvar "+nothing" }
      itemDef { name other type ITEM_TYPE_BUTTON rect 10 70 200 20 visible 1 text "Other" } })");
  }
  static int Id(const char* command) { return BindingIDFromName(command); }
  static void Keys(const char* command, int first, int second) {
    g_bindKeys[Id(command)][0] = first;
    g_bindKeys[Id(command)][1] = second;
  }
  static std::vector<int> KeysOf(const char* command) {
    return {g_bindKeys[Id(command)][0], g_bindKeys[Id(command)][1]};
  }
  // Clicks the item to start the wait, then presses the key.
  void Bind(const char* itemName, int key) {
    itemDef_t* item = Item("controls", itemName);
    Display_MouseMove(nullptr, static_cast<int>(item->window.rect.x + 5), static_cast<int>(item->window.rect.y + 5));
    fake.dc.cursorx = static_cast<int>(item->window.rect.x + 5);
    fake.dc.cursory = static_cast<int>(item->window.rect.y + 5);
    Menu_HandleKey(Menu("controls"), K_MOUSE1, qtrue);
    Menu_HandleKey(Menu("controls"), K_MOUSE1, qfalse);
    ASSERT_TRUE(Display_KeyBindPending());
    fake.calls.clear();
    Menu_HandleKey(Menu("controls"), key, qtrue);
  }
};

TEST_F(BindItem, ClickingWaitsForAKeyWithTheOtherItemsGreyed) {
  Bind("fwd", K_ESCAPE);  // the press that starts the wait, then cancel
  EXPECT_FALSE(Display_KeyBindPending());
  EXPECT_TRUE(fake.Calls("setBinding").empty());  // escape changes nothing in the bindings

  itemDef_t* fwd = Item("controls", "fwd");
  fake.dc.cursorx = 20, fake.dc.cursory = 20;
  Menu_HandleKey(Menu("controls"), K_ENTER, qtrue);
  ASSERT_TRUE(Display_KeyBindPending());
  EXPECT_EQ(g_bindItem, fwd);
  EXPECT_TRUE(Item("controls", "other")->window.flags & WINDOW_INACTIVE);
  EXPECT_FALSE(fwd->window.flags & WINDOW_INACTIVE);
  // While waiting, typed characters and the console key bind nothing; the mouse moves nothing.
  Menu_HandleKey(Menu("controls"), 'w' | K_CHAR_FLAG, qtrue);
  Menu_HandleKey(Menu("controls"), '`', qtrue);
  Display_MouseMove(nullptr, 20, 80);
  EXPECT_TRUE(Display_KeyBindPending());
  EXPECT_TRUE(fwd->window.flags & WINDOW_HASFOCUS);
  Menu_HandleKey(Menu("controls"), 'W', qtrue);
  EXPECT_FALSE(Display_KeyBindPending());
  EXPECT_FALSE(Item("controls", "other")->window.flags & WINDOW_INACTIVE);
  EXPECT_EQ(KeysOf("+forward"), (std::vector<int>{'W', -1}));
}

TEST_F(BindItem, BindingAKeyFollowsTheTablesRules) {
  struct Case {
    const char* name;
    std::vector<int> forward, back;  // before
    int key;
    std::vector<int> wantForward, wantBack;
    std::vector<std::string> unbound;  // engine bindings emptied
  };
  const Case cases[] = {
      {"takes an empty first slot", {-1, -1}, {-1, -1}, 'F', {'F', -1}, {-1, -1}, {}},
      {"takes the second slot", {'W', -1}, {-1, -1}, 'F', {'W', 'F'}, {-1, -1}, {}},
      {"moves from another command", {-1, -1}, {'F', 'S'}, 'F', {'F', -1}, {'S', -1}, {}},
      {"its second key moves", {-1, -1}, {'S', 'F'}, 'F', {'F', -1}, {'S', -1}, {}},
      {"a third key replaces both", {'W', 'U'}, {-1, -1}, 'F', {'F', -1}, {-1, -1},
       {"setBinding 87 ", "setBinding 85 "}},
      {"its own key again", {'W', 'F'}, {-1, -1}, 'F', {'W', 'F'}, {-1, -1}, {}},
      {"a mouse button", {-1, -1}, {-1, -1}, K_MOUSE1, {K_MOUSE1, -1}, {-1, -1}, {}},
  };
  for (const Case& c : cases) {
    Controls_SetDefaults();
    Keys("+forward", c.forward[0], c.forward[1]);
    Keys("+back", c.back[0], c.back[1]);
    Bind("fwd", c.key);
    EXPECT_EQ(KeysOf("+forward"), c.wantForward) << c.name;
    EXPECT_EQ(KeysOf("+back"), c.wantBack) << c.name;
    std::vector<std::string> unbound;
    for (const std::string& call : fake.Calls("setBinding")) {
      if (call.back() == ' ') unbound.push_back(call);
    }
    EXPECT_EQ(unbound, c.unbound) << c.name;
    // The table is then written whole to the engine.
    EXPECT_EQ(fake.bindings[c.key], "+forward") << c.name;
    if (c.wantBack[0] != -1) {
      EXPECT_EQ(fake.bindings[c.wantBack[0]], "+back") << c.name;
    }
  }
}

TEST_F(BindItem, BackspaceClearsTheCommandAndAnUnknownCommandBindsNothing) {
  Controls_SetDefaults();
  Keys("+forward", 'W', 'U');
  fake.bindings['W'] = fake.bindings['U'] = "+forward";
  Bind("fwd", K_BACKSPACE);
  EXPECT_EQ(KeysOf("+forward"), (std::vector<int>{-1, -1}));
  EXPECT_EQ(fake.bindings.count('W') + fake.bindings.count('U'), 0u);  // gone from the engine too
  EXPECT_EQ(g_bindItem, nullptr);
  BindingFromName("+forward");
  EXPECT_STREQ(g_nameBind, "???");

  Keys("+back", 'F', -1);
  Bind("bad", 'F');
  EXPECT_EQ(KeysOf("+back"), (std::vector<int>{-1, -1}));  // the key still leaves other commands
  for (const auto& keys : g_bindKeys) EXPECT_NE(keys[0], 'F');
  BindingFromName("+nothing");
  EXPECT_STREQ(g_nameBind, "???");
}

TEST_F(BindItem, NamesOfTheBoundKeys) {
  SetPackageString("MENUS_KEYBIND_OR", "or");
  Controls_SetDefaults();
  Keys("+forward", 'W', -1);
  BindingFromName("+forward");
  EXPECT_STREQ(g_nameBind, "W");
  Keys("+forward", 'W', K_MOUSE1);
  BindingFromName("+FORWARD");
  EXPECT_STREQ(g_nameBind, "W or K141");
  SetPackageString("MENUS_KEYBIND_OR", std::string(60, 'o').c_str());
  BindingFromName("+forward");
  EXPECT_EQ(std::string(g_nameBind), "W " + std::string(31, 'o') + " K141");
}

TEST_F(BindItem, ANameTooWideIsDrawnSmallerAndLowerNeverPastTheEdge) {
  SetPackageString("MENUS_KEYBIND_OR", "or");
  Controls_SetDefaults();
  Keys("+forward", 'W', K_MOUSE1);  // "W or K141": 9 characters
  itemDef_t* fwd = Item("controls", "fwd");
  fwd->textscale = 1;
  fwd->window.rectClient.x = 500;
  Item_UpdatePosition(fwd);
  Item_Bind_Paint(fwd);
  // The label "Forward:" ends at 500 + 64; the names start 8 after it and shrink to fit.
  const std::string drawn = fake.Calls("drawText").back();
  float x, y, scale;
  ASSERT_EQ(std::sscanf(drawn.c_str(), "drawText %f %f %f", &x, &y, &scale), 3) << drawn;
  EXPECT_FLOAT_EQ(x, 572);
  EXPECT_LT(x + 9 * 8 * scale, 640);
  EXPECT_NEAR(scale, 0.9f, 0.001f);
  EXPECT_GT(y, fwd->textRect.y);

  // A label that already ends past the edge stops shrinking at the floor.
  fwd->window.rectClient.x = 700;
  Item_UpdatePosition(fwd);
  Item_Bind_Paint(fwd);
  ASSERT_EQ(std::sscanf(fake.Calls("drawText").back().c_str(), "drawText %f %f %f", &x, &y, &scale), 3);
  EXPECT_GE(scale, 0.1f - 0.001f);
  EXPECT_LT(scale, 0.15f);
}

}  // namespace
