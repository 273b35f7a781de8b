// The demo's music: an explicit track and the demo level's dynamic set with its
// "ext_data/dms.dat", every piece a tone encoded by lame.
#include "demo/demo_base.h"
#include "support/mp3_builder.h"
#include "support/music_data_builder.h"

bool WriteDemoMusic(const std::filesystem::path& base) {
  TempTree scratch;
  auto tone = [&](const std::string& path, double seconds, double pitch) {
    Mp3ToneOptions o;
    o.seconds = seconds;
    o.pitch = pitch;
    o.kbps = 96;
    const std::string bytes = EncodeMp3Tone(scratch, "piece.mp3", o);
    return !bytes.empty() && WriteDemoFile(base / path, bytes);
  };
  const std::vector<std::string> pieces = ShortMusicFiles("demo");
  return tone("music/demo/theme.mp3", 4.0, 0.5) && tone(pieces[0], 3.0, 0.4) &&
         tone(pieces[1], 8.0, 0.5) && tone(pieces[2], 8.0, 0.9) && tone(pieces[3], 3.5, 0.6) &&
         tone(pieces[4], 3.5, 0.7) && WriteDemoFile(base / "ext_data/dms.dat", ShortMusicData("demo"));
}
