// The renderer's CPU-side harness: the fake import table, the recording fake GL and a fake
// window that fills glConfig as a 640x480 context with the extensions the glow needs.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "renderer/tr_local.h"
#include "support/console_state.h"
#include "support/fake_gl.h"
#include "support/fake_refimport.h"

// The drop message fn raises through the fake import table, or "" when it returns.
inline std::string DropMessage(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const RefError& e) {
    EXPECT_EQ(e.level, ERR_DROP);
    return e.message;
  }
  return "";
}

// A view from the origin down +x, 90 x 73.74 degrees: at distance d it is 2d wide, 1.5d high.
inline refdef_t ViewDownX(int width, int height, int viewFlags) {
  refdef_t fd{};
  fd.width = width;
  fd.height = height;
  fd.fovX = 90;
  fd.fovY = 73.74f;
  VectorSet(fd.viewAxis[0], 1, 0, 0);
  VectorSet(fd.viewAxis[1], 0, 1, 0);
  VectorSet(fd.viewAxis[2], 0, 0, 1);
  fd.viewFlags = viewFlags;
  return fd;
}

struct FakeWindow {
  int inits = 0;
  int shutdowns = 0;
  int frames = 0;
};
inline FakeWindow fakeWindow;

inline void FakeWindowInit() {
  fakeWindow.inits++;
  glConfig.renderer_string = "Fake renderer";
  glConfig.vendor_string = "Fake vendor";
  glConfig.version_string = "1.3 Fake";
  glConfig.extensions_string = "GL_ARB_multitexture GL_ARB_vertex_program";
  glConfig.maxTextureSize = 2048;
  glConfig.maxActiveTextures = 4;
  glConfig.maxTextureFilterAnisotropy = 16;
  glConfig.colorBits = 24;
  glConfig.depthBits = 24;
  glConfig.stencilBits = 8;
  glConfig.vidWidth = 640;
  glConfig.vidHeight = 480;
  g_bDynamicGlowSupported = true;
}

inline void FakeWindowShutdown() {
  fakeWindow.shutdowns++;
  glConfig = glconfig_t{};
  glState = glStateCache_t{};
}

inline void FakeWindowFrame() { fakeWindow.frames++; }

// The fake GL with the extensions Mesa offers: everything but the register combiners.
inline glDispatch_t MesaLikeTable() {
  glDispatch_t table = fakegl::Table();
  table.CombinerParameterfvNV = nullptr;
  table.CombinerParameteriNV = nullptr;
  table.CombinerInputNV = nullptr;
  table.CombinerOutputNV = nullptr;
  table.FinalCombinerInputNV = nullptr;
  return table;
}

// A shader of one additive stage over a texture numbered 77, for batches that must draw.
struct StagedShader {
  image_t image = {};
  shaderStage_t stage = {};
  shader_t shader = {};
  StagedShader() {
    image.glTexture = 77;
    stage.active = true;
    stage.bundle[0].image[0] = &image;
    stage.stateBits = GLS_SRCBLEND_ONE | GLS_DSTBLEND_ONE;
    shader.numStages = 1;
    shader.stages[0] = &stage;
  }
};

// The renderer will not start without a shader script; an empty one is enough.
inline void WriteEmptyShaderScript() { fakeri::Files()["shaders/empty.shader"] = ""; }

class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetConsoleState();
    fakeri::Reset();
    WriteEmptyShaderScript();
    fakegl::Reset();
    R_SetGLDispatch(MesaLikeTable());
    fakeWindow = FakeWindow{};
    glimp.Init = FakeWindowInit;
    glimp.Shutdown = FakeWindowShutdown;
    glimp.EndFrame = FakeWindowFrame;
    glConfig = glconfig_t{};
    glState = glStateCache_t{};
    g_bDynamicGlowSupported = false;
    imports = fakeri::Table();
    re = GetRefAPI(REF_API_VERSION, &imports);
  }

  void TearDown() override {
    if (tr.registered) RE_Shutdown(qtrue, qfalse);
    R_Images_Clear();  // its records are the fake zone's, which Reset frees
    R_UsePlatformWindow();
    fakeri::Reset();
    backEndData = nullptr;
    tr = trGlobals_t{};
    glConfig = glconfig_t{};
  }

  // Starts the renderer as the client does and forgets the GL calls of the start.
  void Start() {
    re->BeginRegistration(&config);
    fakegl::ClearCalls();
  }

  // Runs the queued commands without a swap.
  void Flush() { R_IssuePendingRenderCommands(); }

  rendererImport_t imports{};
  rendererExport_t* re = nullptr;
  glconfig_t config{};
};
