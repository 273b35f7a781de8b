// The shader registry over script files in the fake file map: the index and its duplicates,
// lookups by name, lightmap set and styles, implicit shaders, handles, the sorted table, the
// built-in shaders and "shaderlist".
#include <gtest/gtest.h>

#include <string>

#include "renderer/tr_shader.h"
#include "support/console_state.h"
#include "support/fake_refimport.h"
#include "support/shader_builder.h"

namespace {

// Matches the signature of R_ShaderFindImage, so a test can install it there and have each later
// image lookup fail.
image_t* NoImage(const char*, qboolean, qboolean, qboolean, int) { return nullptr; }

// SetUp wipes the renderer globals and installs the fakes but does not start the registry. Each
// test calls Init itself, because script files have to be in the fake file map before the index is
// built from it.
class ShaderRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetConsoleState();
    tr = trGlobals_t{};
    glConfig = glconfig_t{};
    qgl = glDispatch_t{};
    UseFakeShaderServices();
    tr.lightmapImages[0] = &lightmap0;
    tr.lightmapCount = 1;
    // One empty script file is enough for R_InitShaders to pass its check for script files, so a
    // test that needs no scripts can call Init straight away. It adds no entries to the index.
    fakeri::Files()["shaders/base.shader"] = "";
  }
  void TearDown() override {
    // The image lookup is a global function pointer outside tr, so clearing tr would not undo a
    // test's replacement and the next test would inherit it.
    R_ShaderFindImage = R_FindImageFile;
    ClearFakeShaderImages();
    ShaderEntryPtrs_Clear();
    fakeri::Reset();
    tr = trGlobals_t{};
  }
  void Init() { R_InitShaders(); }
  // The text builds up over the whole test. An expectation therefore names every warning printed
  // so far, and comparing with "" proves that none was printed up to that point.
  const std::string& Warnings() { return fakeri::Printed(PRINT_WARNING); }

  // tr.lightmapImages[0] points into the fixture object, so TearDown clears tr before this image
  // goes away with it.
  image_t lightmap0 = {};
};

TEST_F(ShaderRegistry, BuiltInShadersComeFirstWithTheirSorts) {
  Init();
  // Later tests build on this count: the built-ins hold handles 0 to 4, and the first shader a
  // test registers gets handle 5.
  ASSERT_EQ(tr.numShaders, 5);
  EXPECT_STREQ(tr.shaders[0]->name, "<default>");
  EXPECT_EQ(tr.shaders[0], tr.defaultShader);
  EXPECT_EQ(tr.defaultShader->numStages, 1);
  EXPECT_EQ(tr.defaultShader->stages[0]->bundle[0].image[0], tr.defaultImage);
  EXPECT_EQ(tr.defaultShader->sort, 3);
  EXPECT_STREQ(tr.shadowShader->name, "<stencil shadow>");
  EXPECT_EQ(tr.shadowShader->sort, 6);
  EXPECT_STREQ(tr.distortionShader->name, "internal_distortion");
  EXPECT_EQ(tr.distortionShader->sort, 14);
  EXPECT_EQ(tr.projectionShadowShader->sort, 19);
  EXPECT_EQ(tr.sunShader->lightmapIndex[0], -3);
  EXPECT_EQ(tr.sunShader->stages[0]->rgbGen, CGEN_EXACT_VERTEX);
  // Every shader is where its handle and its sorted index say.
  for (int i = 0; i < tr.numShaders; i++) {
    EXPECT_EQ(tr.shaders[i]->index, i);
    // A round trip through both tables: the shader's sortedIndex must lead back to the same
    // pointer. An insertion that moved an entry without updating its index would show up here.
    EXPECT_EQ(tr.sortedShaders[tr.shaders[i]->sortedIndex], tr.shaders[i]);
  }
}

TEST_F(ShaderRegistry, NoScriptFilesIsFatal) {
  fakeri::Files().clear();
  try {
    Init();
    // Reached only when Init returns normally. The fake import reports an error by throwing
    // RefError, so without this line a missing error would let the test pass.
    ADD_FAILURE();
  } catch (const RefError& e) {
    EXPECT_EQ(e.level, ERR_FATAL);
    EXPECT_EQ(e.message, "WARNING: no shader files found\n");
  }
}

// Names one file that SetUp put in the map and one that is not there, so the listing succeeds and
// the second read fails. The arrays are static because the caller uses them after the return, and
// the count of 2 leaves out the closing null.
char** ListWithAGhost(const char*, const char*, int* count) {
  static char a[] = "base.shader", ghost[] = "ghost.shader";
  static char* list[] = {a, ghost, nullptr};
  *count = 2;
  return list;
}
// Goes together with ListWithAGhost: its list is static storage, which must not be handed to an
// allocator to be freed.
void KeepList(char**) {}

TEST_F(ShaderRegistry, AListedFileThatCannotBeReadIsADropError) {
  ri.FS_ListFiles = ListWithAGhost;
  ri.FS_FreeFileList = KeepList;
  try {
    Init();
    ADD_FAILURE();
  } catch (const RefError& e) {
    EXPECT_EQ(e.level, ERR_DROP);
    EXPECT_EQ(e.message, "Couldn't load shaders/ghost.shader");
  }
  // The error leaves R_InitShaders by an exception after base.shader was already loaded, so that
  // buffer has to be released before the error is raised.
  EXPECT_EQ(fakeri::BytesUnder(TAG_FILESYS), 0) << "the file read first is freed";
}

TEST_F(ShaderRegistry, TheLaterFileWinsADuplicateBlock) {
  fakeri::Files()["shaders/a.shader"] = "textures/dup\n{\n{\nmap textures/from_a\n}\n}\n";
  fakeri::Files()["shaders/b.shader"] =
      "// the later file\ntextures/dup\n{\n{\nmap textures/from_b\nblendfunc add\n}\n}\nTextures/Other\n{\n}\n";
  fakeri::Files()["shaders/c.txt"] = "textures/notscript\n{\n}\n";
  Init();
  EXPECT_EQ(ShaderEntryPtrs_Size(), 2);
  EXPECT_EQ(fakeri::Printed(PRINT_DEVELOPER), "Duplicate shader entry textures/dup!\n");
  EXPECT_NE(ShaderEntryPtrs_Lookup("TEXTURES/OTHER"), nullptr);
  EXPECT_EQ(ShaderEntryPtrs_Lookup("textures/notscript"), nullptr);

  const qhandle_t h = RE_RegisterShader("textures/dup");
  ASSERT_GT(h, 0);
  const shader_t* sh = R_GetShaderByHandle(h);
  EXPECT_TRUE(sh->fromScript);
  EXPECT_STREQ(sh->stages[0]->bundle[0].image[0]->name, "textures/from_b");
  // The image name and the sort both come from b's block: its stage has "blendfunc add", while the
  // block in a.shader has no blend at all.
  EXPECT_EQ(sh->sort, 15);
}

TEST_F(ShaderRegistry, IndexSkipsBracedSectionsAndUnbalancedText) {
  const struct {
    const char* text;
    int entries;
  } cases[] = {
      {"a\n{\n{\nmap x\n}\n}\nb\n{\n}\n", 2},
      {"{\ninner\n}\nc\n{\n", 1},  // a stray section, then a block never closed
      {"d\n}\n}\ne\n{\n}\n", 3},   // stray closing braces read as names
      {"last", 0},                 // nothing behind the name
      {"", 0},
  };
  for (const auto& c : cases) {
    // R_IndexShaderText takes a writable char*, so each row is copied out of the constant table
    // first.
    std::string text = c.text;
    R_IndexShaderText(text.data());
    // The count is that of the current row alone, so each call replaces the index of the call
    // before: "last" gives 0 right after a row that gave 3. In that row the names are d, e and one
    // entry shared by the two equal closing braces.
    EXPECT_EQ(ShaderEntryPtrs_Size(), c.entries) << c.text;
    // The count must be back at -1 even after text that ends inside a block, or parse sessions
    // would pile up from one call to the next.
    EXPECT_EQ(parseDataCount, -1);
  }
}

TEST_F(ShaderRegistry, ANameIsOneShaderPerLightmapSetUnlessItDefaulted) {
  Init();
  const int lightmaps[4] = {0, -3, -3, -3};
  // The extension is dropped from the name, which is why the lookup of "TEXTURES/WALL" below finds
  // this same shader; case does not matter either.
  shader_t* lit = R_FindShader("textures/wall.tga", lightmaps, stylesDefault, qtrue);
  shader_t* flat = R_FindShader("textures/wall", lightmapsVertex, stylesDefault, qtrue);
  EXPECT_NE(lit, flat);
  EXPECT_EQ(R_FindShader("TEXTURES/WALL", lightmaps, stylesDefault, qtrue), lit);
  // The name and lightmaps equal those of lit and only the styles differ, which is enough to make
  // a separate shader.
  const byte styles[4] = {0, 2, 255, 255};
  EXPECT_NE(R_FindShader("textures/wall", lightmaps, styles, qtrue), lit);
  // Three shaders now share this name. A lookup by name alone ignores lightmaps and styles and
  // gives the one registered last. It also creates nothing: an unknown or empty name yields the
  // default shader.
  EXPECT_EQ(R_FindShaderByName("textures/wall.jpg"), tr.shaders[tr.numShaders - 1]);
  EXPECT_EQ(R_FindShaderByName("textures/none"), tr.defaultShader);
  EXPECT_EQ(R_FindShaderByName(""), tr.defaultShader);

  shader_t* missing = R_FindShader("missing/thing", lightmapsNone, stylesDefault, qtrue);
  EXPECT_TRUE(missing->defaulted);
  EXPECT_EQ(missing->numStages, 0);
  EXPECT_EQ(missing->sort, 12);
  EXPECT_EQ(Warnings(), "WARNING: Couldn't find image for shader missing/thing\n");
  // A defaulted shader matches whatever lightmap set is asked for, so a missing image costs one
  // slot and one warning rather than one for each set.
  EXPECT_EQ(R_FindShader("missing/thing", lightmaps, stylesDefault, qtrue), missing);
  // The shader has a slot of its own, yet registering it returns 0, so callers can tell from the
  // handle that the image was missing.
  EXPECT_EQ(RE_RegisterShader("missing/thing"), 0);
}

TEST_F(ShaderRegistry, LevelshotsAndOffMayLackTheirImageQuietly) {
  Init();
  // Replaced only after Init, so the built-in shaders are made with the normal fake lookup. Both
  // quiet names still return 0; only the warning is left out.
  R_ShaderFindImage = NoImage;
  for (const char* name : {"levelshots/room", "*off"}) EXPECT_EQ(RE_RegisterShaderNoMip(name), 0) << name;
  EXPECT_EQ(Warnings(), "");
  RE_RegisterShaderNoMip("Levelshots/room2");  // compared with case
  EXPECT_EQ(Warnings(), "WARNING: Couldn't find image for shader Levelshots/room2\n");
}

TEST_F(ShaderRegistry, ImplicitShadersFollowTheLightmapSet) {
  Init();
  qgl.ActiveTextureARB = nullptr;  // no collapse of the two-stage rows
  const struct {
    int lightmap;
    int numStages;
    const char* image0;
    int rgbGen0, alphaGen0;
    uint32_t state0;
    const char* image1;
  } cases[] = {
      {-1, 1, "textures/pic", CGEN_LIGHTING_DIFFUSE, AGEN_IDENTITY, 0x100, nullptr},
      {-3, 1, "textures/pic", CGEN_EXACT_VERTEX, AGEN_SKIP, 0x100, nullptr},
      {-4, 1, "textures/pic", CGEN_VERTEX, AGEN_VERTEX, 0x10065, nullptr},
      {-2, 2, "<white>", CGEN_IDENTITY_LIGHTING, AGEN_IDENTITY, 0x100, "textures/pic"},
      {0, 2, "<lightmap0>", CGEN_IDENTITY, AGEN_IDENTITY, 0x100, "textures/pic"},
  };
  // The names are overwritten so the table can tell the images apart by text. This has to follow
  // Init, which sets up tr.whiteImage.
  Y_strncpyz(tr.whiteImage->name, "<white>", sizeof(tr.whiteImage->name));
  Y_strncpyz(lightmap0.name, "<lightmap0>", sizeof(lightmap0.name));
  for (const auto& c : cases) {
    // Only the first slot changes between rows, and that is enough for the single name
    // "textures/pic" to give a new shader each time.
    const int set[4] = {c.lightmap, -3, -3, -3};
    const shader_t* sh = R_FindShader("textures/pic", set, stylesDefault, qtrue);
    ASSERT_EQ(sh->numStages, c.numStages) << c.lightmap;
    EXPECT_FALSE(sh->defaulted);
    EXPECT_FALSE(sh->fromScript);
    EXPECT_STREQ(sh->stages[0]->bundle[0].image[0]->name, c.image0) << c.lightmap;
    EXPECT_EQ(sh->stages[0]->rgbGen, c.rgbGen0) << c.lightmap;
    EXPECT_EQ(sh->stages[0]->alphaGen, c.alphaGen0) << c.lightmap;
    EXPECT_EQ(sh->stages[0]->stateBits, c.state0) << c.lightmap;
    EXPECT_EQ(sh->stages[0]->bundle[0].isLightmap, c.lightmap == 0);
    // Rows with one stage have a null image1, and for them stages[1] must not be read.
    if (c.image1) {
      EXPECT_STREQ(sh->stages[1]->bundle[0].image[0]->name, c.image1);
      EXPECT_EQ(sh->stages[1]->stateBits, 0x13u);
      EXPECT_EQ(sh->stages[1]->rgbGen, CGEN_IDENTITY);
    }
  }
  EXPECT_EQ(Warnings(), "");
}

// Never has to do anything: a non-null pointer in qgl.ActiveTextureARB is what lets two stages
// collapse into one.
void ActiveTexture(GLenum) {}

TEST_F(ShaderRegistry, LightmapsOnDemandComeFromTheLevelsFolderOrFallBackToVertexLight) {
  Init();
  Y_strncpyz(tr.worldPath, "maps/room", sizeof(tr.worldPath));
  const int five[4] = {5, -3, -3, -3};
  const shader_t* sh = R_FindShader("textures/pic", five, stylesDefault, qtrue);
  EXPECT_EQ(sh->lightmapIndex[0], 5);
  ASSERT_NE(tr.lightmapImages[5], nullptr);
  EXPECT_STREQ(tr.lightmapImages[5]->name, "maps/room/lm_0005.tga");
  // The count becomes the highest loaded index plus one, 5 + 1 = 6, although slots 1 to 4 were not
  // asked for.
  EXPECT_EQ(tr.lightmapCount, 6);
  EXPECT_EQ(sh->stages[0]->bundle[0].image[0], tr.lightmapImages[5]);

  Y_strncpyz(tr.worldPath, "missing/room", sizeof(tr.worldPath));
  const int seven[4] = {7, -3, -3, -3};
  EXPECT_EQ(R_FindShader("textures/pic", seven, stylesDefault, qtrue)->lightmapIndex[0], -3);
  tr.worldPath[0] = 0;
  // A new name is used so the answer cannot come from the vertex-lit shader the previous lookup
  // made for textures/pic.
  EXPECT_EQ(R_FindShader("textures/pic2", seven, stylesDefault, qtrue)->lightmapIndex[0], -3);
  EXPECT_EQ(Warnings(), "");

  // A number past the table is never used as an index.
  const int huge[4] = {256, 1 << 30, -3, -3};
  const shader_t* past = R_FindShader("textures/pic3", huge, stylesDefault, qtrue);
  EXPECT_EQ(past->lightmapIndex[0], -3);
  EXPECT_EQ(past->stages[0]->rgbGen, CGEN_EXACT_VERTEX);
  // Unlike a lightmap whose image is missing, which falls back silently, an index past the table
  // is reported. Only 256 is named, though the second slot is out of range too.
  EXPECT_EQ(Warnings(), "WARNING: lightmap 256 is past the lightmap table, using vertex light\n");
}

TEST_F(ShaderRegistry, NameLengthAndHandleLimits) {
  Init();
  // A name buffer holds 64 characters with the terminator, so 63 is the longest name that fits and
  // 64 is the first that does not.
  const std::string longest(63, 'n'), tooLong(64, 'n');
  EXPECT_GT(RE_RegisterShader(longest.c_str()), 0);
  std::string out = CapturePrints([&] { EXPECT_EQ(RE_RegisterShader(tooLong.c_str()), 0); });
  EXPECT_NE(out.find("Shader name exceeds MAX_QPATH! " + tooLong), std::string::npos) << out;
  const int set[4] = {-1, -1, -1, -1};
  out = CapturePrints([&] { EXPECT_EQ(RE_RegisterShaderLightMap(tooLong.c_str(), set, stylesDefault), 0); });
  EXPECT_NE(out.find("Shader name exceeds MAX_QPATH\n"), std::string::npos) << out;
  EXPECT_EQ(RE_RegisterShader(""), 0);

  // tr.numShaders is 6 here: five built-ins plus the 63-character name, the rejected names having
  // taken no slot. Handles 0 to 5 are valid, which makes 6 the first one out of range.
  for (qhandle_t bad : {-1, tr.numShaders, 1 << 20}) {
    EXPECT_EQ(R_GetShaderByHandle(bad), tr.defaultShader);
  }
  EXPECT_EQ(Warnings(), "R_GetShaderByHandle: out of range hShader '-1'\n"
                        "R_GetShaderByHandle: out of range hShader '6'\n"
                        "R_GetShaderByHandle: out of range hShader '1048576'\n");
}

TEST_F(ShaderRegistry, AFullRegistryGivesTheDefaultAndCountsTheOverflow) {
  Init();
  char name[MAX_QPATH];
  for (int i = tr.numShaders; i < MAX_SHADERS; i++) {
    Com_sprintf(name, sizeof(name), "fill/%d", i);
    // Handles are slot numbers, so "fill/N" must get handle N. This runs from 5 to 8191 and leaves
    // no free slot.
    ASSERT_EQ(RE_RegisterShader(name), i);
  }
  EXPECT_EQ(RE_RegisterShader("fill/over"), 0);
  EXPECT_EQ(RE_RegisterShader("fill/over2"), 0);
  EXPECT_EQ(tr.numShaders, MAX_SHADERS);
  EXPECT_EQ(tr.shaderOverflowCount, 2);
  EXPECT_EQ(Warnings(), "WARNING: GeneratePermanentShader - MAX_SHADERS (8192) hit (overflowed by 1)\n"
                        "WARNING: GeneratePermanentShader - MAX_SHADERS (8192) hit (overflowed by 2)\n");
  // The search for an existing shader comes before the check for room, so a full table only
  // refuses new names.
  EXPECT_EQ(RE_RegisterShader("fill/100"), 100) << "registered shaders are still found";
}

TEST_F(ShaderRegistry, ALowerSortIsInsertedBeforeHigherOnes) {
  fakeri::Files()["shaders/sorts.shader"] =
      "add/1\n{\n{\nmap x\nblendfunc add\n}\n}\n"
      "add/2\n{\n{\nmap x\nblendfunc add\n}\n}\n"
      "opaque/1\n{\n{\nmap x\n}\n}\n"
      "add/3\n{\n{\nmap x\nblendfunc add\n}\n}\n";
  Init();
  const int before = tr.numShaders;
  shader_t* add1 = R_GetShaderByHandle(RE_RegisterShader("add/1"));
  shader_t* add2 = R_GetShaderByHandle(RE_RegisterShader("add/2"));
  EXPECT_EQ(add1->sortedIndex, before);
  // With five built-ins, add/1 lands at index 5 and add/2 at 6: a shader goes behind those of
  // equal sort, which keeps the order of registration.
  EXPECT_EQ(add2->sortedIndex, before + 1);
  shader_t* opaque = R_GetShaderByHandle(RE_RegisterShader("opaque/1"));
  shader_t* add3 = R_GetShaderByHandle(RE_RegisterShader("add/3"));
  EXPECT_LT(opaque->sortedIndex, tr.distortionShader->sortedIndex);
  // Inserting opaque/1 moved the entries behind it up by one, and their stored indexes had to
  // follow: add/1 goes from 5 to 6, add/2 from 6 to 7, and add/3 then takes 8.
  EXPECT_EQ(add1->sortedIndex, before + 1);
  EXPECT_EQ(add2->sortedIndex, before + 2);
  EXPECT_EQ(add3->sortedIndex, before + 3);
  for (int i = 1; i < tr.numShaders; i++) {
    EXPECT_EQ(tr.sortedShaders[i]->sortedIndex, i);
  }
}

TEST_F(ShaderRegistry, ShaderListPrintsOneLinePerShader) {
  fakeri::Files()["shaders/list.shader"] =
      "sky/night\n{\nskyparms env/night 256 -\n}\n"
      "fx/add\n{\n{\nmap x\nblendfunc add\n}\n}\n";
  Init();
  // Set for this one registration only, so the floor's lightmap and texture stages collapse into
  // one and its line reads "1 L MT(m)". The shaders after it are registered without it.
  qgl.ActiveTextureARB = ActiveTexture;
  const int lightmaps[4] = {0, -3, -3, -3};
  RE_RegisterShaderLightMap("textures/floor", lightmaps, stylesDefault);
  qgl.ActiveTextureARB = nullptr;
  RE_RegisterShader("sky/night");
  RE_RegisterShader("fx/add");
  RE_RegisterShader("missing/pic");
  // Earlier calls may have printed at the same level, so the comparison starts from the text that
  // R_ShaderList_f adds.
  const size_t printedBefore = fakeri::Printed(PRINT_ALL).size();
  R_ShaderList_f();
  // Lines follow the handles, not the sorted table. The leading number is the stage count, 0 for
  // the sky without stages and for the missing image; E marks shaders from a script. The total is
  // five built-ins plus four registered here.
  EXPECT_EQ(fakeri::Printed(PRINT_ALL).substr(printedBefore),
            "-----------------------\n"
            "1           gen : <default>\n"
            "1           gen : <stencil shadow>\n"
            "1           gen : internal_distortion\n"
            "1           gen : projectionShadow\n"
            "1           gen : sun\n"
            "1 L MT(m)   gen : textures/floor\n"
            "0         E sky : sky/night\n"
            "1         E gen : fx/add\n"
            "0           gen : missing/pic (DEFAULTED)\n"
            "9 total shaders\n"
            "------------------\n");
}

}  // namespace
