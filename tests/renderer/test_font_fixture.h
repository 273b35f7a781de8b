// The fonts' harness: the fake import table with font files in its file map, and the font
// code's shader registration and 2D drawing sent to the recording renderer table.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "renderer/tr_font.h"
#include "support/console_state.h"
#include "support/fake_refimport.h"
#include "support/font_builder.h"
#include "support/recording_re.h"

class FontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetConsoleState();
    fakeri::Reset();
    imports = fakeri::Table();
    GetRefAPI(REF_API_VERSION, &imports);
    se_language = Cvar_Get("se_language", "english", CVAR_ARCHIVE | CVAR_NORESTART);
    RecordingRe::Install(recorder);
    fontDraw.RegisterShaderNoMip = recorder.RegisterShaderNoMip;
    fontDraw.SetColor = recorder.SetColor;
    fontDraw.StretchPic = recorder.DrawStretchPic;
    R_InitFonts();
  }

  void TearDown() override {
    R_ShutdownFonts();
    R_FontDrawThroughRenderer();
    fakeri::Reset();
  }

  static void AddFile(const std::string& path, const std::string& bytes) { fakeri::Files()[path] = bytes; }
  static void AddFont(const std::string& name, const FontdatBuilder& font) {
    AddFile("fonts/" + name + ".fontdat", font.Bytes());
  }
  static void Language(const char* name) { Cvar_Set("se_language", name); }
  // Every glyph alike: width by height, the advance, baseline and a texture rectangle.
  static FontdatBuilder Uniform(int pointSize, int width, int height, int advance, int baseline) {
    FontGlyphSpec g;
    g.width = width;
    g.height = height;
    g.horizAdvance = advance;
    g.baseline = baseline;
    g.sRight = g.tBottom = 0.5f;
    FontdatBuilder font;
    font.Metrics(pointSize, 0, 0, 0).AllGlyphs(g);
    return font;
  }
  // Handles of the glyph pages a language registered, as the recorder numbers shaders.
  static int Shader(const std::string& name) { return RecordingRe::ShaderHandle(name); }

  rendererImport_t imports{};
  rendererExport_t recorder{};
};
