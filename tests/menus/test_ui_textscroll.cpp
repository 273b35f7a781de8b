// The line builder of text-scroll items: word wrapping at the box width, hard breaks, line
// feeds, the line limit, a font that measures nothing, and double-byte text without spaces.
#include "menus/menu_test.h"

namespace {

class TextScroll : public MenuTest {
 public:
  // A text-scroll item 126 wide (a box of 100) at scale 1: 8 pixels a byte, 12 bytes a line.
  std::vector<std::string> Lines(const std::string& text) {
    itemDef_t* item = ParseItem("type ITEM_TYPE_TEXTSCROLL\nrect 0 0 126 100\ntextscale 1");
    EXPECT_NE(item, nullptr);
    if (!item) return {};
    item->text = String_Alloc(text.c_str());
    Item_TextScroll_BuildLines(item);
    textScrollDef_t* scroll = Item_TextScroll(item);
    std::vector<std::string> out;
    for (int i = 0; i < scroll->iLineCount; i++) out.emplace_back(scroll->pLines[i] ? scroll->pLines[i] : "(null)");
    return out;
  }
};

using V = std::vector<std::string>;

TEST_F(TextScroll, WrapsAtTheBoxWidth) {
  const struct {
    const char* text;
    V lines;
  } cases[] = {
      {"short", {"short"}},
      {"hello world again", {"hello world ", "again"}},   // the word that does not fit moves whole
      {"abcdefghijklmnopqrstuvwxyz", {"abcdefghijkl", "mnopqrstuvwx", "yz"}},  // no space: breaks before
      {"one\ntwo\n\nthree", {"one", "two", "", "three"}},
      {"   leading", {"leading"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Lines(c.text), c.lines) << c.text;
}

TEST_F(TextScroll, StopsAtTheLineLimit) {
  std::string text;
  for (int i = 0; i < 300; i++) text += "x\n";
  const V lines = Lines(text);
  EXPECT_EQ(lines.size(), 256u);
}

TEST_F(TextScroll, AFontThatMeasuresNothingBreaksAtTheBufferEnd) {
  fake.pixelsPerChar = 0;
  const V lines = Lines(std::string(5000, 'w'));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].size(), 2047u);
  EXPECT_EQ(lines[1].size(), 2047u);
  EXPECT_EQ(lines[2].size(), 906u);
}

TEST_F(TextScroll, DoubleByteTextWithoutSpacesBreaksBetweenCharacters) {
  // Bytes from 0x80 on start a two-byte character; 0xA1 starts trailing punctuation.
  fake.dc.readCharFromString = [](const char* text, int* advance, qboolean* punctuation) -> unsigned int {
    const unsigned char c = static_cast<unsigned char>(text[0]);
    *advance = c >= 0x80 ? 2 : 1;
    *punctuation = c == 0xA1 ? qtrue : qfalse;
    return *advance == 2 ? (c << 8) | static_cast<unsigned char>(text[1]) : c;
  };
  fake.dc.languageUsesSpaces = [] { return qfalse; };
  std::string text;
  for (int i = 0; i < 20; i++) text += "\xB0\xA0";
  const V lines = Lines(text);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].size(), 12u);  // six characters of 16 pixels
  EXPECT_EQ(lines[3].size(), 4u);

  // Trailing punctuation that reaches the width stays on its line.
  text = std::string(12, '\xB0');  // six characters
  text += "\xA1\xA1";
  text += "\xB0\xA0";
  const V punct = Lines(text);
  ASSERT_EQ(punct.size(), 2u);
  EXPECT_EQ(punct[0].size(), 14u);
  EXPECT_EQ(punct[1], "\xB0\xA0");
}

TEST_F(TextScroll, PlacingTheItemRebuildsItsLines) {
  itemDef_t* item = ParseItem("type ITEM_TYPE_TEXTSCROLL\nrect 0 0 126 100\ntextscale 1\ntext \"hello world again\"");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(Item_TextScroll(item)->iLineCount, 2);
  item->window.rectClient.w = 226;
  Item_SetScreenCoords(item, 0, 0);
  EXPECT_EQ(Item_TextScroll(item)->iLineCount, 1);
}

}  // namespace
