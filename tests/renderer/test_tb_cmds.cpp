// The render-command list and its executor on the recording fake GL: room in the list, the
// 2D records, frame start and end, clears, and the r_speeds report.
#include <cmath>
#include <functional>

#include "tests/renderer/test_tr_fixture.h"

namespace {

using Commands = RendererTest;

// Bytes queued so far, read straight from the list. It needs a started renderer, because
// backEndData is null until Start() has run.
int Used() { return backEndData->commands.used; }

TEST_F(Commands, AFullListDropsCommandsButKeepsRoomForItsEnd) {
  Start();
  const int colorSize = RC_ROUND(static_cast<int>(sizeof(setColorCommand_t)));
  // Exactly one colour record's worth of bytes stays free. SetColor still has to be refused, since
  // a record is accepted only when an end marker fits behind it.
  backEndData->commands.used = MAX_RENDER_COMMANDS - colorSize;  // the end marker no longer fits
  const float red[4] = {1, 0, 0, 1};
  re->SetColor(red);
  EXPECT_EQ(Used(), MAX_RENDER_COMMANDS - colorSize);
  // With RC_ALIGN more bytes free the same record fits, and the count stops at MAX_RENDER_COMMANDS
  // - RC_ALIGN. That remainder is held back for the end marker, so the 16-byte request below gets
  // null.
  backEndData->commands.used = MAX_RENDER_COMMANDS - colorSize - RC_ALIGN;
  re->SetColor(red);
  EXPECT_EQ(Used(), MAX_RENDER_COMMANDS - RC_ALIGN);
  EXPECT_EQ(R_GetCommandBuffer(16), nullptr);
  backEndData->commands.used = 0;

  // A record larger than the whole list can never fit: that is a programming error.
  EXPECT_NE(R_GetCommandBuffer(MAX_RENDER_COMMANDS - 8), nullptr);
  // The size is legal but the list is already full, so the answer is null and not an error.
  // Callers have to expect null from any reservation.
  EXPECT_EQ(R_GetCommandBuffer(MAX_RENDER_COMMANDS - 8), nullptr);
  try {
    // The size is rounded up before it is checked: MAX_RENDER_COMMANDS - 3 becomes
    // MAX_RENDER_COMMANDS, which is the number the message reports.
    R_GetCommandBuffer(MAX_RENDER_COMMANDS - 3);
    ADD_FAILURE();
  } catch (const RefError& e) {
    EXPECT_EQ(e.level, ERR_FATAL);
    EXPECT_EQ(e.message, va("R_GetCommandBuffer: bad size %i", MAX_RENDER_COMMANDS));
  }
  // The space reserved above was never filled with records, so the count goes back to zero before
  // anything could execute it.
  backEndData->commands.used = 0;
}

TEST_F(Commands, RecordsStartOnPointerBoundaries) {
  Start();
  // Without rounding, the next record would start at offset 20, which is not a multiple of 8, and
  // the shader pointer inside it would be misaligned on a 64-bit build.
  re->Scissor(1, 2, 3, 4);  // 20 bytes
  // Taken before the call, because the next record starts at the current end of the list.
  const byte* pic = backEndData->commands.cmds + Used();
  re->DrawStretchPic(0, 0, 8, 8, 0, 0, 1, 1, 0);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(pic) % alignof(stretchPicCommand_t), 0u);
  // The record holds a shader pointer, not the handle: handle 0 is resolved while the command is
  // queued. Tests that swap tr.shaders[0] must therefore do so before they queue a picture.
  EXPECT_EQ(reinterpret_cast<const stretchPicCommand_t*>(pic)->shader, tr.defaultShader);
  EXPECT_EQ(Used() % RC_ALIGN, 0);
}

TEST_F(Commands, SetColorWaitsForRegistrationStretchPicDoesNot) {
  Start();
  tr.registered = qfalse;
  re->SetColor(nullptr);
  EXPECT_EQ(Used(), 0);
  re->DrawStretchPic(0, 0, 8, 8, 0, 0, 1, 1, 0);
  EXPECT_GT(Used(), 0);
  tr.registered = qtrue;
}

TEST_F(Commands, NothingQueuesBeforeTheFirstStart) {
  // These calls run with no command list at all, so each has to cope with a null backEndData.
  ASSERT_EQ(backEndData, nullptr);
  re->DrawStretchPic(0, 0, 8, 8, 0, 0, 1, 1, 0);
  re->Scissor(0, 0, 1, 1);
  re->EndFrame(nullptr, nullptr);
  // Nothing was kept for later, nothing reached the GL and no frame was presented.
  EXPECT_EQ(backEndData, nullptr);
  EXPECT_TRUE(fakegl::Calls().empty());
  EXPECT_EQ(fakeWindow.frames, 0);
  // The first start's list is empty: nothing from before it is drawn.
  Start();
  EXPECT_EQ(Used(), 0);
}

TEST_F(Commands, ColoursAreClampedBeforeTheyBecomeBytes) {
  Start();
  // One value for each way a channel can go wrong. -0.5 becomes 0, 2 becomes 255, 0.5 gives 127.5
  // and is cut to 127, and NaN becomes 0. Converting an unclamped NaN to a byte would be
  // undefined.
  const float wild[4] = {-0.5f, 2.0f, 0.5f, NAN};
  re->SetColor(wild);
  Flush();
  EXPECT_EQ(backEnd.color2D[0], 0);
  EXPECT_EQ(backEnd.color2D[1], 255);
  EXPECT_EQ(backEnd.color2D[2], 127);
  EXPECT_EQ(backEnd.color2D[3], 0);
  // A null colour means opaque white. The AND of the four bytes is 255 only if every one of them
  // is 255.
  re->SetColor(nullptr);
  Flush();
  EXPECT_EQ(backEnd.color2D[0] & backEnd.color2D[1] & backEnd.color2D[2] & backEnd.color2D[3], 255);
}

TEST_F(Commands, PicturesWithOneShaderShareABatch) {
  Start();
  const float half[4] = {1, 1, 1, 0.5f};
  re->SetColor(half);
  re->DrawStretchPic(10, 20, 30, 40, 0, 0.25f, 1, 0.75f, 0);
  re->DrawStretchPic(100, 0, 10, 10, 0, 0, 1, 1, 0);
  Flush();
  ASSERT_EQ(tess.numVertexes, 8);
  ASSERT_EQ(tess.numIndexes, 12);
  // The two triangles of a quad whose corners run clockwise from the top left. The second picture
  // uses the same pattern moved up by its first vertex, 4.
  const uint32_t want[6] = {3, 0, 2, 2, 0, 1};
  for (int i = 0; i < 6; i++) {
    EXPECT_EQ(tess.indexes[i], want[i]);
    EXPECT_EQ(tess.indexes[6 + i], want[i] + 4);
  }
  // x, y, s and t of each corner. The right edge is 10 + 30 = 40 and the bottom edge 20 + 40 = 60,
  // with t running from 0.25 down to 0.75.
  const float corners[4][4] = {{10, 20, 0, 0.25f}, {40, 20, 1, 0.25f}, {40, 60, 1, 0.75f},
                               {10, 60, 0, 0.75f}};
  for (int v = 0; v < 4; v++) {
    EXPECT_EQ(tess.xyz[v][0], corners[v][0]) << v;
    EXPECT_EQ(tess.xyz[v][1], corners[v][1]) << v;
    EXPECT_EQ(tess.texCoords[v][0][0], corners[v][2]) << v;
    EXPECT_EQ(tess.texCoords[v][0][1], corners[v][3]) << v;
    EXPECT_EQ(tess.vertexColors[v][3], 127) << v;
  }
  EXPECT_EQ(fakegl::Count("DrawElements"), 0);  // still open
  EXPECT_EQ(fakegl::Find("Ortho(0, 640, 480, 0, 0, 1)"), fakegl::Find("Ortho"));
}

TEST_F(Commands, ARotatedPictureDrawsBeforeTheOpenBatch) {
  Start();
  StagedShader staged;
  re->DrawStretchPic(0, 0, 8, 8, 0, 0, 1, 1, 0);
  re->DrawRotatePic(100, 50, 20, 10, 0, 0, 1, 1, 90, 0);
  Flush();
  // The default shader turns the default image.
  EXPECT_EQ(fakegl::Count("Rotatef"), 1);
  EXPECT_GE(fakegl::Find(fakegl::Call("BindTexture", GL_TEXTURE_2D, tr.defaultImage->glTexture)), 0);

  fakegl::ClearCalls();
  // Flush leaves the batch open, so the picture from the first half is dropped by hand. Otherwise
  // the count of 8 below would include its vertices.
  tess.numIndexes = tess.numVertexes = 0;
  shader_t* registered = tr.shaders[0];
  // Handle 0 now resolves to the staged shader. The registered one goes back at the end, since
  // staged is a local and its address must not stay in tr.shaders.
  tr.shaders[0] = &staged.shader;
  re->DrawStretchPic(0, 0, 8, 8, 0, 0, 1, 1, 0);
  re->DrawRotatePic(100, 50, 20, 10, 0, 0, 1, 1, 90, 0);
  re->DrawStretchPic(8, 0, 8, 8, 0, 0, 1, 1, 0);
  Flush();
  EXPECT_EQ(tess.numVertexes, 8);  // both stretched pictures, one batch
  // The pivot is the picture's top-right corner, x 100 + 20 = 120 at y 50. The move has to precede
  // the rotation, or the picture would swing about the screen's origin.
  int translate = fakegl::Find(fakegl::Call("Translatef", 120.0f, 50.0f, 0.0f));
  ASSERT_GE(translate, 0);
  EXPECT_LT(translate, fakegl::Find("Rotatef(90, 0, 0, 1)"));
  EXPECT_GE(fakegl::Find(fakegl::Call("Vertex2f", -20.0f, 0.0f)), 0);  // about the top-right corner
  EXPECT_GE(fakegl::Find(fakegl::Call("BindTexture", GL_TEXTURE_2D, 77)), 0);
  // The rotated picture goes out as immediate vertices. The stretched pictures on either side of
  // it stay together in a batch that has not been drawn yet.
  EXPECT_EQ(fakegl::Count("DrawElements"), 0);
  tr.shaders[0] = registered;
}

TEST_F(Commands, ASecondRotationTurnsAboutTheCentreAndRestoresThe2DState) {
  Start();
  StagedShader staged;
  shader_t* registered = tr.shaders[0];
  tr.shaders[0] = &staged.shader;
  re->DrawRotatePic2(100, 50, 20, 10, 0, 0, 1, 1, 45, 0);
  Flush();
  // Here the given position is itself the centre, so the corners lie half the size away: -20 / 2 =
  // -10 and -10 / 2 = -5.
  EXPECT_GE(fakegl::Find(fakegl::Call("Translatef", 100.0f, 50.0f, 0.0f)), 0);
  EXPECT_GE(fakegl::Find(fakegl::Call("Vertex2f", -10.0f, -5.0f)), 0);
  // The staged shader's additive blend is used for the draw only. The 2D state must be back
  // afterwards, because pictures that follow rely on it.
  EXPECT_EQ(glState.glStateBits, static_cast<uint32_t>(GLS_2D));
  EXPECT_GE(fakegl::Find(fakegl::Call("BlendFunc", GL_ONE, GL_ONE)), 0);
  tr.shaders[0] = registered;
}

TEST_F(Commands, ScissorCountsFromTheBottomAndNegativeMeansTheWholeWindow) {
  Start();
  re->Scissor(10.7f, 20, 100, 50.5f);
  re->Scissor(-1, 0, 0, 0);
  Flush();
  // GL counts y from the bottom: 480 - 20 - 50.5 = 409.5, cut to 409. The subtraction uses the
  // fractional height; cutting 50.5 to 50 first would give 410.
  int first = fakegl::Find(fakegl::Call("Scissor", 10, 409, 100, 50));
  ASSERT_GE(first, 0);
  // The search starts at the first call, which also proves that the two scissor records ran in the
  // order they were queued.
  EXPECT_GT(fakegl::Find(fakegl::Call("Scissor", 0, 0, 640, 480), first), first);
}

TEST_F(Commands, StereoFramesMustMatchTheContext) {
  Start();
  try {
    re->BeginFrame(STEREO_LEFT);
    ADD_FAILURE();
  } catch (const RefError& e) {
    EXPECT_EQ(e.message, "RE_BeginFrame: Stereo is disabled, but stereoFrame was 1");
  }
  glConfig.stereoEnabled = 1;
  // Emptied after each throw, so that the Flush below runs nothing but the records of the
  // STEREO_RIGHT frame.
  backEndData->commands.used = 0;
  try {
    re->BeginFrame(STEREO_CENTER);
    ADD_FAILURE();
  } catch (const RefError& e) {
    EXPECT_EQ(e.message, "RE_BeginFrame: Stereo is enabled, but stereoFrame was 0");
  }
  backEndData->commands.used = 0;
  re->BeginFrame(STEREO_RIGHT);
  Flush();
  EXPECT_GE(fakegl::Find(fakegl::Call("DrawBuffer", GL_BACK_RIGHT)), 0);
  // While this is set, BeginFrame(STEREO_CENTER) throws, so it must not stay on for a later mono
  // frame.
  glConfig.stereoEnabled = 0;
}

TEST_F(Commands, AFrameClearsPresentsAndReportsItsTimes) {
  Start();
  StagedShader staged;
  tr.shaders[0] = &staged.shader;
  int frames = fakeWindow.frames;
  tr.frontEndMsec = 7;
  re->BeginFrame(STEREO_CENTER);
  re->DrawStretchPic(0, 0, 8, 8, 0, 0, 1, 1, 0);
  // -1 can't be a real result here, so the 0 expected in back proves that EndFrame wrote it.
  int front = -1, back = -1;
  re->EndFrame(&front, &back);
  EXPECT_EQ(fakeWindow.frames, frames + 1);
  EXPECT_EQ(front, 7);
  EXPECT_EQ(back, 0);  // the fake clock stood still
  // The front-end time is handed out once and then reset, so that the next frame starts counting
  // from zero.
  EXPECT_EQ(tr.frontEndMsec, 0);
  EXPECT_EQ(Used(), 0);
  EXPECT_EQ(tess.numIndexes, 0);  // the swap drew the open batch
  EXPECT_EQ(fakegl::Count("DrawElements"), 1);
  EXPECT_EQ(fakegl::Count("Finish"), 1);
  EXPECT_EQ(backEnd.projection2D, 0);
  tr.shaders[0] = tr.defaultShader;
}

TEST_F(Commands, AFullListDropsTheSwapAndPresentsNothing) {
  Start();
  const int frames = fakeWindow.frames;
  // One frame's pictures fill the list, and its smallest records the last bytes: no room for
  // the swap.
  re->BeginFrame(STEREO_CENTER);
  // Repeats one command until the byte count stops moving, which means the last call was dropped.
  // Starting from -1 guarantees at least one call.
  auto fill = [](const std::function<void()>& queue) {
    for (int before = -1; before != Used();) {
      before = Used();
      queue();
    }
  };
  fill([this] { re->DrawStretchPic(0, 0, 8, 8, 0, 0, 1, 1, 0); });
  // Pictures alone can leave a gap smaller than a picture but big enough for a swap. The small
  // records close that gap.
  fill([] { RE_RenderWorldEffects(); });
  re->EndFrame(nullptr, nullptr);
  EXPECT_EQ(fakeWindow.frames, frames);

  // The frames after it draw and present again.
  for (int frame = 1; frame <= 2; frame++) {
    // The list is empty even on the first pass, so the EndFrame whose swap was dropped still ran
    // and reset it. Without that, a full list would block every later frame.
    EXPECT_EQ(Used(), 0);
    re->BeginFrame(STEREO_CENTER);
    re->DrawStretchPic(0, 0, 8, 8, 0, 0, 1, 1, 0);
    re->EndFrame(nullptr, nullptr);
    EXPECT_EQ(fakeWindow.frames, frames + frame);
  }
}

TEST_F(Commands, ClearColoursByRClear) {
  Start();
  struct Case {
    int mode;
    float r, g, b;
  };
  // Modes 1 to 8 each have a fixed colour. Values outside that range, here 9 and -3, share the
  // fallback of 1, 0, 0.5.
  const Case cases[] = {{1, 1, 0, 0}, {2, 0, 1, 0}, {3, 1, 1, 0}, {4, 0, 0, 1}, {5, 0, 1, 1},
                        {6, 1, 0, 1}, {7, 1, 1, 1}, {8, 0, 0, 0}, {9, 1, 0, 0.5f}, {-3, 1, 0, 0.5f}};
  for (const Case& c : cases) {
    fakegl::ClearCalls();
    Cvar_Set("r_clear", va("%d", c.mode));
    re->BeginFrame(STEREO_CENTER);
    Flush();
    EXPECT_GE(fakegl::Find(fakegl::Call("ClearColor", c.r, c.g, c.b, 1.0f)), 0) << c.mode;
    EXPECT_GE(fakegl::Find(fakegl::Call("Clear", GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT)), 0);
  }
  fakegl::ClearCalls();
  Cvar_Set("r_clear", "0");
  re->BeginFrame(STEREO_CENTER);
  Flush();
  EXPECT_EQ(fakegl::Count("Clear"), 0);
}

// A loaded world whose fogs are a global fog and the goggle fog after it.
struct FoggedWorld {
  worldFog_t fogs[2] = {};
  world_t world = {};
  FoggedWorld() {
    // One fog is counted although the array holds two: the goggles write their fog into the slot
    // just past the counted ones, so that slot must exist.
    world.numFogs = 1;
    world.fogs = fogs;
    world.globalFogIndex = 0;
    fogs[0].color[0] = 0.25f;
    fogs[0].color[1] = 0.5f;
    fogs[0].color[2] = 0.75f;
    tr.world = &world;
    tr.worldLoaded = qtrue;
  }
  ~FoggedWorld() {
    tr.world = nullptr;
    tr.worldLoaded = qfalse;
  }
};

TEST_F(Commands, AWorldsFogsComeBeforeRClear) {
  Start();
  FoggedWorld w;
  Cvar_Set("r_clear", "1");
  tr.sceneCount = 1;
  re->BeginFrame(STEREO_CENTER);
  Flush();
  // r_clear 1 alone would give red. The global fog's colour wins.
  EXPECT_GE(fakegl::Find(fakegl::Call("ClearColor", 0.25f, 0.5f, 0.75f, 1.0f)), 0);

  fakegl::ClearCalls();
  re->LAGoggles();
  EXPECT_TRUE(tr.refdef.viewFlags & VIEWFLAG_VISION_LIGHT);
  EXPECT_TRUE(tr.refdef.viewFlags & VIEWFLAG_VISION_IMAGES);
  EXPECT_EQ(tr.refdef.gogglesActive, 1);
  const worldFog_t& goggles = w.fogs[1];
  EXPECT_EQ(goggles.color[0], 0.75f);
  // Green is checked against a range and not one value, so the ClearColor check further down uses
  // the stored number.
  EXPECT_GE(goggles.color[1], 0.42f);
  EXPECT_LT(goggles.color[1], 0.445f);
  EXPECT_EQ(goggles.opaqueDistance, 10000.0f);
  // 2 / (1.1 x 10000) is about 0.00018.
  EXPECT_FLOAT_EQ(goggles.texCoordScale, 2.0f / (1.1f * 10000.0f));  // floatTime 0
  re->BeginFrame(STEREO_CENTER);
  Flush();
  EXPECT_GE(fakegl::Find(fakegl::Call("ClearColor", 0.75f, goggles.color[1], 0.07f, 1.0f)), 0);
}

TEST_F(Commands, GogglesWithoutAWorldDoNothing) {
  Start();
  re->LAGoggles();
  EXPECT_EQ(tr.refdef.viewFlags, 0);
  EXPECT_EQ(tr.refdef.gogglesActive, 0);
}

TEST_F(Commands, OverdrawMeasurementNeedsStencilAndNoStencilShadows) {
  Start();
  Cvar_Set("r_measureOverdraw", "1");
  glConfig.stencilBits = 2;
  re->BeginFrame(STEREO_CENTER);
  EXPECT_EQ(fakeri::Printed(PRINT_ALL).find("Warning: not enough stencil bits to measure overdraw: 2\n") !=
                std::string::npos,
            true);
  EXPECT_EQ(r_measureOverdraw->integer, 0);

  glConfig.stencilBits = 8;
  // The refusal above set the cvar to 0, so it has to be asked for again. This time there are
  // enough stencil bits and only the shadows stand in the way.
  Cvar_Set("r_measureOverdraw", "1");
  Cvar_Set("cg_shadows", "2");
  re->BeginFrame(STEREO_CENTER);
  EXPECT_NE(fakeri::Printed(PRINT_ALL).find(
                "Warning: stencil shadows and overdraw measurement are mutually exclusive\n"),
            std::string::npos);
  EXPECT_EQ(r_measureOverdraw->integer, 0);

  Cvar_Set("cg_shadows", "1");
  Cvar_Set("r_measureOverdraw", "1");
  fakegl::ClearCalls();
  re->BeginFrame(STEREO_CENTER);
  // Both the depth-fail and the depth-pass operation increment, so fragments hidden by nearer
  // surfaces are counted too.
  EXPECT_GE(fakegl::Find(fakegl::Call("StencilOp", GL_KEEP, GL_INCR, GL_INCR)), 0);
  EXPECT_FALSE(r_measureOverdraw->modified);
  re->EndFrame(nullptr, nullptr);
  // The counts are read back over the whole window when the frame ends.
  EXPECT_GE(fakegl::Find("ReadPixels(0, 0, 640, 480"), 0);
  Cvar_Set("r_measureOverdraw", "0");
  fakegl::ClearCalls();
  re->BeginFrame(STEREO_CENTER);
  EXPECT_GE(fakegl::Find(fakegl::Call("Disable", GL_STENCIL_TEST)), 0);
}

TEST_F(Commands, AGLErrorAtFrameStartIsFatalOnlyWhenErrorsAreNotIgnored) {
  Start();
  fakegl::QueueError(GL_INVALID_OPERATION);
  EXPECT_NO_THROW(re->BeginFrame(STEREO_CENTER));
  Cvar_Set("r_ignoreGLErrors", "0");
  fakegl::QueueError(GL_INVALID_OPERATION);
  try {
    re->BeginFrame(STEREO_CENTER);
    ADD_FAILURE();
  } catch (const RefError& e) {
    // 0x502 is GL_INVALID_OPERATION, the error queued above.
    EXPECT_EQ(e.message, "RE_BeginFrame() - glGetError() failed (0x502)!\n");
  }
}

TEST_F(Commands, ChangedSettingsAreAppliedAtFrameStart) {
  Start();
  re->DrawStretchPic(0, 0, 8, 8, 0, 0, 1, 1, 0);
  Cvar_Set("r_textureMode", "GL_NEAREST");
  re->BeginFrame(STEREO_CENTER);
  EXPECT_FALSE(r_textureMode->modified);
  // No Flush was called: BeginFrame itself ran the waiting list, so the picture was handled under
  // the old texture mode.
  EXPECT_EQ(tess.numVertexes, 4);  // the queued picture ran before the change
  EXPECT_EQ(tr.frameCount, 1);
}

TEST_F(Commands, SpeedsReportsAndAlwaysClearsTheCounters) {
  Start();
  Cvar_Set("r_speeds", "4");
  // Counts planted by hand. With no dynamic-light vertices mode 4 prints nothing, yet both
  // counters must still be cleared, or they would add up over frames.
  backEnd.pc.c_surfaces = 5;
  tr.c_leafs = 3;
  re->EndFrame(nullptr, nullptr);
  EXPECT_EQ(fakeri::Printed(PRINT_ALL).find("dlight srf"), std::string::npos);
  EXPECT_EQ(backEnd.pc.c_surfaces, 0);
  EXPECT_EQ(tr.c_leafs, 0);

  backEnd.pc.c_dlightVertexes = 12;
  backEnd.pc.c_dlightIndexes = 9;
  tr.c_dlightSurfaces = 2;
  re->EndFrame(nullptr, nullptr);
  // Triangles are indexes divided by three: 9 / 3 = 3.
  EXPECT_NE(fakeri::Printed(PRINT_ALL).find("dlight srf:2  culled:0  verts:12  tris:3\n"),
            std::string::npos);

  Cvar_Set("r_speeds", "3");
  re->EndFrame(nullptr, nullptr);
  EXPECT_NE(fakeri::Printed(PRINT_ALL).find("viewcluster: -1\n"), std::string::npos);
  Cvar_Set("r_speeds", "7");
  re->EndFrame(nullptr, nullptr);
  EXPECT_NE(fakeri::Printed(PRINT_ALL).find("Tex MB 0.00 + buffers 2.93 MB = Total 2.93MB\n"),
            std::string::npos)
      << fakeri::Printed(PRINT_ALL);
}

TEST_F(Commands, SkipBackEndRunsNothing) {
  Start();
  Cvar_Set("r_skipBackEnd", "1");
  re->DrawStretchPic(0, 0, 8, 8, 0, 0, 1, 1, 0);
  Flush();
  EXPECT_EQ(tess.numVertexes, 0);
  // The list is emptied even though nothing in it was executed; otherwise it would fill up while
  // the back end is skipped.
  EXPECT_EQ(Used(), 0);
}

}  // namespace
