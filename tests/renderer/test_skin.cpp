// Skins from ".skin" files (the token reader, split names, limits) and the animation-config
// cache.
#include <gtest/gtest.h>

#include "renderer/tr_model.h"
#include "tests/renderer/test_tr_fixture.h"

namespace {

// The animation-config cache is emptied on both sides of a test, so that a text cached by one test
// cannot answer a lookup in another.
class Skins : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    RE_AnimationCFGs_DeleteAll();
    Start();
  }
  void TearDown() override {
    RE_AnimationCFGs_DeleteAll();
    RendererTest::TearDown();
  }
  // May be called after Start, since skins and animation configs are read from the map only when
  // they are asked for.
  static void AddFile(const std::string& name, const std::string& text) { fakeri::Files()[name] = text; }
  static std::vector<std::string> SurfaceNames(qhandle_t h) {
    std::vector<std::string> names;
    // A bad handle gives the default skin rather than null, so tests check the handle first when
    // they need to know that loading worked.
    const skin_t* skin = R_GetSkinByHandle(h);
    for (int i = 0; i < skin->surfaceCount; i++) names.push_back(skin->skinSurfaces[i]->name);
    return names;
  }
};

TEST_F(Skins, TagsAndSwitchedOffSurfacesAreSkipped) {
  // Of the four lines two survive. The tag_ line is dropped, and so is torso_off because its
  // shader is "*off". Legs_off has a real shader, so it stays, in lower case and with the "_off"
  // ending removed: "legs".
  AddFile("models/p/default.skin", "head,models/h.tga\ntag_head\ntorso_off,*off\nLegs_off,models/l\n");
  const qhandle_t h = re->RegisterSkin("models/p/default.skin");
  ASSERT_GT(h, 0);
  EXPECT_EQ(SurfaceNames(h), (std::vector<std::string>{"head", "legs"}));
  EXPECT_NE(R_GetSkinByHandle(h)->skinSurfaces[0]->shader, nullptr);
  EXPECT_EQ(re->RegisterSkin("MODELS/P/DEFAULT.SKIN"), h);
  EXPECT_EQ(R_GetSkinByHandle(600), R_GetSkinByHandle(0));
  EXPECT_STREQ(R_GetSkinByHandle(0)->name, "<default skin>");
}

TEST_F(Skins, ThreePartNamesReadThreeFiles) {
  AddFile("models/players/a/h.skin", "head,x");
  AddFile("models/players/a/t.skin", "torso,y");
  AddFile("models/players/a/l.skin", "legs,z");
  // The text before the first '|' is put in front of each part and ".skin" behind it, giving the
  // three files above. Their surfaces go into one skin in the order of the parts.
  const qhandle_t h = re->RegisterSkin("models/players/a/|h|t|l");
  EXPECT_EQ(SurfaceNames(h), (std::vector<std::string>{"head", "torso", "legs"}));

  // One '|' is no split: the name is read as a file and fails.
  EXPECT_EQ(re->RegisterSkin("a|b"), 0);
  EXPECT_NE(fakeri::Printed(PRINT_WARNING).find("WARNING: RE_RegisterSkin( 'a|b' ) failed to load!"),
            std::string::npos);
  // The count is taken after the first failure, so the second call must answer 0 from the
  // remembered skin without touching the file.
  const int reads = fakeri::FileReads();
  EXPECT_EQ(re->RegisterSkin("a|b"), 0);  // a failed skin is not read again
  EXPECT_EQ(fakeri::FileReads(), reads);
}

TEST_F(Skins, SplitNames) {
  const struct {
    const char* name;
    bool splits;
    const char* head;
    const char* lower;
  } cases[] = {
      {"models/players/a/|h|t|l", true, "models/players/a/h.skin", "models/players/a/l.skin"},
      {"|h|t|l", true, "h.skin", "l.skin"},
      {"p/|h|t", false, "", ""},
      {"plain", false, "", ""},
      // 59 characters of prefix and part: with ".skin" it no longer fits a name.
      {"models/players/a_much_longer_folder_name_for_this/|headpiece|t|l", false, "", ""},
  };
  for (const auto& c : cases) {
    char head[MAX_QPATH] = "", torso[MAX_QPATH] = "", lower[MAX_QPATH] = "";
    // The split needs three bars. In the long row 59 + 5 characters make 64, which leaves no room
    // for the terminator in a MAX_QPATH buffer, so the whole split is refused.
    EXPECT_EQ(RE_SplitSkins(c.name, head, torso, lower), c.splits) << c.name;
    // After a refused split the contents of the buffers are not part of what is checked.
    if (c.splits) {
      EXPECT_STREQ(head, c.head);
      EXPECT_STREQ(lower, c.lower);
    }
  }
}

TEST_F(Skins, TheTokenReader) {
  const char* cursor = "a,b";
  EXPECT_STREQ(CommaParse(&cursor), "a");
  // A comma ends a word but is not consumed. The caller has to step over it, as the next line
  // does, before asking for the following word.
  EXPECT_EQ(*cursor, ',');
  cursor++;
  EXPECT_STREQ(CommaParse(&cursor), "b");
  EXPECT_STREQ(CommaParse(&cursor), "");

  cursor = "  // note\n word /* c\n */ next";
  EXPECT_STREQ(CommaParse(&cursor), "word");
  EXPECT_STREQ(CommaParse(&cursor), "next");
  EXPECT_STREQ(CommaParse(&cursor), "");

  const char* quoted = "\"two words\" after \"unterminated";
  // The start is kept in quoted because the cursor moves, and the end position is worked out from
  // it further down.
  cursor = quoted;
  EXPECT_STREQ(CommaParse(&cursor), "two words");
  EXPECT_STREQ(CommaParse(&cursor), "after");
  EXPECT_STREQ(CommaParse(&cursor), "unterminated");
  EXPECT_EQ(cursor, quoted + std::strlen(quoted));  // at the end, not past it

  // A slash opens a comment only when another slash or a star follows; here it is the first letter
  // of a word.
  cursor = "/single caf\xe9 /* open comment";
  EXPECT_STREQ(CommaParse(&cursor), "/single");
  EXPECT_STREQ(CommaParse(&cursor), "caf");  // bytes above 127 end a word
  EXPECT_STREQ(CommaParse(&cursor), "");     // nor are they skipped as spaces: an empty word

  const std::string longWord(3000, 'w');
  cursor = longWord.c_str();
  // The word is cut to 1023 characters plus the terminator, but all 3000 are consumed, so the rest
  // does not come back as another word.
  EXPECT_EQ(std::strlen(CommaParse(&cursor)), 1023u);
  EXPECT_EQ(*cursor, '\0');
  EXPECT_STREQ(CommaParse(nullptr), "");
}

TEST_F(Skins, AtMost128Surfaces) {
  std::string text;
  // Writes s0 to s128, one surface more than a skin holds. The first 128 are kept, ending with
  // s127, and the skin stays usable with a warning.
  for (int i = 0; i < 129; i++) text += "s" + std::to_string(i) + ",shader\n";
  AddFile("big.skin", text);
  const qhandle_t h = re->RegisterSkin("big.skin");
  ASSERT_GT(h, 0);
  EXPECT_EQ(R_GetSkinByHandle(h)->surfaceCount, 128);
  EXPECT_EQ(R_GetSkinByHandle(h)->skinSurfaces[127]->name, std::string("s127"));
  EXPECT_NE(fakeri::Printed(PRINT_WARNING).find("WARNING: RE_RegisterSkin( 'big.skin' ) more than 128 surfaces!"),
            std::string::npos);
}

TEST_F(Skins, NamesAreChecked) {
  EXPECT_EQ(CapturePrints([&] { EXPECT_EQ(re->RegisterSkin(""), 0); }), "Empty name passed to RE_RegisterSkin\n");
  EXPECT_EQ(CapturePrints([&] { EXPECT_EQ(re->RegisterSkin(std::string(64, 's').c_str()), 0); }),
            "Skin name exceeds MAX_QPATH\n");
}

TEST_F(Skins, AnimationConfigsAreReadOnce) {
  const std::string text(40, 'x');
  AddFile("models/players/a/animation.cfg", text);
  const int reads = fakeri::FileReads();
  // A null buffer of size 0 asks only for the length, and this call already fills the cache.
  EXPECT_EQ(re->GetAnimationCFG("models/players/a/animation.cfg", nullptr, 0), 40);
  char dest[16];
  // Differs from the first path only in case, so it is answered from the cache. The full length of
  // 40 is returned even though the buffer takes just 15 characters and the terminator, which lets
  // a caller notice the cut.
  EXPECT_EQ(re->GetAnimationCFG("MODELS/players/a/animation.cfg", dest, sizeof(dest)), 40);
  EXPECT_EQ(std::string(dest), std::string(15, 'x'));
  EXPECT_EQ(fakeri::FileReads() - reads, 1);
  EXPECT_EQ(fakeri::OpenFiles(), 0);

  AddFile("empty.cfg", "");
  EXPECT_EQ(re->GetAnimationCFG("empty.cfg", dest, sizeof(dest)), 0);
  EXPECT_EQ(re->GetAnimationCFG("missing.cfg", dest, sizeof(dest)), 0);
  EXPECT_EQ(fakeri::OpenFiles(), 0);  // the empty file was closed
  RE_AnimationCFGs_DeleteAll();
  EXPECT_EQ(fakeri::BytesUnder(TAG_ANIMATION_CFG), 0);
}

}  // namespace
