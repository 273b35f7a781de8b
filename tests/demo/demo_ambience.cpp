// The demo's ambient sound sets, "sound/sound.txt": the room's hum with the chime now and then,
// and the hum again as a local set around a point.
#include "demo/demo_base.h"
#include "support/ambient_sets_builder.h"

bool WriteDemoAmbience(const std::filesystem::path& base) {
  return WriteDemoFile(base / "sound/sound.txt", DemoAmbientSets());
}
