// Bolts with their use counts, surface overrides switched off and on, generated surfaces,
// the override lookup, skins, surface queries and the listings.
#include "test_t2_fixture.h"

namespace {

// Each test gets one instance of the small chain model and works on its first entry. The expected
// numbers rest on its layout: surface 0 is body with children *tag (1) and arm (2), cap (3) hangs
// beneath arm, and the bones are model_root 0, mid 1 and tip 2.
class T2SurfacesTest : public T2Test {
 protected:
  void SetUp() override {
    T2Test::SetUp();
    model = &ChainInstance()[0];
  }
  CTholk2Info* model = nullptr;
};

TEST_F(T2SurfacesTest, BoltsCountTheirUses) {
  EXPECT_EQ(T2API_AddBolt(model, "mid"), 0);
  // Names match without regard to case, so this finds the same bolt and raises its count instead
  // of adding an entry.
  EXPECT_EQ(T2API_AddBolt(model, "MID"), 0);
  EXPECT_EQ(model->boltList[0].boltUsed, 2);
  EXPECT_EQ(T2API_AddBolt(model, "*tag"), 1);  // a surface
  EXPECT_EQ(model->boltList[1].surfaceNumber, 1);
  EXPECT_EQ(model->boltList[1].boneNumber, -1);
  EXPECT_EQ(T2API_AddBolt(model, "no such thing"), -1);
  EXPECT_EQ(T2API_AddBolt(model, nullptr), -1);
  EXPECT_EQ(model->boltList.size(), 2u);

  // Two adds need two removes: the first only lowers the count and the bolt stays on bone 1, the
  // second frees the entry by setting its bone to -1. The entry keeps its place, so the surface
  // bolt's index 1 stays valid.
  EXPECT_TRUE(T2API_RemoveBolt(model, 0));
  EXPECT_EQ(model->boltList[0].boneNumber, 1);
  EXPECT_TRUE(T2API_RemoveBolt(model, 0));
  EXPECT_EQ(model->boltList[0].boneNumber, -1);
  EXPECT_FALSE(T2API_RemoveBolt(model, 2));
  EXPECT_FALSE(T2API_RemoveBolt(model, -1));
  EXPECT_EQ(T2API_AddBolt(model, "tip"), 0);  // the freed bolt is reused
  EXPECT_EQ(model->boltList[0].boneNumber, 2);

  // Bolts on generated surfaces name the override list's entries.
  EXPECT_EQ(T2API_AddSurface(model, 0, 1, 0.25f, 0.5f, 0), 0);
  // The override list has one entry, so index 1 is refused although the model's file has a surface
  // 1.
  EXPECT_EQ(T2API_AddBoltSurfNum(model, 1), -1);
  EXPECT_EQ(T2API_AddBoltSurfNum(model, 0), 2);
  EXPECT_EQ(model->boltList[2].surfaceType, T2_BOLT_ON_GENERATED);
}

TEST_F(T2SurfacesTest, SwitchingSurfacesOffAndOn) {
  EXPECT_TRUE(T2API_SetSurfaceOnOff(model, "body", 0));  // already on in the file: no entry
  EXPECT_TRUE(model->surfaceList.empty());
  EXPECT_TRUE(T2API_SetSurfaceOnOff(model, "body", SURFF_OFF | 0x40));
  ASSERT_EQ(model->surfaceList.size(), 1u);
  EXPECT_EQ(model->surfaceList[0].offFlags, SURFF_OFF);
  EXPECT_EQ(model->meshStamp, 0);
  EXPECT_TRUE(T2API_SetSurfaceOnOff(model, "body", 0));  // the entry is rewritten, not added to
  ASSERT_EQ(model->surfaceList.size(), 1u);
  EXPECT_EQ(model->surfaceList[0].offFlags, 0);
  EXPECT_FALSE(T2API_SetSurfaceOnOff(model, "nothing", SURFF_OFF));

  // "arm" is off in the file; a parent without descendants hides "cap" beneath it.
  struct Case {
    const char* surface;
    int status;
  };
  // Body's own status is its flag, while everything beneath it reports off without an entry of its
  // own; cap is two levels down, through arm. A name the model lacks gives -1.
  EXPECT_TRUE(T2API_SetSurfaceOnOff(model, "body", SURFF_NODESCENDANTS));
  for (const Case c : {Case{"body", SURFF_NODESCENDANTS}, Case{"arm", SURFF_OFF}, Case{"cap", SURFF_OFF},
                       Case{"*tag", SURFF_OFF}, Case{"none", -1}})
    EXPECT_EQ(T2API_GetSurfaceRenderStatus(model, c.surface), c.status) << c.surface;
  EXPECT_TRUE(T2API_SetSurfaceOnOff(model, "body", 0));
  // With body shown again, the flag on arm reaches only what hangs beneath it: cap is off, while
  // *tag, arm's sibling, is shown.
  EXPECT_TRUE(T2API_SetSurfaceOnOff(model, "arm", SURFF_NODESCENDANTS));
  EXPECT_EQ(T2API_GetSurfaceRenderStatus(model, "arm"), SURFF_OFF);  // file flags win for itself
  EXPECT_EQ(T2API_GetSurfaceRenderStatus(model, "cap"), SURFF_OFF);
  EXPECT_EQ(T2API_GetSurfaceRenderStatus(model, "*tag"), 0);
}

TEST_F(T2SurfacesTest, GeneratedSurfacesReuseFreedEntries) {
  model->lodBias = 1;
  for (int i = 0; i < 3; i++) EXPECT_EQ(T2API_AddSurface(model, 3, 7, 0.1f, 0.2f, 5), i);
  const surfaceInfo_t& s = model->surfaceList[2];
  EXPECT_EQ(s.offFlags, SURFF_GENERATED);
  EXPECT_EQ(s.surfaceNumber, T2_GENERATED_SURFACE);
  // The polygon sits above the lower 16 bits and the surface within them: 7 * 65536 + 3 = 458755.
  EXPECT_EQ(s.genPolySurface, 7 << 16 | 3);
  EXPECT_EQ(s.genLod, 1);  // two levels of detail
  EXPECT_FLOAT_EQ(s.genBaryI, 0.1f);
  EXPECT_TRUE(T2API_RemoveSurface(model, 2));
  EXPECT_FALSE(T2API_RemoveSurface(model, 3));
  // The new surface gets the number just freed and the list stays at three entries, so surfaces 0
  // and 1 keep their numbers.
  EXPECT_EQ(T2API_AddSurface(model, 0, 0, 0, 0, 0), 2);
  EXPECT_EQ(model->surfaceList.size(), 3u);
}

TEST_F(T2SurfacesTest, OverrideLookupCoversEveryNumber) {
  std::vector<surfaceInfo_t> list = {{SURFF_OFF, 4, 0, 0, 0, 0},
                                     {SURFF_GENERATED, T2_GENERATED_SURFACE, 0, 0, 0, 0},
                                     {SURFF_OFF, 600, 0, 0, 0, 0},
                                     {SURFF_NODESCENDANTS, 4, 0, 0, 0, 0},
                                     {0, 511, 0, 0, 0, 0},
                                     {0, 70000, 0, 0, 0, 0}};
  // The number -1 names no surface; the call makes the lookup ready for this list, and the
  // searches after it rely on that.
  EXPECT_EQ(T2_FindOverrideSurface(-1, list), nullptr);
  EXPECT_EQ(T2_FindOverrideSurface(4, list), &list[3]);  // the later entry wins
  EXPECT_EQ(T2_FindOverrideSurface(511, list), &list[4]);
  EXPECT_EQ(T2_FindOverrideSurface(600, list), &list[2]);
  EXPECT_EQ(T2_FindOverrideSurface(70000, list), &list[5]);
  EXPECT_EQ(T2_FindOverrideSurface(T2_GENERATED_SURFACE, list), &list[1]);
  EXPECT_EQ(T2_FindOverrideSurface(5, list), nullptr);

  // Rebuilt for another list, the old list's entries are gone from the lookup.
  const std::vector<surfaceInfo_t> other = {{SURFF_OFF, 9, 0, 0, 0, 0}};
  // The result is ignored: the call is made to refill the lookup, without which number 4 could
  // still lead into the first list.
  T2_FindOverrideSurface(-1, other);
  EXPECT_EQ(T2_FindOverrideSurface(4, other), nullptr);
  EXPECT_EQ(T2_FindOverrideSurface(9, other), &other[0]);
}

TEST_F(T2SurfacesTest, SkinsSwitchOffTheirOffSurfaces) {
  // An override from before the skin. The skin gives cap a texture, so setting it must drop this
  // entry, as the count of one below shows.
  T2API_SetSurfaceOnOff(model, "cap", SURFF_OFF);
  const qhandle_t skin = registry.AddSkin({{"body", "*off"}, {"arm", "*off"}, {"cap", "textures/cap"}, {"x", "*off"}});
  // The overrides are rebuilt from the skin's *off lines: body gets an entry, arm needs none and x
  // matches no surface. The second argument is stored as customSkin, the third picks the
  // registered skin.
  EXPECT_TRUE(T2API_SetSkin(model, 4, skin));
  EXPECT_EQ(model->customSkin, 4);
  ASSERT_EQ(model->surfaceList.size(), 1u);  // "arm" is off in the file already
  EXPECT_EQ(model->surfaceList[0].surfaceNumber, 0);
  EXPECT_EQ(model->surfaceList[0].offFlags, SURFF_OFF);
  EXPECT_TRUE(T2API_SetSkin(model, 5, 0));  // no render skin: the overrides stay
  EXPECT_EQ(model->surfaceList.size(), 1u);
  EXPECT_FALSE(T2API_SetSkin(nullptr, 1, skin));
  EXPECT_TRUE(T2API_SetShader(model, 33));
  EXPECT_EQ(model->customShader, 33);
  EXPECT_TRUE(T2API_SetLodBias(model, 2));
  EXPECT_EQ(model->lodBias, 2);
}

TEST_F(T2SurfacesTest, SurfaceAndFileQueries) {
  EXPECT_EQ(T2API_GetSurfaceIndex(model, "CAP"), 3);
  EXPECT_EQ(T2API_GetSurfaceIndex(model, "arm_off"), -1);
  EXPECT_STREQ(T2API_GetSurfaceName(model, 2), "arm");
  EXPECT_STREQ(T2API_GetSurfaceName(model, 4), "");
  EXPECT_STREQ(T2API_GetSurfaceName(model, -1), "");
  EXPECT_EQ(T2API_GetParentSurface(model, 3), 2);
  EXPECT_EQ(T2API_GetParentSurface(model, 0), -1);
  EXPECT_EQ(T2API_GetParentSurface(model, 4), -1);
  EXPECT_STREQ(T2API_GetGLAName(model), "models/test/chain3");
  // A null model gives null here, not the empty string that bad handles and surface numbers give.
  EXPECT_EQ(T2API_GetGLAName(nullptr), nullptr);
  char* name = nullptr;
  EXPECT_TRUE(T2API_GetAnimFileName(model, &name));
  EXPECT_STREQ(name, "models/test/chain3");
  EXPECT_STREQ(T2API_GetAnimFileNameIndex(model->modelHandle), "models/test/chain3");
  EXPECT_STREQ(T2API_GetAnimFileNameIndex(0), "");
  // This query takes the skeleton's handle, which the mesh header holds; the mesh's own handle
  // gives an empty string.
  EXPECT_STREQ(T2API_GetAnimFileInternalNameIndex(model->meshHeader->skeletonHandle), "models/test/chain3");
  EXPECT_STREQ(T2API_GetAnimFileInternalNameIndex(model->modelHandle), "");

  CTholk2Info_v& instance = ChainInstance();
  EXPECT_TRUE(T2API_SetRootSurface(instance, 0, "arm"));
  EXPECT_EQ(instance[0].rootSurface, 2);
  EXPECT_FALSE(T2API_SetRootSurface(instance, 1, "arm"));
  EXPECT_FALSE(T2API_SetRootSurface(instance, 0, "none"));
}

TEST_F(T2SurfacesTest, Listings) {
  const std::string plain = CapturePrints([&] { T2API_ListSurfaces(model); });
  EXPECT_EQ(plain, "Surface 0 Name body\nSurface 1 Name *tag\nSurface 2 Name arm\nSurface 3 Name cap\n");
  Cvar_Get("r_verbose", "1", 0);
  const std::string bones = CapturePrints([&] { T2API_ListBones(model, 0); });
  EXPECT_EQ(bones,
            "Bone 0 Name model_root\nX pos 0.000000, Y pos 0.000000, Z pos 0.000000\nNum Descendants 1\n"
            "Descendant 1\nBone 1 Name mid\nX pos 10.000000, Y pos 0.000000, Z pos 0.000000\nNum Descendants 1\n"
            "Descendant 2\nBone 2 Name tip\nX pos 20.000000, Y pos 0.000000, Z pos 0.000000\nNum Descendants 0\n");
  const std::string verbose = CapturePrints([&] { T2API_ListSurfaces(model); });
  // Searching with rfind from position 0 can match only at the start, so just the opening of the
  // text is checked. Body counts its direct children, *tag and arm; cap belongs to arm.
  EXPECT_EQ(verbose.rfind("Surface 0 Name body\nNum Descendants 2\nDescendant 1\nDescendant 2\nSurface 1", 0), 0u)
      << verbose;
}

}  // namespace
