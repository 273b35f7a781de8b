// The group/pair parser: token rules (values to the end of the line, comments, quotes, byte
// order marks), groups and lists, first-match lookups, endings, nesting bounds and text pools.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core.h"

namespace {

// Parses a whole text into a fresh parser; the result and the cursor are kept for checks.
struct Parsed {
  CGenericParser2 parser;
  std::string text;
  // Points into this object's own text, so a Parsed must not be copied or moved: the copy's cursor
  // would still refer to the old string. Parse moves it along and leaves it null once the text is
  // used up.
  const char* cursor = nullptr;
  bool ok = false;

  explicit Parsed(std::string t, bool writeable = false) : text(std::move(t)) {
    cursor = text.c_str();
    // The true asks for a clean parse that drops any earlier tree; writeable ends up on the parsed
    // groups, where GetWriteable reports it.
    ok = parser.Parse(&cursor, true, writeable);
  }
  CGPGroup* Top() { return parser.GetBaseParseGroup(); }
};

// Walks the pair's list in order. A null pair gives an empty vector, so a failed lookup shows as a
// mismatch instead of a crash.
std::vector<std::string> Values(CGPValue* pair) {
  std::vector<std::string> out;
  for (CGPObject* v = pair ? pair->GetList() : nullptr; v; v = v->GetNext()) {
    out.emplace_back(v->GetName());
  }
  return out;
}

// Names come back as spelled in the text, in order and with repeats kept, which FindPair can't
// show because it stops at the first match. The group must not be null.
std::vector<std::string> PairNames(CGPGroup* group) {
  std::vector<std::string> out;
  for (CGPValue* p = group->GetPairs(); p; p = p->GetNext()) out.emplace_back(p->GetName());
  return out;
}

struct ValueCase {
  const char* label;
  std::string text;
  const char* expected;  // top value of the pair "volume"
};

TEST(GroupPairParser, ValueTokenRules) {
  const std::string longValue(1100, 'x');
  // A space before a comment stays in the value, while a tab, a carriage return or a high byte at
  // the end is cut. Quotes let a value hold slashes and line breaks.
  const ValueCase cases[] = {
      {"space before comment is kept", "volume 0.5 // loud\n", "0.5 "},
      {"tab before comment is dropped", "volume 0.5\t// loud\n", "0.5"},
      {"block comment ends the value", "volume 0.5 /* loud */\n", "0.5 "},
      {"value runs to the end of the line", "volume low and slow\nnext 1\n", "low and slow"},
      {"carriage return ends the value", "volume 0.5\r\nnext 1\r\n", "0.5"},
      {"value on a later line", "volume\n\n   0.5\n", "0.5"},
      {"comment between key and value", "volume // the level\n 0.5\n", "0.5"},
      {"quoted value keeps slashes", "volume \"a // b\" trailing\n", "a // b"},
      {"single slashes stay", "volume music/cave/theme.mp3\n", "music/cave/theme.mp3"},
      {"double slash inside cuts", "volume http://example\n", "http:"},
      {"byte order mark is blank", "\xEF\xBB\xBFvolume 0.5\n", "0.5"},
      {"high bytes at the end are trimmed", "volume 0.5\x85\n", "0.5"},
      {"key as the last token", "other 1\nvolume", ""},
      {"empty quoted value", "volume \"\"\n", ""},
      {"unterminated quote runs to the end", "volume \"open\nstill open", "open\nstill open"},
      {"block comment before the key", "/* a\n long // note */ volume 2\n", "2"},
      {"token of 1,024 bytes or more reads as empty", "volume " + longValue + "\n", ""},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.label);
    Parsed p(c.text);
    EXPECT_TRUE(p.ok);
    CGPValue* pair = p.Top()->FindPair("volume");
    ASSERT_NE(pair, nullptr);
    // Stops the test here because building a std::string from null, as the next check would, is
    // undefined. A key without a value in the text still has "" as its top value, not null.
    ASSERT_NE(pair->GetTopValue(), nullptr);
    EXPECT_EQ(std::string(pair->GetTopValue()), c.expected);
  }
}

TEST(GroupPairParser, GroupsListsAndOrder) {
  // A name becomes a group when a brace is all that follows it on the line, or when the brace
  // comes on the next line, as for exit.
  Parsed p(
      "// music data\n"
      "musicfiles\n"
      "{\n"
      "  cave_theme {\n"
      "    entry 5.5\n"
      "    markers [\n"
      "      1.0\n"
      "      2.5\n"
      "      \"3 and a half\"\n"
      "    ]\n"
      "    exit\n"
      "    {\n"
      "      nextfile cave_fight\n"
      "    }\n"
      "  }\n"
      "  cave_fight {\n"
      "  }\n"
      "  inline { }\n"  // "{" ends a line, so this is a pair
      "}\n"
      "levelmusic {\n"
      "  cave explore cave_theme\n"
      "}\n",
      true);
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.cursor, nullptr);  // the text is exhausted

  CGPGroup* top = p.Top();
  EXPECT_STREQ(top->GetName(), "Top Level");
  ASSERT_NE(top->GetSubGroups(), nullptr);
  EXPECT_STREQ(top->GetSubGroups()->GetName(), "musicfiles");
  ASSERT_NE(top->GetSubGroups()->GetNext(), nullptr);
  EXPECT_STREQ(top->GetSubGroups()->GetNext()->GetName(), "levelmusic");
  EXPECT_EQ(top->GetSubGroups()->GetNext()->GetNext(), nullptr);
  EXPECT_EQ(top->GetPairs(), nullptr);

  CGPGroup* files = top->FindSubGroup("MUSICFILES");
  ASSERT_NE(files, nullptr);
  CGPGroup* theme = files->FindSubGroup("Cave_Theme");
  ASSERT_NE(theme, nullptr);
  EXPECT_TRUE(theme->GetWriteable());
  // exit is absent because its brace made it a subgroup, and pairs and subgroups hang in separate
  // chains.
  EXPECT_EQ(PairNames(theme), (std::vector<std::string>{"entry", "markers"}));
  EXPECT_STREQ(theme->FindPair("ENTRY")->GetTopValue(), "5.5");
  CGPValue* markers = theme->FindPair("markers");
  EXPECT_EQ(Values(markers), (std::vector<std::string>{"1.0", "2.5", "3 and a half"}));
  // The top value of a list is its first item, so code that expects a single value still gets one.
  EXPECT_STREQ(markers->GetTopValue(), "1.0");

  CGPGroup* exitGroup = theme->FindSubGroup("exit");
  ASSERT_NE(exitGroup, nullptr);
  EXPECT_EQ(exitGroup->GetParent(), theme);
  EXPECT_STREQ(exitGroup->FindPair("nextfile")->GetTopValue(), "cave_fight");

  CGPGroup* fight = files->FindSubGroup("cave_fight");
  ASSERT_NE(fight, nullptr);
  EXPECT_EQ(fight->GetPairs(), nullptr);
  EXPECT_EQ(fight->GetSubGroups(), nullptr);

  EXPECT_STREQ(files->FindPair("inline")->GetTopValue(), "{ }");
  EXPECT_EQ(files->FindSubGroup("inline"), nullptr);

  CGPValue* cave = top->FindSubGroup("levelmusic")->FindPair("cave");
  EXPECT_STREQ(cave->GetTopValue(), "explore cave_theme");
  EXPECT_EQ(files->FindSubGroup("missing"), nullptr);
  EXPECT_EQ(files->FindPair("cave_theme"), nullptr);  // a group is not a pair
}

TEST(GroupPairParser, RepeatedNamesFindTheFirst) {
  Parsed p(
      "Speed 1\n"
      "speed 2\n"
      "Zone {\n id first\n}\n"
      "ZONE {\n id second\n}\n");
  ASSERT_TRUE(p.ok);
  // Lookups ignore case, so SPEED matches both pairs and the earlier one wins.
  EXPECT_STREQ(p.Top()->FindPair("SPEED")->GetTopValue(), "1");
  EXPECT_STREQ(p.Top()->FindSubGroup("zone")->FindPair("id")->GetTopValue(), "first");
  // The second pair is not merged or dropped: it stays in the chain under its own spelling.
  EXPECT_EQ(PairNames(p.Top()), (std::vector<std::string>{"Speed", "speed"}));
}

struct EndingCase {
  const char* label;
  const char* text;
  bool result;
  std::vector<std::string> topPairs;  // names of the top group's pairs afterwards
};

TEST(GroupPairParser, HowParsesEnd) {
  // Of these rows only the broken lists give false, and even then the list's pair stays in the
  // tree. A stray brace, an empty or over-long name and an open comment also stop the parse early,
  // but count as success, so b is lost without an error.
  const EndingCase cases[] = {
      {"unclosed list fails and keeps what came before", "a 1\nlist [\n x\n y\n", false,
       {"a", "list"}},
      {"empty value inside a list fails", "list [\n x\n \"\"\n ]\nb 2\n", false, {"list"}},
      {"top-level brace ends the parse", "a 1\n}\nb 2\n", true, {"a"}},
      {"empty quoted name ends the body", "a 1\n\"\"\nb 2\n", true, {"a"}},
      {"unterminated comment ends the text", "a 1\n/* open\nb 2\n", true, {"a"}},
      {"over-long name ends the body", nullptr, true, {"a"}},
      {"empty text", "", true, {}},
      {"only blanks and comments", " \t\n// nothing\n/* here */\n", true, {}},
  };
  for (const EndingCase& c : cases) {
    SCOPED_TRACE(c.label);
    // A null text marks the row whose name is built here: 1,024 bytes reach the token limit, so
    // the name reads as empty and ends the body just as "" does.
    const std::string text = c.text ? c.text : "a 1\n" + std::string(1024, 'n') + " 5\nb 2\n";
    Parsed p(text);
    EXPECT_EQ(p.ok, c.result);
    EXPECT_EQ(PairNames(p.Top()), c.topPairs);
  }

  // What follows the top-level brace is left at the cursor.
  Parsed stopped("a 1\n}\nb 2\n");
  ASSERT_NE(stopped.cursor, nullptr);
  // The brace itself is consumed and the cursor stands on the newline after it, not null as when
  // the whole text is used up.
  EXPECT_STREQ(stopped.cursor, "\nb 2\n");
}

TEST(GroupPairParser, UnclosedGroupKeepsItsItems) {
  // The end of the text closes both open groups without an error, unlike an open list, which
  // fails.
  Parsed p("outer {\n a 1\n inner {\n b 2\n");
  EXPECT_TRUE(p.ok);
  CGPGroup* outer = p.Top()->FindSubGroup("outer");
  ASSERT_NE(outer, nullptr);
  EXPECT_STREQ(outer->FindPair("a")->GetTopValue(), "1");
  ASSERT_NE(outer->FindSubGroup("inner"), nullptr);
  EXPECT_STREQ(outer->FindSubGroup("inner")->FindPair("b")->GetTopValue(), "2");
}

// Builds depth groups, each named g and holding the next, with the pair leaf in the innermost.
// Nested(2) gives "g {", "g {", "leaf 1", "}", "}", one to a line.
std::string Nested(int depth) {
  std::string text;
  for (int i = 0; i < depth; i++) text += "g {\n";
  text += "leaf 1\n";
  for (int i = 0; i < depth; i++) text += "}\n";
  return text;
}

TEST(GroupPairParser, NestingIsBounded) {
  {
    Parsed p(Nested(GP_MAX_DEPTH));
    EXPECT_TRUE(p.ok);
    CGPGroup* g = p.Top();
    // Takes one step down per level; the test on g ends the walk at a missing level so that the
    // check below reports it instead of a null call.
    for (int i = 0; i < GP_MAX_DEPTH && g; i++) g = g->FindSubGroup("g");
    ASSERT_NE(g, nullptr);
    EXPECT_STREQ(g->FindPair("leaf")->GetTopValue(), "1");
  }
  {
    Parsed p(Nested(GP_MAX_DEPTH + 1));
    EXPECT_FALSE(p.ok);
  }
  {
    // Far deeper than any stack would take without the bound.
    std::string text;
    // The groups are left open on purpose: open groups alone still parse as true, so a false
    // result here comes from the depth bound.
    for (int i = 0; i < 200000; i++) text += "g {\n";
    Parsed p(text);
    EXPECT_FALSE(p.ok);
  }
}

TEST(GroupPairParser, LargeTextsSpreadOverPoolsThatAreAllFreed) {
  // Other live parsers may hold memory under this tag, so the checks compare against this starting
  // figure, not zero.
  const int before = Z_MemSize(TAG_GP2);
  std::string text;
  for (int i = 0; i < 1000; i++) {
    text += "key" + std::to_string(i) + " value_" + std::to_string(i) + "_with_some_padding\n";
  }
  // Guards the pool check below: a shorter text could fit in fewer than three pools if
  // GP_TEXT_POOL_SIZE were raised.
  ASSERT_GT(text.size(), 3u * GP_TEXT_POOL_SIZE);
  {
    Parsed p(text);
    ASSERT_TRUE(p.ok);
    EXPECT_GE(Z_MemSize(TAG_GP2) - before, 3 * GP_TEXT_POOL_SIZE);
    // The first, a middle and the last key, so that texts from early and late pools are both read
    // back.
    for (int i : {0, 499, 999}) {
      CGPValue* pair = p.Top()->FindPair(("KEY" + std::to_string(i)).c_str());
      ASSERT_NE(pair, nullptr);
      EXPECT_EQ(std::string(pair->GetTopValue()),
                "value_" + std::to_string(i) + "_with_some_padding");
    }

    // A clean re-parse drops the old tree and its pools; a plain one adds to the tree.
    std::string small = "fresh 1\n";
    const char* cursor = small.c_str();
    ASSERT_TRUE(p.parser.Parse(&cursor, true, false));
    // Equality holds only if the tag is charged for the pool's text bytes alone, not for pool
    // objects or tree nodes.
    EXPECT_EQ(Z_MemSize(TAG_GP2) - before, GP_TEXT_POOL_SIZE);
    EXPECT_EQ(p.Top()->FindPair("key0"), nullptr);
    std::string more = "again 2\n";
    // The first parse moved the cursor, so it must be set again before each call.
    cursor = more.c_str();
    ASSERT_TRUE(p.parser.Parse(&cursor, false, false));
    EXPECT_EQ(PairNames(p.Top()), (std::vector<std::string>{"fresh", "again"}));
  }
  // Leaving the block destroyed the parser, which has to give back its last pool.
  EXPECT_EQ(Z_MemSize(TAG_GP2), before);
}

TEST(GroupPairParser, TextPoolAllocation) {
  const int before = Z_MemSize(TAG_GP2);
  {
    CTextPool* first = new CTextPool(16);
    CTextPool* current = first;
    char* a = current->AllocText("fourteen chars", true, &current);  // 15 bytes: fits
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a, "fourteen chars");
    EXPECT_EQ(first->GetUsed(), 15);
    // With no pointer to the current pool the call can't add a new one, so a full pool gives null.
    EXPECT_EQ(current->AllocText("x", true, nullptr), nullptr);  // 15 + 2 is not below 16

    char* b = current->AllocText("x", true, &current);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b, "x");
    EXPECT_NE(current, first);
    EXPECT_EQ(first->GetNext(), current);
    EXPECT_STREQ(a, "fourteen chars");  // earlier texts stay put

    // A full pool in the middle of a chain gets its new pool linked right after it.
    CTextPool* last = current;
    current = first;
    // first is still full (15 + 2 = 17), so a new pool is made even though last has room: only the
    // current pool is tried, not those after it.
    char* c = current->AllocText("y", true, &current);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(first->GetNext(), current);
    EXPECT_EQ(current->GetNext(), last);

    // Sixteen characters and their terminator need 17 bytes, more than a whole 16-byte pool, so
    // another pool would not help and the result is null.
    EXPECT_EQ(current->AllocText(std::string(16, 'z').c_str(), true, &current), nullptr);
    // Must start from the head: it frees along the next links, so starting from current would leak
    // first.
    CleanTextPool(first);
  }
  EXPECT_EQ(Z_MemSize(TAG_GP2), before);

  {
    CTextPool* pool = new CTextPool();
    CGPGroup group("built");
    CGPValue* pair = group.AddPair("key", "value", &pool);
    ASSERT_NE(pair, nullptr);
    EXPECT_STREQ(pair->GetTopValue(), "value");
    // A null value makes a pair with no list at all, so its top value is null, unlike a bare key
    // in parsed text, which gives "".
    CGPValue* empty = group.AddPair("bare", nullptr, &pool);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetTopValue(), nullptr);
    EXPECT_EQ(group.FindPair("BARE"), empty);
    // The group does not own the pool its texts were put in, so the test frees it.
    CleanTextPool(pool);
  }
}

}  // namespace
