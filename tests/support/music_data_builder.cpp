// Dynamic-music data texts for tests, fuzz seeds and the demo.
#include "support/music_data_builder.h"

// Builds tab-indented music data texts and the lists of MP3 paths that go with them, one pair
// fixed and one pair made from a level name. Text and list are written out separately, so a piece
// renamed or added in one has to be changed in the other as well. The caller's line ending follows
// every line, the last one included.
std::string SampleMusicData(const std::string& lineEnd) {
  const char* const lines[] = {
      "musicfiles",
      "{",
      "\tdemo_explore",
      "\t{",
      "\t\tentry",
      "\t\t{",
      "\t\t\ta 0",
      "\t\t\tb 12.5",
      "\t\t\tc 30",
      "\t\t}",
      "\t\texit",
      "\t\t{",
      "\t\t\tnextfile demo_etr0",
      "\t\t\ttime 8.0",
      "\t\t\ttime2 16.0",
      "\t\t}",
      "\t\texit",
      "\t\t{",
      "\t\t\tnextfile demo_etr1",
      "\t\t\ttime 24.0",
      "\t\t}",
      "\t}",
      "\tdemo_action",
      "\t{",
      "\t\tentry",
      "\t\t{",
      "\t\t\tstart 0",
      "\t\t}",
      "\t\texit",
      "\t\t{",
      "\t\t\tnextfile demo_atr0",
      "\t\t\tnextmark b",
      "\t\t\ttime 10.0",
      "\t\t}",
      "\t\texit",
      "\t\t{",
      "\t\t\tnextfile demo_atr1",
      "\t\t\tnextmark c",
      "\t\t\ttime 20.0",
      "\t\t}",
      "\t\texit",
      "\t\t{",
      "\t\t\tnextfile demo_atr2",
      "\t\t\ttime 40.0",
      "\t\t}",
      "\t}",
      "}",
      "levelmusic",
      "{",
      "\tdemo",
      "\t{",
      "\t\texplore demo_explore",
      "\t\taction demo_action",
      "\t\tboss placeholder",
      "\t}",
      "\talias",
      "\t{",
      "\t\tuses demo",
      "\t}",
      "}",
  };
  std::string out;
  for (const char* line : lines) out += std::string(line) + lineEnd;
  return out;
}

// The array is static, so the returned pointer stays valid; its end is marked by a null pointer,
// as no count is given.
const char* const* SampleMusicFiles() {
  static const char* const files[] = {
      "music/death_music.mp3",   "music/demo/demo_explore.mp3", "music/demo/demo_action.mp3",
      "music/demo/demo_etr0.mp3", "music/demo/demo_etr1.mp3",   "music/demo/demo_atr0.mp3",
      "music/demo/demo_atr1.mp3", "music/demo/demo_atr2.mp3",   nullptr};
  return files;
}

// The level name prefixes the pieces: level x gives x_explore, whose exit names x_etr0, and
// x_action, whose exit names x_atr0 and marker b, defined in the entry of x_explore.
std::string ShortMusicData(const std::string& level, const std::string& lineEnd) {
  const std::string l = level;
  const std::string lines[] = {
      "musicfiles", "{",
      "\t" + l + "_explore", "\t{",
      "\t\tentry", "\t\t{", "\t\t\ta 0", "\t\t\tb 2.0", "\t\t}",
      "\t\texit", "\t\t{", "\t\t\tnextfile " + l + "_etr0", "\t\t\ttime 4.0", "\t\t}",
      "\t}",
      "\t" + l + "_action", "\t{",
      "\t\tentry", "\t\t{", "\t\t\thit 1.0", "\t\t}",
      "\t\texit", "\t\t{", "\t\t\tnextfile " + l + "_atr0", "\t\t\tnextmark b",
      "\t\t\ttime 3.0", "\t\t}",
      "\t}",
      "}",
      "levelmusic", "{",
      "\t" + l, "\t{", "\t\texplore " + l + "_explore", "\t\taction " + l + "_action", "\t}",
      "}",
  };
  std::string out;
  for (const std::string& line : lines) out += line + lineEnd;
  return out;
}

// The level is both directory and file prefix, so x gives music/x/x_explore.mp3; the death piece
// lies outside that directory.
std::vector<std::string> ShortMusicFiles(const std::string& level) {
  const std::string dir = "music/" + level + "/" + level;
  return {"music/death_music.mp3", dir + "_explore.mp3", dir + "_action.mp3", dir + "_etr0.mp3",
          dir + "_atr0.mp3"};
}
