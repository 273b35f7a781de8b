// Saving when the disk fails: at every step of the write (open, a chunk, the flush, the
// close, the rename) and on a file system that takes no more bytes, "save" says it failed,
// naming the save, leaves nothing beside it and the earlier save of that name stays loadable.
#include <sys/resource.h>

#include <csignal>

#include "test_sg_fixture.h"

namespace {

class SgFullDiskTest : public SgLevelTest {
 protected:
  void TearDown() override {
    FS_InjectFault(FS_FAULT_NONE);
    SgLevelTest::TearDown();
  }
  // Saves "keep" for real and returns its bytes.
  std::string SaveKeep() {
    const std::string out = Run("save keep", SV_SaveGame_f);
    EXPECT_NE(out.find("MENUS_DONE."), std::string::npos) << out;
    return tree.Read(SaveFile("keep"));
  }
  // A failed "save keep": said so, nothing left behind, the earlier file loads.
  void ExpectFailedSaveKeptTheOld(const std::string& out, const std::string& before) {
    EXPECT_NE(out.find("MENUS_FAILED_TO_OPEN_SAVEGAME keep.\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("MENUS_DONE"), std::string::npos) << out;
    EXPECT_EQ(tree.Read(SaveFile("keep")), before);
    EXPECT_EQ(tree.Files("homeroot/base/saves").size(), 1u) << "nothing left beside it";
    EXPECT_EQ(fhSaveGame, 0);
    EXPECT_EQ(SG_ReadSavegame("keep"), 1);
    LetPlayerLive();
  }
};

TEST_F(SgFullDiskTest, AFailureAtAnyStepKeepsTheEarlierSave) {
  RunFrames(2);
  const std::string before = SaveKeep();
  ASSERT_GT(before.size(), 100u);
  RunFrames(3);  // the next save would differ
  struct Case {
    fsFault_t step;
    int skip;
  } cases[] = {{FS_FAULT_OPEN, 0},  {FS_FAULT_WRITE, 0}, {FS_FAULT_WRITE, 20},
               {FS_FAULT_FLUSH, 0}, {FS_FAULT_CLOSE, 0}, {FS_FAULT_RENAME, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.step) + " after " + std::to_string(c.skip));
    FS_InjectFault(c.step, c.skip);
    ExpectFailedSaveKeptTheOld(Run("save keep", SV_SaveGame_f), before);
  }
  EXPECT_NE(SaveKeep(), before) << "with the disk well again the save is replaced";
}

// A file system with room for a few bytes only: the chunks fit the write buffer, and the
// failure shows when the file is flushed.
TEST_F(SgFullDiskTest, ASaveOnAFullFileSystemSaysSo) {
  const std::string before = SaveKeep();
  RunFrames(3);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit tight = saved;
  tight.rlim_cur = 64;
  // Past the limit a write fails with EFBIG; the signal that comes with it is ignored.
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
  const std::string out = Run("save keep", SV_SaveGame_f);
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);
  EXPECT_NE(out.find("MENUS3_FAILED_TO_CREATE_SAVEGAME"), std::string::npos) << out;
  ExpectFailedSaveKeptTheOld(out, before);
}

}  // namespace
