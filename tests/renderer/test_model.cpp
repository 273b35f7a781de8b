// The model registry over builder MD3 files: levels of detail, the file cache across levels
// and its purges, the loader's checks, tags and bounds.
#include <gtest/gtest.h>

#include "renderer/tr_model.h"
#include "support/md3_builder.h"
#include "support/skeletal_builder.h"
#include "tests/renderer/test_tr_fixture.h"

namespace {

// Fixture for the model registry tests. File images outlive a renderer restart, so each test
// empties the cache before Start and again before the base class tears down; otherwise an image
// from one test would satisfy a registration in the next and upset its read and byte counts.
class Models : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    RE_RegisterModels_DeleteAll();
    Start();
  }
  void TearDown() override {
    RE_RegisterModels_DeleteAll();
    RendererTest::TearDown();
  }
  // The fake file system is a map by name, so adding the same name again replaces the file's
  // bytes.
  static void AddFile(const std::string& name, const std::string& bytes) { fakeri::Files()[name] = bytes; }
  // A model whose frame count tells its level files apart.
  static std::string Level(int frames) { return SquareModel(frames).Bytes(); }
  static const model_t* Model(qhandle_t h) { return R_GetModelByHandle(h); }
  // The printed warnings pile up during a test. Tests that need only the new ones note the size
  // first and search or cut from there.
  static std::string Warnings() { return fakeri::Printed(PRINT_WARNING); }
};

// Each level file has its own frame count, so numFrames tells which file filled a slot.
TEST_F(Models, LevelsOfDetailFollowTheBias) {
  AddFile("models/a/b.md3", Level(1));
  AddFile("models/a/b_1.md3", Level(2));
  AddFile("models/a/b_2.md3", Level(3));

  const qhandle_t h = re->RegisterModel("models/a/b.md3");
  ASSERT_GT(h, 0);
  const model_t* mod = Model(h);
  EXPECT_EQ(mod->modelType, MOD_MESH);
  EXPECT_EQ(mod->lodCount, 3);
  EXPECT_EQ(mod->md3Lods[0]->numFrames, 1);
  EXPECT_EQ(mod->md3Lods[1]->numFrames, 2);
  EXPECT_EQ(mod->md3Lods[2]->numFrames, 3);
  // The sizes of all three files add up here, without the extra terminating byte that the cache's
  // own count includes.
  EXPECT_EQ(mod->dataSize, static_cast<int>(Level(1).size() + Level(2).size() + Level(3).size()));
  EXPECT_EQ(re->RegisterModel("MODELS/A/B.MD3"), h);  // names are found ignoring case

  Cvar_Set("r_lodbias", "1");
  // Both the registered name and the cached images have to go, or the second registration would
  // read nothing and the count of reads below would mean nothing.
  RE_RegisterModels_DeleteAll();
  Start();
  const int readsBefore = fakeri::FileReads();
  const model_t* biased = Model(re->RegisterModel("models/a/b.md3"));
  EXPECT_EQ(fakeri::FileReads() - readsBefore, 2);  // b_2 and b_1: the finest file is never read
  EXPECT_EQ(biased->lodCount, 3);
  // With a bias of 1, slot 0 is given the image of slot 1. The model still has three usable slots
  // although only two files were read.
  EXPECT_EQ(biased->md3Lods[0], biased->md3Lods[1]);
  EXPECT_EQ(biased->md3Lods[1]->numFrames, 2);
  Cvar_Set("r_lodbias", "0");
}

// Levels load from the coarsest to the finest, and the cases put a skeleton file at each of the
// three places. Refused at level 2, nothing has been loaded yet and the model fails. Refused at
// level 1, the load stops there and the level 2 image fills every slot, which is why the frames
// are 3, 3, 3 even though the level 0 file is good. Refused at level 0, the model fails in spite
// of its two good coarser levels.
TEST_F(Models, ALevelFileThatIsNotAnMd3IsRefusedNeverCounted) {
  const std::string skeleton = Chain3Skeleton().Bytes();
  const struct {
    const char* what;
    std::string files[3];  // levels 0 to 2; empty: no file
    int lodCount;          // 0: the model fails
    int frames[3];         // the image in each slot, told apart by its frames
    int refused;           // the level whose file is refused
  } cases[] = {
      {"the coarsest, with nothing before it", {Level(1), Level(2), skeleton}, 0, {}, 2},
      {"the middle", {Level(1), skeleton, Level(3)}, 3, {3, 3, 3}, 1},
      {"the finest, which the model cannot do without", {skeleton, Level(2), Level(3)}, 0, {}, 0},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A stem of its own for each case keeps a name that failed, or an image that was cached, from
    // answering for the next case.
    const std::string stem = "models/s" + std::to_string(n++) + "/m";
    AddFile(stem + ".md3", c.files[0]);
    AddFile(stem + "_1.md3", c.files[1]);
    AddFile(stem + "_2.md3", c.files[2]);
    const size_t warned = Warnings().size();
    const qhandle_t h = re->RegisterModel((stem + ".md3").c_str());
    // Level 0 has no suffix: the last case expects models/s2/m.md3, the first models/s0/m_2.md3.
    const std::string refused = stem + (c.refused ? "_" + std::to_string(c.refused) : "") + ".md3";
    EXPECT_NE(Warnings().find("RE_RegisterModel: " + refused + " is not an MD3 model, refused as level of detail",
                              warned),
              std::string::npos)
        << Warnings().substr(warned);
    // A count of 0 marks a model that must fail, which has handle 0 and no slots to look at.
    if (!c.lodCount) {
      EXPECT_EQ(h, 0);
      continue;
    }
    ASSERT_GT(h, 0);
    const model_t* mod = Model(h);
    EXPECT_EQ(mod->modelType, MOD_MESH);
    // The refused skeleton must leave no trace in the model, or it would be both a mesh and a
    // skeleton.
    EXPECT_EQ(mod->skeletalAnim, nullptr);
    EXPECT_EQ(mod->lodCount, c.lodCount);
    for (int lod = 0; lod < mod->lodCount; lod++) {
      // Every slot below lodCount has to be filled, since a level is picked by index within that
      // count.
      ASSERT_NE(mod->md3Lods[lod], nullptr) << lod;
      EXPECT_EQ(mod->md3Lods[lod]->numFrames, c.frames[lod]) << lod;
    }
  }
  // Alone, a skeleton under an MD3 name is still the skeleton.
  AddFile("models/alone.md3", skeleton);
  EXPECT_EQ(Model(re->RegisterModel("models/alone.md3"))->modelType, MOD_MDXA);
  // Registering a skeleton on its own leaves this global set. It is cleared by hand because a set
  // flag makes the registry refuse purges, and other tests expect it clear.
  gbInsideRegisterModel = qfalse;
}

// Once level 2 has been found, level 1 is required too. The gap raises a drop error that names
// both the model and the absent file, instead of failing with handle 0.
TEST_F(Models, AMissingMiddleLevelIsADropError) {
  AddFile("models/a/b.md3", Level(1));
  AddFile("models/a/b_2.md3", Level(3));
  try {
    re->RegisterModel("models/a/b.md3");
    // Reached only if the registration returns normally; the fake error call throws RefError,
    // which the handler below checks.
    FAIL() << "no error";
  } catch (const RefError& e) {
    EXPECT_EQ(e.level, ERR_DROP);
    EXPECT_EQ(e.message, "R_LoadMD3: models/a/b.md3 has LOD 2 but is missing LOD 1 ('models/a/b_1.md3')!");
  }
}

// A failed name is remembered as failed: asking again gives 0 without going to the file system,
// for a missing file as well as for one with unknown contents.
TEST_F(Models, AFailedNameIsNeverReadAgain) {
  const size_t warned = Warnings().size();
  EXPECT_EQ(re->RegisterModel("models/missing.md3"), 0);
  EXPECT_EQ(Warnings().substr(warned), "");  // a file missing at every level fails quietly
  AddFile("models/junk.md3", "JUNKJUNKJUNK");
  EXPECT_EQ(re->RegisterModel("models/junk.md3"), 0);
  EXPECT_NE(Warnings().find("RE_RegisterModel: unknown fileid for models/junk.md3"), std::string::npos);
  // Taken after both names have failed once, so that any later read is a second attempt.
  const int reads = fakeri::FileReads();
  EXPECT_EQ(re->RegisterModel("models/junk.md3"), 0);
  EXPECT_EQ(re->RegisterModel("models/missing.md3"), 0);
  EXPECT_EQ(fakeri::FileReads(), reads);
  EXPECT_EQ(fakeri::BytesUnder(TAG_FILESYS), 0);  // the rejected bytes were freed
}

TEST_F(Models, RegistrationRefusesBadNames) {
  EXPECT_EQ(re->RegisterModel(""), 0);
  EXPECT_NE(Warnings().find("RE_RegisterModel: NULL name"), std::string::npos);
  // Sixty-four characters and the terminator need 65 bytes, one more than MAX_QPATH holds.
  EXPECT_EQ(re->RegisterModel(std::string(64, 'm').c_str()), 0);
  EXPECT_NE(fakeri::Printed(PRINT_DEVELOPER).find("Model name exceeds MAX_QPATH"), std::string::npos);
  // A refusal must not leave the registry marked as busy, or later purges would be refused.
  EXPECT_FALSE(gbInsideRegisterModel);
}

// The loader lowers the name's case and cuts the last two characters when the second to last is an
// underscore. The last one need not be a digit, so "a_b" becomes "a", while "l_arm" keeps its
// underscore because it stands further forward.
TEST_F(Models, SurfaceNamesLoseTheirLevelSuffix) {
  const struct {
    const char* stored;
    const char* loaded;
  } cases[] = {{"torso_1", "torso"}, {"a_b", "a"}, {"ab", "ab"}, {"Head", "head"}, {"l_arm", "l_arm"}};
  int n = 0;
  for (const auto& c : cases) {
    Md3Builder b = SquareModel();
    b.surfaces[0].name = c.stored;
    const std::string file = "models/names/" + std::to_string(n++) + ".mdl";
    AddFile(file, b.Bytes());
    const model_t* mod = Model(re->RegisterModel(file.c_str()));
    ASSERT_NE(mod->md3Lods[0], nullptr) << c.stored;
    // ofsSurfaces counts bytes from the start of the header, hence the step through a byte
    // pointer.
    const auto* surf = reinterpret_cast<const md3Surface_t*>(reinterpret_cast<const byte*>(mod->md3Lods[0]) +
                                                             mod->md3Lods[0]->ofsSurfaces);
    EXPECT_STREQ(surf->name, c.loaded);
    // The loaded surface carries the renderer's surface type in ident, which is how a draw surface
    // is recognised as an MD3 one.
    EXPECT_EQ(surf->ident, SF_MD3);
  }
}

// A surface of n vertices (all at the origin) and t triangles (all naming vertex 0).
std::string SurfaceOf(int verts, int triangles) {
  Md3Builder b = SquareModel();
  Md3BuildSurface& s = b.surfaces[0];
  s.st.assign(verts, {0, 0});
  // One list of positions stands for one frame, and its length has to match the texture
  // coordinates above.
  s.positions.assign(1, std::vector<std::array<float, 3>>(verts, {0, 0, 0}));
  // Naming vertex 0 three times is valid for any surface with a vertex, so the triangle count can
  // vary without breaking the index check.
  s.triangles.assign(triangles, {0, 0, 0});
  return b.Bytes();
}

// The largest accepted surface has 999 vertices and 1999 triangles. Each refused case goes one
// past a single limit and stays far below the other, so the message can only come from the limit
// it names.
TEST_F(Models, SurfaceLimitsMatchOneTessellatorBatch) {
  AddFile("models/full.md3", SurfaceOf(999, 1999));
  EXPECT_GT(re->RegisterModel("models/full.md3"), 0);

  const struct {
    int verts, triangles;
    const char* message;
  } over[] = {
      {1000, 2, "R_LoadMD3: models/over.md3 has more than 999 verts on a surface (1000)"},
      {4, 2000, "R_LoadMD3: models/over.md3 has more than 1999 triangles on a surface (2000)"},
  };
  for (const auto& c : over) {
    // Both cases use the same file name, so the registry and cache are emptied before the file is
    // replaced.
    RE_RegisterModels_DeleteAll();
    Start();
    AddFile("models/over.md3", SurfaceOf(c.verts, c.triangles));
    try {
      re->RegisterModel("models/over.md3");
      ADD_FAILURE() << c.message;
    } catch (const RefError& e) {
      EXPECT_EQ(e.level, ERR_DROP);
      EXPECT_EQ(e.message, c.message);
    }
    void* image = nullptr;
    int length = 0;
    // Starts as true so that the false expected below must have been written by the call.
    qboolean cached = qtrue;
    ASSERT_TRUE(R_ModelDiskFile("models/over.md3", &image, &length, &cached));
    EXPECT_FALSE(cached);  // the cache never adopted the refused file
    // An image that did not come from the cache belongs to the caller, who has to free it.
    ri.FS_FreeFile(image);
  }
}

// Every case is a sound two-frame model with one thing wrong. Each must fail with handle 0, a
// warning naming the file, and no memory left under either tag.
TEST_F(Models, DamagedFilesAreRefusedNamingTheFile) {
  const std::string good = SquareModel(2).Bytes();
  // The header takes 108 bytes, the two frames 56 each and the one tag in each frame 112, so the
  // surface starts at 108 + 112 + 224 = 444.
  const int surface = 108 + 56 * 2 + 112 * 2;  // frames, then tags, then the square surface
  struct Case {
    const char* what;
    std::string bytes;
  };
  // Works on a fresh copy of the good bytes, so damage does not carry over from case to case.
  auto patched = [&](size_t at, int32_t value) {
    std::string b = good;
    PatchLE32(b, at, value);
    return b;
  };
  // Offsets below 108 lie in the file header, the others are relative to the surface. Inside the
  // surface come its 108-byte header, one 68-byte shader, two triangles of 12 bytes and four
  // coordinate pairs of 8, so the first vertex number is at 176 and the vertices start at 232. The
  // surface has four vertices, numbered 0 to 3, which makes 4 the smallest number that is too big.
  const Case cases[] = {
      {"truncated", good.substr(0, good.size() - 9)},
      {"header only", good.substr(0, 60)},
      {"size beyond the file", patched(Md3Builder::kOfsEnd, static_cast<int32_t>(good.size()) + 4)},
      {"frames outside", patched(Md3Builder::kOfsFrames, 1 << 30)},
      {"huge frame count", patched(76, 0x7fffffff)},
      {"negative tags", patched(80, -1)},
      {"tags outside", patched(Md3Builder::kOfsTags, -8)},
      {"surfaces outside", patched(Md3Builder::kOfsSurfaces, static_cast<int32_t>(good.size()))},
      {"misaligned surfaces", patched(Md3Builder::kOfsSurfaces, surface + 2)},
      {"too many surfaces", patched(84, 2)},
      {"surface of size 0", patched(surface + 104, 0)},
      {"surface past the end", patched(surface + 104, 1 << 20)},
      {"fewer surface frames", patched(surface + 72, 1)},
      {"huge vertex count", patched(surface + 80, 0x40000000)},
      {"triangles outside", patched(surface + 88, 1 << 24)},
      {"negative shader count", patched(surface + 76, -3)},
      {"vertex number too big", patched(surface + 108 + 68 + 4, 4)},
      {"negative vertex number", patched(surface + 108 + 68, -1)},
      {"tables sharing bytes", patched(surface + 96, 108 + 68 + 24 + 32)},  // coordinates over the vertices
      {"triangles over the surface header", patched(surface + 88, 0)},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string file = "models/bad" + std::to_string(n++) + ".md3";
    AddFile(file, c.bytes);
    EXPECT_EQ(re->RegisterModel(file.c_str()), 0) << c.what;
    // The search covers all warnings so far, which works because each file name is unique and ends
    // in its extension: bad1.md3 does not match inside bad10.md3.
    EXPECT_NE(Warnings().find(file), std::string::npos) << c.what << ": " << Warnings();
    EXPECT_EQ(fakeri::BytesUnder(TAG_MODEL_MD3), 0) << c.what;
    EXPECT_EQ(fakeri::BytesUnder(TAG_FILESYS), 0) << c.what;
  }
  // The unpatched bytes pass the check, a null result meaning no complaint, so each refusal above
  // is due to its patch.
  EXPECT_EQ(R_CheckMD3(good.data(), static_cast<int>(good.size())), nullptr);
}

TEST_F(Models, WrongVersionAndNoFramesHaveTheirOwnMessages) {
  std::string wrong = Level(1);
  // The version is the second 32-bit word of the header, right after the file's identifier.
  PatchLE32(wrong, 4, 14);
  AddFile("models/v14.md3", wrong);
  EXPECT_EQ(re->RegisterModel("models/v14.md3"), 0);
  EXPECT_NE(Warnings().find("R_LoadMD3: models/v14.md3 has wrong version (14 should be 15)"), std::string::npos);
  std::string empty = Level(1);
  PatchLE32(empty, 76, 0);
  AddFile("models/none.md3", empty);
  EXPECT_EQ(re->RegisterModel("models/none.md3"), 0);
  EXPECT_NE(Warnings().find("R_LoadMD3: models/none.md3 has no frames"), std::string::npos);
}

// Follows two images through level changes. Each registration stamps an image with the current
// media level, and the purges go by that stamp: a is registered again on the second level, b is
// not.
TEST_F(Models, TheFileCacheOutlivesTheLevelUntilPurged) {
  AddFile("models/a.md3", Level(1));
  AddFile("models/b.md3", Level(2));
  re->RegisterMedia_LevelLoadBegin("first", eForceReload_NOTHING, qfalse);
  const int level = re->RegisterMedia_GetLevel();
  ASSERT_GT(re->RegisterModel("models/a.md3"), 0);
  ASSERT_GT(re->RegisterModel("models/b.md3"), 0);
  // Each image is the file's block, which holds a terminating byte more.
  const int cachedBytes = fakeri::BytesUnder(TAG_MODEL_MD3);
  EXPECT_EQ(cachedBytes, static_cast<int>(Level(1).size() + 1 + Level(2).size() + 1));

  // A second level: the renderer restarts its tables, the cached images stay and are reused.
  re->RegisterMedia_LevelLoadBegin("second", eForceReload_NOTHING, qfalse);
  EXPECT_EQ(re->RegisterMedia_GetLevel(), level + 1);
  // Restarts the model table but not the file cache, so handles from the first level are void and
  // a has to be registered again.
  RE_SVModelInit();
  const int reads = fakeri::FileReads();
  const qhandle_t a = re->RegisterModel("models/a.md3");
  EXPECT_GT(a, 0);
  EXPECT_EQ(fakeri::FileReads(), reads);
  EXPECT_EQ(Model(a)->md3Lods[0]->numFrames, 1);

  // Within the pool nothing goes; over it, files of earlier levels go in name order until
  // the rest fits.
  EXPECT_FALSE(re->RegisterModels_LevelLoadEnd(qfalse));
  EXPECT_EQ(fakeri::BytesUnder(TAG_MODEL_MD3), cachedBytes);
  // A budget past what an int counts in bytes is held to the largest that fits: still room.
  CapturePrints([] { Cvar_Set("r_modelpoolmegs", "4294967296"); });
  // Cut to 32 bits, 4294967296 would be 0 and b would be purged here, so a false result and an
  // unchanged byte count show that the value was clamped.
  EXPECT_FALSE(re->RegisterModels_LevelLoadEnd(qfalse));
  EXPECT_EQ(fakeri::BytesUnder(TAG_MODEL_MD3), cachedBytes);
  Cvar_Set("r_modelpoolmegs", "0");
  // Returns true because something was freed. A budget of 0 still does not remove a, since images
  // of the current level are exempt.
  EXPECT_TRUE(re->RegisterModels_LevelLoadEnd(qfalse));
  EXPECT_EQ(fakeri::BytesUnder(TAG_MODEL_MD3), static_cast<int>(Level(1).size() + 1));  // b went: a is this level's
  // Gives the pool room again, so the next call has only its argument as a reason to purge.
  Cvar_Set("r_modelpoolmegs", "20");

  // The same map again keeps the media level; purging everything not of it leaves a.
  re->RegisterMedia_LevelLoadBegin("SECOND", eForceReload_NOTHING, qfalse);
  // Map names are compared ignoring case, so "SECOND" does not start a new media level and a still
  // counts as current.
  EXPECT_EQ(re->RegisterMedia_GetLevel(), level + 1);
  // Asks for everything not of this level to go. The result is false because b has already gone
  // and a belongs to the level.
  EXPECT_FALSE(re->RegisterModels_LevelLoadEnd(qtrue));
  re->RegisterMedia_LevelLoadBegin("third", eForceReload_MODELS, qfalse);
  // A forced reload of models empties the cache as the level begins, without waiting for its end.
  EXPECT_EQ(fakeri::BytesUnder(TAG_MODEL_MD3), 0);
}

TEST_F(Models, ACachedModelGetsItsShadersLookedUpAgain) {
  // Reads the shader index stored inside the cached image, the slot that has to be rewritten when
  // the shader table is rebuilt.
  const auto firstShaderIndex = [](qhandle_t h) {
    const md3Header_t* md3 = R_GetModelByHandle(h)->md3Lods[0];
    const byte* surf = reinterpret_cast<const byte*>(md3) + md3->ofsSurfaces;
    return reinterpret_cast<const md3Shader_t*>(surf + reinterpret_cast<const md3Surface_t*>(surf)->ofsShaders)
        ->shaderIndex;
  };
  fakeri::Files()["shaders/models.shader"] =
      "models/other\n{\n{\nmap $whiteimage\n}\n}\nmodels/square\n{\n{\nmap $whiteimage\n}\n}\n";
  // The fixture had already started the renderer before the shader file existed, so a restart is
  // needed for its text to be picked up.
  RE_Shutdown(qtrue, qfalse);
  Start();
  AddFile("models/sq.md3", Level(1));
  const qhandle_t first = re->RegisterModel("models/sq.md3");
  const int index = firstShaderIndex(first);
  EXPECT_EQ(R_GetShaderByHandle(index), R_FindShaderByName("models/square"));

  // After a restart another shader is registered first: the cached image is not read again
  // but its slot names the square's new index.
  RE_Shutdown(qtrue, qfalse);
  Start();
  // Takes an earlier place in the new shader table, which pushes models/square to a different
  // index from the one left in the image.
  re->RegisterShader("models/other");
  const int reads = fakeri::FileReads();
  const qhandle_t again = re->RegisterModel("models/sq.md3");
  EXPECT_EQ(fakeri::FileReads(), reads);
  EXPECT_NE(firstShaderIndex(again), index);
  EXPECT_EQ(R_GetShaderByHandle(firstShaderIndex(again)), R_FindShaderByName("models/square"));
}

TEST_F(Models, APurgeDuringARegistrationIsRefused) {
  // Stands in for a registration in progress. Even a request to purge everything outside the level
  // must then report that nothing was freed.
  gbInsideRegisterModel = qtrue;
  EXPECT_FALSE(re->RegisterModels_LevelLoadEnd(qtrue));
  gbInsideRegisterModel = qfalse;
}

// The number in brackets counts a model's distinct images, 2 for the model with a coarser file. A
// failed name is listed without a size and adds nothing to the total.
TEST_F(Models, TheModelListCountsDistinctLevels) {
  AddFile("models/a/b.md3", Level(1));
  AddFile("models/a/b_1.md3", Level(2));
  AddFile("models/single.md3", Level(1));
  re->RegisterModel("models/a/b.md3");
  re->RegisterModel("models/single.md3");
  re->RegisterModel("models/none.md3");
  const std::string out = CapturePrints([] { R_Modellist_f(); });
  const int size2 = static_cast<int>(Level(1).size() + Level(2).size());
  char expected[256];
  std::snprintf(expected, sizeof(expected),
                "%8i : (2) models/a/b.md3\n%8i : (1) models/single.md3\nMOD_BAD  :      models/none.md3\n%8i : Total models\n",
                size2, static_cast<int>(Level(1).size()), size2 + static_cast<int>(Level(1).size()));
  EXPECT_EQ(out, expected);
}

TEST_F(Models, TagsInterpolateAndNormalise) {
  Md3Builder b = SquareModel(3);
  // Only frame 2 is turned. Halfway from frame 0 the first axis is the mean of (1, 0, 0) and (0,
  // 1, 0), which is (0.5, 0.5, 0), and normalising it gives the square root of 0.5 in x and y.
  b.tags[2][0].axis = {{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}};  // a quarter turn about z at frame 2
  AddFile("models/tagged.md3", b.Bytes());
  const qhandle_t h = re->RegisterModel("models/tagged.md3");
  orientation_t tag;
  EXPECT_TRUE(re->LerpTag(&tag, h, 0, 2, 0.5f, "tag_top"));
  EXPECT_FLOAT_EQ(tag.origin[2], 8.0f);
  EXPECT_NEAR(tag.axis[0][0], std::sqrt(0.5f), 1e-6);
  EXPECT_NEAR(tag.axis[0][1], std::sqrt(0.5f), 1e-6);
  EXPECT_FLOAT_EQ(tag.axis[2][2], 1.0f);

  // Frames past the end take the last, negative frames the first.
  re->LerpTag(&tag, h, 7, -4, 0.25f, "tag_top");
  // The tag's height is 0 at frame 0 and 16 at frame 2. Frame 7 is held to 2 and frame -4 to 0, so
  // a quarter of the way gives 16 * 0.75 + 0 * 0.25 = 12.
  EXPECT_FLOAT_EQ(tag.origin[2], 12.0f);

  // Tag names are compared with case, unlike model names, so "tag_TOP" is not found.
  for (const char* missing : {"tag_TOP", "tag_none"}) {
    // Spoils the origin first, to show that a failed lookup resets the tag to a zero origin and
    // unit axes.
    tag.origin[0] = 5;
    EXPECT_FALSE(re->LerpTag(&tag, h, 0, 1, 0.5f, missing));
    EXPECT_EQ(tag.origin[0], 0);
    EXPECT_EQ(tag.axis[1][1], 1);
  }
  EXPECT_FALSE(re->LerpTag(&tag, 0, 0, 0, 0, "tag_top"));
  EXPECT_EQ(tag.axis[0][0], 1);
}

TEST_F(Models, BoundsComeFromTheFirstFrame) {
  AddFile("models/sq.md3", SquareModel(2, 32, 10).Bytes());
  vec3_t mins, maxs;
  re->ModelBounds(re->RegisterModel("models/sq.md3"), mins, maxs);
  EXPECT_EQ(mins[0], -16);
  EXPECT_EQ(maxs[1], 16);
  R_ModelFrameBounds(re->RegisterModel("models/sq.md3"), 1, mins, maxs);
  EXPECT_EQ(mins[2], 10);
  // The model has frames 0 and 1 only; a frame past the end yields zero bounds instead of the last
  // frame's.
  R_ModelFrameBounds(re->RegisterModel("models/sq.md3"), 2, mins, maxs);
  EXPECT_EQ(maxs[0], 0);
  // A handle that was never given out also yields zero bounds.
  re->ModelBounds(999, mins, maxs);
  EXPECT_EQ(maxs[0], 0);
}

TEST_F(Models, SkeletalFilesGoToTheirLoader) {
  const qhandle_t h = re->RegisterModel("*default.gla");
  ASSERT_GT(h, 0);
  EXPECT_EQ(Model(h)->modelType, MOD_MDXA);
  EXPECT_NE(Model(h)->skeletalAnim, nullptr);
  // A skeleton's own registration leaves the flag to the mesh registration around it.
  EXPECT_TRUE(gbInsideRegisterModel);
  gbInsideRegisterModel = qfalse;
}

}  // namespace
