// Tests of the GL extension probe over fake extension strings and a fake entry-point
// lookup: each extension's branches, the variables it publishes and the glow decision.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/core.h"
#include "platform/glimp.h"
#include "support/console_state.h"
#include "support/expect_fatal.h"

namespace {

// The fake GL: every name in fakeProcs resolves, the limits are what the test says.
std::set<std::string> fakeProcs;
// The limits the two fake getters report. A test sets them before calling Probe, because the probe
// reads them during that call.
int fakeUnits;
float fakeMaxAniso;
// Counts integer and float limit queries together, so a test can show that a probe made none.
int fakeLimitReads;

// Known names all resolve to the address of one static char. That is enough for null checks, but
// the published pointers must not be called.
void* FakeGetProc(const char* name) {
  static char anchor;
  return fakeProcs.count(name) ? &anchor : nullptr;
}

// Any limit other than the texture unit count comes back as -1, so asking for the wrong enum shows
// up as a wrong value in glConfig.
int FakeGetInteger(GLenum name) {
  fakeLimitReads++;
  return name == GL_MAX_TEXTURE_UNITS_ARB ? fakeUnits : -1;
}

float FakeGetFloat(GLenum name) {
  fakeLimitReads++;
  return name == GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT ? fakeMaxAniso : -1.0f;
}

// Kept const as the master list. SetUp copies it into fakeProcs, and tests erase names from that
// copy to simulate a driver that lacks an entry point.
const std::set<std::string> kAllProcs = {
    "glMultiTexCoord2fARB", "glActiveTextureARB",  "glClientActiveTextureARB",
    "glLockArraysEXT",      "glUnlockArraysEXT",   "glProgramStringARB",
    "glBindProgramARB",     "glDeleteProgramsARB", "glGenProgramsARB",
    "glProgramEnvParameter4fARB"};

// What Mesa's software renderer offers of the probed names, among others.
const char* kFullExtensions =
    "GL_ARB_multitexture GL_ARB_texture_compression GL_EXT_texture_compression_s3tc "
    "GL_EXT_texture_env_add GL_EXT_texture_filter_anisotropic GL_EXT_texture_edge_clamp "
    "GL_EXT_compiled_vertex_array GL_ARB_vertex_program GL_ARB_fragment_program "
    "GL_NV_texture_rectangle";

// Fixture that gives each test a full set of entry points, generous limits and all the extension
// cvars switched on. A test then takes away or changes one thing, calls Probe, and checks the
// printed text together with the globals the probe wrote.
class ExtensionProbe : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetConsoleState();
    fakeProcs = kAllProcs;
    fakeUnits = 8;
    fakeMaxAniso = 16.0f;
    fakeLimitReads = 0;
    // Zeroed once per test, not per probe. A second Probe in the same test starts from what the
    // first one left, and several tests rely on that to see whether a value is reset or kept.
    glConfig = glconfig_t{};
    // The renderer's defaults for what the probe reads.
    Cvar_Set("r_allowExtensions", "1");
    Cvar_Set("r_ext_compress_textures", "1");
    Cvar_Set("r_ext_texture_env_add", "1");
    Cvar_Set("r_ext_texture_filter_anisotropic", "16");
    Cvar_Set("r_ext_multitexture", "1");
    Cvar_Set("r_ext_compiled_vertex_array", "1");
    Cvar_Set("r_DynamicGlow", "1");
  }
  // The entry points are globals that would otherwise still hold the fake address when the next
  // test starts.
  void TearDown() override { GLimp_ClearEntryPoints(); }

  // Returns what the probe printed; its other results are left in glConfig, the entry point
  // variables, the cvars and g_bDynamicGlowSupported. It may be called repeatedly in one test.
  std::string Probe(const char* extensions) {
    glProbeSource_t gl{extensions, FakeGetProc, FakeGetInteger, FakeGetFloat};
    return CapturePrints([&] { GLimp_ProbeExtensions(gl); });
  }
};

// Matches anywhere in the output, so it proves neither order nor count. Ending the searched text
// with a newline pins the end of the printed line.
bool Printed(const std::string& out, const char* line) {
  return out.find(line) != std::string::npos;
}

TEST_F(ExtensionProbe, FullSetPrintsEveryStepInOrderAndSupportsGlow) {
  std::string out = Probe(kFullExtensions);
  // Comparing the whole text also pins what is silent: the vertex and fragment programs load
  // without printing a line.
  EXPECT_EQ(out,
            "Initializing OpenGL extensions\n"
            "...using GL_EXT_texture_compression_s3tc\n"
            "...using GL_EXT_texture_env_add\n"
            "...GL_EXT_texture_filter_anisotropic available\n"
            "...using GL_EXT_texture_filter_anisotropic\n"
            "...Using GL_EXT_texture_edge_clamp\n"
            "...using GL_ARB_multitexture\n"
            "...using GL_EXT_compiled_vertex_array\n");
  EXPECT_EQ(glConfig.textureCompression, TC_S3TC_DXT);
  EXPECT_EQ(glConfig.textureEnvAddAvailable, 1);
  EXPECT_EQ(glConfig.clampToEdgeAvailable, 1);
  EXPECT_EQ(glConfig.maxActiveTextures, 8);
  EXPECT_FLOAT_EQ(glConfig.maxTextureFilterAnisotropy, 16.0f);
  EXPECT_NE(yglActiveTextureARB, nullptr);
  EXPECT_NE(yglLockArraysEXT, nullptr);
  EXPECT_NE(yglGenProgramsARB, nullptr);
  EXPECT_EQ(yglCombinerParameteriNV, nullptr);  // never loaded here
  EXPECT_TRUE(g_bDynamicGlowSupported);
  EXPECT_STREQ(Cvar_VariableString("r_DynamicGlow"), "1");
}

TEST_F(ExtensionProbe, TextureCompressionMethods) {
  // One row is an extension string, the value of r_ext_compress_textures, and the method and
  // message expected from them.
  struct Case {
    const char* extensions;
    const char* wanted;
    int method;
    const char* message;
  } cases[] = {
      {"GL_ARB_texture_compression GL_EXT_texture_compression_s3tc", "1", TC_S3TC_DXT,
       "...using GL_EXT_texture_compression_s3tc\n"},
      {"GL_ARB_texture_compression GL_EXT_texture_compression_s3tc", "0", TC_NONE,
       "...ignoring GL_EXT_texture_compression_s3tc\n"},
      {"GL_S3_s3tc", "1", TC_S3TC, "...using GL_S3_s3tc\n"},
      {"gl_s3_S3TC", "1", TC_S3TC, "...using GL_S3_s3tc\n"},  // case is ignored
      {"GL_S3_s3tc", "0", TC_NONE, "...ignoring GL_S3_s3tc\n"},
      // The S3TC extension alone is not enough without the compression framework.
      {"GL_EXT_texture_compression_s3tc GL_S3_s3tc", "1", TC_S3TC, "...using GL_S3_s3tc\n"},
      {"GL_EXT_texture_compression_s3tc", "1", TC_NONE, "...no texture compression found\n"},
      {"", "1", TC_NONE, "...no texture compression found\n"},
  };
  // glConfig is not cleared between rows. The second row expects TC_NONE straight after the first
  // left TC_S3TC_DXT, so the probe itself must reset the method.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.extensions) + " / " + c.wanted);
    Cvar_Set("r_ext_compress_textures", c.wanted);
    std::string out = Probe(c.extensions);
    EXPECT_EQ(glConfig.textureCompression, c.method);
    EXPECT_TRUE(Printed(out, c.message)) << out;
  }
}

TEST_F(ExtensionProbe, TextureEnvAddAndEdgeClamp) {
  // The name is given without its GL_ prefix and is still accepted, so this check looks for the
  // shorter text.
  std::string out = Probe("EXT_texture_env_add");
  EXPECT_EQ(glConfig.textureEnvAddAvailable, 1);
  EXPECT_EQ(glConfig.clampToEdgeAvailable, 0);
  EXPECT_FALSE(Printed(out, "edge_clamp"));

  Cvar_Set("r_ext_texture_env_add", "0");
  out = Probe("GL_EXT_texture_env_add GL_EXT_texture_edge_clamp");
  EXPECT_EQ(glConfig.textureEnvAddAvailable, 0);
  EXPECT_TRUE(Printed(out, "...ignoring GL_EXT_texture_env_add\n"));
  EXPECT_EQ(glConfig.clampToEdgeAvailable, 1);

  // r_ext_texture_env_add is still 0 here, yet the message is "not found" rather than "ignoring":
  // absence takes precedence over the cvar.
  out = Probe("");
  EXPECT_TRUE(Printed(out, "...GL_EXT_texture_env_add not found\n"));
}

TEST_F(ExtensionProbe, AnisotropyIsPublishedAndTheWishLoweredToTheMaximum) {
  // The wish from SetUp is 16 and the driver's maximum is now 8, so the cvar must come down to 8.
  fakeMaxAniso = 8.0f;
  std::string out = Probe("GL_EXT_texture_filter_anisotropic");
  EXPECT_TRUE(Printed(out, "...using GL_EXT_texture_filter_anisotropic\n"));
  EXPECT_FLOAT_EQ(glConfig.maxTextureFilterAnisotropy, 8.0f);
  EXPECT_EQ(Cvar_VariableIntegerValue("r_ext_texture_filter_anisotropic"), 8);
  EXPECT_EQ(Cvar_VariableIntegerValue("r_ext_texture_filter_anisotropic_avail"), 8);

  // Below 2 the extension is not used, and a wish under the maximum stays.
  Cvar_Set("r_ext_texture_filter_anisotropic", "1");
  out = Probe("GL_EXT_texture_filter_anisotropic");
  EXPECT_TRUE(Printed(out, "...ignoring GL_EXT_texture_filter_anisotropic\n"));
  EXPECT_EQ(Cvar_VariableIntegerValue("r_ext_texture_filter_anisotropic"), 1);

  // The earlier probes have read limits, so the count restarts before the probe that must read
  // none.
  fakeLimitReads = 0;
  out = Probe("");
  EXPECT_TRUE(Printed(out, "...GL_EXT_texture_filter_anisotropic not found\n"));
  EXPECT_STREQ(Cvar_VariableString("r_ext_texture_filter_anisotropic_avail"), "0");
  EXPECT_FLOAT_EQ(glConfig.maxTextureFilterAnisotropy, 0.0f);
  EXPECT_EQ(fakeLimitReads, 0);  // a limit of an absent extension is never asked for
}

TEST_F(ExtensionProbe, Multitexture) {
  // 5 differs from both the zeroed value and the fake limit of 8, so the result tells whether the
  // probe wrote the field.
  glConfig.maxActiveTextures = 5;
  std::string out = Probe("GL_ARB_multitexture");
  EXPECT_TRUE(Printed(out, "...using GL_ARB_multitexture\n"));
  EXPECT_NE(yglMultiTexCoord2fARB, nullptr);
  EXPECT_NE(yglClientActiveTextureARB, nullptr);
  EXPECT_EQ(glConfig.maxActiveTextures, 8);

  fakeProcs.erase("glActiveTextureARB");
  glConfig.maxActiveTextures = 5;
  out = Probe("GL_ARB_multitexture");
  EXPECT_TRUE(Printed(out, "...blind search for ARB_multitexture failed\n"));
  // The first probe had set this pointer, so null here means the failed load cleared it.
  EXPECT_EQ(yglActiveTextureARB, nullptr);
  EXPECT_EQ(glConfig.maxActiveTextures, 5);  // left as it was

  Cvar_Set("r_ext_multitexture", "0");
  out = Probe("GL_ARB_multitexture");
  EXPECT_TRUE(Printed(out, "...ignoring GL_ARB_multitexture\n"));
  // This name still resolves in the fake, so the null comes from the cvar and not from a failed
  // lookup.
  EXPECT_EQ(yglMultiTexCoord2fARB, nullptr);

  out = Probe("");
  EXPECT_TRUE(Printed(out, "...GL_ARB_multitexture not found\n"));
}

TEST_F(ExtensionProbe, CompiledVertexArrays) {
  Cvar_Set("r_ext_compiled_vertex_array", "0");
  std::string out = Probe("GL_EXT_compiled_vertex_array");
  EXPECT_TRUE(Printed(out, "...ignoring GL_EXT_compiled_vertex_array\n"));
  EXPECT_EQ(yglLockArraysEXT, nullptr);
  out = Probe("");
  EXPECT_TRUE(Printed(out, "...GL_EXT_compiled_vertex_array not found\n"));
}

TEST_F(ExtensionProbe, MissingCompiledVertexArrayEntryPointIsFatal) {
  // The lock function still resolves; losing one of the pair is enough. Unlike multitexture, which
  // reports the failure and carries on, this ends in a fatal error.
  fakeProcs.erase("glUnlockArraysEXT");
  EXPECT_FATAL(Probe("GL_EXT_compiled_vertex_array"), "bad getprocaddress");
}

TEST_F(ExtensionProbe, ProgramsNeedEveryEntryPoint) {
  fakeProcs.erase("glDeleteProgramsARB");
  std::string out = Probe(kFullExtensions);
  EXPECT_TRUE(Printed(out, "...ignoring GL_ARB_vertex_program\n...ignoring GL_ARB_fragment_program\n"));
  // These two names do resolve. They are null because one missing program entry point discards the
  // whole group, which in turn rules out glow.
  EXPECT_EQ(yglGenProgramsARB, nullptr);
  EXPECT_EQ(yglProgramEnvParameter4fARB, nullptr);
  EXPECT_FALSE(g_bDynamicGlowSupported);
  EXPECT_STREQ(Cvar_VariableString("r_DynamicGlow"), "0");

  out = Probe("GL_ARB_fragment_program");
  EXPECT_TRUE(Printed(out, "...GL_ARB_vertex_program not found\n"));
  EXPECT_FALSE(Printed(out, "...GL_ARB_fragment_program not found\n"));
}

TEST_F(ExtensionProbe, GlowNeedsRectanglesBothProgramsAndFourUnits) {
  // The rows with the full set bracket the unit threshold: 4 gives glow and 3 does not. Later rows
  // show that the EXT rectangle name serves as well as the NV one, then leave out rectangles,
  // vertex programs and multitexture in turn.
  struct Case {
    const char* extensions;
    int units;
    bool glow;
  } cases[] = {
      {kFullExtensions, 8, true},
      {kFullExtensions, 4, true},
      {kFullExtensions, 3, false},
      {kFullExtensions, 2, false},
      {"GL_ARB_multitexture GL_ARB_vertex_program GL_ARB_fragment_program "
       "GL_EXT_texture_rectangle",
       4, true},
      {"GL_ARB_multitexture GL_ARB_vertex_program GL_ARB_fragment_program", 8, false},
      {"GL_ARB_multitexture GL_ARB_fragment_program GL_NV_texture_rectangle", 8, false},
      {"GL_ARB_vertex_program GL_ARB_fragment_program GL_NV_texture_rectangle", 8, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.extensions) + " / " + std::to_string(c.units));
    fakeUnits = c.units;
    // A probe that does not load multitexture can leave the old count in place. Without this reset
    // the last row could start with the 8 units of the row before it.
    glConfig.maxActiveTextures = 0;
    // A row without glow turns this cvar to 0, so it is switched on again before the next probe.
    Cvar_Set("r_DynamicGlow", "1");
    Probe(c.extensions);
    EXPECT_EQ(g_bDynamicGlowSupported, c.glow);
    EXPECT_STREQ(Cvar_VariableString("r_DynamicGlow"), c.glow ? "1" : "0");
  }
}

TEST_F(ExtensionProbe, ExtensionsNotAllowedLeaveEverythingOff) {
  Probe(kFullExtensions);
  // Proves the first probe really turned things on; otherwise the checks below could pass on
  // values that were off from the start.
  ASSERT_TRUE(g_bDynamicGlowSupported);
  Cvar_Set("r_allowExtensions", "0");
  std::string out = Probe(kFullExtensions);
  // Standard output drops a leading '*' of every print; the console keeps it.
  EXPECT_EQ(out, "** IGNORING OPENGL EXTENSIONS ***\n");
  EXPECT_EQ(glConfig.textureCompression, TC_NONE);
  EXPECT_EQ(glConfig.textureEnvAddAvailable, 0);
  EXPECT_EQ(glConfig.clampToEdgeAvailable, 0);
  EXPECT_EQ(yglActiveTextureARB, nullptr);
  EXPECT_EQ(yglLockArraysEXT, nullptr);
  EXPECT_FALSE(g_bDynamicGlowSupported);
  EXPECT_STREQ(Cvar_VariableString("r_DynamicGlow"), "0");
}

}  // namespace
