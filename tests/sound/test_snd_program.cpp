// End to end: the real program plays a sound and a music track through SDL's disk audio
// driver, and the driver's file holds their samples as the mixer scales them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>

#include "support/menu_builder.h"
#include "support/mp3_builder.h"
#include "support/run_program.h"
#include "support/shader_builder.h"
#include "support/temp_tree.h"
#include "support/wav_builder.h"

namespace {

class GlSoundProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(access(program.c_str(), X_OK), 0) << "build the halvex program first: " << program;
    tree.Write("base/default.cfg", "set from_default 1\n");
    WriteMinimalShaderScript(tree, "base");
    WriteMenuSet(tree.Path("base"), QuietMenuSet());
    tree.Mkdir("home");
  }
  // Runs the program on the tree with commands after sound has started (in the first client
  // frame) and a second of frames after them; what the disk driver wrote, as samples.
  std::vector<int16_t> Play(const std::vector<std::string>& commands) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", tree.Path("out.raw").c_str(), 1);
    std::vector<std::string> args = {program, "+set", "fs_basepath", tree.Root(), "+set",
                                     "fs_homepath", tree.Path("home"), "+wait", "2"};
    args.insert(args.end(), commands.begin(), commands.end());
    for (const char* a : {"+wait", "60", "+quit"}) args.push_back(a);
    result = RunProgram(args);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_NE(result.out.find("Using AHI mode \"disk\" for audio output"), std::string::npos)
        << result.out;
    const std::string bytes = tree.Read("out.raw");
    std::vector<int16_t> written(bytes.size() / 2);
    memcpy(written.data(), bytes.data(), written.size() * 2);
    return written;
  }

  const std::string program = HALVEX_PROGRAM;
  TempTree tree;
  RunResult result;
};

TEST_F(GlSoundProgram, PlayWritesTheSoundIntoTheDiskDriversFile) {
  // A tenth of a second of a pattern that silence and noise cannot produce by chance.
  std::vector<int16_t> samples(2205);
  for (size_t i = 0; i < samples.size(); i++) {
    samples[i] = static_cast<int16_t>(((i * 7919) % 20000) - 10000 + 256);
  }
  tree.Write("base/sound/e2e/pattern.wav", MonoWav16(samples));
  const std::vector<int16_t> written = Play({"+play", "sound/e2e/pattern"});

  // The "play" channel plays at full master volume on both sides at "s_volume" 0.5.
  std::vector<int16_t> expected;
  for (int16_t s : samples) {
    const int v = ((128 * 255 * s) >> 8) >> 8;
    expected.push_back(static_cast<int16_t>(v));
    expected.push_back(static_cast<int16_t>(v));
  }
  ASSERT_GT(written.size(), expected.size()) << result.out;
  const auto found = std::search(written.begin(), written.end(), expected.begin(), expected.end());
  EXPECT_NE(found, written.end()) << "the sound's samples are not in the driver's file";
  EXPECT_EQ((found - written.begin()) % 2, 0);  // they start on a frame
}

// A menu asking for a sound of no name, and a sound restart on a base without ambient sets,
// each say so and the program goes on to quit as asked.
TEST_F(GlSoundProgram, AnEmptySoundNameAndNoAmbientSetsLeaveTheProgramRunning) {
  MenuText m;
  m.Open("assetGlobalDef").Line("menuEnterSound \"\"").Close();
  m.Open("menuDef").Line("name mainMenu").Line("rect 0 0 0 0").Close();
  WriteMenuSet(tree.Path("base"), {{"ui/quiet.menu", m.Text()}});
  Play({"+snd_restart", "+echo", "restarted"});
  for (const char* said : {"WARNING: S_RegisterSound: empty sound name",
                           "Couldn't load ambient sound sets from sound/sound.txt; no ambient sounds",
                           "restarted"}) {
    EXPECT_NE(result.out.find(said), std::string::npos) << said << "\n" << result.out;
  }
}

// The demo level names its ambient set, which the test module's client half loads from the
// demo base's "sound/sound.txt" and plays around the player, after a sound restart too.
TEST_F(GlSoundProgram, TheDemoLevelPlaysItsAmbientSet) {
  ASSERT_EQ(LayOutDemoBase(tree.Root(), HALVEX_DEMO_BASE, HALVEX_GAME_MODULE_DIR), "");
  Play({"+wait", "100", "+map", "demo", "+wait", "200", "+clientinfo", "+snd_restart", "+wait", "40",
        "+soundlist"});
  EXPECT_NE(result.out.find("state: 7"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("Unable to find ambient soundset"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("Couldn't load ambient sound sets"), std::string::npos) << result.out;
  // The set's looping wave and its chime are loaded by the set alone: nothing else names them.
  for (const char* sound : {" sound/demo/hum\n", " sound/demo/chime\n"}) {
    const size_t at = result.out.rfind(sound);
    ASSERT_NE(at, std::string::npos) << sound << "\n" << result.out;
    const size_t line = result.out.rfind('\n', at) + 1;
    EXPECT_NE(result.out.substr(line, at - line).find(" y "), std::string::npos)
        << "not in memory: " << result.out.substr(line, at - line + strlen(sound));
  }
}

// On the demo base: "+snd_restart" as the very first command starts sound once; a mixing time
// of 1e39 is archived in its range, so the next start on the same home runs; hostile mixing
// times and rendered-time nudges set in the level leave it running.
TEST_F(GlSoundProgram, HostileSoundStartsAndTimesLeaveTheDemoRunning) {
  ASSERT_EQ(LayOutDemoBase(tree.Root(), HALVEX_DEMO_BASE, HALVEX_GAME_MODULE_DIR), "");
  const auto run = [&](const std::vector<std::string>& commands) {
    std::vector<std::string> args = {program, "+set", "fs_basepath", tree.Root(), "+set",
                                     "fs_homepath", tree.Path("home")};
    args.insert(args.end(), commands.begin(), commands.end());
    args.push_back("+quit");
    const RunResult r = RunProgram(args);
    EXPECT_EQ(r.status, 0) << r.out;
    return r.out;
  };
  std::string out = run({"+snd_restart", "+wait", "30"});
  EXPECT_EQ(out.find("------- sound initialization -------"),
            out.rfind("------- sound initialization -------"))
      << out;
  EXPECT_EQ(out.find("already defined"), std::string::npos) << out;

  run({"+set", "s_mixPreStep", "1e39", "+wait", "30"});
  EXPECT_NE(tree.Read("home/base/halvex_sp.cfg").find("seta s_mixPreStep \"1\"\n"), std::string::npos);
  out = run({"+wait", "30", "+echo", "started again"});
  EXPECT_NE(out.find("started again"), std::string::npos) << out;

  std::vector<std::string> level = {"+map", "demo", "+wait", "100"};
  for (const char* value : {"-2147483649", "1e39", "nan", "inf"}) {
    for (const char* name : {"s_mixahead", "s_mixPreStep", "cl_timeNudge"}) {
      level.insert(level.end(), {"+set", name, value});
    }
    level.insert(level.end(), {"+wait", "10"});
  }
  level.push_back("+clientinfo");
  out = run(level);
  EXPECT_NE(out.find("state: 7"), std::string::npos) << out;
}

// "music" streams a track from disk into the raw stream, at a smoothed volume that steps from
// an eighth towards "s_musicvolume" (a quarter) frame by frame; a stretch of the track at one
// of those steps reaches the driver's file, however the frames fell on a loaded machine.
TEST_F(GlSoundProgram, MusicWritesTheTracksSamplesIntoTheDiskDriversFile) {
  Mp3ToneOptions o;
  o.seconds = 2.0;
  ASSERT_FALSE(EncodeMp3Tone(tree, "base/music/e2e/theme.mp3", o).empty());
  const std::string pcm = DecodeWithMpg123(tree, "base/music/e2e/theme.mp3", "-2");
  ASSERT_GT(pcm.size(), 4u * 40000);
  std::vector<int16_t> decoded(pcm.size() / 2);
  memcpy(decoded.data(), pcm.data(), decoded.size() * 2);
  const std::vector<int16_t> written = Play({"+music", "music/e2e/theme"});

  std::vector<int> volumes;
  for (float smoothed = 0; volumes.size() < 24;) {
    smoothed = (0.25f + smoothed) * 0.5f;
    volumes.push_back(static_cast<int>(smoothed * 256));
  }
  bool found = false;
  for (size_t from = 0; from + 1000 < 40000 && !found; from += 1000) {
    for (int v : volumes) {
      std::vector<int16_t> expected;
      for (size_t i = 2 * from; i < 2 * (from + 1000); i++) {
        expected.push_back(static_cast<int16_t>((v * decoded[i]) >> 8));
      }
      if (std::search(written.begin(), written.end(), expected.begin(), expected.end()) !=
          written.end()) {
        found = true;
        break;
      }
    }
  }
  EXPECT_TRUE(found) << "the track's samples are not in the driver's file\n" << result.out;
}

// Reading files whole while music plays silences the output for a moment, and the track then
// goes on from the frame it had reached: every stretch of it heard continues where the one
// before stopped (give or take one device period heard twice), never further on than the
// silence lasted.
TEST_F(GlSoundProgram, MusicGoesOnWhereItWasAfterFilesAreRead) {
  Mp3ToneOptions o;
  o.seconds = 4.0;
  o.glide = 0.5;
  ASSERT_FALSE(EncodeMp3Tone(tree, "base/music/e2e/theme.mp3", o).empty());
  const std::string pcm = DecodeWithMpg123(tree, "base/music/e2e/theme.mp3", "-2");
  ASSERT_GT(pcm.size(), 4u * 80000);
  std::vector<int16_t> decoded(pcm.size() / 2);
  memcpy(decoded.data(), pcm.data(), decoded.size() * 2);
  for (const char* name : {"a", "b", "c"}) tree.Write("base/" + std::string(name) + ".cfg", "\n");
  const std::vector<int16_t> written =
      Play({"+music", "music/e2e/theme", "+wait", "100", "+exec", "a", "+wait", "80", "+exec", "b",
            "+wait", "80", "+exec", "c", "+wait", "100"});
  EXPECT_NE(result.out.find("execing c.cfg"), std::string::npos) << result.out;

  // The track at each step of the smoothed volume (from an eighth towards "s_musicvolume" 0.25);
  // each frame plays at the step it was queued at.
  std::set<int> steps;
  for (float smoothed = 0; smoothed < 0.25f;) {
    smoothed = (0.25f + smoothed) * 0.5f;
    steps.insert(static_cast<int>(smoothed * 256));
  }
  std::vector<std::vector<int16_t>> scaled;
  for (int v : steps) {
    scaled.emplace_back(decoded.size());
    for (size_t i = 0; i < decoded.size(); i++) {
      scaled.back()[i] = static_cast<int16_t>((v * decoded[i]) >> 8);
    }
  }
  // The stretches of the output that are the track, found from 256-frame blocks at one step
  // and grown frame by frame at both ends, over the steps' changes too.
  const size_t frames = written.size() / 2, trackFrames = decoded.size() / 2;
  struct Stretch {
    size_t out, in, count;
  };
  auto same = [&](size_t out, size_t in) {
    if (out >= frames || in >= trackFrames) return false;
    for (const std::vector<int16_t>& track : scaled) {
      if (written[2 * out] == track[2 * in] && written[2 * out + 1] == track[2 * in + 1]) return true;
    }
    return false;
  };
  std::vector<Stretch> stretches;
  constexpr size_t kBlock = 256;
  for (size_t from = 0; from + kBlock <= frames; from += kBlock) {
    if (!stretches.empty() && from < stretches.back().out + stretches.back().count) continue;
    const auto block = written.begin() + 2 * from;
    if (std::all_of(block, block + 2 * kBlock, [](int16_t v) { return v == 0; })) continue;
    for (const std::vector<int16_t>& track : scaled) {
      const auto found = std::search(track.begin(), track.end(), block, block + 2 * kBlock);
      if (found == track.end() || (found - track.begin()) % 2) continue;
      Stretch s{from, static_cast<size_t>(found - track.begin()) / 2, kBlock};
      while (s.out > 0 && s.in > 0 && same(s.out - 1, s.in - 1)) s.out--, s.in--, s.count++;
      while (same(s.out + s.count, s.in + s.count)) s.count++;
      stretches.push_back(s);
      break;
    }
  }
  size_t heard = 0, silences = 0;
  std::string seen;  // for the messages: output frame, track frame, length of each stretch
  for (const Stretch& s : stretches) {
    heard += s.count;
    seen += std::to_string(s.out) + " " + std::to_string(s.in) + " " + std::to_string(s.count);
    seen += "\n";
  }
  for (size_t i = 0; i + 1 < stretches.size(); i++) {
    const Stretch& a = stretches[i];
    const Stretch& b = stretches[i + 1];
    const size_t quiet = b.out - (a.out + a.count);
    if (quiet > 100) silences++;
    const long long stopped = static_cast<long long>(a.in + a.count);
    const long long resumed = static_cast<long long>(b.in);
    if (stopped + 4096 > static_cast<long long>(trackFrames) && resumed < 4) continue;  // it loops
    // A frame the loaded machine mixed late is silence while the track keeps time, so a resume
    // may be as far on as the silence lasted; a read that dropped the queued track went on
    // further (a whole raw ring, about 0.8 s, after 50 ms).
    EXPECT_LE(resumed, stopped + static_cast<long long>(quiet) + 4)
        << "the track jumped " << resumed - stopped << " frames ahead at output frame " << b.out
        << ", after " << quiet << " frames of silence\n" << seen;
    EXPECT_GE(resumed, stopped - 1024) << "at output frame " << b.out;
  }
  EXPECT_GE(silences, 3u) << "a silence for each file read while the track played\n" << seen;
  EXPECT_GT(heard, trackFrames / 4) << "too little of the track was heard\n" << seen;
}

}  // namespace
