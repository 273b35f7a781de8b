// The shader script language: small scripts against the working shader and stage records they
// produce, and the warnings each mistake prints.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "renderer/tr_shader.h"
#include "support/fake_refimport.h"
#include "support/shader_builder.h"

namespace {

// Fixture for tests that feed a small script to ParseShader and then read the results from the
// globals shader, stages and tr. SetUp runs once per test, not once per table row, so several
// parses in one test share tr and the printed text. Parse clears only the working shader, so a
// test that compares warnings row by row must call fakeri::Reset itself.
class ShaderParseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tr = trGlobals_t{};
    UseFakeShaderServices();
  }
  void TearDown() override {
    // Puts the image lookup hook back to R_FindImageFile, so that a replacement used here does not
    // leak into later tests of the same binary.
    R_ShaderFindImage = R_FindImageFile;
    ClearFakeShaderImages();
    fakeri::Reset();
  }

  // Parses one block, the text behind its name, for a shader named "test".
  void Parse(const std::string& block, const int* lightmaps = lightmaps2d) {
    // Starts each parse from a fresh shader, so only the latest script's result can be read
    // afterwards. Text printed by earlier parses is left alone and keeps accumulating.
    R_ClearWorkingShader("test", lightmaps, stylesDefault);
    // The parser gets the address of p and reads directly from block's characters, so block has to
    // live until ParseShader returns.
    const char* p = block.c_str();
    ParseShader(&p);
    // A count of -1 means that no parse session is open. This is checked after failed scripts too,
    // but an exception from ParseShader skips it, so a test that expects one has to repeat the
    // check.
    EXPECT_EQ(parseDataCount, -1) << "the parse session stays open";
  }
  // Wraps the body in a single stage that already has a map line, so the stage has an image and
  // the body alone decides the outcome. The body may hold several lines, and its result lands in
  // stages[0].
  void ParseStageBody(const std::string& body, const int* lightmaps = lightmaps2d) {
    Parse("{\n{\nmap textures/a\n" + body + "\n}\n}\n", lightmaps);
  }
  const std::string& Warnings() { return fakeri::Printed(PRINT_WARNING); }
};

// The low byte of the state holds the blend: source factor in the low four bits, destination in
// the high four. So filter is 0x13, with destination colour 3 as source and zero 1 as destination.
// A blend drops the default depth write unless the script says depthwrite, before or after the
// blendfunc, which turns 0x65 into 0x165. GL_ONE GL_ZERO ends with no blend bits, yet still gets
// the identity lighting colour of a GL_ONE source.
TEST_F(ShaderParseTest, StageEndRulesGiveBlendsDepthWritesAndGenerators) {
  const struct {
    const char* body;
    uint32_t stateBits;
    int rgbGen, alphaGen;
  } cases[] = {
      {"", GLS_DEPTHMASK_TRUE, CGEN_IDENTITY, AGEN_SKIP},
      {"blendfunc GL_ONE GL_ZERO", GLS_DEPTHMASK_TRUE, CGEN_IDENTITY_LIGHTING, AGEN_IDENTITY},
      {"blendfunc add", 0x22, CGEN_IDENTITY_LIGHTING, AGEN_IDENTITY},
      {"blendfunc filter", 0x13, CGEN_IDENTITY, AGEN_SKIP},
      {"blendfunc blend", 0x65, CGEN_IDENTITY_LIGHTING, AGEN_IDENTITY},
      {"depthwrite\nblendfunc blend", 0x165, CGEN_IDENTITY_LIGHTING, AGEN_IDENTITY},
      {"blendfunc blend\ndepthwrite", 0x165, CGEN_IDENTITY_LIGHTING, AGEN_IDENTITY},
      {"blendfunc GL_DST_COLOR GL_ONE_MINUS_SRC_COLOR", 0x43, CGEN_IDENTITY, AGEN_SKIP},
      {"blendfunc GL_ZERO GL_SRC_COLOR\nrgbGen wave sin 0 1 0 1", 0x31, CGEN_WAVEFORM, AGEN_IDENTITY},
      {"alphaFunc GE128\ndepthfunc equal", GLS_ATEST_GE_80 | GLS_DEPTHFUNC_EQUAL | GLS_DEPTHMASK_TRUE, CGEN_IDENTITY,
       AGEN_SKIP},
      {"alphaFunc GE192\ndepthfunc disable", GLS_ATEST_GE_C0 | GLS_DEPTHTEST_DISABLE | GLS_DEPTHMASK_TRUE,
       CGEN_IDENTITY, AGEN_SKIP},
      {"rgbGen vertex", GLS_DEPTHMASK_TRUE, CGEN_VERTEX, AGEN_VERTEX},
      {"alphaGen identity\nrgbGen vertex", GLS_DEPTHMASK_TRUE, CGEN_VERTEX, AGEN_IDENTITY},
      {"rgbGen lightingDiffuse", GLS_DEPTHMASK_TRUE, CGEN_LIGHTING_DIFFUSE, AGEN_SKIP},
      {"rgbGen entity\nalphaGen oneMinusEntity", GLS_DEPTHMASK_TRUE, CGEN_ENTITY, AGEN_ONE_MINUS_ENTITY},
      {"rgbGen exactVertex\nalphaGen lightingSpecular", GLS_DEPTHMASK_TRUE, CGEN_EXACT_VERTEX, AGEN_LIGHTING_SPECULAR},
  };
  for (const auto& c : cases) {
    ParseStageBody(c.body);
    // Stops at a row that gave no stage, because the checks on stages[0] below would then say
    // nothing about the script.
    ASSERT_EQ(shader.numStages, 1) << c.body;
    EXPECT_FALSE(shader.defaulted) << c.body;
    EXPECT_EQ(stages[0].stateBits, c.stateBits) << c.body;
    EXPECT_EQ(stages[0].rgbGen, c.rgbGen) << c.body;
    // With no alphaGen in the script, the value follows the colour generator: identity and diffuse
    // lighting give skip, a waveform gives identity, and vertex gives vertex. An alphaGen written
    // before rgbGen vertex is kept, as the identity row shows.
    EXPECT_EQ(stages[0].alphaGen, c.alphaGen) << c.body;
  }
  // The loop never resets the printed text, so this one check covers the whole table.
  EXPECT_EQ(Warnings(), "");
  // This message goes to print level 3 and so does not show up in Warnings(). The exact match
  // proves that a single row caused it, and that row still keeps its diffuse generator without
  // defaulting the shader.
  EXPECT_EQ(fakeri::Printed(3), "ERROR: rgbGen lightingDiffuse used on a misc_model! in shader 'test'\n");
}

// These mistakes cost only the setting they appear in: the stage survives and the shader is not
// defaulted. In the first row the unknown source becomes GL_ONE, 2 in the low four bits, beside
// the valid GL_SRC_COLOR, 3 in the high four. That makes 0x32, without a depth write because the
// stage now blends.
TEST_F(ShaderParseTest, BadValuesWarnAndGoOn) {
  const struct {
    const char* body;
    const char* warning;
    uint32_t stateBits;
  } cases[] = {
      {"blendfunc GL_FOO GL_SRC_COLOR", "WARNING: unknown blend mode 'GL_FOO' in shader 'test', substituting GL_ONE\n",
       0x32},
      {"blendfunc", "WARNING: missing parm for blendFunc in shader 'test'\n", GLS_DEPTHMASK_TRUE},
      {"blendfunc GL_ONE", "WARNING: missing parm for blendFunc in shader 'test'\n",
       GLS_SRCBLEND_ONE | GLS_DEPTHMASK_TRUE},  // the source is kept, the depth write too
      {"alphaFunc GT1", "WARNING: invalid alphaFunc name 'GT1' in shader 'test'\n", GLS_DEPTHMASK_TRUE},
      {"depthfunc never", "WARNING: unknown depthfunc 'never' in shader 'test'\n", GLS_DEPTHMASK_TRUE},
      {"rgbGen wave wobble 1 2 3 4", "WARNING: invalid genfunc name 'wobble' in shader 'test'\n", GLS_DEPTHMASK_TRUE},
      {"rgbGen wave sin 1 2", "WARNING: missing waveform parm in shader 'test'\n", GLS_DEPTHMASK_TRUE},
      {"rgbGen", "WARNING: missing parameters for rgbGen in shader 'test'\n", GLS_DEPTHMASK_TRUE},
      {"alphaGen sideways", "WARNING: unknown alphaGen parameter 'sideways' in shader 'test'\n", GLS_DEPTHMASK_TRUE},
      {"alphaGen portal", "WARNING: missing range parameter for alphaGen portal in shader 'test', defaulting to 256\n",
       GLS_DEPTHMASK_TRUE},
      {"tcGen sphere", "WARNING: unknown texgen parm in shader 'test'\n", GLS_DEPTHMASK_TRUE},
      {"tcGen", "WARNING: missing texgen parm in shader 'test'\n", GLS_DEPTHMASK_TRUE},
      {"tcMod wobble", "WARNING: unknown tcMod 'wobble' in shader 'test'\n", GLS_DEPTHMASK_TRUE},
      {"tcMod turb", "WARNING: missing tcMod turb parms in shader 'test'\n", GLS_DEPTHMASK_TRUE},
      {"tcMod turb 1 2", "WARNING: missing tcMod turb in shader 'test'\n", GLS_DEPTHMASK_TRUE},
      {"tcMod scroll 1", "WARNING: missing scale scroll parms in shader 'test'\n", GLS_DEPTHMASK_TRUE},
      {"tcMod rotate", "WARNING: missing tcMod rotate parms in shader 'test'\n", GLS_DEPTHMASK_TRUE},
      {"tcMod transform 1 0 0 1 0", "WARNING: missing transform parms in shader 'test'\n", GLS_DEPTHMASK_TRUE},
  };
  for (const auto& c : cases) {
    // Each row compares the full warning text, so messages from the row before must be gone.
    fakeri::Reset();
    ParseStageBody(c.body);
    EXPECT_FALSE(shader.defaulted) << c.body;
    EXPECT_EQ(Warnings(), c.warning) << c.body;
    EXPECT_EQ(stages[0].stateBits, c.stateBits) << c.body;
  }
  // A modifier whose kind fails stays in the list as kind none.
  ParseStageBody("tcMod turb 1 2");
  // The entry is counted before its parameters prove valid, so code that walks the list has to
  // accept TMOD_NONE.
  EXPECT_EQ(stages[0].bundle[0].numTexMods, 1);
  EXPECT_EQ(stages[0].bundle[0].texMods[0].type, TMOD_NONE);
  ParseStageBody("alphaGen portal 512");
  // The range is stored on the shader while the generator is stored on the stage. Without a number
  // it would be 256, as the warning in the table above says.
  EXPECT_EQ(shader.portalRange, 512);
  EXPECT_EQ(stages[0].alphaGen, AGEN_PORTAL);
}

// In contrast to bad values, these errors give up the whole block. Reading ends at the first one,
// so a row expects at most one warning.
TEST_F(ShaderParseTest, BlockErrorsDefaultTheShader) {
  // Nine stages are one more than the limit of 8, so the first eight are counted and the ninth
  // fails.
  std::string nine = "{\n";
  for (int i = 0; i < 9; i++) nine += "{\nmap textures/a\n}\n";
  nine += "}\n";
  const struct {
    std::string block;
    const char* warning;
    // Counts the stages that were completed before the error. A script that lacks only the
    // shader's closing brace has 1, while one that ends inside its stage has 0.
    int stages;
  } cases[] = {
      {"map textures/a\n}\n", "WARNING: expecting '{', found 'map' instead in shader 'test'\n", 0},
      {"{\n{\nmap textures/a\n}\n", "WARNING: no concluding '}' in shader test\n", 1},
      {"{\n{\nmap textures/a\n", "WARNING: no matching '}' found\n", 0},
      {"{\nshimmer 4\n}\n", "WARNING: unknown general shader parameter 'shimmer' in 'test'\n", 0},
      {"{\n{\nmap textures/a\nsparkle\n}\n}\n", "WARNING: unknown parameter 'sparkle' in shader 'test'\n", 0},
      {"{\n{\nmap missing/x\n}\n}\n", "WARNING: R_FindImageFile could not find 'missing/x' in shader 'test'\n", 0},
      {"{\n{\nmap\n}\n}\n", "WARNING: missing parameter for 'map' keyword in shader 'test'\n", 0},
      {"{\n{\nclampmap\n}\n}\n", "WARNING: missing parameter for 'clampmap' keyword in shader 'test'\n", 0},
      {"{\n{\nanimMap\n}\n}\n", "WARNING: missing parameter for 'animMap' keyword in shader 'test'\n", 0},
      {"{\n{\nclampanimMap\n}\n}\n", "WARNING: missing parameter for 'clampanimMap' keyword in shader 'test'\n", 0},
      {"{\n{\nalphaFunc\n}\n}\n", "WARNING: missing parameter for 'alphaFunc' keyword in shader 'test'\n", 0},
      {"{\n{\nvideoMap\n}\n}\n", "WARNING: missing parameter for 'videoMap' keyword in shader 'test'\n", 0},
      {nine, "WARNING: too many stages in shader test (max is 8)\n", 8},
      {"{\nsurfaceParm nodraw\n}\n", "", 0},  // nothing to draw and not a fog: defaulted quietly
      {"{\nfogParms 1 2 3 ) 4\n}\n", "WARNING: missing parenthesis in shader 'test'\n", 0},
      {"{\nfogParms ( 1 2\n}\n", "WARNING: missing vector element in shader 'test'\n", 0},
  };
  for (const auto& c : cases) {
    fakeri::Reset();
    Parse(c.block);
    EXPECT_TRUE(shader.defaulted) << c.block;
    EXPECT_EQ(Warnings(), c.warning) << c.block;
    EXPECT_EQ(shader.numStages, c.stages) << c.block;
  }
}

TEST_F(ShaderParseTest, GeneralKeywords) {
  Parse(
      "{\nsurfaceParm nonsolid\nsurfaceParm water\nsurfaceParm nodraw\nsurfaceParm nosuch\nmaterial glass\n"
      "cull twosided\nsort seeThrough\nnomipmaps\npolygonOffset\nentityMergable\nnoTC\nyer_editorimage x y\n"
      "z3map_lightmapscale 2\ntesssize 64\nlight 1\nsurfacelight 300\nlightColor 1 1 1\n{\nmap textures/a\n}\n}\n");
  // The unknown surfaceParm nosuch is passed over: it neither defaults the shader nor, as the
  // check below shows, prints a warning.
  EXPECT_FALSE(shader.defaulted);
  EXPECT_TRUE(shader.fromScript);
  EXPECT_EQ(shader.contentFlags, 0x8004);
  EXPECT_EQ(shader.surfaceFlags, 0x200000 | 10);
  EXPECT_EQ(shader.cullMode, 2);
  EXPECT_EQ(shader.sort, 5);
  // The script has only nomipmaps, which is expected to set noPicMip as well.
  EXPECT_TRUE(shader.noMipMaps && shader.noPicMip && shader.polygonOffset && shader.entityMergable && shader.noTC);
  // Keywords such as yer_editorimage, tesssize and surfacelight must be skipped together with
  // their arguments. An argument left behind would be read as the next general keyword and give an
  // unknown parameter warning.
  EXPECT_EQ(Warnings(), "");

  // A sort of 0 means that the script named none. Parsing leaves it so, because a default sort is
  // chosen later by R_FinishShaderStages, which Parse does not call. In the same way a cull of 0
  // means no cull line.
  const struct {
    const char* line;
    float sort;
    int cull;
  } sorts[] = {
      {"sort nearest", 21, 0}, {"sort 7.5", 7.5f, 0}, {"portal", 1, 0}, {"cull back", 0, 1}, {"sort Banner\ncull disable", 6, 2},
  };
  for (const auto& s : sorts) {
    Parse(std::string("{\n") + s.line + "\n{\nmap textures/a\n}\n}\n");
    EXPECT_EQ(shader.sort, s.sort) << s.line;
    EXPECT_EQ(shader.cullMode, s.cull) << s.line;
  }
  // The bare sort must stop at the end of its line. If it took the brace on the next line as its
  // value, the stage behind it would be misread.
  Parse("{\ncull sideways\nsort\n{\nmap textures/a\n}\n}\n");
  // Nothing was reset since the start of the test, so the exact match also proves that the sort
  // table printed no warnings.
  EXPECT_EQ(Warnings(),
            "WARNING: invalid cull parm 'sideways' in shader 'test'\nWARNING: missing sort parameter in shader 'test'\n");

  // The last two sun numbers are an angle of 90 and an elevation of 30 degrees. The direction is x
  // = cos 90 * cos 30 = 0, y = sin 90 * cos 30 = 0.866 and z = sin 30 = 0.5. The words extra and
  // trailing check that the rest of each line is skipped.
  Parse("{\nsun 1 0.5 0.2 120 90 30 extra\nsurfaceParm fog\nfogParms ( 0.5 0.25 1 ) 300 trailing\n}\n");
  EXPECT_NEAR(tr.sunDir[0], 0, 1e-6f);
  EXPECT_NEAR(tr.sunDir[1], std::cos(30 * M_PI / 180), 1e-6f);
  EXPECT_NEAR(tr.sunDir[2], 0.5f, 1e-6f);
  ASSERT_NE(shader.fogParms, nullptr);
  EXPECT_EQ(shader.fogParms->color[1], 0.25f);
  EXPECT_EQ(shader.fogParms->depthForOpaque, 300);
  EXPECT_TRUE(shader.fromScript);  // a fog volume needs no stages
  EXPECT_FALSE(shader.defaulted);

  // A bare hit keyword ends the block there; what follows is never read.
  fakeri::Reset();
  // The word shimmer would default the shader if it were read, and the second map would raise the
  // stage count to 2, so the checks below catch either.
  Parse("{\n{\nmap textures/a\n}\nhitLocation\nshimmer\n{\nmap textures/b\n}\n}\n");
  EXPECT_EQ(shader.numStages, 1);
  EXPECT_FALSE(shader.defaulted);
  EXPECT_EQ(Warnings(), "");
}

TEST_F(ShaderParseTest, SkyParms) {
  Parse("{\nskyparms env/space 0 -\n}\n");
  ASSERT_NE(shader.sky, nullptr);
  // A cloud height of 0 in the script is replaced by 512, while the 64 further down is kept as
  // written.
  EXPECT_EQ(shader.sky->cloudHeight, 512);
  // The order matters: a side's index in outerbox is its position in this list of suffixes.
  const char* const sides[6] = {"env/space_rt", "env/space_lf", "env/space_bk", "env/space_ft", "env/space_up", "env/space_dn"};
  for (int i = 0; i < 6; i++) EXPECT_STREQ(shader.sky->outerbox[i]->name, sides[i]);
  EXPECT_TRUE(shader.fromScript);
  EXPECT_EQ(Warnings(), "");

  Parse("{\nskyparms missingbox 64 env/inner\n}\n");
  // A side that cannot be found gets the default image without a warning of its own; the only text
  // expected is the one about the inner box, which has no line end.
  for (int i = 0; i < 6; i++) EXPECT_EQ(shader.sky->outerbox[i], tr.defaultImage);
  EXPECT_EQ(shader.sky->cloudHeight, 64);
  EXPECT_EQ(Warnings(), "WARNING: in shader 'test' 'skyParms', innerbox is not supported!");

  fakeri::Reset();
  Parse("{\nskyparms - \n}\n");
  EXPECT_EQ(Warnings(), "WARNING: 'skyParms' missing cloudheight in shader 'test'\n");
  // A dash means no outer box, so the pointer stays null instead of becoming the default image.
  // The sky record exists even though the line broke off before the cloud height.
  EXPECT_EQ(shader.sky->outerbox[0], nullptr);
}

// A deform that fails still takes its slot, with kind DEFORM_NONE, so numDeforms is 1 in every
// row. For text, a missing digit or one out of range such as 9 falls back to DEFORM_TEXT0, while 3
// is added to it.
TEST_F(ShaderParseTest, Deforms) {
  const struct {
    const char* line;
    int kind;
    const char* warning;
  } cases[] = {
      {"deformVertexes text", DEFORM_TEXT0, ""},
      {"deformVertexes text9", DEFORM_TEXT0, ""},
      {"deformVertexes text3", DEFORM_TEXT0 + 3, ""},
      {"deform autosprite2", DEFORM_AUTOSPRITE2, ""},
      {"deformVertexes projectionShadow", DEFORM_PROJECTION_SHADOW, ""},
      {"deformVertexes bulge 1 2 3", DEFORM_BULGE, ""},
      {"deformVertexes bulge 1 2", DEFORM_NONE, "WARNING: missing deformVertexes bulge parm in shader 'test'\n"},
      {"deformVertexes normal 0.5", DEFORM_NONE, "WARNING: missing deformVertexes parm in shader 'test'\n"},
      {"deformVertexes move 1 2", DEFORM_NONE, "WARNING: missing deformVertexes parm in shader 'test'\n"},
      {"deformVertexes wave", DEFORM_NONE, "WARNING: missing deformVertexes parm in shader 'test'\n"},
      {"deformVertexes wave 0 sin 0 1 0 1", DEFORM_WAVE,
       "WARNING: illegal div value of 0 in deformVertexes command for shader 'test'\n"},
      {"deformVertexes wobble", DEFORM_NONE, "WARNING: unknown deformVertexes subtype 'wobble' found in shader 'test'\n"},
  };
  for (const auto& c : cases) {
    fakeri::Reset();
    Parse(std::string("{\n") + c.line + "\n{\nmap textures/a\n}\n}\n");
    ASSERT_EQ(shader.numDeforms, 1) << c.line;
    EXPECT_EQ(shader.deforms[0]->deformation, c.kind) << c.line;
    EXPECT_EQ(Warnings(), c.warning) << c.line;
  }
  Parse("{\ndeformVertexes wave 0 sin 0 1 0 1\n{\nmap textures/a\n}\n}\n");
  // The spread is the inverse of the script's divisor, so 4 gives 0.25 below. A divisor of 0
  // cannot be inverted and gives the fixed value 100, with the wave kept.
  EXPECT_EQ(shader.deforms[0]->deformationSpread, 100);
  Parse("{\ndeformVertexes wave 4 triangle 1 2 3 5\ndeformVertexes move 1 2 3 square 0 4 0 2\n{\nmap textures/a\n}\n}\n");
  EXPECT_EQ(shader.deforms[0]->deformationSpread, 0.25f);
  const waveForm_t& w = shader.deforms[0]->deformationWave;
  EXPECT_EQ(w.func, GF_TRIANGLE);
  EXPECT_EQ(w.base, 1);
  EXPECT_EQ(w.amplitude, 2);
  EXPECT_EQ(w.phase, 3);
  EXPECT_EQ(w.frequency, 5);
  // For move, the first three numbers are the vector and the waveform starts after them, which is
  // why square is the fourth word.
  EXPECT_EQ(shader.deforms[1]->moveVector[2], 3);
  EXPECT_EQ(shader.deforms[1]->deformationWave.func, GF_SQUARE);

  // A fourth deform warns and the words behind its sub-keyword are read as general keywords.
  fakeri::Reset();
  Parse("{\ndeform autosprite\ndeform autosprite\ndeform autosprite\ndeformVertexes wave 4 sin 0 1 0 1\n}\n");
  // The extra deform must not raise the count past the three slots. Reading then ends at the stray
  // 4, so sin and the numbers after it are not reported.
  EXPECT_EQ(shader.numDeforms, 3);
  EXPECT_TRUE(shader.defaulted);
  EXPECT_EQ(Warnings(), "WARNING: MAX_SHADER_DEFORMS in 'test'\nWARNING: unknown general shader parameter '4' in 'test'\n");
}

// The expected bytes follow from scaling by 255, truncating to a 32-bit integer that saturates,
// and keeping the low byte. So 2 gives 510, or 0x1FE, and ends as 254, not 255, and -1 gives -255
// and ends as 1. Huge values saturate first: the largest integer ends in 255 and the smallest in
// 0.
TEST_F(ShaderParseTest, ConstColoursConvertThroughASaturatingStep) {
  const struct {
    float value;
    byte expect;
  } cases[] = {
      {1, 255}, {0.5f, 127}, {0, 0}, {2, 254}, {-1, 1}, {1e30f, 255}, {-1e30f, 0}, {INFINITY, 255}, {NAN, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(R_ConstColorByte(c.value), c.expect) << c.value;
  // Colour and alpha share one array: rgbGen const fills bytes 0 to 2 from a bracketed vector, and
  // alphaGen const fills byte 3 from a bare number.
  ParseStageBody("rgbGen const ( 1 0.5 1e30 )\nalphaGen const 2");
  EXPECT_EQ(stages[0].rgbGen, CGEN_CONST);
  EXPECT_EQ(stages[0].alphaGen, AGEN_CONST);
  EXPECT_EQ(stages[0].constColor[0], 255);
  EXPECT_EQ(stages[0].constColor[1], 127);
  EXPECT_EQ(stages[0].constColor[2], 255);
  EXPECT_EQ(stages[0].constColor[3], 254);
}

TEST_F(ShaderParseTest, TextureModifiersAndGenerators) {
  // Four modifiers fill the list exactly, and they keep the order of the script.
  ParseStageBody(
      "tcMod scroll 1 -2\ntcMod transform 1 2 3 4 5 6\ntcMod stretch sawtooth 0.5 1 0 2\ntcMod rotate 90\n"
      "tcGen vector ( 1 0 0 ) ( 0 0.5 0 )");
  const textureBundle_t& b = stages[0].bundle[0];
  ASSERT_EQ(b.numTexMods, 4);
  EXPECT_EQ(b.texMods[0].type, TMOD_SCROLL);
  EXPECT_EQ(b.texMods[0].translate[1], -2);
  EXPECT_EQ(b.texMods[1].type, TMOD_TRANSFORM);
  // The six transform numbers are read as the matrix row by row, 1 2 then 3 4, followed by the
  // translation 5 6.
  EXPECT_EQ(b.texMods[1].matrix[0][1], 2);
  EXPECT_EQ(b.texMods[1].matrix[1][0], 3);
  EXPECT_EQ(b.texMods[1].translate[1], 6);
  EXPECT_EQ(b.texMods[2].type, TMOD_STRETCH);
  EXPECT_EQ(b.texMods[2].wave.func, GF_SAWTOOTH);
  EXPECT_EQ(b.texMods[2].wave.frequency, 2);
  EXPECT_EQ(b.texMods[3].type, TMOD_ROTATE);
  // A rotation has no field of its own here: its speed is kept in translate[0].
  EXPECT_EQ(b.texMods[3].translate[0], 90);
  EXPECT_EQ(b.tcGen, TCGEN_VECTOR);
  EXPECT_EQ(b.tcGenVectors[1][1], 0.5f);

  // Unlike stretch, turb takes four bare numbers with no function name, so the wave's function
  // stays GF_NONE and the last number, 3, is the frequency.
  ParseStageBody("tcMod turb 0 1 2 3\ntcMod scale 2 3\ntcMod entityTranslate\ntcGen environment");
  EXPECT_EQ(stages[0].bundle[0].texMods[0].type, TMOD_TURBULENT);
  EXPECT_EQ(stages[0].bundle[0].texMods[0].wave.func, GF_NONE);
  EXPECT_EQ(stages[0].bundle[0].texMods[0].wave.frequency, 3);
  EXPECT_EQ(stages[0].bundle[0].texMods[1].type, TMOD_SCALE);
  EXPECT_EQ(stages[0].bundle[0].texMods[2].type, TMOD_ENTITY_TRANSLATE);
  EXPECT_EQ(stages[0].bundle[0].tcGen, TCGEN_ENVIRONMENT_MAPPED);

  // A fifth modifier drops the shader, and the parse session is closed on the way out.
  try {
    ParseStageBody("tcMod scale 1 1\ntcMod scale 1 1\ntcMod scale 1 1\ntcMod scale 1 1\ntcMod scale 1 1");
    // Reached only if the parse returns normally, so a missing error fails the test instead of
    // passing unnoticed.
    ADD_FAILURE() << "no error";
  } catch (const RefError& e) {
    EXPECT_EQ(e.level, ERR_DROP);
    EXPECT_EQ(e.message, "ERROR: too many tcMod stages in shader 'test'\n");
  }
  // The exception left Parse before its own session check, so the check is repeated here.
  EXPECT_EQ(parseDataCount, -1);
}

TEST_F(ShaderParseTest, AnOverLongGatheredLineStopsAtTheBufferWithAWarning) {
  std::string line = "tcMod scroll 0.5 2";
  // Adds 300 times six characters, 1800 in all, to run past the buffer. The valid parameters come
  // first, so they are still in the part that is kept.
  for (int i = 0; i < 300; i++) line += " 12345";
  ParseStageBody(line + "\nglow");
  EXPECT_FALSE(shader.defaulted);
  EXPECT_EQ(Warnings(), "WARNING: 'tcMod' line too long in shader 'test', the rest of it is ignored\n");
  EXPECT_EQ(stages[0].bundle[0].texMods[0].type, TMOD_SCROLL);
  EXPECT_EQ(stages[0].bundle[0].texMods[0].translate[0], 0.5f);
  EXPECT_TRUE(stages[0].glow);  // the next line is read as usual
  EXPECT_TRUE(shader.hasGlow);

  fakeri::Reset();
  std::string sprites = "surfaceSprites vertical 16 32 100 500";
  for (int i = 0; i < 300; i++) sprites += " 12345";
  ParseStageBody(sprites);
  EXPECT_EQ(Warnings(), "WARNING: 'surfaceSprites' line too long in shader 'test', the rest of it is ignored\n");
  // The cut line is still parsed: its first five words form a complete sprite definition, and the
  // numbers behind them do not matter.
  ASSERT_NE(stages[0].surfaceSprite, nullptr);
  EXPECT_EQ(stages[0].surfaceSprite->fadeDist, 500);
}

TEST_F(ShaderParseTest, MapsAnimationsAndLightmaps) {
  std::string names;
  for (int i = 0; i < 40; i++) names += " anim/f" + std::to_string(i);
  Parse("{\n{\noneshotanimMap 2.5" + names + "\n}\n}\n");
  const textureBundle_t& b = stages[0].bundle[0];
  // Of the 40 frames the first 32 are kept in script order, so the last slot holds f31.
  EXPECT_EQ(b.numImageAnimations, 32);
  EXPECT_STREQ(b.image[31]->name, "anim/f31");
  EXPECT_EQ(b.imageAnimationSpeed, 2.5f);
  EXPECT_TRUE(b.oneShotAnimMap);

  Parse("{\n{\nanimMap 1 anim/a missing/b\n}\n}\n");
  // One missing frame is enough to default the shader, even though the frame before it was found.
  EXPECT_TRUE(shader.defaulted);

  image_t lightmap = {};
  // Only slot 2 is filled by this test. The table below expects the white image for a negative
  // index, for slot 3 and for 300. The pointer refers to a local variable, so it is valid only
  // until this test ends.
  tr.lightmapImages[2] = &lightmap;
  const struct {
    int index;
    image_t* image;
  } lightmaps[] = {{2, &lightmap}, {-3, tr.whiteImage}, {3, tr.whiteImage}, {300, tr.whiteImage}};
  for (const auto& c : lightmaps) {
    const int set[4] = {c.index, c.index, c.index, c.index};
    Parse("{\n{\nmap $lightmap\n}\n{\nmap $whiteimage\n}\n}\n", set);
    EXPECT_EQ(stages[0].bundle[0].image[0], c.image) << c.index;
    // The flag stays set even when the white image stands in, so later steps still treat the stage
    // as a lightmap stage.
    EXPECT_TRUE(stages[0].bundle[0].isLightmap);
    EXPECT_EQ(stages[1].bundle[0].image[0], tr.whiteImage);
  }
}

TEST_F(ShaderParseTest, SurfaceSprites) {
  // The fade distance of 20 is below the minimum of 32, and the stage is left with no sprite
  // record at all.
  ParseStageBody("surfaceSprites vertical 16 32 100 20");
  EXPECT_EQ(stages[0].surfaceSprite, nullptr);
  EXPECT_EQ(Warnings(), "WARNING: invalid fadedist (20.000000 < 32) in shader 'test'\n");

  // Each row breaks one thing only. The fade distance of 40 is above the minimum, so that check
  // cannot hide the one being tested.
  const struct {
    const char* line;
    const char* warning;
  } invalid[] = {
      {"surfaceSprites upright 1 1 1 40", "WARNING: invalid type in shader 'test'\n"},
      {"surfaceSprites vertical 0 1 1 40", "WARNING: invalid width in shader 'test'\n"},
      {"surfaceSprites vertical 1 -1 1 40", "WARNING: invalid height in shader 'test'\n"},
      {"surfaceSprites vertical 1 1 0 40", "WARNING: invalid density in shader 'test'\n"},
      {"surfaceSprites vertical 1 1 1", "WARNING: missing surfaceSprites params in shader 'test'\n"},
  };
  for (const auto& c : invalid) {
    fakeri::Reset();
    ParseStageBody(c.line);
    EXPECT_EQ(Warnings(), c.warning) << c.line;
    EXPECT_EQ(stages[0].surfaceSprite, nullptr) << c.line;
  }

  fakeri::Reset();
  // Mixes good and bad optional parameters to show that a bad one is refused alone. A fade maximum
  // of 400 is not above the fade distance of 500 and is refused, then 900 is taken. In ssVariance
  // the width 2 is kept although the height -1 is refused.
  ParseStageBody(
      "surfaceSprites effect 16 32 100 500\nssFademax 400\nssFademax 900\nssVariance 2 -1\nssWind 3\nssFaceup\n"
      "ssHangdown\nssFXAlphaRange 0.2 0.8\nssFXDuration 0\nssFXGrow 1 2\nssVertskew 0.5\nssFXWeather\nssSparkle");
  const surfaceSprite_t* ss = stages[0].surfaceSprite;
  ASSERT_NE(ss, nullptr);
  // The line says effect; it is ssFXWeather that turns the type into the weather one.
  EXPECT_EQ(ss->surfSpriteType, SURFSPRITE_WEATHERFX);
  EXPECT_EQ(ss->width, 16);
  EXPECT_EQ(ss->density, 100);
  EXPECT_EQ(ss->fadeMax, 900);
  EXPECT_EQ(ss->varianceWidth, 2);
  EXPECT_EQ(ss->varianceHeight, 0);
  EXPECT_EQ(ss->wind, 3);
  // No idle wind is given, so it takes the value of ssWind.
  EXPECT_EQ(ss->windIdle, 3);
  // The later facing wins, with a warning, so swapping ssFaceup and ssHangdown in the script would
  // change the result.
  EXPECT_EQ(ss->facing, SURFSPRITE_FACING_DOWN);
  EXPECT_EQ(ss->fxAlphaStart, 0.2f);
  EXPECT_EQ(ss->fxAlphaEnd, 0.8f);
  // The duration of 0 is refused and the default of 1000 stays.
  EXPECT_EQ(ss->fxDuration, 1000);
  EXPECT_EQ(ss->fxGrowHeight, 2);
  EXPECT_EQ(ss->vertSkew, 0.5f);
  // The warnings appear in script order, one for each refused or overriding parameter, and the
  // parser goes on after each of them.
  EXPECT_EQ(Warnings(),
            "WARNING: invalid surfacesprite fademax (400.00 <= fadeDist(500.00)) in shader 'test'\n"
            "WARNING: invalid surfacesprite variance height in shader 'test'\n"
            "WARNING: Hangdown facing overrides previous facing in shader 'test'\n"
            "WARNING: invalid surfacesprite duration in shader 'test'\n"
            "WARNING: invalid optional surfacesprite param 'ssSparkle' in shader 'test'\n");

  fakeri::Reset();
  ParseStageBody("surfaceSprites vertical 16 32 100 40\nssFXWeather");
  // Without ssFademax the maximum is derived from the fade distance: 40 * 1.33 = 53.2. The factor
  // has to be a float constant here, because the comparison is exact.
  EXPECT_EQ(stages[0].surfaceSprite->fadeMax, 40 * 1.33f);
  EXPECT_EQ(stages[0].surfaceSprite->fxAlphaStart, 1);
  EXPECT_EQ(Warnings(), "WARNING: weather applied to non-effect surfacesprite in shader 'test'\n");
}

}  // namespace
