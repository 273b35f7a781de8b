// Zone memory: static blocks, per-tag counters, freeing by tag, the hunk, marker checks,
// blocks from before the zone's start, the details listing and the out-of-memory chain.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "client/client.h"
#include "core/cmd.h"
#include "core/core.h"
#include "core/cvar.h"
#include "platform/platform.h"
#include "support/expect_fatal.h"

namespace {

// The zone's own commands are zone blocks too; removing them keeps the counts exact.
void DropZoneCommands() {
  // Com_InitZoneMemory registers both commands again, so this is called after each start and not
  // just once.
  Cmd_RemoveCommand("zone_stats");
  Cmd_RemoveCommand("zone_details");
}

// Starts each test with the normal heap, the default recovery chain and counters at zero. These
// are all process-wide, so they are reset on both sides of a test.
class ZoneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Null puts the normal heap back, and an empty step list the default chain. This comes before
    // the zone starts, so that its first allocations don't run into a fake left over from
    // elsewhere.
    Z_SetHeapAllocator(nullptr);
    Z_SetRecoverySteps(nullptr, 0);
    Sys_CaptureOutput(true);
    // The first start may create the zone's variable; the second leaves it uncounted, so
    // every test starts from counters at zero. Earlier blocks stay valid either way.
    for (int i = 0; i < 2; i++) {
      Com_InitZoneMemory();
      DropZoneCommands();
    }
    // The starts may have printed something, and several tests compare the captured output as a
    // whole.
    Sys_TakeCapturedOutput();
  }
  void TearDown() override {
    Z_SetHeapAllocator(nullptr);
    Z_SetRecoverySteps(nullptr, 0);
    // Left on, this would make allocations in later tests check the whole zone.
    Cvar_Set("com_validateZone", "0");
    Sys_CaptureOutput(false);
  }
};

// The header's marker is its first word; the header ends where the data starts.
int& HeaderMarker(void* data) {
  // The overhead is the header plus one int of tail marker, so taking the int off leaves the
  // header's size. If the overhead were 44, the header would begin 40 bytes before the data.
  return *(int*)((char*)data - (Z_BlockOverhead() - (int)sizeof(int)));
}


// Requests for zero bytes and copies of "" or a single digit get shared blocks that belong to
// nobody: they have size 0, no counter and the same address each time.
TEST_F(ZoneTest, StaticBlocksCostNothingAndIgnoreFree) {
  // Different tags and the zero fill make no difference; both requests get the one empty block.
  void* zero1 = Z_Malloc(0, TAG_SMALL);
  void* zero2 = Z_Malloc(0, TAG_MODEL, qtrue);
  EXPECT_EQ(zero1, zero2);

  char* seven = CopyString("7");
  char* empty = CopyString("");
  EXPECT_STREQ(seven, "7");
  EXPECT_STREQ(empty, "");
  EXPECT_EQ(seven, CopyString("7"));
  EXPECT_EQ(empty, CopyString(""));
  EXPECT_EQ(Z_Size(seven), 0);
  EXPECT_EQ(Z_MemSize(TAG_SMALL), 0);

  // Static blocks are ignored by Z_Free once the zone has a counted block.
  void* keep = Z_Malloc(8, TAG_ORVANE);
  for (void* p : {zero1, (void*)seven, (void*)empty, (void*)nullptr}) EXPECT_EQ(Z_Free(p), 0);
  EXPECT_EQ(Z_MemSize(TAG_ORVANE), 8);
  EXPECT_EQ(Z_MemSize(TAG_SMALL), 0);

  // Two digits are past the shared strings, so this is a real block of 3 bytes, terminator
  // included, and it must be freed.
  char* ten = CopyString("10");
  EXPECT_STREQ(ten, "10");
  EXPECT_EQ(Z_Size(ten), 3);
  EXPECT_EQ(Z_MemSize(TAG_SMALL), 3);
  EXPECT_EQ(Z_Free(ten), 3);
  EXPECT_EQ(Z_Free(keep), 8);
  EXPECT_EQ(Z_MemSize(TAG_SMALL), 0);
}

TEST_F(ZoneTest, CountersFollowTagsAndMorphs) {
  void* model = Z_Malloc(100, TAG_MODEL, qtrue);
  void* small = Z_Malloc(50, TAG_SMALL);
  EXPECT_EQ(Z_MemSize(TAG_MODEL), 100);
  EXPECT_EQ(Z_MemSize(TAG_SMALL), 50);
  EXPECT_EQ(std::string((const char*)model, 100), std::string(100, '\0'));

  // The 100 bytes move from one counter to the other and the block stays where it is, so model is
  // still the pointer to free.
  Z_MorphMallocTag(model, TAG_SMALL);
  EXPECT_EQ(Z_MemSize(TAG_MODEL), 0);
  EXPECT_EQ(Z_MemSize(TAG_SMALL), 150);

  // A freed block leaves the tag it was morphed to.
  EXPECT_EQ(Z_Free(model), 100);
  EXPECT_EQ(Z_MemSize(TAG_SMALL), 50);
  EXPECT_EQ(Z_Free(small), 50);
  EXPECT_EQ(Z_MemSize(TAG_SMALL), 0);
}

// A pointer counts only if it is the start of a live block and the tag fits; TAG_ALL fits any tag.
// The shared strings count as zone blocks too, but under TAG_STATIC, whatever tag a copy would
// otherwise have had.
TEST_F(ZoneTest, IsFromZoneKnowsLiveBlocksAndTheirTags) {
  void* model = Z_Malloc(16, TAG_MODEL);
  char onStack[32] = {};
  struct Case {
    const void* ptr;
    memtag_t tag;
    int expected;
  } cases[] = {
      {model, TAG_MODEL, 1},
      {model, TAG_ALL, 1},
      {model, TAG_SMALL, 0},
      {static_cast<char*>(model) + 1, TAG_MODEL, 0},  // inside a block is not a block
      {onStack + 16, TAG_ALL, 0},
      {nullptr, TAG_ALL, 0},
      {CopyString("7"), TAG_STATIC, 1},
      {CopyString(""), TAG_SMALL, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Z_IsFromZone(c.ptr, c.tag), c.expected) << c.ptr;
  Z_Free(model);
  // The pointer is only a number by now: asking about it is allowed, reading through it is not.
  EXPECT_EQ(Z_IsFromZone(model, TAG_MODEL), 0);
}

TEST_F(ZoneTest, TagFreeTakesOneTagOrAll) {
  std::vector<void*> kept;
  // These blocks, 10 to 14 bytes and 60 in all, are not kept anywhere, since only the tag is
  // needed to free them.
  for (int i = 0; i < 5; i++) Z_Malloc(10 + i, TAG_GP2);
  for (int i = 0; i < 3; i++) kept.push_back(Z_Malloc(7, TAG_ORVANE));
  Z_TagFree(TAG_GP2);
  EXPECT_EQ(Z_MemSize(TAG_GP2), 0);
  EXPECT_EQ(Z_MemSize(TAG_ORVANE), 21);
  // The survivors are still whole blocks on an intact list.
  EXPECT_EQ(Z_Free(kept[1]), 7);
  EXPECT_EQ(Z_MemSize(TAG_ORVANE), 14);

  char* three = CopyString("3");
  Z_Malloc(33, TAG_SMALL);
  // This also frees kept[0] and kept[2], whose pointers must not be used from here on. The shared
  // blocks are not affected.
  Z_TagFree(TAG_ALL);
  for (int tag = 0; tag < TAG_COUNT; tag++) EXPECT_EQ(Z_MemSize((memtag_t)tag), 0) << tag;
  EXPECT_STREQ(three, "3");
  EXPECT_EQ(CopyString("3"), three);
  EXPECT_EQ(Z_Malloc(0, TAG_SMALL), Z_Malloc(0, TAG_SMALL));
}

TEST_F(ZoneTest, HunkClearFreesLevelTagsAndClearsRenderer) {
  // Static, because the renderer's slot takes a plain function pointer and a lambda that captures
  // a local can't become one. It is set to zero separately so that a repeated run of the test
  // starts afresh.
  static int clears;
  clears = 0;
  Z_Malloc(64, TAG_HUNKALLOC);
  Z_Malloc(32, TAG_HUNKMISCMODELS);
  void* other = Z_Malloc(16, TAG_ORVANE);

  // Frees both level tags and leaves other tags alone.
  Hunk_ClearToMark();
  EXPECT_EQ(Z_MemSize(TAG_HUNKALLOC), 0);
  EXPECT_EQ(Z_MemSize(TAG_HUNKMISCMODELS), 0);
  EXPECT_EQ(Z_MemSize(TAG_ORVANE), 16);

  Z_Malloc(64, TAG_HUNKALLOC);
  Hunk_Clear();  // no renderer loaded: its slot is null and is not called
  EXPECT_EQ(Z_MemSize(TAG_HUNKALLOC), 0);

  Z_Malloc(64, TAG_HUNKALLOC);
  re.ClearStuffToStopTholk2CrashingThings = [] { clears++; };
  Hunk_Clear();
  // The renderer table is global; a slot left filled would make later tests look as if a renderer
  // were loaded.
  re.ClearStuffToStopTholk2CrashingThings = nullptr;
  EXPECT_EQ(clears, 1);
  EXPECT_EQ(Z_MemSize(TAG_HUNKALLOC), 0);
  EXPECT_EQ(Z_Free(other), 16);
}

// Blocks from before the start were never counted: freeing or moving them changes no
// counter, so no row goes negative and the shutdown has no extra blocks to warn of.
TEST_F(ZoneTest, BlocksFromBeforeTheStartStayFreeableAndUncounted) {
  void* early1 = Z_Malloc(100, TAG_ORVANE);
  void* early2 = Z_Malloc(100, TAG_ORVANE);
  void* early3 = Z_Malloc(40, TAG_ORVANE);
  // The restart sets the counters to zero without freeing the three blocks, which turns them into
  // uncounted ones.
  Com_InitZoneMemory();
  DropZoneCommands();
  EXPECT_EQ(Z_MemSize(TAG_ORVANE), 0);

  void* counted[3];
  for (void*& p : counted) p = Z_Malloc(10, TAG_GP2);
  // Moving an uncounted block to GP2 must not add its 40 bytes: the counter stays at 3 * 10 = 30.
  Z_MorphMallocTag(early3, TAG_GP2);
  EXPECT_EQ(Z_MemSize(TAG_ORVANE), 0);
  EXPECT_EQ(Z_MemSize(TAG_GP2), 30);
  // The size comes back as for any other block; only the counters stay as they are.
  EXPECT_EQ(Z_Free(early1), 100);
  EXPECT_EQ(Z_Free(early2), 100);
  EXPECT_EQ(Z_MemSize(TAG_ORVANE), 0);
  EXPECT_EQ(Z_Size(early3), 40);
  // Unlinking the early blocks left the counted list whole.
  for (void* p : counted) EXPECT_EQ(Z_Size(p), 10);

  Sys_TakeCapturedOutput();
  Z_Details_f();
  const std::string details = Sys_TakeCapturedOutput();
  EXPECT_NE(details.find("GP2        30 ( 0.00MB) in      3 blocks"), std::string::npos) << details;
  EXPECT_EQ(details.find("ORVANE"), std::string::npos) << details;
  Com_ShutdownZoneMemory();
  const std::string out = Sys_TakeCapturedOutput();
  // early3 carries the GP2 tag and is still allocated, yet it is in neither the block count nor
  // the bytes, and it survives this shutdown.
  EXPECT_EQ(out, "Automatically freeing 3 blocks making up 30 bytes\n");
  EXPECT_EQ(Z_MemSize(TAG_GP2), 0);
  Com_InitZoneMemory();
  DropZoneCommands();
  // A free is refused while the zone has no counted block, so one byte is allocated to make the
  // next line possible.
  Z_Malloc(1, TAG_GP2);
  EXPECT_EQ(Z_Free(early3), 40);
  EXPECT_EQ(Z_MemSize(TAG_GP2), 1);
}

TEST_F(ZoneTest, NullPointersOwnNothing) {
  // Null gives 0 even though the zone has no counted block here, where another pointer would get
  // -1.
  EXPECT_EQ(Z_Free(nullptr), 0);
  EXPECT_EQ(Z_Size(nullptr), 0);
  Z_MorphMallocTag(nullptr, TAG_SMALL);
  EXPECT_EQ(Z_MemSize(TAG_SMALL), 0);
}

TEST_F(ZoneTest, FreeAfterShutdownIsRefused) {
  void* early = Z_Malloc(20, TAG_ORVANE);
  Com_InitZoneMemory();  // the block is now uncounted and the counted list is empty
  DropZoneCommands();
  Com_ShutdownZoneMemory();
  Sys_TakeCapturedOutput();
  // A refused free leaves the block untouched, which is why the same pointer can be freed properly
  // further down.
  EXPECT_EQ(Z_Free(early), -1);
  EXPECT_NE(Sys_TakeCapturedOutput().find("): Zone has been cleard already!\n"), std::string::npos);
  Com_InitZoneMemory();
  DropZoneCommands();
  Z_Malloc(1, TAG_GP2);
  EXPECT_EQ(Z_Free(early), 20);  // still a valid block once the zone counts again
}

TEST_F(ZoneTest, DetailsListOnlyUsedTags) {
  // This is 1.5 * 1048576 bytes, so the megabyte column shows a round 1.50. The two small blocks
  // give an average of (10 + 30) / 2 = 20.
  void* big = Z_Malloc(1572864, TAG_HUNKALLOC);
  Z_Malloc(10, TAG_SMALL);
  Z_Malloc(30, TAG_SMALL);
  Sys_TakeCapturedOutput();
  Z_Details_f();
  const std::string out = Sys_TakeCapturedOutput();
  const std::string dashes(75, '-');
  const std::string expected =
      dashes + "\n" +
      "            Zone Tag     Bytes\n"
      "            --------     -----\n"
      "           HUNKALLOC   1572864 ( 1.50MB) in      1 blocks (  1572864 Bytes/block)\n"
      "               SMALL        40 ( 0.00MB) in      2 blocks (       20 Bytes/block)\n" +
      dashes + "\n" +
      "\nThe zone is using 1572904 bytes (1.50MB) in 3 memory blocks\n"
      "The zone peaked at 1572904 bytes (1.50MB)\n";
  // The whole text is compared, so a row for an unused tag or a changed column width fails here.
  EXPECT_EQ(out, expected);
  // The free lowers the current figure to 40 bytes, while the peak must keep its 1572904.
  Z_Free(big);
  Sys_TakeCapturedOutput();
  Z_Stats_f();
  EXPECT_EQ(Sys_TakeCapturedOutput(),
            "\nThe zone is using 40 bytes (0.00MB) in 2 memory blocks\n"
            "The zone peaked at 1572904 bytes (1.50MB)\n");
}

TEST_F(ZoneTest, ValidationTouchesLargeBlocksWhenOn) {
  // The size is 12295 bytes, 7 more than three times 4096, so the block doesn't end on a multiple
  // of 4096.
  void* big = Z_Malloc(3 * 4096 + 7, TAG_TEMP_WORKSPACE);
  Z_Malloc(5000, TAG_IMAGE_T);
  Cvar_Set("com_validateZone", "1");
  Z_Validate();
  Com_TouchMemory();
  // With the setting on, this allocation checks the zone first, including both large blocks.
  void* more = Z_Malloc(12, TAG_SMALL);
  EXPECT_EQ(Z_Free(more), 12);
  EXPECT_EQ(Z_Free(big), 3 * 4096 + 7);
}

// ---- damaged blocks and bad requests are fatal -----------------------------------------

TEST_F(ZoneTest, OverrunTailIsFatalOnFree) {
  // A block of 16 bytes ends at p[15], so p[16] is the first byte of the tail marker. The write
  // itself goes unnoticed; the free finds it.
  EXPECT_FATAL(
      {
        char* p = (char*)Z_Malloc(16, TAG_SMALL);
        p[16] = 'x';
        Z_Free(p);
      },
      "Z_Free\\(\\): Corrupt zone tail!");
}

// The three calls that take a block from outside each check its header before using it, and each
// names itself in the message.
TEST_F(ZoneTest, DamagedHeaderIsFatal) {
  struct Case {
    const char* name;
    void (*use)(void*);
    const char* message;
  };
  const Case cases[] = {
      {"free", [](void* p) { Z_Free(p); }, "Z_Free\\(\\): Corrupt zone header!"},
      {"size", [](void* p) { Z_Size(p); }, "Z_Size\\(\\): Not a valid zone header!"},
      {"morph", [](void* p) { Z_MorphMallocTag(p, TAG_SMALL); },
       "Z_MorphMallocTag\\(\\): Not a valid zone header!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FATAL(
        {
          void* p = Z_Malloc(16, TAG_SMALL);
          HeaderMarker(p) = 0x12345678;
          c.use(p);
        },
        c.message);
  }
}

TEST_F(ZoneTest, ValidationFindsDamageOnTheNextAllocation) {
  // The damage is found while an unrelated block is allocated, which is why the message names
  // Z_Validate and not Z_Malloc. Flipping a bit is sure to change the byte, whereas storing a
  // fixed value might happen to match the marker.
  EXPECT_FATAL(
      {
        char* p = (char*)Z_Malloc(40, TAG_SMALL);
        Cvar_Set("com_validateZone", "1");
        p[40] ^= 1;
        Z_Malloc(8, TAG_SMALL);
      },
      "Z_Validate\\(\\): Corrupt zone tail!");
  EXPECT_FATAL(
      {
        char* p = (char*)Z_Malloc(40, TAG_SMALL);
        Cvar_Set("com_validateZone", "1");
        HeaderMarker(p) = 0;
        Z_Validate();
      },
      "Z_Validate\\(\\): Corrupt zone header!");
}

TEST_F(ZoneTest, BadRequestsAreFatal) {
  EXPECT_FATAL(Z_Malloc(-1, TAG_SMALL), "Z_Malloc\\(\\): Bad size -1 \\(TAG_SMALL\\)");
  // TAG_COUNT is one past the last tag, so with 40 tags the valid ones are 0 to 39. There is no
  // name for it, and the message gives the number.
  EXPECT_FATAL(Z_Malloc(16, (memtag_t)TAG_COUNT), "bad memory tag 40");
}

// ---- the out-of-memory recovery chain ----------------------------------------------------

std::vector<std::string> gCalls;
// What each step was told is needed, recorded to check that it is the size asked of the heap and
// not the caller's.
std::vector<size_t> gNeeded;
int gHeapFailures;  // how many heap requests fail before one succeeds; <0: all fail

// A count of 3 makes three requests fail and the fourth succeed. A negative count is never
// lowered, so it fails for good.
void* FlakyHeap(size_t bytes, qboolean zeroFill) {
  if (gHeapFailures != 0) {
    if (gHeapFailures > 0) gHeapFailures--;
    return nullptr;
  }
  return zeroFill ? calloc(1, bytes) : malloc(bytes);
}

// Steps are plain function pointers and carry no data, so the number and the result are template
// arguments, and each pair is a function of its own.
template <int N, int Result>
int FakeStep(size_t needed) {
  gCalls.push_back("step" + std::to_string(N));
  gNeeded.push_back(needed);
  // The fatal test can follow the order only through this output, while the other one reads
  // gCalls.
  Com_Printf("step%d ran\n", N);
  return Result;
}

struct ChainCase {
  const char* name;
  int heapFailures;
  zoneRecoveryStep_t steps[ZONE_RECOVERY_STEPS];
  std::vector<std::string> calls;
};

// A failed request runs the next step. If the step reports success the heap is tried again, and if
// not the chain moves on without a try.
TEST_F(ZoneTest, RecoveryRunsStepsInOrderOncePerRequest) {
  // In the third case the first request fails, step1 helps and the retry fails, step2 reports
  // nothing gained and causes no retry, step3 helps and the retry fails as the third and last
  // failure, and step4's retry succeeds. A retry after step2 would have used up a failure and
  // ended the chain at step3.
  const ChainCase cases[] = {
      {"first success retries at once",
       1,
       {{"a", FakeStep<1, 1>}, {"b", FakeStep<2, 1>}, {"c", FakeStep<3, 1>},
        {"d", FakeStep<4, 1>}, {"e", FakeStep<5, 1>}},
       {"step1"}},
      {"failed steps are passed over",
       1,
       {{"a", FakeStep<1, 0>}, {"b", FakeStep<2, 0>}, {"c", FakeStep<3, 1>},
        {"d", FakeStep<4, 1>}, {"e", FakeStep<5, 1>}},
       {"step1", "step2", "step3"}},
      {"a step that helped is not repeated",
       3,
       {{"a", FakeStep<1, 1>}, {"b", FakeStep<2, 0>}, {"c", FakeStep<3, 1>},
        {"d", FakeStep<4, 1>}, {"e", FakeStep<5, 1>}},
       {"step1", "step2", "step3", "step4"}},
      {"the last step can still save the request",
       1,
       {{"a", FakeStep<1, 0>}, {"b", FakeStep<2, 0>}, {"c", FakeStep<3, 0>},
        {"d", FakeStep<4, 0>}, {"e", FakeStep<5, 1>}},
       {"step1", "step2", "step3", "step4", "step5"}},
  };
  Z_SetHeapAllocator(FlakyHeap);
  for (const ChainCase& c : cases) {
    SCOPED_TRACE(c.name);
    gCalls.clear();
    gNeeded.clear();
    gHeapFailures = c.heapFailures;
    Z_SetRecoverySteps(c.steps, ZONE_RECOVERY_STEPS);
    void* p = Z_Malloc(100, TAG_ORVANE);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(gCalls, c.calls);
    // The heap is asked for the header and tail as well, so the steps see more than the 100 bytes
    // that the counter shows.
    for (size_t needed : gNeeded) EXPECT_EQ(needed, 100u + (size_t)Z_BlockOverhead());
    EXPECT_EQ(Z_MemSize(TAG_ORVANE), 100);
    EXPECT_EQ(Z_Free(p), 100);
  }
}

TEST_F(ZoneTest, HopelessRequestEndsAfterEveryStepOnce) {
  // Every step claims success, as the renderer's image purge always does: the chain
  // must still end, with each step run once and the zone listing before the fatal error.
  const zoneRecoveryStep_t steps[ZONE_RECOVERY_STEPS] = {
      {"a", FakeStep<1, 1>}, {"b", FakeStep<2, 1>}, {"c", FakeStep<3, 1>},
      {"d", FakeStep<4, 1>}, {"e", FakeStep<5, 1>}};
  // The 5 bytes are allocated while the heap still works, so the listing printed before the end
  // has a GP2 row to look for. The failure text appears twice, once before the listing and once
  // after it, marked as a repeat.
  EXPECT_FATAL(
      {
        Z_Malloc(5, TAG_GP2);
        gHeapFailures = -1;
        Z_SetHeapAllocator(FlakyHeap);
        Z_SetRecoverySteps(steps, ZONE_RECOVERY_STEPS);
        Z_Malloc(64, TAG_ORVANE);
      },
      "step1 ran\nstep2 ran\nstep3 ran\nstep4 ran\nstep5 ran\n"
      "Z_Malloc\\(\\): Failed to alloc 64 bytes \\(TAG_ORVANE\\) !!!!!\n-+\n.*"
      " GP2 +5 .*The zone peaked.*"
      "\\(Repeat\\): Z_Malloc\\(\\): Failed to alloc 64 bytes \\(TAG_ORVANE\\) !!!!!");
}

// No steps are set here, so the default chain from SetUp is the one that runs.
TEST_F(ZoneTest, DefaultChainAsksTheRendererOnlyWhenLoaded) {
  static int images, models;
  images = models = 0;
  Z_SetHeapAllocator(FlakyHeap);
  // One failure is enough: the image step reports success, the retry works, and the model step
  // must not be reached.
  gHeapFailures = 1;
  re.RegisterImages_LevelLoadEnd = []() -> qboolean {
    images++;
    return qtrue;
  };
  re.RegisterModels_LevelLoadEnd = [](qboolean) -> qboolean {
    models++;
    return qtrue;
  };
  void* p = Z_Malloc(10, TAG_ORVANE);
  // Both slots are emptied before the checks, and the second half relies on it, since an empty
  // slot is what no renderer looks like.
  re.RegisterImages_LevelLoadEnd = nullptr;
  re.RegisterModels_LevelLoadEnd = nullptr;
  EXPECT_EQ(images, 1);
  EXPECT_EQ(models, 0);
  Z_Free(p);

  // Without a renderer (and with nothing cached or loaded elsewhere) nothing can help.
  EXPECT_FATAL(
      {
        gHeapFailures = -1;
        Z_SetHeapAllocator(FlakyHeap);
        Z_Malloc(10, TAG_ORVANE);
      },
      "\\(Repeat\\): Z_Malloc\\(\\): Failed to alloc 10 bytes \\(TAG_ORVANE\\)");
}

}  // namespace
