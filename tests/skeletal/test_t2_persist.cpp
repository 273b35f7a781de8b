// Keeping instances: the savegame chunk of one instance (layout, round trip, damaged
// payloads refused whole) and the registry image a renderer restart stores and reads back.
#include <climits>
#include <cstring>
#include <deque>

#include "core/com_misc.h"
#include "skeletal/t2_bone_cache.h"
#include "skeletal/t2_records.h"
#include "test_t2_fixture.h"

namespace {

// Byte sizes of the model block and of one surface, bone and bolt entry as they lie in a chunk. A
// record is the block followed by the three lists in that order, each led by a 4-byte count.
constexpr int kBlock = 120, kSurface = 24, kBone = 740, kBolt = 16;

// Where the parts of model record `model` of a payload start, found by walking its counts.
struct RecordAt {
  // Offsets into the payload. Those of the lists point at the first entry, so a list's count lies
  // 4 bytes before it; end is where the next record's block begins.
  size_t block, surfaces, bones, bolts, end;
  int surfaceCount, boneCount, boltCount;
};
// Takes the counts as written, so it is for well-formed payloads only. For the posed chain at
// offset 4, the surfaces start at 4 + 120 + 4 = 128, the bones at 128 + 48 + 4 = 180, the bolts at
// 180 + 2220 + 4 = 2404, and the record ends at 2420.
RecordAt WalkRecord(const std::string& bytes, size_t at) {
  RecordAt r{};
  r.block = at;
  at += kBlock;
  r.surfaceCount = GetInt(bytes, at);
  r.surfaces = at + 4;
  at = r.surfaces + static_cast<size_t>(kSurface) * r.surfaceCount;
  r.boneCount = GetInt(bytes, at);
  r.bones = at + 4;
  at = r.bones + static_cast<size_t>(kBone) * r.boneCount;
  r.boltCount = GetInt(bytes, at);
  r.bolts = at + 4;
  r.end = r.bolts + static_cast<size_t>(kBolt) * r.boltCount;
  return r;
}

// Kept outside the fixture because CaptureAppend is installed as a plain function pointer and has
// no object to write to.
std::vector<std::pair<unsigned, std::string>> appended;
int CaptureAppend(unsigned int chid, const void* data, int length) {
  appended.emplace_back(chid, std::string(static_cast<const char*>(data), static_cast<size_t>(length)));
  return 1;
}

// Runs the skeletal code with renderer imports of its own: savegame chunks land in appended, and
// the persistent store and allocator are the real functions.
class T2PersistTest : public T2Test {
 protected:
  void SetUp() override {
    T2Test::SetUp();
    appended.clear();
    // Only the imports set here are filled in; the others stay null, so a test that reaches
    // another one needs it added.
    imports.SG_Append = CaptureAppend;
    imports.PD_Store = PD_Store;
    imports.PD_Load = PD_Load;
    imports.Malloc = Z_Malloc;
    imports.Free = Z_Free;
    T2_SetRendererImports(&imports);
  }
  void TearDown() override {
    // The imports struct is a member of the fixture, so the pointer to it has to be withdrawn
    // before the fixture goes away. PD_Clear then keeps one test's stored entries from reaching
    // the next.
    T2_SetRendererImports(nullptr);
    PD_Clear();
    T2Test::TearDown();
  }

  // The payload the instance saves as.
  std::string Save(CTholk2Info_v& instance) {
    appended.clear();
    T2API_SaveTholk2Models(instance);
    EXPECT_EQ(appended.size(), 1u);
    // EXPECT_EQ does not stop the function, so an empty list is caught here before its first
    // element is read.
    if (appended.empty()) return "";
    EXPECT_EQ(appended[0].first, SavegameId("THK2"));
    return appended[0].second;
  }
  // Packs four characters with the first in the top byte, so "THK2" becomes 0x54484B32.
  static unsigned SavegameId(const char* id) {
    return static_cast<unsigned>(id[0]) << 24 | static_cast<unsigned>(id[1]) << 16 |
           static_cast<unsigned>(id[2]) << 8 | static_cast<unsigned>(id[3]);
  }
  // The payload is taken by value, which gives the loader a writable buffer and leaves the
  // caller's string unchanged. The result is -1 when no error was raised, otherwise the error's
  // code, such as ERR_DROP.
  static int Load(CTholk2Info_v& instance, std::string payload) {
    return CatchComError([&] { T2API_LoadTholk2Models(instance, payload.data(), static_cast<int>(payload.size())); });
  }

  // The chain model with 2 surface overrides, 3 bone overrides and 1 bolt, animating.
  CTholk2Info_v& PosedChain() {
    CTholk2Info_v& instance = ChainInstance();
    CTholk2Info* m = &instance[0];
    // An override with flags 0 still makes a list entry, which is why the layout test finds two
    // surfaces.
    EXPECT_TRUE(T2API_SetSurfaceOnOff(m, "arm", 0));
    EXPECT_TRUE(T2API_SetSurfaceOnOff(m, "cap", SURFF_OFF));
    EXPECT_TRUE(T2API_SetBoneAnim(m, "model_root", 0, 4, BFLAG_ANIM | BFLAG_ANIM_LOOP, 0.5f, 0, -1, 0));
    const vec3_t angles = {0, 30, 0};
    EXPECT_TRUE(T2API_SetBoneAngles(m, "mid", angles, BFLAG_ANGLES_POST, POSITIVE_X, POSITIVE_Y, POSITIVE_Z,
                                    nullptr, 0, 0));
    EXPECT_TRUE(T2API_SetBoneAngles(m, "tip", angles, BFLAG_ANGLES_PRE, POSITIVE_X, POSITIVE_Y, POSITIVE_Z,
                                    nullptr, 0, 0));
    EXPECT_EQ(T2API_AddBolt(m, "tip"), 0);
    return instance;
  }

  rendererImport_t imports{};
};

// The bytes with one word changed.
std::string WithInt(std::string bytes, size_t at, int32_t value) {
  PutInt(bytes, at, value);
  return bytes;
}

// The elements' raw memory, padding included. That is also how the chunk holds them, so lists can
// be compared with payload slices as well as with each other.
template <typename T>
std::string Bytes(const std::vector<T>& list) {
  return std::string(reinterpret_cast<const char*>(list.data()), sizeof(T) * list.size());
}

// Pins the layout by absolute offsets, so a changed struct size or field order shows up here
// before it breaks stored games.
TEST_F(T2PersistTest, ChunkLayoutFollowsTheModelRecords) {
  CTholk2Info_v& instance = PosedChain();
  const std::string payload = Save(instance);
  ASSERT_EQ(payload.size(), 2420u);  // 4 + 132 + 2 x 24 + 3 x 740 + 16
  EXPECT_EQ(GetInt(payload, 0), 1);
  const RecordAt r = WalkRecord(payload, 4);
  EXPECT_EQ(r.end, payload.size());
  // The file name starts 40 bytes into the block and is read up to its terminating zero.
  EXPECT_EQ(std::string(payload.c_str() + r.block + 40), "models/test/chain3.glm");
  EXPECT_EQ(GetInt(payload, r.block + 16), -1) << "bolt link";
  EXPECT_EQ(r.surfaceCount, 2);
  EXPECT_EQ(r.boneCount, 3);
  EXPECT_EQ(r.boltCount, 1);
  EXPECT_EQ(GetInt(payload, r.bolts), 2) << "the tip's bone number";
  EXPECT_EQ(payload.substr(r.bones, 3 * kBone), Bytes(instance[0].boneList));

  // No instance, or one without models: a payload of one zero, which loads back as nothing.
  CTholk2Info_v none;
  EXPECT_EQ(Save(none), std::string(4, '\0'));
  EXPECT_EQ(Load(none, std::string(4, '\0')), -1);
  EXPECT_EQ(none.Handle(), 0);
  CTholk2Info_v& emptied = ChainInstance();
  const int handle = emptied.Handle();
  // Loading zero models empties an instance that had one but does not release its handle.
  EXPECT_EQ(Load(emptied, std::string(4, '\0')), -1);
  EXPECT_EQ(emptied.Handle(), handle) << "the slot stays taken";
  EXPECT_EQ(emptied.size(), 0);
}

TEST_F(T2PersistTest, RoundTripKeepsListsPointersAndTheAnimation) {
  SetTime(1000);
  CTholk2Info_v& saved = PosedChain();
  // The frame is read 370 ms after the animation was set, 7.4 steps of 50 ms. At half a frame a
  // step that is 3.7 frames, so the fraction has to survive the round trip too.
  SetTime(1370);
  float savedFrame = 0;
  int start, end, flags;
  float speed;
  ASSERT_TRUE(T2API_GetBoneAnim(&saved[0], "model_root", 0, &savedFrame, &start, &end, &flags, &speed, nullptr));
  const vec3_t angles = {0, 0, 0}, origin = {0, 0, 0};
  mdxaBone_t savedBolt, loadedBolt;
  ASSERT_TRUE(T2API_GetBoltMatrix(saved, 0, 0, &savedBolt, angles, origin, 0, nullptr, origin));
  const std::string payload = Save(saved);

  CTholk2Info_v& loaded = Instance();
  ASSERT_EQ(Load(loaded, payload), -1);
  ASSERT_EQ(loaded.size(), 1);
  CTholk2Info& m = loaded[0];
  EXPECT_EQ(Bytes(m.boneList), Bytes(saved[0].boneList));
  EXPECT_EQ(Bytes(m.surfaceList), Bytes(saved[0].surfaceList));
  EXPECT_EQ(Bytes(m.boltList), Bytes(saved[0].boltList));
  // The casts narrow both models to the saved 120-byte block. The lists, compared above, hold
  // pointers to their own storage and cannot be compared as raw memory.
  EXPECT_EQ(std::memcmp(static_cast<const t2ModelBlock_t*>(&m), static_cast<const t2ModelBlock_t*>(&saved[0]), kBlock), 0);
  EXPECT_TRUE(m.pointersValid);
  EXPECT_EQ(m.meshHeader, saved[0].meshHeader);
  EXPECT_EQ(m.skeletonHeader, saved[0].skeletonHeader);
  EXPECT_EQ(m.boneCache, nullptr) << "caches are the saver's";

  float loadedFrame = 0;
  ASSERT_TRUE(T2API_GetBoneAnim(&m, "model_root", 0, &loadedFrame, &start, &end, &flags, &speed, nullptr));
  EXPECT_FLOAT_EQ(loadedFrame, savedFrame);
  ASSERT_TRUE(T2API_GetBoltMatrix(loaded, 0, 0, &loadedBolt, angles, origin, 0, nullptr, origin));
  EXPECT_EQ(std::memcmp(&loadedBolt, &savedBolt, sizeof(savedBolt)), 0);
  // Saving the loaded instance gives the same bytes again, so loading neither drops nor adds
  // anything that is stored.
  EXPECT_EQ(Save(loaded), payload);
}

TEST_F(T2PersistTest, AHandBuiltChunkLoads) {
  CTholk2Info_v& loaded = Instance();
  ASSERT_EQ(Load(loaded, Thk2Payload({ChainThk2Model(), ChainThk2Model(0)})), -1) << com_errorMessage;
  ASSERT_EQ(loaded.size(), 2);
  EXPECT_TRUE(loaded[0].pointersValid && loaded[1].pointersValid);
  // A link of 0 is a real one, to bolt 0 of model 0; only -1 means unattached.
  EXPECT_EQ(loaded[1].boltLink, 0);
  SetTime(1100);  // two 50 ms steps at half a frame each
  float frame = 0;
  int start, end, flags;
  float speed;
  ASSERT_TRUE(T2API_GetBoneAnim(&loaded[0], "model_root", 0, &frame, &start, &end, &flags, &speed, nullptr));
  EXPECT_FLOAT_EQ(frame, 1.0f);
  EXPECT_EQ(end, 4);
  EXPECT_EQ(T2API_GetSurfaceRenderStatus(&loaded[0], "cap"), SURFF_OFF);
  EXPECT_EQ(T2API_AddBolt(&loaded[0], "tip"), 0) << "the stored bolt is found again";
}

// Entries that already exist in the target must not pass their old file's pointers, bone cache or
// gore on to the models loaded over them.
TEST_F(T2PersistTest, LoadResizesTheInstanceAndStartsEntriesAfresh) {
  CTholk2Info_v& two = PosedChain();
  ASSERT_EQ(T2API_InitTholk2Model(two, "models/test/chain3.glm", 0, 0, 0, 0, 0), 1);
  const std::string payload = Save(two);

  // Three entries, the first of another file with its own sizes and a built bone cache.
  InstallSkeletalFiles(registry, "models/test/figure", FigureSkeleton().Bytes(), FigureMesh().Bytes());
  CTholk2Info_v& three = Instance();
  for (int i = 0; i < 3; i++)
    ASSERT_EQ(T2API_InitTholk2Model(three, i ? "models/test/chain3.glm" : "models/test/figure.glm", 0, 0, 0, 0, 0), i);
  // Builds the bone cache for the figure's skeleton. If it stayed on entry 0, it would belong to
  // another file than the chain loaded there.
  T2_ConstructTholkSkeleton(three, 0, true, nullptr);
  ASSERT_NE(three[0].boneCache, nullptr);
  three[0].goreSetTag = NewGoreSet()->mMyGoreSetTag;

  ASSERT_EQ(Load(three, payload), -1) << com_errorMessage;
  ASSERT_EQ(three.size(), 2);
  EXPECT_EQ(three[0].meshHeader, two[0].meshHeader);
  EXPECT_EQ(three[0].boneCache, nullptr);
  EXPECT_EQ(three[0].goreSetTag, 0);
  EXPECT_EQ(Bytes(three[1].boneList), Bytes(two[1].boneList));

  // Gore tags of the saving process name nothing here.
  CTholk2Info_v& gored = ChainInstance();
  // Tags are numbers handed out by the running process, so a stored 77 could meet an unrelated set
  // after loading. The load has to reset it to 0.
  gored[0].goreSetTag = 77;
  const std::string withTag = Save(gored);
  CTholk2Info_v& target = Instance();
  ASSERT_EQ(Load(target, withTag), -1);
  EXPECT_EQ(target[0].goreSetTag, 0);
}

// Free entries keep their places in a chunk, so the loaded instance has two entries although
// neither names a model.
TEST_F(T2PersistTest, FreeEntriesAndStaleHandles) {
  CTholk2Info_v& holes = ChainInstance();
  ASSERT_EQ(T2API_InitTholk2Model(holes, "models/test/chain3.glm", 0, 0, 0, 0, 0), 1);
  ASSERT_TRUE(T2API_RemoveTholk2Model(holes, 0));
  ASSERT_TRUE(T2API_RemoveTholk2Model(holes, 1));
  const std::string freeOnly = Save(holes);
  CTholk2Info_v& target = Instance();
  // The counter is read after the saving side is set up, so only registrations made by the load
  // can change it.
  const int calls = registry.registerCalls;
  ASSERT_EQ(Load(target, freeOnly), -1);
  EXPECT_EQ(registry.registerCalls, calls) << "a free entry touches no file";
  ASSERT_EQ(target.size(), 2);
  EXPECT_EQ(target[0].modelIndex, -1);
  EXPECT_FALSE(target[1].pointersValid);

  // A released handle whose slot another instance holds now: the load takes a slot of its own.
  CTholk2Info_v stale;
  stale.Alloc();
  const int old = stale.Handle();
  stale.Free();
  CTholk2Info_v& other = ChainInstance();
  // Confirms that the slot was reused, as otherwise the old handle would not clash with a living
  // instance.
  ASSERT_EQ(other.Handle() & (T2_MAX_INSTANCES - 1), old & (T2_MAX_INSTANCES - 1));
  CTholk2Info_v restored(old);
  // The fixture's list gets a pointer to this local, so the entry is popped again below, before
  // the local goes out of scope.
  made.push_back(&restored);
  ASSERT_EQ(Load(restored, Save(other)), -1);
  EXPECT_NE(restored.Handle(), old);
  EXPECT_NE(restored.Handle(), other.Handle());
  EXPECT_EQ(other.size(), 1);
  T2API_CleanTholk2Models(restored);
  made.pop_back();
}

// A chunk is checked completely before the instance is touched; a fault found halfway through must
// not leave some models replaced.
TEST_F(T2PersistTest, DamagedChunksAreRefusedWholeLeavingTheInstance) {
  CTholk2Info_v& two = PosedChain();
  ASSERT_EQ(T2API_InitTholk2Model(two, "models/test/chain3.glm", 0, 0, 0, 0, 0), 1);
  // Gives the second record a real bolt link, to bolt 0 of model 0, for the cases below to bend.
  ASSERT_TRUE(T2API_AttachT2Model(&two[1], &two[0], 0, 0));
  const std::string good = Save(two);
  const RecordAt r0 = WalkRecord(good, 4);
  const RecordAt r1 = WalkRecord(good, r0.end);
  ASSERT_EQ(r1.end, good.size());
  // The check returns null for a sound chunk. Asserting that first makes sure the refusals below
  // come from the damage and not from the base payload.
  ASSERT_EQ(T2_CheckTholk2Chunk(good.data(), static_cast<int>(good.size())), nullptr);

  auto with = [&](size_t at, int32_t value) { return WithInt(good, at, value); };
  registry.AddFile("models/test/two.gla", GeneratedSkeleton(2, 4).Bytes());
  // The word at offset 4 of a block is an offset from the mesh's own skeleton, not a handle, so
  // the difference of the two handles leads to the smaller skeleton.
  const int fewerBones = registry.Register("models/test/two.gla") - registry.Register("models/test/chain3.gla");
  ASSERT_EQ(r0.boneCount, 3);
  ASSERT_EQ(GetInt(good, r0.bones + 52) & BFLAG_ANIM, BFLAG_ANIM);  // the first entry is timed
  // Each case damages the good payload in one respect, with values mostly just past a limit: bone
  // 3 where the chain has 0 to 2, end frame 5 where 4 is accepted, link 1 where model 0 has only
  // bolt 0. A link of 5 << 10 means bolt 0 of model 5, in a chunk of two models.
  struct Case {
    const char* what;
    std::string payload;
  } cases[] = {
      {"empty", ""},
      {"cut in the first block", good.substr(0, 60)},
      {"cut in the bones", good.substr(0, r0.bones + 100)},
      {"cut before the last bolt count", good.substr(0, r1.bolts - 2)},
      {"one byte more", good + '\0'},
      {"negative model count", with(0, -1)},
      {"model count beyond the data", with(0, 0x40000000)},
      {"one model more than written", with(0, 3)},
      {"surface count beyond the data", with(r0.block + kBlock, 5000)},
      {"negative bone count", with(r0.surfaces + 2 * kSurface, -3)},
      {"bolt count lying small", with(r0.bolts - 4, 0)},
      {"bone number beyond the skeleton", with(r0.bones, 3)},
      {"surface number beyond the mesh", with(r0.surfaces + 4, 4)},
      {"root surface beyond the mesh", with(r0.block + 20, 9)},
      {"bolt link to a model that is not there", with(r1.block + 16, 5 << 10)},
      {"bolt link to a bolt that is not there", with(r1.block + 16, 1)},
      {"new origin beyond the bolts", [&] {
         // Index 1 is one past the record's only bolt. The flag at offset 116 is set along with
         // it, so that the record claims to use the new origin.
         std::string bad = with(r0.block + 28, 1);
         PutInt(bad, r0.block + 116, GetInt(bad, r0.block + 116) | T2FLAG_NEW_ORIGIN);
         return bad;
       }()},
      {"bolt bone beyond the skeleton", with(r0.bolts, 40)},
      {"skeleton without the mesh's bones", with(r0.block + 4, fewerBones)},
      {"start frame at the lowest int", with(r0.bones + 56, INT_MIN)},
      {"end frame past the skeleton's frames", with(r0.bones + 60, 5)},
      {"end frame at the highest int", with(r0.bones + 60, INT_MAX)},
      {"custom skin beyond the skins", with(r0.block + 12, 512)},
      {"bolt on a generated surface that is not there", [&] {
         // The bolt gives up its bone (-1) and names surface 7 instead, which the model's two
         // overrides, for "arm" and "cap", do not include.
         std::string bad = with(r0.bolts, -1);
         PutInt(bad, r0.bolts + 4, 7);
         PutInt(bad, r0.bolts + 8, 512);
         return bad;
       }()},
  };
  const std::string before = Save(two);
  // The same instance takes every case in turn. The check and the load have to agree on the
  // refusal, and saving again shows whether anything leaked into the instance.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NE(T2_CheckTholk2Chunk(c.payload.data(), static_cast<int>(c.payload.size())), nullptr);
    EXPECT_EQ(Load(two, c.payload), ERR_DROP);
    EXPECT_EQ(Save(two), before) << "the instance is as it was";
  }
  EXPECT_NE(T2_CheckTholk2Chunk(nullptr, 4), nullptr);

  // A name without its end is cut inside its field, not read past it.
  std::string unterminated = good;
  // Fills all 64 bytes of the name field, leaving no zero. The load succeeds with the name cut to
  // 63 characters plus its end; no such file exists, so the entry just stays without valid
  // pointers.
  std::memset(&unterminated[r0.block + 40], 'a', 64);
  CTholk2Info_v& target = Instance();
  ASSERT_EQ(Load(target, unterminated), -1);
  EXPECT_EQ(std::strlen(target[0].fileName), 63u);
  EXPECT_FALSE(target[0].pointersValid);
}

// ---- the registry image -------------------------------------------------------------------------

std::string Image(const Tholk2InfoArray& registry) {
  std::string bytes(T2_RegistryImageSize(registry), '\0');
  T2_WriteRegistryImage(registry, reinterpret_cast<unsigned char*>(bytes.data()));
  return bytes;
}

TEST_F(T2PersistTest, ImageOfAnEmptyRegistry) {
  Tholk2InfoArray registry;
  std::string image = Image(registry);
  // A 4-byte free count, 512 free slot numbers, 512 ids and 512 model counts: 4 + 3 x 512 x 4 =
  // 6148. Hence ids start at 2052 and counts at 4100.
  ASSERT_EQ(image.size(), 6148u);
  EXPECT_EQ(GetInt(image, 0), 512);
  for (int i = 0; i < 512; i++) {
    EXPECT_EQ(GetInt(image, 4 + 4 * i), i);
    EXPECT_EQ(GetInt(image, 2052 + 4 * i), 512 + i);
    EXPECT_EQ(GetInt(image, 4100 + 4 * i), 0);
  }
  // Slot 0 is handed out with id 512 and comes back with 1024: releasing adds 512, which keeps the
  // slot number in the low bits and makes the old handle invalid.
  registry.Delete(registry.New());
  image = Image(registry);
  EXPECT_EQ(GetInt(image, 4), 0) << "a released slot is at the front";
  EXPECT_EQ(GetInt(image, 2052), 1024);
}

TEST_F(T2PersistTest, ImageRoundTripAndDamagedImages) {
  Tholk2InfoArray source;
  const int a = source.New(), b = source.New();
  // Taken and released at once, so the free list also holds a slot whose id has moved on from its
  // first value.
  source.Delete(source.New());
  T2_CopyModelEntries(PosedChain().Array(), source.Get(b));
  source.Get(a).resize(2);  // free entries
  const std::string image = Image(source);

  Tholk2InfoArray restored;
  ASSERT_EQ(T2_ReadRegistryImage(restored, image.data(), image.size()), nullptr);
  EXPECT_EQ(Image(restored), image);
  EXPECT_TRUE(restored.IsValid(b));
  // The same slot under a later id is not valid: the whole id is compared, not just the slot
  // number.
  EXPECT_FALSE(restored.IsValid(b + 512));
  // Both registries take a slot here, so the image to compare refusals with is made afterwards.
  EXPECT_EQ(restored.New(), source.New()) << "the same slot comes next";
  CTholk2Info& m = restored.Get(b)[0];
  EXPECT_FALSE(m.pointersValid);
  EXPECT_EQ(m.boneCache, nullptr);
  EXPECT_TRUE(T2_SetupModelPointers(&m));

  // The free list is only as long as its count. With two slots taken it has 510 numbers, so the
  // ids start at 4 + 2040 = 2044 and the counts 2048 bytes later.
  const size_t slotsAt = 4 + 4 * static_cast<size_t>(GetInt(image, 0));
  const size_t countsAt = slotsAt + 2048;
  auto with = [&](size_t at, int32_t value) { return WithInt(image, at, value); };
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"cut short", image.substr(0, image.size() - 1)},
      {"one byte more", image + '\0'},
      {"free count beyond the slots", with(0, 513)},
      {"free slot out of range", with(4, 512)},
      {"free slot twice", with(8, GetInt(image, 4))},
      {"id naming another slot", with(slotsAt + 4 * 3, 512 + 4)},
      {"id zero", with(slotsAt, 0)},
      {"free slot holding models", with(image.size() - 4, 1)},
      {"model count beyond the data", with(countsAt, 100000)},
  };
  // A refused image must leave the registry exactly as it was, including the models it already
  // holds, so it is compared whole after each case.
  const std::string untouched = Image(restored);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NE(T2_ReadRegistryImage(restored, c.bytes.data(), c.bytes.size()), nullptr);
    EXPECT_EQ(Image(restored), untouched);
  }
}

// Reading an image does not open model files, so an index that is too large for its skeleton
// passes at first. The error has to come when the pointers are set up, before the index is used.
TEST_F(T2PersistTest, RestoredIndexesAreCheckedAgainstTheFilesAtTheFirstSetup) {
  Tholk2InfoArray source;
  const int handle = source.New();
  T2_CopyModelEntries(PosedChain().Array(), source.Get(handle));
  source.Get(handle)[0].boneList[0].boneNumber = 3;  // the chain has bones 0 to 2
  const std::string image = Image(source);
  Tholk2InfoArray restored;
  ASSERT_EQ(T2_ReadRegistryImage(restored, image.data(), image.size()), nullptr);
  EXPECT_EQ(CatchComError([&] { T2_SetupModelPointers(&restored.Get(handle)[0]); }), ERR_DROP);
  EXPECT_STREQ(com_errorMessage, "Tholk2 model models/test/chain3.glm was restored with its bone number out of range");
}

TEST_F(T2PersistTest, StoreAndRestoreThroughThePersistentStore) {
  CTholk2Info_v& instance = PosedChain();
  // Taken before the save, from the process-wide registry that SaveTholk2InfoArray writes.
  const std::string expected = Image(*static_cast<Tholk2InfoArray*>(TheTholk2InfoArray()));
  SaveTholk2InfoArray();
  unsigned int length = 0;
  void* stored = PD_Load("t2infoarray", &length);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(std::string(static_cast<const char*>(stored), length), expected);
  // The loaded image is put back under its name, so that the restore below has something to take
  // out.
  PD_Store("t2infoarray", stored, length);

  // The registry lives on in this process: the image is taken out of the store and dropped.
  RestoreTholk2InfoArray();
  EXPECT_EQ(PD_Load("t2infoarray", &length), nullptr);
  // The image must not be read over the living registry: the handle stays valid and its model is
  // still there.
  EXPECT_TRUE(instance.IsValid());
  EXPECT_EQ(instance.size(), 1);

  // A full store refuses the image; its block is not kept.
  static char filler[16];
  // Sixteen entries with different names fill the store. Their bytes are static because the
  // entries stay until PD_Clear in TearDown, after this body's locals are gone.
  for (int i = 0; i < 16; i++) ASSERT_TRUE(PD_Store(va("filler%d", i), &filler[i], 1));
  // Discards output captured so far, so the comparison below sees only the two messages of this
  // save.
  Sys_TakeCapturedOutput();
  SaveTholk2InfoArray();
  EXPECT_EQ(Sys_TakeCapturedOutput(),
            "WARNING: No persistent data store found.\nERROR: Failed to store persistent renderer data.\n");
}

// ---- entry points of this part --------------------------------------------------------------------

TEST_F(T2PersistTest, PrecacheAndMatrixColumns) {
  const qhandle_t handle = T2API_PrecacheTholk2Model("models/test/chain3.glm");
  EXPECT_NE(handle, 0);
  EXPECT_EQ(T2API_PrecacheTholk2Model("models/test/chain3.glm"), handle);
  EXPECT_EQ(T2API_PrecacheTholk2Model("models/test/none.glm"), 0);
  EXPECT_EQ(T2API_PrecacheTholk2Model(nullptr), 0);

  // Every element differs, so a wrong column or a row read as a column shows. Orientation 0 is the
  // translation column, 1 to 3 are columns 0, 2 and 1, and 4 to 6 the same three negated.
  mdxaBone_t m = {{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}}};
  const struct {
    int orientation;
    float x, y, z;
  } cases[] = {{0, 4, 8, 12}, {1, 1, 5, 9}, {2, 3, 7, 11}, {3, 2, 6, 10},
               {4, -1, -5, -9}, {5, -3, -7, -11}, {6, -2, -6, -10}, {7, 99, 99, 99}, {-1, 99, 99, 99}};
  for (const auto& c : cases) {
    // The 99s show that an orientation outside 0 to 6 leaves the output vector untouched.
    vec3_t out = {99, 99, 99};
    T2API_GiveMeVectorFromMatrix(m, static_cast<Eorientations>(c.orientation), out);
    EXPECT_EQ(out[0], c.x) << c.orientation;
    EXPECT_EQ(out[1], c.y) << c.orientation;
    EXPECT_EQ(out[2], c.z) << c.orientation;
  }
}

}  // namespace
