// Loading level files into clip maps: what a good level gives, the errors of corrupt levels,
// the reload rules with the kept file image, sub-map slots and clip handles.
#include <functional>

#include "test_cm_fixture.h"

namespace {

using LoadMapTest = CmTest;

// The expected checksum is reckoned here from the same bytes that go into the level file, so the
// loader has to hash the whole file as stored and return the result in the byte order LongSwap
// gives. The counts that follow are those of the room level. The corrupt cases below quote some of
// them again, such as the 8 brushes.
TEST_F(LoadMapTest, RoomLevelLoadsItsRecordsAndChecksum) {
  const LevelBuilder room = RoomLevel();
  const std::string bytes = room.Bytes();
  const int checksum = LoadWorld("room", room);

  EXPECT_EQ(checksum, LongSwap(Com_BlockChecksum(bytes.data(), static_cast<int>(bytes.size()))));
  EXPECT_STREQ(cmg.name, "maps/room.bsp");
  EXPECT_EQ(CM_NumInlineModels(), 2);
  EXPECT_EQ(TotalSubModels, 2);
  EXPECT_STREQ(CM_EntityString(), "{\n\"classname\" \"worldspawn\"\n}\n");
  EXPECT_EQ(cmg.numBrushes, 8);
  EXPECT_EQ(cmg.numAreas, 2);
  EXPECT_EQ(cmg.numClusters, 2);
  // The 0x100 belongs to the box hull, not to the level: it is there even after CM_ClearMap, when
  // no map is loaded. The room's own contents add 1 and 0x10000.
  EXPECT_EQ(CM_TotalMapContents(), 0x100 | 1 | 0x10000);

  // Brush bounds come from the six axial sides; model bounds are widened by one.
  const cbrush_t& ramp = cmg.brushes[6];
  // One side more than the six axial ones. The extra side must leave the bounds alone, so they
  // stay those of the uncut box.
  EXPECT_EQ(ramp.numsides, 7);
  EXPECT_FLOAT_EQ(ramp.bounds[0][0], 128);
  EXPECT_FLOAT_EQ(ramp.bounds[1][2], 256);
  vec3_t mins, maxs;
  CM_ModelBounds(&cmg, 1, mins, maxs);
  // The level stores -300 here and 128 for the upper bound checked next. Widening moves each
  // outwards by one, to -301 and 129.
  EXPECT_FLOAT_EQ(mins[1], -301);
  EXPECT_FLOAT_EQ(maxs[2], 129);
  EXPECT_EQ(CM_ModelContents(1, -1), 0x10000);
  // The world's model 0 answers 0 although the level has brushes, because they are reached through
  // the node tree and not listed by the model. SubMapModelZeroListsItsBrushes shows the other
  // case.
  EXPECT_EQ(CM_ModelContents(0, -1), 0);
  // The world's kept image goes at once on a machine with little memory.
  EXPECT_EQ(gpvCachedMapDiskImage, nullptr);
}

TEST_F(LoadMapTest, BoxHullHandle) {
  LoadWorld("room", RoomLevel());
  vec3_t mins, maxs;
  CM_ModelBounds(&cmg, BOX_MODEL_HANDLE, mins, maxs);
  // Before a box is set, the hull's bounds are exactly zero. They do not get the one-unit widening
  // of level models, which would give -1 and 1.
  EXPECT_TRUE(VectorCompare(mins, vec3_origin) && VectorCompare(maxs, vec3_origin));
  EXPECT_EQ(CM_ModelContents(BOX_MODEL_HANDLE, -1), 0x100);

  const vec3_t bmins = {-10, -20, -30}, bmaxs = {10, 20, 30};
  // The returned handle is a constant and not a new one per call, so a caller has to set the box
  // again before each use with another size.
  EXPECT_EQ(CM_TempBoxModel(bmins, bmaxs), BOX_MODEL_HANDLE);
  // The first point lies within 10, 20 and 30 of the origin on the three axes. The second misses
  // by one unit on x alone, which shows that a single axis is enough to put it outside.
  const vec3_t inside = {5, -15, 25}, outside = {11, 0, 0};
  EXPECT_EQ(CM_PointContents(inside, BOX_MODEL_HANDLE), 0x100);
  EXPECT_EQ(CM_PointContents(outside, BOX_MODEL_HANDLE), 0);
}

TEST_F(LoadMapTest, EntityLumpWithoutTerminatorIsTerminated) {
  LevelBuilder level = MinimalLevel();
  level.SetEntities("{ \"classname\" \"worldspawn\" }", false);
  LoadWorld("ents", level);
  // The 28 characters are those of the lump itself. The terminator that the loader puts behind
  // them is not counted, yet the string must end there for the comparison below to hold.
  EXPECT_EQ(cmg.numEntityChars, 28);
  EXPECT_STREQ(CM_EntityString(), "{ \"classname\" \"worldspawn\" }");
}

TEST_F(LoadMapTest, NoVisibilityLumpGivesOneAllVisibleRow) {
  LevelBuilder level;
  const int shader = level.AddShader("s", 0, 1);
  level.AddBoxBrush({0, 0, 0}, {1, 1, 1}, shader);
  level.AddNode(level.AddPlane(1, 0, 0, 0), LevelBuilder::Leaf(0), LevelBuilder::Leaf(1));
  // With no visibility lump the cluster count has to come from the leafs: the highest cluster is
  // 40, so there are 41. The cluster -1 of the next leaf does not add to the count.
  level.AddLeaf(40, 0, {});
  level.AddLeaf(-1, 0, {0});
  level.AddModel({0, 0, 0}, {1, 1, 1}, 0, 0);
  LoadWorld("novis", level);
  EXPECT_EQ(cmg.vised, 0);
  EXPECT_EQ(cmg.numClusters, 41);
  EXPECT_EQ(cmg.clusterBytes, 64);  // (41 + 31) & ~31
  const byte* row = CM_ClusterPVS(40);
  // The pointers themselves are compared: clusters 0 and 40 share one row instead of each having
  // its own. The row is 64 bytes long, and each byte must be 0xFF, so no cluster is hidden from
  // another.
  EXPECT_EQ(row, CM_ClusterPVS(0));
  for (int i = 0; i < 64; i++) EXPECT_EQ(row[i], 0xFF) << i;
}

// ---- corrupt levels ------------------------------------------------------------------------

struct CorruptCase {
  const char* name;
  // Applied to a fresh room level before its bytes are written, so a case replaces only the lumps
  // it names, and the limits in the messages are still those of the room level.
  std::function<void(LevelBuilder&)> corrupt;
  // An empty text selects the looser check in the loop, which looks only for the "has a bad lump"
  // part of the message.
  std::string expected;  // the whole drop message
};

// Packs the values as consecutive little-endian 32-bit integers, the form in which the level file
// stores its records. A case can thus write a raw record that the builder's own methods might not
// produce.
std::string I32s(std::initializer_list<int32_t> values) {
  std::string out;
  for (int32_t v : values) PutLE32(out, v);
  return out;
}

// Leaf 0 with the given cluster, area and lists, and an empty leaf 1 for the node's other child.
std::string LeafRecord(int cluster, int area, int firstSurface, int numSurfaces, int firstBrush,
                       int numBrushes) {
  // A record is twelve integers: cluster, area, six for the bounds, then the surface and brush
  // ranges. The second leaf must exist because the room's node names it. Without it a case could
  // fail on the node's child instead of on the value under test.
  return I32s({cluster, area, 0, 0, 0, 0, 0, 0, firstSurface, numSurfaces, firstBrush, numBrushes}) +
         I32s({1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
}

TEST_F(LoadMapTest, CorruptLevelsGiveTheirErrors) {
  const std::string path = "maps/bad.bsp";
  // Sizes in the messages can be traced from the cases. A visibility lump has an 8-byte header, so
  // two clusters of 4 bytes with 3 bytes of data lie in 11 bytes where 16 are needed. With 20
  // clusters of 1 byte the lump is long enough at 28, but a row of 8 bits cannot hold 20 clusters.
  // In the range messages the first two numbers are start and count, the last is the number of
  // records that exist.
  const std::vector<CorruptCase> cases = {
      {"version 2", [](LevelBuilder& b) { b.SetVersion(2); },
       "CM_LoadMap: maps/bad.bsp has wrong version number (2 should be 1)"},
      {"shorter than the header", [](LevelBuilder& b) { b.Truncate(100); },
       "CM_LoadMap: maps/bad.bsp is too short for a level file (100 bytes)"},
      {"lump past the end", [](LevelBuilder& b) { b.OverrideLump(LUMP_PLANES, 1 << 20, std::nullopt); },
       ""},
      {"negative lump length", [](LevelBuilder& b) { b.OverrideLump(LUMP_NODES, std::nullopt, -36); },
       ""},
      {"funny shaders", [](LevelBuilder& b) { b.SetLumpData(LUMP_SHADERS, std::string(71, 'a')); },
       "CMod_LoadShaders: funny lump size"},
      {"no shaders", [](LevelBuilder& b) { b.SetLumpData(LUMP_SHADERS, ""); }, "Map with no shaders"},
      {"funny leafs", [](LevelBuilder& b) { b.SetLumpData(LUMP_LEAFS, std::string(50, 0)); },
       "MOD_LoadBmodel: funny lump size"},
      {"no leafs", [](LevelBuilder& b) { b.SetLumpData(LUMP_LEAFS, ""); }, "Map with no leafs"},
      {"funny leaf brushes", [](LevelBuilder& b) { b.SetLumpData(LUMP_LEAFBRUSHES, "abc"); },
       "MOD_LoadBmodel: funny lump size"},
      {"no planes", [](LevelBuilder& b) { b.SetLumpData(LUMP_PLANES, ""); }, "Map with no planes"},
      {"funny sides", [](LevelBuilder& b) { b.SetLumpData(LUMP_BRUSHSIDES, std::string(13, 0)); },
       "MOD_LoadBmodel: funny lump size"},
      {"side shader", [](LevelBuilder& b) { b.SetLumpData(LUMP_BRUSHSIDES, I32s({0, 7, 0})); },
       "CMod_LoadBrushSides: bad shaderNum: 7"},
      {"brush shader", [](LevelBuilder& b) { b.SetLumpData(LUMP_BRUSHES, I32s({0, 6, -1})); },
       "CMod_LoadBrushes: bad shaderNum: -1"},
      {"funny models", [](LevelBuilder& b) { b.SetLumpData(LUMP_MODELS, std::string(41, 0)); },
       "CMod_LoadSubmodels: funny lump size"},
      {"no models", [](LevelBuilder& b) { b.SetLumpData(LUMP_MODELS, ""); }, "Map with no models"},
      {"no nodes", [](LevelBuilder& b) { b.SetLumpData(LUMP_NODES, ""); }, "Map has no nodes"},
      {"funny surfaces", [](LevelBuilder& b) { b.SetLumpData(LUMP_SURFACES, std::string(12 * 148 + 1, 0)); },
       "MOD_LoadBmodel: funny lump size"},
      {"visibility larger than its lump", [](LevelBuilder& b) { b.SetVisibility(2, 4, {1, 2, 3}); },
       "CM_LoadMap: maps/bad.bsp has bad visibility data (2 clusters of 4 bytes in 11)"},
      {"visibility rows too short", [](LevelBuilder& b) { b.SetVisibility(20, 1, std::vector<uint8_t>(20)); },
       "CM_LoadMap: maps/bad.bsp has bad visibility data (20 clusters of 1 bytes in 28)"},
      // The row width a cluster count needs is reckoned without overflow.
      {"cluster count near the int limit", [](LevelBuilder& b) { b.SetVisibility(2147483647 - 3, 4, {}); },
       "CM_LoadMap: maps/bad.bsp has bad visibility data (2147483644 clusters of 4 bytes in 8)"},
      {"cluster count and row width near the int limit",
       [](LevelBuilder& b) { b.SetVisibility(2147483647, 268435456, {}); },
       "CM_LoadMap: maps/bad.bsp has bad visibility data (2147483647 clusters of 268435456 bytes in 8)"},
      {"area 256", [](LevelBuilder& b) { b.SetLumpData(LUMP_LEAFS, LeafRecord(0, 256, 0, 0, 0, 0)); },
       "CM_LoadMap: maps/bad.bsp: leaf 0 has a bad area 256 (at most 256 areas)"},
      {"area -2", [](LevelBuilder& b) { b.SetLumpData(LUMP_LEAFS, LeafRecord(0, -2, 0, 0, 0, 0)); },
       "CM_LoadMap: maps/bad.bsp: leaf 0 has a bad area -2 (at most 256 areas)"},
      {"cluster -2", [](LevelBuilder& b) { b.SetLumpData(LUMP_LEAFS, LeafRecord(-2, 0, 0, 0, 0, 0)); },
       "CM_LoadMap: maps/bad.bsp: leaf 0 has a bad cluster -2"},
      {"leaf brush range", [](LevelBuilder& b) { b.SetLumpData(LUMP_LEAFS, LeafRecord(0, 0, 0, 0, 5, 40)); },
       "CM_LoadMap: maps/bad.bsp: leaf 0 has a bad range (5, 40 of 11)"},
      {"leaf surface range", [](LevelBuilder& b) { b.SetLumpData(LUMP_LEAFS, LeafRecord(0, 0, -1, 1, 0, 0)); },
       "CM_LoadMap: maps/bad.bsp: leaf 0 has a bad range (-1, 1 of 10)"},
      {"leaf brush number", [](LevelBuilder& b) {
         // The leaf's range of 2 covers both entries and so passes the range check. Entry 0 names
         // a real brush, and only entry 1 fails, which shows that the entries are checked one by
         // one.
         b.SetLumpData(LUMP_LEAFBRUSHES, I32s({0, 99}));
         b.SetLumpData(LUMP_LEAFS, LeafRecord(0, 0, 0, 0, 0, 2));
       },
       "CM_LoadMap: maps/bad.bsp: leaf brush 1 names brush 99 of 8"},
      {"leaf surface number", [](LevelBuilder& b) {
         // As with the brushes, the range (0, 1) is good and the number stored inside it is not:
         // the room has 12 surfaces, so 11 is the highest valid number.
         b.SetLumpData(LUMP_LEAFSURFACES, I32s({99}));
         b.SetLumpData(LUMP_LEAFS, LeafRecord(0, 0, 0, 1, 0, 0));
       },
       "CM_LoadMap: maps/bad.bsp: leaf surface 0 names surface 99 of 12"},
      {"side plane", [](LevelBuilder& b) { b.SetLumpData(LUMP_BRUSHSIDES, I32s({500, 0, 0})); },
       "CM_LoadMap: maps/bad.bsp: brush side 0 has a bad plane 500"},
      {"brush side range", [](LevelBuilder& b) { b.SetLumpData(LUMP_BRUSHES, I32s({45, 6, 0})); },
       "CM_LoadMap: maps/bad.bsp: brush 0 has a bad range (45, 6 of 49)"},
      {"brush of three sides", [](LevelBuilder& b) { b.SetLumpData(LUMP_BRUSHES, I32s({0, 3, 0})); },
       "CM_LoadMap: maps/bad.bsp: brush 0 has 3 sides"},
      {"model brush range", [](LevelBuilder& b) {
         // The 24 zero bytes are the model's six bounds. The four integers after them are first
         // surface, surface count, first brush and brush count. Brush 7 is the last of 8, so a
         // count of 2 runs one past the end.
         std::string m(24, 0);
         m += I32s({0, 0, 7, 2});
         b.SetLumpData(LUMP_MODELS, m);
       },
       "CM_LoadMap: maps/bad.bsp: model 0 has a bad range (7, 2 of 8)"},
      {"model surface range", [](LevelBuilder& b) {
         std::string m(24, 0);
         // The same record with the fault in the surface range: 13 surfaces from 0, where the room
         // has 12.
         m += I32s({0, 13, 0, 0});
         b.SetLumpData(LUMP_MODELS, m);
       },
       "CM_LoadMap: maps/bad.bsp: model 0 has a bad range (0, 13 of 12)"},
      {"node plane", [](LevelBuilder& b) { b.SetLumpData(LUMP_NODES, I32s({60, -1, -2, 0, 0, 0, 0, 0, 0})); },
       "CM_LoadMap: maps/bad.bsp: node 0 has a bad plane 60"},
      {"node leaf child", [](LevelBuilder& b) { b.SetLumpData(LUMP_NODES, I32s({48, -1, -3, 0, 0, 0, 0, 0, 0})); },
       "CM_LoadMap: maps/bad.bsp: node 0 has a bad child -3"},
      {"node points at itself", [](LevelBuilder& b) { b.SetLumpData(LUMP_NODES, I32s({48, 0, -1, 0, 0, 0, 0, 0, 0})); },
       "CM_LoadMap: maps/bad.bsp: node 0 has a bad child 0"},
      {"node shared by two parents", [](LevelBuilder& b) {
         // Two records of nine integers: plane, two children, six bounds. A negative child c means
         // leaf -1 - c, so -1 and -2 are leafs 0 and 1. Node 1 is good in itself, but node 0 names
         // it twice, and the second mention is the error.
         b.SetLumpData(LUMP_NODES, I32s({48, 1, 1, 0, 0, 0, 0, 0, 0, 48, -1, -2, 0, 0, 0, 0, 0, 0}));
       },
       "CM_LoadMap: maps/bad.bsp: node 0 has a bad child 1"},
      {"a chain of nodes deeper than the walks may recurse", [](LevelBuilder& b) {
         std::string nodes;
         // Each node's first child is the next node and its second is leaf 0. The last node ends
         // the chain with leaf 1. Children point forward and have one parent each, so the chain
         // passes the child checks and fails on depth alone, at 2100 against 2048.
         for (int i = 0; i < 2100; i++) nodes += I32s({48, i + 1 < 2100 ? i + 1 : -2, -1, 0, 0, 0, 0, 0, 0});
         b.SetLumpData(LUMP_NODES, nodes);
       },
       "CM_LoadMap: maps/bad.bsp: the node tree is deeper than 2048"},
  };

  for (const CorruptCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, since the corruption changes the level in place and would
    // otherwise pile up from case to case.
    LevelBuilder level = RoomLevel();
    c.corrupt(level);
    // The same file name serves each case. That works only because a failed load clears the
    // world's name: a server load of the map already loaded would not read the file again.
    Install("bad", level.Bytes());
    // The checksum pointer may be null, as here. The last argument is 0 for a world and 1 for a
    // sub-map.
    const std::string text = DropText([&] { CM_LoadMap(path.c_str(), 0, nullptr, 0); });
    if (c.expected.empty())
      EXPECT_NE(text.find("CM_LoadMap: maps/bad.bsp has a bad lump"), std::string::npos) << text;
    else
      EXPECT_EQ(text, c.expected);
    // A failed load leaves the world zeroed and holds no image of the file.
    EXPECT_EQ(cmg.name[0], 0);
    // The model count is cleared along with the name, so no clip handle of the failed level
    // remains usable.
    EXPECT_EQ(cmg.numSubModels, 0);
    EXPECT_EQ(gpvCachedMapDiskImage, nullptr);
  }
}

TEST_F(LoadMapTest, MissingFile) {
  EXPECT_EQ(DropText([] { CM_LoadMap("maps/nothere.bsp", 0, nullptr, 0); }), "Couldn't load maps/nothere.bsp");
  EXPECT_EQ(DropText([] { CM_LoadMap("", 0, nullptr, 0); }), "CM_LoadMap: NULL name");
  // The null check also covers the sub-map form, where the name would otherwise be examined for
  // its leading star.
  EXPECT_EQ(DropText([] { CM_LoadMap(nullptr, 0, nullptr, 1); }), "CM_LoadMap: NULL name");
}

TEST_F(LoadMapTest, InlineModelLimit) {
  // The argument of MinimalLevel is its number of models. 512 is the last accepted count, and one
  // more drops with the excess in the message.
  LoadWorld("m512", MinimalLevel(512));
  EXPECT_EQ(CM_NumInlineModels(), 512);
  EXPECT_EQ(DropText([&] { LoadWorld("m513", MinimalLevel(513)); }), "MAX_SUBMODELS (512) exceeded by 1");
}

TEST_F(LoadMapTest, PatchVertexLimit) {
  // Builds a level with one patch of w by h control points. The heights alternate between 0 and 1
  // like a chessboard, so the patch is not flat.
  auto patchLevel = [](int w, int h) {
    LevelBuilder b = MinimalLevel();
    const int shader = b.AddShader("curve", 0, 1);
    std::vector<LevelVec> points;
    for (int r = 0; r < h; r++)
      for (int c = 0; c < w; c++) points.push_back({8.0f * c, 8.0f * r, (c + r) % 2 ? 1.0f : 0.0f});
    b.AddPatch(w, h, points, shader);
    return b;
  };
  // 32 x 33 is 1056 vertices and is refused, while 32 x 32 is 1024 and passes this check. The
  // limit is tested before the patch builder sees the sizes, hence the different message for the
  // next level.
  EXPECT_EQ(DropText([&] { LoadWorld("p3233", patchLevel(32, 33)); }), "ParseMesh: MAX_PATCH_VERTS");
  // 32 x 32 passes the vertex limit and meets the patch builder's own rule.
  EXPECT_EQ(DropText([&] { LoadWorld("p3232", patchLevel(32, 32)); }),
            "CM_GeneratePatchFacets: even sizes are invalid for quadratic meshes");
  // 31 x 33 is 1023 vertices with both sizes odd, so it meets both rules and must yield facets.
  LoadWorld("p3133", patchLevel(31, 33));
  ASSERT_EQ(cmg.numSurfaces, 1);
  ASSERT_NE(cmg.surfaces[0], nullptr);
  EXPECT_GT(cmg.surfaces[0]->pc->numFacets, 0);

  LevelBuilder outside = MinimalLevel();
  outside.AddPatch(3, 3, std::vector<LevelVec>(8, LevelVec{0, 0, 0}), 0);  // one vertex short
  EXPECT_EQ(DropText([&] { LoadWorld("pverts", outside); }),
            "CM_LoadMap: maps/pverts.bsp: surface 0 has a bad range (0, 9 of 8)");
}

// The plane searches of all patches together are capped, so that a file of thousands of
// the costliest patches cannot hold the load up for hours.
TEST_F(LoadMapTest, PatchWorkOfALevelIsCapped) {
  LevelBuilder level = PatchLevel();
  // Copied before the further patches are added, so this level keeps a single patch while the
  // other one ends up with four.
  const LevelBuilder one = level;
  std::vector<LevelVec> points;
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) points.push_back({-64.0f + 64 * c, -64.0f + 64 * r, r == 1 ? 64.0f : 0.0f});
  for (int i = 0; i < 3; i++) level.AddPatch(3, 3, points, 1);
  LoadWorld("onepatch", one);
  // The count restarts with each load, so after a level of one patch it is the cost of that patch.
  // The caps below are set relative to it and need no fixed number.
  const int64_t perPatch = CM_PatchPlaneTests();
  ASSERT_GT(perPatch, 0);
  cm_maxPatchPlaneTests = 3 * perPatch;
  // The cap of three times the cost lets one patch through and stops four. The level needs a new
  // name here: loading the current map again would read no file and build nothing.
  LoadWorld("onepatch2", one);
  EXPECT_EQ(DropText([&] { LoadWorld("fourpatches", level); }),
            "CM_LoadMap: maps/fourpatches.bsp: its curved surfaces are too complex to build");

  // The cap holds inside one patch as well: the count stops short of the patch's whole work.
  cm_maxPatchPlaneTests = perPatch / 2;
  EXPECT_EQ(DropText([&] { LoadWorld("halfpatch", one); }),
            "CM_LoadMap: maps/halfpatch.bsp: its curved surfaces are too complex to build");
  EXPECT_LT(CM_PatchPlaneTests(), perPatch);
}

// ---- reload rules and the kept image ------------------------------------------------------

TEST_F(LoadMapTest, ClientLoadOfTheLoadedMapReadsNothing) {
  const int checksum = LoadWorld("room", RoomLevel());
  // With the file gone, any attempt to read it would drop, so the calls below succeed only if they
  // use what is in memory.
  Remove("room");
  int again = 0;
  CM_LoadMap("maps/room.bsp", 1, &again, 0);
  EXPECT_EQ(again, checksum);

  // The remembered checksum is that of the last file read, a sub-map's included.
  const LevelBuilder sub = MinimalLevel(3);
  const std::string subBytes = sub.Bytes();
  Install("sub", subBytes);
  CM_LoadSubBSP("maps/sub.bsp", 0);
  CM_LoadMap("maps/room.bsp", 1, &again, 0);
  // The world is still the room, yet the value returned is the sub-map's. A caller that wants the
  // world's checksum has to take it from the load that read the world.
  EXPECT_EQ(again, LongSwap(Com_BlockChecksum(subBytes.data(), static_cast<int>(subBytes.size()))));
}

TEST_F(LoadMapTest, ServerReloadOfTheSameMapOnlyClosesPortals) {
  LoadWorld("room", RoomLevel());
  // Opens the way between areas 0 and 1. This gives the reload something visible to undo.
  CM_AdjustAreaPortalState(0, 1, 1);
  ASSERT_TRUE(CM_AreasConnected(0, 1));
  Remove("room");
  CM_LoadMap("maps/room.bsp", 0, nullptr, 0);  // no file read: it is gone
  EXPECT_FALSE(CM_AreasConnected(0, 1));
  // The table has a row of two counters for each area, so entry 1 is area 0's counter for area 1.
  // It must be 0 itself, not merely give the right answer above.
  EXPECT_EQ(cmg.areaPortals[1], 0);
  EXPECT_EQ(cmg.numBrushes, 8);
}

TEST_F(LoadMapTest, KeptImageFollowsTheWorldMap) {
  // Replaces the memory test so that the loader keeps the file image. The default in these tests
  // is a machine with little memory, where the image goes at once.
  cm_lowPhysicalMemory = [] { return false; };
  const LevelBuilder room = RoomLevel();
  LoadWorld("room", room);
  ASSERT_NE(gpvCachedMapDiskImage, nullptr);
  EXPECT_STREQ(gsCachedMapDiskImage, "maps/room.bsp");
  EXPECT_EQ(std::memcmp(gpvCachedMapDiskImage, room.Bytes().data(), room.Bytes().size()), 0);

  Install("sub", MinimalLevel(3).Bytes());
  CM_LoadSubBSP("maps/sub.bsp", 0);
  // The room has 2 models and the sub-map 3. TotalSubModels counts both, and it is where the next
  // sub-map's handles would begin.
  EXPECT_EQ(TotalSubModels, 5);

  // A second, different world releases the image and every sub-map.
  LoadWorld("other", MinimalLevel(4));
  EXPECT_STREQ(gsCachedMapDiskImage, "maps/other.bsp");
  EXPECT_EQ(NumSubBSP, 0);
  EXPECT_EQ(TotalSubModels, 4);

  // Deleting: refused while a world load uses it unless forced.
  gbUsingCachedMapDataRightNow = 1;
  // The unforced delete returns 0 and leaves the image in place, because the flag says that a load
  // is still reading from it.
  EXPECT_EQ(CM_DeleteCachedMap(0), 0);
  EXPECT_NE(gpvCachedMapDiskImage, nullptr);
  gbUsingCachedMapDataRightNow = 0;
  EXPECT_TRUE(CM_SameMap("other"));
  // A forced delete returns 1 when there was an image to release. It also makes CM_SameMap forget
  // the map, and a second forced delete returns 0 since nothing is left.
  EXPECT_EQ(CM_DeleteCachedMap(1), 1);
  EXPECT_EQ(gpvCachedMapDiskImage, nullptr);
  EXPECT_FALSE(CM_SameMap("other"));
  EXPECT_EQ(CM_DeleteCachedMap(1), 0);
}

TEST_F(LoadMapTest, NewWorldWithoutClearDropsSubMapSlots) {
  // No image is kept here, so only the freeing of the map memory can reset the slots.
  LoadWorld("room", RoomLevel());
  Install("sub", MinimalLevel(3).Bytes());
  // The handle of a sub-map's model 0 is the number of models loaded before it, here the room's 2.
  // Its three models take handles 2 to 4.
  EXPECT_EQ(CM_LoadSubBSP("maps/sub.bsp", 0), 2);
  LoadWorld("other", MinimalLevel(4));
  EXPECT_EQ(NumSubBSP, 0);
  EXPECT_EQ(TotalSubModels, 4);
  EXPECT_EQ(CM_FindSubBSP(5), -1);
  // The message gives the number of models, the handle and the handle limit. The new world has
  // handles 0 to 3, so 5 would resolve only if old slots or counts had survived.
  EXPECT_EQ(DropText([] { CM_ClipHandleToModel(5); }), "CM_ClipHandleToModel: bad handle 4 < 5 < 512");
}

TEST_F(LoadMapTest, SameMapAndClear) {
  EXPECT_FALSE(CM_SameMap("room"));
  LoadWorld("room", RoomLevel());
  // The name is given without folder and extension, and letter case does not matter. A null name
  // simply does not match.
  EXPECT_TRUE(CM_SameMap("ROOM"));
  EXPECT_FALSE(CM_SameMap("other"));
  EXPECT_FALSE(CM_SameMap(""));
  EXPECT_FALSE(CM_SameMap(nullptr));
  CM_ClearMap();
  EXPECT_FALSE(CM_SameMap("room"));
  // Only the box hull's contents remain, since clearing drops what the level's brushes had added
  // but leaves the hull ready for use.
  EXPECT_EQ(CM_TotalMapContents(), 0x100);
  EXPECT_EQ(TotalSubModels, 0);
}

// ---- sub-maps and clip handles ---------------------------------------------------------------

TEST_F(LoadMapTest, ClipHandlesAcrossSubMaps) {
  LoadWorld("world10", MinimalLevel(10));
  Install("sub3", MinimalLevel(3).Bytes());
  Install("sub4", MinimalLevel(4).Bytes());
  EXPECT_EQ(CM_LoadSubBSP("maps/sub3.bsp", 0), 10);
  // The star form with a last argument of 1 is the other way to load a sub-map: it stands for
  // maps/sub4.bsp and takes the next slot just as CM_LoadSubBSP does.
  CM_LoadMap("*sub4", 0, nullptr, 1);
  EXPECT_EQ(NumSubBSP, 2);
  EXPECT_EQ(TotalSubModels, 17);

  struct HandleCase {
    int handle;
    int slot;  // CM_FindSubBSP
    clipMap_t* map;
    int model;  // index in that map; -1 for the box hull
  };
  // Handles run on from map to map: the world has 0 to 9, the first sub-map 10 to 12, the second
  // 13 to 16. The table takes both ends of each range. Handle 511 is the box hull, which belongs
  // to no slot and reports the world as its map.
  const HandleCase cases[] = {
      {0, -1, &cmg, 0},         {9, -1, &cmg, 9},         {10, 0, &SubBSP[0], 0},
      {12, 0, &SubBSP[0], 2},   {13, 1, &SubBSP[1], 0},   {16, 1, &SubBSP[1], 3},
      {511, -1, &cmg, -1},
  };
  for (const HandleCase& c : cases) {
    SCOPED_TRACE(c.handle);
    clipMap_t* map = nullptr;
    cInlineModel_t* model = CM_ClipHandleToModel(c.handle, &map);
    EXPECT_EQ(CM_FindSubBSP(c.handle), c.slot);
    EXPECT_EQ(map, c.map);
    EXPECT_EQ(model, c.model < 0 ? &box_model : &c.map->cmodels[c.model]);
  }
  EXPECT_EQ(CM_FindSubBSP(17), -1);
  EXPECT_EQ(CM_ModelContents(12, 0), 1);

  const std::pair<int, std::string> errors[] = {
      {17, "CM_ClipHandleToModel: bad handle 10 < 17 < 512"},
      {-1, "CM_ClipHandleToModel: bad handle -1"},
      {600, "CM_ClipHandleToModel: bad handle 600"},
  };
  for (const auto& [handle, text] : errors) {
    // The handle is copied into a new variable in the capture because a lambda cannot capture a
    // structured binding directly in C++17.
    EXPECT_EQ(DropText([h = handle] { CM_ClipHandleToModel(h); }), text);
    EXPECT_EQ(DropText([h = handle] { CM_ModelContents(h, -1); }), text);
  }

  // The same sub-map again, in other letter case, keeps its slot and handles.
  EXPECT_EQ(CM_LoadSubBSP("maps/SUB4.bsp", 0), 13);
  // Neither spelling may open a third slot. A duplicate would shift the total and give one model
  // two handles.
  CM_LoadMap("*SUB3", 0, nullptr, 1);
  EXPECT_EQ(NumSubBSP, 2);
  EXPECT_STREQ(CM_SubBSPEntityString(CM_FindSubBSP(13)), "");
}

// Only the world's model 0 is traced through the tree: a sub-map's model 0 is a brush model
// like any other and lists its own brushes.
TEST_F(LoadMapTest, SubMapModelZeroListsItsBrushes) {
  LoadWorld("room", RoomLevel());
  LevelBuilder sub;
  const int door = sub.AddShader("door", 0, 0x10000);
  const int block = sub.AddBoxBrush({100, -8, 0}, {116, 8, 64}, door);
  // The plane z = 0 puts the empty leaf 0 above and the leaf with the brush below. The trace runs
  // at z = 32, so a walk through the tree would find nothing. It can hit only by way of the
  // model's own brush list.
  sub.AddNode(sub.AddPlane(0, 0, 1, 0), LevelBuilder::Leaf(0), LevelBuilder::Leaf(1));
  sub.AddLeaf(0, 0, {});
  sub.AddLeaf(-1, -1, {block});
  sub.AddModel({100, -8, 0}, {116, 8, 64}, block, 1);
  Install("door", sub.Bytes());
  const int handle = CM_LoadSubBSP("maps/door.bsp", 0);
  ASSERT_EQ(handle, 2);

  EXPECT_EQ(CM_ModelContents(handle, 0), 0x10000);
  const vec3_t start = {0, 0, 32}, end = {200, 0, 32}, inside = {108, 0, 32};
  trace_t tr;
  CM_BoxTrace(&tr, start, end, nullptr, nullptr, handle, -1);
  // The door's face is at x = 100 and a trace stops 0.125 short of it. That gives 99.875 of the
  // 200 units, a fraction of about 0.4994.
  EXPECT_NEAR(tr.fraction, 99.875f / 200, 1e-5f);
  EXPECT_EQ(tr.contents, 0x10000);
  EXPECT_EQ(CM_PointContents(inside, handle), 0x10000);
}

TEST_F(LoadMapTest, InlineModelNumbers) {
  LoadWorld("world10", MinimalLevel(10));
  EXPECT_EQ(CM_InlineModel(9), 9);
  EXPECT_EQ(DropText([] { CM_InlineModel(10); }),
            "CM_InlineModel: bad number: 10 >= 10 (may need to re-BSP map?)");
  // The box hull has a valid clip handle but is no inline model, so this call refuses it although
  // CM_ClipHandleToModel accepts it.
  EXPECT_EQ(DropText([] { CM_InlineModel(BOX_MODEL_HANDLE); }),
            "CM_InlineModel: bad number: 511 >= 10 (may need to re-BSP map?)");
  EXPECT_EQ(DropText([] { CM_InlineModel(-1); }),
            "CM_InlineModel: bad number: -1 >= 10 (may need to re-BSP map?)");
}

TEST_F(LoadMapTest, ThirtyThirdSubMapIsRefused) {
  LoadWorld("room", RoomLevel());
  const std::string bytes = MinimalLevel(2).Bytes();
  for (int i = 0; i < MAX_SUB_BSP; i++) {
    const std::string path = Install("sub" + std::to_string(i), bytes);
    // The room takes handles 0 and 1, and each sub-map adds two: sub0 starts at 2, sub1 at 4, sub5
    // at 12.
    EXPECT_EQ(CM_LoadSubBSP(path.c_str(), 0), 2 + 2 * i);
  }
  // The file is really there, so the refusal comes from the full slot table and not from a failed
  // read.
  const std::string path = Install("sub32", bytes);
  EXPECT_EQ(DropText([&] { CM_LoadSubBSP(path.c_str(), 0); }), "CM_LoadSubBSP: too many unique sub BSPs");
  EXPECT_EQ(DropText([&] { CM_LoadMap("*sub32", 0, nullptr, 1); }), "CM_LoadSubBSP: too many unique sub BSPs");
  EXPECT_EQ(NumSubBSP, MAX_SUB_BSP);
  // A known one is still found.
  EXPECT_EQ(CM_LoadSubBSP("maps/sub5.bsp", 0), 12);
}

TEST_F(LoadMapTest, FailedSubMapLeavesItsSlotUncounted) {
  LoadWorld("room", RoomLevel());
  LevelBuilder bad = MinimalLevel(3);
  bad.SetVersion(5);
  Install("badsub", bad.Bytes());
  EXPECT_EQ(DropText([] { CM_LoadSubBSP("maps/badsub.bsp", 0); }),
            "CM_LoadMap: maps/badsub.bsp has wrong version number (5 should be 1)");
  // Slot and model counts may grow only once a sub-map has loaded completely. Otherwise the next
  // one would get handles that start too high.
  EXPECT_EQ(NumSubBSP, 0);
  EXPECT_EQ(TotalSubModels, 2);
  EXPECT_STREQ(cmg.name, "maps/room.bsp");  // the world stays
}

TEST_F(LoadMapTest, PortalStateRoundTrip) {
  LoadWorld("room", RoomLevel());
  CM_AdjustAreaPortalState(0, 1, 1);
  // Two areas need a 2 by 2 table of 4-byte counters, so 16 bytes, which is why the buffer holds
  // four integers.
  ASSERT_EQ(CM_PortalStateSize(), 16);
  int saved[4];
  CM_GetPortalState(saved);
  // Opening a portal counts in both directions: entry 1 is area 0 to 1 and entry 2 is area 1 to 0.
  EXPECT_EQ(saved[1], 1);
  EXPECT_EQ(saved[2], 1);

  CM_LoadMap("maps/room.bsp", 0, nullptr, 0);  // a restart closes every portal
  ASSERT_FALSE(CM_AreasConnected(0, 1));
  // Restoring the counters must also bring the connection between the areas up to date, as the
  // next check asks for that and not for the table.
  CM_SetPortalState(saved);
  EXPECT_TRUE(CM_AreasConnected(0, 1));
}

}  // namespace
