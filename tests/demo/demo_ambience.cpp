// The demo's ambient sound sets, "sound/sound.txt": the room's hum with the chime now and then,
// and the hum again as a local set around a point.
#include "demo/demo_base.h"

bool WriteDemoAmbience(const std::filesystem::path& base) {
  // Lines end in a carriage return and a line feed, and a "subWaves" line right after its last
  // wave, which is how the sets' reader expects them.
  return WriteDemoFile(base / "sound/sound.txt",
                       "type ambientSet\r\n"
                       "generalSet demo_room\r\n"
                       "timeBetweenWaves 8 15\r\n"
                       "volRange 60 120\r\n"
                       "loopedWave demo/hum\r\n"
                       "subWaves demo chime\r\n"
                       "localSet demo_hum\r\n"
                       "radius 300\r\n"
                       "loopedWave demo/hum\r\n");
}
