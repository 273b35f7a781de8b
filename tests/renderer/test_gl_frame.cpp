// The renderer on Mesa under Xvfb: frames cleared and drawn through the command list and read
// back, the glow passes once for real, the splash, and the window kept or reopened by a
// restart. Any GL error fails the next frame (r_ignoreGLErrors 0).
#include <map>
#include <set>
#include <string>

#include "support/image_builder.h"
#include "tests/renderer/test_gl_fixture.h"

namespace {

TEST_F(GlRenderer, FramesClearToTheColourOfRClear) {
  Start();
  Cvar_Set("r_clear", "4");
  DrawFrame();
  ExpectPixel(ReadPixel(160, 120), {0, 0, 255});
  Cvar_Set("r_clear", "9");
  DrawFrame();
  ExpectPixel(ReadPixel(10, 10), {255, 0, 128});
  re->EndFrame(nullptr, nullptr);
  EXPECT_NO_THROW(DrawFrame());  // no GL error was left behind
}

TEST_F(GlRenderer, PicturesDrawInTheSetColourOnThe640By480Screen) {
  Start();
  ScopedImageShader white(tr.whiteImage);
  Cvar_Set("r_clear", "8");
  const float green[4] = {0, 1, 0, 1};
  DrawFrame([&] {
    re->SetColor(green);
    re->DrawStretchPic(320, 240, 320, 240, 0, 0, 1, 1, 0);  // the lower right quarter
  });
  RB_EndSurface();  // the batch stays open until the swap
  ExpectPixel(ReadPixel(240, 60), {0, 255, 0});  // GL counts rows from the bottom
  ExpectPixel(ReadPixel(80, 180), {0, 0, 0});
  re->EndFrame(nullptr, nullptr);
  EXPECT_NO_THROW(DrawFrame());
}

TEST_F(GlRenderer, AScenePolygonFillsItsPartOfTheView) {
  // The polygon's shader: one stage of exact vertex colours over a white texture, both sides.
  fakeri::Files()["shaders/poly.shader"] =
      "textures/poly\n{\ncull none\n{\nmap textures/white\nrgbGen exactVertex\nalphaGen vertex\n}\n}\n";
  Start();
  Cvar_Set("r_clear", "4");
  MakeGlTestImage("textures/white", 1, 1, {0xffffffffu});
  const qhandle_t poly = re->RegisterShader("textures/poly");
  ASSERT_GT(poly, 0);

  // Seen down +x, at 100 units the view is 200 wide and 150 high: this quad is its upper left
  // quarter.
  polyVert_t verts[4]{};
  const float corners[4][3] = {{100, 0, 0}, {100, 100, 0}, {100, 100, 75}, {100, 0, 75}};
  for (int i = 0; i < 4; i++) {
    VectorCopy(corners[i], verts[i].position);
    verts[i].modulate[0] = 255;
    verts[i].modulate[3] = 255;
  }
  refdef_t fd = ViewDownX(320, 240, VIEWFLAG_NO_WORLD);
  DrawFrame([&] {
    re->ClearScene();
    re->AddPolyToScene(poly, 4, verts);
    re->RenderScene(&fd);
  });
  ExpectPixel(ReadPixel(80, 180), {255, 0, 0});  // GL counts rows from the bottom
  ExpectPixel(ReadPixel(150, 125), {255, 0, 0});
  ExpectPixel(ReadPixel(240, 180), {0, 0, 255});
  ExpectPixel(ReadPixel(80, 60), {0, 0, 255});
  re->EndFrame(nullptr, nullptr);
  EXPECT_NO_THROW(DrawFrame());
}

TEST_F(GlRenderer, TheReportNamesMesa) {
  Start();
  std::string out = CapturePrints([] { Cmd_ExecuteString("gfxinfo"); });
  EXPECT_NE(out.find("GL_VENDOR: "), std::string::npos);
  EXPECT_NE(out.find("Mesa"), std::string::npos) << out.substr(0, 400);
  EXPECT_NE(out.find("MODE: 0, 320 x 240 windowed hz:N/A\n"), std::string::npos);
}

TEST_F(GlRenderer, GlowRunsOnMesaAndKeepsTheScene) {
  Cvar_Get("r_DynamicGlow", "1", CVAR_ARCHIVE);
  Start();
  ASSERT_TRUE(g_bDynamicGlowSupported);
  EXPECT_EQ(fakeri::Printed(PRINT_WARNING).find("glow"), std::string::npos);  // both accepted
  Cvar_Set("r_clear", "1");
  tr.viewParms.viewportWidth = 320;
  tr.viewParms.viewportHeight = 240;
  tr.viewParms.projectionMatrix[0] = tr.viewParms.projectionMatrix[5] = 1;
  tr.viewParms.projectionMatrix[10] = tr.viewParms.projectionMatrix[15] = 1;
  DrawFrame([] { R_AddDrawSurfCmd(backEndData->drawSurfs, 0); });
  // Nothing glows, so the scene copied out and drawn back is all there is.
  ExpectPixel(ReadPixel(160, 120), {255, 0, 0});
  EXPECT_EQ(glState.currentUnit, 0);
  re->EndFrame(nullptr, nullptr);
  EXPECT_NO_THROW(DrawFrame());
}

// Every variable of the renderer and the skeletal system at once at a hostile value, as an
// archived configuration would give them at start: the renderer starts and draws its frames,
// the glow passes among them, with no GL error.
TEST_F(GlRenderer, HostileValuesOnEveryVariableStillDrawFrames) {
#define NAME_OF(ptr, name, def, flags) name,
  const char* const names[] = {R_CVARS(NAME_OF)};
#undef NAME_OF
  // What keeps the window and the frame drawing: the rest takes the value.
  const std::map<std::string, const char*> kept = {
      {"r_mode", "0"},         {"r_fullscreen", "0"}, {"r_DynamicGlow", "1"}, {"r_ignoreGLErrors", "0"},
      {"r_norefresh", "0"},    {"r_skipBackEnd", "0"}, {"r_picmip", "0"},    {"r_ext_compress_textures", "0"},
      {"r_textureMode", "GL_LINEAR_MIPMAP_LINEAR"}, {"r_allowExtensions", "1"},
      {"r_ext_multitexture", "1"},
  };
  fakeri::Files()["shaders/poly.shader"] =
      "textures/poly\n{\ncull none\n{\nmap textures/white\nrgbGen exactVertex\nalphaGen vertex\n}\n}\n";
  Cvar_Set("helpUsTarsk", "1");  // the cheat-protected ones take it too
  ASSERT_TRUE(Cvar_CheatsAllowed());
  for (const char* value : {"4294967296", "-2147483649", "1e39", "-1e39", "nan", "inf"}) {
    for (const char* name : names) {
      const auto keep = kept.find(name);
      Cmd_ExecuteString(va("seta %s %s", name, keep != kept.end() ? keep->second : value));
    }
    std::string out = CapturePrints([this] { re->BeginRegistration(&config); });
    ASSERT_EQ(config.vidWidth, 320) << value << "\n" << out;
    ASSERT_TRUE(g_bDynamicGlowSupported) << value;
    MakeGlTestImage("textures/white", 1, 1, {0xffffffffu});
    const qhandle_t poly = re->RegisterShader("textures/poly");
    polyVert_t verts[3]{};
    const float corners[3][3] = {{100, 0, 0}, {100, 100, 0}, {100, 100, 75}};
    for (int i = 0; i < 3; i++) {
      VectorCopy(corners[i], verts[i].position);
      verts[i].modulate[0] = verts[i].modulate[3] = 255;
    }
    refdef_t fd = ViewDownX(320, 240, VIEWFLAG_NO_WORLD);
    out = CapturePrints([&] {
      for (int frame = 0; frame < 2; frame++) {
        DrawFrame([&] {
          re->ClearScene();
          re->AddPolyToScene(poly, 3, verts);
          re->RenderScene(&fd);
          tr.refdef.viewFlags = 0;  // the glow passes, as over a world
          tr.viewParms.viewportWidth = 320;
          tr.viewParms.viewportHeight = 240;
          R_AddDrawSurfCmd(backEndData->drawSurfs, 0);
          re->DrawStretchPic(0, 0, 32, 32, 0, 0, 1, 1, poly);
        });
        re->EndFrame(nullptr, nullptr);
      }
    });
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << value;
    re->Shutdown(qfalse, qfalse);  // the next start reads every value again, in the same window
    for (auto& [name, image] : GlTestImages()) glDeleteTextures(1, &image.glTexture);
    GlTestImages().clear();
  }
}

TEST_F(GlRenderer, ALevelChangeKeepsTheWindowAVideoRestartReopensIt) {
  Start();
  SDL_Window* first = SDL_GL_GetCurrentWindow();
  ASSERT_NE(first, nullptr);
  re->Shutdown(qfalse, qfalse);
  EXPECT_EQ(glConfig.vidWidth, 320);
  Start();
  EXPECT_EQ(SDL_GL_GetCurrentWindow(), first);

  re->Shutdown(qtrue, qtrue);
  EXPECT_EQ(glConfig.vidWidth, 0);
  EXPECT_EQ(SDL_GL_GetCurrentWindow(), nullptr);
  Start();
  EXPECT_NE(SDL_GL_GetCurrentWindow(), nullptr);
  Cvar_Set("r_clear", "2");
  DrawFrame();
  ExpectPixel(ReadPixel(160, 120), {0, 255, 0});
}

// A new window shows the splash until the first frame: the picture when the base has one, and
// black, never the bare white quad, when it has none. What the window is given is read as it
// goes to the window.
Pixel presented;

TEST_F(GlRenderer, TheSplashIsItsPictureOrBlack) {
  glimp.EndFrame = [] {
    presented = ReadPixel(160, 120);
    GLimp_EndFrame();
  };
  const struct {
    const char* name;
    std::string file;
    Pixel want;
  } cases[] = {
      {"no picture", "", {0, 0, 0}},
      {"a blue picture", TgaOf(std::string("\x20\x40\xc0\xff", 4), 1, 1, 2, 32, true), {0x20, 0x40, 0xc0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fakeri::Files().erase("menu/splash.tga");
    if (!c.file.empty()) fakeri::Files()["menu/splash.tga"] = c.file;
    presented = {-1, -1, -1};
    Start();
    ExpectPixel(presented, c.want);
    re->Shutdown(qtrue, qtrue);
  }
}

// A level load is the client's renderer shutdown, the server's model start and the client's
// start again: each makes the glow's textures and programs anew, and those made before it go.
TEST_F(GlRenderer, LevelLoadsLeaveOnlyTheLastGlowObjectsAlive) {
  Start();
  using isProgram_t = GLboolean(APIENTRY*)(GLuint);
  const auto isProgram = reinterpret_cast<isProgram_t>(SDL_GL_GetProcAddress("glIsProgramARB"));
  ASSERT_NE(isProgram, nullptr);
  std::set<GLuint> textures, programs;
  auto collect = [&] {
    textures.insert({tr.glowRectTexture, tr.sceneRectTexture, tr.blurRectTexture});
    programs.insert({tr.glowVertexProgram, tr.glowFragmentProgram});
  };
  collect();
  for (int load = 0; load < 3; load++) {
    re->Shutdown(qfalse, qfalse);
    re->SVModelInit();
    collect();
    Start();
    collect();
  }
  ASSERT_NE(tr.blurRectTexture, 0u);
  int liveTextures = 0, livePrograms = 0;
  for (GLuint t : textures) liveTextures += t && glIsTexture(t);
  for (GLuint p : programs) livePrograms += p && isProgram(p);
  EXPECT_EQ(liveTextures, 3);
  EXPECT_EQ(livePrograms, 2);
}

}  // namespace
