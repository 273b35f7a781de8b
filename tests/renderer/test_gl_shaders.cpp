// Shaders drawn on Mesa and read back: 2D pictures of generated textures through script
// shaders, opaque, alpha blended, scrolled and pulsed at two times, stages in their order, and
// a two-stage filter drawn collapsed into one multitexture stage and uncollapsed alike.
#include "renderer/tr_shader.h"
#include "tests/renderer/test_gl_fixture.h"

namespace {

constexpr uint32_t kRed = 0xff0000ffu, kGreen = 0xff00ff00u, kBlue = 0xffff0000u, kWhite = 0xffffffffu,
                   kBlack = 0xff000000u;

class GlShaders : public GlRenderer {
 protected:
  // Starts the renderer with these script blocks in one file.
  void StartWith(const std::string& script) {
    fakeri::Files()["shaders/test.shader"] = script;
    Start();
    Cvar_Set("r_clear", "4");  // blue behind everything
  }
  qhandle_t Shader(const char* name) {
    const qhandle_t h = re->RegisterShaderNoMip(name);
    EXPECT_GT(h, 0) << name << fakeri::Printed(PRINT_WARNING);
    return h;
  }
  // One frame with the picture over the whole screen at the fake clock's time; the frame
  // before is presented first, so the 2D set-up reads the clock again.
  void DrawPicture(qhandle_t shader) {
    if (framed) re->EndFrame(nullptr, nullptr);
    DrawFrame([&] { re->DrawStretchPic(0, 0, 640, 480, 0, 0, 1, 1, shader); });
    RB_EndSurface();  // the batch stays open until the swap
    framed = true;
  }
  bool framed = false;
  // The middle of a quarter of the 320 x 240 window: 0 top left, 1 top right, 2 bottom left.
  static Pixel Quarter(int q) { return ReadPixel(q % 2 ? 240 : 80, q < 2 ? 180 : 60); }
};

TEST_F(GlShaders, AnOpaqueStageShowsItsTextureExactly) {
  StartWith("pic/quad\n{\n{\nmap textures/quad\n}\n}\n");
  MakeGlTestImage("textures/quad", 2, 2, {kRed, kGreen, kWhite, kBlack});
  DrawPicture(Shader("pic/quad"));
  ExpectPixel(Quarter(0), {255, 0, 0});
  ExpectPixel(Quarter(1), {0, 255, 0});
  ExpectPixel(Quarter(2), {255, 255, 255});
  ExpectPixel(Quarter(3), {0, 0, 0});
}

TEST_F(GlShaders, ABlendedStageMixesWithWhatIsBehind) {
  StartWith("pic/glass\n{\n{\nmap textures/glass\nblendfunc blend\n}\n}\n"
            "pic/add\n{\n{\nmap textures/glass\nblendfunc add\n}\n}\n");
  MakeGlTestImage("textures/glass", 1, 1, {0x800000ffu});  // red at alpha 128
  DrawPicture(Shader("pic/glass"));
  const Pixel p = Quarter(0);
  EXPECT_NEAR(p.r, 128, 2);
  EXPECT_NEAR(p.g, 0, 2);
  EXPECT_NEAR(p.b, 127, 2);
  DrawPicture(Shader("pic/add"));
  ExpectPixel(Quarter(0), {255, 0, 255});
}

TEST_F(GlShaders, AScrollMovesTheTextureWithTime) {
  StartWith("pic/scroll\n{\n{\nmap textures/halves\ntcMod scroll 0.5 0\n}\n}\n");
  MakeGlTestImage("textures/halves", 2, 1, {kBlack, kWhite});
  const qhandle_t scroll = Shader("pic/scroll");
  fakeri::AdvanceMilliseconds(1000 - imports.Milliseconds());  // one second: half a turn
  DrawPicture(scroll);
  ExpectPixel(Quarter(0), {255, 255, 255});
  ExpectPixel(Quarter(1), {0, 0, 0});
  fakeri::AdvanceMilliseconds(1000);  // two seconds: back where it started
  DrawPicture(scroll);
  ExpectPixel(Quarter(0), {0, 0, 0});
  ExpectPixel(Quarter(1), {255, 255, 255});
}

TEST_F(GlShaders, AWaveColourFollowsTheClock) {
  StartWith("pic/pulse\n{\n{\nmap textures/white\nrgbGen wave square 0.5 0.5 0 1\n}\n}\n");
  MakeGlTestImage("textures/white", 1, 1, {kWhite});
  const qhandle_t pulse = Shader("pic/pulse");
  fakeri::AdvanceMilliseconds(1000 - imports.Milliseconds());  // the square wave's high half
  DrawPicture(pulse);
  ExpectPixel(Quarter(0), {255, 255, 255});
  fakeri::AdvanceMilliseconds(500);  // its low half
  DrawPicture(pulse);
  ExpectPixel(Quarter(0), {0, 0, 0});
}

TEST_F(GlShaders, StagesDrawInTheirOrder) {
  StartWith("pic/layers\n{\n{\nmap textures/red\n}\n{\nmap textures/halfgreen\nblendfunc blend\n}\n}\n"
            "pic/reversed\n{\n{\nmap textures/halfgreen\n}\n{\nmap textures/red\nblendfunc blend\n}\n}\n");
  MakeGlTestImage("textures/red", 1, 1, {kRed});
  MakeGlTestImage("textures/halfgreen", 1, 1, {0x8000ff00u});
  DrawPicture(Shader("pic/layers"));
  Pixel p = Quarter(0);
  EXPECT_NEAR(p.r, 127, 2);
  EXPECT_NEAR(p.g, 128, 2);
  EXPECT_NEAR(p.b, 0, 2);
  DrawPicture(Shader("pic/reversed"));  // the opaque red on top hides the green
  ExpectPixel(Quarter(0), {255, 0, 0});
}

TEST_F(GlShaders, AFilterDrawsTheSameCollapsedIntoMultitextureOrNot) {
  // Equal colour kinds let the pair collapse; different ones keep two stages.
  StartWith("pic/collapsed\n{\n{\nmap textures/grey\n}\n{\nmap textures/tint\nblendfunc filter\n}\n}\n"
            "pic/apart\n{\n{\nmap textures/grey\nrgbGen identityLighting\n}\n"
            "{\nmap textures/tint\nblendfunc filter\n}\n}\n");
  MakeGlTestImage("textures/grey", 2, 1, {0xff808080u, kWhite});
  MakeGlTestImage("textures/tint", 2, 1, {0xff00ff80u, 0xff0000ffu});
  const qhandle_t collapsed = Shader("pic/collapsed"), apart = Shader("pic/apart");
  ASSERT_EQ(R_GetShaderByHandle(collapsed)->numStages, 1);
  EXPECT_EQ(R_GetShaderByHandle(collapsed)->multitextureMode, GL_MODULATE);
  ASSERT_EQ(R_GetShaderByHandle(apart)->numStages, 2);

  const Pixel want[2] = {{64, 128, 0}, {255, 0, 0}};  // grey x (128, 255, 0), white x red
  for (qhandle_t h : {collapsed, apart}) {
    DrawPicture(h);
    for (int q = 0; q < 2; q++) {
      const Pixel p = Quarter(q);
      EXPECT_NEAR(p.r, want[q].r, 2) << h << " " << q;
      EXPECT_NEAR(p.g, want[q].g, 2) << h << " " << q;
      EXPECT_NEAR(p.b, want[q].b, 2) << h << " " << q;
    }
  }
  re->EndFrame(nullptr, nullptr);
  EXPECT_NO_THROW(DrawFrame());  // no GL error was left behind
}

}  // namespace
