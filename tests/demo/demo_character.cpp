// The demo's skeletal character: the builders' figure (a torso with two arms, held out and
// turned down) as "models/demo/figure", with its shader and a generated skin picture.
#include <string>

#include "demo/demo_base.h"
#include "support/image_builder.h"
#include "support/skeletal_builder.h"

namespace {

const char* const kCharacterScript =
    "// The demo figure's skin, seen from both sides.\n"
    "models/demo/figure\n{\n\tcull none\n\t{\n\t\tmap models/demo/figure\n\t\trgbGen identity\n\t}\n}\n";

}  // namespace

bool WriteDemoCharacter(const std::filesystem::path& base) {
  GlaBuilder skeleton = FigureSkeleton();
  skeleton.name = "models/demo/figure";
  GlmBuilder mesh = FigureMesh();
  mesh.skeletonName = "models/demo/figure";
  for (GlmHierarchyEntry& entry : mesh.hierarchy) entry.shader = "models/demo/figure";
  return WriteDemoFile(base / "models/demo/figure.gla", skeleton.Bytes()) &&
         WriteDemoFile(base / "models/demo/figure.glm", mesh.Bytes()) &&
         WriteDemoFile(base / "shaders/demo_character.shader", kCharacterScript) &&
         WriteDemoFile(base / "models/demo/figure.tga", TgaOf(PatternRGBA(32, 32, 5), 32, 32, 2, 32, true));
}
