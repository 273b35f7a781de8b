// The string package: files under strings/<language>/ (loose and in an archive) with their
// ".ste" companions, keys and case, line and text rules, translations, errors naming the file,
// the language list and switching languages while running.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/cmd.h"
#include "core/common.h"
#include "core/core.h"
#include "core/cvar.h"
#include "platform/platform.h"
#include "support/errors.h"
#include "support/temp_tree.h"
#include "support/zip_writer.h"

namespace {

// A whole file: the version line, the given body and the end marker.
std::string Package(const std::string& body) {
  // The body is spliced in as it stands, so it has to end in a newline. Without one ENDMARKER
  // would be glued to the body's last text line and would not stand at a line start.
  return "VERSION 1\nCONFIG W:\\bin\\striped.cfg\nFILENOTES \"\"\n" + body + "ENDMARKER\n";
}

// Gives a test its own file tree, with the game directory in "base" and the home beside it. A test
// writes its files first, then calls Start, which mounts the tree and loads one language; Load
// then switches language directly and reports a drop as a value instead of ending the test.
class StringPackageTest : public ::testing::Test {
 protected:
  TempTree tree;

  void SetUp() override {
    // Captured output is what the tests on warnings and on the build script read back with
    // Sys_TakeCapturedOutput.
    Sys_CaptureOutput(true);
    tree.Mkdir("home");
    tree.Mkdir("base");
    // The base path is the tree's root and not its "base" directory, because FS_Startup is given
    // "base" as the game directory below it.
    Cvar_Set("fs_basepath", tree.Root().c_str());
    Cvar_Set("fs_homepath", tree.Path("home").c_str());
  }
  void TearDown() override {
    // The package goes down before the file system it reads from. The cvars are shared by the
    // whole process, so they are put back here, or a test that ends in French or with se_debug on
    // would change the next one.
    SE_ShutDown();
    if (FS_Initialized()) FS_Shutdown();
    Cvar_Set("se_language", "english");
    Cvar_Set("se_debug", "0");
    Cvar_Set("sp_leet", "0");
    Sys_CaptureOutput(false);
  }

  // The path is relative to the game directory, so "strings/english/menus.str" here is the same
  // name that the error messages use.
  void Write(const std::string& rel, const std::string& text) { tree.Write("base/" + rel, text); }
  // A second mount in one test needs the old one shut down first. Archives must be on disk before
  // this call, while loose files may still be written after it, as the test of bad files does.
  void Mount() {
    if (FS_Initialized()) FS_Shutdown();
    FS_Startup("base");
  }
  // Mounts the tree and starts the package in the given language.
  void Start(const char* language = "english") {
    // SE_Init loads the language that se_language names at that moment, so the files must be
    // mounted and the cvar set before it.
    Mount();
    Cvar_Set("se_language", language);
    SE_Init();
  }
  // The level a language load raised (-1 for none); the message is in com_errorMessage.
  int Load(const char* language) {
    return CatchComError([&] { SE_LoadLanguage(language, qtrue); });
  }
  // The inner error keeps its own trailing newline if it has one. "Unexpected version number 2,
  // expecting 1!\n" therefore puts the closing quote on a line of its own, while the truncation
  // message has the quote right behind it.
  static std::string LoadFailure(const std::string& path, const std::string& error) {
    return "SE_Load(): Couldn't load \"" + path + "\"!\n\nError: \"" + error + "\"\n";
  }
  // The copy makes EXPECT_EQ compare characters and not pointers. A missing key gives "", so this
  // can't tell a missing entry from an empty text; tests that need the difference look at
  // m_StringEntries.
  std::string Get(const char* key) { return SE_GetString(key); }
};

// A key is the file's name without its extension, an underscore and the reference: DONE in
// menus.str is found as MENUS_DONE.
TEST_F(StringPackageTest, LooksUpEnglishTextsByKeyInAnyCase) {
  // The long reference has 249 characters, which with the 6 of "MENUS_" makes a key of exactly
  // 255, the longest that a lookup can still match.
  Write("strings/english/menus.str", Package(
      "REFERENCE DONE\n"
      "LANG_ENGLISH \"Done\"\n"
      "REFERENCE Quit\n"
      "LANG_ENGLISH \"Quit game\"\n"
      "REFERENCE " + std::string(249, 'K') + "\n"
      "LANG_ENGLISH \"long key\"\n"));
  Start();

  for (const char* key : {"menus_done", "MENUS_DONE", "Menus_Done"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(Get(key), "Done");
  }
  // Lookups upper-case the key, so a reference written in mixed case can never be found.
  EXPECT_EQ(Get("MENUS_Quit"), "");
  EXPECT_EQ(Get("MENUS_QUIT"), "");
  EXPECT_EQ(Get("MENUS_MISSING"), "");
  // The reference without the file's prefix is no key.
  EXPECT_EQ(Get("DONE"), "");
  // Keys are cut to 255 characters before the lookup.
  EXPECT_EQ(Get(("menus_" + std::string(249, 'k') + "EXTRA").c_str()), "long key");

  // The debug setting is looked at when a text is fetched, so no reload is needed. Brackets go
  // round texts that were found; a missing key still gives "" and not "[]".
  Cvar_Set("se_debug", "1");
  EXPECT_EQ(Get("menus_done"), "[Done]");
  EXPECT_EQ(Get("MENUS_MISSING"), "");
}

// One file holds all the rules, and its name gives the RULES_ prefix. It is written out by hand
// instead of through Package, because the keywords in lower case and the "\r\n" line ends are
// themselves under test.
TEST_F(StringPackageTest, LineAndTextRules) {
  // The literals are split after \x96 and \x97 because the letters that follow, b and c, are hex
  // digits and would otherwise be read as part of the escape.
  Write("strings/english/rules.str",
        "version 1\r\n"
        "\r\n\r\n"
        "notes anything at all\r\n"
        "FILENOTES \"tested before NOTES\"\n"
        "REFERENCE PLAIN   \n"
        "FLAGS F_BUTTON\tF_MENU\n"
        "LANG_ENGLISH    unquoted text   \n"
        "reference QUOTES\n"
        "lang_english \"say \"hi\" now\"\n"
        "REFERENCE COMMENT   // a note on the reference\n"
        "LANG_ENGLISH \"see http://x // here\"  // and a note after the quote\n"
        "REFERENCE ESCAPES\n"
        "LANG_ENGLISH \"one\\ntwo\\\\n\"\n"
        "REFERENCE TYPOGRAPHY\n"
        "LANG_ENGLISH \"\x93It\x92s\x94 \x91q\x92 a\x96" "b\x97" "c wait\x85 what?.\tend\x0B\"\n"
        "// a whole-line comment\n"
        "ENDMARKER trailing words\n"
        "REFERENCE AFTER_END\n"
        "LANG_ENGLISH still read\n");
  Start();
  // Unquoted text loses the spaces on both sides, and the spaces after the reference name are not
  // part of the key.
  EXPECT_EQ(Get("RULES_PLAIN"), "unquoted text");
  // The text runs from the first quote to the last one on the line, so quotes inside it need no
  // escape.
  EXPECT_EQ(Get("RULES_QUOTES"), "say \"hi\" now");
  // A "//" between the quotes belongs to the text; the one after the closing quote starts a
  // comment and is dropped with what follows.
  EXPECT_EQ(Get("RULES_COMMENT"), "see http://x // here");
  // The file holds one\ntwo\\n. Backslash and n become a newline wherever they meet, and a doubled
  // backslash is no escape of its own: the first one stays as a character and the second joins the
  // n.
  EXPECT_EQ(Get("RULES_ESCAPES"), "one\ntwo\\\n");
  // Curly quotes become straight ones, both dashes become "-", and the single byte \x85 grows into
  // three dots, so a text can get longer than it was in the file. The "." and the tab after
  // "what?" come out as two spaces, and \x0B as a full stop.
  EXPECT_EQ(Get("RULES_TYPOGRAPHY"), "\"It's\" 'q' a-b-c wait... what?  end.");
  // ENDMARKER, even with words behind it, marks the file as complete but does not stop the
  // reading.
  EXPECT_EQ(Get("RULES_AFTER_END"), "still read");
}

// Each entry carries the English text and the translation, and the loaded language decides which
// one a lookup gives.
TEST_F(StringPackageTest, TranslationsSameAndDebugTexts) {
  Write("strings/french/menus.str", Package(
      "REFERENCE DONE\n"
      "LANG_ENGLISH \"Done\"\n"
      "LANG_FRENCH \"Fini\"\n"
      "REFERENCE OK\n"
      "LANG_ENGLISH \"OK\"\n"
      "LANG_FRENCH \"#SAME\"\n"
      "REFERENCE WAIT\n"
      "LANG_ENGLISH \"Wait\"\n"
      "LANG_FRENCH \"Attendez\x85\"\n"));
  // The same kinds of bytes that the French text has cleaned, in a language that is not on the
  // list of Western ones.
  Write("strings/klingon/menus.str", Package(
      "REFERENCE WAIT\n"
      "LANG_ENGLISH \"Wait\x85\"\n"
      "LANG_KLINGON \"loS\x85\tmoH?.\"\n"));
  // The directory is "french", so the language name is matched without regard to case.
  Start("French");
  EXPECT_EQ(Get("MENUS_DONE"), "Fini");
  // The marker "#SAME" stands for the English text and is recognised in any case.
  EXPECT_EQ(Get("MENUS_OK"), "OK");
  EXPECT_EQ(Get("MENUS_WAIT"), "Attendez...");
  Cvar_Set("se_debug", "1");
  // With debugging on the English text is shown in place of the translation. An entry marked as
  // the same shows the marker, in lower case although the file spells it "#SAME".
  EXPECT_EQ(Get("MENUS_DONE"), "[Done]");
  EXPECT_EQ(Get("MENUS_OK"), "[#same]");
  Cvar_Set("se_debug", "0");

  // Only the Western languages get the code-page clean-up.
  ASSERT_EQ(Load("klingon"), -1);
  // The \x85 byte, the tab and the "?." are all still there, so neither the English text's
  // clean-up nor a general one touched them.
  EXPECT_EQ(Get("MENUS_WAIT"), "loS\x85\tmoH?.");
  EXPECT_EQ(Get("MENUS_DONE"), "");  // the French entries went with the switch
}

// Covers the three sources a text can have: plain English, a real translation, and a translation
// that borrows the English.
TEST_F(StringPackageTest, LeetReplacesEnglishTextsOnly) {
  Write("strings/english/leet.str", Package("REFERENCE HI\nLANG_ENGLISH \"Hello There\"\n"));
  Write("strings/german/leet.str", Package(
      "REFERENCE HI\nLANG_ENGLISH \"Hello\"\nLANG_GERMAN \"Hallo\"\n"
      "REFERENCE SAME\nLANG_ENGLISH \"Hello\"\nLANG_GERMAN \"#same\"\n"));
  Mount();
  SE_Init();
  // The package is already up, so English is loaded once more to have a load that runs with the
  // setting on.
  Cvar_Set("sp_leet", "42");
  ASSERT_EQ(Load("english"), -1);
  // Upper and lower case are replaced alike: H and h give #, e gives 3, l gives 1, o gives 0 and T
  // gives 7, while r and the space stay.
  EXPECT_EQ(Get("LEET_HI"), "#3110 7#3r3");
  Cvar_Set("se_debug", "1");
  // The text from the file is kept beside the changed one, and the debug view shows the former.
  EXPECT_EQ(Get("LEET_HI"), "[Hello There]");
  Cvar_Set("se_debug", "0");

  ASSERT_EQ(Load("german"), -1);
  EXPECT_EQ(Get("LEET_HI"), "Hallo");
  EXPECT_EQ(Get("LEET_SAME"), "Hello");  // "#same" takes the English text before the change
}

// The language is also the directory the file goes to, so each case has its own and never meets
// the broken file of another. The text is a std::string because one case contains a zero byte.
struct LoadErrorCase {
  const char* label;
  const char* language;
  std::string text;
  std::string error;  // the inner error text; the path is filled in
};

TEST_F(StringPackageTest, BadFilesRaiseOneDropNamingTheFile) {
  // FLAGS and LANG_ lines need a REFERENCE before them, and a keyword counts only in the first
  // column, so an indented one is unknown. The zero byte case gives its length because a plain
  // literal would end at the zero: 10 + 12 + 1 + 10 = 33 characters, with the end marker lying
  // behind the zero and so not seen.
  const LoadErrorCase cases[] = {
      {"version", "version", "VERSION 2\nENDMARKER\n", "Unexpected version number 2, expecting 1!\n"},
      {"flags first", "flags", "VERSION 1\nFLAGS F_X\nENDMARKER\n",
       "Error parsing file: Unexpected \"FLAGS\"\n"},
      {"text first", "lang", "VERSION 1\nLANG_ENGLISH \"x\"\nENDMARKER\n",
       "Error parsing file: Unexpected \"LANG_\"\n"},
      {"unknown keyword", "unknown", "VERSION 1\n  REFERENCE INDENTED\n",
       "Unknown keyword at linestart: \"  REFERENCE INDENTED\"\n"},
      {"byte order mark", "bom", "\xEF\xBB\xBFVERSION 1\nENDMARKER\n",
       "Unknown keyword at linestart: \"\xEF\xBB\xBFVERSION 1\"\n"},
      {"foreign language", "french", "VERSION 1\nREFERENCE A\nLANG_GERMAN \"Ja\"\nENDMARKER\n",
       "Language \"GERMAN\" found when expecting \"french\"!\n"},
      {"no end marker", "truncated", "VERSION 1\nREFERENCE A\nLANG_ENGLISH \"cut off",
       "Truncated file, failed to find \"ENDMARKER\" at file end!"},
      {"zero byte ends the text", "zero",
       std::string("VERSION 1\nREFERENCE A\n\0ENDMARKER\n", 33),
       "Truncated file, failed to find \"ENDMARKER\" at file end!"},
      {"empty file", "empty", "", "Unable to load \"strings/empty/x.str\"!"},
  };
  // The package starts with no string files at all, which is no error. The files written in the
  // loop are found without a new mount.
  Mount();
  SE_Init();
  for (const LoadErrorCase& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = std::string("strings/") + c.language + "/x.str";
    Write(path, c.text);
    EXPECT_EQ(Load(c.language), ERR_DROP);
    // The whole message is compared, so the path and the inner text have to appear once each and
    // in this form.
    EXPECT_EQ(std::string(com_errorMessage), LoadFailure(path, c.error));
  }

  // Entries read before the failing line stay in the package.
  Write("strings/partial/menus.str",
        "VERSION 1\nREFERENCE GOOD\nLANG_ENGLISH \"kept\"\nREFERENCE BAD\nLANG_ENGLISH\nBOGUS\n");
  // BOGUS stops the file in the middle, after GOOD has been stored, and the drop does not roll the
  // package back.
  EXPECT_EQ(Load("partial"), ERR_DROP);
  EXPECT_EQ(Get("MENUS_GOOD"), "kept");
}

// A ".ste" shares the key prefix of the ".str" with the same name, so its REFERENCE A means the
// same MENUS_A.
TEST_F(StringPackageTest, CompanionFiles) {
  // Read right after its ".str": it may add entries, change texts and lean on the end marker.
  Write("strings/english/menus.str", Package("REFERENCE A\nLANG_ENGLISH \"from str\"\n"));
  // It has neither a version line nor an end marker; the end marker of menus.str, read just
  // before, counts for it as well.
  Write("strings/english/menus.ste",
        "REFERENCE A\nLANG_ENGLISH \"from ste\"\nREFERENCE B\nLANG_ENGLISH \"only in ste\"\n");
  Write("strings/english/plain.str", Package("REFERENCE A\nLANG_ENGLISH \"no companion\"\n"));
  Write("strings/english/blank.str", Package("REFERENCE A\nLANG_ENGLISH \"empty companion\"\n"));
  // An empty companion is accepted, whereas an empty ".str" raises "Unable to load".
  Write("strings/english/blank.ste", "");
  Start();
  // The companion is read second, so its text replaces the one from the ".str".
  EXPECT_EQ(Get("MENUS_A"), "from ste");
  EXPECT_EQ(Get("MENUS_B"), "only in ste");
  EXPECT_EQ(Get("PLAIN_A"), "no companion");
  EXPECT_EQ(Get("BLANK_A"), "empty companion");

  // A fault in the companion is reported under the ".str" path.
  Write("strings/broken/menus.str", Package("REFERENCE A\nLANG_BROKEN \"x\"\n"));
  // The ".str" of this pair is in order, so the version number 3 in the message can only come from
  // the companion.
  Write("strings/broken/menus.ste", "VERSION 3\n");
  EXPECT_EQ(Load("broken"), ERR_DROP);
  EXPECT_EQ(std::string(com_errorMessage),
            LoadFailure("strings/broken/menus.str", "Unexpected version number 3, expecting 1!\n"));
}

// Feeds buffers to ParseBuffer by hand, with no files or SE_Init, to show the state that one load
// keeps between files: whether an end marker has been seen, and the current reference.
TEST_F(StringPackageTest, EndMarkerAndReferenceCarryAcrossFilesOfOneLoad) {
  CStringEdPackage& pkg = TheStringPackage;
  // The package is a global, so what an earlier test may have left in it is cleared first.
  pkg.Clear(false);
  const char first[] = "VERSION 1\nREFERENCE X\nENDMARKER\n";
  // The size leaves out the literal's terminating zero. A null result means success; otherwise it
  // is the error text.
  EXPECT_EQ(pkg.ParseBuffer("strings/english/a.str", first, sizeof(first) - 1, true), nullptr);
  const char second[] = "REFERENCE Y\nLANG_ENGLISH \"y\"\n";
  // This buffer has no end marker and passes because the first one had it.
  EXPECT_EQ(pkg.ParseBuffer("strings/english/b.str", second, sizeof(second) - 1, true), nullptr);
  // The map is asked directly, since a lookup would give "" both for a missing entry and for an
  // empty one.
  EXPECT_EQ(pkg.m_StringEntries.count("B_Y"), 1u);

  // The current reference is not reset by a new file: a text with no REFERENCE of its own
  // goes to that reference under the new file's name, which has no entry.
  const char third[] = "LANG_ENGLISH \"orphan\"\n";
  EXPECT_EQ(pkg.ParseBuffer("strings/english/c.str", third, sizeof(third) - 1, true), nullptr);
  // The current reference is still Y, so the text was meant for C_Y. It is dropped without an
  // error, and no entry is made for it.
  EXPECT_EQ(pkg.m_StringEntries.count("C_Y"), 0u);

  // Clearing forgets the end marker, so the same buffer that passed above now fails as truncated.
  pkg.Clear(true);
  const char* error = pkg.ParseBuffer("strings/english/b.str", second, sizeof(second) - 1, true);
  ASSERT_NE(error, nullptr);
  EXPECT_STREQ(error, "Truncated file, failed to find \"ENDMARKER\" at file end!");
}

// Neither an over-long line nor an over-long path is an error: the load goes on and leaves a
// warning in the output.
TEST_F(StringPackageTest, OverLongLinesAndPathsAreCutOrSkipped) {
  const std::string longText(20000, 'x');
  Write("strings/english/long.str",
        Package("REFERENCE LONG\nLANG_ENGLISH \"" + longText + "\"\n"));
  const std::string longName(60, 'n');
  // The path comes to 16 + 60 + 4 = 80 characters. Its content would raise an unknown keyword if
  // it were read, so a Start without a drop shows that the file was skipped before parsing.
  Write("strings/english/" + longName + ".str", "not even a package");
  Start();
  const std::string text = Get("LONG_LONG");
  const size_t prefix = strlen("LANG_ENGLISH \"");
  // The limit applies to the whole line, keyword included: of 16383 characters the prefix takes
  // 14, which leaves 16369 of the text. The closing quote is lost in the cut, and the text is
  // taken without it.
  EXPECT_EQ(text, std::string(SE_MAX_LINE_CHARS - prefix, 'x'));
  const std::string out = Sys_TakeCapturedOutput();
  EXPECT_NE(out.find("\"strings/english/long.str\": a line longer than 16383"), std::string::npos)
      << out;
  EXPECT_NE(out.find("path too long, skipped: \"strings/english/" + longName), std::string::npos)
      << out;
}

// A directory becomes a language by directly holding a ".str" file, at whatever depth below
// strings.
TEST_F(StringPackageTest, LanguageListAndSwitchingWhileRunning) {
  Write("strings/german/menus.str", Package("REFERENCE DONE\nLANG_ENGLISH \"Done\"\nLANG_GERMAN \"Fertig\"\n"));
  Write("strings/english/menus.str", Package("REFERENCE DONE\nLANG_ENGLISH \"Done\"\n"));
  // This makes "more" a language of its own and adds nothing to English.
  Write("strings/english/more/extra.str", Package("REFERENCE X\nLANG_ENGLISH \"nested\"\n"));
  Write("strings/french/menus.str", Package("REFERENCE DONE\nLANG_ENGLISH \"Done\"\nLANG_FRENCH \"Fini\"\n"));
  // Neither this directory, whose name starts with a dot, nor notes, which holds no ".str", may
  // appear in the list.
  Write("strings/.hidden/menus.str", Package("REFERENCE DONE\nLANG_ENGLISH \"hidden\"\n"));
  Write("strings/notes/readme.txt", "not a package");
  Start();
  EXPECT_EQ(Get("MENUS_DONE"), "Done");
  EXPECT_EQ(Get("EXTRA_X"), "");  // a file's language is the directory that holds it

  const int count = SE_GetNumLanguages();
  std::vector<std::string> names;
  for (int i = 0; i < count; i++) names.emplace_back(SE_GetLanguageName(i));
  // This has to stop the test, since names[0] is read next.
  ASSERT_EQ(count, 4) << ::testing::PrintToString(names);
  EXPECT_EQ(names[0], "english");
  // Only English has a fixed place, the first; the others are sorted so that the order in which
  // directories are found doesn't matter.
  std::vector<std::string> sorted(names.begin(), names.end());
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<std::string>{"english", "french", "german", "more"}));
  // An index outside the list gives an empty name and not a null pointer, on both sides of the
  // range.
  EXPECT_STREQ(SE_GetLanguageName(count), "");
  EXPECT_STREQ(SE_GetLanguageName(-1), "");

  cvar_t* language = Cvar_FindVar("se_language");
  ASSERT_NE(language, nullptr);
  EXPECT_FALSE(language->modified);  // the start-up load counts as the first
  SE_CheckForLanguageUpdates();
  EXPECT_EQ(Get("MENUS_DONE"), "Done");

  Cvar_Set("se_language", "GERMAN");
  EXPECT_EQ(Get("MENUS_DONE"), "Done");  // nothing changes until the check
  SE_CheckForLanguageUpdates();
  EXPECT_EQ(Get("MENUS_DONE"), "Fertig");
  EXPECT_FALSE(language->modified);

  // A language without files is no error. The old texts are dropped all the same, so the package
  // ends up empty.
  Cvar_Set("se_language", "martian");
  SE_CheckForLanguageUpdates();
  EXPECT_EQ(Get("MENUS_DONE"), "");
  EXPECT_TRUE(TheStringPackage.m_StringEntries.empty());

  Cvar_Set("se_language", "french");
  SE_CheckForLanguageUpdates();
  EXPECT_EQ(Get("MENUS_DONE"), "Fini");

  // Lookups stay allowed after the shutdown and find nothing.
  SE_ShutDown();
  EXPECT_EQ(Get("MENUS_DONE"), "");
}

// The check runs on each frame, so a change must count as dealt with even when its load drops;
// otherwise the same file would raise an error again on the next frame.
TEST_F(StringPackageTest, BrokenLanguageChosenWhileRunningGivesOneDrop) {
  Write("strings/english/menus.str", Package("REFERENCE DONE\nLANG_ENGLISH \"Done\"\n"));
  // Only the end marker is missing, so the fault shows at the very end, after the text has been
  // stored.
  Write("strings/french/menus.str", "VERSION 1\nREFERENCE DONE\nLANG_FRENCH \"Fini\"\n");
  Start();
  Cvar_Set("se_language", "french");
  EXPECT_EQ(CatchComError(SE_CheckForLanguageUpdates), ERR_DROP);
  EXPECT_NE(std::string(com_errorMessage).find("strings/french/menus.str"), std::string::npos);
  // The frames after it carry on: no drop on every one of them, so no error burst.
  for (int frame = 0; frame < 10; frame++) {
    EXPECT_EQ(CatchComError(SE_CheckForLanguageUpdates), -1);
  }
  EXPECT_EQ(Get("MENUS_DONE"), "Fini");  // what was read before the fault stays

  Write("strings/french/menus.str", Package("REFERENCE DONE\nLANG_FRENCH \"Fini!\"\n"));
  // The cvar already holds "french", so the detour gives it a real change to notice. No check runs
  // in between, and the one below finds French, now with its end marker.
  Cvar_Set("se_language", "english");
  Cvar_Set("se_language", "french");
  EXPECT_EQ(CatchComError(SE_CheckForLanguageUpdates), -1);
  EXPECT_EQ(Get("MENUS_DONE"), "Fini!");
}

// The same loading as from loose files, but with directory entries in the archive, which offer a
// second way to reach the same file.
TEST_F(StringPackageTest, PackagesInAnArchive) {
  ZipWriter zip;
  zip.Add("strings/", "");
  zip.Add("strings/german/", "");  // listed as a directory, as archiving tools write them
  zip.Add("strings/german/menus.str",
          Package("REFERENCE DONE\nLANG_ENGLISH \"Done\"\nLANG_GERMAN \"Fertig\"\n"), true);
  zip.Add("strings/german/menus.ste", "REFERENCE EXTRA\nLANG_GERMAN \"Mehr\"\n");
  zip.Add("strings/english/menus.str", Package("REFERENCE DONE\nLANG_ENGLISH \"Done\"\n"));
  zip.WriteTo(tree.Path("base/assets0.pk3"));
  Start("german");
  EXPECT_EQ(Get("MENUS_DONE"), "Fertig");
  EXPECT_EQ(Get("MENUS_EXTRA"), "Mehr");

  // A file reached both through its directory and from one level up is listed once.
  std::string list;
  // The list is one string in which each path is followed by ";", so searching with the ";"
  // included can't match a longer name, such as one ending in ".str2".
  SE_BuildFileList("strings", list);
  const std::string german = "strings/german/menus.str;";
  // The search below starts from this position plus one, so the path has to be there first.
  ASSERT_NE(list.find(german), std::string::npos) << list;
  EXPECT_EQ(list.find(german, list.find(german) + 1), std::string::npos) << list;
  EXPECT_NE(list.find("strings/english/menus.str;"), std::string::npos) << list;
}

// Odd entry names are made clean once, when the archive is indexed, for every listing.
TEST_F(StringPackageTest, ArchiveNamesAreListedClean) {
  ZipWriter zip;
  // Doubled slashes, backslashes and a leading slash are brought into one form; the entry with
  // ".." is refused and not rewritten.
  zip.Add("strings//", "");
  zip.Add("strings/english/menus.str", Package("REFERENCE DONE\nLANG_ENGLISH \"Done\"\n"));
  zip.Add("strings\\german\\menus.str",
          Package("REFERENCE DONE\nLANG_ENGLISH \"Done\"\nLANG_GERMAN \"Fertig\"\n"));
  zip.Add("/strings//french///menus.str",
          Package("REFERENCE DONE\nLANG_ENGLISH \"Done\"\nLANG_FRENCH \"Fini\"\n"));
  zip.Add("strings/../x.str", Package("REFERENCE X\nLANG_ENGLISH \"escaped\"\n"));
  zip.WriteTo(tree.Path("base/assets0.pk3"));
  Start("german");
  EXPECT_EQ(Get("MENUS_DONE"), "Fertig");

  std::vector<std::string> names;
  for (int i = 0; i < SE_GetNumLanguages(); i++) names.emplace_back(SE_GetLanguageName(i));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"english", "french", "german"}));
  int count = 0;
  // The names come back relative to "strings" and include files one directory further down.
  char** list = FS_ListFiles("strings", ".str", &count);
  // The names are copied before the list that owns them is freed.
  std::vector<std::string> files(list, list + count);
  FS_FreeFileList(list);
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"english/menus.str", "french/menus.str",
                                             "german/menus.str"}));
  // The refusal was printed at the mount inside Start; nothing has taken the captured output since
  // then.
  EXPECT_NE(Sys_TakeCapturedOutput().find("strings/../x.str"), std::string::npos)
      << "the refused entry is named";
  // The file answers to its clean name although the archive spells it differently. With no buffer
  // given, just the length is asked for.
  EXPECT_EQ(FS_ReadFile("strings/french/menus.str", nullptr) > 0, true);
}

TEST_F(StringPackageTest, BuildScriptLoadsEveryLanguage) {
  Write("strings/english/menus.str", Package("REFERENCE DONE\nLANG_ENGLISH \"Done\"\n"));
  Write("strings/german/menus.str", Package("REFERENCE DONE\nLANG_GERMAN \"Fertig\"\n"));
  Mount();
  // com_buildScript is a global pointer, so it is aimed at a cvar for this test and put back
  // before the checks.
  cvar_t* saved = com_buildScript;
  com_buildScript = Cvar_Get("com_buildScript", "0", 0);
  Cvar_Set("com_buildScript", "2");
  // Drops what the mount printed, so the text searched below comes from SE_Init alone.
  Sys_TakeCapturedOutput();
  SE_Init();
  const std::string out = Sys_TakeCapturedOutput();
  Cvar_Set("com_buildScript", "0");
  com_buildScript = saved;
  EXPECT_NE(out.find("com_buildScript(2): Loading language \"english\"...\n"), std::string::npos);
  EXPECT_NE(out.find("com_buildScript(2): Loading language \"german\"...\n"), std::string::npos);
  EXPECT_EQ(Get("MENUS_DONE"), "Done");  // and then the chosen one
}

// Whole start-ups, each in a child process: the command line's language comes from an
// archive, and a broken package during start-up ends the program with status 3.
struct StartupTree {
  // Holds the files of one start-up. The tree has to outlive the child process, so each test keeps
  // this object outside the block that the child runs.
  TempTree tree;
  StartupTree() {
    tree.Mkdir("home");
    tree.Write("base/default.cfg", "set from_default 1\n");
  }
  // The paths travel on the command line because the child goes through the real Com_Init, which
  // the fixture's Cvar_Set calls would bypass.
  std::string CommandLine(const std::string& extra) const {
    return "+set fs_basepath " + tree.Root() + " +set fs_homepath " + tree.Path("home") + " " +
           extra;
  }
};

TEST(StringPackageStartupDeathTest, CommandLineLanguageLoadsFromAnArchive) {
  StartupTree t;
  ZipWriter zip;
  zip.Add("strings/english/menus.str", Package("REFERENCE DONE\nLANG_ENGLISH \"Done\"\n"));
  zip.Add("strings/german/menus.str",
          Package("REFERENCE DONE\nLANG_ENGLISH \"Done\"\nLANG_GERMAN \"Fertig\"\n"), true);
  zip.WriteTo(t.tree.Path("base/assets0.pk3"));
  // The child's output goes to stderr because that is the stream the death test matches. The
  // _exit(2) is reached only if the quit command fails to end the program, and its status then
  // fails the test.
  EXPECT_EXIT(
      {
        Sys_SetOutputStream(stderr);
        Sys_SetFakeClock(true, 100000, 1);
        Com_InitZoneMemory();
        std::string line = t.CommandLine("+set se_language german");
        Com_Init(line.data());
        fprintf(stderr, "LOOKUP [%s] LANGUAGES %d\n", SE_GetString("menus_done"),
                SE_GetNumLanguages());
        Cbuf_AddText("quit\n");
        Com_Frame();
        _exit(2);
      },
      ::testing::ExitedWithCode(0), "LOOKUP \\[Fertig\\] LANGUAGES 2\n");
}

TEST(StringPackageStartupDeathTest, BrokenPackageAtStartUpIsFatal) {
  StartupTree t;
  // The end marker is missing. While running this would be a drop that can be caught; here the
  // child must end by itself with 3, and 2 would mean that Com_Init came back.
  t.tree.Write("base/strings/english/menus.str", "VERSION 1\nREFERENCE DONE\n");
  EXPECT_EXIT(
      {
        Sys_SetOutputStream(stderr);
        Sys_SetFakeClock(true, 100000, 1);
        Com_InitZoneMemory();
        std::string line = t.CommandLine("");
        Com_Init(line.data());
        _exit(2);
      },
      ::testing::ExitedWithCode(3),
      "SE_Load\\(\\): Couldn't load \"strings/english/menus.str\"!(.|\n)*Truncated file");
}

}  // namespace
