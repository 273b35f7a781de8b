// A "sound/sound.txt" text of ambient sound sets and the wave files it names.
#include "support/ambient_sets_builder.h"

// Builds ambient sound texts for tests: the sample is joined line by line with the caller's line
// end, while the demo text has its line ends written in. The sample and its wave list are kept by
// hand, so a wave changed in one must change in the other.
std::string SampleAmbientSets(const std::string& lineEnd) {
  const std::string tail = lineEnd == "\n" ? " " : "";
  const std::string lines[] = {
      "type ambientSet",
      "generalSet wind",
      "timeBetweenWaves 30 5",
      "volRange 100 200",
      "loopedWave ambience/wind_loop",
      "subWaves ambience gust1 gust2" + tail,
      "localSet fountain",
      "radius 400",
      "loopedWave ambience/water",
      "bmodelSet door",
      "subWaves doors open close" + tail,
  };
  std::string text;
  for (const std::string& line : lines) text += line + lineEnd;
  return text;
}

std::vector<std::string> SampleAmbientWaves() {
  // A subWaves line names a folder, then its waves: "subWaves doors open close" gives the last two
  // paths.
  return {"sound/ambience/wind_loop.wav", "sound/ambience/gust1.wav", "sound/ambience/gust2.wav",
          "sound/ambience/water.wav", "sound/doors/open.wav", "sound/doors/close.wav"};
}

std::string DemoAmbientSets() {
  return "type ambientSet\r\n"
         "generalSet demo_room\r\n"
         "timeBetweenWaves 8 15\r\n"
         "volRange 60 120\r\n"
         "loopedWave demo/hum\r\n"
         "subWaves demo chime\r\n"
         "localSet demo_hum\r\n"
         "radius 300\r\n"
         "loopedWave demo/hum\r\n";
}
