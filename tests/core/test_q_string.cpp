// Bounded strings and signed case folding, formatted printing, file names, info strings,
// the small conversions and byte order of shared/q_string.h.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "core/core.h"
#include "platform/platform.h"
#include "support/expect_fatal.h"
#include "support/errors.h"
#include "support/console_state.h"

namespace {

// Pins down the exact results of the string helpers: comparing, copying and appending within a
// size, formatting, file names, info strings, number parsing and byte order. Most tests walk a
// table of inputs and expected results, and this row type serves both comparison tests. Three
// kinds of failure are told apart: a printed warning is captured and searched for its text, a drop
// error is caught and its code compared, and a fatal error is matched by message in a death test.
// Buffers are often filled or sized on purpose so that a write one byte too far, or one too few,
// changes the result.
struct CompareCase {
  const char* s1;
  const char* s2;
  int n;
  int expected;
};

TEST(QString, StricmpnFoldsToUpperAndComparesSigned) {
  // The result is exactly -1, 0 or 1, and a null string sorts before a real one. Folding to lower
  // case instead would put "a" (0x61) above "_" (0x5F) and reverse those two rows.
  const CompareCase cases[] = {
      {"abc", "ABD", 2, 0},
      {"abc", "ABD", 3, -1},
      {"_", "a", 1, 1},  // "a" folds to "A", which is below "_"
      {"a", "_", 1, -1},
      {"\xE9", "a", 1, -1},  // bytes of 128 and more sort first
      {"a", "\xE9", 1, 1},
      {nullptr, nullptr, 5, 0},
      {nullptr, "x", 5, -1},
      {"x", nullptr, 5, 1},
      {"abc", "xyz", 0, 0},
      {"HeLLo", "hello", 99999, 0},
      {"abc", "abcd", 10, -1},
      {"abcd", "abc", 10, 1},
      {"a\0x", "a\0y", 5, 0},  // stops after a common terminating zero
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Y_stricmpn(c.s1, c.s2, c.n), c.expected)
        << (c.s1 ? c.s1 : "(null)") << " vs " << (c.s2 ? c.s2 : "(null)") << " n=" << c.n;
  }
  EXPECT_EQ(Y_stricmp("Name", "nAME"), 0);
  EXPECT_EQ(Y_stricmp("name_", "nameA"), 1);
}

TEST(QString, StrncmpIsCaseSensitiveAndSigned) {
  // As a signed char the byte 0xE9 is -23, so it sorts below "a" at 97. The last row asks for 9
  // characters of 5-byte arrays, so the comparison has to end at the zero both share.
  const CompareCase cases[] = {
      {"abc", "abd", 3, -1}, {"abc", "abd", 2, 0}, {"b", "a", 1, 1},      {"abc", "ABC", 3, 1},
      {"\xE9", "a", 1, -1},  {"x", "y", 0, 0},     {"ab\0c", "ab\0d", 9, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Y_strncmp(c.s1, c.s2, c.n), c.expected) << c.s1 << " vs " << c.s2;
}

TEST(QString, StrncpyzCutsAndZeroFills) {
  char dest[8];
  Y_strncpyz(dest, "abcdefghij", sizeof(dest));
  EXPECT_STREQ(dest, "abcdefg");

  // Filling with X first shows that the whole rest of the buffer is zeroed, not just the one byte
  // after the text.
  std::memset(dest, 'X', sizeof(dest));
  Y_strncpyz(dest, "ab", sizeof(dest));
  for (int i = 2; i < 8; i++) EXPECT_EQ(dest[i], '\0') << i;

  // With the last argument set, text that does not fit is a fatal error instead of being cut.
  // Seven characters and the zero take exactly 8 bytes, so this one passes.
  Y_strncpyz(dest, "abcdefg", sizeof(dest), 1);  // exactly fits
  EXPECT_STREQ(dest, "abcdefg");

  char overlap[8] = "abcdef";
  Y_strncpyz(overlap, overlap + 2, sizeof(overlap));  // moving a tail down within one buffer
  EXPECT_STREQ(overlap, "cdef");

  // A size of 1 leaves room for the terminator only.
  char one[1] = {'X'};
  Y_strncpyz(one, "abc", 1);
  EXPECT_EQ(one[0], '\0');
}

// Googletest runs suites whose names end in DeathTest before the others, so these checks start
// their child processes early.
TEST(QStringDeathTest, StrncpyzFatalErrors) {
  char dest[8];
  EXPECT_FATAL(Y_strncpyz(nullptr, "a", 8), "Y_strncpyz: NULL dest");
  EXPECT_FATAL(Y_strncpyz(dest, nullptr, 8), "Y_strncpyz: NULL src");
  EXPECT_FATAL(Y_strncpyz(dest, "a", 0), "Y_strncpyz: destsize < 1");
  EXPECT_FATAL(Y_strncpyz(dest, "abcdefgh", 8, 1),
               "String dest buffer too small to hold string \"abcdefgh\" 9 > 8");
}

TEST(QString, StrcatAppendsUpToTheExactSize) {
  // 3 + 4 characters and the zero fill all 8 bytes. One more character is fatal, as the death test
  // below shows with "defgh".
  char dest[8] = "abc";
  Y_strcat(dest, sizeof(dest), "defg");
  EXPECT_STREQ(dest, "abcdefg");
}

TEST(QStringDeathTest, StrcatFatalErrors) {
  char full[8] = "abc";
  EXPECT_FATAL(Y_strcat(full, sizeof(full), "defgh"),
               "Y_strcat: cannot append \"defgh\" to \"abc\"");
  // No terminator within the given size counts as already overflowed, so even appending empty text
  // is fatal.
  char unterminated[4] = {'x', 'x', 'x', 'x'};
  EXPECT_FATAL(Y_strcat(unterminated, sizeof(unterminated), ""),
               "Y_strcat: already overflowed");
}

TEST(QString, SprintfReturnsNeededLengthAndWarnsWhenCut) {
  char buf[16];
  std::string out = CapturePrints([&] { EXPECT_EQ(Com_sprintf(buf, sizeof(buf), "%d-%s", 42, "x"), 4); });
  EXPECT_STREQ(buf, "42-x");
  EXPECT_EQ(out, "");

  char small[4];
  // The return value is the full length without the zero, 10, even though only 3 characters were
  // stored. The warning counts the zero and so asks for 11 bytes.
  out = CapturePrints([&] { EXPECT_EQ(Com_sprintf(small, sizeof(small), "%s", "abcdefghij"), 10); });
  EXPECT_STREQ(small, "abc");
  EXPECT_NE(out.find("Com_sprintf: Output length 4 too short, require 11 bytes."), std::string::npos) << out;
}

TEST(QString, VaRotatesFourBuffers) {
  char* p[5];
  // Four buffers are used in turn, so the fifth call overwrites the first result. A caller must
  // copy a result it needs beyond the next three calls.
  for (int i = 0; i < 5; i++) {
    p[i] = va("call %d", i);
    if (i < 4) {
      EXPECT_STREQ(p[i], ("call " + std::to_string(i)).c_str());
    }
  }
  EXPECT_EQ(p[4], p[0]);
  EXPECT_STREQ(p[0], "call 4");
  EXPECT_STREQ(p[1], "call 1");  // the other three still hold their results
  EXPECT_STREQ(p[3], "call 3");
  EXPECT_NE(p[0], p[1]);
  EXPECT_NE(p[1], p[2]);
  EXPECT_NE(p[2], p[3]);

  const std::string big(40000, 'z');
  // Longer output is cut at 31999 characters, here from 40000.
  EXPECT_EQ(std::strlen(va("%s", big.c_str())), 31999u);
}

TEST(QString, TruncateLongString) {
  char dest[64];
  const std::string s64(64, 'q');
  // 64 characters and a zero are one byte too many, and the text is simply cut to 63 without an
  // ellipsis.
  Com_TruncateLongString(dest, s64.c_str());
  EXPECT_EQ(std::string(dest), std::string(63, 'q'));

  std::string s100;
  for (int i = 0; i < 100; i++) s100 += static_cast<char>('A' + i % 26);
  Com_TruncateLongString(dest, s100.c_str());
  // A longer text keeps its start and its end: the first 28 characters, 5 for " ... " and the last
  // 29 make 62.
  EXPECT_EQ(std::string(dest), s100.substr(0, 28) + " ... " + s100.substr(71));
  EXPECT_EQ(std::strlen(dest), 62u);
}

TEST(QString, StripColorRepeatsUntilStable) {
  // Removing a code can bring a new one together: in "^^11" taking out the inner "^1" leaves
  // another "^1", which must go too. A caret at the end or before the letter a is not a code and
  // stays.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"^1red^7white", "redwhite"}, {"^^11", ""}, {"^^^111", ""},
      {"a^", "a^"},                 {"^a^", "^a^"}, {"no codes", "no codes"},
  };
  for (const auto& c : cases) {
    char buf[32];
    Y_strncpyz(buf, c.in, sizeof(buf));
    Y_StripColor(buf);
    EXPECT_STREQ(buf, c.out) << c.in;
  }
}

TEST(QString, StristrCaseAndCaseChange) {
  const char* s = "Hello World";
  EXPECT_EQ(Y_stristr(s, "WORLD"), s + 6);
  EXPECT_EQ(Y_stristr(s, ""), s);
  EXPECT_EQ(Y_stristr("abc", "abcd"), nullptr);
  // The first "a" begins a match that fails at the second letter. The search must retry from the
  // next character, not from where the match broke off.
  const char* aab = "aab";
  EXPECT_EQ(Y_stristr(aab, "AB"), aab + 1);

  // Both case functions change the text in place and return their argument, so this has to be a
  // writable array. Digits and the underscore stay as they are.
  char text[] = "AbC1_z";
  EXPECT_EQ(Y_strlwr(text), text);
  EXPECT_STREQ(text, "abc1_z");
  EXPECT_STREQ(Y_strupr(text), "ABC1_Z");
}

TEST(QPath, SkipPathAndExtensions) {
  // Only a dot after the last slash starts an extension, so "dir.d/file" has none, and of several
  // dots the last one counts. "name." has an empty extension, but stripping still removes its dot.
  const struct {
    const char* name;
    const char* skipPath;
    const char* extension;
    const char* stripped;
  } cases[] = {
      {"maps/a.bsp", "a.bsp", "bsp", "maps/a"},
      {"dir.d/file", "file", "", "dir.d/file"},
      {"file", "file", "", "file"},
      {"a/b.tar.gz", "b.tar.gz", "gz", "a/b.tar"},
      {"name.", "name.", "", "name"},
      {"trailing/", "", "", "trailing/"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(COM_SkipPath(c.name), c.skipPath) << c.name;
    EXPECT_STREQ(COM_GetExtension(c.name), c.extension) << c.name;
    char out[64];
    COM_StripExtension(c.name, out, sizeof(out));
    EXPECT_STREQ(out, c.stripped) << c.name;
  }

  char same[] = "models/x.md3";
  // Input and output may be the same buffer.
  COM_StripExtension(same, same, sizeof(same));
  EXPECT_STREQ(same, "models/x");
  char small[4];
  // The result is also cut to the output size: 3 characters and the zero.
  COM_StripExtension("abcdef.txt", small, sizeof(small));
  EXPECT_STREQ(small, "abc");
}

TEST(QPath, DefaultAndCompareExtension) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"cfg/x", "cfg/x.cfg"},
      {"x.txt", "x.txt"},
      {"dir.d/x", "dir.d/x.cfg"},
      {"name.", "name."},  // a trailing dot is an extension: never "name..cfg"
  };
  for (const auto& c : cases) {
    char buf[MAX_QPATH];
    Y_strncpyz(buf, c.in, sizeof(buf));
    COM_DefaultExtension(buf, sizeof(buf), ".cfg");
    EXPECT_STREQ(buf, c.out) << c.in;
    // The checked form gives the same name in exactly its room, and refuses one byte less
    // without writing anything.
    const int whole = static_cast<int>(strlen(c.out)) + 1;
    char checked[MAX_QPATH] = "untouched";
    // The room needed includes the zero: "cfg/x.cfg" takes 10 bytes, so 9 is refused. The filled
    // buffer shows that a refusal writes nothing.
    EXPECT_FALSE(COM_NameWithExtension(c.in, ".cfg", checked, whole - 1)) << c.in;
    EXPECT_STREQ(checked, "untouched");
    EXPECT_TRUE(COM_NameWithExtension(c.in, ".cfg", checked, whole)) << c.in;
    EXPECT_STREQ(checked, c.out);
  }
  // The extension has to be the very end of the name, with case ignored. A name shorter than the
  // extension does not match, while one made of nothing else does.
  EXPECT_EQ(COM_CompareExtension("a.CFG", ".cfg"), 1);
  EXPECT_EQ(COM_CompareExtension("cfg", ".cfg"), 0);
  EXPECT_EQ(COM_CompareExtension("a.cfgx", ".cfg"), 0);
  EXPECT_EQ(COM_CompareExtension(".cfg", ".cfg"), 1);
}

TEST(QPathDeathTest, PathErrors) {
  char out[8];
  // The size and null checks are those of Y_strncpyz, which is why its name appears in the
  // message.
  EXPECT_FATAL(COM_StripExtension("a.b", nullptr, 8), "Y_strncpyz: NULL dest");
  EXPECT_FATAL(COM_StripExtension("a.b", out, 0), "Y_strncpyz: destsize < 1");
  char full[8] = "abcdef";
  // 6 + 4 characters and the zero need 11 bytes. Where COM_NameWithExtension returns false for
  // lack of room, this function ends in a fatal error.
  EXPECT_FATAL(COM_DefaultExtension(full, sizeof(full), ".cfg"),
               "Y_strcat: cannot append");
}

TEST(QInfo, SetPutsNewPairFirstAndRemovesOnlyTheExactKey) {
  char info[MAX_INFO_STRING] = "\\name\\a";
  // Removal compares keys with case, so "name" survives next to "Name". Lookup ignores case and
  // takes the first match, so the pair just put in front is the one found.
  Info_SetValueForKey(info, "Name", "b");
  EXPECT_STREQ(info, "\\Name\\b\\name\\a");
  EXPECT_STREQ(Info_ValueForKey(info, "name"), "b");

  Y_strncpyz(info, "\\a\\1\\b\\2", sizeof(info));
  // Replacing a value removes the old pair and puts the new one in front, which changes the order
  // of the pairs.
  Info_SetValueForKey(info, "b", "3");
  EXPECT_STREQ(info, "\\b\\3\\a\\1");
  // An empty value deletes the key.
  Info_SetValueForKey(info, "b", "");
  EXPECT_STREQ(info, "\\a\\1");
  Info_SetValueForKey(info, "a", "");
  EXPECT_STREQ(info, "");
  Info_SetValueForKey(info, "k", "v");
  EXPECT_STREQ(info, "\\k\\v");
}

TEST(QInfo, RefusesSeparatorsAndOverlongResults) {
  char info[MAX_INFO_STRING] = "\\a\\1";
  // The check comes before the old pair is removed, so a refused call leaves the string exactly as
  // it was.
  const struct {
    const char* key;
    const char* value;
    const char* message;
  } refused[] = {
      {"k", "v;x", "Can't use keys or values with a ';': k = v;x"},
      {"k\\x", "v", "Can't use keys or values with a '\\': k\\x = v"},
      {"k", "say \"hi\"", "Can't use keys or values with a '\"'"},
      {"a", "x;y", "Can't use keys or values with a ';'"},  // an existing key stays too
  };
  for (const auto& r : refused) {
    const std::string out = CapturePrints([&] { Info_SetValueForKey(info, r.key, r.value); });
    EXPECT_STREQ(info, "\\a\\1");
    EXPECT_NE(out.find(r.message), std::string::npos) << out;
  }

  // "\k\" plus the value: room for exactly 1,023 characters in all.
  const std::string filler = "\\f\\" + std::string(1000, 'x');
  // The filler is 3 + 1000 = 1003 characters and "\k\" adds 3. A value of 17 makes exactly 1023
  // and is stored, and one of 18 would make 1024 and is refused.
  for (const int valueLen : {1023 - 1003 - 3, 1023 - 1003 - 2}) {
    Y_strncpyz(info, filler.c_str(), sizeof(info));
    const std::string value(static_cast<size_t>(valueLen), 'v');
    const std::string out = CapturePrints([&] { Info_SetValueForKey(info, "k", value.c_str()); });
    if (valueLen == 1023 - 1003 - 3) {
      EXPECT_EQ(std::strlen(info), 1023u);
      EXPECT_STREQ(Info_ValueForKey(info, "k"), value.c_str());
    } else {
      EXPECT_STREQ(info, filler.c_str());
      EXPECT_NE(out.find("Info string length exceeded"), std::string::npos) << out;
    }
  }

  // A pair too long for the format buffer is refused whole, never stored cut short.
  info[0] = '\0';
  const std::string huge(2000, 'v');
  const std::string out = CapturePrints([&] { Info_SetValueForKey(info, "k", huge.c_str()); });
  EXPECT_STREQ(info, "");
  EXPECT_NE(out.find("Info string length exceeded"), std::string::npos) << out;
}

TEST(QInfo, ValueForKey) {
  const char* info = "\\a\\1\\Bee\\2\\c";
  EXPECT_STREQ(Info_ValueForKey(info, "A"), "1");
  EXPECT_STREQ(Info_ValueForKey(info, "bee"), "2");
  EXPECT_STREQ(Info_ValueForKey(info, "c"), "");  // a key without a value
  EXPECT_STREQ(Info_ValueForKey(info, "missing"), "");
  EXPECT_STREQ(Info_ValueForKey(nullptr, "a"), "");
  EXPECT_STREQ(Info_ValueForKey(info, nullptr), "");
  EXPECT_STREQ(Info_ValueForKey("a\\1", "a"), "1");  // no leading backslash

  // Results live in two buffers used in turn, which allows two lookups in one expression.
  const char* v1 = Info_ValueForKey(info, "a");
  const char* v2 = Info_ValueForKey(info, "bee");
  EXPECT_STREQ(v1, "1");  // two results stay valid at once
  EXPECT_STREQ(v2, "2");
  // The result is dropped on purpose: the call is made only to overwrite the buffer that v1 points
  // to.
  Info_ValueForKey(info, "bee");
  EXPECT_STREQ(v1, "2");  // the third call reuses the first buffer
}

TEST(QInfo, OversizeStringsAreDropErrors) {
  // 3 + 1021 characters make 1024, the shortest length that raises the error.
  std::string big = "\\k\\" + std::string(1021, 'x');
  ASSERT_EQ(big.size(), 1024u);
  EXPECT_EQ(CatchComError([&] { Info_ValueForKey(big.c_str(), "k"); }), ERR_DROP);
  // The buffer is larger than the info limit so that the copy does not cut the string short of the
  // length being tested.
  char info[2048];
  Y_strncpyz(info, big.c_str(), sizeof(info));
  EXPECT_EQ(CatchComError([&] { Info_SetValueForKey(info, "a", "b"); }), ERR_DROP);
  big.pop_back();
  // One character less, 1023, is accepted. CatchComError gives -1 when no error was raised.
  EXPECT_EQ(CatchComError([&] { Info_ValueForKey(big.c_str(), "k"); }), -1);
}

TEST(QInfo, NextPairWalksAndCutsToBufferSizes) {
  const char* cursor = "\\a\\1\\bb\\22";
  char key[16], value[16];
  // Each call moves the cursor to the backslash of the next pair, or to the final zero after the
  // last one. That zero is how a loop over the pairs knows to stop.
  Info_NextPair(&cursor, key, sizeof(key), value, sizeof(value));
  EXPECT_STREQ(key, "a");
  EXPECT_STREQ(value, "1");
  EXPECT_STREQ(cursor, "\\bb\\22");
  Info_NextPair(&cursor, key, sizeof(key), value, sizeof(value));
  EXPECT_STREQ(key, "bb");
  EXPECT_STREQ(value, "22");
  EXPECT_EQ(*cursor, '\0');

  const char* lonely = "\\lonely";
  Info_NextPair(&lonely, key, sizeof(key), value, sizeof(value));
  EXPECT_STREQ(key, "lonely");
  EXPECT_STREQ(value, "");
  EXPECT_EQ(*lonely, '\0');

  const char* longPair = "\\abcdef\\123456\\next\\x";
  char k3[3], v4[4];
  // Key and value are cut to 2 and 3 characters to fit their buffers. The cursor still passes the
  // whole pair, so the next call starts cleanly at "\next".
  Info_NextPair(&longPair, k3, sizeof(k3), v4, sizeof(v4));
  EXPECT_STREQ(k3, "ab");
  EXPECT_STREQ(v4, "123");
  EXPECT_STREQ(longPair, "\\next\\x");
}

TEST(QString, HexNumberAndIntegralChecks) {
  // The prefix must be "0x" with a small x, and a missing prefix, a bad digit or null gives -1.
  // Digits beyond eight push the first ones out: 0x123456789 keeps 0x23456789.
  const struct {
    const char* text;
    int value;
  } hex[] = {
      {"0x", 0},   {"0xFF", 255},         {"0xff", 255}, {"0X1", -1},
      {"0x1g", -1}, {nullptr, -1},        {"12", -1},    {"0x80000000", std::numeric_limits<int>::min()},
      {"0x123456789", 0x23456789},  // wraps in 32 bits
  };
  for (const auto& h : hex) EXPECT_EQ(Com_HexStrToInt(h.text), h.value) << (h.text ? h.text : "(null)");

  // The whole text has to be a finite number: "12abc" fails on what is left over, "1e999" on
  // overflow, and infinities and NaNs are refused however they are spelled.
  const struct {
    const char* text;
    int isNumber;
  } numbers[] = {{"", 0}, {"1.5", 1}, {"-3", 1}, {"12abc", 0}, {"1e999", 0}, {"inf", 0}, {"0x10", 1},
                 {"nan", 0},  {"-nan", 0}, {"NAN(1)", 0}, {"-inf", 0}, {"-infinity", 0}};
  for (const auto& n : numbers) EXPECT_EQ(Y_isanumber(n.text), n.isNumber) << n.text;

  EXPECT_EQ(Y_isintegral(3.0f), 1);
  EXPECT_EQ(Y_isintegral(-2.0f), 1);
  EXPECT_EQ(Y_isintegral(3.5f), 0);
  // 1e20 is a whole number but lies outside the int range, so it does not count as integral.
  EXPECT_EQ(Y_isintegral(1e20f), 0);
  EXPECT_EQ(Y_isintegral(std::nanf("")), 0);

  // The bounds come first and the value last.
  EXPECT_EQ(Com_Clamp(0, 10, -1), 0);
  EXPECT_EQ(Com_Clamp(0, 10, 11), 10);
  EXPECT_EQ(Com_Clamp(0, 10, 5.5f), 5.5f);
}

TEST(QString, AnIntegerBeyondTheIntRangeSaturates) {
  // Values one past either end of the int range stop at that end instead of wrapping. Text without
  // a number, and null, give 0.
  const struct {
    const char* text;
    int value;
  } ints[] = {{"12", 12},
              {"-2147483648", std::numeric_limits<int>::min()},
              {"-2147483649", std::numeric_limits<int>::min()},
              {"2147483648", std::numeric_limits<int>::max()},
              {"99999999999999999999999", std::numeric_limits<int>::max()},
              {"-99999999999999999999999", std::numeric_limits<int>::min()},
              {"abc", 0},
              {nullptr, 0}};
  for (const auto& i : ints) EXPECT_EQ(Y_atoiClamped(i.text), i.value) << (i.text ? i.text : "(null)");
}

TEST(QString, GetIDForStringStopsAtEmptyName) {
  // An empty name ends the search just as a null one does, so "gamma" behind it is never reached
  // and gives -1.
  const stringID_table_t table[] = {{"alpha", 1}, {"Beta", 2}, {"", 0}, {"gamma", 3}, {nullptr, 0}};
  EXPECT_EQ(GetIDForString(table, "BETA"), 2);
  EXPECT_EQ(GetIDForString(table, "alpha"), 1);
  EXPECT_EQ(GetIDForString(table, "gamma"), -1);
  EXPECT_EQ(GetIDForString(table, nullptr), -1);
}

TEST(QString, SkipCharsetAndTokens) {
  char blanks[] = " \t";
  char text[] = "  \tabc";
  EXPECT_STREQ(Com_SkipCharset(text, blanks), "abc");
  EXPECT_EQ(Com_SkipCharset(nullptr, blanks), nullptr);

  char sep[] = " ";
  char words[] = "a b  c";
  // A run of separators ends one token, however long it is: skipping "a" and "b" passes both
  // blanks and lands on "c".
  EXPECT_STREQ(Com_SkipTokens(words, 2, sep), "c");
  EXPECT_STREQ(Com_SkipTokens(words, 1, sep), "b  c");
  // When there are fewer tokens than asked for, the original pointer comes back, not the end of
  // the text.
  EXPECT_EQ(Com_SkipTokens(words, 3, sep), words);  // the text ends first
  EXPECT_EQ(Com_SkipTokens(words, 0, sep), words);
  char leading[] = " a b";
  EXPECT_STREQ(Com_SkipTokens(leading, 1, sep), "a b");  // the leading run ends an empty token
}

TEST(QString, ByteOrder) {
  EXPECT_EQ(ShortSwap(0x1234), 0x3412);
  EXPECT_EQ(ShortSwap(static_cast<short>(0x80FF)), static_cast<short>(0xFF80));
  EXPECT_EQ(LongSwap(0x12345678), 0x78563412);
  EXPECT_EQ(LongSwap(static_cast<int>(0xFF000001u)), static_cast<int>(0x010000FFu));

  const float one = 1.0f;  // 0x3F800000
  const float swapped = FloatSwap(&one);
  uint32_t bits;
  // The swapped bits are compared as an integer, since as a float they are no longer a meaningful
  // number. Copying the bytes reads them without an aliasing cast.
  std::memcpy(&bits, &swapped, sizeof(bits));
  EXPECT_EQ(bits, 0x0000803Fu);

  // File data is little-endian: reading its bytes through the Little* helpers gives the value.
  const unsigned char fileLong[4] = {0x78, 0x56, 0x34, 0x12};
  const unsigned char fileShort[2] = {0x34, 0x12};
  const unsigned char fileFloat[4] = {0x00, 0x00, 0x80, 0x3F};
  int l;
  short s;
  float f;
  // Copying raw bytes leaves the value in the machine's own order, as reading a file would. The
  // helpers then have to give the same value on either kind of machine.
  std::memcpy(&l, fileLong, 4);
  std::memcpy(&s, fileShort, 2);
  std::memcpy(&f, fileFloat, 4);
  EXPECT_EQ(LittleLong(l), 0x12345678);
  EXPECT_EQ(LittleShort(s), 0x1234);
  EXPECT_EQ(LittleFloat(f), 1.0f);
}

}  // namespace
