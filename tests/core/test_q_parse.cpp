// The tokenizer inside parse sessions: quotes, comments, line counting, long tokens, the
// typed readers, braced sections, rest-of-line skipping and the script compressor.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/core.h"
#include "platform/platform.h"
#include "support/expect_fatal.h"
#include "support/console_state.h"

namespace {

// Every test runs inside one open session and leaves none behind.
class Parse : public ::testing::Test {
 protected:
  void SetUp() override {
    parseDataCount = -1;
    COM_BeginParseSession();
  }
  void TearDown() override { parseDataCount = -1; }
  static int Line() { return parseData[parseDataCount].line; }

  // All tokens up to the end of the text.
  static std::vector<std::string> Tokens(const char* text, int allowLineBreaks) {
    std::vector<std::string> out;
    const char* p = text;
    while (p) {
      const char* tok = COM_ParseExt(&p, allowLineBreaks);
      if (!p) break;
      out.emplace_back(tok);
    }
    return out;
  }
};

TEST_F(Parse, EmptyTextsEndWithNullCursor) {
  for (const char* text : {"", "   \n\t ", "// only a comment\n/* and a block */  ", "/* unclosed"}) {
    const char* p = text;
    EXPECT_STREQ(COM_ParseExt(&p, 1), "") << text;
    EXPECT_EQ(p, nullptr) << text;
  }
  const char* p = nullptr;
  EXPECT_STREQ(COM_Parse(&p), "");
  EXPECT_EQ(p, nullptr);
}

TEST_F(Parse, TokenShapes) {
  const struct {
    const char* text;
    int allowLineBreaks;
    std::vector<std::string> tokens;
  } cases[] = {
      {"a\nb", 0, {"a", "", "b"}},
      {"a\nb", 1, {"a", "b"}},
      {"x//y z", 1, {"x//y", "z"}},  // comment markers inside a plain token are plain
      {"x/*y*/ z", 1, {"x/*y*/", "z"}},
      {"a /* one\ntwo */ b", 0, {"a", "b"}},  // a block comment's line end is no line break
      {"a // rest\nb", 0, {"a", "", "b"}},
      {"\"hello  world\" x", 1, {"hello  world", "x"}},
      {"\"\" y", 1, {"", "y"}},
      {"\"unclosed text", 1, {"unclosed text"}},
      {"ab\xE9" "cd ef", 1, {"ab", "\xE9" "cd", "ef"}},  // a byte of 128 or more ends a plain token
      {"/ lone", 1, {"/", "lone"}},
      {"{a}", 1, {"{a}"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Tokens(c.text, c.allowLineBreaks), c.tokens) << c.text;
}

TEST_F(Parse, NoLineBreakLeavesCursorOnNextToken) {
  const char* text = "a\n  b";
  const char* p = text;
  EXPECT_STREQ(COM_ParseExt(&p, 0), "a");
  EXPECT_STREQ(COM_ParseExt(&p, 0), "");
  EXPECT_EQ(p, text + 4);
  EXPECT_EQ(Line(), 2);
  EXPECT_STREQ(COM_ParseExt(&p, 0), "b");
  EXPECT_EQ(Line(), 2);  // the line end is counted once
}

TEST_F(Parse, EmptyQuotesLeaveCursorAfterClosingQuote) {
  const char* text = "\"\" y";
  const char* p = text;
  EXPECT_STREQ(COM_Parse(&p), "");
  EXPECT_EQ(p, text + 2);
}

TEST_F(Parse, CountsLinesThroughCommentsAndQuotes) {
  const char* p = "// header\nx\n/* 1\n2\n*/ b\n\"q\nr\" c";
  EXPECT_STREQ(COM_Parse(&p), "x");
  EXPECT_EQ(Line(), 2);
  EXPECT_STREQ(COM_Parse(&p), "b");
  EXPECT_EQ(Line(), 5);
  EXPECT_STREQ(COM_Parse(&p), "q\nr");
  EXPECT_EQ(parseData[parseDataCount].prevLine, 6);
  EXPECT_EQ(Line(), 7);
  EXPECT_STREQ(COM_Parse(&p), "c");
  EXPECT_EQ(parseData[parseDataCount].prevLine, 7);
}

TEST_F(Parse, LongTokensAreCutAndSkippedWhole) {
  for (const bool quoted : {false, true}) {
    const std::string body(1500, 'k');
    const std::string text = (quoted ? "\"" + body + "\"" : body) + " next";
    const char* p = text.c_str();
    EXPECT_EQ(std::string(COM_Parse(&p)), std::string(1023, 'k')) << quoted;
    EXPECT_STREQ(COM_Parse(&p), "next") << quoted;
  }
}

TEST_F(Parse, NestedSessionsCountTheirOwnLines) {
  const char* outer = "a\n\nb";
  EXPECT_STREQ(COM_Parse(&outer), "a");
  COM_BeginParseSession();
  EXPECT_EQ(parseDataCount, 1);
  EXPECT_EQ(Line(), 1);
  EXPECT_EQ(parseData[1].prevLine, 0);
  const char* inner = "\n\n\nz";
  EXPECT_STREQ(COM_Parse(&inner), "z");
  EXPECT_EQ(Line(), 4);
  COM_EndParseSession();
  EXPECT_EQ(Line(), 1);
  EXPECT_STREQ(COM_Parse(&outer), "b");
  EXPECT_EQ(Line(), 3);

  for (int i = 1; i < MAX_PARSE_SESSIONS; i++) COM_BeginParseSession();  // five is the limit
  EXPECT_EQ(parseDataCount, MAX_PARSE_SESSIONS - 1);
}

TEST(ParseDeathTest, SessionMisuseIsFatal) {
  parseDataCount = -1;
  const char* text = "x";
  EXPECT_FATAL(COM_ParseExt(&text, 1),
               "COM_ParseExt: parseDataCount < 0 \\(be sure to call COM_BeginParseSession!\\)");
  EXPECT_FATAL(SkipRestOfLine(&text), "SkipRestOfLine: parseDataCount < 0");
  EXPECT_FATAL(COM_EndParseSession(), "COM_EndParseSession");
  EXPECT_FATAL(for (int i = 0; i <= MAX_PARSE_SESSIONS; i++) COM_BeginParseSession(), "COM_BeginParseSession");

  // Without a session a null text is only the end of the text.
  const char* none = nullptr;
  EXPECT_STREQ(COM_ParseExt(&none, 1), "");
  EXPECT_EQ(none, nullptr);
}

TEST_F(Parse, TypedReaders) {
  const char* p = "42 2.5 word\n7";
  int i = -1;
  float f = -1;
  const char* s = nullptr;
  EXPECT_EQ(COM_ParseInt(&p, &i), 0);
  EXPECT_EQ(i, 42);
  EXPECT_EQ(COM_ParseFloat(&p, &f), 0);
  EXPECT_EQ(f, 2.5f);
  EXPECT_EQ(COM_ParseString(&p, &s), 0);
  EXPECT_STREQ(s, "word");

  // The next value is on another line: an empty token, the value untouched.
  std::string out = CapturePrints([&] { EXPECT_EQ(COM_ParseInt(&p, &i), 1); });
  EXPECT_EQ(i, 42);
  EXPECT_NE(out.find("unexpected EOF in COM_ParseInt"), std::string::npos) << out;
  EXPECT_EQ(COM_ParseInt(&p, &i), 0);
  EXPECT_EQ(i, 7);

  // An empty token is still a string; only the end of the text is not.
  const char* q = "a\nb";
  EXPECT_EQ(COM_ParseString(&q, &s), 0);
  out = CapturePrints([&] { EXPECT_EQ(COM_ParseString(&q, &s), 0); });
  EXPECT_STREQ(s, "");
  EXPECT_EQ(out, "");
  EXPECT_EQ(COM_ParseString(&q, &s), 0);
  EXPECT_STREQ(s, "b");
  out = CapturePrints([&] { EXPECT_EQ(COM_ParseString(&q, &s), 1); });
  EXPECT_NE(out.find("unexpected EOF in COM_ParseString"), std::string::npos) << out;

  const char* r = "";
  out = CapturePrints([&] { EXPECT_EQ(COM_ParseFloat(&r, &f), 1); });
  EXPECT_NE(out.find("unexpected EOF in COM_ParseFloat"), std::string::npos) << out;
  EXPECT_EQ(f, 2.5f);
}

TEST_F(Parse, ParseVec4StopsAtTheFirstMissingValue) {
  const char* p = "1 2 3 4";
  vec4_t v = {0, 0, 0, 0};
  EXPECT_EQ(COM_ParseVec4(&p, &v), 0);
  EXPECT_EQ(v[0], 1.0f);
  EXPECT_EQ(v[3], 4.0f);

  const char* q = "5 6\n7 8";
  vec4_t w = {-1, -1, -1, -1};
  const std::string out = CapturePrints([&] { EXPECT_EQ(COM_ParseVec4(&q, &w), 1); });
  EXPECT_EQ(w[0], 5.0f);
  EXPECT_EQ(w[1], 6.0f);
  EXPECT_EQ(w[2], -1.0f);
  EXPECT_NE(out.find("unexpected EOF in COM_ParseFloat"), std::string::npos) << out;
}

TEST_F(Parse, SkipBracedSection) {
  const char* text = "{ a { b } c } d";
  const char* p = text;
  EXPECT_STREQ(COM_Parse(&p), "{");
  SkipBracedSection(&p);
  EXPECT_EQ(p, text + 13);  // on the blank before d
  EXPECT_STREQ(COM_Parse(&p), "d");

  // Not at an opening brace: one plain token is read, or a whole section that starts next.
  const char* q = "x y z";
  EXPECT_STREQ(COM_Parse(&q), "x");
  SkipBracedSection(&q);
  EXPECT_STREQ(COM_Parse(&q), "z");
  const char* n = "x { y } z";
  EXPECT_STREQ(COM_Parse(&n), "x");
  SkipBracedSection(&n);
  EXPECT_STREQ(COM_Parse(&n), "z");

  // An unclosed section stops at the end of the text.
  const char* r = "{ a { b";
  EXPECT_STREQ(COM_Parse(&r), "{");
  SkipBracedSection(&r);
  EXPECT_EQ(r, nullptr);
}

TEST_F(Parse, SkipRestOfLine) {
  const char* text = "abc def\nghi";
  const char* p = text;
  SkipRestOfLine(&p);
  EXPECT_EQ(p, text + 8);
  EXPECT_EQ(Line(), 2);
  SkipRestOfLine(&p);
  EXPECT_EQ(p, text + 11);  // on the terminating zero, never past it
  EXPECT_EQ(Line(), 2);
  SkipRestOfLine(&p);
  EXPECT_EQ(p, text + 11);
  const char* none = nullptr;
  SkipRestOfLine(&none);
  EXPECT_EQ(none, nullptr);
}

TEST(Compress, RewritesInPlace) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"a  b\n\n c // note\n d /* x */e", "a b\nc\nd e"},
      {"a/*x*/b", "ab"},
      {"x  \"a  b\"  y", "x \"a  b\" y"},
      {"q \"open  end", "q \"open  end"},
      {"a /* unclosed", "a"},
      {"  a", " a"},
      {"a\r\nb\t\tc", "a\nb c"},
      {"", ""},
  };
  for (const auto& c : cases) {
    std::string buf = c.in;
    const int len = COM_Compress(buf.data());
    EXPECT_STREQ(buf.c_str(), c.out) << c.in;
    EXPECT_EQ(len, static_cast<int>(std::strlen(c.out))) << c.in;
  }
  EXPECT_EQ(COM_Compress(nullptr), 0);
}

}  // namespace
