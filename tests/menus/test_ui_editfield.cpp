// Editing fields through the menu's key handling: typing in insert and overstrike mode within
// the field's and the buffer's limits, deletion, the caret and the first character drawn,
// numeric fields, and the keys that end editing.
#include "menus/menu_test.h"
#include "shared/q_keycodes.h"

namespace {

// Edit brings a field into editing through the menu's own key handling, Keys sends it more keys,
// and the tests then read the cvar "v", the caret and g_editingField.
class EditField : public MenuTest {
 public:
  // A field on "v", focused and being edited; the value, the caret and the mode as given.
  itemDef_t* Edit(const std::string& keywords, const std::string& value, int caret, bool overstrike = false) {
    // Starting from no menus lets a table call Edit once per row without an earlier row's "m"
    // being found.
    Menu_Reset();
    Parse("menuDef { name m rect 0 0 640 480 visible 1 itemDef { name it visible 1 rect 10 10 200 20 cvar v\n" +
          keywords + "\n} }");
    itemDef_t* item = Item("m", "it");
    EXPECT_NE(item, nullptr);
    if (!item) return nullptr;
    fake.cvars["v"] = value;
    fake.overstrike = overstrike;
    // The point 15,15 lies inside the field, which spans 10 to 210 across and 10 to 30 down.
    fake.dc.cursorx = fake.dc.cursory = 15;
    item->window.flags |= WINDOW_HASFOCUS;
    Menu_HandleKey(Menu("m"), K_ENTER, qtrue);
    EXPECT_TRUE(g_editingField);
    // Set after Enter, so the row's caret replaces whatever caret the start of editing left.
    item->cursorPos = caret;
    return item;
  }
  // The cast comes first because a negative char would otherwise be sign-extended and set bits
  // beyond the character's own eight. The flag marks typed characters, so Char('\b') is not the
  // key code of the same number.
  static int Char(char c) { return static_cast<unsigned char>(c) | K_CHAR_FLAG; }
  void Keys(const std::vector<int>& keys) {
    for (int k : keys) Menu_HandleKey(Menu("m"), k, qtrue);
  }
};

const char* const kText = "type ITEM_TYPE_EDITFIELD";

TEST_F(EditField, TypingDeletingAndTheCaret) {
  // The lengths surround the buffer's limit of 255 characters: s254 accepts "q" and then refuses
  // "r", s255 accepts nothing, and s600 is already beyond the limit and must come through
  // unchanged.
  const std::string s255(255, 'x'), s600(600, 'y'), s254(254, 'z');
  struct Case {
    const char* keywords;
    std::string value;
    int caret;
    bool overstrike;
    std::vector<int> keys;
    std::string want;
    int wantCaret;
  };
  // Overstrike replaces only where a character stands under the caret. At caret 1 of "abc" an X
  // gives "aXc", but at the end it has to append, so a full field of 8 refuses it there and still
  // accepts a Z at caret 2. In the last row K_INS switches the mode twice: X replaces the a, then
  // Y is inserted, giving "XYbc".
  const Case cases[] = {
      {kText, "abc", 3, false, {Char('d')}, "abcd", 4},
      {kText, "abc", 1, false, {Char('X')}, "aXbc", 2},
      {kText, "abc", 1, true, {Char('X')}, "aXc", 2},
      {kText, "abc", 3, true, {Char('d')}, "abcd", 4},
      {kText, "abc", 2, false, {Char('\b')}, "ac", 1},
      {kText, "abc", 0, false, {Char('\b')}, "abc", 0},
      {kText, "abc", 3, false, {K_DEL}, "abc", 3},  // at the end: nothing
      {kText, "abc", 0, false, {K_KP_DEL}, "bc", 0},
      {kText, "abc", 1, false, {Char('\t')}, "abc", 1},  // control characters are ignored
      {"type ITEM_TYPE_EDITFIELD\nmaxChars 8", "abcdefgh", 8, false, {Char('i')}, "abcdefgh", 8},
      {"type ITEM_TYPE_EDITFIELD\nmaxChars 8", "abcdefgh", 8, true, {Char('i')}, "abcdefgh", 8},
      {"type ITEM_TYPE_EDITFIELD\nmaxChars 8", "abcdefgh", 2, true, {Char('Z')}, "abZdefgh", 3},
      // The buffer bounds both modes whatever the field's own limit says.
      {kText, s255, 255, false, {Char('q')}, s255, 255},
      {kText, s255, 3, false, {Char('q')}, s255, 3},
      {kText, s600, 600, false, {Char('q')}, s600, 600},
      {kText, s255, 255, true, {Char('q')}, s255, 255},
      {kText, s254, 254, false, {Char('q'), Char('r')}, s254 + "q", 255},
      {"type ITEM_TYPE_NUMERICFIELD", "12", 2, false, {Char('3')}, "123", 3},
      {kText, "abc", 1, false, {K_RIGHTARROW, K_RIGHTARROW, K_RIGHTARROW, K_LEFTARROW}, "abc", 2},
      {kText, "abc", 1, false, {K_END, Char('!')}, "abc!", 4},
      {kText, "abc", 2, false, {K_HOME, Char('!')}, "!abc", 1},
      {kText, "abc", 0, false, {K_INS, Char('X'), K_INS, Char('Y')}, "XYbc", 2},
  };
  for (const Case& c : cases) {
    itemDef_t* item = Edit(c.keywords, c.value, c.caret, c.overstrike);
    Keys(c.keys);
    EXPECT_EQ(fake.cvars["v"], c.want) << c.keywords << " [" << c.value.substr(0, 10) << "] caret " << c.caret;
    EXPECT_EQ(item->cursorPos, c.wantCaret) << c.keywords << " [" << c.value.substr(0, 10) << "]";
    // Refused characters and deletions with nothing to delete must leave the field in editing too.
    EXPECT_TRUE(g_editingField);
  }
}

TEST_F(EditField, TheFirstCharacterDrawnFollowsTheCaret) {
  itemDef_t* item = Edit("type ITEM_TYPE_EDITFIELD\nmaxPaintChars 4", "abcdefghij", 0);
  editFieldDef_t* edit = Item_EditField(item);
  // The steps build on each other in one field. With 4 characters shown, a caret at 10 needs
  // offset 10 - 4 = 6, and a caret at 5 needs 1. Deleting back to caret 1 keeps offset 1, since
  // the caret is still in view, and only caret 0 pulls it back.
  const struct {
    std::vector<int> keys;
    int caret, offset;
  } steps[] = {
      {{K_END}, 10, 6},
      {{K_HOME}, 0, 0},
      {{K_RIGHTARROW, K_RIGHTARROW, K_RIGHTARROW, K_RIGHTARROW, K_RIGHTARROW}, 5, 1},
      {{K_LEFTARROW, K_LEFTARROW, K_LEFTARROW, K_LEFTARROW, K_LEFTARROW}, 0, 0},
      {{Char('1'), Char('2'), Char('3'), Char('4'), Char('5')}, 5, 1},
      {{Char('\b'), Char('\b'), Char('\b'), Char('\b')}, 1, 1},
      {{Char('\b')}, 0, 0},
  };
  for (const auto& s : steps) {
    Keys(s.keys);
    EXPECT_EQ(item->cursorPos, s.caret);
    EXPECT_EQ(edit->paintOffset, s.offset);
  }
}

TEST_F(EditField, KeysThatEndEditing) {
  // A cursorX of 400 is right of the field's edge at 210, so that click lands outside it.
  const struct {
    const char* keywords;
    int key;
    int cursorX;
    bool editing;
  } cases[] = {
      {"type ITEM_TYPE_NUMERICFIELD", Char('a'), 15, false},  // refused, the value kept
      {kText, K_ENTER, 15, false},
      {kText, K_KP_ENTER, 15, false},
      {kText, K_ESCAPE, 15, false},
      {kText, K_MOUSE1, 400, false},
      {kText, K_MOUSE1, 15, true},  // a click on the field itself edits it anew
      {kText, K_F5, 15, true},
  };
  for (const auto& c : cases) {
    Edit(c.keywords, "42", 2);
    // Moved only now, because Edit puts the cursor back at 15 on each call.
    fake.dc.cursorx = c.cursorX;
    Menu_HandleKey(Menu("m"), c.key, qtrue);
    EXPECT_EQ(static_cast<bool>(g_editingField), c.editing) << c.key;
    EXPECT_EQ(fake.cvars["v"], "42");
  }
}

TEST_F(EditField, TabMovesTheEditingToTheNextField) {
  Menu_Reset();
  Parse(
      "menuDef { name m rect 0 0 640 480 visible 1\n"
      "itemDef { name a type ITEM_TYPE_EDITFIELD visible 1 rect 10 10 200 20 cvar a }\n"
      "itemDef { name b type ITEM_TYPE_NUMERICFIELD visible 1 rect 10 40 200 20 cvar b }\n"
      "itemDef { name c type ITEM_TYPE_BUTTON visible 1 rect 10 70 200 20 } }");
  fake.dc.cursorx = fake.dc.cursory = 15;
  menuDef_t* m = Menu("m");
  // Focus comes from the mouse passing over the first field here, not from setting the flag by
  // hand as Edit does.
  Display_MouseMove(nullptr, 15, 15);
  Menu_HandleKey(m, K_ENTER, qtrue);
  ASSERT_EQ(g_editItem, Item("m", "a"));
  Menu_HandleKey(m, K_TAB, qtrue);
  EXPECT_EQ(g_editItem, Item("m", "b"));
  EXPECT_TRUE(Item("m", "b")->window.flags & WINDOW_HASFOCUS);
  // No Enter is pressed before this character, so the 7 reaches "b" only if Tab carried the
  // editing along with the focus.
  Menu_HandleKey(m, Char('7'), qtrue);
  EXPECT_EQ(fake.cvars["b"], "7");
  // Onto an item that is no field, editing ends.
  Menu_HandleKey(m, K_DOWNARROW, qtrue);
  EXPECT_FALSE(g_editingField);
  EXPECT_TRUE(Item("m", "c")->window.flags & WINDOW_HASFOCUS);
}

}  // namespace
