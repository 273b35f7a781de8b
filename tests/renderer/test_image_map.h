// The image tests' harness on the fake GL: a started renderer with picmip off, pictures made
// from a colour, and the names the image map holds in its order.
#pragma once

#include <string>
#include <vector>

#include "tests/renderer/test_tr_fixture.h"

class ImageTest : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    giRegisterMedia_CurrentLevel = 0;
    Cvar_Get("r_picmip", "0", CVAR_ARCHIVE | CVAR_LATCH);
    Start();
    fakeri::ClearPrinted();  // the start's own, about pictures the test base does not have
  }
  void TearDown() override {
    giRegisterMedia_CurrentLevel = 0;
    RendererTest::TearDown();
  }

  // A width x height picture of one colour.
  static std::vector<byte> Solid(int width, int height, byte r, byte g, byte b, byte a = 255) {
    std::vector<byte> pic(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < pic.size(); i += 4) {
      pic[i] = r;
      pic[i + 1] = g;
      pic[i + 2] = b;
      pic[i + 3] = a;
    }
    return pic;
  }

  image_t* Create(const char* name, int width, int height, bool mipmap = false,
                  bool allowPicmip = false, int wrap = GL_REPEAT, byte alpha = 255) {
    std::vector<byte> pic = Solid(width, height, 10, 20, 30, alpha);
    return R_CreateImage(name, pic.data(), width, height, GL_RGBA, mipmap ? qtrue : qfalse,
                         allowPicmip ? qtrue : qfalse, qtrue, wrap);
  }

  static std::vector<std::string> Names() {
    std::vector<std::string> names;
    R_Images_StartIteration();
    while (const image_t* image = R_Images_GetNextIteration()) names.push_back(image->name);
    return names;
  }

  // The uploads to the 2D target, leaving out the glow's rectangle textures.
  static std::vector<fakegl::TexUpload> Uploads2D() {
    std::vector<fakegl::TexUpload> out;
    for (const auto& u : fakegl::Uploads()) {
      if (u.target == GL_TEXTURE_2D) out.push_back(u);
    }
    return out;
  }
};
