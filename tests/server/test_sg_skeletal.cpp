// Skeletal characters in savegames: the test module's animated figure on the demo room is
// saved through the forwarders and comes back in the same pose; a damaged "THK2" chunk is
// refused with the rest of the file before anything of it is applied.
#include <cmath>
#include <functional>

#include "server/sv_forwarders.h"
#include "shared/q_miniheap.h"
#include "skeletal/skeletal.h"
#include "support/fake_model_registry.h"
#include "support/gore_request.h"
#include "support/level_builder.h"
#include "support/savegame_builder.h"
#include "support/skeletal_builder.h"
#include "test_sg_fixture.h"

namespace {

// Holds the bytes of the last KeepAppend call. Slots 108 and 122 of the entry point test clear it,
// save into it and read it back as the whole saved block.
std::string appendedBack;
// Goes into imports.SG_Append when a test wants the saved bytes in memory instead of in a
// savegame. The chunk id is dropped, and assign replaces the old content, so a save made in
// several calls would leave only its last piece here.
int KeepAppend(unsigned int, const void* data, int length) {
  appendedBack.assign(static_cast<const char*>(data), static_cast<size_t>(length));
  return 1;
}

// Must stay declared before transformHeap: objects in one file are built in order of declaration,
// and the heap is given this block's address. Resizing the vector later could move the block away
// from under the heap.
std::vector<char> heapBlock(256 * 1024);
CMiniHeap transformHeap(heapBlock.data(), static_cast<int>(heapBlock.size()));

// Fixture that runs the demo level with a live skeletal figure. The model files come from the
// registry, the skeletal functions are called through re or the module's forwarders, and the
// figure belongs to the game module, so the tests fetch it with Figure().
class SgSkeletalTest : public SgLevelTest {
 protected:
  // The exports, imports, heap, model files and cvars are all in place before SV_SpawnServer,
  // because the figure is made by the level that starts there. A failed ASSERT in SetUp makes
  // gtest skip the test body, so the tests may index the figure without asking again whether it
  // exists.
  void SetUp() override {
    SgLevelTest::SetUp();
    T2_FillExports(&re);
    // The entry point test later swaps this field in the same struct for KeepAppend and back, and
    // relies on the skeletal code seeing the swap. So the struct handed over below has to be the
    // fixture's own member, not a temporary.
    imports.SG_Append = SG_Append;
    T2_SetRendererImports(&imports);
    T2_SetTransformHeap([] { return &transformHeap; });
    // The figure as the demo base names it.
    GlmBuilder mesh = FigureMesh();
    // This is the path by which the mesh refers to its skeleton. The skeleton carries another name
    // inside, "models/test/figure", and the two stay distinct: slots 83 and 84 expect the path,
    // slots 85 and 94 the inner name.
    mesh.skeletonName = "models/demo/figure";
    InstallSkeletalFiles(registry, "models/demo/figure", FigureSkeleton().Bytes(), mesh.Bytes());
    SetCvar("cg_demoCharacter", "1");
    // The damaged chunk test walks the file as raw chunks and patches an integer inside one, which
    // works only on uncompressed data.
    SetCvar("sv_compress_saved_games", "0");
    Install("demo", DemoRoomLevel().Bytes());
    SV_SpawnServer("demo", RELOAD_NONE, qfalse);
    ASSERT_EQ(sv.state, SERVER_GAME);
    LetPlayerLive();
    ASSERT_TRUE(Figure().IsValid());
    // Throws away the messages of the level start, so that output captured later belongs to the
    // test itself.
    Sys_TakeCapturedOutput();
  }
  // The base teardown goes first, while the level can still use the imports and the heap. The
  // pointers are cleared afterwards because imports is a member of this fixture object, which
  // gtest destroys after the test.
  void TearDown() override {
    SgLevelTest::TearDown();
    T2_SetRendererImports(nullptr);
    T2_SetTransformHeap(nullptr);
  }
  // The module's character, as its game half holds it.
  static CTholk2Info_v& Figure() {
    // RTLD_NOLOAD yields a handle only if the module is already loaded, so this finds the running
    // copy with its live figure and never starts a second one. It therefore needs a level with the
    // module running.
    void* h = dlopen(GameModulePath("full").c_str(), RTLD_NOW | RTLD_NOLOAD);
    auto fn = reinterpret_cast<CTholk2Info_v* (*)()>(dlsym(h, "GameTest_Character"));
    // Gives back only the reference that the dlopen above added. The module stays loaded through
    // the server's own reference, so fn can still be called on the next line.
    dlclose(h);
    return *fn();
  }
  // The server's clock and the skeletal code's clock are separate. After each server frame the
  // second is set to sv.time; without that the frames would run while the figure's animation stood
  // still.
  static void RunAnimatedFrames(int n) {
    for (int i = 0; i < n; i++) {
      RunFrames(1);
      re.SetTime(sv.time, 0);
    }
  }
  // The figure's pose now: the frame its animation shows and where its left hand is.
  struct Pose {
    // Starts at -1, outside the animation's range of 0 to 2, so a failed query can't pass for a
    // real frame.
    float frame = -1;
    mdxaBone_t hand{};
  };
  // Asks for the pose in two ways: the frame number comes from the animation state, the hand from
  // the bolt's matrix. A load that restored one but not the other would show. The checks are
  // EXPECT because gtest's ASSERT can't be used in a function that returns a value.
  static Pose PoseNow(int bolt) {
    Pose p;
    int start, end, flags;
    float speed;
    CTholk2Info_v& figure = Figure();
    EXPECT_TRUE(re.GetBoneAnim(&figure[0], "model_root", 0, &p.frame, &start, &end, &flags, &speed, nullptr));
    // Angles, origin and scale are fixed here, not taken from the entity, so two poses differ only
    // through the figure's bones and never through where the character stands.
    const vec3_t angles = {0, 0, 0}, origin = {-160, 0, 0}, scale = {1, 1, 1};
    EXPECT_TRUE(re.GetBoltMatrix(figure, 0, bolt, &p.hand, angles, origin, 0, nullptr, scale));
    return p;
  }

  // Supplies the mesh and skeleton files from memory under their game paths.
  FakeModelRegistry registry;
  // Outlives SetUp as a member because the skeletal code is given its address.
  rendererImport_t imports{};
};


TEST_F(SgSkeletalTest, TheAnimatedCharacterComesBackInTheSamePose) {
  // The bolt is added before saving and its index is used again after loading. So the test also
  // needs the bolt list to come back with the same numbering.
  const int hand = re.AddBolt(&Figure()[0], "larm");
  ASSERT_GE(hand, 0);
  RunAnimatedFrames(7);
  const int savedTime = sv.time;
  const Pose saved = PoseNow(hand);
  // The three checks together make sure the pose lies between two frames. On a whole frame, such
  // as 1, a load that lost the animation's timing could still give the right picture.
  EXPECT_GT(saved.frame, 0);
  EXPECT_LT(saved.frame, 2);
  EXPECT_NE(saved.frame, 1) << "between the arms out and down";
  ASSERT_EQ(SG_WriteSavegame("figure", 0), 1);

  // Later, and doing something else.
  RunAnimatedFrames(13);
  // Freezes the figure on another stretch of the animation, frames 1 to 2, so that a load which
  // left the figure alone could not pass. The check below confirms that the pose really changed.
  ASSERT_TRUE(re.SetBoneAnim(&Figure()[0], "model_root", 1, 2, BFLAG_ANIM | BFLAG_ANIM_FREEZE, 1, 0, -1, 0));
  ASSERT_NE(PoseNow(hand).frame, saved.frame);

  ASSERT_EQ(SG_ReadSavegame("figure"), 1);
  EXPECT_EQ(sv.time, savedTime);
  // The load brings sv.time back, but the animation is read against the skeletal clock, so this
  // sets that clock to the restored time before the poses are compared.
  re.SetTime(sv.time, 0);
  ASSERT_TRUE(Figure().IsValid());
  // An ASSERT, since the lines below index element 0 and would read past the end of an empty list.
  ASSERT_EQ(Figure().size(), 1);
  EXPECT_TRUE(Figure()[0].pointersValid);
  const Pose loaded = PoseNow(hand);
  // The frame may differ only by float rounding. The hand is the product of several matrix steps,
  // so its 3 by 4 values get a tolerance of 1e-4 instead.
  EXPECT_FLOAT_EQ(loaded.frame, saved.frame);
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 4; c++) EXPECT_NEAR(loaded.hand.matrix[r][c], saved.hand.matrix[r][c], 1e-4) << r << c;

  // And it goes on animating from there.
  RunAnimatedFrames(3);
  // Holds only while three frames don't run past the end of the range: a loop back to the start
  // would make the frame smaller than the saved one.
  EXPECT_GT(PoseNow(hand).frame, saved.frame);
}

TEST_F(SgSkeletalTest, ADamagedSkeletalChunkRefusesTheWholeSavegame) {
  RunAnimatedFrames(2);
  ASSERT_EQ(SG_WriteSavegame("good", 0), 1);
  const std::string file = tree.Read(SaveFile("good"));

  // The file again, chunk by chunk, with the skeletal chunk's bone count lying.
  SavegameBuilder damaged;
  bool found = false;
  // A chunk is a 4-byte id, a 4-byte length, the data and 4 closing bytes, hence 12 plus the
  // length. One with 4 bytes of data takes 16. The closing bytes are not copied, since the data
  // they belong to may be changed below.
  for (size_t at = 0; at + 12 <= file.size();) {
    const uint32_t id = static_cast<uint32_t>(GetInt(file, at));
    const int32_t length = GetInt(file, at + 4);
    ASSERT_GE(length, 0) << "unpacked chunks only";
    std::string data = file.substr(at + 8, static_cast<size_t>(length));
    // The name's first letter sits in the highest byte of the id, so for THK2 the 'T' is id >> 24.
    // The closing 0 ends the string.
    char name[5] = {static_cast<char>(id >> 24), static_cast<char>(id >> 16), static_cast<char>(id >> 8),
                    static_cast<char>(id), 0};
    if (std::string(name) == "THK2") {
      found = true;
      // The offset below is worked out for a chunk that starts with a count of one model, followed
      // directly by that model's data.
      ASSERT_EQ(GetInt(data, 0), 1);
      // Skips the model count (4 bytes), the model's fixed part (120), the next count (4) and that
      // many records of 24 bytes. With no such records the bone count lies at 128, with two at
      // 176. A count of 1000 promises far more bones than the small figure has.
      PutInt(data, 4 + 120 + 4 + 24 * GetInt(data, 4 + 120), 1000);
    }
    // Other chunks go through with their data unchanged, so the bone count is the only reason to
    // refuse the file.
    damaged.Chunk(name, data);
    at += 12 + static_cast<size_t>(length);
  }
  // Without this, a file lacking the chunk would be copied intact and the test would no longer be
  // about skeletal data.
  ASSERT_TRUE(found);
  tree.Write(SaveFile("bad"), damaged.Bytes());

  // Moves the game past the moment of saving. If the load applied anything, sv.time would jump
  // back and the comparison below would notice.
  RunAnimatedFrames(4);
  const int time = sv.time;
  // The handle, the module's log and the time are noted together: a level restarted by the load
  // would be expected to disturb at least one of them.
  const int handle = Figure().Handle();
  const std::string logBefore = ModuleLog();
  Sys_TakeCapturedOutput();
  EXPECT_EQ(SG_ReadSavegame("bad"), 0);
  const std::string printed = Sys_TakeCapturedOutput();
  EXPECT_NE(printed.find("Error during loading chunk THK2"), std::string::npos) << printed;
  EXPECT_EQ(sv.time, time);
  EXPECT_EQ(Figure().Handle(), handle);
  EXPECT_EQ(ModuleLog(), logBefore) << "the module saw nothing of it";
  // The refusal must also leave no savegame file open behind it.
  EXPECT_EQ(fhSaveGame, 0);
}

// Every skeletal slot, reached through the forwarders the module calls (or, for the three the
// module has no forwarder of, the table itself), once as it succeeds on the module's figure
// and once as it fails, with the slot's own failure value.
TEST_F(SgSkeletalTest, EverySkeletalEntryPointThroughTheForwarders) {
  gameimport_t gi{};
  SV_FillGameImports(&gi);
  CTholk2Info_v& figure = Figure();
  // Points into the figure's own list and is used by nearly all the cases. A case that adds or
  // removes whole models must therefore work on a list of its own, as slots 104 and 120 do, or the
  // pointer could go stale.
  CTholk2Info* m = &figure[0];
  // Stays without models throughout; slots 135 and 145 check that the call leaves its handle at 0.
  CTholk2Info_v none;
  const qhandle_t meshHandle = gi.T2API_PrecacheTholk2Model("models/demo/figure.glm");
  const vec3_t zero = {0, 0, 0}, one = {1, 1, 1};
  // The 7s in out are a marker: slot 101 sets them again and expects an unknown orientation to
  // leave them untouched.
  vec3_t in = {1, 2, 3}, out = {7, 7, 7}, low = {-1, -1, -1}, high = {1, 1, 1};
  // Slot 92 overwrites this, and later cases use what it leaves. Its failing half ends with
  // matrix[0][1] at -1, so slot 101, which negates that element for NEGATIVE_Y, gets 1 and not the
  // marker 7.
  mdxaBone_t matrix = {{{1, 0, 0, 4}, {0, 1, 0, 5}, {0, 0, 1, 6}}};
  float frame;
  // Slot 76 packs the entity number above bit 20 and the bolt below it: entity 3 with bolt 0 gives
  // 3145728. Slot 81 then sets link back to 0.
  int start, end, flags, link = 5;
  float speed;
  char* name = nullptr;
  CCollisionRecord records[16];
  // Filled in by slot 72 and read by slots 76, 77, 92 and 134, which have to come after it.
  int bolt = -1;
  // One row of the table. Both halves return true when the slot behaved as expected, so a true
  // from fails means the call failed in the right way.
  struct Case {
    int slot;
    std::function<bool()> succeeds, fails;  // fails is empty for slots that never fail
  };
  // The rows run in this order on one shared figure, and the lambdas capture by reference, so each
  // sees what earlier ones left. Slot 93 turns collision off and slot 131 clears the flags again;
  // slot 119 removes a bone that slot 91 created; slot 134 gives the figure a new origin. Moving a
  // row can break others. Slot 140 shows that the second clock wins once set: 2000 and 2100 give
  // 2100.
  const Case cases[] = {
      {71, [&] { return gi.TheTholk2InfoArray() == re.TheTholk2InfoArray(); }, {}},
      {72, [&] { return (bolt = gi.T2API_AddBolt(m, "larm")) >= 0; }, [&] { return gi.T2API_AddBolt(m, "nothing") == -1; }},
      {73, [&] { return gi.T2API_AddBoltSurfNum(m, gi.T2API_AddSurface(m, 0, 0, 0.25f, 0.25f, 0)) >= 0; },
       [&] { return gi.T2API_AddBoltSurfNum(m, 99) == -1; }},
      {74, [&] { return gi.T2API_AddSurface(m, 1, 0, 0.25f, 0.25f, 0) >= 0; },
       [&] { return gi.T2API_AddSurface(nullptr, 1, 0, 0.25f, 0.25f, 0) == -1; }},
      {75, [&] { gi.T2API_AnimateT2Models(figure, 0, nullptr); return figure.size() == 1; }, {}},
      {76, [&] { return gi.T2API_AttachEnt(&link, m, bolt, 3, 0) && link == (3 << 20 | bolt); },
       [&] { return !gi.T2API_AttachEnt(&link, m, 99, 3, 0); }},
      {77, [&] { return gi.T2API_AttachT2Model(m, m, bolt, 0) && gi.T2API_DetachT2Model(m); },
       [&] { return !gi.T2API_AttachT2Model(m, nullptr, bolt, 0); }},
      {78, [&] {
         // A ray along +x through the torso, which the quarter turn lays across x -6 to 6.
         vec3_t from = {-200, 0, 20}, to = {200, 0, 20}, scale = {1, 1, 1};
         // Angles and origin are zero, so hit positions can be read directly in the figure's own
         // measures.
         gi.T2API_CollisionDetect(records, figure, zero, zero, 0, 1, from, to, scale, nullptr, T2_COLLIDE_ALL, 0, 0);
         // The ray enters the torso at x -6, so position plus 6 is about 0, and this nearest hit
         // must come first. The last of the 16 records still being empty shows that the array was
         // reset and not filled up.
         return records[0].entityNumber == 1 && std::fabs(records[0].position[0] + 6) < 1e-3f &&
                records[15].distance == COLLISION_RECORD_EMPTY_DISTANCE;
       },
       [&] {
         vec3_t from = {-200, 0, 20}, to = {200, 0, 20}, scale = {1, 1, 1};
         // A value no reset would write. With no models the call must not even empty the records,
         // so 77 has to survive at both ends.
         for (CCollisionRecord& r : records) r.distance = 77;
         gi.T2API_CollisionDetect(records, none, zero, zero, 0, 1, from, to, scale, nullptr, T2_COLLIDE_ALL, 0, 0);
         return records[0].distance == 77 && records[15].distance == 77;
       }},
      {79, [&] { CTholk2Info_v c; gi.T2API_CopyTholk2Instance(figure, c, 0); gi.T2API_CleanTholk2Models(c); return c.Handle() == 0; }, {}},
      {80, [&] {
         CTholk2Info_v c;
         gi.T2API_CopyTholk2Instance(figure, c, 0);
         // Compared before the release below, which empties c.
         const bool copied = c.size() == 1 && c[0].boneList.size() == figure[0].boneList.size();
         gi.T2API_LoadSaveCodeDestructTholk2Info(c);
         return copied && c.Handle() == 0;
       }, {}},
      {81, [&] { return gi.T2API_DetachEnt(&link) && link == 0; }, [&] { return !gi.T2API_DetachEnt(nullptr); }},
      {82, [&] { return gi.T2API_DetachT2Model(m); }, [&] { return !gi.T2API_DetachT2Model(nullptr); }},
      {83, [&] { return gi.T2API_GetAnimFileName(m, &name) && std::string(name) == "models/demo/figure"; },
       [&] { return !gi.T2API_GetAnimFileName(nullptr, &name); }},
      {84, [&] { return std::string(gi.T2API_GetAnimFileNameIndex(meshHandle)) == "models/demo/figure"; },
       [&] { return std::string(gi.T2API_GetAnimFileNameIndex(999)).empty(); }},
      {85, [&] { return std::string(gi.T2API_GetAnimFileInternalNameIndex(m->meshHeader->skeletonHandle)) == "models/test/figure"; },
       [&] { return std::string(gi.T2API_GetAnimFileInternalNameIndex(meshHandle)).empty(); }},
      {86, [&] { return gi.T2API_SetAnimIndex(m, 0) && gi.T2API_GetAnimIndex(m) == 0; }, [&] { return gi.T2API_GetAnimIndex(nullptr) == 0; }},
      {87, [&] { return gi.T2API_GetAnimRange(m, "model_root", &start, &end) && start == 0 && end == 2; },
       [&] { return !gi.T2API_GetAnimRange(m, "larm", &start, &end); }},
      {88, [&] { return gi.T2API_GetAnimRangeIndex(m, gi.T2API_GetBoneIndex(m, "model_root", qfalse), &start, &end) && end == 2; },
       [&] { return !gi.T2API_GetAnimRangeIndex(m, 40, &start, &end); }},
      {89, [&] { return gi.T2API_GetBoneAnim(m, "model_root", 0, &frame, &start, &end, &flags, &speed, nullptr) && speed == 0.05f; },
       [&] { return !gi.T2API_GetBoneAnim(m, nullptr, 0, &frame, &start, &end, &flags, &speed, nullptr); }},
      {90, [&] { return gi.T2API_GetBoneAnimIndex(m, 0, 0, &frame, &start, &end, &flags, &speed, nullptr) && end == 2; },
       [&] { return !gi.T2API_GetBoneAnimIndex(m, 40, 0, &frame, &start, &end, &flags, &speed, nullptr); }},
      {91, [&] { return gi.T2API_GetBoneIndex(m, "rarm", qtrue) >= 0; }, [&] { return gi.T2API_GetBoneIndex(m, "none", qtrue) == -1; }},
      {92, [&] { return gi.T2API_GetBoltMatrix(figure, 0, bolt, &matrix, zero, zero, 0, nullptr, one); },
       [&] { return !gi.T2API_GetBoltMatrix(figure, 0, 99, &matrix, zero, zero, 0, nullptr, one) && matrix.matrix[0][1] == -1; }},
      {93, [&] { return gi.T2API_SetTholk2ModelFlags(m, T2FLAG_NO_COLLISION) && gi.T2API_GetTholk2ModelFlags(m) == T2FLAG_NO_COLLISION; },
       [&] { return gi.T2API_GetTholk2ModelFlags(nullptr) == 0; }},
      {94, [&] { return std::string(gi.T2API_GetGLAName(m)) == "models/test/figure"; }, [&] { return gi.T2API_GetGLAName(nullptr) == nullptr; }},
      {95, [&] { return gi.T2API_GetParentSurface(m, 1) == 0; }, [&] { return gi.T2API_GetParentSurface(m, 9) == -1; }},
      {96, {}, [&] { return !gi.T2API_GetRagBonePos(figure, "larm", in, in, in, out); }},
      {97, [&] { return gi.T2API_GetSurfaceIndex(m, "rarm") == 2; }, [&] { return gi.T2API_GetSurfaceIndex(m, "none") == -1; }},
      {98, [&] { return std::string(gi.T2API_GetSurfaceName(m, 1)) == "larm"; }, [&] { return std::string(gi.T2API_GetSurfaceName(m, 9)).empty(); }},
      {99, [&] { return gi.T2API_GetSurfaceRenderStatus(m, "torso") == 0; }, [&] { return gi.T2API_GetSurfaceRenderStatus(m, "none") == -1; }},
      {100, [&] { re.SetTime(1234, 0); return re.GetTime(0) == 1234; }, {}},
      {101, [&] { gi.T2API_GiveMeVectorFromMatrix(matrix, NEGATIVE_Y, out); return out[0] == -matrix.matrix[0][1]; },
       [&] { VectorSet(out, 7, 7, 7); gi.T2API_GiveMeVectorFromMatrix(matrix, static_cast<Eorientations>(7), out); return out[0] == 7; }},
      {102, [&] { return gi.T2API_HaveWeTholk2Models(figure); }, [&] { return !gi.T2API_HaveWeTholk2Models(none); }},
      {103, {}, [&] { return !gi.T2API_IKMove(none, 0, nullptr); }},
      {104, [&] { CTholk2Info_v c; const bool made = gi.T2API_InitTholk2Model(c, "models/demo/figure.glm", 0, 0, 0, 0, 0) == 0; gi.T2API_CleanTholk2Models(c); return made; },
       [&] { CTholk2Info_v c; return gi.T2API_InitTholk2Model(c, "models/none.glm", 0, 0, 0, 0, 0) == -1 && c.Handle() == 0; }},
      {105, [&] { return gi.T2API_PauseBoneAnim(m, "model_root", 0) && gi.T2API_IsPaused(m, "model_root"); }, [&] { return !gi.T2API_IsPaused(m, "larm"); }},
      {106, [&] { gi.T2API_ListBones(m, 0); return Sys_TakeCapturedOutput().find("rarm") != std::string::npos; },
       [&] { gi.T2API_ListBones(nullptr, 0); return Sys_TakeCapturedOutput().empty(); }},
      {107, [&] { gi.T2API_ListSurfaces(m); return Sys_TakeCapturedOutput().find("larm") != std::string::npos; },
       [&] { gi.T2API_ListSurfaces(nullptr); return Sys_TakeCapturedOutput().empty(); }},
      {108, [&] {
         appendedBack.clear();
         // Only this save is diverted. SG_Append is put back right after it, so that nothing later
         // writes to the buffer by accident.
         imports.SG_Append = KeepAppend;
         gi.T2API_SaveTholk2Models(figure);
         imports.SG_Append = SG_Append;
         CTholk2Info_v c;
         // Loads into a separate list, so the saved block alone has to rebuild the model and the
         // figure is there to compare with.
         gi.T2API_LoadTholk2Models(c, appendedBack.data(), static_cast<int>(appendedBack.size()));
         const bool same = c.size() == 1 && c[0].boneList.size() == figure[0].boneList.size();
         gi.T2API_CleanTholk2Models(c);
         return same;
       },
       [&] { CTholk2Info_v c; char bad[4] = {9, 0, 0, 0}; return CatchComError([&] { gi.T2API_LoadTholk2Models(c, bad, 4); }) == ERR_DROP && c.Handle() == 0; }},
      {109, [&] { CTholk2Info_v c; c.Alloc(); gi.T2API_LoadSaveCodeDestructTholk2Info(c); return c.Handle() == 0; }, {}},
      {110, [&] { return gi.T2API_PauseBoneAnim(m, "model_root", 0); }, [&] { return !gi.T2API_PauseBoneAnim(m, "larm", 0); }},
      {111, [&] { return gi.T2API_PauseBoneAnimIndex(m, 0, 0); }, [&] { return !gi.T2API_PauseBoneAnimIndex(m, 40, 0); }},
      {112, [&] { return meshHandle != 0; }, [&] { return gi.T2API_PrecacheTholk2Model("models/none.glm") == 0; }},
      {113, {}, [&] { return !gi.T2API_RagEffectorGoal(figure, "larm", in); }},
      {114, {}, [&] { return !gi.T2API_RagEffectorKick(figure, "larm", in); }},
      {115, {}, [&] { return !gi.T2API_RagForceSolve(figure, qtrue) && !(figure[0].flags & T2FLAG_RAG_FORCE_SOLVE); }},
      {116, {}, [&] { return !gi.T2API_RagPCJConstraint(figure, "larm", low, high); }},
      {117, {}, [&] { return !gi.T2API_RagPCJGradientSpeed(figure, "larm", 1); }},
      {118, [&] { return gi.T2API_RemoveBolt(m, gi.T2API_AddBolt(m, "rarm")); }, [&] { return !gi.T2API_RemoveBolt(m, 99); }},
      {119, [&] { return gi.T2API_RemoveBone(m, "rarm"); }, [&] { return !gi.T2API_RemoveBone(m, "none"); }},
      {120, [&] { CTholk2Info_v c; gi.T2API_InitTholk2Model(c, "models/demo/figure.glm", 0, 0, 0, 0, 0); const bool r = gi.T2API_RemoveTholk2Model(c, 0); gi.T2API_CleanTholk2Models(c); return r; },
       [&] { return !gi.T2API_RemoveTholk2Model(figure, 5); }},
      {121, [&] { return gi.T2API_RemoveSurface(m, gi.T2API_AddSurface(m, 0, 0, 0.2f, 0.2f, 0)); }, [&] { return !gi.T2API_RemoveSurface(m, 99); }},
      {122, [&] { appendedBack.clear(); imports.SG_Append = KeepAppend; gi.T2API_SaveTholk2Models(none); imports.SG_Append = SG_Append; return appendedBack == std::string(4, '\0'); }, {}},
      {123, [&] { return gi.T2API_SetAnimIndex(m, 0); }, [&] { return !gi.T2API_SetAnimIndex(nullptr, 0); }},
      {124, [&] { return gi.T2API_SetBoneAnim(m, "model_root", 0, 2, BFLAG_ANIM | BFLAG_ANIM_LOOP, 0.05f, 0, -1, 0); },
       [&] { return !gi.T2API_SetBoneAnim(m, "none", 0, 2, BFLAG_ANIM, 1, 0, -1, 0); }},
      {125, [&] { return gi.T2API_SetBoneAnimIndex(m, 0, 0, 2, BFLAG_ANIM | BFLAG_ANIM_LOOP, 0.05f, 0, -1, 0); },
       [&] { return !gi.T2API_SetBoneAnimIndex(m, 40, 0, 2, BFLAG_ANIM, 1, 0, -1, 0); }},
      {126, [&] { return gi.T2API_SetBoneAngles(m, "larm", in, BFLAG_ANGLES_POST, POSITIVE_X, POSITIVE_Y, POSITIVE_Z, nullptr, 0, 0); },
       [&] { return !gi.T2API_SetBoneAngles(m, "none", in, BFLAG_ANGLES_POST, POSITIVE_X, POSITIVE_Y, POSITIVE_Z, nullptr, 0, 0); }},
      {127, [&] { return gi.T2API_SetBoneAnglesIndex(m, gi.T2API_GetBoneIndex(m, "larm", qfalse), in, BFLAG_ANGLES_POST, POSITIVE_X, POSITIVE_Y, POSITIVE_Z, nullptr, 0, 0); },
       [&] { return !gi.T2API_SetBoneAnglesIndex(m, 40, in, BFLAG_ANGLES_POST, POSITIVE_X, POSITIVE_Y, POSITIVE_Z, nullptr, 0, 0); }},
      {128, [&] { return gi.T2API_SetBoneAnglesMatrix(m, "torso", matrix, BFLAG_ANGLES_REPLACE, nullptr, 0, 0); },
       [&] { return !gi.T2API_SetBoneAnglesMatrix(nullptr, "torso", matrix, BFLAG_ANGLES_REPLACE, nullptr, 0, 0); }},
      {129, [&] { return gi.T2API_SetBoneAnglesMatrixIndex(m, gi.T2API_GetBoneIndex(m, "torso", qfalse), matrix, BFLAG_ANGLES_REPLACE, nullptr, 0, 0); },
       [&] { return !gi.T2API_SetBoneAnglesMatrixIndex(m, 40, matrix, BFLAG_ANGLES_REPLACE, nullptr, 0, 0); }},
      {130, {}, [&] { return !gi.T2API_SetBoneIKState(none, 0, "larm", 0, nullptr); }},
      {131, [&] { return gi.T2API_SetTholk2ModelFlags(m, 0); }, [&] { return !gi.T2API_SetTholk2ModelFlags(nullptr, 0); }},
      {132, [&] { qhandle_t skins[2] = {0, 42}; m->customSkin = 1; re.SetTholk2ModelIndexes(figure, nullptr, skins); m->customSkin = 0; return m->renderSkin == 42; }, {}},
      {133, [&] { return gi.T2API_SetLodBias(m, 1) && m->lodBias == 1; }, [&] { return !gi.T2API_SetLodBias(nullptr, 1); }},
      {134, [&] { return gi.T2API_SetNewOrigin(m, bolt) && m->newOrigin == bolt; }, [&] { return !gi.T2API_SetNewOrigin(nullptr, 0); }},
      {135, {}, [&] { gi.T2API_SetRagDoll(none, nullptr); return none.Handle() == 0; }},
      {136, [&] { return gi.T2API_SetRootSurface(figure, 0, "torso"); }, [&] { return !gi.T2API_SetRootSurface(figure, 0, "none"); }},
      {137, [&] { return gi.T2API_SetShader(m, 0); }, [&] { return !gi.T2API_SetShader(nullptr, 0); }},
      {138, [&] { return gi.T2API_SetSkin(m, 0, 0); }, [&] { return !gi.T2API_SetSkin(nullptr, 0, 0); }},
      {139, [&] { return gi.T2API_SetSurfaceOnOff(m, "rarm", SURFF_OFF) && gi.T2API_GetSurfaceRenderStatus(m, "rarm") == SURFF_OFF; },
       [&] { return !gi.T2API_SetSurfaceOnOff(m, "none", SURFF_OFF); }},
      {140, [&] { re.SetTime(2000, 0); re.SetTime(2100, 1); return re.GetTime(0) == 2100; }, {}},
      {141, [&] { return gi.T2API_StopBoneAnim(m, "model_root"); }, [&] { return !gi.T2API_StopBoneAnim(m, "none"); }},
      {142, [&] { gi.T2API_SetBoneAnim(m, "model_root", 0, 2, BFLAG_ANIM, 1, 0, -1, 0); return gi.T2API_StopBoneAnimIndex(m, 0); },
       [&] { return !gi.T2API_StopBoneAnimIndex(m, 40); }},
      {143, [&] { return gi.T2API_StopBoneAngles(m, "larm"); }, [&] { return !gi.T2API_StopBoneAngles(m, "none"); }},
      {144, [&] { return gi.T2API_StopBoneAnglesIndex(m, gi.T2API_GetBoneIndex(m, "torso", qfalse)); },
       [&] { return !gi.T2API_StopBoneAnglesIndex(m, 40); }},
      {145, [&] {
         // On the torso's front, which the quarter turn faces -x at x -6.
         const vec3_t alongX = {1, 0, 0}, torsoFront = {-6, 0, 20};
         SSkinGoreData_s gore = SmallGoreRequest(re.GetTime(0), alongX, torsoFront);
         gore.entityNumber = 1;
         CTholk2Info_v fresh;  // the figure has a new origin by now
         gi.T2API_InitTholk2Model(fresh, "models/demo/figure.glm", 0, 0, 0, 0, 0);
         gi.T2API_AddSkinGore(fresh, gore);
         // A nonzero tag means that the hit produced a gore set for this model. It is read before
         // the cleanup destroys the model.
         const bool marked = fresh.size() == 1 && fresh[0].goreSetTag != 0;
         gi.T2API_CleanTholk2Models(fresh);
         return marked;
       },
       [&] { SSkinGoreData_s gore{}; gi.T2API_AddSkinGore(none, gore); return none.Handle() == 0; }},
      {146, [&] { m->goreSetTag = 55; gi.T2API_ClearSkinGore(figure); return m->goreSetTag == 0; }, {}},
  };
  // Slots 71 to 146 inclusive make 76 rows. This catches a dropped or an added row, though not a
  // number used twice.
  static_assert(std::size(cases) == 76);
  Sys_TakeCapturedOutput();
  for (const Case& c : cases) {
    // The halves return a bare bool, so without the slot number a failure wouldn't say which row
    // it came from.
    SCOPED_TRACE(c.slot);
    EXPECT_TRUE(c.succeeds || c.fails);
    // Calling an empty std::function throws, so a half that a row leaves out must be skipped.
    if (c.succeeds) {
      EXPECT_TRUE(c.succeeds());
    }
    // Drops what the first half printed, because the failing halves of slots 106 and 107 expect
    // the captured output to be empty.
    Sys_TakeCapturedOutput();
    if (c.fails) {
      EXPECT_TRUE(c.fails());
    }
  }
}

}  // namespace
