// The scene front end on the fake GL: the frame's limits, polygon and sprite fogs, the sort
// key and its radix sort, rendering a scene into sorted draw surfaces, and who is drawn where.
#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "renderer/tr_world.h"
#include "tests/renderer/test_tr_fixture.h"

namespace {

// Builds the expected sort key apart from the renderer: dlight in bits 0-1, fog in 2-6, entity in
// 7-17, shader in 18-30 and fade in bit 31. Key(1, 3, 1, 2) is 262144 + 384 + 4 + 2 = 262534.
// Nothing is masked here, so a value too wide for its field would run into the next one.
uint32_t Key(int shader, int entity, int fog, int dlight, bool fade = false) {
  return (fade ? 0x80000000u : 0u) | (static_cast<uint32_t>(shader) << 18) |
         (static_cast<uint32_t>(entity) << 7) | (static_cast<uint32_t>(fog) << 2) | static_cast<uint32_t>(dlight);
}

polyVert_t Vert(float x, float y, float z) {
  polyVert_t v{};
  VectorSet(v.position, x, y, z);
  return v;
}

// A started renderer without a world. Tests that need one call UseFogs, which points tr.world at
// the world_t held here, so the fixture owns that memory and has to take the pointer back before
// it goes.
class Scene : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    Start();
  }
  void TearDown() override {
    // Before the base class tears down, so that the renderer is not left with a pointer into this
    // fixture.
    tr.world = nullptr;
    RendererTest::TearDown();
  }

  // A world with fog boxes (index 0 unused, the last slot the goggle fog).
  void UseFogs(const std::vector<std::pair<std::array<float, 6>, std::array<float, 3>>>& fogs) {
    // For n fogs there are n + 2 records: slot 0, the fogs at 1 to n, and the goggle slot at n +
    // 1. numFogs below is n + 1, which counts slot 0 but not the goggle slot and so is also the
    // goggle slot's index. One fog gives three records, numFogs 2 and goggle index 2.
    fogRecords.assign(fogs.size() + 2, worldFog_t{});
    for (size_t i = 0; i < fogs.size(); i++) {
      worldFog_t& f = fogRecords[i + 1];
      const auto& b = fogs[i].first;
      VectorSet(f.bounds[0], b[0], b[1], b[2]);
      VectorSet(f.bounds[1], b[3], b[4], b[5]);
      VectorCopy(fogs[i].second.data(), f.color);
    }
    // Starts from an empty world because a test may call this several times. The fogs pointer is
    // taken again each time, since assign may have moved the records.
    world = world_t{};
    world.numFogs = static_cast<int>(fogs.size()) + 1;
    world.fogs = fogRecords.data();
    tr.world = &world;
    Cvar_Set("r_drawworld", "0");  // a world of fogs alone has no tree to walk
  }

  // Adds a quad whose bounds are exactly the box between the two corners, and returns the fog
  // chosen for it. A refused polygon is recognised by r_numpolys not growing and gives -1, which
  // is no fog index; 0 means accepted, without fog.
  int AddQuadPoly(float x0, float y0, float z0, float x1, float y1, float z1, qhandle_t shader = 1) {
    const polyVert_t verts[4] = {Vert(x0, y0, z0), Vert(x1, y0, z0), Vert(x1, y1, z1), Vert(x0, y1, z1)};
    const int before = r_numpolys;
    re->AddPolyToScene(shader, 4, verts);
    return r_numpolys > before ? backEndData->polys[r_numpolys - 1].fogIndex : -1;
  }

  // No world by default, because a scene that asks for one while tr.world is null ends in a drop
  // error.
  refdef_t View(int flags = VIEWFLAG_NO_WORLD) { return ViewDownX(640, 480, flags); }

  // A sprite 100 units along +X, where the view from View() looks, so that it is in sight unless
  // its flags or kind hide it.
  refEntity_t Sprite(int flags = 0) {
    refEntity_t ent{};
    ent.reType = REFENT_SPRITE;
    ent.renderFlags = flags;
    VectorSet(ent.origin, 100, 0, 0);
    ent.radius = 8;
    ent.shader = 1;
    return ent;
  }

  // The entity numbers of the frame's draw surfaces, in their order.
  std::vector<int> DrawnEntities(int from = 0) {
    std::vector<int> out;
    // Takes the 11 entity bits back out of the key. The list runs on through the frame, so a test
    // passes the earlier count as from to see only the surfaces of its latest scene or view.
    for (int i = from; i < tr.refdef.numDrawSurfs; i++) out.push_back((backEndData->drawSurfs[i].sort >> 7) & 0x7ff);
    return out;
  }

  world_t world{};
  std::vector<worldFog_t> fogRecords;
};

TEST_F(Scene, FrameLimitsDropWhatDoesNotFit) {
  // Starting the renderer may already have printed something, so the check at the end compares
  // with this text instead of with an empty one.
  const std::string printedAtStart = fakeri::Printed(PRINT_ALL);
  refEntity_t ent = Sprite();
  for (int i = 0; i < MAX_REFENTITIES + 1; i++) re->AddRefEntityToScene(&ent);
  EXPECT_EQ(r_numentities, MAX_REFENTITIES);  // the 2048th is dropped silently

  const vec3_t origin = {0, 0, 0};
  // A radius of 0 or less lights nothing and must not use up one of the frame's light slots.
  re->AddLightToScene(origin, 0, 1, 1, 1);
  re->AddLightToScene(origin, -5, 1, 1, 1);
  EXPECT_EQ(r_numdlights, 0);
  for (int i = 0; i < MAX_DLIGHTS + 1; i++) re->AddLightToScene(origin, 100, 0.25f, 0.5f, 0.75f);
  EXPECT_EQ(r_numdlights, MAX_DLIGHTS);
  // The first light still has its own values after the list has overflowed, so the extra one was
  // dropped and did not replace it.
  EXPECT_EQ(backEndData->dlights[0].radius, 100);
  EXPECT_EQ(backEndData->dlights[0].color[1], 0.5f);
  EXPECT_EQ(fakeri::Printed(PRINT_ALL), printedAtStart);
  EXPECT_EQ(fakeri::Printed(PRINT_DEVELOPER), "");
}

TEST_F(Scene, PolygonsAreRefusedPastTheVertexLimitAndWithoutShaderOrVertices) {
  // As long as the vertex limit, because the calls below read up to 8000 vertices from it.
  std::vector<polyVert_t> verts(MAX_POLYVERTS, Vert(0, 0, 0));
  re->AddPolyToScene(0, 3, verts.data());  // no shader: ignored quietly
  re->AddPolyToScene(1, 0, verts.data());
  re->AddPolyToScene(1, -4, verts.data());
  EXPECT_EQ(r_numpolys, 0);
  EXPECT_EQ(fakeri::Printed(PRINT_DEVELOPER), "");

  re->AddPolyToScene(1, 8000, verts.data());
  re->AddPolyToScene(1, 192, verts.data());  // would reach 8192: refused
  EXPECT_EQ(r_numpolyverts, 8000);
  EXPECT_EQ(fakeri::Printed(PRINT_DEVELOPER),
            "^3WARNING: RE_AddPolyToScene: r_max_polys or r_max_polyverts reached\n");
  re->AddPolyToScene(1, 191, verts.data());  // reaches 8191: accepted
  EXPECT_EQ(r_numpolyverts, 8191);
  EXPECT_EQ(r_numpolys, 2);
  // The refused polygon took neither a slot nor vertices: the next one accepted is number 1, and
  // its vertices start right behind the first 8000.
  EXPECT_EQ(backEndData->polys[1].verts, &backEndData->polyVerts[8000]);
  EXPECT_EQ(backEndData->polys[1].surfaceType, SF_POLY);
}

TEST_F(Scene, PolygonsAreRefusedPastThePolygonLimit) {
  const polyVert_t verts[3] = {Vert(0, 0, 0), Vert(1, 0, 0), Vert(0, 1, 0)};
  for (int i = 0; i < MAX_POLYS + 1; i++) re->AddPolyToScene(1, 3, verts);
  // The warning has the same text for polygons and for vertices, so it is this count that shows
  // which limit was reached.
  EXPECT_EQ(r_numpolys, MAX_POLYS);
  EXPECT_NE(fakeri::Printed(PRINT_DEVELOPER).find("r_max_polys"), std::string::npos);
}

TEST_F(Scene, EntityKindsPastTheLastAreDropErrors) {
  for (int reType : {12, -1, 1000}) {
    refEntity_t ent = Sprite();
    ent.reType = reType;
    EXPECT_EQ(DropMessage([&] { re->AddRefEntityToScene(&ent); }),
              va("RE_AddRefEntityToScene: bad reType %i", reType));
  }
  refEntity_t reserved = Sprite();
  reserved.reType = REFENT_RESERVED;  // accepted here, refused when drawn
  re->AddRefEntityToScene(&reserved);
  EXPECT_EQ(r_numentities, 1);
  // This view asks for no world, so the drop error can only come from the reserved entity.
  refdef_t fd = View();
  EXPECT_EQ(DropMessage([&] { re->RenderScene(&fd); }), "R_AddEntitySurfaces: Bad reType");
}

TEST_F(Scene, PolygonFogPrefersTheViewFogAcrossAnEdge) {
  // Fog 1 holds the polygon's lower corner only; fog 2 holds the whole polygon; fog 3 the upper corner.
  const float red[3] = {1, 0, 0}, redBlue[3] = {1, 0, 1}, green[3] = {0, 1, 0};
  // The polygon's box is 0 to 10 on each axis. Fog 1 ends at 5 and fog 3 begins there, so each
  // holds one corner. In the second case fog 1 is (1, 0, 1) and the view fog (1, 0, 0): they agree
  // in red and green, so fog 1 wins although fog 2 holds the whole box. With fog 1 green nothing
  // matches and fog 2 is taken.
  struct Case {
    const char* name;
    const float* fog1Colour;
    int viewFog;
    int whole;  // whether fog 2 holds the whole box
    int want;
  } cases[] = {
      {"fog 1 is the view fog", green, 1, 1, 1},
      {"fog 1 matches the view fog but for blue", redBlue, 2, 1, 1},
      {"no match: the fog that holds the box", green, 2, 1, 2},
      {"partial fogs only: the first", green, 0, 0, 1},
      {"partial fogs only, view fog 3: fog 3", green, 3, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::array<float, 3> fog1{c.fog1Colour[0], c.fog1Colour[1], c.fog1Colour[2]};
    // Moved to 500 and beyond, fog 2 touches no corner, which leaves only the two fogs that hold
    // part of the polygon.
    std::array<float, 6> fog2Box = c.whole ? std::array<float, 6>{-100, -100, -100, 100, 100, 100}
                                           : std::array<float, 6>{500, 500, 500, 600, 600, 600};
    UseFogs({{{-20, -20, -20, 5, 5, 5}, fog1},
             {fog2Box, {red[0], red[1], red[2]}},
             {{5, 5, 5, 50, 50, 50}, {0, 0, 1}}});
    // Set by hand, since no scene has been rendered to find it; the polygon's fog is chosen as it
    // is added, so this has to come first.
    tr.refdef.viewFogIndex = c.viewFog;
    EXPECT_EQ(AddQuadPoly(0, 0, 0, 10, 10, 10), c.want);
  }
}

TEST_F(Scene, PolygonFogIsNoneWithoutFogsAndInsideWhollyHoldingFogs) {
  EXPECT_EQ(AddQuadPoly(0, 0, 0, 10, 10, 10), 0);  // no world
  // An empty list still makes a world, with numFogs 1 for the unused slot 0, so there is no fog to
  // look through.
  UseFogs({});
  EXPECT_EQ(AddQuadPoly(0, 0, 0, 10, 10, 10), 0);  // a world without fogs
  UseFogs({{{0, 0, 0, 10, 10, 10}, {1, 1, 1}}});
  EXPECT_EQ(AddQuadPoly(0, 0, 0, 10, 10, 10), 1);  // the bounds touch: inclusive
  EXPECT_EQ(AddQuadPoly(20, 20, 20, 30, 30, 30), 0);
}

TEST_F(Scene, FogParmsMatchComparesRedAndGreenOnly) {
  // Fogs 1 and 2 differ only in blue, 0 against 1, and match; fogs 1 and 3 differ in green, 0.25
  // against 0.3, and do not.
  UseFogs({{{0, 0, 0, 1, 1, 1}, {0.5f, 0.25f, 0}},
           {{0, 0, 0, 1, 1, 1}, {0.5f, 0.25f, 1}},
           {{0, 0, 0, 1, 1, 1}, {0.5f, 0.3f, 0}}});
  EXPECT_TRUE(R_FogParmsMatch(1, 2));
  EXPECT_FALSE(R_FogParmsMatch(1, 3));
}

TEST_F(Scene, SpriteFogFollowsTheSceneAndTheGoggles) {
  UseFogs({{{0, 0, 0, 100, 100, 100}, {1, 1, 1}}});
  trRefEntity_t ent{};
  VectorSet(ent.entity.origin, 50, 50, 50);
  ent.entity.radius = 10;
  // The sprite's box is its origin plus and minus its radius: 40 to 60 lies within the fog's 0 to
  // 100, while a radius of 60 gives -10 to 110, with both corners outside.
  EXPECT_EQ(R_SpriteFogNum(&ent), 1);
  ent.entity.radius = 60;  // past the fog on every side: neither corner is in it
  EXPECT_EQ(R_SpriteFogNum(&ent), 0);
  tr.refdef.gogglesActive = 1;
  // The radius is still 60, which no fog box accepted above, so the goggles decide without looking
  // at the boxes.
  EXPECT_EQ(R_SpriteFogNum(&ent), 2);  // the goggle slot
  tr.refdef.gogglesActive = 0;
  tr.refdef.viewFlags = VIEWFLAG_NO_WORLD;
  EXPECT_EQ(R_SpriteFogNum(&ent), 0);
}

TEST_F(Scene, ViewFogNeedsTheFogContentsAtTheEye) {
  UseFogs({{{0, 0, 0, 10, 10, 10}, {1, 1, 1}}, {{20, 0, 0, 30, 10, 10}, {1, 1, 1}}});
  // Static because the hook is a plain function pointer: its lambda can capture nothing, but it
  // can read a static.
  static int contents;
  // Any pass other than 0 gets -1, which has every content bit set, so asking with the wrong pass
  // would find fog in the solid case below and fail.
  ri.SV_PointContents = [](const vec3_t, int pass) { return pass == 0 ? contents : -1; };
  VectorSet(tr.refdef.viewOrigin, 25, 5, 5);
  contents = 8;
  R_SetViewFogIndex();
  EXPECT_EQ(tr.refdef.viewFogIndex, 2);
  contents = 1;  // solid, not fog: no view fog whatever the boxes say
  R_SetViewFogIndex();
  EXPECT_EQ(tr.refdef.viewFogIndex, 0);
  contents = 8;
  // x = 15 lies in the gap between the boxes 0-10 and 20-30: the contents say fog, but no box
  // holds the eye, so there is no view fog.
  VectorSet(tr.refdef.viewOrigin, 15, 5, 5);
  R_SetViewFogIndex();
  EXPECT_EQ(tr.refdef.viewFogIndex, 0);
}

TEST_F(Scene, KeysPackAndComeApart) {
  shader_t shaders[2]{};
  // Sorted indexes 1 and 8191; the second fills all 13 shader bits. Both are also entered in
  // tr.sortedShaders, because taking a key apart looks the shader up there by its index.
  shaders[0].sortedIndex = 1;
  shaders[1].sortedIndex = 8191;
  tr.sortedShaders[1] = &shaders[0];
  tr.sortedShaders[8191] = &shaders[1];
  tr.refdef.drawSurfs = backEndData->drawSurfs;
  tr.refdef.numDrawSurfs = 0;
  struct Case {
    shader_t* shader;
    int entity, fog, dlight;
    bool fade;
  } cases[] = {{&shaders[0], 0, 0, 0, false}, {&shaders[1], 2046, 31, 1, false},
               {&shaders[0], REFENTITYNUM_WORLD, 5, 0, true}, {&shaders[1], 7, 1, 1, true}};
  surfaceType_t surface = SF_SKIP;
  for (const Case& c : cases) {
    // The entity number and the fade bit are set in their final places before the surface is
    // added; R_AddDrawSurf only joins the shader, fog and dlight to them.
    tr.shiftedEntityNum = (c.entity << 7) | (c.fade ? static_cast<int>(0x80000000u) : 0);
    R_AddDrawSurf(&surface, c.shader, c.fog, c.dlight);
  }
  ASSERT_EQ(tr.refdef.numDrawSurfs, 4);
  for (int i = 0; i < 4; i++) {
    const Case& c = cases[i];
    EXPECT_EQ(backEndData->drawSurfs[i].sort, Key(c.shader->sortedIndex, c.entity, c.fog, c.dlight, c.fade));
    EXPECT_EQ(backEndData->drawSurfs[i].surface, &surface);
    int entity, fog, dlight;
    shader_t* shader;
    // Fade is not among the values handed back, so only the comparison of the whole key above
    // covers it.
    R_DecomposeSort(backEndData->drawSurfs[i].sort, &entity, &shader, &fog, &dlight);
    EXPECT_EQ(shader, c.shader);
    EXPECT_EQ(entity, c.entity);
    EXPECT_EQ(fog, c.fog);
    EXPECT_EQ(dlight, c.dlight);
  }
  // Fields too wide for the key are cut to their width rather than spilling into the next.
  tr.shiftedEntityNum = 3 << 7;
  // Fog 33 keeps its low five bits and becomes 1, dlight 6 keeps its low two and becomes 2. Uncut,
  // they would have changed the entity and the fog.
  R_AddDrawSurf(&surface, &shaders[0], 33, 6);
  EXPECT_EQ(backEndData->drawSurfs[4].sort, Key(1, 3, 1, 2));
}

TEST_F(Scene, RadixSortIsAscendingAndStable) {
  // A fixed seed, so that every run sorts the same list and a failure can be repeated.
  std::mt19937 rng(7);
  std::vector<drawSurf_t> list(5000);
  std::vector<surfaceType_t> tags(list.size());
  for (size_t i = 0; i < list.size(); i++) {
    // Few distinct keys, with every byte in play, so equal keys are common.
    uint32_t k = rng() % 40;
    // Copies k into all four bytes and flips the top bit of odd keys: k = 3 gives 0x83030303. Keys
    // with the top bit set would come out first if the sort took them as signed.
    list[i].sort = (k * 0x01010101u) ^ ((k & 1) ? 0x80000000u : 0u);
    // Each surface has an address of its own, which tells equal keys apart and shows the order
    // they were added in.
    list[i].surface = &tags[i];
  }
  std::vector<drawSurf_t> want = list;
  std::stable_sort(want.begin(), want.end(), [](const drawSurf_t& a, const drawSurf_t& b) { return a.sort < b.sort; });
  R_RadixSort(list.data(), static_cast<int>(list.size()));
  for (size_t i = 0; i < list.size(); i++) {
    ASSERT_EQ(list[i].sort, want[i].sort) << i;
    ASSERT_EQ(list[i].surface, want[i].surface) << i;  // insertion order among equals
  }
}

TEST_F(Scene, AlphaFadeEntitiesSortAfterEverything) {
  refEntity_t faded = Sprite(REFFX_ALPHA_FADE), plain = Sprite();
  re->AddRefEntityToScene(&faded);
  re->AddRefEntityToScene(&plain);
  const polyVert_t verts[3] = {Vert(100, 0, 0), Vert(100, 1, 0), Vert(100, 0, 1)};
  re->AddPolyToScene(1, 3, verts);
  refdef_t fd = View();
  re->RenderScene(&fd);
  // All three use shader 1, so the entity number decides: the plain sprite is 1 and the polygon
  // belongs to the world. The faded sprite is entity 0 and would come first, but its fade bit is
  // the highest of the key and puts it last.
  EXPECT_EQ(DrawnEntities(), (std::vector<int>{1, REFENTITYNUM_WORLD, 0}));
  EXPECT_TRUE(backEndData->drawSurfs[2].sort & 0x80000000u);
  EXPECT_EQ(backEndData->drawSurfs[1].surface, &backEndData->polys[0].surfaceType);
  // Sprites share this one surface; which entity is meant stands only in the key.
  EXPECT_EQ(backEndData->drawSurfs[0].surface, &entitySurface);
}

TEST_F(Scene, ASortOfZeroIsADropError) {
  shader_t bad{};
  Y_strncpyz(bad.name, "textures/bad", sizeof(bad.name));
  bad.sortedIndex = 9;
  bad.sort = 0;
  // The sort reaches the shader through its key, so the bad one has to be in the table at the
  // index the key carries.
  tr.sortedShaders[9] = &bad;
  drawSurf_t list[1] = {{Key(9, 0, 0, 0), nullptr}};
  EXPECT_EQ(DropMessage([&] { R_SortDrawSurfs(list, 1); }), "Shader 'textures/bad'with sort == SS_BAD");
}

TEST_F(Scene, TheDrawSurfaceListStopsWhenFull) {
  tr.refdef.drawSurfs = backEndData->drawSurfs;
  // One short of full, so the first add takes the last slot and the second finds none. Slot 0 is
  // marked with 1234 below because an index that wrapped round would land there.
  tr.refdef.numDrawSurfs = MAX_DRAWSURFS - 1;
  tr.shiftedEntityNum = 5 << 7;
  backEndData->drawSurfs[0].sort = 1234;
  surfaceType_t surface = SF_SKIP;
  R_AddDrawSurf(&surface, tr.defaultShader, 0, 0);
  R_AddDrawSurf(&surface, tr.defaultShader, 0, 0);
  EXPECT_EQ(tr.refdef.numDrawSurfs, MAX_DRAWSURFS);
  EXPECT_EQ(backEndData->drawSurfs[0].sort, 1234u);  // not overwritten by wrapping round
}

TEST_F(Scene, ForceSightShadersNeedTheViewFlag) {
  // A copy of a registered shader, so that everything but the flag is valid and only the flag can
  // keep the surface out of the list.
  shader_t sight = *tr.defaultShader;
  sight.surfaceFlags = SURF_FORCESIGHT;
  tr.refdef.drawSurfs = backEndData->drawSurfs;
  tr.refdef.numDrawSurfs = 0;
  surfaceType_t surface = SF_SKIP;
  tr.refdef.viewFlags = 0;
  R_AddDrawSurf(&surface, &sight, 0, 0);
  EXPECT_EQ(tr.refdef.numDrawSurfs, 0);
  tr.refdef.viewFlags = VIEWFLAG_FORCE_SIGHT;
  R_AddDrawSurf(&surface, &sight, 0, 0);
  EXPECT_EQ(tr.refdef.numDrawSurfs, 1);
}

TEST_F(Scene, PersonFlagsChooseTheViews) {
  refEntity_t third = Sprite(REFFX_THIRD_PERSON), first = Sprite(REFFX_FIRST_PERSON);
  refEntity_t portalCamera = Sprite();
  portalCamera.reType = REFENT_PORTAL_SURFACE;
  refEntity_t bareModel{};  // a model-less skeletal entity seen from behind the player
  bareModel.reType = REFENT_MODEL;
  bareModel.renderFlags = REFFX_THIRD_PERSON | REFFX_THIRD_PERSON_OVERRIDE;
  // The order fixes the entity numbers expected below: 0 third person, 1 first person, 2 the
  // portal camera, 3 the bare model. The camera never shows up, as a portal entity only places a
  // view.
  for (refEntity_t* e : {&third, &first, &portalCamera, &bareModel}) re->AddRefEntityToScene(e);
  refdef_t fd = View();
  re->RenderScene(&fd);
  // The sprites' shader sorts after the default one the bare model gets, so the order is by shader.
  EXPECT_EQ(DrawnEntities(), (std::vector<int>{3, 1}));

  // The same scene through a portal: the third-person entity shows, the first-person one not.
  const int mainSurfaces = tr.refdef.numDrawSurfs;
  // Copies the main view and changes only isPortal, so the differing result comes from that flag
  // alone. The surfaces of this view are added behind those of the first, hence mainSurfaces as
  // the start.
  viewParms_t portal = tr.viewParms;
  portal.isPortal = 1;
  R_RenderView(&portal);
  EXPECT_EQ(DrawnEntities(mainSurfaces), (std::vector<int>{3, 0}));
}

TEST_F(Scene, RenderSceneCopiesTheViewAndQueuesItsCommands) {
  refdef_t fd = View();
  // Every position and size has its own value, so that two fields exchanged in the copy would
  // show.
  fd.x = 10;
  fd.y = 20;
  fd.width = 300;
  fd.height = 200;
  fd.time = 1500;
  fd.viewFlags = VIEWFLAG_NO_WORLD | VIEWFLAG_DRAW_SKYBOX_PORTAL;
  const int used = backEndData->commands.used;
  re->RenderScene(&fd);
  EXPECT_EQ(tr.viewParms.viewportX, 10);
  // The refdef measures y from the top and GL from the bottom: 480 - (20 + 200) = 260.
  EXPECT_EQ(tr.viewParms.viewportY, 480 - 220);  // from the bottom of the screen
  EXPECT_EQ(tr.viewParms.viewportWidth, 300);
  EXPECT_FLOAT_EQ(tr.refdef.floatTime, 1.5f);
  EXPECT_TRUE(drawskyboxportal);
  EXPECT_EQ(tr.sceneCount, 1);
  EXPECT_EQ(tr.viewCount, 2);
  // A draw-surfaces command for the view, then the world effects.
  const byte* cmds = backEndData->commands.cmds + used;
  EXPECT_EQ(*reinterpret_cast<const int*>(cmds), RC_DRAW_SURFS);
  // Commands lie one behind the other, each taking its size rounded up by RC_ROUND, so the second
  // is found by stepping over the first.
  EXPECT_EQ(*reinterpret_cast<const int*>(cmds + RC_ROUND(sizeof(drawSurfsCommand_t))), RC_WORLD_EFFECTS);
}

TEST_F(Scene, FrameTimeSkipsSkyPortalScenes) {
  refdef_t fd = View();
  fd.time = 1000;
  re->RenderScene(&fd);
  fd.time = 1040;
  fd.viewFlags = VIEWFLAG_NO_WORLD | VIEWFLAG_SKYBOX_PORTAL;
  re->RenderScene(&fd);
  EXPECT_EQ(tr.refdef.frameTime, 40);
  EXPECT_TRUE(skyboxportal);
  fd.time = 1050;
  fd.viewFlags = VIEWFLAG_NO_WORLD;
  re->RenderScene(&fd);
  // The sky portal scene at 1040 measured its own 40 from 1000 but was not kept as the last time;
  // otherwise this would be 10.
  EXPECT_EQ(tr.refdef.frameTime, 50);  // from the ordinary scene at 1000
  // A global that outlives the test, put back for those that run after it.
  skyboxportal = false;
}

TEST_F(Scene, TheAreaMaskChangeFlag) {
  // A world without fogs is enough for a scene that wants one; UseFogs turns r_drawworld off, so
  // no tree is walked.
  UseFogs({});
  refdef_t fd = View(0);
  // Differs from the mask held so far, so the first scene reports a change and keeps the new mask.
  // The second brings the same mask and reports none.
  fd.areaMask[3] = 0x10;
  re->RenderScene(&fd);
  EXPECT_TRUE(tr.refdef.areaMaskChanged);
  EXPECT_EQ(tr.refdef.areaMask[3], 0x10);
  re->RenderScene(&fd);
  EXPECT_FALSE(tr.refdef.areaMaskChanged);
  refdef_t noWorld = View();  // a scene without world leaves the mask alone
  re->RenderScene(&noWorld);
  EXPECT_FALSE(tr.refdef.areaMaskChanged);
  EXPECT_EQ(tr.refdef.areaMask[3], 0x10);
}

TEST_F(Scene, GoggleVisionLastsUntilTheSceneIsCleared) {
  UseFogs({});
  re->ClearScene();
  // After ClearScene and before RenderScene: clearing ends the vision, so the other order would
  // leave this scene without it.
  re->LAGoggles();
  refdef_t fd = View(0);
  re->RenderScene(&fd);
  // The refdef asks for no flags at all, so both bits come from the goggles. The same refdef gives
  // 0 again once the scene is cleared.
  EXPECT_EQ(tr.refdef.viewFlags & 0x60, VIEWFLAG_VISION_LIGHT | VIEWFLAG_VISION_IMAGES);
  EXPECT_EQ(tr.refdef.gogglesActive, 1);
  re->ClearScene();
  re->RenderScene(&fd);
  EXPECT_EQ(tr.refdef.viewFlags, 0);
  EXPECT_EQ(tr.refdef.gogglesActive, 0);
}

TEST_F(Scene, AWorldSceneWithoutAWorldIsADropError) {
  refdef_t fd = View(0);
  EXPECT_EQ(DropMessage([&] { re->RenderScene(&fd); }), "R_RenderScene: NULL worldmodel");
}

TEST_F(Scene, EachSceneTakesWhatWasAddedSinceTheLast) {
  refEntity_t a = Sprite(), b = Sprite();
  re->AddRefEntityToScene(&a);
  refdef_t fd = View();
  re->RenderScene(&fd);
  EXPECT_EQ(tr.refdef.numEntities, 1);
  const int firstScene = tr.refdef.numDrawSurfs;
  re->ClearScene();
  re->AddRefEntityToScene(&b);
  re->AddRefEntityToScene(&b);
  re->RenderScene(&fd);
  EXPECT_EQ(tr.refdef.numEntities, 2);
  // Clearing does not empty the storage: it moves the start of the scene past the entity already
  // used, so the second scene begins at index 1 of the array while its entities are numbered from
  // 0.
  EXPECT_EQ(tr.refdef.entities, &backEndData->entities[1]);
  EXPECT_EQ(DrawnEntities(firstScene), (std::vector<int>{0, 1}));  // numbered within the scene

  // The frame's end empties the scene storage.
  re->EndFrame(nullptr, nullptr);
  EXPECT_EQ(r_numentities, 0);
  EXPECT_EQ(r_firstSceneDrawSurf, 0);
}

TEST_F(Scene, NothingHappensBeforeRegistration) {
  // From here on the calls must return early: no entity is stored, no error is raised, and the
  // scene counter stays at 0.
  re->Shutdown(qfalse, qfalse);
  refEntity_t ent = Sprite();
  re->AddRefEntityToScene(&ent);
  refdef_t fd = View();
  re->RenderScene(&fd);
  EXPECT_EQ(tr.sceneCount, 0);
}

TEST_F(Scene, DebugStyleLightsOneStyle) {
  Cvar_Set("r_debugStyle", "5");
  refdef_t fd = View();
  // The cvar takes effect when a scene is rendered, so the styles can be read only after this
  // call.
  re->RenderScene(&fd);
  byte colour[4];
  re->GetLightStyle(5, colour);
  EXPECT_EQ(colour[0], 255);
  re->GetLightStyle(6, colour);
  EXPECT_EQ(colour[0], 0);
  EXPECT_EQ(colour[3], 255);
  Cvar_Set("r_debugStyle", "64");  // past the table: all dark, and the game goes on
  re->RenderScene(&fd);
  // Style 5 was lit by the scene before, so its 0 shows that the table is written afresh and not
  // merely left alone for a number past its end.
  re->GetLightStyle(5, colour);
  EXPECT_EQ(colour[0], 0);
}

}  // namespace

namespace {

TEST_F(Scene, DebugSurfacesDrawFilledThenOutlinedAfterTheView) {
  Cvar_Set("r_debugSurface", "1");
  // Static so that the hook below, a lambda without captures, can count in it; set to 0 apart from
  // the declaration because a static keeps its value if the test is repeated.
  static int asked;
  asked = 0;
  ri.CM_DrawDebugSurface = [](void (*drawPoly)(int, int, float*)) {
    asked++;
    float points[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // The colour is a set of bits, 1 red, 2 green and 4 blue: 6 = 2 + 4 gives the (0, 1, 1) looked
    // for below.
    drawPoly(6, 3, points);  // green and blue
  };
  refdef_t fd = View();
  // Leaves only this scene's calls, so that the count of six vertices, three for the fill and
  // three for the outline, is exact.
  fakegl::ClearCalls();
  re->RenderScene(&fd);
  EXPECT_EQ(asked, 1);
  const int fill = fakegl::Find("Color4f(0, 1, 1, 1)");
  ASSERT_GE(fill, 0);
  EXPECT_EQ(fakegl::Count("Vertex3f"), 6);  // the polygon, then its outline
  const int outline = fakegl::Find("PolygonMode", fill);
  ASSERT_GT(outline, fill);
  // A depth range of (0, 0) puts the outline at the very front, over its own fill; the full range
  // has to come back afterwards or later drawing would lose its depth.
  EXPECT_GT(fakegl::Find("DepthRange(0, 0)", outline), outline);
  EXPECT_GT(fakegl::Find("DepthRange(0, 1)", outline), fakegl::Find("DepthRange(0, 0)", outline));
  Cvar_Set("r_debugSurface", "0");
}

}  // namespace
