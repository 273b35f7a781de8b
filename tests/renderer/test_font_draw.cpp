// Measuring and drawing text, checked against the recorded colour and picture calls: glyph
// placement, colour codes, shadows, blinking, the width limit and the language rules.
#include <vector>

#include "tests/renderer/test_font_fixture.h"

namespace {

struct Pic {
  float x, y, w, h, s1, t1, s2, t2;
  int shader;
};

std::vector<Pic> Pics() {
  std::vector<Pic> out;
  for (const ReCall& c : RecordingRe::Named("DrawStretchPic")) {
    out.push_back({c.args[0], c.args[1], c.args[2], c.args[3], c.args[4], c.args[5], c.args[6], c.args[7],
                   static_cast<int>(c.args[8])});
  }
  return out;
}

// The colour and picture calls in order: "color r g b a", "color null" or the picture's x.
std::vector<std::string> Sequence() {
  std::vector<std::string> out;
  for (const ReCall& c : RecordingRe::Calls()) {
    if (c.name == "SetColor") {
      out.push_back(c.null ? "color null"
                           : std::string("color ") + std::to_string(c.args[0]).substr(0, 4) + " " +
                                 std::to_string(c.args[1]).substr(0, 4) + " " + std::to_string(c.args[2]).substr(0, 4) +
                                 " " + std::to_string(c.args[3]).substr(0, 4));
    } else if (c.name == "DrawStretchPic") {
      out.push_back("pic " + std::to_string(static_cast<int>(c.args[0])) + "," + std::to_string(static_cast<int>(c.args[1])));
    }
  }
  return out;
}

class FontDraw : public FontTest {
 protected:
  void SetUp() override {
    FontTest::SetUp();
    AddFont("f", GridFont(20));  // ps 20, height 20, descender 1: the baseline is 20 below the top
    font = RE_RegisterFont("f");
    ASSERT_EQ(font, 1);
    RecordingRe::Clear();
  }
  int font = 0;
};

TEST_F(FontDraw, GlyphsAreLaidOnTheBaselineFromTheTopOfTheLine) {
  const float red[4] = {1, 0, 0, 0.5f};
  RE_Font_DrawString(10, 30, "Hi", red, font, -1, 1.0f);
  EXPECT_EQ(Sequence(), (std::vector<std::string>{"color 1.00 0.00 0.00 0.50", "pic 10,35", "pic 22,35"}));
  const std::vector<Pic> pics = Pics();
  ASSERT_EQ(pics.size(), 2u);
  EXPECT_EQ(pics[0].w, kGridGlyphWidth);
  EXPECT_EQ(pics[0].h, kGridGlyphHeight);
  EXPECT_FLOAT_EQ(pics[0].s1, ('H' % 16) * 16 / 256.0f);
  EXPECT_FLOAT_EQ(pics[0].t1, ('H' / 16) * 16 / 256.0f);
  EXPECT_FLOAT_EQ(pics[1].s2, (('i' % 16) * 16 + kGridGlyphWidth) / 256.0f);
  EXPECT_EQ(pics[0].shader, GetFont(font)->glyphShader);
  EXPECT_NE(pics[0].shader, 0);

  // Fonts loaded by their own name keep fractions: at half scale the baseline is 10 down.
  RecordingRe::Clear();
  RE_Font_DrawString(10, 30, "Hi\n\rH", nullptr, font, -1, 0.5f);
  const std::vector<Pic> half = Pics();
  ASSERT_EQ(half.size(), 3u);
  EXPECT_TRUE(RecordingRe::Calls()[0].null);
  EXPECT_FLOAT_EQ(half[0].y, 32.5f);
  EXPECT_FLOAT_EQ(half[0].w, 5.5f);
  EXPECT_FLOAT_EQ(half[0].h, 7.5f);
  EXPECT_FLOAT_EQ(half[1].x, 16);
  // A line break moves down by the point size and back to the start; '\r' is nothing.
  EXPECT_FLOAT_EQ(half[2].x, 10);
  EXPECT_FLOAT_EQ(half[2].y, 42.5f);
}

TEST_F(FontDraw, ColourCodesChangeTheColourAndOtherCaretsAreDrawn) {
  const float blue[4] = {0, 0, 1, 0.25f};
  RE_Font_DrawString(0, 0, "^^1a^9^xb^", blue, font, -1, 1.0f);
  EXPECT_EQ(Sequence(), (std::vector<std::string>{"color 0.00 0.00 1.00 0.25", "pic 0,5", "color 1.00 0.00 0.00 0.25",
                                                  "pic 12,5", "color 0.50 0.50 0.50 0.25", "pic 24,5", "pic 36,5",
                                                  "pic 48,5", "pic 60,5"}));
  const std::vector<Pic> pics = Pics();
  EXPECT_FLOAT_EQ(pics[0].s1, ('^' % 16) * 16 / 256.0f);
  EXPECT_FLOAT_EQ(pics[5].s1, ('^' % 16) * 16 / 256.0f);  // the caret at the very end
  // Without a colour the codes are opaque.
  RecordingRe::Clear();
  RE_Font_DrawString(0, 0, "^2", nullptr, font, -1, 1.0f);
  EXPECT_EQ(Sequence(), (std::vector<std::string>{"color null", "color 0.00 1.00 0.00 1.00"}));
}

TEST_F(FontDraw, TheShadowIsDrawnFirstOffsetInDarkGreyIgnoringColourCodes) {
  const float white[4] = {1, 1, 1, 0.75f};
  RE_Font_DrawString(5, 5, "a^1b", white, font | static_cast<int>(FONTSTYLE_SHADOW), -1, 1.0f);
  // Point size 20 at scale 1: floor(1.5 + 0.5) = 2 pixels right and down.
  EXPECT_EQ(Sequence(), (std::vector<std::string>{"color 0.15 0.15 0.15 0.75", "pic 7,12", "pic 19,12",
                                                  "color 1.00 1.00 1.00 0.75", "pic 5,10", "color 1.00 0.00 0.00 0.75",
                                                  "pic 17,10"}));
}

TEST_F(FontDraw, BlinkingTextShowsInAlternate128MillisecondPeriods) {
  const int blink = font | static_cast<int>(FONTSTYLE_BLINK);
  int shown = 0;
  for (int step = 0; step < 4; step++) {
    RecordingRe::Clear();
    const bool hidden = ri.Milliseconds() & 0x80;
    RE_Font_DrawString(0, 0, "a", nullptr, blink, -1, 1.0f);
    EXPECT_EQ(Pics().size(), hidden ? 0u : 1u) << ri.Milliseconds();
    shown += hidden ? 0 : 1;
    fakeri::AdvanceMilliseconds(128);
  }
  EXPECT_EQ(shown, 2);
}

TEST_F(FontDraw, TheWidthLimitStopsBeforeTheGlyphThatWouldPassIt) {
  AddFont("narrow", Uniform(8, 3, 8, 4, 6));
  const int narrow = RE_RegisterFont("narrow");
  struct Case {
    const char* text;
    int limit;
    size_t pics;
  };
  const Case cases[] = {
      {"abcd", 10, 2},  // the third glyph would end at 12
      {"abcd", 12, 3}, {"abcd", -1, 4}, {"ab cd", 10, 2},
      {"a b", 12, 2},   // the space ends at 8 and the b at 12, which is not past the limit
      {"a b", 7, 1},    // the space passes the limit
      {"abcd", 0, 0},
  };
  for (const Case& c : cases) {
    RecordingRe::Clear();
    RE_Font_DrawString(0, 0, c.text, nullptr, narrow, c.limit, 1.0f);
    EXPECT_EQ(Pics().size(), c.pics) << c.text << " " << c.limit;
  }
}

TEST_F(FontDraw, NothingIsDrawnWithoutTextOrFont) {
  RE_Font_DrawString(0, 0, nullptr, nullptr, font, -1, 1.0f);
  RE_Font_DrawString(0, 0, "a", nullptr, 0, -1, 1.0f);
  RE_Font_DrawString(0, 0, "a", nullptr, 77, -1, 1.0f);
  EXPECT_TRUE(RecordingRe::Calls().empty());
}

TEST_F(FontDraw, MeasuringTakesTheWidestLineAndSkipsColourCodes) {
  struct Case {
    const char* text;
    float scale;
    int pixels;
  };
  const Case cases[] = {
      {"abc", 1.0f, 36},     {"ab\nabc", 1.0f, 36}, {"abc\nab", 1.0f, 36}, {"^1a^2b^3c", 1.0f, 36},
      {"^^1", 1.0f, 12},     {"a\r", 1.0f, 24},     {"", 1.0f, 0},         {"abc", 0.3f, 11},  // 10.8 up
      {"a^", 1.0f, 24},
  };
  for (const Case& c : cases) EXPECT_EQ(RE_Font_StrLenPixels(c.text, font, c.scale), c.pixels) << c.text;
  EXPECT_EQ(RE_Font_StrLenPixels(nullptr, font, 1), 0);
  EXPECT_EQ(RE_Font_HeightPixels(font, 1.5f), 30);
  EXPECT_EQ(RE_Font_HeightPixels(font, 0.33f), 6);  // 6.6, truncated: this font does not round

  // An advance of 0 measures as the '.' glyph's.
  FontdatBuilder gaps = GridFont(20);
  FontGlyphSpec none;
  gaps.Glyph('z', none);
  AddFont("gaps", gaps);
  EXPECT_EQ(RE_Font_StrLenPixels("zz", RE_RegisterFont("gaps"), 1.0f), 24);
}

TEST_F(FontDraw, CharacterCountsLeaveOutCodesAndLineBreaks) {
  struct Case {
    const char* language;
    const char* text;
    int chars;
  };
  const Case cases[] = {
      {"english", "^1Hi\n", 2}, {"english", "^^1", 1},         {"english", "a\rb\n", 2},
      {"english", "", 0},       {"english", "^", 1},           {"korean", "\xB0\xA1z", 2},
      {"english", "\xB0\xA1z", 3}, {"english", "_\xA1", 2},
  };
  for (const Case& c : cases) {
    Language(c.language);
    EXPECT_EQ(RE_Font_StrLenChars(c.text), c.chars) << c.language << " " << c.text;
  }
  EXPECT_EQ(RE_Font_StrLenChars(nullptr), 0);
}

TEST_F(FontDraw, PageCharactersUseTheAsianScaleAboveSevenTenths) {
  Language("chinese");
  const char* text = "a\xB0\xA1";
  // Page glyphs are 20 (the capped height) square with an advance of 23 and baseline 19.
  RE_Font_DrawString(0, 0, text, nullptr, font, -1, 1.0f);
  std::vector<Pic> pics = Pics();
  ASSERT_EQ(pics.size(), 2u);
  EXPECT_FLOAT_EQ(pics[0].y, 5);  // the ordinary glyph at the ordinary scale
  EXPECT_FLOAT_EQ(pics[1].x, 12);
  EXPECT_FLOAT_EQ(pics[1].w, 15);
  EXPECT_FLOAT_EQ(pics[1].h, 15);
  // At 0.75 its baseline would put it at 20 - 14.25; it is drawn 2.5 pixels higher.
  EXPECT_FLOAT_EQ(pics[1].y, 20 - 14.25f - 2.5f);
  EXPECT_EQ(pics[1].shader, RecordingRe::ShaderHandle("fonts/chi_16_1024_0"));
  EXPECT_EQ(RE_Font_StrLenPixels(text, font, 1.0f), 30);  // 12 + 17.25, rounded up

  RecordingRe::Clear();
  RE_Font_DrawString(0, 0, text, nullptr, font, -1, 0.7f);
  pics = Pics();
  ASSERT_EQ(pics.size(), 2u);
  EXPECT_FLOAT_EQ(pics[1].w, 14);
  EXPECT_FLOAT_EQ(pics[1].y, 14 - 19 * 0.7f);
  // An Asian line break adds four pixels.
  RecordingRe::Clear();
  RE_Font_DrawString(0, 0, "a\na", nullptr, font, -1, 1.0f);
  EXPECT_FLOAT_EQ(Pics()[1].y, 5 + 24);
}

TEST_F(FontDraw, SubstituteFontsRoundEverythingAndSitThreePixelsLower) {
  AddFont("russian", Uniform(16, 10, 14, 12, 11));
  Language("russian");
  // Scale 1.3: glyphs 13 x 18, advance 16, baseline 14; the base's line of 20.
  RE_Font_DrawString(0, 0, "ab c", nullptr, font, -1, 1.0f);
  std::vector<Pic> pics = Pics();
  ASSERT_EQ(pics.size(), 3u);
  EXPECT_FLOAT_EQ(pics[0].y, 20 - 14 + 3);
  EXPECT_FLOAT_EQ(pics[0].w, 13);
  EXPECT_FLOAT_EQ(pics[0].h, 18);
  EXPECT_FLOAT_EQ(pics[1].x, 16);
  EXPECT_FLOAT_EQ(pics[2].x, 48);  // the space is the substitute's too
  EXPECT_EQ(pics[0].shader, RecordingRe::ShaderHandle("fonts/russian"));

  RecordingRe::Clear();
  RE_Font_DrawString(0, 0, "ab", nullptr, font, -1, 0.5f);
  pics = Pics();
  ASSERT_EQ(pics.size(), 2u);
  EXPECT_FLOAT_EQ(pics[0].y, 10 - 7 + 3);
  EXPECT_FLOAT_EQ(pics[0].w, 7);  // 6.5 rounded
  EXPECT_FLOAT_EQ(pics[0].h, 9);
  EXPECT_FLOAT_EQ(pics[1].x, 8);
  EXPECT_EQ(RE_Font_StrLenPixels("ab", font, 0.5f), 16);
}

TEST_F(FontDraw, ThaiJoinersVanishAndTheVowelStepsBack) {
  AddFile("fonts/tha_codes.dat", ThaiTable({0xA0, 0xA1, 0xD3}));
  AddFile("fonts/tha_widths.dat", ThaiTable({5, 6, 9}));
  Language("thai");
  RE_Font_DrawString(0, 0, "_\xA1\xD3_a", nullptr, font, -1, 1.0f);
  const std::vector<Pic> pics = Pics();
  ASSERT_EQ(pics.size(), 4u);
  EXPECT_FLOAT_EQ(pics[0].x, 0);
  EXPECT_FLOAT_EQ(pics[0].w, 6);
  EXPECT_FLOAT_EQ(pics[0].y, 20 - 19);
  // 0xD3 moves back 7 from the pen at 7, and is 20 wide.
  EXPECT_FLOAT_EQ(pics[1].x, 0);
  EXPECT_FLOAT_EQ(pics[1].w, 20);
  // A '_' before a Latin letter is drawn.
  EXPECT_FLOAT_EQ(pics[2].x, 21);
  EXPECT_FLOAT_EQ(pics[2].s1, ('_' % 16) * 16 / 256.0f);
  EXPECT_EQ(RE_Font_StrLenChars("_\xA1\xD3_a"), 4);
}

}  // namespace
