// The demo's ragdoll: the builders' humanoid as "models/test/ragdoll", which the test module
// drops beside the figure and lets fall as a ragdoll, with its shader and skin picture.
#include "demo/demo_base.h"
#include "support/image_builder.h"
#include "support/skeletal_builder.h"

namespace {

const char* const kRagdollScript =
    "// The demo ragdoll's skin, seen from both sides.\n"
    "models/test/ragdoll\n{\n\tcull none\n\t{\n\t\tmap models/test/ragdoll\n\t\trgbGen identity\n\t}\n}\n";

}  // namespace

bool WriteDemoRagdoll(const std::filesystem::path& base) {
  return WriteDemoFile(base / "models/test/ragdoll.gla", RagdollSkeleton().Bytes()) &&
         WriteDemoFile(base / "models/test/ragdoll.glm", RagdollMesh().Bytes()) &&
         WriteDemoFile(base / "shaders/demo_ragdoll.shader", kRagdollScript) &&
         WriteDemoFile(base / "models/test/ragdoll.tga", TgaOf(PatternRGBA(32, 32, 11), 32, 32, 2, 32, true));
}
