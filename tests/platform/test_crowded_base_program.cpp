// The real program on the demo base crowded with 1,100 archives, every one of which keeps a
// descriptor open: started at a soft limit of 1,024 it raises the limit and enters the level;
// where the hard limit is too low as well it says so rather than blame the files.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_tree.h"
#include "support/zip_writer.h"

namespace {

constexpr int kArchives = 1100;

class GlCrowdedBaseProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(access(program.c_str(), X_OK), 0) << "build the halvex program first: " << program;
    ASSERT_EQ(access(kPrlimit, X_OK), 0) << kPrlimit << " (util-linux) is needed";
    ASSERT_EQ(LayOutDemoBase(tree.Root(), HALVEX_DEMO_BASE, HALVEX_GAME_MODULE_DIR), "");
    tree.Mkdir("home");
    for (int i = 0; i < kArchives; i++) {
      char name[32];
      snprintf(name, sizeof(name), "crowd%04d", i);
      ZipWriter z;
      z.Add(std::string("crowd/") + name + ".txt", name);
      z.WriteTo(tree.Path(std::string("base/") + name + ".pk3"));
    }
  }
  // The program under the soft and hard limits of open files given.
  RunResult Run(rlim_t soft, rlim_t hard, const std::vector<std::string>& commands) {
    std::vector<std::string> args = {kPrlimit, "--nofile=" + std::to_string(soft) + ":" + std::to_string(hard), "--",
                                     program, "+set", "fs_basepath", tree.Root(), "+set", "fs_homepath",
                                     tree.Path("home"), "+set", "developer", "0", "+set", "r_mode", "0"};
    args.insert(args.end(), commands.begin(), commands.end());
    return RunProgram(args);
  }

  static constexpr const char* kPrlimit = "/usr/bin/prlimit";
  const std::string program = HALVEX_PROGRAM;
  TempTree tree;
};

TEST_F(GlCrowdedBaseProgram, TheLevelStartsUnderTheCommonSoftLimit) {
  struct rlimit own;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &own), 0);
  // The archives, the level's files, the display and the GL driver, with room to spare.
  const rlim_t hard = std::min<rlim_t>(own.rlim_max, 4096);
  if (hard < 2048) GTEST_SKIP() << "the hard limit of open files here is " << own.rlim_max;
  const RunResult r = Run(1024, hard, {"+map", "demo", "+wait", "100", "+clientinfo", "+quit"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("state: 7"), std::string::npos) << r.out;
  // A directory's first 1,024 archives are searched, whichever the listing gives first; the
  // start-up prints the search path.
  int searched = 0;
  for (size_t at = r.out.find(".pk3 (1 files)\n"); at != std::string::npos; at = r.out.find(".pk3 (1 files)\n", at + 1))
    searched++;
  EXPECT_EQ(searched, 1024) << r.out;
  for (const char* wrong : {"too many open files", "not a readable zip archive", "Couldn't", "not available"})
    EXPECT_EQ(r.out.find(wrong), std::string::npos) << wrong << "\n" << r.out;
}

TEST_F(GlCrowdedBaseProgram, AHardLimitTooLowIsSaidAndBlamesNoArchive) {
  const RunResult r = Run(1024, 1024, {"+quit"});
  EXPECT_EQ(r.status, 3) << r.out;
  EXPECT_NE(r.out.find("WARNING: too many open files: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Couldn't load default.cfg: too many open files"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("not a readable zip archive"), std::string::npos) << r.out;
}

}  // namespace
