// Generated shader scripts and the fake image lookup the parser tests use.
#include "support/shader_builder.h"

#include <cstring>
#include <map>
#include <memory>

#include "renderer/tr_shader.h"
#include "support/fake_refimport.h"

namespace {

// Generates shader scripts from two text tables and answers the parser's image lookups without
// real image files. The images live in one map that owns them, so a name keeps its address until
// the map is cleared. UseFakeShaderServices has to run before a parse that should find these
// images: it resets the import table, copies it to ri, empties the map and installs the lookup.
std::map<std::string, std::unique_ptr<image_t>>& Images() {
  static std::map<std::string, std::unique_ptr<image_t>> images;
  return images;
}

const char* const kStageBodies[] = {
    "map textures/base/wall\n",
    "map $lightmap\nblendfunc filter\n",
    "map textures/fx/glow\nblendfunc add\nrgbGen wave sin 0.5 0.5 0 1\nglow\n",
    "clampmap textures/fx/ring\nblendfunc GL_SRC_ALPHA GL_ONE_MINUS_SRC_ALPHA\nalphaGen wave triangle 0 1 0.25 2\ntcMod rotate 45\n",
    "animMap 4 textures/anim/a textures/anim/b textures/anim/c\nrgbGen const ( 1 0.5 0.25 )\nalphaGen const 0.5\n",
    "map textures/env/chrome\ntcGen environment\nblendfunc GL_DST_COLOR GL_ONE\ndepthwrite\n",
    "map textures/water/surface\ntcMod turb 0 0.1 0 0.5\ntcMod scroll 0.05 -0.02\nalphaFunc GE128\n",
    "map textures/grass/blades\nsurfaceSprites vertical 16 32 100 500\nssFademax 900\nssWind 1\nssVariance 1 1\n",
    "map textures/base/plate\ntcGen vector ( 0.01 0 0 ) ( 0 0.01 0 )\nrgbGen vertex\ndepthfunc equal\n",
    "map textures/fx/stretch\ntcMod stretch sin 1 0.1 0 0.5\ntcMod transform 1 0 0 1 0.5 0.5\nrgbGen entity\n",
};

const char* const kGeneralLines[] = {
    "surfaceParm nonsolid\nsurfaceParm trans\n",
    "cull none\nsort additive\n",
    "deformVertexes wave 64 sin 0 2 0 1\n",
    "deformVertexes move 0 0 4 sawtooth 0 1 0 0.5\nmaterial solidmetal\n",
    "nopicmip\npolygonOffset\nsort decal\n",
    "deformVertexes autosprite2\nentityMergable\n",
    "yer_editorimage textures/editor/thing\nz3map_lightimage x\n",
    "deformVertexes bulge 3 2 1\nnomipmaps\n",
};

}  // namespace

std::string GeneratedShaderScript(const std::string& prefix, int first, int count) {
  std::string out;
  const int bodies = static_cast<int>(sizeof(kStageBodies) / sizeof(kStageBodies[0]));
  const int generals = static_cast<int>(sizeof(kGeneralLines) / sizeof(kGeneralLines[0]));
  for (int n = first; n < first + count; n++) {
    out += prefix + "/" + std::to_string(n) + "\n{\n";
    out += kGeneralLines[n % generals];
    // Blocks whose number divides by 17 get a sky and those by 13 a fog; number 0 gets both.
    if (n % 17 == 0) out += "skyparms env/sky 256 -\n";
    if (n % 13 == 0) out += "surfaceParm fog\nfogParms ( 0.5 0.5 0.6 ) 800\n";
    const int stageCount = 1 + n % 3;
    // Stages step three entries through the ten bodies: block 5 has 1 + 5 % 3 = 3 stages, with
    // bodies 5, 8 and 11 % 10 = 1.
    for (int s = 0; s < stageCount; s++) out += std::string("{\n") + kStageBodies[(n + s * 3) % bodies] + "}\n";
    out += "}\n\n";
  }
  return out;
}

image_t* FakeShaderImage(const char* name, qboolean, qboolean, qboolean, int) {
  if (!std::strncmp(name, "missing", 7)) return nullptr;
  // The map makes an empty slot for a new name, which is filled just below; a second request gets
  // the same image back.
  auto& slot = Images()[name];
  if (!slot) {
    slot = std::make_unique<image_t>();
    Y_strncpyz(slot->name, name, sizeof(slot->name));
  }
  return slot.get();
}

// Destroys the images, so pointers handed out before must not be used afterwards.
void ClearFakeShaderImages() { Images().clear(); }

void UseFakeShaderServices() {
  // Static because tr keeps their addresses after this function returns.
  static image_t white, defaultImage;
  fakeri::Reset();
  ri = fakeri::Table();
  tr.whiteImage = &white;
  tr.defaultImage = &defaultImage;
  ClearFakeShaderImages();
  R_ShaderFindImage = FakeShaderImage;
}

void WriteMinimalShaderScript(const TempTree& tree, const std::string& baseDir) {
  tree.Write(baseDir + "/shaders/minimal.shader", "// no blocks: every shader is built from its image\n");
}
