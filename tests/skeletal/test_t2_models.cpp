// Model entries of instances: adding, reusing and removing entries, releasing and copying
// instances, attaching to bolts, model flags, the new origin and render skins.
#include "test_t2_fixture.h"

namespace {

using T2ModelsTest = T2Test;

const char kChain[] = "models/test/chain3.glm";

// Lists the entries' file names in order, with "-" for a free entry (modelIndex -1), so one
// comparison checks the count, the order and which entries are free.
std::vector<std::string> Files(CTholk2Info_v& instance) {
  std::vector<std::string> files;
  for (int i = 0; i < instance.size(); i++)
    files.push_back(instance[i].modelIndex == -1 ? "-" : instance[i].fileName);
  return files;
}

// Each failing init has to return -1 before the instance takes a registry slot, so the handle is
// still 0 after all four tries.
TEST_F(T2ModelsTest, FilesThatDoNotLoadTakeNoSlot) {
  CTholk2Info_v& instance = Instance();
  EXPECT_EQ(T2API_InitTholk2Model(instance, "", 0, 0, 0, 0, 0), -1);
  EXPECT_EQ(T2API_InitTholk2Model(instance, nullptr, 0, 0, 0, 0, 0), -1);
  EXPECT_EQ(T2API_InitTholk2Model(instance, "models/test/missing.glm", 0, 0, 0, 0, 0), -1);
  EXPECT_EQ(T2API_InitTholk2Model(instance, "models/test/chain3.gla", 0, 0, 0, 0, 0), -1);  // not a mesh
  EXPECT_EQ(instance.Handle(), 0);
  EXPECT_FALSE(T2API_HaveWeTholk2Models(instance));
}

// Entry indexes are what callers hold on to, so removal must leave a hole instead of moving later
// entries down.
TEST_F(T2ModelsTest, EntriesAreAddedRemovedAndReused) {
  CTholk2Info_v& instance = Instance();
  InstallSkeletalFiles(registry, "models/test/other", Chain3Skeleton().Bytes(), Chain3Mesh().Bytes());
  EXPECT_EQ(T2API_InitTholk2Model(instance, kChain, 0, 7, 8, 0, 2), 0);
  EXPECT_EQ(T2API_InitTholk2Model(instance, kChain, 0, 0, 0, 0, 0), 1);
  EXPECT_EQ(T2API_InitTholk2Model(instance, kChain, 0, 0, 0, 0, 0), 2);
  EXPECT_EQ(instance[0].customSkin, 7);
  EXPECT_EQ(instance[0].customShader, 8);
  EXPECT_EQ(instance[0].lodBias, 2);
  EXPECT_EQ(instance[0].boltLink, -1);
  EXPECT_TRUE(instance[0].pointersValid);

  // Entry 1 is freed in place and entry 2 keeps its index. The refused calls cover an entry
  // already free, an index equal to the size and a negative one.
  EXPECT_TRUE(T2API_RemoveTholk2Model(instance, 1));
  EXPECT_FALSE(T2API_RemoveTholk2Model(instance, 1));
  EXPECT_FALSE(T2API_RemoveTholk2Model(instance, 3));
  EXPECT_FALSE(T2API_RemoveTholk2Model(instance, -1));
  EXPECT_EQ(Files(instance), (std::vector<std::string>{kChain, "-", kChain}));

  // The lowest free entry is reused; a file that fails there leaves it free.
  EXPECT_EQ(T2API_InitTholk2Model(instance, "models/test/missing.glm", 0, 0, 0, 0, 0), -1);
  EXPECT_EQ(Files(instance), (std::vector<std::string>{kChain, "-", kChain}));
  EXPECT_EQ(T2API_InitTholk2Model(instance, "models/test/other.glm", 0, 0, 0, 0, 0), 1);
  EXPECT_EQ(Files(instance), (std::vector<std::string>{kChain, "models/test/other.glm", kChain}));

  // Freeing every entry does not give the slot back: the instance still counts as having models,
  // with three free entries. T2API_CleanTholk2Models is what resets the handle to 0.
  for (int i = 0; i < 3; i++) EXPECT_TRUE(T2API_RemoveTholk2Model(instance, i));
  EXPECT_TRUE(T2API_HaveWeTholk2Models(instance));
  EXPECT_EQ(instance.size(), 3);
  T2API_CleanTholk2Models(instance);
  EXPECT_FALSE(T2API_HaveWeTholk2Models(instance));
  EXPECT_EQ(instance.Handle(), 0);
}

// The low nine bits of a handle name the slot and the bits above change when the slot is released.
// Slot 0 may go from 512 to 1024, for example, and both give 0 under & 511. A stale handle
// therefore shares its slot number with the new owner but must not reach that owner's models.
TEST_F(T2ModelsTest, InitOnAReleasedHandleLeavesTheSlotsNewOwnerAlone) {
  CTholk2Info_v& first = ChainInstance();
  CTholk2Info_v& kept = Instance();
  kept = CTholk2Info_v(first.Handle());  // a holder's copy of the handle
  T2API_LoadSaveCodeDestructTholk2Info(first);
  EXPECT_EQ(first.Handle(), 0);
  CTholk2Info_v& other = ChainInstance();
  // The test means something only if the new instance got the very slot that the stale handle
  // names, hence an assertion that stops here otherwise.
  ASSERT_EQ(other.Handle() & 511, kept.Handle() & 511);

  // The stale handle counts as no instance, so the init takes another slot and the model lands at
  // entry 0 there.
  EXPECT_EQ(T2API_InitTholk2Model(kept, kChain, 0, 0, 0, 0, 0), 0);
  EXPECT_NE(kept.Handle(), other.Handle());
  EXPECT_EQ(other.size(), 1);
  EXPECT_EQ(kept.size(), 1);
}

// Follows the reference count of one gore set: 1 when made, 2 after the copy, 1 once the source is
// cleaned, and gone when the copy clears its gore.
TEST_F(T2ModelsTest, CopiesOwnNoCachesAndShareGore) {
  CTholk2Info_v& from = ChainInstance();
  EXPECT_EQ(T2API_InitTholk2Model(from, kChain, 0, 0, 0, 0, 0), 1);
  CGoreSet* gore = NewGoreSet();
  // Storing the tag does not raise the count; the reference the set was made with now stands for
  // this entry.
  from[1].goreSetTag = gore->mMyGoreSetTag;
  from[1].transformedVerts = &from;  // stands for run-time state of the source's
  T2API_AddBolt(&from[0], "mid");

  CTholk2Info_v& to = Instance();
  T2API_CopyTholk2Instance(from, to, 0);
  ASSERT_TRUE(to.IsValid());
  EXPECT_NE(to.Handle(), from.Handle());
  EXPECT_EQ(Files(to), Files(from));
  EXPECT_EQ(to[0].boltList.size(), 1u);
  EXPECT_EQ(to[1].transformedVerts, nullptr);
  EXPECT_EQ(to[1].boneCache, nullptr);
  EXPECT_EQ(to[1].skeletonStamp, 0);
  EXPECT_EQ(gore->mRefCount, 2);

  // Copying onto its own handle keeps the instance whole.
  CTholk2Info_v alias(from.Handle());
  // Source and target are one array here, so emptying the target before reading the source would
  // lose both models.
  T2API_CopyTholk2Instance(from, alias, 0);
  EXPECT_EQ(alias.Handle(), from.Handle());
  EXPECT_EQ(from.size(), 2);

  T2API_CleanTholk2Models(from);
  EXPECT_EQ(gore->mRefCount, 1);  // the source's reference went with it
  EXPECT_EQ(Files(to), (std::vector<std::string>{kChain, kChain}));
  // This drops the last reference, so the set can no longer be found by its tag, and the entry's
  // own tag goes back to 0.
  T2API_ClearSkinGore(to);
  EXPECT_EQ(FindGoreSet(to[1].goreSetTag), nullptr);
  EXPECT_EQ(to[1].goreSetTag, 0);
}

// The target starts with two models and the source has one, so the copy has to shrink the target
// as well as overwrite its first entry.
TEST_F(T2ModelsTest, DeepCopyReplacesTheModelsWithoutSharingCaches) {
  CTholk2Info_v& from = ChainInstance();
  CGoreSet* gore = NewGoreSet();
  from[0].goreSetTag = gore->mMyGoreSetTag;
  CTholk2Info_v& to = ChainInstance();
  EXPECT_EQ(T2API_InitTholk2Model(to, kChain, 0, 0, 0, 0, 0), 1);
  to.DeepCopy(from);
  EXPECT_EQ(to.size(), 1);
  EXPECT_EQ(to[0].goreSetTag, gore->mMyGoreSetTag);
  EXPECT_EQ(gore->mRefCount, 2);
  // Copying an instance onto itself must not clear the list it is about to read.
  from.DeepCopy(from);
  EXPECT_EQ(from.size(), 1);
  CTholk2Info_v none;
  none.DeepCopy(from);  // an instance without a slot has nothing to replace
  EXPECT_EQ(none.Handle(), 0);
}

// A copy replaces the target's models: the gore sets they held lose their reference.
TEST_F(T2ModelsTest, CopyingOntoAnInstanceLetsGoOfItsGore) {
  // Both ways of copying run through the same checks, as both have to release what the target held
  // and take a reference to what it receives.
  const struct {
    const char* how;
    void (*copy)(CTholk2Info_v& from, CTholk2Info_v& to);
  } ways[] = {
      {"instance copy", [](CTholk2Info_v& from, CTholk2Info_v& to) { T2API_CopyTholk2Instance(from, to, 0); }},
      {"deep copy", [](CTholk2Info_v& from, CTholk2Info_v& to) { to.DeepCopy(from); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.how);
    CTholk2Info_v& from = ChainInstance();
    CGoreSet* shared = NewGoreSet();
    from[0].goreSetTag = shared->mMyGoreSetTag;
    CTholk2Info_v& to = ChainInstance();
    // The target holds the only reference to this set, so the copy must make it disappear.
    const int own = NewGoreSet()->mMyGoreSetTag;
    to[0].goreSetTag = own;
    way.copy(from, to);
    EXPECT_EQ(FindGoreSet(own), nullptr);
    EXPECT_EQ(shared->mRefCount, 2);
    // The repeat releases the target's reference and takes a new one, 2 - 1 + 1 = 2. A copy that
    // forgot the release would arrive at 3.
    way.copy(from, to);  // the target already shares the source's set
    EXPECT_EQ(shared->mRefCount, 2);
  }
}

// A bolt link packs the parent's model index above the low ten bits and the bolt index into them;
// -1 stands for no link.
TEST_F(T2ModelsTest, AttachingToBolts) {
  CTholk2Info_v& instance = ChainInstance();
  for (int i = 1; i < 3; i++) EXPECT_EQ(T2API_InitTholk2Model(instance, kChain, 0, 0, 0, 0, 0), i);
  CTholk2Info& parent = instance[2];
  // Eight names give seven bolts, because the second "tip" finds the one already at index 2.
  for (const char* bolt : {"model_root", "mid", "tip", "*tag", "body", "cap", "arm", "tip"})
    T2API_AddBolt(&parent, bolt);
  ASSERT_EQ(parent.boltList.size(), 7u);
  // Removing bolt 4 from the middle leaves a hole, so bolt 6 keeps its index and can still be
  // attached to below.
  T2API_RemoveBolt(&parent, 4);

  struct Case {
    int bolt;
    bool ok;
  };
  for (const Case c : {Case{7, false}, Case{-1, false}, Case{4, false}, Case{6, true}}) {
    // The link is reset before each case, so a refused attach is seen to leave it alone. The
    // accepted one gives 2 << 10 | 6 = 2054.
    instance[0].boltLink = -1;
    EXPECT_EQ(T2API_AttachT2Model(&instance[0], &parent, c.bolt, 2), c.ok) << c.bolt;
    EXPECT_EQ(instance[0].boltLink, c.ok ? (2 << 10 | c.bolt) : -1) << c.bolt;
  }
  EXPECT_TRUE(T2API_DetachT2Model(&instance[0]));
  EXPECT_EQ(instance[0].boltLink, -1);

  int link = 99;
  // An entity link adds the entity number above bit 20. The model index goes in as passed: 1 here,
  // although the parent is entry 2.
  EXPECT_TRUE(T2API_AttachEnt(&link, &parent, 3, 100, 1));
  EXPECT_EQ(link, 100 << 20 | 1 << 10 | 3);
  EXPECT_FALSE(T2API_AttachEnt(&link, &parent, 4, 100, 1));
  EXPECT_FALSE(T2API_AttachEnt(nullptr, &parent, 3, 100, 1));
  EXPECT_TRUE(T2API_DetachEnt(&link));
  // A detached entity link is 0, unlike a model's boltLink, which goes back to -1.
  EXPECT_EQ(link, 0);
  EXPECT_FALSE(T2API_DetachEnt(nullptr));
}

TEST_F(T2ModelsTest, FlagsNewOriginAndSkins) {
  CTholk2Info_v& instance = ChainInstance();
  CTholk2Info& model = instance[0];
  T2API_AddBolt(&model, "tip");
  EXPECT_TRUE(T2API_SetNewOrigin(&model, 1));  // bolt index equal to the count: nothing changes
  EXPECT_EQ(model.newOrigin, -1);
  EXPECT_TRUE(T2API_SetNewOrigin(&model, 0));
  EXPECT_EQ(model.newOrigin, 0);
  // T2FLAG_NEW_ORIGIN belongs to T2API_SetNewOrigin: setting the flags to 0 keeps it, and
  // T2API_GetTholk2ModelFlags masks it out of its answer.
  EXPECT_TRUE(T2API_SetTholk2ModelFlags(&model, 0));
  EXPECT_EQ(model.flags, T2FLAG_NEW_ORIGIN);
  EXPECT_EQ(T2API_GetTholk2ModelFlags(&model), 0);
  EXPECT_TRUE(T2API_SetTholk2ModelFlags(&model, T2FLAG_NO_RENDER | T2FLAG_NEW_ORIGIN));
  EXPECT_EQ(T2API_GetTholk2ModelFlags(&model), T2FLAG_NO_RENDER);
  EXPECT_FALSE(T2API_SetTholk2ModelFlags(nullptr, 0));
  EXPECT_EQ(T2API_GetTholk2ModelFlags(nullptr), 0);

  EXPECT_EQ(T2API_InitTholk2Model(instance, kChain, 0, 2, 0, 0, 0), 1);
  EXPECT_EQ(T2API_InitTholk2Model(instance, kChain, 0, -3, 0, 0, 0), 2);  // damaged skin numbers
  EXPECT_EQ(T2API_InitTholk2Model(instance, kChain, 0, T2_MAX_CUSTOM_SKINS, 0, 0, 0), 3);
  // The list has exactly T2_MAX_CUSTOM_SKINS elements, so entry 3's skin number is one past its
  // end and entry 2's lies before its start. Both must yield 0 without a read; entries 0 and 1
  // pick skins[0] and skins[2].
  std::vector<qhandle_t> skins(T2_MAX_CUSTOM_SKINS);
  skins[0] = 10;
  skins[2] = 12;
  T2API_SetTholk2ModelIndexes(instance, nullptr, skins.data());
  EXPECT_EQ(instance[0].renderSkin, 10);
  EXPECT_EQ(instance[1].renderSkin, 12);
  EXPECT_EQ(instance[2].renderSkin, 0);
  EXPECT_EQ(instance[3].renderSkin, 0);
}

}  // namespace
