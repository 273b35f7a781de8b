// The demo's MD3 prop: a crate as "models/demo/crate.md3", with its shader and a generated
// picture, which the test module's client half turns in front of the player start.
#include <string>

#include "demo/demo_base.h"
#include "support/image_builder.h"
#include "support/md3_builder.h"

namespace {

const char* const kPropScript =
    "// The demo crate.\n"
    "models/demo/crate\n{\n\tcull none\n\t{\n\t\tmap models/demo/crate\n\t\trgbGen identity\n\t}\n}\n";

}  // namespace

bool WriteDemoProps(const std::filesystem::path& base) {
  return WriteDemoFile(base / "models/demo/crate.md3", CubeModel(32, "models/demo/crate").Bytes()) &&
         WriteDemoFile(base / "shaders/demo_props.shader", kPropScript) &&
         WriteDemoFile(base / "models/demo/crate.tga", TgaOf(PatternRGBA(32, 32, 9), 32, 32, 2, 32, true));
}
