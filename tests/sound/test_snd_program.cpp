// End to end: the real program plays a sound through SDL's disk audio driver, and the
// driver's file holds the sound's samples as the mixer scales them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "support/menu_builder.h"
#include "support/run_program.h"
#include "support/shader_builder.h"
#include "support/temp_tree.h"
#include "support/wav_builder.h"

namespace {

TEST(GlSoundProgram, PlayWritesTheSoundIntoTheDiskDriversFile) {
  const std::string program = HALVEX_PROGRAM;
  ASSERT_EQ(access(program.c_str(), X_OK), 0) << "build the halvex program first: " << program;
  TempTree tree;
  tree.Write("base/default.cfg", "set from_default 1\n");
  WriteMinimalShaderScript(tree, "base");
  WriteMenuSet(tree.Path("base"), QuietMenuSet());
  tree.Mkdir("home");
  // A tenth of a second of a pattern that silence and noise cannot produce by chance.
  std::vector<int16_t> samples(2205);
  for (size_t i = 0; i < samples.size(); i++) {
    samples[i] = static_cast<int16_t>(((i * 7919) % 20000) - 10000 + 256);
  }
  tree.Write("base/sound/e2e/pattern.wav", MonoWav16(samples));
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", tree.Path("out.raw").c_str(), 1);
  // Sound starts in the first client frame, after the first commands of the line have run.
  RunResult r = RunProgram({program, "+set", "fs_basepath", tree.Root(), "+set", "fs_homepath",
                            tree.Path("home"), "+wait", "2", "+play", "sound/e2e/pattern",
                            "+wait", "60", "+quit"});
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  ASSERT_EQ(r.status, 0) << r.out;
  ASSERT_NE(r.out.find("Using AHI mode \"disk\" for audio output"), std::string::npos) << r.out;

  // The "play" channel plays at full master volume on both sides at "s_volume" 0.5.
  std::vector<int16_t> expected;
  for (int16_t s : samples) {
    const int v = ((128 * 255 * s) >> 8) >> 8;
    expected.push_back(static_cast<int16_t>(v));
    expected.push_back(static_cast<int16_t>(v));
  }
  const std::string bytes = tree.Read("out.raw");
  std::vector<int16_t> written(bytes.size() / 2);
  memcpy(written.data(), bytes.data(), written.size() * 2);
  ASSERT_GT(written.size(), expected.size()) << r.out;
  const auto found = std::search(written.begin(), written.end(), expected.begin(), expected.end());
  EXPECT_NE(found, written.end()) << "the sound's samples are not in the driver's file";
  EXPECT_EQ((found - written.begin()) % 2, 0);  // they start on a frame
}

}  // namespace
