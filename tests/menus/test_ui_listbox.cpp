// List boxes and text scrolls on the fake display context: scroll range, scroll-bar zones,
// hovering, keys, clicks with double clicks, the held arrow's repeat, thumb drags and painting.
#include "menus/menu_test.h"
#include "shared/q_keycodes.h"

namespace {

// Drives the input and paint code of list boxes, text scrolls and sliders without a renderer. A
// helper parses an item from menu text and marks it focused and visible; the test then sets scroll
// start, selection or cursor by hand, calls a handler and compares the resulting positions with
// the expected ones and with the calls the fake recorded. Cursor, clock, feeder rows and variables
// live in the fake, while a held mouse button lives in the globals itemCapture, captureFunc and
// captureData. A drag therefore has to begin with a press through Item_HandleKey, which fills
// them.
class ListBox : public MenuTest {
 public:
  // A vertical list 100x100 at (0, 0) on feeder 9 with rows 10 high, focused, cursor inside.
  itemDef_t* List(int rows, const std::string& extra = "") {
    // The rows are registered under feeder 9, so a test whose extra text names another feeder has
    // to set that feeder's count itself. The extra text is parsed last, which lets a second rect
    // or feeder line replace the one given here.
    fake.feederRows[9] = rows;
    itemDef_t* item = ParseItem("type ITEM_TYPE_LISTBOX\nrect 0 0 100 100\nfeeder 9\nelementheight 10\n" + extra);
    EXPECT_NE(item, nullptr);
    if (!item) return nullptr;
    item->window.flags |= WINDOW_HASFOCUS | WINDOW_VISIBLE;
    Cursor(50, 50);
    return item;
  }
  void Cursor(int x, int y) {
    fake.dc.cursorx = x;
    fake.dc.cursory = y;
  }
  static listBoxDef_t* L(itemDef_t* item) { return Item_ListBox(item); }
};

// The expected maximum is the row count less the rows that fit, plus one, cut to a whole number
// and held at 0 or above. The plus one lets the last row show in full when the view cuts a row: 10
// - 70 / 20 + 1 = 7.5 gives 7, and from there rows 7 to 9 fit. A height of -5 counts as 1, like a
// missing one: 50 - 40 + 1 = 11.
TEST_F(ListBox, MaximumScrollFollowsCountAndSizeAndSurvivesBadSizes) {
  const struct {
    int rows;
    const char* body;
    int max;
  } cases[] = {
      {10, "rect 0 0 100 70\nelementheight 20", 7},  // (int)(10 - 3.5 + 1)
      {3, "rect 0 0 100 70\nelementheight 20", 0},
      {0, "rect 0 0 100 70\nelementheight 20", 0},
      {10, "rect 0 0 70 20\nelementwidth 20\nhorizontalscroll", 7},
      {5, "rect 0 0 100 70", 0},  // no element height: counted as 1, no division by zero
      {50, "rect 0 0 100 40\nelementheight -5", 11},
      {2000000000, "rect 0 0 100 1e30\nelementheight 1e-30", -1},  // no overflow: a finite int
  };
  for (const auto& c : cases) {
    fake.feederRows[9] = c.rows;
    itemDef_t* item = ParseItem(std::string("type ITEM_TYPE_LISTBOX\nfeeder 9\n") + c.body);
    ASSERT_NE(item, nullptr);
    // A negative entry marks the case whose exact maximum is left open; a result below 0 would
    // show that the conversion to int had overflowed.
    if (c.max >= 0) {
      EXPECT_EQ(Item_ListBox_MaxScroll(item), c.max) << c.body;
    }
    else EXPECT_GE(Item_ListBox_MaxScroll(item), 0) << c.body;
  }
}

// A point on an edge belongs to no zone. The bar covers x 84 to 100 and its arrows are 16 high, so
// x 84, x 100 and y 16 miss the up arrow, y 84 misses the down arrow, and y 17, the thumb's own
// top, misses the thumb. The space before the thumb pages back and the space after it pages on: y
// 30 is PGUP with the thumb at 39, y 60 is PGDN with it at 17.
TEST_F(ListBox, ZonesOfTheScrollBarAreStrict) {
  itemDef_t* item = List(20);  // maximum 11; the thumb at 17 at the top, 39 at start 5
  const struct {
    int start;
    float x, y;
    int zone;
  } cases[] = {
      {0, 90, 8, WINDOW_LB_LEFTARROW},  {0, 84, 8, 0},  {0, 100, 8, 0},  {0, 90, 16, 0},
      {0, 90, 92, WINDOW_LB_RIGHTARROW}, {0, 90, 25, WINDOW_LB_THUMB}, {0, 90, 17, 0},
      {0, 90, 60, WINDOW_LB_PGDN},      {5, 90, 30, WINDOW_LB_PGUP},   {5, 90, 45, WINDOW_LB_THUMB},
      {5, 90, 84, 0},                   {0, 50, 50, 0},
  };
  for (const auto& c : cases) {
    L(item)->startPos = c.start;
    EXPECT_EQ(Item_ListBox_OverLB(item, c.x, c.y), c.zone) << c.start << " " << c.x << "," << c.y;
  }
  // Hovering sets the zone flags and, off the bar, the element under the cursor.
  Item_ListBox_Paint(item);
  // With the start at 2, y 35 falls on visible row 3, counted from 0, so the hovered element is 2
  // + 3 = 5.
  L(item)->startPos = 2;
  Item_ListBox_MouseEnter(item, 50, 35);
  EXPECT_EQ(L(item)->cursorPos, 5);
  EXPECT_EQ(item->window.flags & WINDOW_LB_THUMB, 0);
  Item_ListBox_MouseEnter(item, 90, 60);
  EXPECT_NE(item->window.flags & WINDOW_LB_PGDN, 0);
  // Over the bar the hovered element keeps its old value, so cursorPos alone does not tell where
  // the cursor is; the zone flags have to be looked at as well.
  EXPECT_EQ(L(item)->cursorPos, 5);
}

TEST_F(ListBox, KeysMoveTheSelectionOrTheStart) {
  struct Case {
    const char* extra;
    int rows, start, selected, key;
    int wantStart, wantSelected;
    bool used, selects;
  };
  // In a selectable list the arrows and pages move the selection and pull the start along: page
  // down from row 0 selects 10, and the start becomes 1 so that rows 1 to 10 fit. Home, end and
  // the wheel move the start alone. With notselectable the arrows and pages move the start too, so
  // 8 + 10 is held to 11. An arrow at the limit still counts as used, a wheel step that changes
  // nothing does not.
  const Case cases[] = {
      {"", 20, 0, 0, K_PGDN, 1, 10, true, true},  // a view further, the last fully shown
      {"", 20, 0, 3, K_DOWNARROW, 0, 4, true, true},
      {"", 20, 11, 19, K_KP_DOWNARROW, 11, 19, true, true},  // never past the last
      {"", 20, 5, 5, K_UPARROW, 4, 4, true, true},          // scrolled back to show it
      {"", 20, 0, 0, K_UPARROW, 0, 0, true, true},
      {"", 20, 10, 15, K_PGUP, 5, 5, true, true},
      {"", 20, 3, 4, K_HOME, 0, 4, true, false},
      {"", 20, 3, 4, K_END, 11, 4, true, false},
      {"", 20, 3, 4, K_MWHEELDOWN, 4, 4, true, false},
      {"", 20, 0, 4, K_MWHEELUP, 0, 4, false, false},  // clamped
      {"notselectable", 20, 10, 0, K_DOWNARROW, 11, 0, true, false},
      {"notselectable", 20, 11, 0, K_DOWNARROW, 11, 0, true, false},
      {"notselectable", 20, 8, 0, K_PGDN, 11, 0, true, false},
      {"notselectable", 20, 3, 0, K_PGUP, 0, 0, true, false},
      {"", 0, 0, 0, K_DOWNARROW, 0, 0, true, false},  // an empty list has nothing to select
      {"", 20, 0, 0, 'a', 0, 0, false, false},
  };
  for (const Case& c : cases) {
    itemDef_t* item = List(c.rows, c.extra);
    L(item)->startPos = c.start;
    // Two fields share a name: item->cursorPos is the selected row, while the list's own cursorPos
    // is the row under the mouse.
    item->cursorPos = c.selected;
    fake.calls.clear();
    EXPECT_EQ(Item_ListBox_HandleKey(item, c.key, qtrue, qfalse), c.used ? qtrue : qfalse) << c.key;
    EXPECT_EQ(L(item)->startPos, c.wantStart) << c.extra << " key " << c.key;
    EXPECT_EQ(item->cursorPos, c.wantSelected) << c.extra << " key " << c.key;
    // The feeder is told of the selection even when it stays where it was, as with the up arrow at
    // row 0.
    const std::vector<std::string> expected = {"feederSelection 9 " + std::to_string(c.wantSelected)};
    EXPECT_EQ(fake.Calls("feederSelection"), c.selects ? expected : std::vector<std::string>{}) << c.key;
  }
  // The paged feeder's wheel moves a whole view; keys need the cursor inside unless forced.
  itemDef_t* item = List(50, "feeder 12");
  fake.feederRows[12] = 50;
  EXPECT_TRUE(Item_ListBox_HandleKey(item, K_MWHEELDOWN, qtrue, qfalse));
  EXPECT_EQ(L(item)->startPos, 10);
  Cursor(200, 200);
  EXPECT_FALSE(Item_ListBox_HandleKey(item, K_HOME, qtrue, qfalse));
  EXPECT_TRUE(Item_ListBox_HandleKey(item, K_HOME, qtrue, qtrue));
  EXPECT_EQ(L(item)->startPos, 0);
}

TEST_F(ListBox, ClicksScrollByZoneAndADoubleClickRunsItsScriptOnce) {
  itemDef_t* item = List(20, "doubleclick { exec twice }");
  Item_ListBox_Paint(item);
  // A page is the 10 visible rows, held to the range: 3 - 10 gives 0 and 3 + 10 gives 11. A press
  // on the thumb moves nothing by itself; that is left to the drag.
  const struct {
    int zone, start, want;
  } zones[] = {{WINDOW_LB_LEFTARROW, 3, 2}, {WINDOW_LB_RIGHTARROW, 11, 11}, {WINDOW_LB_PGUP, 3, 0},
               {WINDOW_LB_PGDN, 3, 11},     {WINDOW_LB_THUMB, 3, 3}};
  for (const auto& z : zones) {
    // The zone is written straight into the flags instead of being hovered. The old zone bits are
    // cleared first, since one left from the previous row would put the click in two zones at
    // once.
    item->window.flags = (item->window.flags & ~0xf800) | z.zone;
    L(item)->startPos = z.start;
    EXPECT_TRUE(Item_ListBox_HandleKey(item, K_MOUSE1, qtrue, qfalse));
    EXPECT_EQ(L(item)->startPos, z.want) << z.zone;
  }
  EXPECT_TRUE(fake.Calls("feederSelection").empty());

  item->window.flags &= ~0xf800;
  L(item)->startPos = 0;
  L(item)->cursorPos = 4;  // the hovered element
  // The second press comes 299 ms after the first and completes a double click; the third comes
  // 701 ms after the second and does not. A click selects in either case, hence three selections
  // for one run of the script.
  fake.dc.realTime = 5000;
  Item_ListBox_HandleKey(item, K_MOUSE1, qtrue, qfalse);
  EXPECT_EQ(item->cursorPos, 4);
  EXPECT_TRUE(fake.Calls("executeText").empty());
  fake.dc.realTime = 5299;
  Item_ListBox_HandleKey(item, K_MOUSE1, qtrue, qfalse);
  EXPECT_EQ(fake.Calls("executeText").size(), 1u);
  fake.dc.realTime = 6000;
  Item_ListBox_HandleKey(item, K_MOUSE1, qtrue, qfalse);
  EXPECT_EQ(fake.Calls("executeText").size(), 1u);
  EXPECT_EQ(fake.Calls("feederSelection").size(), 3u);

  // Below the last element of a short list there is nothing to select.
  itemDef_t* shortList = List(3);
  Item_ListBox_Paint(shortList);
  // y 60 would be row 6 of a list that has 3. The click is still reported as used, but passing
  // that position on would ask the feeder to select a row it does not have.
  Item_ListBox_MouseEnter(shortList, 50, 60);
  ASSERT_EQ(L(shortList)->cursorPos, 3);  // hovering stops one past the last
  fake.calls.clear();
  EXPECT_TRUE(Item_ListBox_HandleKey(shortList, K_MOUSE1, qtrue, qfalse));
  EXPECT_TRUE(fake.Calls("feederSelection").empty());
  EXPECT_EQ(shortList->cursorPos, 0);
}

TEST_F(ListBox, AHeldArrowRepeatsAfterHalfASecondEverFaster) {
  // A thousand rows give a maximum of 991, far more than the moves that fit into three seconds at
  // 21 ms apart, so the repeat cannot stop early at the end of the list.
  itemDef_t* item = List(1000);
  Cursor(90, 92);  // the down arrow
  fake.dc.realTime = 1000;
  Item_ListBox_MouseEnter(item, 90, 92);
  ASSERT_TRUE(Item_HandleKey(item, K_MOUSE1, qtrue));  // moves once at the press
  ASSERT_EQ(itemCapture, item);
  EXPECT_EQ(L(item)->startPos, 1);
  std::vector<int> moves;
  for (int t = 1001; t <= 4000; t++) {
    // The repeat runs from Menu_PaintAll, so the clock advances 1 ms per paint; a coarser step
    // would blur the gaps measured below.
    fake.dc.realTime = t;
    const int before = L(item)->startPos;
    Menu_PaintAll();
    if (L(item)->startPos != before) moves.push_back(t);
  }
  ASSERT_GT(moves.size(), 10u);
  EXPECT_EQ(moves[0], 1501);  // strictly later than 500 ms after the press
  // Comparing two gaps takes three moves, hence the start at 2. Equal gaps pass, since the gap
  // stops shrinking once it reaches the floor.
  for (size_t i = 2; i < moves.size(); i++) EXPECT_LE(moves[i] - moves[i - 1], moves[i - 1] - moves[i - 2]);
  EXPECT_EQ(moves.back() - moves[moves.size() - 2], 21);  // the 20 ms floor, one frame late

  // The release ends the capture; nothing moves after it.
  EXPECT_FALSE(Item_HandleKey(item, K_MOUSE1, qfalse));
  EXPECT_EQ(itemCapture, nullptr);
  const int start = L(item)->startPos;
  fake.dc.realTime = 9000;
  Menu_PaintAll();
  EXPECT_EQ(L(item)->startPos, start);
}

TEST_F(ListBox, DraggingTheThumbMovesTheStartWithinTheRange) {
  itemDef_t* item = List(20);  // maximum 11
  // The thumb spans y 17 to 33 at start 0, and 25 is its middle, so the press captures the drag
  // function instead of paging.
  Cursor(90, 25);
  Item_ListBox_MouseEnter(item, 90, 25);
  ASSERT_TRUE(Item_HandleKey(item, K_MOUSE1, qtrue));
  ASSERT_EQ(captureFunc, Scroll_ListBox_ThumbFunc);
  const struct {
    int y, start;
  } drags[] = {{50, 5}, {99, 11}, {400, 11}, {0, 0}, {-300, 0}};
  // The drag function reads the cursor afresh at each call, so positions may jump. Both 99 and 400
  // lie past the end of the run and give 11, and -300 gives 0, where an unclamped start would
  // leave the list.
  for (const auto& d : drags) {
    Cursor(90, d.y);
    captureFunc(captureData);
    EXPECT_EQ(L(item)->startPos, d.start) << d.y;
  }
  Item_HandleKey(item, K_MOUSE1, qfalse);

  // An item 50 high leaves the thumb no run: the drag changes nothing and divides by nothing.
  itemDef_t* shortList = List(20, "rect 0 0 100 50");
  Cursor(90, 20);
  Item_ListBox_MouseEnter(shortList, 90, 20);
  ASSERT_TRUE(Item_HandleKey(shortList, K_MOUSE1, qtrue));
  ASSERT_EQ(captureFunc, Scroll_ListBox_ThumbFunc);
  Cursor(90, 40);
  captureFunc(captureData);
  EXPECT_EQ(L(shortList)->startPos, 0);
}

TEST_F(ListBox, VerticalTextListPaintsBarRowsAndTheSelection) {
  // After the column count come three numbers per column. The first shifts the text, giving x 5
  // and 55, and the third is the limit passed to drawText, 5 and 0. Texts are drawn row by row, so
  // texts[3] is row 1, column 1.
  itemDef_t* item = List(4, "columns 2 0 40 5 50 40 0");
  // Distinct handles let the call log tell the four parts of the bar apart. Four rows leave no
  // scroll range, so the thumb rests at 17, and it comes last to lie over the bar.
  fake.dc.assets.scrollBarArrowUp = 1, fake.dc.assets.scrollBar = 2, fake.dc.assets.scrollBarArrowDown = 3;
  fake.dc.assets.scrollBarThumb = 4;
  item->cursorPos = 1;
  L(item)->startPos = 7;  // beyond the elements: painting starts over at 0
  Item_ListBox_Paint(item);
  EXPECT_EQ(L(item)->startPos, 0);
  EXPECT_EQ(fake.Calls("drawHandlePic"),
            (std::vector<std::string>{"drawHandlePic 83 1 16 16 1", "drawHandlePic 83 16 16 69 2",
                                      "drawHandlePic 83 83 16 16 3", "drawHandlePic 83 17 16 16 4"}));
  const std::vector<std::string> texts = fake.Calls("drawText");
  ASSERT_EQ(texts.size(), 8u);
  EXPECT_EQ(texts[0], "drawText 5 1 0.55 1 1 1 1 [r0] 5 0 0");
  EXPECT_EQ(texts[3].substr(0, 19), "drawText 55 11 0.55");  // the selected row in focus colour
  EXPECT_NE(texts[3].find("[r1c1] 0"), std::string::npos);
  EXPECT_EQ(fake.Calls("fillRect"), std::vector<std::string>{"fillRect 3 13 80 12 0 0 0 0"});
  EXPECT_EQ(L(item)->endPos, 4);
}

TEST_F(ListBox, HorizontalPictureListStopsAtTheLastWholeElement) {
  fake.feederRows[9] = 10;
  itemDef_t* item = ParseItem("type ITEM_TYPE_LISTBOX\nrect 10 10 95 40\nfeeder 9\nelementwidth 30\n"
                              "elementheight 20\nelementtype 1\nhorizontalscroll");
  ASSERT_NE(item, nullptr);
  item->cursorPos = 1;
  Item_ListBox_Paint(item);
  const std::vector<std::string> pics = fake.Calls("drawHandlePic");
  // Arrows, body and thumb, then three pictures at 30-unit steps.
  ASSERT_EQ(pics.size(), 7u);
  EXPECT_EQ(pics[4], "drawHandlePic 12 12 28 18 1000");
  EXPECT_EQ(pics[6], "drawHandlePic 72 12 28 18 1002");
  EXPECT_EQ(fake.Calls("drawRect").size(), 1u);
  // The border takes 2 of the 95 units; three elements of 30 fit into the remaining 93, and the 3
  // left over are the padding. Here endPos is the index of the last whole element, whereas the
  // vertical list that ran out of rows ended with its count, 4.
  EXPECT_EQ(Item_ListBox(item)->drawPadding, 3);
  EXPECT_EQ(Item_ListBox(item)->endPos, 2);
}

class TextScrollInput : public ListBox {
 public:
  itemDef_t* Scroll(int lines, const std::string& extra = "") {
    itemDef_t* item = ParseItem("type ITEM_TYPE_TEXTSCROLL\nrect 0 0 200 100\nlineHeight 20\ntextscale 1\n" + extra);
    EXPECT_NE(item, nullptr);
    if (!item) return nullptr;
    std::string text;
    for (int i = 0; i < lines; i++) text += "line" + std::to_string(i) + "\n";
    // The text is attached after parsing, so the lines have to be built by hand, and in this
    // order, because they are split from item->text.
    item->text = String_Alloc(text.c_str());
    Item_TextScroll_BuildLines(item);
    item->window.flags |= WINDOW_HASFOCUS | WINDOW_VISIBLE;
    Cursor(50, 50);
    return item;
  }
};

TEST_F(TextScrollInput, KeysScrollTheLinesWithinTheRange) {
  itemDef_t* item = Scroll(12);  // 5 lines shown; maximum 8
  ASSERT_EQ(Item_TextScroll_MaxScroll(item), 8);
  textScrollDef_t* s = Item_TextScroll(item);
  // A view holds 100 / 20 = 5 lines, which makes the maximum 12 - 5 + 1 = 8. Pages move by 5: 1
  // goes to 6, 6 would reach 11 and is held to 8, 4 would reach -1 and is held to 0.
  const struct {
    int start, key, want;
    bool used;
  } cases[] = {{0, K_DOWNARROW, 1, true}, {8, K_DOWNARROW, 8, true}, {3, K_UPARROW, 2, true}, {0, K_UPARROW, 0, true},
               {1, K_PGDN, 6, true},      {6, K_PGDN, 8, true},      {4, K_PGUP, 0, true},    {4, K_END, 8, true},
               {4, K_HOME, 0, true},      {8, K_MWHEELDOWN, 8, false}, {4, K_MWHEELUP, 3, true}, {4, 'x', 4, false}};
  for (const auto& c : cases) {
    s->startPos = c.start;
    EXPECT_EQ(Item_TextScroll_HandleKey(item, c.key, qtrue, qfalse), c.used ? qtrue : qfalse) << c.key;
    EXPECT_EQ(s->startPos, c.want) << c.start << " key " << c.key;
  }
}

TEST_F(TextScrollInput, LinesThatFitHaveNoBarAndIgnoreClicksWhereItWouldBe) {
  itemDef_t* item = Scroll(4);
  fake.calls.clear();
  Item_TextScroll_Paint(item);
  EXPECT_TRUE(fake.Calls("drawHandlePic").empty());
  EXPECT_EQ(fake.Calls("drawText").size(), 4u);
  // With a bar this point lies in the down arrow, x 184 to 200 and y 84 to 100. Four lines fit
  // into five, so no zone is set and the click is used up without scrolling; the longer text below
  // scrolls by one from the same point.
  Cursor(190, 90);
  Item_TextScroll_MouseEnter(item, 190, 90);
  EXPECT_EQ(item->window.flags & 0xf800, 0);
  EXPECT_TRUE(Item_TextScroll_HandleKey(item, K_MOUSE1, qtrue, qfalse));
  EXPECT_EQ(Item_TextScroll(item)->startPos, 0);

  itemDef_t* longer = Scroll(12);
  Cursor(190, 90);
  Item_TextScroll_MouseEnter(longer, 190, 90);
  EXPECT_NE(longer->window.flags & WINDOW_LB_RIGHTARROW, 0);
  EXPECT_TRUE(Item_TextScroll_HandleKey(longer, K_MOUSE1, qtrue, qfalse));
  EXPECT_EQ(Item_TextScroll(longer)->startPos, 1);
}

TEST_F(TextScrollInput, AVariablesTextIsReadEachFrameWithoutFillingTheStringPool) {
  fake.cvars["briefing"] = "first words";
  itemDef_t* item = Scroll(0, "cvar briefing");
  // The first paint stays outside the measurement because it may store what later frames reuse.
  // Growth after it would use up the pool while a menu merely stays open.
  Item_TextScroll_Paint(item);
  const int used = UI_StringPoolUsed();
  for (int i = 0; i < 50; i++) Item_TextScroll_Paint(item);
  EXPECT_EQ(UI_StringPoolUsed(), used);
  fake.calls.clear();
  fake.cvars["briefing"] = "other words";
  Item_TextScroll_Paint(item);
  EXPECT_EQ(fake.Calls("drawText").size(), 1u);
  EXPECT_NE(fake.calls.back().find("[other words]"), std::string::npos);
}

class Slider : public ListBox {
 public:
  // A slider from 0 to 10 on variable "vol" in an item at x 100, focused; its bar starts at
  // 132, after a label 24 wide.
  itemDef_t* Make(const std::string& range = "cvarFloat vol 5 0 10") {
    itemDef_t* item = ParseItem("type ITEM_TYPE_SLIDER\nrect 100 100 300 20\n" + range);
    EXPECT_NE(item, nullptr);
    if (!item) return nullptr;
    item->window.flags |= WINDOW_HASFOCUS | WINDOW_VISIBLE;
    item->text = "Vol";
    // The bar's place follows from this rectangle: 100 + 24 + 8 = 132. The bar is 128 wide and so
    // ends at 260.
    item->textRect = rectDef_t{100, 100, 24, 16};
    return item;
  }
  float Value() { return static_cast<float>(std::atof(fake.cvars["vol"].c_str())); }
};

TEST_F(Slider, ThumbFollowsTheClampedValueAndClicksSetItWithinTheRange) {
  itemDef_t* item = Make();
  const struct {
    const char* value;
    float thumb;
  } thumbs[] = {{"5", 196}, {"0", 132},   {"10", 260},  {"-3", 132},
                {"99", 260}, {"nan", 132}, {"inf", 260}, {"-inf", 132}, {"1e39", 260}};
  // The thumb stands at 132 + 128 * value / 10, so 5 gives 196. The value is held to the range
  // first: 1e39 overflows a float to infinity and ends at 260. A NaN fails every comparison with
  // the limits and has to come out as the minimum.
  for (const auto& t : thumbs) {
    fake.cvars["vol"] = t.value;
    EXPECT_FLOAT_EQ(Item_Slider_ThumbPosition(item), t.thumb) << t.value;
  }
  // Just right of the bar's start less half a thumb is the minimum, not below it.
  const struct {
    int x;
    bool used;
    float value;
  } clicks[] = {{164, true, 2.5f}, {127, true, 0}, {126, false, 0}, {259, true, 9.921875f}, {260, false, 0}};
  for (const auto& c : clicks) {
    // No click in the table yields 7, so finding it afterwards proves that a refused click wrote
    // nothing. The value is (x - 132) / 128 * 10: 164 gives 2.5 and 259 gives 9.921875. The thumb
    // is 12 wide, so 127 is still accepted, comes out below 0 and is raised to 0.
    fake.cvars["vol"] = "7";
    Cursor(c.x, 110);
    EXPECT_EQ(Item_Slider_HandleKey(item, K_MOUSE1, qtrue), c.used ? qtrue : qfalse) << c.x;
    EXPECT_FLOAT_EQ(Value(), c.used ? c.value : 7.0f) << c.x;
  }
  item->window.flags &= ~WINDOW_HASFOCUS;
  EXPECT_FALSE(Item_Slider_HandleKey(item, K_MOUSE1, qtrue));
}

TEST_F(Slider, DraggingTheThumbNeverLeavesTheRange) {
  itemDef_t* item = Make();
  fake.cvars["vol"] = "5";
  // x 196 is the thumb's place at value 5, so the press starts a drag. Moving to 228 then gives 96
  // / 128 * 10 = 7.5.
  Cursor(196, 105);
  ASSERT_TRUE(Item_HandleKey(item, K_MOUSE1, qtrue));
  ASSERT_EQ(captureFunc, Scroll_Slider_ThumbFunc);
  const struct {
    int x;
    float value;
  } drags[] = {{228, 7.5f}, {400, 10}, {-50, 0}, {132, 0}};
  for (const auto& d : drags) {
    Cursor(d.x, 300);  // the drag holds however far the cursor strays
    captureFunc(captureData);
    EXPECT_FLOAT_EQ(Value(), d.value) << d.x;
  }
}

TEST_F(Slider, AnEmptyRangeKeepsTheThumbAtTheStart) {
  itemDef_t* item = Make("cvar vol");  // a plain variable: minimum and maximum both -1
  fake.cvars["vol"] = "3";
  EXPECT_FLOAT_EQ(Item_Slider_ThumbPosition(item), 132);
  Cursor(150, 110);
  EXPECT_TRUE(Item_Slider_HandleKey(item, K_ENTER, qtrue));
  // A span of 0 makes the place of the click irrelevant: -1 plus any share of 0 is -1. The thumb
  // is painted at 126, the bar's start less half its width of 12.
  EXPECT_FLOAT_EQ(Value(), -1);
  fake.calls.clear();
  Item_Slider_Paint(item);
  EXPECT_EQ(fake.Calls("drawHandlePic").back(), "drawHandlePic 126 102 12 16 0");
}

}  // namespace
