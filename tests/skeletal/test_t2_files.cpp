// Loading skeleton and mesh files: the built-in skeleton, bone decoding and packing, what a
// load leaves in the image, the loaders' warnings and limits, and damaged files.
#include <cmath>
#include <cstring>

#include "test_t2_fixture.h"

namespace {

using T2FilesTest = T2Test;

// One bone, one frame.
std::string LimitSkeleton() {
  GlaBuilder one;
  one.AddBone("model_root", -1, 0, 0, 0);
  one.AddUniformFrame(one.AddPool(GlaIdentityBone()));
  return one.Bytes();
}

const mdxmHeader_t* Mesh(FakeModelRegistry& r, qhandle_t h) { return static_cast<mdxmHeader_t*>(r.Record(h)->mesh); }
const mdxaHeader_t* Skeleton(FakeModelRegistry& r, qhandle_t h) {
  return static_cast<mdxaHeader_t*>(r.Record(h)->skeleton);
}

// Expected values run row by row, so the translation column sits at indexes 3, 7 and 11. A
// tolerance of 0 demands exact equality, for values that fall on a step of the packed form.
void ExpectMatrix(const float m[3][4], const std::vector<float>& rows, float tolerance) {
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 4; c++) EXPECT_NEAR(m[r][c], rows[4 * r + c], tolerance) << "row " << r << " column " << c;
}

// The size has to be asserted before the comparison, since memcmp reads T2_DEFAULT_GLA_SIZE bytes
// from both sides.
TEST_F(T2FilesTest, BuiltInSkeletonIsTheBuildersOneBoneFile) {
  GlaBuilder gla;
  gla.name = "*default";
  gla.AddBone("model_root", -1, 0, 0, 0);
  gla.AddUniformFrame(gla.AddPool(GlaIdentityBone()));
  const std::string built = gla.Bytes();
  ASSERT_EQ(built.size(), static_cast<size_t>(T2_DEFAULT_GLA_SIZE));
  // The frame table begins at 276: a 100-byte header, one 4-byte bone offset and a 172-byte bone
  // without children. The pool follows at 280, because the single three-byte pool index is padded
  // to four bytes.
  EXPECT_EQ(GetInt(built, 80), 276);
  EXPECT_EQ(GetInt(built, 88), 280);
  EXPECT_EQ(std::memcmp(built.data(), T2_DefaultSkeletonFile(), T2_DEFAULT_GLA_SIZE), 0);

  const qhandle_t h = registry.Register("*default.gla");
  ASSERT_NE(h, 0);
  EXPECT_EQ(registry.Record(h)->type, MOD_MDXA);
  float m[3][4];
  UnCompressBone(m, 0, Skeleton(registry, h), 0);
  ExpectMatrix(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}, 0);
}

TEST_F(T2FilesTest, CompressedBonesDecode) {
  // Rotation components are stored in steps of 1/16383 offset by 2, w first: 3 * 16383 decodes to
  // 3 - 2 = 1 and 2 * 16383 to 0. Positions use steps of 1/64 offset by 512, so 32768 / 64 - 512 =
  // 0.
  const uint16_t identity[7] = {3 * 16383, 2 * 16383, 2 * 16383, 2 * 16383, 32768, 32768, 32768};
  float m[3][4];
  MC_UnCompressQuat(m, identity);
  ExpectMatrix(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}, 0);

  // Frame 1 of the chain turns "mid" a quarter turn about Z around its joint at (10, 0, 0).
  const qhandle_t h = registry.Register("models/test/chain3.gla");
  ASSERT_NE(h, 0);
  UnCompressBone(m, 1, Skeleton(registry, h), 1);
  // The last column keeps the joint in place: x' = -y + 10 and y' = x - 10 take (10, 0) to itself.
  // The tolerance is needed because a quarter turn's quaternion holds 0.7071, no whole number of
  // steps.
  ExpectMatrix(m, {0, -1, 0, 10, 1, 0, 0, -10, 0, 0, 1, 0}, 2e-4f);
  UnCompressBone(m, 2, Skeleton(registry, h), 2);
  ExpectMatrix(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 4}, 0);
  EXPECT_EQ(MDXA_PoolIndex(Skeleton(registry, h), 3, 0), 2);
}

TEST_F(T2FilesTest, MatrixPackingRoundTripsWithinItsSteps) {
  // The third matrix has rows that are not of unit length, so it passes only if each cell is
  // packed by itself. The translations come close to both ends of the range, -512 and just under
  // 512.
  const float cases[][3][4] = {
      {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}},
      {{0.6f, -0.8f, 0, 100.25f}, {0.8f, 0.6f, 0, -3.5f}, {0, 0, 1, 511.9f}},
      {{-0.5f, 0.25f, 0.75f, -511}, {0.1f, -0.9f, 0.3f, 7}, {0.33f, 0.44f, -0.55f, 0.015625f}},
  };
  for (const auto& in : cases) {
    uint8_t packed[24];
    float out[3][4];
    MC_Compress(in, packed);
    MC_UnCompress(out, packed);
    for (int r = 0; r < 3; r++) {
      EXPECT_NEAR(out[r][3], in[r][3], 1.0f / 64);
      // One whole step of error is allowed, here and for the translation above, so the packing may
      // round or truncate. The extra 1e-6 covers float arithmetic.
      for (int c = 0; c < 3; c++) EXPECT_NEAR(out[r][c], in[r][c], 1.0f / 32766 + 1e-6f);
    }
  }
  // Beyond the range the packed value is clamped, not wrapped.
  const float far[3][4] = {{0, 0, 0, 1e6f}, {0, 0, 0, -1e6f}, {0, 0, 0, 0}};
  uint16_t packed[12];
  MC_Compress(far, packed);
  // The translations come first in the packed form, so entries 0 and 1 are x and y. 65535 decodes
  // to a little under 512, and 0 to -512.
  EXPECT_EQ(packed[0], 65535);
  EXPECT_EQ(packed[1], 0);
}

// Loading a mesh also loads the skeleton it names and rewrites the image in place. The second half
// registers the path again after the registry forgot its models, and expects the same memory
// without a disk read.
TEST_F(T2FilesTest, MeshLoadConvertsOnceAndFixesNames) {
  const qhandle_t h = registry.Register("models/test/chain3.glm");
  ASSERT_NE(h, 0);
  const FakeModelRegistry::Model* model = registry.Record(h);
  EXPECT_EQ(model->type, MOD_MDXM);
  EXPECT_EQ(model->lodCount, 2);
  const mdxmHeader_t* mesh = Mesh(registry, h);
  EXPECT_EQ(model->dataSize, mesh->fileSize);
  EXPECT_NE(mesh->skeletonHandle, 0);
  EXPECT_EQ(Skeleton(registry, mesh->skeletonHandle)->boneCount, 3);
  EXPECT_STREQ(MDXM_Hierarchy(mesh, 2)->name, "arm");  // "arm_off"
  EXPECT_STREQ(MDXM_Hierarchy(mesh, 2)->shaderName, "");  // "[nodraw]"
  EXPECT_EQ(MDXM_Hierarchy(mesh, 2)->shaderHandle, 0);
  const qhandle_t body = registry.ShaderHandle("textures/body");
  EXPECT_EQ(MDXM_Hierarchy(mesh, 0)->shaderHandle, body);
  EXPECT_EQ(T2_FindSurface(mesh, 3, 1)->ident, T2_SURFACE_TYPE);
  EXPECT_EQ(T2_FindSurface(mesh, 3, 1)->surfaceIndex, 3);

  // A later registration reuses the prepared image and only refills the shader handles.
  const int reads = registry.diskReads;
  // Cleared by hand, since a handle left from the first load would pass the last check even if
  // nothing was refilled.
  MDXM_Hierarchy(mesh, 0)->shaderHandle = 0;
  registry.RestartModels();
  const qhandle_t again = registry.Register("models/test/chain3.glm");
  ASSERT_NE(again, 0);
  EXPECT_EQ(Mesh(registry, again), mesh);
  EXPECT_EQ(registry.diskReads, reads);
  EXPECT_STREQ(MDXM_Hierarchy(mesh, 2)->name, "arm");
  EXPECT_EQ(MDXM_Hierarchy(mesh, 0)->shaderHandle, body);
}

TEST_F(T2FilesTest, LoaderRefusalsSayWhy) {
  struct Case {
    const char* what;
    std::string gla, glm;
    const char* warning;
  };
  GlaBuilder oldGla = Chain3Skeleton();
  oldGla.version = 5;
  GlaBuilder noFrames = Chain3Skeleton();
  noFrames.frames.clear();
  noFrames.pool.clear();
  GlmBuilder oldGlm = Chain3Mesh();
  oldGlm.version = 7;
  GlmBuilder moreBones = Chain3Mesh();
  moreBones.boneCount = 4;
  GlmBuilder noSkeleton = Chain3Mesh();
  noSkeleton.skeletonName = "models/test/none";
  const std::string gla = Chain3Skeleton().Bytes(), glm = Chain3Mesh().Bytes();
  const Case cases[] = {
      {"old skeleton", oldGla.Bytes(), glm, "R_LoadMDXA: models/t/m.gla has wrong version (5 should be 6)\n"},
      {"no frames", noFrames.Bytes(), glm, "R_LoadMDXA: models/t/m.gla has no frames\n"},
      {"new mesh", gla, oldGlm.Bytes(), "R_LoadMDXM: models/t/m.glm has wrong version (7 should be 6)\n"},
      {"bone counts", gla, moreBones.Bytes(), "R_LoadMDXM: models/t/m.glm has different bones than anim (4 != 3)\n"},
      {"no skeleton", gla, noSkeleton.Bytes(), "R_LoadMDXM: missing animation file models/test/none for mesh chain3\n"},
  };
  for (const Case& c : cases) {
    FakeModelRegistry fresh;
    GlmBuilder path = Chain3Mesh();
    // A copy, because the skeleton path at byte 72 is overwritten. The 11 bytes are the ten
    // characters of the new path and its terminator, which ends the string ahead of the rest of
    // the longer old path.
    std::string meshBytes = c.glm;
    // The mesh names its skeleton by path: point the fixtures at the test's own name.
    if (std::string(c.what) != "no skeleton") std::memcpy(&meshBytes[72], "models/t/m\0", 11);
    InstallSkeletalFiles(fresh, "models/t/m", c.gla, meshBytes);
    const std::string printed = CapturePrints([&] { EXPECT_EQ(fresh.Register("models/t/m.glm"), 0) << c.what; });
    EXPECT_NE(printed.find(c.warning), std::string::npos) << c.what << ": " << printed;
  }
}

// A child listed twice makes every walk of the hierarchy visit it twice, and so exponential
// down a chain of such entries; a hierarchy deeper than the walks can bear outruns the stack.
TEST_F(T2FilesTest, RepeatedChildrenAndTooDeepHierarchiesAreRefused) {
  GlaBuilder boneTwice = Chain3Skeleton();
  boneTwice.bones[2].listedTwice = true;
  GlmBuilder surfaceTwice = Chain3Mesh();
  surfaceTwice.hierarchy[3].listedTwice = true;
  // The root counts as 1 deep, so in a chain number i lies i + 1 deep. A chain of 1024 ends
  // exactly on the limit and loads; one of 1025 puts number 1024 at 1025 deep and is refused.
  const int deepest = T2_MAX_HIERARCHY_DEPTH;
  struct Case {
    const char* what;
    std::string gla, glm;
    const char* warning;  // null: loads
  };
  // The file a case does not change stays valid. The long bone chains need a mesh built for as
  // many bones, or the comparison of bone counts would refuse the mesh.
  const std::string gla = Chain3Skeleton().Bytes(), glm = Chain3Mesh().Bytes();
  const Case cases[] = {
      {"bone listed twice", boneTwice.Bytes(), glm,
       "R_LoadMDXA: models/test/chain3.gla is damaged: bone 2 is listed twice among the children of bone 1\n"},
      {"surface listed twice", gla, surfaceTwice.Bytes(),
       "R_LoadMDXM: models/test/chain3.glm is damaged: surface 3 is listed twice among the children of surface 2\n"},
      {"deepest surfaces", gla, ChainedSurfacesMesh("models/test/chain3", 3, deepest).Bytes(), nullptr},
      {"surfaces too deep", gla, ChainedSurfacesMesh("models/test/chain3", 3, deepest + 1).Bytes(),
       "R_LoadMDXM: models/test/chain3.glm is damaged: surface 1024 lies 1025 deep, more than 1024\n"},
      {"deepest bones", GeneratedSkeleton(deepest, 1).Bytes(),
       ChainedSurfacesMesh("models/test/chain3", deepest, 2).Bytes(), nullptr},
      {"bones too deep", GeneratedSkeleton(deepest + 1, 1).Bytes(),
       ChainedSurfacesMesh("models/test/chain3", deepest + 1, 2).Bytes(),
       "R_LoadMDXA: models/test/chain3.gla is damaged: bone 1024 lies 1025 deep, more than 1024\n"},
  };
  for (const Case& c : cases) {
    // The cases share one path, and a registry reuses the image it has prepared for a path, so
    // each needs its own registry.
    FakeModelRegistry fresh;
    InstallSkeletalFiles(fresh, "models/test/chain3", c.gla, c.glm);
    qhandle_t h = 0;
    const std::string printed = CapturePrints([&] { h = fresh.Register("models/test/chain3.glm"); });
    if (!c.warning) {
      EXPECT_NE(h, 0) << c.what << ": " << printed;
      continue;
    }
    EXPECT_EQ(h, 0) << c.what;
    EXPECT_NE(printed.find(c.warning), std::string::npos) << c.what << ": " << printed;
  }
}

// Too large a surface raises an ERR_DROP error, while damaged files print a warning and return 0.
// Both limits are inclusive: 999 vertices and 1999 triangles load, one more of either does not.
TEST_F(T2FilesTest, SurfaceLimitsAreDropErrors) {
  struct Case {
    int vertices, triangles;
    const char* error;  // null: loads
  };
  const Case cases[] = {
      {999, 1999, nullptr},  // the most one tessellator batch holds
      {1000, 10, "R_LoadMDXM: models/t/limit.glm has more than 999 verts on a surface (1000)"},
      {10, 2000, "R_LoadMDXM: models/t/limit.glm has more than 1999 triangles on a surface (2000)"},
  };
  registry.AddFile("models/t/one.gla", LimitSkeleton());
  for (const Case& c : cases) {
    // The path stays the same, so the prepared image and the registration must both go before the
    // new bytes are read. The files added to the registry stay, the skeleton among them.
    registry.PurgeCache();
    registry.RestartModels();
    registry.AddFile("models/t/limit.glm", LimitMesh("models/t/one", c.vertices, c.triangles).Bytes());
    qhandle_t h = 0;
    // Gives the level of the error raised, or -1 for none. An error leaves before the assignment,
    // so h is checked only in the case that loads.
    const int level = CatchComError([&] { h = registry.Register("models/t/limit.glm"); });
    if (!c.error) {
      EXPECT_EQ(level, -1);
      EXPECT_NE(h, 0);
    } else {
      EXPECT_EQ(level, ERR_DROP);
      EXPECT_STREQ(com_errorMessage, c.error);
    }
  }
}

// The new references do not depend on a mismatch of bone counts: both skeletons give the same
// ones. The message is expected only with the 60-bone skeleton, where an ordinary mesh of 72 bones
// would be refused.
TEST_F(T2FilesTest, OlderSeriesMeshesAreRemapped) {
  // 72 bones named after the humanoid skeleton, references 7 and 72 on the only surface.
  GlmBuilder vn2 = LimitMesh("models/players/_humanoid/_humanoid", 3, 1);
  vn2.boneCount = 72;
  // Expected to become 6, 0 and 5. The bones are numbered 0 to 71, so 72 is one past the last and
  // goes to bone 0.
  vn2.lods[0][0].boneRefs = {7, 72, 5};
  struct Case {
    int skeletonBones;
    bool converting;
  };
  for (const Case& c : {Case{60, true}, Case{72, false}}) {
    FakeModelRegistry fresh;
    fresh.AddFile("models/players/_humanoid/_humanoid.gla", GeneratedSkeleton(c.skeletonBones, 1).Bytes());
    fresh.AddFile("models/players/old.glm", vn2.Bytes());
    qhandle_t h = 0;
    const std::string printed = CapturePrints([&] { h = fresh.Register("models/players/old.glm"); });
    ASSERT_NE(h, 0) << printed;
    EXPECT_EQ(printed.find("R_LoadMDXM: converting vn2 model models/players/old.glm\n") != std::string::npos,
              c.converting);
    const mdxmSurface_t* s = T2_FindSurface(Mesh(fresh, h), 0, 0);
    const int32_t* refs = reinterpret_cast<const int32_t*>(reinterpret_cast<const char*>(s) + s->boneRefsOffset);
    EXPECT_EQ(refs[0], 6);
    EXPECT_EQ(refs[1], 0);
    EXPECT_EQ(refs[2], 5);
  }
}

// A name of 64 characters leaves no room for a terminator, so reading it as a string would run on
// into the next field. Loading must cut it to 63 characters and a terminator.
TEST_F(T2FilesTest, NamesFillingTheirFieldsAreCut) {
  const std::string longName(64, 'A');
  GlaBuilder gla = Chain3Skeleton();
  gla.name = longName;
  gla.bones[2].name = longName;
  GlmBuilder glm = Chain3Mesh();
  glm.name = longName;
  glm.hierarchy[3].name = longName;
  glm.hierarchy[3].shader = longName;
  InstallSkeletalFiles(registry, "models/test/chain3", gla.Bytes(), glm.Bytes());
  const qhandle_t h = registry.Register("models/test/chain3.glm");
  ASSERT_NE(h, 0);
  const mdxmHeader_t* mesh = Mesh(registry, h);
  EXPECT_EQ(std::string(mesh->name), std::string(63, 'A'));
  // Surface names are also turned to lower case, but the name in the mesh header keeps its
  // capitals.
  EXPECT_EQ(std::string(MDXM_Hierarchy(mesh, 3)->name), std::string(63, 'a'));
  EXPECT_EQ(std::strlen(MDXM_Hierarchy(mesh, 3)->shaderName), 63u);
  const mdxaHeader_t* skeleton = Skeleton(registry, mesh->skeletonHandle);
  EXPECT_EQ(std::strlen(skeleton->name), 63u);
  EXPECT_EQ(std::strlen(MDXA_Bone(skeleton, 2)->name), 63u);
}

// Disk reads show which files a registration touches. The map's skeleton is named after the last
// part of mapname: levels/t1 gives _humanoid_t1. The second mesh needs another path, because the
// first would be answered without reading.
TEST_F(T2FilesTest, HumanoidMeshesLoadTheMapsSkeletonAhead) {
  GlmBuilder body = LimitMesh("models/players/_humanoid/_humanoid", 3, 1);
  registry.AddFile("models/players/_humanoid/_humanoid.gla", LimitSkeleton());
  registry.AddFile("models/players/_humanoid_t1/_humanoid_t1.gla", LimitSkeleton());
  registry.AddFile("models/players/body.glm", body.Bytes());
  registry.AddFile("models/players/other.glm", LimitMesh("models/players/_humanoid/_humanoid", 3, 1).Bytes());
  Cvar_Get("mapname", "nomap", 0);
  ASSERT_NE(registry.Register("models/players/body.glm"), 0);
  EXPECT_EQ(registry.diskReads, 2);  // the mesh and the common skeleton
  Cvar_Set("mapname", "levels/t1");
  ASSERT_NE(registry.Register("models/players/other.glm"), 0);
  EXPECT_EQ(registry.diskReads, 4);  // and now the map's own
}

// Each case damages one file and leaves the other intact. The load must return 0, raise no error
// and print a warning from the damaged file's loader that names its path.
TEST_F(T2FilesTest, DamagedFilesFailWithAWarning) {
  const std::string gla = Chain3Skeleton().Bytes(), glm = Chain3Mesh().Bytes();
  struct Case {
    const char* what;
    bool mesh;  // which file is damaged
    std::function<void(std::string&)> damage;
  };
  // The damage is written at fixed byte offsets. Skeleton header: frame count at 76, frame table
  // at 80, file size at 96, then from 100 the bone offsets, so 104 belongs to bone 1. Bone: parent
  // at 68, child count at 168, first child at 172. Mesh header: level count at 144, their offset
  // at 148, file size at 160, then from 164 the hierarchy offsets, so 168 belongs to surface 1.
  // The huge frame count gives a table size that does not fit 32 bits.
  const Case cases[] = {
      {"truncated skeleton", false, [](std::string& b) { b.resize(b.size() - 7); }},
      {"skeleton too short", false, [](std::string& b) { b.resize(60); }},
      {"skeleton larger than stated", false, [](std::string& b) { b += "xxxx"; }},
      {"bone parent out of range", false, [&](std::string& b) { PutInt(b, GlaBoneOffset(b, 2) + 68, 3); }},
      {"bone parents in a cycle", false, [&](std::string& b) { PutInt(b, GlaBoneOffset(b, 0) + 68, 2); }},
      {"child not its child", false, [&](std::string& b) { PutInt(b, GlaBoneOffset(b, 0) + 172, 2); }},
      {"many children", false, [&](std::string& b) { PutInt(b, GlaBoneOffset(b, 0) + 168, 1 << 28); }},
      {"bone table entry outside", false, [](std::string& b) { PutInt(b, 104, 1 << 30); }},
      {"frame table outside", false, [](std::string& b) { PutInt(b, 80, GetInt(b, 96) - 4); }},
      {"pool index beyond the pool", false, [](std::string& b) { b[GetInt(b, 80) + 2] = 7; }},
      {"huge frame count", false, [](std::string& b) { PutInt(b, 76, 0x7FFFFFFF); }},
      {"truncated mesh", true, [](std::string& b) { b.resize(b.size() / 2); }},
      {"mesh stated size", true, [](std::string& b) { PutInt(b, 160, GetInt(b, 160) + 4); }},
      {"surface parent out of range", true, [](std::string& b) { PutInt(b, GlmHierarchyOffset(b, 3) + 136, 9); }},
      {"surface parents in a cycle", true, [](std::string& b) { PutInt(b, GlmHierarchyOffset(b, 0) + 136, 3); }},
      {"hierarchy table disagrees", true, [](std::string& b) { PutInt(b, 168, GetInt(b, 168) + 4); }},
      {"no levels of detail", true, [](std::string& b) { PutInt(b, 144, 0); }},
      {"level offset outside", true, [](std::string& b) { PutInt(b, 148, 1 << 30); }},
      {"level size too large", true, [](std::string& b) { PutInt(b, GetInt(b, 148), 1 << 30); }},
      {"surface index repeated", true, [](std::string& b) { PutInt(b, GlmSurfaceOffset(b, 0, 1) + 4, 0); }},
      {"vertex array outside", true, [](std::string& b) { PutInt(b, GlmSurfaceOffset(b, 0, 0) + 16, 1 << 20); }},
      {"negative triangle count", true, [](std::string& b) { PutInt(b, GlmSurfaceOffset(b, 1, 0) + 20, -1); }},
      {"triangle corner out of range", true,
       [](std::string& b) { PutInt(b, GlmSurfaceOffset(b, 0, 0) + GetInt(b, GlmSurfaceOffset(b, 0, 0) + 24), 6); }},
      {"weight beyond the bone references", true,
       [](std::string& b) {
         // Byte 16 of a surface holds the offset of its vertices, and the weight word follows a
         // vertex's normal and position, 24 bytes in. Its low bits name reference 3; count bits of
         // 0 stand for one weight.
         const size_t s = GlmSurfaceOffset(b, 1, 1);
         PutInt(b, s + GetInt(b, s + 16) + 24, 3);  // one weight on reference 3 of 1
       }},
      {"bone reference beyond the skeleton", true,
       [](std::string& b) {
         const size_t s = GlmSurfaceOffset(b, 1, 0);
         // The references start right after the 40-byte surface header, so 8 bytes further is the
         // third. The skeleton has bones 0 to 2, which makes 3 the first number out of range.
         PutInt(b, s + 40 + 8, 3);
       }},
  };
  for (const Case& c : cases) {
    FakeModelRegistry fresh;
    std::string g = gla, m = glm;
    c.damage(c.mesh ? m : g);
    InstallSkeletalFiles(fresh, "models/test/chain3", g, m);
    // Starts nonzero, so that a 0 afterwards must have come from Register.
    qhandle_t h = 1;
    const std::string printed = CapturePrints([&] {
      EXPECT_EQ(CatchComError([&] { h = fresh.Register("models/test/chain3.glm"); }), -1) << c.what;
    });
    EXPECT_EQ(h, 0) << c.what;
    EXPECT_NE(printed.find(c.mesh ? "R_LoadMDXM: models/test/chain3.glm" : "R_LoadMDXA: models/test/chain3.gla"),
              std::string::npos)
        << c.what << ": " << printed;
  }
}

}  // namespace
