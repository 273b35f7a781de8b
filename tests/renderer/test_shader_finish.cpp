// The finishing rules on parsed scripts: sorts, light-style copies, per-stage defaults and the
// vertex-light and multitexture collapses.
#include <gtest/gtest.h>

#include <string>

#include "renderer/tr_shader.h"
#include "support/fake_refimport.h"
#include "support/shader_builder.h"

namespace {

void FakeActiveTexture(GLenum) {}

class ShaderFinishTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tr = trGlobals_t{};
    UseFakeShaderServices();
    qgl.ActiveTextureARB = FakeActiveTexture;
    glConfig = glconfig_t{};
    vertexLight.integer = 0;
    detail.integer = 1;
    r_vertexLight = &vertexLight;
    r_detailTextures = &detail;
    tr.lightmapImages[0] = &lightmap0;
    tr.lightmapImages[3] = &lightmap3;
  }
  void TearDown() override {
    r_vertexLight = nullptr;
    r_detailTextures = nullptr;
    qgl.ActiveTextureARB = nullptr;
    fakeri::Reset();
  }
  // Parses a block for a shader of this lightmap set and styles, and finishes it.
  int Finish(const std::string& block, int lightmap = -4, const byte* styles = nullptr) {
    const int set[4] = {lightmap, lightmap, lightmap, lightmap};
    static const byte defaults[4] = {0, 255, 255, 255};
    R_ClearWorkingShader("test", set, styles ? styles : defaults);
    const char* p = block.c_str();
    ParseShader(&p);
    return R_FinishShaderStages();
  }

  cvar_t vertexLight = {};
  cvar_t detail = {};
  image_t lightmap0 = {};
  image_t lightmap3 = {};
};

const char* const kTextureThenFilter = "{\n{\nmap textures/a\n}\n{\nmap textures/b\nblendfunc filter\n}\n}\n";

TEST_F(ShaderFinishTest, MultitextureCollapse) {
  EXPECT_EQ(Finish(kTextureThenFilter), 1);
  EXPECT_EQ(shader.multitextureMode, GL_MODULATE);
  EXPECT_STREQ(stages[0].bundle[1].image[0]->name, "textures/b");
  EXPECT_EQ(stages[0].stateBits, GLS_DEPTHMASK_TRUE);
  EXPECT_FALSE(stages[1].active);

  qgl.ActiveTextureARB = nullptr;
  EXPECT_EQ(Finish(kTextureThenFilter), 2);
  EXPECT_EQ(shader.multitextureMode, 0);

  // Add over add needs the env-add flag and identity colours on both.
  qgl.ActiveTextureARB = FakeActiveTexture;
  const std::string addAdd =
      "{\n{\nmap textures/a\nblendfunc add\nrgbGen identity\n}\n{\nmap textures/b\nblendfunc add\nrgbGen identity\n}\n}\n";
  EXPECT_EQ(Finish(addAdd), 2);
  glConfig.textureEnvAddAvailable = 1;
  EXPECT_EQ(Finish(addAdd), 1);
  EXPECT_EQ(shader.multitextureMode, GL_ADD);
  EXPECT_EQ(stages[0].stateBits & 0xff, 0x22u);
  const std::string lit = "{\n{\nmap textures/a\nblendfunc add\n}\n{\nmap textures/b\nblendfunc add\n}\n}\n";
  EXPECT_EQ(Finish(lit), 2);  // identity lighting is not identity

  // A lightmap first: the texture takes the first bundle, the lightmap the second.
  EXPECT_EQ(Finish("{\n{\nmap $lightmap\n}\n{\nmap textures/b\nblendfunc filter\ntcMod scroll 1 0\n}\n}\n", 0), 1);
  EXPECT_STREQ(stages[0].bundle[0].image[0]->name, "textures/b");
  EXPECT_EQ(stages[0].bundle[0].texMods[0].type, TMOD_SCROLL);
  EXPECT_EQ(stages[0].bundle[1].image[0], &lightmap0);
  EXPECT_TRUE(stages[0].bundle[1].isLightmap);
  EXPECT_EQ(stages[0].bundle[1].tcGen, TCGEN_LIGHTMAP);
}

TEST_F(ShaderFinishTest, SortsFromBlendsDepthAndPresets) {
  const struct {
    const char* block;
    float sort;
  } cases[] = {
      {"{\n{\nmap textures/a\nblendfunc blend\ndepthwrite\n}\n{\nmap textures/b\nblendfunc blend\n}\n}\n", 5},
      {"{\n{\nmap textures/a\nblendfunc add\n}\n{\nmap textures/b\nblendfunc add\n}\n}\n", 15},
      {"{\n{\nmap textures/a\nblendfunc blend\n}\n}\n", 14},
      {"{\n{\nmap textures/a\n}\n}\n", 3},
      {"{\npolygonOffset\n{\nmap textures/a\n}\n}\n", 4},
      {"{\nskyparms env/sky 0 -\nsort 9\n}\n", 12},  // no stages: the fog-only sort whatever the script said
      {"{\nsurfaceParm fog\nsort 7\n}\n", 12},
  };
  for (const auto& c : cases) {
    Finish(c.block);
    EXPECT_EQ(shader.sort, c.sort) << c.block;
  }
  Finish("{\n{\nmap textures/a\nblendfunc add\n}\n{\nmap textures/b\nblendfunc blend\n}\n}\n");
  EXPECT_EQ(stages[0].fogAdjust, 1);
  EXPECT_EQ(stages[1].fogAdjust, 3);
  EXPECT_EQ(stages[0].glFogColorOverride, 1);
}

TEST_F(ShaderFinishTest, FogAdjustFollowsTheBlendOverABlendedFirstStage) {
  qgl.ActiveTextureARB = nullptr;  // both stages stay as written
  const struct {
    const char* blend;
    int fogAdjust;
  } cases[] = {
      {"GL_ONE GL_ONE", 1},
      {"GL_ZERO GL_ONE_MINUS_SRC_COLOR", 1},
      {"GL_ONE GL_ONE_MINUS_SRC_ALPHA", 2},
      {"GL_SRC_ALPHA GL_ONE_MINUS_SRC_ALPHA", 3},
      {"GL_ONE GL_ONE_MINUS_SRC_COLOR", 0},
      {"GL_DST_COLOR GL_ZERO", 0},
  };
  for (const auto& c : cases) {
    const std::string block = std::string("{\n{\nmap textures/a\nblendfunc add\n}\n{\nmap textures/b\nblendfunc ") +
                              c.blend + "\n}\n}\n";
    ASSERT_EQ(Finish(block), 2) << c.blend;
    EXPECT_EQ(stages[1].fogAdjust, c.fogAdjust) << c.blend;
  }
  // Over an unblended first stage no stage is adjusted.
  Finish("{\n{\nmap textures/a\n}\n{\nmap textures/b\nblendfunc GL_ZERO GL_ONE_MINUS_SRC_COLOR\n}\n}\n");
  EXPECT_EQ(stages[1].fogAdjust, 0);
}

TEST_F(ShaderFinishTest, LightStyleCopies) {
  const byte styles[4] = {0, 3, 255, 255};
  qgl.ActiveTextureARB = nullptr;
  const int plain = Finish(
      "{\n{\nmap $lightmap\n}\n{\nmap textures/a\nblendfunc filter\n}\n{\nmap textures/b\nblendfunc add\n}\n}\n", 0, styles);
  EXPECT_EQ(plain, 4);
  EXPECT_TRUE(stages[0].bundle[0].isLightmap);
  EXPECT_EQ(stages[0].lightStyle, 0);
  EXPECT_EQ(stages[1].rgbGen, CGEN_LIGHTMAPSTYLE);
  EXPECT_EQ(stages[1].bundle[0].tcGen, TCGEN_LIGHTMAP1);
  EXPECT_EQ(stages[1].stateBits & 0xff, 0x22u);
  EXPECT_EQ(stages[1].lightStyle, 3);
  EXPECT_STREQ(stages[2].bundle[0].image[0]->name, "textures/a");
  EXPECT_STREQ(stages[3].bundle[0].image[0]->name, "textures/b");

  // A lightmap stage in the last slot has no room for its copies: they are dropped with a warning.
  std::string late = "{\n";
  for (int i = 0; i < 7; i++) late += "{\nmap textures/a\nblendfunc add\n}\n";
  late += "{\nmap $lightmap\nblendfunc filter\n}\n}\n";
  const byte three[4] = {0, 1, 2, 3};
  EXPECT_EQ(Finish(late, 0, three), 8);
  EXPECT_NE(fakeri::Printed(PRINT_WARNING).find("has more light styles than stage slots, 3 dropped"), std::string::npos);
  EXPECT_EQ(stages[7].lightStyle, 0);

  // A lightmap number past the table means vertex light for its copy, not a read outside it.
  fakeri::Reset();
  const int set[4] = {0, 400, -1, -1};
  R_ClearWorkingShader("test", set, styles);
  const char* p = "{\n{\nmap $lightmap\n}\n}\n";
  ParseShader(&p);
  EXPECT_EQ(R_FinishShaderStages(), 2);
  EXPECT_EQ(stages[1].bundle[0].image[0], tr.whiteImage);
  EXPECT_EQ(stages[1].bundle[0].tcGen, TCGEN_LIGHTMAP);
  EXPECT_EQ(fakeri::Printed(PRINT_WARNING),
            "WARNING: lightmap 400 of shader 'test' is past the lightmap table, using vertex light\n");

  // Vertex colours replace a first lightmap stage.
  EXPECT_EQ(Finish("{\n{\nmap $lightmap\n}\n{\nmap textures/a\nblendfunc filter\n}\n}\n", -3), 1);
  EXPECT_EQ(stages[0].rgbGen, CGEN_EXACT_VERTEX);
  EXPECT_EQ(stages[0].alphaGen, AGEN_SKIP);
}

TEST_F(ShaderFinishTest, VertexLightCollapseAndTheLightmapCheck) {
  vertexLight.integer = 1;
  EXPECT_EQ(Finish("{\n{\nmap $lightmap\n}\n{\nmap textures/a\nblendfunc filter\n}\n}\n", 0), 1);
  EXPECT_STREQ(stages[0].bundle[0].image[0]->name, "textures/a");
  EXPECT_EQ(stages[0].stateBits, GLS_DEPTHMASK_TRUE);
  EXPECT_EQ(stages[0].rgbGen, CGEN_EXACT_VERTEX);
  EXPECT_EQ(stages[0].alphaGen, AGEN_SKIP);
  EXPECT_EQ(shader.lightmapIndex[0], -1);
  EXPECT_EQ(fakeri::Printed(PRINT_DEVELOPER), "WARNING: shader 'test' has lightmap but no lightmap stage!\n");

  EXPECT_EQ(Finish("{\n{\nmap $lightmap\n}\n{\nmap textures/a\nblendfunc filter\n}\n}\n", -1), 1);
  EXPECT_EQ(stages[0].rgbGen, CGEN_LIGHTING_DIFFUSE);

  // A lone lightmap stage keeps its lightmap set.
  EXPECT_EQ(Finish("{\n{\nmap $lightmap\n}\n}\n", 0), 1);
  EXPECT_EQ(shader.lightmapIndex[0], 0);

  // Without vertex lighting a lightmapped shader with no lightmap stage loses its set.
  vertexLight.integer = 0;
  fakeri::Reset();
  Finish("{\n{\nmap textures/a\n}\n}\n", 3);
  EXPECT_EQ(shader.lightmapIndex[0], -1);
  EXPECT_EQ(shader.styles[1], 255);
}

TEST_F(ShaderFinishTest, StagePassDefaultsDetailAndMissingImages) {
  detail.integer = 0;
  EXPECT_EQ(Finish("{\n{\nmap textures/a\ndetail\n}\n{\nmap textures/b\n}\n}\n"), 1);
  EXPECT_STREQ(stages[0].bundle[0].image[0]->name, "textures/b");
  EXPECT_EQ(stages[0].bundle[0].tcGen, TCGEN_TEXTURE);

  // A stage whose cinematic gave no image is switched off but still counted.
  qgl.ActiveTextureARB = nullptr;
  EXPECT_EQ(Finish("{\n{\nmap textures/a\n}\n{\nvideoMap film.roq\n}\n{\nmap textures/b\n}\n}\n"), 3);
  EXPECT_FALSE(stages[1].active);
  EXPECT_EQ(fakeri::Printed(PRINT_WARNING), "Shader test has a stage with no image\n");
}

}  // namespace
