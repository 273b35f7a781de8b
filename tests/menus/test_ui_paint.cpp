// Painting on the recording display context: every window style and border as the calls it
// makes, full-screen backgrounds, slotted items appearing over a fake clock, fades, the
// console-variable tests, colours, the description line, orbits, transitions and yes/no.
#include "menus/menu_test.h"

#include <cmath>

namespace {

// Fixture whose fixed shader handles, 7 for the gradient bar and 9 for white, can be written
// literally in the expected calls.
class MenuPaint : public MenuTest {
 public:
  void SetUp() override {
    fake.dc.assets.gradientBar = 7;
    fake.dc.whiteShader = 9;
  }
  // Clearing after the parse leaves only the calls of the paint itself in the record. When the
  // item does not parse, nothing is painted and the result is null.
  itemDef_t* Paint(const std::string& body) {
    itemDef_t* item = ParseItem("rect 10 20 100 50 visible 1\n" + body);
    fake.calls.clear();
    if (item) Item_Paint(item, qtrue);
    return item;
  }
  std::vector<std::string> Drawn() const { return fake.calls; }
  // The brackets make this a match of the whole string: "one" is not found in a call that draws
  // "[one more]". Each matching call adds 1.
  int TextsDrawn(const std::string& text) const {
    int n = 0;
    for (const std::string& c : fake.Calls("drawText ")) n += c.find("[" + text + "]") != std::string::npos;
    return n;
  }
};

TEST_F(MenuPaint, EveryWindowStyleAndBorderDrawsItsCalls) {
  const std::string bg = "background gfx/bg";
  // In the full border row a size of 2 moves the border to 10 + 2 = 12 and 20 + 2 = 22; the fill
  // starts 2 further in, at 14 24, and is 3 smaller each way, 97 by 47. The lower gradient bar
  // starts one unit above the bottom edge, at 23 + 50 - 1 = 72. A row with an empty list must make
  // no call at all.
  const struct {
    const char* name;
    std::string body;
    std::vector<std::string> calls;  // "H" is the background's handle
  } rows[] = {
      {"empty", "style WINDOW_STYLE_EMPTY", {}},
      {"filled", "style WINDOW_STYLE_FILLED backcolor 1 0 0 1", {"fillRect 10 20 100 50 1 0 0 1"}},
      {"filled picture", "style WINDOW_STYLE_FILLED backcolor 0 1 0 0.5 " + bg,
       {"setColor 0 1 0 0.5", "drawHandlePic 10 20 100 50 H", "setColor null"}},
      {"gradient", "style WINDOW_STYLE_GRADIENT backcolor 0 0 1 1",
       {"setColor 0 0 1 1", "drawHandlePic 10 20 100 50 7", "setColor null"}},
      {"shader", "style WINDOW_STYLE_SHADER forecolor 1 1 0 1 " + bg,
       {"setColor 1 1 0 1", "drawHandlePic 10 20 100 50 H", "setColor null"}},
      {"team colour", "style WINDOW_STYLE_TEAMCOLOR backcolor 1 0 0 1", {}},
      {"cinematic", "style WINDOW_STYLE_CINEMATIC backcolor 1 0 0 1", {}},
      // A border moves the item by its size and shrinks the fill inside it.
      {"filled, full border", "style WINDOW_STYLE_FILLED backcolor 1 0 0 1 border 1 bordersize 2 bordercolor 0 0 0 1",
       {"fillRect 14 24 97 47 1 0 0 1", "drawRect 12 22 100 50 2 0 0 0 1"}},
      {"team colour, full border", "style WINDOW_STYLE_TEAMCOLOR border 1 bordersize 2 bordercolor 1 0 1 1",
       {"drawRect 12 22 100 50 2 1 0 1 1"}},
      {"top and bottom", "border 2 bordersize 3 bordercolor 0 1 0 1",
       {"setColor 0 1 0 1", "drawTopBottom 13 23 100 50 3", "setColor null"}},
      {"sides", "border 3 bordersize 3 bordercolor 0 1 0 1",
       {"setColor 0 1 0 1", "drawSides 13 23 100 50 3", "setColor null"}},
      {"gradient bars", "border 4 bordersize 3 bordercolor 0 1 0 1",
       {"setColor 0 1 0 1", "drawHandlePic 13 23 100 3 7", "setColor null", "setColor 0 1 0 1",
        "drawHandlePic 13 72 100 3 7", "setColor null"}},
  };
  for (const auto& row : rows) {
    itemDef_t* item = Paint(row.body);
    ASSERT_NE(item, nullptr) << row.name;
    std::vector<std::string> expected;
    for (std::string c : row.calls) {
      // The handle is known only once the item is parsed, so a trailing " H" is replaced here. The
      // length test keeps size() - 2 from wrapping round on a short string.
      if (c.size() > 2 && c.compare(c.size() - 2, 2, " H") == 0) c = c.substr(0, c.size() - 1) + std::to_string(item->window.background);
      expected.push_back(c);
    }
    // Whole lists are compared, so a call too many or out of order fails too, as does a missing
    // "setColor null" at the end.
    EXPECT_EQ(Drawn(), expected) << row.name;
  }
}

TEST_F(MenuPaint, PlayerColourShaderWindowTakesTheCharacterColour) {
  fake.cvars["ui_char_color_red"] = "255";
  fake.cvars["ui_char_color_green"] = "0";
  fake.cvars["ui_char_color_blue"] = "51";
  itemDef_t* item = ParseItem("rect 0 0 10 10 visible 1 style WINDOW_STYLE_SHADER background gfx/p forecolor 1 1 1 1");
  item->window.flags |= WINDOW_PLAYERCOLOR;
  fake.calls.clear();
  Item_Paint(item, qtrue);
  ASSERT_FALSE(fake.calls.empty());
  // The variables run from 0 to 255 and the colour from 0 to 1, so 51 becomes 51 / 255 = 0.2. As
  // the first call, the colour is in force before the picture is drawn.
  EXPECT_EQ(fake.calls.front(), "setColor 1 0 0.2 1");
}

TEST_F(MenuPaint, FullScreenMenuDrawsItsBackgroundOverTheScreen) {
  Parse("menuDef { name full fullscreen 1 visible 1 backcolor 0 0 0 1 rect 0 0 640 480 }");
  menuDef_t* menu = Menu("full");
  fake.calls.clear();
  Menu_Paint(menu, qfalse);
  // The menu names no background, so the white shader, handle 9, is drawn over the 640 by 480
  // screen in the back colour.
  const std::vector<std::string> expected = {"setColor 0 0 0 1", "drawHandlePic 0 0 640 480 9"};
  EXPECT_EQ(fake.calls, expected);
  // The fallback is stored in the window itself, not just used for this one paint.
  EXPECT_EQ(menu->window.background, 9);

  // Not visible: nothing, unless forced.
  menu->window.flags &= ~WINDOW_VISIBLE;
  fake.calls.clear();
  Menu_Paint(menu, qfalse);
  EXPECT_TRUE(fake.calls.empty());
  Menu_Paint(menu, qtrue);
  EXPECT_FALSE(fake.calls.empty());
  // A forced paint leaves its mark: the flag is still set on the window after the call.
  EXPECT_TRUE(menu->window.flags & WINDOW_FORCED);
}

TEST_F(MenuPaint, SlottedItemsAppearOneEveryIncrement) {
  Parse(R"(menuDef { name m visible 1 appearanceIncrement 100
    itemDef { name free text "free" visible 1 }
    itemDef { name s1 text "one" visible 1 appearance_slot 1 }
    itemDef { name s2 text "two" visible 1 appearance_slot 2 }
    itemDef { name s3 text "three" visible 1 appearance_slot 3 } })");
  menuDef_t* menu = Menu("m");
  Menus_Activate(menu);
  std::vector<int> shown;
  for (int t = 1000; t <= 1400; t += 50) {
    fake.dc.realTime = t;
    fake.calls.clear();
    Menu_Paint(menu, qfalse);
    // An item without a slot does not wait for its turn.
    EXPECT_EQ(TextsDrawn("free"), 1) << t;
    shown.push_back(TextsDrawn("one") + TextsDrawn("two") + TextsDrawn("three"));
  }
  // The first slot appears at 1050. The next needs a time more than 100 ms after that, so 1150 is
  // not enough, and with frames 50 ms apart the second comes at 1200 and the third at 1350.
  const std::vector<int> expected = {0, 1, 1, 1, 2, 2, 2, 3, 3};
  EXPECT_EQ(shown, expected);
}

TEST_F(MenuPaint, FadesStepOverTheClockAndAFadedOutItemIsNotPaintedAgain) {
  Parse(R"(menuDef { name m visible 1 fadeCycle 10 fadeAmount 0.25 fadeClamp 0.75
    itemDef { name out text "out" visible 1 forecolor 1 1 1 1 }
    itemDef { name in text "in" visible 1 forecolor 1 1 1 0 } })");
  menuDef_t* menu = Menu("m");
  itemDef_t* out = Item("m", "out");
  itemDef_t* in = Item("m", "in");
  out->window.flags |= WINDOW_FADINGOUT;
  in->window.flags |= WINDOW_FADINGIN;
  std::vector<float> outAlpha, inAlpha;
  std::vector<int> outDrawn;
  // With frames 5 ms apart a fade steps at 1000, 1015, 1030 and so on, because at 1010 the clock
  // only equals the stored time.
  for (int t = 1000; t < 1100; t += 5) {
    fake.dc.realTime = t;
    fake.calls.clear();
    Menu_Paint(menu, qfalse);
    outDrawn.push_back(TextsDrawn("out"));
    outAlpha.push_back(out->window.foreColor[3]);
    inAlpha.push_back(in->window.foreColor[3]);
  }
  // One step per cycle of 10 ms (a step needs a time later than the stored one).
  EXPECT_FLOAT_EQ(outAlpha[0], 0.75f);
  EXPECT_FLOAT_EQ(outAlpha[1], 0.75f);
  EXPECT_FLOAT_EQ(outAlpha[3], 0.5f);
  // Four steps of 0.25 take the alpha from 1 to 0. The fade then clears the visible flag along
  // with its own, and that keeps the item from being drawn in later frames.
  EXPECT_FALSE(out->window.flags & WINDOW_VISIBLE);
  EXPECT_FALSE(out->window.flags & WINDOW_FADINGOUT);
  EXPECT_EQ(outDrawn.back(), 0);
  EXPECT_EQ(outDrawn.front(), 1);
  // Fading in stops at the clamp and drops its flag.
  EXPECT_FLOAT_EQ(inAlpha[0], 0.25f);
  EXPECT_FLOAT_EQ(inAlpha.back(), 0.75f);
  EXPECT_FALSE(in->window.flags & WINDOW_FADINGIN);
}

TEST_F(MenuPaint, CvarTestsEnableShowDisableHideAndSubstring) {
  // A semicolon separates the values of a list, and a match with one of them is enough. Case does
  // not matter: "A" matches "a". The disable and hide keywords turn the result round, so a value
  // outside their list gives true.
  const struct {
    const char* keyword;  // of the item
    const char* list;
    const char* value;
    int kind;
    bool expected;
  } rows[] = {
      {"enableCvar", "a ; b", "b", ITEM_CVAR_ENABLE, true},
      {"enableCvar", "a ; b", "c", ITEM_CVAR_ENABLE, false},
      {"disableCvar", "a ; b", "A", ITEM_CVAR_ENABLE, false},
      {"disableCvar", "a ; b", "c", ITEM_CVAR_ENABLE, true},
      {"showCvar", "x", "x", ITEM_CVAR_SHOW, true},
      {"showCvar", "x", "y", ITEM_CVAR_SHOW, false},
      {"hideCvar", "x", "x", ITEM_CVAR_SHOW, false},
      {"hideCvar", "x", "y", ITEM_CVAR_SHOW, true},
  };
  for (const auto& row : rows) {
    itemDef_t* item = ParseItem(std::string("cvarTest t ") + row.keyword + " { " + row.list + " }");
    ASSERT_NE(item, nullptr);
    // Set after the parse, since the variable is read when the test is made and not when the item
    // is loaded.
    fake.cvars["t"] = row.value;
    EXPECT_EQ(Item_EnableShowViaCvar(item, row.kind) != 0, row.expected) << row.keyword << " " << row.value;
  }
  // Substring mode: the item's first word is looked for among the words of the variable.
  itemDef_t* item = ParseItem("cvarTest t showCvar { lift }");
  item->cvarFlags |= ITEM_CVAR_SUBSTRING;
  fake.cvars["t"] = "jump lift push";
  EXPECT_TRUE(Item_EnableShowViaCvar(item, ITEM_CVAR_SHOW));
  fake.cvars["t"] = "jump push";
  EXPECT_FALSE(Item_EnableShowViaCvar(item, ITEM_CVAR_SHOW));
  // A hidden item is not painted at all.
  itemDef_t* hidden = Paint("text \"ghost\" cvarTest t hideCvar { on }");
  // The variable did not hold "on" when Paint ran, so that first paint was not hidden; its calls
  // are cleared before the one that counts.
  fake.cvars["t"] = "on";
  fake.calls.clear();
  EXPECT_FALSE(Item_Paint(hidden, qtrue));
  EXPECT_TRUE(fake.calls.empty());
}

// States are added here and never taken back, so each check shows the newest one winning over
// those before it: focus over the item's own colour, disabled over focus, inactive over disabled.
TEST_F(MenuPaint, TextColourOrderFocusDisabledInactive) {
  Parse(R"(menuDef { name m visible 1 focuscolor 1 0.5 0 1 disablecolor 0.3 0.3 0.3 1
    itemDef { name it text "x" visible 1 forecolor 0 1 0 1 cvarTest t disableCvar { off } } })");
  itemDef_t* item = Item("m", "it");
  vec4_t c;
  Item_TextColor(item, &c);
  EXPECT_FLOAT_EQ(c[1], 1);
  EXPECT_FLOAT_EQ(c[0], 0);

  // Focus pulses between the focus colour and four fifths of it: at 0 ms the middle.
  item->window.flags |= WINDOW_HASFOCUS;
  fake.dc.realTime = 0;
  Item_TextColor(item, &c);
  // Halfway between 1 and 0.8 is 0.9 for red, and halfway between 0.5 and 0.4 is 0.45 for green.
  EXPECT_FLOAT_EQ(c[0], 0.9f);
  EXPECT_FLOAT_EQ(c[1], 0.45f);

  fake.cvars["t"] = "off";
  Item_TextColor(item, &c);
  EXPECT_FLOAT_EQ(c[0], 0.3f);
  item->window.flags |= WINDOW_INACTIVE;
  Item_TextColor(item, &c);
  EXPECT_FLOAT_EQ(c[0], 0.5f);
  EXPECT_FLOAT_EQ(c[3], 1);
}

TEST_F(MenuPaint, CentredDescriptionShrinksToFitAndEndsWhenItCannot) {
  Parse(R"(menuDef { name m visible 1 descX 600 descY 400 descAlignment ITEM_ALIGN_CENTER desccolor 1 1 1 1
    itemDef { name it rect 0 0 10 10 visible 1 desctext "0123456789" } })");
  itemDef_t* item = Item("m", "it");
  // The description is drawn for an item under the mouse. The item has no text of its own, so the
  // single drawText call below is the description.
  item->window.flags |= WINDOW_MOUSEOVER;
  fake.calls.clear();
  Item_Paint(item, qtrue);
  // 80 wide at scale 1: 560 + 80 > 636; it shrinks until 600 + w/2 ... fits, and moves down.
  const auto texts = fake.Calls("drawText ");
  ASSERT_EQ(texts.size(), 1u);
  float x, y, scale;
  ASSERT_EQ(std::sscanf(texts[0].c_str(), "drawText %f %f %f", &x, &y, &scale), 3);
  const int width = static_cast<int>(10 * 8 * scale);
  // Centred on 600, the text ends at 600 + w / 2, so it fits once w is 72 or less, which is a
  // scale of about 0.9; hence the bounds of 0.85 and 1 on the scale.
  EXPECT_LE(x + width, 636);
  EXPECT_LT(scale, 1);
  EXPECT_GT(scale, 0.85f);
  // The text moves down by the height it lost: at a scale of 0.9 the 16 units become 14, and y is
  // 402.
  EXPECT_EQ(y, 400 + (16 - static_cast<int>(16 * scale)));
  EXPECT_EQ(texts[0].substr(texts[0].size() - 2), " 4");  // the description font

  // Placed past the right edge it can never fit: it stops at the lowest scale.
  Menu("m")->descX = 700;
  fake.calls.clear();
  Item_Paint(item, qtrue);
  const auto shrunk = fake.Calls("drawText ");
  ASSERT_EQ(shrunk.size(), 1u);
  ASSERT_EQ(std::sscanf(shrunk[0].c_str(), "drawText %f %f %f", &x, &y, &scale), 3);
  EXPECT_NEAR(scale, 0.1f, 0.002f);
}

TEST_F(MenuPaint, OrbitWithNoIntervalTurnsThreeDegreesEveryFrame) {
  itemDef_t* item = ParseItem("rect 0 0 10 10 visible 1");
  Menu_OrbitItemByName(item->parent, "it", 95, -5, 0, 0, 0);  // its centre 100 from the point
  // The clock moves 1 ms a frame, and with an interval of 0 each of these frames takes a step: 30
  // x 3 = 90 degrees, from (100, 0) to (0, 100).
  for (int frame = 1; frame <= 30; frame++) {
    fake.dc.realTime = 1000 + frame;
    Item_Paint(item, qtrue);
  }
  // The item turns about its centre, which lies half of its 10 by 10 size from the corner that the
  // rectangle stores.
  const float cx = item->window.rectClient.x + 5, cy = item->window.rectClient.y + 5;
  EXPECT_NEAR(std::atan2(cy, cx) * 180 / M_PI, 90, 0.01);
  // The distance must survive all 30 steps, so rounding may not make the item drift in or out.
  EXPECT_NEAR(std::hypot(cx, cy), 100, 0.01);
  EXPECT_FLOAT_EQ(item->window.rect.x, item->window.rectClient.x);
}

TEST_F(MenuPaint, TransitionEndsWhenTheLastComponentArrives) {
  itemDef_t* item = ParseItem("rect 0 0 10 10 visible 1");
  // Only x and h differ. With an amount of 3 they go 10, 20, 30 and 15, 20, 25, while y and w are
  // at their targets from the start.
  const rectDef_t from{0, 0, 10, 10}, to{30, 0, 10, 25};
  Menu_TransitionItemByName(item->parent, "it", &from, &to, 0, 3);  // x steps 10, h steps 5
  int frames = 0;
  // The limit of 10 frames turns a transition that never finishes into a failed check below
  // instead of an endless loop.
  while ((item->window.flags & WINDOW_INTRANSITION) && frames < 10) {
    fake.dc.realTime = 1000 + ++frames;
    Item_Paint(item, qtrue);
  }
  EXPECT_EQ(frames, 4);  // the third step lands on both targets; the fourth counts them done
  EXPECT_FLOAT_EQ(item->window.rectClient.x, 30);
  EXPECT_FLOAT_EQ(item->window.rectClient.h, 25);
}

TEST_F(MenuPaint, YesNoShowsTheWordOfItsValueInverted) {
  // The words are looked up by these names, so the test has to supply them before it paints.
  SetPackageString("MENUS_YES", "Yes");
  SetPackageString("MENUS_NO", "No");
  // An empty invert leaves the keyword out. With it, the value 0 shows "Yes" and 1 shows "No".
  const struct {
    const char* value;
    const char* invert;
    const char* word;
  } rows[] = {{"1", "", "Yes"}, {"0", "", "No"}, {"0", "invertyesno 1", "Yes"}, {"1", "invertyesno 1", "No"}};
  for (const auto& row : rows) {
    // Set before Paint, which parses and paints in one go.
    fake.cvars["v"] = row.value;
    Paint(std::string("type ITEM_TYPE_YESNO cvar v text \"Sound\" ") + row.invert);
    EXPECT_EQ(TextsDrawn(row.word), 1) << row.value << " " << row.invert;
    EXPECT_EQ(TextsDrawn("Sound"), 1);
  }
}

TEST_F(MenuPaint, DebugModeOutlinesAndPrintsTheCursor) {
  menuDebug = 1;
  Parse("menuDef { name m visible 1 rect 5 5 50 50 }");
  fake.dc.cursorx = 12;
  fake.dc.cursory = 34;
  fake.calls.clear();
  Menu_PaintAll();
  // The switch is global and would outlast this test, so it is put back right after the paint.
  menuDebug = 0;
  // The outline follows the menu's own rect, 5 5 50 50, one unit thick.
  EXPECT_TRUE(fake.Called("drawRect 5 5 50 50 1 1 0 1 1"));
  EXPECT_EQ(TextsDrawn("(12,34)"), 1);
}

}  // namespace
