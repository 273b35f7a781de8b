// RoQ films read from the game's file system, loose and in an archive, looping by opening the
// file again by its name.
#include <gtest/gtest.h>

#include "core/files.h"
#include "platform/platform.h"
#include "support/roq_writer.h"
#include "support/test_fs.h"
#include "support/zip_writer.h"
#include "test_roq_fixture.h"

namespace {

// The film played from memory sets the reference; the loose and the packed copy must then give the
// same frames and sound samples over two rounds.
TEST(RoqFile, FilmsPlayFromTheFileSystemAndLoopByOpeningAgain) {
  RoqConsoleReady();
  if (FS_Initialized()) FS_Shutdown();
  TempTree tree;
  const std::string bytes = RoqSampleFilm(32, 32, 3);
  tree.Write("baseroot/base/video/loose.roq", bytes);
  ZipWriter zip;
  zip.Add("video/packed.roq", bytes, true);
  tree.Write("baseroot/base/films.pk3", zip.Build());
  Sys_CaptureOutput(true);
  StartTestFileSystem(tree);

  // The same film from memory, twice round.
  RoqRun memory(bytes);
  memory.film.loop = qtrue;
  ASSERT_TRUE(memory.Start());
  memory.Run();
  // Run() steps only while the status is FILM_PLAYING, so the status left by the loop is set back
  // before the second round. Frames add up across both calls: 3 + 3 = 6.
  memory.film.status = FILM_PLAYING;
  memory.Run();
  ASSERT_EQ(memory.frames.size(), 6u);

  for (const char* name : {"video/loose.roq", "video/packed.roq"}) {
    roqFileSource_t file;
    ASSERT_TRUE(file.Open(name)) << name;
    EXPECT_EQ(file.fileSize, static_cast<int>(bytes.size()));
    RoqRun run("");
    // Replaces the empty memory source set by the constructor; this must come before Start(),
    // which already reads from film.source.
    run.film.source = &file;
    run.film.loop = qtrue;
    ASSERT_TRUE(run.Start());
    run.Run();
    EXPECT_EQ(run.film.status, FILM_LOOPED) << name;
    run.film.status = FILM_PLAYING;
    run.Run();
    ASSERT_EQ(run.frames.size(), 6u) << name;
    EXPECT_TRUE(run.frames == memory.frames) << name;
    EXPECT_EQ(run.sink.samples, memory.sink.samples) << name;
    EXPECT_EQ(run.printed.find("RoQ:"), std::string::npos) << run.printed;
  }

  roqFileSource_t missing;
  EXPECT_FALSE(missing.Open("video/none.roq"));
  // A failed open leaves handle 0, and reading from it yields 0 bytes.
  EXPECT_EQ(missing.file, 0);
  byte b;
  EXPECT_EQ(missing.Read(&b, 1), 0);
  FS_Shutdown();
  Sys_TakeCapturedOutput();
  Sys_CaptureOutput(false);
}

}  // namespace
