// Item text layout on the recording display context (8 pixels a character, 16 high, at scale 1): key
// texts and the language they were measured in, alignment, carriage-return texts, and the
// automatic wrapping with its paging, "..." and bounds.
#include "menus/menu_test.h"

namespace {

class MenuText : public MenuTest {
 public:
  // The drawn texts with their positions: "x y [text]".
  std::vector<std::string> Lines() const {
    std::vector<std::string> out;
    for (const std::string& c : fake.Calls("drawText ")) {
      float x, y;
      std::sscanf(c.c_str(), "drawText %f %f", &x, &y);
      const size_t open = c.find('['), close = c.rfind(']');
      char pos[64];
      std::snprintf(pos, sizeof(pos), "%g %g ", x, y);
      out.push_back(pos + c.substr(open, close - open + 1));
    }
    return out;
  }
  std::vector<std::string> PaintText(itemDef_t* item) {
    fake.calls.clear();
    Item_Text_Paint(item);
    return Lines();
  }
};

TEST_F(MenuText, KeyTextsAreLookedUpAndMeasuredAgainWhenTheLanguageChanges) {
  SetPackageString("MENUS_YES", "Yes");
  fake.cvars["se_language"] = "english";
  Parse(R"(menuDef { name m rect 100 50 300 200
    itemDef { name key rect 10 10 100 20 textscale 1 text "@MENUS_YES" }
    itemDef { name plain rect 10 40 100 20 textscale 1 text "Plain" } })");
  itemDef_t* key = Item("m", "key");
  itemDef_t* plain = Item("m", "plain");
  EXPECT_EQ(PaintText(key), std::vector<std::string>{"110 60 [Yes]"});
  EXPECT_FLOAT_EQ(key->textRect.w, 24);
  PaintText(plain);
  EXPECT_FLOAT_EQ(plain->textRect.w, 40);

  // Another language: the key's text is measured again, the plain text keeps its rectangle.
  SetPackageString("MENUS_YES", "Jawohl");
  fake.cvars["se_language"] = "german";
  plain->textRect.w = 99;
  EXPECT_TRUE(HasStringLanguageChanged(key));
  EXPECT_FALSE(HasStringLanguageChanged(plain));
  EXPECT_EQ(PaintText(key), std::vector<std::string>{"110 60 [Jawohl]"});
  EXPECT_FLOAT_EQ(key->textRect.w, 48);
  EXPECT_FALSE(HasStringLanguageChanged(key));
  PaintText(plain);
  EXPECT_FLOAT_EQ(plain->textRect.w, 99);
}

TEST_F(MenuText, KeyTextKeepsTheItemsAsset) {
  SetPackageString("K", "text");
  itemDef_t* item = ParseItem("rect 0 0 50 20 text \"@K\"");
  item->asset = 42;
  PaintText(item);
  fake.cvars["se_language"] = "french";
  PaintText(item);
  EXPECT_EQ(item->asset, 42);
}

TEST_F(MenuText, AlignmentBorderAndOrigin) {
  const struct {
    const char* align;
    const char* extra;
    float x;
  } rows[] = {
      {"ITEM_ALIGN_LEFT", "", 300 + 20},
      {"ITEM_ALIGN_RIGHT", "", 200 + 20},
      {"ITEM_ALIGN_CENTER", "", 250 + 20},
      {"ITEM_ALIGN_RIGHT", "border 1 bordersize 2", 200 + 20 + 2 + 2},  // the item moves, its text too
  };
  for (const auto& row : rows) {
    Menu_Reset();
    Parse(std::string("menuDef { name m rect 20 30 400 100 itemDef { name it rect 0 0 400 40 textalignx 300 textaligny "
                      "5 text \"0123456789\" textscale 1.25 textalign ") +
          row.align + " " + row.extra + " } }");
    itemDef_t* item = Item("m", "it");
    int w, h;
    Item_SetTextExtents(item, &w, &h, nullptr);
    EXPECT_EQ(w, 100) << row.align;
    EXPECT_FLOAT_EQ(item->textRect.x, row.x) << row.align << " " << row.extra;
  }
}

TEST_F(MenuText, SecondTextFollowsAtItsOffsets) {
  itemDef_t* item = ParseItem("rect 10 10 100 20 text \"One\" text2 \"Two\" text2alignx 50 text2aligny 3");
  const std::vector<std::string> expected = {"10 10 [One]", "60 13 [Two]"};
  EXPECT_EQ(PaintText(item), expected);
}

TEST_F(MenuText, CarriageReturnsBreakLinesFivePixelsApart) {
  itemDef_t* item = ParseItem("rect 10 10 100 20 textscale 1 wrapped text \"Hello\rWorld\"");
  const std::vector<std::string> expected = {"10 10 [Hello]", "10 31 [World]"};
  EXPECT_EQ(PaintText(item), expected);
  itemDef_t* single = ParseItem("rect 10 10 100 20 textscale 1 wrapped text \"Hello\"");
  EXPECT_EQ(PaintText(single), std::vector<std::string>{"10 10 [Hello]"});
}

// 80 wide: ten characters a line; 70 high with 16-pixel lines 20 apart: a line below 40 would
// end past 70 - 16, so the line at 40 is the last.
class AutoWrap : public MenuText {
 public:
  itemDef_t* Wrap(const std::string& text, const std::string& extra = "") {
    itemDef_t* item = ParseItem("rect 0 0 80 70 textscale 1 autowrapped " + extra);
    if (item) item->text = String_Alloc(text.c_str());
    return item;
  }
};

TEST_F(AutoWrap, LongTextEndsWithDotsAndPagesWithThem) {
  itemDef_t* item = Wrap("aaaa bbbb cccc dddd eeee ffff gggg");
  std::vector<std::string> expected = {"0 0 [aaaa bbbb]", "0 20 [cccc dddd]", "0 40 [eeee ffff...]"};
  EXPECT_EQ(PaintText(item), expected);
  EXPECT_EQ(item->special, 1);
  EXPECT_EQ(item->value, 3);  // 34 characters of 8 pixels over 80, rounded
  EXPECT_FLOAT_EQ(item->textRect.w, 80);

  item->cursorPos = 1;
  // The dots count toward the width of the first line shown.
  expected = {"0 0 [...cccc]", "0 20 [dddd eeee]", "0 40 [ffff gggg]"};
  EXPECT_EQ(PaintText(item), expected);
  EXPECT_EQ(item->special, 0);
}

TEST_F(AutoWrap, FittingTextLeavesSpecialAndTakesTheItemRectangle) {
  itemDef_t* item = Wrap("short text");
  item->window.rect = rectDef_t{5, 6, 80, 70};
  EXPECT_EQ(PaintText(item), std::vector<std::string>{"5 6 [short text]"});
  EXPECT_EQ(item->special, 0);
  EXPECT_FLOAT_EQ(item->textRect.x, 5);
  EXPECT_FLOAT_EQ(item->textRect.y, 6);
  EXPECT_FLOAT_EQ(item->textRect.w, 80);
  EXPECT_FLOAT_EQ(item->textRect.h, 70);
}

TEST_F(AutoWrap, LineFeedsEndLinesAndASecondOneOpensTheNext) {
  itemDef_t* item = Wrap("ab\ncd\n\nef");
  const std::vector<std::string> expected = {"0 0 [ab]", "0 20 [cd]", "0 40 [\nef]"};
  EXPECT_EQ(PaintText(item), expected);
  // Only a leading line feed gives an empty line: nothing drawn, the next line lower.
  itemDef_t* leading = Wrap("\nxy");
  EXPECT_EQ(PaintText(leading), std::vector<std::string>{"0 20 [xy]"});
}

TEST_F(AutoWrap, RightAlignedLinesEndAtTheAlignPoint) {
  itemDef_t* item = Wrap("aaaa bbbb cc", "rect 0 0 160 70 textalign ITEM_ALIGN_RIGHT textalignx 80");
  // The line is measured up to its break: "aaaa bbbb" is 72 wide.
  const std::vector<std::string> expected = {"8 0 [aaaa bbbb]", "64 20 [cc]"};
  EXPECT_EQ(PaintText(item), expected);
}

TEST_F(AutoWrap, AWordLongerThanTheLineBufferIsBrokenWithoutOverflow) {
  fake.pixelsPerChar = 0;  // nothing is ever too wide: only the buffer ends a line
  std::string word(3000, 'w');
  itemDef_t* item = Wrap(word);
  item->window.rect.h = 1000;
  const std::vector<std::string> lines = PaintText(item);
  ASSERT_GE(lines.size(), 3u);
  size_t total = 0;
  for (const std::string& l : lines) {
    const size_t open = l.find('[');
    const std::string text = l.substr(open + 1, l.size() - open - 2);
    EXPECT_LT(text.size(), 1024u);
    total += text.size();
  }
  EXPECT_EQ(total, word.size());
}

}  // namespace
