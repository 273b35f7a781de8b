// Writes the demo's base directory with the fixture builders: the level "maps/demo.bsp"
// (the builders' room, with a player start), the configuration files and a few sounds.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "demo/demo_base.h"
#include "support/level_builder.h"
#include "support/wav_builder.h"

bool WriteDemoFile(const std::filesystem::path& path, const std::string& bytes) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

namespace {

// A tone of the given pitches one after another, each fading out, at 22,050 Hz.
std::string Tones(std::initializer_list<double> hertz, double seconds) {
  const int each = static_cast<int>(22050 * seconds);
  std::vector<int16_t> samples;
  for (double f : hertz) {
    for (int i = 0; i < each; i++) {
      const double fade = 1.0 - static_cast<double>(i) / each;
      samples.push_back(static_cast<int16_t>(std::sin(i * f * 2 * M_PI / 22050) * 12000 * fade));
    }
  }
  return MonoWav16(samples);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <game directory>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path base = argv[1];

  const LevelBuilder level = DemoRoomLevel();

  const bool ok =
      WriteDemoFile(base / "maps/demo.bsp", level.Bytes()) &&
      WriteDemoShaders(base) &&
      WriteDemoBuiltins(base) &&
      WriteDemoCharacter(base) &&
      WriteDemoProps(base) &&
      WriteDemoFile(base / "default.cfg",
                "// Defaults of the demo base.\nseta com_maxfps 125\nset demo_loaded 1\nset cg_demoCharacter 1\nset cg_demoProp 1\n"
                "set g_testRagdoll 40\nset g_testRagdollAt \"-130 60\"\n" + DemoKeyBindings()) &&
      WriteDemoFile(base / "sound/null.wav", MonoWav16(std::vector<int16_t>(64, 0))) &&
      WriteDemoFile(base / "sound/demo/chime.wav", Tones({523.25, 659.25, 783.99}, 0.25)) &&
      WriteDemoFile(base / "sound/demo/hum.wav", Tones({110.0}, 0.5)) &&
      WriteDemoMenus(base) &&
      WriteDemoTitle(base) &&
      WriteDemoMusic(base) &&
      // The player's configuration is the home's once the engine has written it there; until
      // then a first start reads this one, and says nothing of a missing file.
      WriteDemoFile(base / "halvex_sp.cfg", "// The player's settings and binds are kept in the home's copy.\n") &&
      WriteDemoFile(base / "autoexec_sp.cfg",
                "// Run after the user's configuration.\necho \"demo: autoexec_sp.cfg ran\"\n") &&
      WriteDemoFonts(base) &&
      WriteDemoSky(base) &&
      WriteDemoGrass(base) &&
      WriteDemoRagdoll(base) &&
      WriteDemoWeather(base) &&
      WriteDemoRoom(base) &&
      WriteDemoStrings(base) &&
      WriteDemoAmbience(base);
  if (!ok) {
    std::fprintf(stderr, "demo_base: could not write below %s\n", argv[1]);
    return 1;
  }
  return 0;
}
