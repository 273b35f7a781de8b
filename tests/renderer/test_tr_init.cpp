// The renderer's tables and life cycle: GetRefAPI, start and the three kinds of shutdown,
// the variables and commands it registers, and the small state it keeps.
#include <cmath>

#include "renderer/tr_image_files.h"
#include "tests/renderer/test_tr_fixture.h"

namespace {

using Init = RendererTest;

TEST_F(Init, WrongVersionGivesNoTableAndSaysWhy) {
  // SetUp has already asked for the table once. Clearing the fake's record leaves only this call's
  // message to compare.
  fakeri::Reset();
  rendererImport_t table = fakeri::Table();
  EXPECT_EQ(GetRefAPI(12, &table), nullptr);
  EXPECT_EQ(fakeri::Printed(PRINT_ALL), "Mismatched REF_API_VERSION: expected 13, got 12\n");
}

TEST_F(Init, TableIsWholeButForItsThreeEmptySlots) {
  ASSERT_NE(re, nullptr);
  // Reads the export table as a plain array of function pointers. This holds only while each
  // member is one pointer wide, so a member of another size would shift the slot numbers below.
  auto slots = reinterpret_cast<void (**)()>(re);
  for (int i = 0; i < 149; i++) {
    if (i == 53 || i == 147 || i == 148) {
      EXPECT_EQ(slots[i], nullptr) << "slot " << i;
    } else {
      EXPECT_NE(slots[i], nullptr) << "slot " << i;
    }
  }
  // A slot that is filled may still hold the wrong function. These three spot checks tie names to
  // the functions they must reach.
  EXPECT_EQ(re->Shutdown, RE_Shutdown);
  EXPECT_EQ(re->DrawStretchPic, RE_StretchPic);
  EXPECT_EQ(re->SetRangedFog, RE_SetRangedFog);
}

TEST_F(Init, StartOpensTheWindowOnceAndRegisters) {
  Start();
  EXPECT_EQ(fakeWindow.inits, 1);
  EXPECT_EQ(fakeWindow.frames, 1);  // the splash
  EXPECT_TRUE(tr.registered);
  EXPECT_EQ(tr.viewCluster, -1);
  // BeginRegistration copies the window's configuration out to the caller, as the client relies
  // on.
  EXPECT_EQ(config.vidWidth, 640);
  EXPECT_STREQ(config.vendor_string, "Fake vendor");
  // A second start on the open window only sets the default state again.
  RE_Shutdown(qfalse, qfalse);
  // The shutdown above did not ask for the window to be destroyed, so the count of window inits
  // stays at 1.
  Start();
  EXPECT_EQ(fakeWindow.inits, 1);
}

TEST_F(Init, CommandsComeWithTheStartAndGoWithEveryShutdown) {
  const char* const names[] = {"imagelist", "shaderlist", "skinlist", "fontlist", "modellist",
                               "modelist", "r_atihack", "screenshot", "screenshot_png",
                               "screenshot_tga", "gfxinfo", "r_fogDistance", "r_fogColor",
                               "modelcacheinfo", "imagecacheinfo", "r_we", "r_reloadfonts",
                               "minimize"};
  // Asks cmdlist for the name, then looks for a line holding exactly that name, so screenshot_png
  // cannot pass for screenshot. The newline put in front lets the first line match like the
  // others.
  auto present = [](const char* name) {
    std::string out = CapturePrints([name] { Cmd_ExecuteString(va("cmdlist %s", name)); });
    return ("\n" + out).find(std::string("\n ") + name + "\n") != std::string::npos;
  };
  Start();
  for (const char* name : names) EXPECT_TRUE(present(name)) << name;
  // The mildest shutdown, which keeps the window, must remove the commands too.
  re->Shutdown(qfalse, qfalse);
  for (const char* name : names) EXPECT_FALSE(present(name)) << name;
  EXPECT_FALSE(tr.registered);
}

TEST_F(Init, ShutdownKeepsOrClosesTheWindowAsAsked) {
  struct Case {
    bool start;
    qboolean destroy, restart;
    int shutdowns;
  };
  const Case cases[] = {
      {true, qfalse, qfalse, 0},  // level change: the window stays
      {true, qtrue, qtrue, 1},    // restart: the window closes
      {true, qtrue, qfalse, 1},   // quit
      {false, qtrue, qfalse, 1},  // never started: the window is closed anyway
  };
  for (const Case& c : cases) {
    // The fixture is set up and torn down by hand for each case, so the window counters start at
    // zero and nothing carries over. Running them again around the whole test does no harm, as the
    // renderer is then not registered.
    SetUp();
    if (c.start) Start();
    RE_Shutdown(c.destroy, c.restart);
    // Checked before TearDown, which may shut the renderer down itself and would add to the count.
    EXPECT_EQ(fakeWindow.shutdowns, c.shutdowns) << c.start << c.destroy << c.restart;
    EXPECT_FALSE(tr.registered);
    TearDown();
  }
}

TEST_F(Init, GlowObjectsGoAtEveryShutdownAndBeforeTheyAreMadeAgain) {
  Start();  // r_DynamicGlow is 0, as it is by default
  // The names are saved now because the restart below overwrites them in tr, and the deletions are
  // recorded by name.
  GLuint textures[3] = {tr.glowRectTexture, tr.sceneRectTexture, tr.blurRectTexture};
  GLuint vertex = tr.glowVertexProgram, fragment = tr.glowFragmentProgram;
  ASSERT_NE(textures[0], 0u);
  ASSERT_NE(vertex, 0u);

  RE_SVModelInit();  // a level: images and shaders start again
  // Exactly once: none would leak the texture, and twice could delete a newer object that was
  // given the same name.
  for (GLuint t : textures) EXPECT_EQ(fakegl::Count(fakegl::Call("DeleteTextures", 1, t)), 1) << t;
  EXPECT_EQ(fakegl::Count(fakegl::Call("DeleteProgramsARB", 1, vertex)), 1);
  EXPECT_EQ(fakegl::Count(fakegl::Call("DeleteProgramsARB", 1, fragment)), 1);

  // Forgets the deletions of the level start, so the counts below belong to the shutdown alone.
  fakegl::ClearCalls();
  GLuint again[3] = {tr.glowRectTexture, tr.sceneRectTexture, tr.blurRectTexture};
  RE_Shutdown(qfalse, qfalse);
  for (GLuint t : again) EXPECT_EQ(fakegl::Count(fakegl::Call("DeleteTextures", 1, t)), 1) << t;
  // One vertex program and one fragment program.
  EXPECT_EQ(fakegl::Count("DeleteProgramsARB"), 2);
  // A zeroed name keeps a later shutdown from deleting the texture again.
  EXPECT_EQ(tr.glowRectTexture, 0u);
}

TEST_F(Init, ALevelBeforeTheFirstStartTouchesNoGL) {
  re->SVModelInit();  // the server spawns a level before the client's first frame
  // Nothing was started and SetUp reset the fake, so a single recorded call would mean GL was used
  // before there was a window.
  EXPECT_TRUE(fakegl::Calls().empty());
  EXPECT_EQ(fakeWindow.inits, 0);
}

TEST_F(Init, ClearingTheStateRecordFirstDeletesTheGlowObjects) {
  Start();
  // Read beforehand, because the call wipes tr. Once the names are lost, the objects could no
  // longer be deleted.
  GLuint blur = tr.blurRectTexture;
  re->ClearStuffToStopTholk2CrashingThings();
  EXPECT_EQ(fakegl::Count(fakegl::Call("DeleteTextures", 1, blur)), 1);
  EXPECT_FALSE(tr.registered);
}

TEST_F(Init, VariablesHaveTheirDefaultsFlagsAndRanges) {
  Start();
  struct Case {
    const char* name;
    const char* value;
    int flags;
  };
  const Case cases[] = {
      {"r_mode", "4", CVAR_ARCHIVE | CVAR_LATCH},
      {"r_picmip", "1", CVAR_ARCHIVE | CVAR_LATCH},
      {"r_textureMode", "GL_LINEAR_MIPMAP_LINEAR", CVAR_ARCHIVE},
      {"r_ext_texture_filter_anisotropic", "16", CVAR_ARCHIVE},
      {"r_ext_compress_textures", "1", CVAR_ARCHIVE | CVAR_LATCH},
      {"r_DynamicGlow", "0", CVAR_ARCHIVE},
      {"r_DynamicGlowDelta", "0.8f", CVAR_ARCHIVE},
      {"r_ignoreGLErrors", "1", CVAR_ARCHIVE},
      {"r_singleShader", "0", CVAR_LATCH | CVAR_CHEAT},
      {"cg_shadows", "1", 0},
      {"r_debugStyle", "-1", CVAR_CHEAT},
      {"r_modelpoolmegs", "20", CVAR_ARCHIVE},
      {"r_screenshotJpegQuality", "95", CVAR_ARCHIVE},
  };
  for (const Case& c : cases) {
    cvar_t* cv = Cvar_FindVar(c.name);
    ASSERT_NE(cv, nullptr) << c.name;
    EXPECT_STREQ(cv->string, c.value) << c.name;
    // Only these three flags are compared. Others a variable may carry do not fail the test.
    EXPECT_EQ(cv->flags & (CVAR_ARCHIVE | CVAR_LATCH | CVAR_CHEAT), c.flags) << c.name;
  }
  // The default's text ends in an f. Number parsing stops there, so the value is still 0.8.
  EXPECT_FLOAT_EQ(r_DynamicGlowDelta->value, 0.8f);
  // These two pointers have names unlike their variables', so the link is checked by address.
  EXPECT_EQ(r_ext_compressed_textures, Cvar_FindVar("r_ext_compress_textures"));
  EXPECT_EQ(r_shadows, Cvar_FindVar("cg_shadows"));
}

TEST_F(Init, ValuesOutsideARangeAreBroughtIntoIt) {
  struct Case {
    const char* name;
    const char* set;
    const char* want;
  };
  const Case cases[] = {
      {"r_picmip", "20", "16"},
      {"r_screenshotJpegQuality", "5", "10"},
      {"r_subdivisions", "2", "4"},
      {"r_primitives", "7", "3"},
      {"r_displayRefresh", "300", "240"},
  };
  // Creates the variables before the start, as a configuration would. The start then registers
  // them with their ranges and must bring the existing values in, for example r_picmip from 20 to
  // 16.
  for (const Case& c : cases) Cvar_Get(c.name, c.set, 0);
  CapturePrints([this] { Start(); });
  for (const Case& c : cases) EXPECT_STREQ(Cvar_VariableString(c.name), c.want) << c.name;
}

// Values that would overflow a count, size, shift or product, divide by zero or never end a
// loop, from the configuration at start and from the console later.
TEST_F(Init, HostileValuesAreHeldToARangeFromTheConfigurationAndTheConsole) {
  // The range each variable must be held to, both ends included.
  struct Range {
    const char* name;
    float min, max;
  };
  const Range ranges[] = {
      {"r_DynamicGlowPasses", 0, 32},  {"r_DynamicGlowWidth", 1, 8192}, {"r_DynamicGlowHeight", 1, 8192},
      {"r_customwidth", 320, 8192},    {"r_customheight", 240, 8192},   {"r_mapOverBrightBits", 0, 8},
      {"r_lodbias", -16, 16},          {"r_ambientScale", 0, 100},      {"r_directedScale", 0, 100},
      {"r_surfaceWeather", 0, 1},      {"r_windSpeed", -1000, 1000},    {"r_windDampFactor", 0, 1},
      {"r_windPointForce", -1000, 1000}, {"r_windPointX", -131072, 131072}, {"r_windPointY", -131072, 131072},
      {"r_modelpoolmegs", 0, 2047},
  };
  // 4294967296 is 2 to the 32nd, which wraps to 0 in 32 bits. -2147483649 is one below the
  // smallest int, and 1e39 is beyond the largest float. The last two are not finite numbers at
  // all.
  const char* const hostile[] = {"4294967296", "1000000", "-1000000", "-2147483649", "1e39", "-1e39", "nan", "inf"};
  for (const char* value : hostile) {
    // A fresh console for each value, so the variables are again created by the configuration
    // before the renderer gives them ranges.
    SetUp();
    CapturePrints([&] {
      for (const Range& r : ranges) Cmd_ExecuteString(va("seta %s %s", r.name, value));  // a configuration
      Start();
    });
    // Round 0 checks what the start made of the configuration. Round 1 sets the same value on the
    // now registered variables and checks again.
    for (int fromConsole = 0; fromConsole < 2; fromConsole++) {
      if (fromConsole) {
        CapturePrints([&] {
          for (const Range& r : ranges) Cmd_ExecuteString(va("set %s %s", r.name, value));
        });
      }
      for (const Range& r : ranges) {
        const cvar_t* cv = Cvar_FindVar(r.name);
        // The text is checked as well as the numbers, since a "nan" left in the string would come
        // back wherever it is parsed again.
        EXPECT_TRUE(Y_isanumber(cv->string)) << r.name << " " << value << ": " << cv->string;
        EXPECT_GE(cv->value, r.min) << r.name << " " << value;
        EXPECT_LE(cv->value, r.max) << r.name << " " << value;
        // The integer is checked on its own, because converting a float outside the int range
        // gives no dependable result even where the float itself was later limited.
        EXPECT_GE(cv->integer, static_cast<int>(r.min)) << r.name << " " << value;
        EXPECT_LE(cv->integer, static_cast<int>(r.max)) << r.name << " " << value;
      }
    }
    // Gamma and intensity are held where they are used, not numbers included.
    CapturePrints([&] {
      Cvar_Set("r_gamma", value);
      Cvar_Set("r_intensity", value);
      // The two variables are corrected when the color tables are built, so they are only in range
      // after this call.
      R_SetColorMappings();
    });
    // Written as comparisons that must hold, so a value that is not a number fails them.
    EXPECT_TRUE(r_gamma->value >= 0.5f && r_gamma->value <= 3.0f) << value << ": " << r_gamma->string;
    EXPECT_TRUE(r_intensity->value >= 1) << value << ": " << r_intensity->string;
    // Black must stay black whatever intensity was asked for.
    EXPECT_EQ(s_intensitytable[0], 0) << value;
    TearDown();
  }
}

TEST_F(Init, LowPhysicalMemoryEmptiesTheModelPoolOnEveryStart) {
  // The variable already holds a value before the start, so a changed default alone would not be
  // enough: the start has to overwrite it.
  Cvar_Get("r_modelpoolmegs", "20", CVAR_ARCHIVE);
  fakeri::SetLowPhysicalMemory(true);
  Start();
  EXPECT_STREQ(r_modelpoolmegs->string, "0");
}

TEST_F(Init, AModeTheWindowCannotOpenIsRefusedNotFatal) {
  // The nearest values outside the accepted modes, which run from -1 for the custom size to 12.
  for (const char* mode : {"-2", "13"}) {
    SetUp();
    Cvar_Get("r_mode", mode, CVAR_ARCHIVE | CVAR_LATCH);
    Start();
    // The refused mode is replaced by 4, the default, and the start goes on with a warning.
    EXPECT_EQ(r_mode->integer, 4) << mode;
    EXPECT_NE(fakeri::Printed(PRINT_WARNING).find("is not a video mode"), std::string::npos);
    TearDown();
  }
}

TEST_F(Init, WaveTables) {
  Start();
  EXPECT_FLOAT_EQ(tr.sinTable[0], 0.0f);
  // The 1024 entries span a full turn in 1023 steps, so the last entry is back at zero, apart from
  // rounding.
  EXPECT_NEAR(tr.sinTable[1023], 0.0f, 1e-6);
  // With that step, entry 256 lies at about 90.09 degrees, just past the peak, so the expected
  // value is computed instead of being taken as 1.
  EXPECT_NEAR(tr.sinTable[256], std::sin(256 * 360.0 / 1023.0 * M_PI / 180.0), 1e-6);
  // Rises by 1/256 per entry to 1 at 256, falls to zero at 512 and reaches -1 at 768.
  EXPECT_FLOAT_EQ(tr.triangleTable[255], 255.0f / 256);
  EXPECT_FLOAT_EQ(tr.triangleTable[256], 1.0f);
  EXPECT_FLOAT_EQ(tr.triangleTable[512], 0.0f);
  // Minus zero compares equal to zero, so the check above cannot see the sign. This one does.
  EXPECT_TRUE(std::signbit(tr.triangleTable[512]));
  EXPECT_FLOAT_EQ(tr.triangleTable[768], -1.0f);
  EXPECT_FLOAT_EQ(tr.squareTable[511], 1.0f);
  EXPECT_FLOAT_EQ(tr.squareTable[512], -1.0f);
  // Steps of 1/1024, so the ramp stops just short of 1.
  EXPECT_FLOAT_EQ(tr.sawToothTable[1023], 1023.0f / 1024);
  EXPECT_FLOAT_EQ(tr.inverseSawToothTable[0], 1.0f);
}

TEST_F(Init, LightStylesStartWhiteAndRefuseStylesOutsideTheTable) {
  Start();
  byte color[4];
  re->GetLightStyle(0, color);
  // The bytes are joined with and, so the result is 255 only if all four are 255.
  EXPECT_EQ(color[0] & color[1] & color[2] & color[3], 255);
  const byte rgba[4] = {10, 20, 30, 40};
  int packed;
  // The color travels as an int whose bytes in memory are the four components. Copying the bytes
  // both ways keeps the test independent of byte order.
  std::memcpy(&packed, rgba, 4);
  re->SetLightStyle(63, packed);
  re->GetLightStyle(63, color);
  EXPECT_EQ(std::memcmp(color, rgba, 4), 0);
  // The numbers just outside the table at either end, whose last style is 63.
  for (int style : {64, -1}) {
    try {
      re->GetLightStyle(style, color);
      ADD_FAILURE() << style;
    } catch (const RefError& e) {
      // Fatal here, where the bad state requests of the GL cache are only drops.
      EXPECT_EQ(e.level, ERR_FATAL);
      EXPECT_EQ(e.message, va("RE_GetLightStyle: %d is out of range", style));
    }
    EXPECT_THROW(re->SetLightStyle(style, 0), RefError) << style;
  }
}

TEST_F(Init, RangedFogZeroGoesBackToTheLevelsOwn) {
  re->SetRangedFog(0);
  EXPECT_EQ(tr.rangedFogValue, 0.0f);  // nothing saved
  // Planted by hand in place of a loaded level, whose own fog is recognized by its negative sign.
  tr.rangedFogValue = -500;            // the level's linear fog
  // The first positive value replaces the level's fog but remembers it, so the zero below can
  // bring -500 back.
  re->SetRangedFog(2000);
  EXPECT_EQ(tr.rangedFogValue, 2000.0f);
  re->SetRangedFog(0);
  EXPECT_EQ(tr.rangedFogValue, -500.0f);
}

TEST_F(Init, ModeSizes) {
  Cvar_Get("r_customwidth", "1000", 0);
  Cvar_Get("r_customheight", "700", 0);
  struct Case {
    int mode;
    bool ok;
    int w, h;
  };
  // Mode -1 takes its size from the two variables set above. 13 and -2 are just outside the
  // accepted numbers.
  const Case cases[] = {{-1, true, 1000, 700}, {0, true, 320, 240}, {3, true, 640, 480},
                        {12, true, 2400, 600}, {13, false, -5, -5}, {-2, false, -5, -5}};
  for (const Case& c : cases) {
    // A marker no mode has as its size. Finding it afterwards shows that a refused mode leaves the
    // caller's variables alone.
    int w = -5, h = -5;
    EXPECT_EQ(R_GetModeInfo(&w, &h, c.mode), c.ok) << c.mode;
    EXPECT_EQ(w, c.w) << c.mode;
    EXPECT_EQ(h, c.h) << c.mode;
  }
}

TEST_F(Init, LongStringsPrintInPiecesOf1023) {
  std::string text(2500, 'x');
  // The two marked characters sit on either side of the first cut: a piece of 1023 ends at index
  // 1022 and the next begins at 1023. A character lost or repeated there would change the joined
  // text. The 2500 characters print as 1023, 1023 and 454.
  text[1022] = 'a';
  text[1023] = 'b';
  std::string out = CapturePrints([&] { R_PrintLongString(text.c_str()); });
  EXPECT_EQ(out, text);
  EXPECT_EQ(CapturePrints([] { R_PrintLongString(""); }), "");
}

TEST_F(Init, GfxInfoReportsTheContext) {
  Start();
  // Set after the start, which had filled in 16, to reach the report for a context without
  // anisotropic filtering.
  glConfig.maxTextureFilterAnisotropy = 0;
  std::string out = CapturePrints([] { Cmd_ExecuteString("gfxinfo"); });
  const char* const lines[] = {
      "\nGL_VENDOR: Fake vendor\nGL_RENDERER: Fake renderer\nGL_VERSION: 1.3 Fake\n",
      "GL_ARB_multitexture GL_ARB_vertex_program\n",
      "GL_MAX_TEXTURE_SIZE: 2048\nGL_MAX_ACTIVE_TEXTURES_ARB: 4\n",
      "\nPIXELFORMAT: color(24-bits) Z(24-bit) stencil(8-bits)\n",
      "MODE: 4, 640 x 480 windowed hz:N/A\n",
      "GAMMA: software w/ 0 overbright bits\n",
      "rendering primitives: single glDrawElements\n",
      "texturemode: GL_LINEAR_MIPMAP_LINEAR\npicmip: 1\ntexture bits: 0\nlightmap texture bits: 0\n",
      "multitexture: enabled\ncompiled vertex arrays: enabled\ntexenv add: disabled\n",
      "compressed textures: disabled\ncompressed lightmaps: disabled\n",
      "texture compression method: None\n",
      "anisotropic filtering: disabled  \n",
      "Dynamic Glow: disabled\n",
  };
  size_t at = 0;
  for (const char* line : lines) {
    // Each search begins where the last match was found, so the lines must also come in this
    // order. After a miss the position stays, and the remaining lines are still checked.
    size_t found = out.find(line, at);
    EXPECT_NE(found, std::string::npos) << line << "\n--- in:\n" << out;
    if (found != std::string::npos) at = found;
  }
  EXPECT_EQ(out.find("Light Grid"), std::string::npos);  // no world

  glConfig.maxTextureFilterAnisotropy = 16;
  // Not a whole number, to show that the value in use is printed as a fraction beside the limit of
  // 16.
  Cvar_Set("r_ext_texture_filter_anisotropic", "2.5");
  Cvar_Set("r_noborder", "1");
  Cmd_ExecuteString("r_atihack");
  out = CapturePrints([] { Cmd_ExecuteString("gfxinfo"); });
  EXPECT_NE(out.find("MODE: 4, 640 x 480 noborder windowed hz:N/A\n"), std::string::npos) << out;
  EXPECT_NE(out.find("anisotropic filtering: enabled  (2.500000 of 16)\n"), std::string::npos);
  EXPECT_NE(out.find("Dynamic Glow ATI BAD DRIVER HACK enabled\n"), std::string::npos);
  // The r_atihack command set this global. It is not part of the state the fixture resets, so it
  // is put back here.
  g_bTextureRectangleHack = false;
}

TEST_F(Init, ModeListNamesEveryMode) {
  Start();
  std::string out = CapturePrints([] { Cmd_ExecuteString("modelist"); });
  // Found at position 0, so the list must open with these lines.
  EXPECT_EQ(out.find("\nMode -2: Use desktop resolution\n"
                     "Mode -1: Use r_customWidth and r_customHeight variables\n"
                     "Mode  0: 320x240\n"),
            0u);
  EXPECT_NE(out.find("Mode 12: 2400x600(surround)\n\n"), std::string::npos);
}

// A world with one global fog and the goggle fog behind it.
struct FogWorld {
  worldFog_t fogs[2] = {};
  world_t world = {};
  FogWorld() {
    world.numFogs = 1;
    // Points into this same object, so a copied FogWorld would still refer to the fogs of the one
    // it came from.
    world.fogs = fogs;
    world.globalFogIndex = 0;
    // The scale is 1 / (8 * distance), so this stands for a distance of 300, which the command
    // prints below.
    fogs[0].texCoordScale = 1.0f / (8 * 300);
    fogs[0].packedColor = 0xff3366ccu;  // bytes cc 66 33 ff
  }
};

TEST_F(Init, FogCommandsNeedAWorldWithAGlobalFog) {
  Start();
  std::string out = CapturePrints([] { Cmd_ExecuteString("r_fogDistance 100"); });
  EXPECT_EQ(out, "R_FogDistance_f: World is not initialized\n");
  FogWorld w;
  // -1 marks a world without a global fog. The world is there, so the second refusal is reached
  // instead of the first.
  w.world.globalFogIndex = -1;
  tr.world = &w.world;
  out = CapturePrints([] { Cmd_ExecuteString("r_fogColor 1 1 1"); });
  EXPECT_EQ(out, "R_FogColor_f: World does not have a global fog\n");
  // The world is a local, so it must be taken away before TearDown shuts the renderer down.
  tr.world = nullptr;
}

TEST_F(Init, FogDistanceAndColor) {
  Start();
  FogWorld w;
  tr.world = &w.world;
  // Full brightness, so the colors below pass through without being scaled.
  tr.identityLight = 1.0f;
  EXPECT_EQ(CapturePrints([] { Cmd_ExecuteString("r_fogDistance"); }),
            "R_FogDistance_f: Current Distance: 300\n");
  // Distances below 1 are raised to 1, which gives a scale of 1/8 and keeps the division away from
  // zero.
  Cmd_ExecuteString("r_fogDistance 0.5");
  EXPECT_EQ(w.fogs[0].opaqueDistance, 1.0f);
  EXPECT_EQ(w.fogs[0].texCoordScale, 0.125f);
  Cmd_ExecuteString("r_fogDistance 64");
  // 1 / (8 * 64).
  EXPECT_EQ(w.fogs[0].texCoordScale, 1.0f / 512);
  EXPECT_EQ(CapturePrints([] { Cmd_ExecuteString("r_fogDistance 1 2"); }),
            "R_FogDistance_f: Invalid number of arguments to set distance\n");

  // The color is read back from the packed bytes: cc, 66 and 33 are 204, 102 and 51, which over
  // 255 give 0.8, 0.4 and 0.2. The separate color field is still zero at this point.
  EXPECT_EQ(CapturePrints([] { Cmd_ExecuteString("r_fogColor"); }),
            "R_FogColor_f: Current Color: 0.800000 0.400000 0.200000\n");
  Cmd_ExecuteString("r_fogColor 1 0 0.5");
  EXPECT_EQ(w.fogs[0].color[2], 0.5f);
  // Setting the color must update both forms, the floats and the packed bytes, with full alpha.
  EXPECT_EQ(w.fogs[0].packedColor, ColorBytes4(1, 0, 0.5f, 1));
  EXPECT_EQ(CapturePrints([] { Cmd_ExecuteString("r_fogColor 1 0"); }),
            "R_FogColor_f: Invalid number of arguments to set color\n");
  tr.world = nullptr;
}

TEST_F(Init, GLErrorsAreFatalOnlyWhenNotIgnored) {
  Start();
  fakegl::QueueError(GL_OUT_OF_MEMORY);
  EXPECT_NO_THROW(GL_CheckErrors());  // r_ignoreGLErrors is 1 by default
  Cvar_Set("r_ignoreGLErrors", "0");
  // Known codes are reported by name. 0x1234 is no GL error and comes out as its decimal number,
  // 4660.
  const std::pair<GLenum, const char*> cases[] = {{GL_INVALID_ENUM, "GL_INVALID_ENUM"},
                                                  {GL_STACK_UNDERFLOW, "GL_STACK_UNDERFLOW"},
                                                  {0x1234, "4660"}};
  for (const auto& [error, name] : cases) {
    fakegl::QueueError(error);
    try {
      GL_CheckErrors();
      ADD_FAILURE() << name;
    } catch (const RefError& e) {
      EXPECT_EQ(e.message, std::string("GL_CheckErrors: ") + name);
    }
  }
}

TEST_F(Init, DistortionSettingsAreHandedOutByAddress) {
  *re->get_tr_distortionAlpha() = 0.25f;
  *re->get_tr_distortionNegate() = qtrue;
  // Written through the returned pointer and read from the variable itself, so the getter gives
  // the address of the live setting and not of a copy.
  EXPECT_EQ(tr_distortionAlpha, 0.25f);
  EXPECT_EQ(tr_distortionNegate, qtrue);
  EXPECT_EQ(re->get_tr_distortionStretch(), &tr_distortionStretch);
  EXPECT_EQ(re->get_tr_distortionPrePost(), &tr_distortionPrePost);
  // These settings are plain globals outside tr, which TearDown does not reset, so they are put
  // back for later tests.
  tr_distortionNegate = qfalse;
  tr_distortionAlpha = 1.0f;
}

}  // namespace
