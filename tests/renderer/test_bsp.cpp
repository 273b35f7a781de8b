// The renderer's level loader on builder levels: the records of the room, instances, the
// collision model's kept image, fogs, the surface kinds and their limits, the worldspawn and
// light grid, the colour shift, and corrupt levels.
#include <cmath>

#include "renderer/tr_bsp.h"
#include "support/level_builder.h"
#include "test_tr_fixture.h"

namespace {

// Builds levels in memory, loads them and compares the renderer's records, printed text and drop
// errors with what the level should give. A level reaches the loader in two ways: Install puts it
// among the fake files for re->LoadWorld or an instance load to find, while LoadError hands the
// bytes straight to R_LoadWorldImage. A drop error arrives as a thrown RefError, which DropOf
// turns into text, so an empty string means the load went through. The tests share the globals tr
// and s_worldData, and loads within one test build on what earlier ones left there.
class Bsp : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    Start();
  }
  void TearDown() override {
    // s_worldData is a global that outlives the test; without this the next test would start with
    // this one's level in it.
    s_worldData = world_t{};
    RendererTest::TearDown();
  }

  static void Install(const std::string& path, const LevelBuilder& b) { fakeri::Files()[path] = b.Bytes(); }

  // The drop error text of running fn, or "" when it returned.
  static std::string DropOf(const std::function<void()>& fn) {
    // Only RefError is caught; another kind of exception goes on to gtest and fails the test. A
    // wrong level is reported, but the message is still returned for the caller to compare.
    try {
      fn();
    } catch (const RefError& e) {
      EXPECT_EQ(e.level, ERR_DROP) << e.message;
      return e.message;
    }
    return "";
  }

  // The image loaded as the main world straight through the loader's unit.
  static std::string LoadError(const std::string& bytes, int instance = 0) {
    // Going round re->LoadWorld also goes round its refusal of a second world, so one test can
    // load many images into s_worldData. tr.world stays null afterwards unless the test sets it.
    tr.world = nullptr;
    return DropOf([&] {
      R_LoadWorldImage(reinterpret_cast<const byte*>(bytes.data()), static_cast<int>(bytes.size()),
                       "maps/bad.bsp", &s_worldData, instance);
    });
  }

  // The cast is right only for a surface whose record is of type SF_FACE, and nothing here checks
  // that.
  static srfSurfaceFace_t* Face(const world_t* w, int i) {
    return reinterpret_cast<srfSurfaceFace_t*>(w->surfaces[i].record);
  }
};

// A fog brush of one box with its visible side, and a floor surface inside it.
LevelBuilder FogLevel(int visibleSide = 5) {
  // MinimalLevel already holds a brush, so the box becomes brush 1. The two quads differ only in
  // their last argument, the file's fog number: 0 loads as fog 1 and -1 as 0, because slot 0 of
  // the loaded table stands for no fog.
  LevelBuilder b = MinimalLevel();
  const int shader = b.AddShader("textures/fog/grey", 0, 0x40);
  const int brush = b.AddBoxBrush({0, 0, 0}, {64, 32, 16}, shader);
  b.AddFog("textures/fog/grey", brush, visibleSide);
  b.AddQuad(0, {0, 0, 0}, {8, 0, 0}, {8, 8, 0}, {0, 8, 0}, {0, 0, 1}, -1, 0);
  b.AddQuad(0, {0, 0, 0}, {8, 0, 0}, {8, 8, 0}, {0, 8, 0}, {0, 0, 1}, -1, -1);
  return b;
}

TEST_F(Bsp, TheRoomLoadsIntoItsRecords) {
  Install("maps/room.bsp", RoomLevel());
  re->LoadWorld("maps/room.bsp");

  const world_t* w = tr.world;
  ASSERT_EQ(w, &s_worldData);
  EXPECT_STREQ(w->name, "maps/room.bsp");
  EXPECT_STREQ(w->baseName, "room");
  // The path drops the ".bsp" ending but keeps the directory, unlike baseName, which drops both.
  EXPECT_STREQ(tr.worldPath, "maps/room");
  EXPECT_EQ(w->numShaders, 3);
  EXPECT_EQ(w->shaders[1].surfaceFlags, 0x20);
  EXPECT_EQ(w->shaders[2].contentFlags, 0x10000);
  EXPECT_NE(fakeri::Printed(PRINT_ALL).find("...loaded 12 faces, 0 meshes, 0 trisurfs, 0 flares\n"),
            std::string::npos);

  // The floor and the ceiling: points, indexes and planes.
  ASSERT_EQ(w->numSurfaces, 12);
  const srfSurfaceFace_t* floor = Face(w, 0);
  ASSERT_EQ(floor->surfaceType, SF_FACE);
  EXPECT_EQ(floor->numPoints, 4);
  EXPECT_EQ(floor->numIndexes, 6);
  // Points and indexes lie in one block: 40 bytes of header, then 4 points of 72 bytes each, then
  // the indexes, here at byte 328.
  EXPECT_EQ(floor->indexOffset, 40 + 4 * 72);
  const int* indexes = FaceIndexes(const_cast<srfSurfaceFace_t*>(floor));
  EXPECT_EQ(std::vector<int>(indexes, indexes + 6), (std::vector<int>{0, 1, 2, 0, 2, 3}));
  const facePoint_t* p = FacePointRows(floor);
  EXPECT_EQ(p[0][0], -512);
  EXPECT_EQ(p[0][1], 512);
  EXPECT_EQ(p[1][3], 1);  // texture s of the second corner
  EXPECT_EQ(p[1][5], 1);  // its lightmap s
  byte colour[4];
  // The four colour bytes sit in one slot of the point row, so they are copied out as bytes
  // instead of being read as a number.
  std::memcpy(colour, &p[0][13], 4);
  EXPECT_EQ(colour[0], 255);
  EXPECT_EQ(floor->plane.normal[2], 1);
  EXPECT_EQ(floor->plane.dist, 0);
  EXPECT_EQ(floor->plane.type, PLANE_Z);
  const srfSurfaceFace_t* ceiling = Face(w, 1);
  // The ceiling faces down, so its normal is (0, 0, -1) and a point at height 512 gives the
  // distance -512. Signbits has one bit for each negative axis of the normal; z alone is bit 2,
  // which makes 4.
  EXPECT_EQ(ceiling->plane.dist, -512);
  EXPECT_EQ(ceiling->plane.signbits, 4);
  EXPECT_EQ(w->surfaces[0].fogNumber, 0);

  // The tree: the inner node, then the two leafs with their parents and bounds.
  EXPECT_EQ(w->numInnerNodes, 1);
  ASSERT_EQ(w->numNodes, 3);
  const mnode_t* root = &w->nodes[0];
  // A contents value of -1 marks an inner node, which tells it from a leaf in the one array that
  // holds both.
  EXPECT_EQ(root->contents, -1);
  EXPECT_EQ(root->parent, nullptr);
  // Leafs follow the inner nodes in the array. The file writes leaf n as child -(n + 1), so with
  // one inner node child -1 becomes nodes[1] and child -2 nodes[2].
  EXPECT_EQ(root->children[0], &w->nodes[1]);
  EXPECT_EQ(root->children[1], &w->nodes[2]);
  EXPECT_EQ(root->maxs[2], 528);
  const mnode_t* leaf1 = &w->nodes[2];
  EXPECT_EQ(leaf1->contents, 0);
  EXPECT_EQ(leaf1->parent, root);
  EXPECT_EQ(leaf1->cluster, 1);
  EXPECT_EQ(leaf1->area, 1);
  EXPECT_EQ(leaf1->maxs[0], 0);
  EXPECT_EQ(leaf1->mins[0], -528);
  ASSERT_EQ(leaf1->numLeafSurfaces, 5);
  // A leaf lists its surfaces through pointers, so its third entry need not be the level's third
  // surface.
  EXPECT_EQ(leaf1->firstLeafSurface[2], &w->surfaces[3]);

  // Visibility rows and the all-visible row.
  EXPECT_EQ(w->numClusters, 2);
  EXPECT_EQ(w->clusterBytes, 1);
  ASSERT_NE(w->vis, nullptr);
  // Each row has one bit for each cluster that can be seen: 0x01 lets cluster 0 see only itself,
  // 0x03 lets cluster 1 see both.
  EXPECT_EQ(w->vis[0], 0x01);
  EXPECT_EQ(w->vis[1], 0x03);
  EXPECT_EQ(w->allVisible[63], 0xff);

  // Brush models: model 0 of the table is the default, then "*0" and "*1".
  ASSERT_EQ(tr.numModels, 3);
  EXPECT_STREQ(tr.models[1]->name, "*0");
  EXPECT_STREQ(tr.models[2]->name, "*1");
  EXPECT_EQ(tr.models[2]->modelType, MOD_BRUSH);
  EXPECT_FALSE(tr.models[2]->isInstanceSubmodel);
  const bmodel_t* door = tr.models[2]->brushModel;
  EXPECT_EQ(door, &w->bmodels[1]);
  // The world's own surfaces are the first six of the twelve; the door's six follow them.
  EXPECT_EQ(door->firstSurface, &w->surfaces[6]);
  EXPECT_EQ(door->numSurfaces, 6);
  EXPECT_EQ(door->bounds[1][1], -200);

  // One lightmap, and the light grid over model 0's bounds at the default cell size.
  EXPECT_EQ(tr.lightmapCount, 1);
  EXPECT_EQ(w->firstLightmap, 0);
  // The bounds are rounded inwards to whole cells: x from -528 to 528 becomes -512 to 512, and
  // 1024 / 64 + 1 = 17 points. In z, 0 to 512 at 128 a cell gives 5. Both ends count, hence the
  // added one.
  EXPECT_EQ(w->gridCounts[0], 17);
  EXPECT_EQ(w->gridCounts[2], 5);
  EXPECT_EQ(w->gridOrigin[0], -512);
  EXPECT_EQ(w->gridOrigin[2], 0);
  EXPECT_EQ(w->numGridCells, 17 * 17 * 5);
  EXPECT_NE(w->gridPoints, nullptr);
  EXPECT_FLOAT_EQ(w->gridInverseCellSize[2], 1.0f / 128);
  EXPECT_EQ(tr.farClipDistance, 12000);
  EXPECT_NEAR(tr.sunDir[0], 0.42857143f, 1e-6);
  EXPECT_NEAR(tr.sunDir[2], 0.85714287f, 1e-6);
}

TEST_F(Bsp, TheMainWorldLoadsOnceAndInstancesNumberTheirModelsAndLightmapsAfterIt) {
  LevelBuilder level = RoomLevel();
  // With a second lightmap in the main world, the instance's first one must be number 2, which
  // shows that its numbers follow on and do not start again at 0.
  level.AddLightmap({0, 0, 0});
  Install("maps/room.bsp", level);
  Install("maps/inst.bsp", RoomLevel());
  re->LoadWorld("maps/room.bsp");
  EXPECT_EQ(tr.lightmapCount, 2);
  EXPECT_EQ(DropOf([&] { re->LoadWorld("maps/room.bsp"); }), "ERROR: attempted to redundantly load world map\n");

  world_t instance{};
  // The last argument is the instance number, and it goes into the model names, as in "*3-0". The
  // instance gets its own world_t, so tr.world must still point to the main one.
  RE_LoadWorldMap_Actual("maps/inst.bsp", &instance, 3);
  EXPECT_EQ(tr.world, &s_worldData);
  EXPECT_EQ(instance.firstLightmap, 2);
  EXPECT_EQ(tr.lightmapCount, 3);
  EXPECT_STREQ(tr.worldPath, "maps/inst");
  // One default model, two from the main world and two from the instance.
  ASSERT_EQ(tr.numModels, 5);
  EXPECT_STREQ(tr.models[3]->name, "*3-0");
  EXPECT_STREQ(tr.models[4]->name, "*3-1");
  EXPECT_TRUE(tr.models[4]->isInstanceSubmodel);
  EXPECT_EQ(tr.models[4]->brushModel, &instance.bmodels[1]);
  // Only the main world reads the worldspawn and the light grid.
  EXPECT_EQ(instance.gridPoints, nullptr);
}

TEST_F(Bsp, AHashNameRegistersAFurtherInstanceEachTime) {
  Install("maps/room.bsp", RoomLevel());
  Install("maps/inst.bsp", RoomLevel());
  re->LoadWorld("maps/room.bsp");
  // "#inst" stands for maps/inst.bsp. The handle is that of the instance's model 0, whose bounds
  // cover its whole level.
  const qhandle_t first = re->RegisterModel("#inst");
  ASSERT_GT(first, 0);
  EXPECT_STREQ(tr.models[first]->name, "*1-0");
  EXPECT_TRUE(tr.models[first]->isInstanceSubmodel);
  vec3_t mins, maxs;
  re->ModelBounds(first, mins, maxs);
  EXPECT_EQ(mins[0], -528);
  EXPECT_EQ(maxs[2], 528);
  // The same name is not looked up among the models already there: a second copy is loaded under
  // the next instance number.
  const qhandle_t second = re->RegisterModel("#inst");
  EXPECT_STREQ(tr.models[second]->name, "*2-0");
  EXPECT_EQ(tr.world, &s_worldData);
}

TEST_F(Bsp, LightmapsAreWholePicturesOfTheLump) {
  // A picture takes 49152 bytes, and a remainder too short for another is ignored: 98304 + 49151
  // bytes still make 2.
  const struct {
    int bytes;
    int lightmaps;
  } cases[] = {{0, 0}, {49151, 0}, {49152, 1}, {98304, 2}, {98304 + 49151, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    LevelBuilder b = MinimalLevel();
    b.SetLumpData(LUMP_LIGHTMAPS, std::string(c.bytes, '\x10'));
    // A leftover count from an earlier level. Loading a main world must start from 0 again, where
    // an instance would add to it.
    tr.lightmapCount = 7;
    EXPECT_EQ(LoadError(b.Bytes()), "");
    EXPECT_EQ(tr.lightmapCount, c.lightmaps);
  }
  // The table holds 256 for all worlds of a level.
  LevelBuilder b = MinimalLevel();
  b.SetLumpData(LUMP_LIGHTMAPS, std::string(257 * 49152, 0));
  EXPECT_EQ(LoadError(b.Bytes()), "LoadMap: maps/bad.bsp has too many lightmaps (257 after 0, at most 256 in a level)");
}

TEST_F(Bsp, TheCollisionModelsImageIsUsedInPlaceWhenItIsTheSameFile) {
  // The hooks below are lambdas without captures, so whatever they share with the test has to be
  // static.
  static std::string cached;
  static char cachedName[MAX_QPATH];
  static int inUseFlag, inUseDuringLoad;
  cached = RoomLevel().Bytes();
  Y_strncpyz(cachedName, "maps/room.bsp", sizeof(cachedName));
  // Notes the flag at the moment the loader asks for the image, which shows that the flag is
  // raised before the image is taken and not merely at some time during the load.
  ri.get_gpvCachedMapDiskImage = [] {
    inUseDuringLoad = inUseFlag;
    return static_cast<void*>(cached.data());
  };
  ri.get_gsCachedMapDiskImage = [] { return cachedName; };
  ri.get_giCachedMapDiskImageLength = [] { return static_cast<int>(cached.size()); };
  ri.get_gbUsingCachedMapDataRightNow = [] { return &inUseFlag; };
  const std::string before = cached;

  // No file exists: the load can only come from the kept image.
  re->LoadWorld("maps/room.bsp");
  EXPECT_EQ(tr.world->numSurfaces, 12);
  // The image still belongs to the collision model, so the loader must read it without changing a
  // byte.
  EXPECT_EQ(cached, before);
  EXPECT_EQ(inUseDuringLoad, 1);
  EXPECT_EQ(inUseFlag, 0);

  // Another name (compared with case) reads the file and frees it.
  tr.worldLoaded = qfalse;
  // This level has no surfaces and the kept room has twelve, so the surface count tells which of
  // the two was loaded. The cleared worldLoaded keeps LoadWorld from refusing a second world.
  Install("maps/Room.bsp", MinimalLevel());
  re->LoadWorld("maps/Room.bsp");
  EXPECT_EQ(tr.world->numSurfaces, 0);
  EXPECT_EQ(fakeri::BytesUnder(TAG_FILESYS), 0);

  tr.worldLoaded = qfalse;
  EXPECT_EQ(DropOf([&] { re->LoadWorld("maps/none.bsp"); }), "RE_LoadWorldMap: maps/none.bsp not found");
  // A load that fails with a drop error must not leave the kept image marked as in use.
  EXPECT_EQ(inUseFlag, 0);
}

TEST_F(Bsp, FogsTakeTheirBrushesBoundsAndTheMainWorldHasASpare) {
  // Without fogs only slot 0 exists.
  EXPECT_EQ(LoadError(MinimalLevel().Bytes()), "");
  // Slot 0 is counted, so a level with one fog in its file has numFogs 2.
  EXPECT_EQ(s_worldData.numFogs, 1);
  EXPECT_EQ(s_worldData.globalFogIndex, -1);

  EXPECT_EQ(LoadError(FogLevel().Bytes()), "");
  const world_t& w = s_worldData;
  ASSERT_EQ(w.numFogs, 2);
  const worldFog_t& fog = w.fogs[1];
  // Brush 0 comes with MinimalLevel; the fog's box was added after it.
  EXPECT_EQ(fog.brushNumber, 1);
  EXPECT_EQ(fog.bounds[0][0], 0);
  EXPECT_EQ(fog.bounds[1][0], 64);
  EXPECT_EQ(fog.bounds[1][1], 32);
  EXPECT_EQ(fog.bounds[1][2], 16);
  // A shader without fog parameters gives red at 250 units.
  EXPECT_EQ(fog.color[0], 1);
  EXPECT_EQ(fog.color[1], 0);
  EXPECT_EQ(fog.opaqueDistance, 250);
  // The scale is one over eight times the opaque distance: 250 * 8 = 2000.
  EXPECT_FLOAT_EQ(fog.texCoordScale, 1.0f / 2000);
  EXPECT_EQ(fog.packedColor, ColorBytes4(1, 0, 0, 1));
  // The visible side is the +z side, facing into the fog.
  EXPECT_EQ(fog.hasVisibleSide, 1);
  // The box's top side has the normal (0, 0, 1) and the distance 16; both are negated so that the
  // plane faces inwards.
  EXPECT_EQ(fog.visiblePlane[2], -1);
  EXPECT_EQ(fog.visiblePlane[3], -16);
  // The spare slot after the file's fogs.
  EXPECT_EQ(w.fogs[2].brushNumber, -1);
  // The spare lies beyond numFogs, at index 2 here, so a loop over the counted fogs does not reach
  // it.
  EXPECT_EQ(w.fogs[2].bounds[1][0], 65536);
  EXPECT_EQ(w.fogs[2].opaqueDistance, 0);
  EXPECT_EQ(w.surfaces[0].fogNumber, 1);
  EXPECT_EQ(w.surfaces[1].fogNumber, 0);

  EXPECT_EQ(LoadError(FogLevel(-1).Bytes()), "");
  EXPECT_EQ(s_worldData.fogs[1].hasVisibleSide, 0);
}

TEST_F(Bsp, InstancesRefuseAGlobalFogAndTakeTheMainWorlds) {
  LevelBuilder globalFogIndex = MinimalLevel();
  globalFogIndex.AddShader("textures/fog/all", 0, 0x40);
  // A brush number of -1 makes the fog global: it has no brush, and its bounds reach 65536 units
  // out instead.
  globalFogIndex.AddFog("textures/fog/all", -1);
  world_t instance{};
  EXPECT_EQ(DropOf([&] {
              const std::string bytes = globalFogIndex.Bytes();
              R_LoadWorldImage(reinterpret_cast<const byte*>(bytes.data()), static_cast<int>(bytes.size()),
                               "maps/inst.bsp", &instance, 1);
            }),
            "LoadMap: global fog not allowed in bsp instances - maps/inst.bsp");

  Install("maps/main.bsp", globalFogIndex);
  LevelBuilder plain = MinimalLevel();
  plain.AddQuad(0, {0, 0, 0}, {8, 0, 0}, {8, 8, 0}, {0, 8, 0}, {0, 0, 1});
  Install("maps/inst.bsp", plain);
  re->LoadWorld("maps/main.bsp");
  ASSERT_EQ(tr.world->globalFogIndex, 1);
  EXPECT_EQ(tr.world->fogs[1].bounds[0][2], -65536);

  RE_LoadWorldMap_Actual("maps/inst.bsp", &instance, 1);
  // The instance's own file has no fogs, so the count is slot 0 plus the main world's global fog,
  // which lands in slot 1. Its quad, which would otherwise have fog 0, is given that fog.
  EXPECT_EQ(instance.numFogs, 2);
  EXPECT_EQ(instance.globalFogIndex, 1);
  EXPECT_EQ(instance.fogs[1].brushNumber, -1);
  EXPECT_EQ(instance.surfaces[0].fogNumber, 1);
}

TEST_F(Bsp, SurfaceKindsAndTheirLimits) {
  LevelBuilder b = MinimalLevel();
  const int nodraw = b.AddShader("textures/bsp_test/nodraw", 0x200000, 0);
  const int curve = b.AddShader("textures/patch/curve", 0, 1);
  std::vector<LevelVec> points;
  // Nine control points 64 units apart, the middle row raised by 64.
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) points.push_back({64.0f * c, 64.0f * r, r == 1 ? 64.0f : 0.0f});
  // The two patches share their points and differ only in shader, so the skip can come from
  // nothing else. Each Add call returns the surface's number, which is also its index in
  // w.surfaces.
  const int skipped = b.AddPatch(3, 3, points, nodraw);
  const int patch = b.AddPatch(3, 3, points, curve);
  std::vector<LevelVert> verts(3);
  verts[1].xyz = {10, 0, 0};
  verts[2].xyz = {0, 20, -5};
  verts[2].color = {200, 100, 50, 7};
  const int soup = b.AddTriSoup(0, verts, {0, 1, 2});
  const int flare = b.AddFlare(0, {1, 2, 3}, {0.5f, 0.25f, 1}, {0, 0, -1});
  EXPECT_EQ(LoadError(b.Bytes()), "");
  const world_t& w = s_worldData;
  EXPECT_NE(fakeri::Printed(PRINT_ALL).find("...loaded 0 faces, 1 meshes, 1 trisurfs, 1 flares\n"), std::string::npos);

  // A patch that is not drawn keeps its shader and fog but has the shared skip record; its
  // shader has neither script nor picture, so the default stands for it.
  EXPECT_EQ(*w.surfaces[skipped].record, SF_SKIP);
  EXPECT_EQ(w.surfaces[skipped].shader, tr.defaultShader);
  const auto* grid = reinterpret_cast<const srfGridMesh_t*>(w.surfaces[patch].record);
  ASSERT_EQ(grid->surfaceType, SF_GRID);
  // The centre is the middle of the control points' bounds, 0 to 128 across and 0 to 64 up, so
  // (64, 64, 32). The radius is the distance from there to a corner.
  EXPECT_EQ(grid->lodCenter[0], 64);
  EXPECT_EQ(grid->lodCenter[2], 32);
  EXPECT_FLOAT_EQ(grid->lodRadius, std::sqrt(64.0f * 64 * 2 + 32 * 32));

  const auto* tri = reinterpret_cast<const srfTriangles_t*>(w.surfaces[soup].record);
  ASSERT_EQ(tri->surfaceType, SF_TRIANGLES);
  EXPECT_EQ(tri->numVerts, 3);
  EXPECT_EQ(tri->indexes[2], 2);
  EXPECT_EQ(tri->bounds[0][2], -5);
  EXPECT_EQ(tri->bounds[1][1], 20);
  EXPECT_EQ(tri->verts[2].color[0][3], 7);  // alpha is not shifted

  const auto* fl = reinterpret_cast<const srfFlare_t*>(w.surfaces[flare].record);
  ASSERT_EQ(fl->surfaceType, SF_FLARE);
  EXPECT_EQ(fl->origin[2], 3);
  EXPECT_EQ(fl->color[1], 0.25f);
  EXPECT_EQ(fl->normal[2], -1);

  // A triangle soup holds at most 999 vertices and 5,999 indexes.
  const struct {
    int verts, indexes;
    int lastIndex;
    const char* error;
  } limits[] = {
      {999, 3, 2, ""},
      {1000, 3, 2, "ParseTriSurf: verts > MAX (1000 > 1000) on misc_model <default>"},
      {3, 6000, 2, "ParseTriSurf: indices > MAX (6000 > 6000) on misc_model <default>"},
      {3, 3, 3, "Bad index in triangle surface"},
      {3, 3, -1, "Bad index in triangle surface"},
  };
  for (const auto& c : limits) {
    SCOPED_TRACE(c.error);
    LevelBuilder s = MinimalLevel();
    // A shader with neither script nor picture: the default takes its place.
    const int missing = s.AddShader("textures/bsp_test/missing", 0, 0);
    std::vector<int> indexes(c.indexes, 0);
    // All other indexes are 0, so only the last can be wrong. With three vertices 3 is the first
    // number past the end, and -1 shows that the lower end is checked too.
    indexes.back() = c.lastIndex;
    s.AddTriSoup(missing, std::vector<LevelVert>(c.verts), indexes);
    EXPECT_EQ(LoadError(s.Bytes()), c.error);
  }
}

TEST_F(Bsp, TheWorldspawnSetsCullDistanceRangedFogAndGridSize) {
  // Keys match in any case and each axis stands alone: "32 48" leaves z at its default, and "0 -8
  // 256" changes only z. Text that does not open with a brace is not read at all. The row after
  // the 6000 one expects 12000 again, so a text without distanceCull puts the default back.
  const struct {
    const char* text;
    float gridSize[3];
    float farClip;
  } cases[] = {
      {"{ \"classname\" \"worldspawn\" }", {64, 64, 128}, 12000},
      {"{ \"gridsize\" \"32 48\" }", {32, 48, 128}, 12000},
      {"{ \"GridSize\" \"0 -8 256\" }", {64, 64, 256}, 12000},  // non-positive sizes are ignored
      {"{ \"distanceCull\" \"6000\" }", {64, 64, 128}, 6000},
      {"no brace \"gridsize\" \"8 8 8\"", {64, 64, 128}, 12000},
      {"{ \"a\" \"b\" } { \"gridsize\" \"8 8 8\" }", {64, 64, 128}, 12000},  // only the first entity
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    world_t w{};
    R_LoadEntities(c.text, static_cast<int>(std::strlen(c.text)), &w);
    for (int j = 0; j < 3; j++) EXPECT_EQ(w.gridCellSize[j], c.gridSize[j]);
    EXPECT_EQ(tr.farClipDistance, c.farClip);
  }
  // A leftover value that the key must replace. The distance is stored negated, so 500 becomes
  // -500.
  tr.rangedFogValue = 3;
  world_t w{};
  const char* text = "{ \"linFogStart\" \"500\" }";
  R_LoadEntities(text, static_cast<int>(std::strlen(text)), &w);
  EXPECT_EQ(tr.rangedFogValue, -500);
  R_LoadEntities("{ }", 3, &w);
  EXPECT_EQ(tr.rangedFogValue, -500);  // kept while the key is absent
}

TEST_F(Bsp, ABadLightGridIndexSwitchesTheGridOff) {
  // MinimalLevel's model 0 spans (-64, -64, -16) to (64, 64, 64): 3 x 3 x 1 cells, one record.
  std::vector<uint16_t> beyond(9, 0);
  // The level has one grid record, number 0, so naming record 1 in the middle cell is the smallest
  // possible overrun.
  beyond[4] = 1;
  std::vector<uint16_t> last(9, 0);
  // The last cell shows that the check covers the whole index, and the expected 65535 that the
  // number is read as unsigned.
  last[8] = 0xffff;
  const struct {
    const char* what;
    std::vector<uint16_t> index;
    bool gridOn;
    const char* warning;  // nullptr: nothing said
  } cases[] = {
      {"whole", std::vector<uint16_t>(9, 0), true, nullptr},
      {"no index", {}, false, nullptr},
      {"too short", std::vector<uint16_t>(8, 0), false, "WARNING: light grid array mismatch\n"},
      {"a record beyond the lump", beyond,
       false, "WARNING: maps/bad.bsp: light grid cell 4 names record 1 of 1, the light grid is off\n"},
      {"the last cell's record", last,
       false, "WARNING: maps/bad.bsp: light grid cell 8 names record 65535 of 1, the light grid is off\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The printed text piles up over the cases, so its length is noted here and only what this
    // case adds is searched.
    const size_t warned = fakeri::Printed(PRINT_WARNING).size();
    LevelBuilder b = MinimalLevel();
    b.AddGridPoint(LevelGridPoint{});
    b.SetGridIndex(c.index);
    // A bad grid does not fail the load: the level stays usable and only gridPoints is left null.
    EXPECT_EQ(LoadError(b.Bytes()), "");
    EXPECT_EQ(s_worldData.gridPoints != nullptr, c.gridOn);
    const std::string warnings = fakeri::Printed(PRINT_WARNING).substr(warned);
    if (c.warning) {
      EXPECT_NE(warnings.find(c.warning), std::string::npos) << warnings;
    } else {
      EXPECT_EQ(warnings.find("light grid"), std::string::npos) << warnings;
    }
    if (c.gridOn) {
      EXPECT_EQ(s_worldData.numGridCells, 9);
    }
  }
  // A level whose grid is off is lit white from the sun.
  tr.world = &s_worldData;
  vec3_t ambient = {0, 0, 0}, directed, direction;
  const vec3_t point = {0, 0, 0};
  // s_worldData still holds the last row's level, whose grid is off. LoadError left tr.world null,
  // so it had to be set before this call.
  EXPECT_EQ(RE_GetLighting(point, ambient, directed, direction), qfalse);
  EXPECT_EQ(ambient[0], 255);
}

TEST_F(Bsp, TheColourShiftScalesBackIntoRange) {
  // With a shift of 1, 200, 100 and 50 double to 400, 200 and 100. The largest is over 255, so all
  // three are scaled by 255 / 400 and cut to 255, 127 and 63, which keeps the hue where clamping
  // each would not. 100, 60 and 20 stay in range and are just doubled. The fourth byte is copied
  // as it is.
  const struct {
    int shift;
    byte in[4];
    byte out[4];
  } cases[] = {
      {0, {200, 100, 50, 9}, {200, 100, 50, 9}},
      {1, {200, 100, 50, 9}, {255, 127, 63, 9}},
      {1, {100, 60, 20, 0}, {200, 120, 40, 0}},
      {2, {255, 255, 0, 1}, {255, 255, 0, 1}},
  };
  for (const auto& c : cases) {
    // The function shifts by r_mapOverBrightBits less tr.overbrightShift, so this choice makes the
    // shift equal c.shift whatever the variable holds.
    tr.overbrightShift = r_mapOverBrightBits->integer - c.shift;
    byte out[4];
    R_ColorShiftLightingBytes(c.in, out);
    EXPECT_EQ(std::vector<byte>(out, out + 4), std::vector<byte>(c.out, c.out + 4)) << c.shift;
    // The form with one argument changes its three bytes in place and must agree with the other.
    byte rgb[3] = {c.in[0], c.in[1], c.in[2]};
    R_ColorShiftLightingBytes(rgb);
    EXPECT_EQ(std::vector<byte>(rgb, rgb + 3), std::vector<byte>(c.out, c.out + 3)) << c.shift;
  }
}

// Strings the values together as 32-bit little-endian words, the layout of the level file, so a
// test can write a whole lump by hand.
std::string I32s(std::initializer_list<int32_t> values) {
  std::string out;
  for (int32_t v : values) PutLE32(out, v);
  return out;
}

// A leaf record: cluster, area, bounds, leaf surfaces, leaf brushes.
std::string LeafRecord(int cluster, int area, int firstSurface, int numSurfaces) {
  // Twelve words in all; the zeros are the bounds and an empty range of leaf brushes.
  return I32s({cluster, area, 0, 0, 0, 0, 0, 0, firstSurface, numSurfaces, 0, 0});
}

TEST_F(Bsp, CorruptLevelsAreDropErrors) {
  // Each row damages one thing in a fresh room. The numbers in the expected texts are the room's
  // own: 12 surfaces, 48 vertices, 72 indexes, 10 leaf surfaces and 2 leafs, so a surface added by
  // a row is number 12.
  const struct {
    const char* name;
    std::function<void(LevelBuilder&)> corrupt;
    const char* expected;
  } cases[] = {
      // What the collision model refuses, as far as the renderer reads it.
      {"version 2", [](LevelBuilder& b) { b.SetVersion(2); },
       "RE_LoadWorldMap: maps/bad.bsp has wrong version number (2 should be 1)"},
      {"shorter than the header", [](LevelBuilder& b) { b.Truncate(100); },
       "RE_LoadWorldMap: maps/bad.bsp is too short for a level file (100 bytes)"},
      {"lump past the end", [](LevelBuilder& b) { b.OverrideLump(LUMP_LIGHTGRID, 1 << 20, std::nullopt); },
       "LoadMap: maps/bad.bsp has a bad lump 15 (offset 1048576, length 30, file size"},
      {"negative lump length", [](LevelBuilder& b) { b.OverrideLump(LUMP_DRAWINDEXES, std::nullopt, -4); },
       "LoadMap: maps/bad.bsp has a bad lump 11"},
      {"negative offset", [](LevelBuilder& b) { b.OverrideLump(LUMP_FOGS, -8, std::nullopt); },
       "LoadMap: maps/bad.bsp has a bad lump 12"},
      {"funny shaders", [](LevelBuilder& b) { b.SetLumpData(LUMP_SHADERS, std::string(71, 'a')); },
       "LoadMap: funny lump size in maps/bad.bsp"},
      {"funny planes", [](LevelBuilder& b) { b.SetLumpData(LUMP_PLANES, std::string(17, 0)); },
       "LoadMap: funny lump size in maps/bad.bsp"},
      {"funny vertices", [](LevelBuilder& b) { b.SetLumpData(LUMP_DRAWVERTS, std::string(81, 0)); },
       "LoadMap: funny lump size in maps/bad.bsp"},
      {"funny surfaces", [](LevelBuilder& b) { b.SetLumpData(LUMP_SURFACES, std::string(149, 0)); },
       "LoadMap: funny lump size in maps/bad.bsp"},
      {"funny models", [](LevelBuilder& b) { b.SetLumpData(LUMP_MODELS, std::string(41, 0)); },
       "LoadMap: funny lump size in maps/bad.bsp"},
      {"no leafs", [](LevelBuilder& b) { b.SetLumpData(LUMP_LEAFS, ""); }, "LoadMap: maps/bad.bsp has no leafs"},
      {"leaf surface range", [](LevelBuilder& b) { b.SetLumpData(LUMP_LEAFS, LeafRecord(0, 0, -1, 1) + LeafRecord(1, 1, 0, 0)); },
       "LoadMap: maps/bad.bsp: leaf 0 has a bad range (-1, 1 of 10)"},
      {"leaf surface number", [](LevelBuilder& b) { b.SetLumpData(LUMP_LEAFSURFACES, I32s({99})); },
       "LoadMap: maps/bad.bsp: leaf surface 0 names a bad surface 99"},
      {"leaf cluster", [](LevelBuilder& b) { b.SetLumpData(LUMP_LEAFS, LeafRecord(1 << 30, 0, 0, 0) + LeafRecord(1, 1, 0, 0)); },
       "LoadMap: maps/bad.bsp: leaf 0 has a bad cluster 1073741824"},
      {"model surface range", [](LevelBuilder& b) {
         // 24 zero bytes of bounds, then a surface range of 13, one more than the room has.
         std::string m(24, 0);
         m += I32s({0, 13, 0, 0});
         b.SetLumpData(LUMP_MODELS, m);
       },
       "LoadMap: maps/bad.bsp: model 0 has a bad range (0, 13 of 12)"},
      {"node plane", [](LevelBuilder& b) { b.SetLumpData(LUMP_NODES, I32s({60, -1, -2, 0, 0, 0, 0, 0, 0})); },
       "LoadMap: maps/bad.bsp: node 0 has a bad plane 60"},
      {"node leaf child", [](LevelBuilder& b) { b.SetLumpData(LUMP_NODES, I32s({48, -1, -3, 0, 0, 0, 0, 0, 0})); },
       "LoadMap: maps/bad.bsp: node 0 has a bad child -3"},
      {"node points at itself", [](LevelBuilder& b) { b.SetLumpData(LUMP_NODES, I32s({48, 0, -1, 0, 0, 0, 0, 0, 0})); },
       "LoadMap: maps/bad.bsp: node 0 has a bad child 0"},
      {"a cycle of two nodes", [](LevelBuilder& b) {
         // Node 0 leads on to node 1, which is accepted; node 1 then names itself, which would
         // never end if followed.
         b.SetLumpData(LUMP_NODES, I32s({48, 1, -1, 0, 0, 0, 0, 0, 0, 48, 1, -2, 0, 0, 0, 0, 0, 0}));
       },
       "LoadMap: maps/bad.bsp: node 1 has a bad child 1"},
      {"a chain of nodes deeper than the walks may recurse", [](LevelBuilder& b) {
         std::string nodes;
         // Each node names the next and leaf 0, and the last names two leafs. Every child number
         // is good by itself, so only the depth of 2100 can be refused.
         for (int i = 0; i < 2100; i++) nodes += I32s({48, i + 1 < 2100 ? i + 1 : -2, -1, 0, 0, 0, 0, 0, 0});
         b.SetLumpData(LUMP_NODES, nodes);
       },
       "LoadMap: maps/bad.bsp: the node tree is deeper than 2048"},
      // The drawing lumps' own.
      {"surface shader", [](LevelBuilder& b) { b.AddSurface(MST_FLARE, 3); }, "ShaderForShaderNum: bad num 3"},
      {"surface kind", [](LevelBuilder& b) { b.AddSurface(5, 0); }, "Bad surfaceType"},
      {"surface fog", [](LevelBuilder& b) {
         // The room has no fogs, so even the lowest fog number is out of range.
         LevelSurface s;
         s.type = MST_FLARE;
         s.fog = 0;
         b.AddSurfaceRecord(s);
       },
       "LoadMap: maps/bad.bsp: surface 12 has a bad fog number 0"},
      {"face vertices past the lump", [](LevelBuilder& b) {
         // 40 + 10 = 50 runs past the 48 vertices, although the start lies within them.
         LevelSurface s;
         s.firstVert = 40;
         s.numVerts = 10;
         b.AddSurfaceRecord(s);
       },
       "LoadMap: maps/bad.bsp: surface vertices of 12 has a bad range (40, 10 of 48)"},
      {"face indexes past the lump", [](LevelBuilder& b) {
         LevelSurface s;
         s.numIndexes = -1;
         b.AddSurfaceRecord(s);
       },
       "LoadMap: maps/bad.bsp: surface indexes of 12 has a bad range (0, -1 of 72)"},
      {"face index past its points", [](LevelBuilder& b) {
         // Three points allow the indexes 0 to 2. The 3 must be checked against the face's own
         // points, as the lump holds many more vertices.
         b.AddFace(0, std::vector<LevelVert>(3), {0, 1, 3}, {0, 0, 1});
       },
       "LoadMap: maps/bad.bsp: face 12 has a bad index 3"},
      {"faces reusing the vertices without end", [](LevelBuilder& b) {
         // Each surface's range is good by itself, but together the thirty would copy 30 * 48 =
         // 1440 vertices out of a lump of 48. The limit on reuse keeps a small file from asking
         // for a great deal of memory.
         LevelSurface s;
         s.numVerts = 48;
         for (int i = 0; i < 30; i++) b.AddSurfaceRecord(s);
       },
       "LoadMap: maps/bad.bsp: its surfaces reuse their vertices too often"},
      {"patch of 0 x 3", [](LevelBuilder& b) { b.AddPatch(0, 3, {}, 0); },
       "ParseMesh: maps/bad.bsp: surface 12 has a bad patch size 0 x 3"},
      {"patch of 33 x 1", [](LevelBuilder& b) { b.AddPatch(33, 1, std::vector<LevelVec>(33), 0); },
       "ParseMesh: maps/bad.bsp: surface 12 has a bad patch size 33 x 1"},
      {"patch of -2 x -2", [](LevelBuilder& b) { b.AddPatch(-2, -2, {}, 0); },
       "ParseMesh: maps/bad.bsp: surface 12 has a bad patch size -2 x -2"},
      {"patch over 1024 points", [](LevelBuilder& b) { b.AddPatch(64, 17, {}, 0); }, "ParseMesh: MAX_PATCH_VERTS"},
      {"patch past the vertices", [](LevelBuilder& b) {
         // The vertex count of a patch is taken from its size, 3 * 3 = 9, and 45 + 9 = 54 runs
         // past 48.
         LevelSurface s;
         s.type = MST_PATCH;
         s.firstVert = 45;
         s.patchWidth = s.patchHeight = 3;
         b.AddSurfaceRecord(s);
       },
       "LoadMap: maps/bad.bsp: surface vertices of 12 has a bad range (45, 9 of 48)"},
      {"lightmap number past the table", [](LevelBuilder& b) {
         LevelSurface s;
         // The table holds 256 lightmaps, numbers 0 to 255, so this is the first one past it.
         s.lightmapNum = {256, -1, -1, -1};
         b.AddSurfaceRecord(s);
       },
       "LoadMap: maps/bad.bsp: surface 12 has a bad lightmap number 256"},
      {"fog brush sides", [](LevelBuilder& b) {
         b.AddFog("textures/fog/x", 0);
         // Brush 0 now claims sides 45 to 50, which run past the end of the level's brush sides.
         b.SetLumpData(LUMP_BRUSHES, I32s({45, 6, 0}));
       },
       "fog brush sideNumber out of range"},
      {"fog brush number", [](LevelBuilder& b) { b.AddFog("textures/fog/x", 99); }, "fog brushNumber out of range"},
      {"fog visible side", [](LevelBuilder& b) { b.AddFog("textures/fog/x", 0, 60); },
       "LoadMap: maps/bad.bsp: fog 1 has a bad visible side 60"},
      {"fog side plane", [](LevelBuilder& b) {
         // Side 0 names plane 500. The sixty sides after it keep the lump long enough for the
         // brush's range to pass, so that the plane check is reached.
         b.AddFog("textures/fog/x", 0);
         std::string sides = I32s({500, 0, 0});
         for (int i = 0; i < 60; i++) sides += I32s({0, 0, 0});
         b.SetLumpData(LUMP_BRUSHSIDES, sides);
       },
       "LoadMap: maps/bad.bsp: fog 1 has a side with a bad plane 500"},
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LevelBuilder level = RoomLevel();
    c.corrupt(level);
    const std::string error = LoadError(level.Bytes());
    // Only the start is compared, because a message may go on with details such as the file size.
    EXPECT_EQ(error.substr(0, std::strlen(c.expected)), c.expected);
  }

  // The same image loads when whole.
  EXPECT_EQ(LoadError(RoomLevel().Bytes()), "");
}

TEST_F(Bsp, BadVisibilityRowsLeaveTheLevelWithoutVisibility) {
  // Row by row: 2 * 4 = 8 bytes are needed and 3 given; 20 clusters need 3 bytes a row and have 1;
  // the next two products overflow 32 bits, 2147483644 * 4 coming out as -16, so a length check in
  // plain int would let them pass; the last has a negative count.
  const struct {
    int clusters, bytes, rows;
  } cases[] = {{2, 4, 3}, {20, 1, 20}, {2147483647 - 3, 4, 0}, {2147483647, 268435456, 0}, {-1, 1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.clusters);
    LevelBuilder b = RoomLevel();
    b.SetVisibility(c.clusters, c.bytes, std::vector<uint8_t>(c.rows));
    // Bad rows do not fail the load: vis stays null and the level goes on without them.
    EXPECT_EQ(LoadError(b.Bytes()), "");
    EXPECT_EQ(s_worldData.vis, nullptr);
    EXPECT_EQ(s_worldData.numClusters, 2);  // from the leafs
  }
  EXPECT_NE(fakeri::Printed(PRINT_WARNING).find("WARNING: maps/bad.bsp has bad visibility rows"), std::string::npos);
}

}  // namespace
