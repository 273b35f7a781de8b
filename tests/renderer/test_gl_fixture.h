// The renderer on Mesa under Xvfb for the tests that draw: the real window at 320x240 with the
// pixel-test settings, pixels read back from the back buffer, textures a test makes itself for
// its shaders, and a default shader that draws one image in the set colour.
#pragma once

#include <SDL.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "renderer/tr_model.h"
#include "renderer/tr_shader.h"
#include "tests/renderer/test_tr_fixture.h"

struct Pixel {
  int r, g, b;
};

inline Pixel ReadPixel(int x, int y) {
  unsigned char p[4] = {};
  glReadBuffer(GL_BACK);
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  return {p[0], p[1], p[2]};
}

inline void ExpectPixel(Pixel got, Pixel want) {
  EXPECT_NEAR(got.r, want.r, 1);
  EXPECT_NEAR(got.g, want.g, 1);
  EXPECT_NEAR(got.b, want.b, 1);
}

// Textures a test makes on the real GL, found by name when a shader asks for its image; other
// names are the image map's.
inline std::map<std::string, image_t>& GlTestImages() {
  static std::map<std::string, image_t> images;
  return images;
}

inline image_t* FindGlTestImage(const char* name, qboolean mipmap, qboolean allowPicmip, qboolean allowTC,
                                int wrap) {
  auto it = GlTestImages().find(name);
  if (it != GlTestImages().end()) return &it->second;
  return R_FindImageFile(name, mipmap, allowPicmip, allowTC, wrap);
}

// A texture of width x height pixels, 0xAABBGGRR each, rows from the top of the picture (the
// first row is t = 0), sampled nearest so flat colours read back exactly.
inline image_t* MakeGlTestImage(const std::string& name, int width, int height, const std::vector<uint32_t>& rgba) {
  image_t& image = GlTestImages()[name];
  Y_strncpyz(image.name, name.c_str(), sizeof(image.name));
  image.width = static_cast<uint16_t>(width);
  image.height = static_cast<uint16_t>(height);
  glGenTextures(1, &image.glTexture);
  glBindTexture(GL_TEXTURE_2D, image.glTexture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glState.currentTextures[glState.currentUnit > 1 ? 1 : glState.currentUnit] = static_cast<int>(image.glTexture);
  return &image;
}

class GlRenderer : public ::testing::Test {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer build's slow unwinding deadlocks inside llvmpipe's threaded code
    // generator (both take the unwinder's lock); softpipe draws the same without it.
    setenv("GALLIUM_DRIVER", "softpipe", 0);
#endif
    ResetConsoleState();
    fakeri::Reset();
    WriteEmptyShaderScript();
    R_UsePlatformWindow();
    R_ShaderFindImage = FindGlTestImage;
    glConfig = glconfig_t{};
    glState = glStateCache_t{};
    Cvar_Get("r_mode", "0", CVAR_ARCHIVE | CVAR_LATCH);
    Cvar_Get("r_ignoreGLErrors", "0", CVAR_ARCHIVE);
    Cvar_Get("r_picmip", "0", CVAR_ARCHIVE | CVAR_LATCH);
    Cvar_Get("r_ext_compress_textures", "0", CVAR_ARCHIVE | CVAR_LATCH);
    imports = fakeri::Table();
    re = GetRefAPI(REF_API_VERSION, &imports);
    ASSERT_NE(re, nullptr);
  }
  void TearDown() override {
    R_ShaderFindImage = R_FindImageFile;
    for (auto& [name, image] : GlTestImages()) glDeleteTextures(1, &image.glTexture);
    GlTestImages().clear();
    re->Shutdown(qtrue, qfalse);
    R_Images_Clear();  // a start that failed half way leaves its records to the fake zone
    // The model-file cache outlives the renderer; its blocks must go before the fake zone's.
    RE_RegisterModels_DeleteAll();
    fakeri::Reset();
    backEndData = nullptr;
  }
  void Start() {
    std::string out = CapturePrints([this] { re->BeginRegistration(&config); });
    ASSERT_EQ(config.vidWidth, 320) << out;
  }
  // Begins a frame and runs what is queued, without presenting it.
  void DrawFrame(const std::function<void()>& queue = [] {}) {
    re->BeginFrame(STEREO_CENTER);
    queue();
    R_IssuePendingRenderCommands();
  }

  rendererImport_t imports{};
  rendererExport_t* re = nullptr;
  glconfig_t config{};
};

// Makes the default shader draw one image in vertex colour while it lives: the placeholder
// and the real default shader would draw the default image instead.
class ScopedImageShader {
 public:
  explicit ScopedImageShader(image_t* image) : shader_(R_GetShaderByHandle(0)), saved_(*shader_) {
    stage_.active = true;
    stage_.bundle[0].image[0] = image;
    stage_.bundle[0].tcGen = TCGEN_TEXTURE;  // as the finishing rules would give it
    stage_.rgbGen = CGEN_VERTEX;
    stage_.alphaGen = AGEN_VERTEX;
    stage_.stateBits = GLS_DEPTHTEST_DISABLE;
    shader_->stages[0] = &stage_;
    shader_->numStages = 1;
  }
  ~ScopedImageShader() { *shader_ = saved_; }
  ScopedImageShader(const ScopedImageShader&) = delete;
  ScopedImageShader& operator=(const ScopedImageShader&) = delete;

 private:
  shaderStage_t stage_{};
  shader_t* shader_;
  shader_t saved_;
};
