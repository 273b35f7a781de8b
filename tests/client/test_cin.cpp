// The cinematic slots and the client's films over hand-built RoQ films in a temporary base:
// handles and the slot limit, frames against a clock that moves on each read, hold, loop and
// pause, films taking turns at the decoder, what the renderer is handed, full-screen and
// in-game films with their sequencing, the opening film's text crawl and the film's sound.
#include <gtest/gtest.h>

#include <string>

#include "client/cl_cin.h"
#include "core/cmd.h"
#include "core/common.h"
#include "core/com_print.h"
#include "platform/platform.h"
#include "sound/snd_local.h"
#include "support/console_state.h"
#include "support/errors.h"
#include "support/recording_re.h"
#include "support/roq_writer.h"
#include "support/temp_tree.h"
#include "support/test_fs.h"
#include "support/wav_builder.h"

namespace {

std::vector<short> output;
bool FakeInit() {
  output.assign(16384 * 2, 0);
  dma.channels = 2;
  dma.samples = 16384 * 2;
  dma.submission_chunk = 1;
  dma.samplebits = 16;
  dma.speed = 22050;
  dma.buffer = reinterpret_cast<byte*>(output.data());
  return true;
}
void FakeShutdown() { dma = dmaInfo_t{}; }
int FakePosition() { return 0; }

class CinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CapturePrints([&] {
      ResetConsoleState();
      StartTestFileSystem(tree);
    });
    // Each read of the clock moves it on a millisecond, as a running program's does.
    Sys_SetFakeClock(true, 10000, 1);
    Cvar_Get("timescale", "1", 0);
    Cvar_Set("developer", "1");
    cl_inGameVideo = Cvar_Get("cl_inGameVideo", "1", CVAR_ARCHIVE);
    Cvar_Get("cl_paused", "0", CVAR_ROM);
    Cmd_AddCommand("cinematic", CL_PlayCinematic_f);
    Cmd_AddCommand("ingamecinematic", CL_PlayInGameCinematic_f);
    RecordingRe::Install(re);
    cls = clientPersistent_t{};
    cls.state = CONN_DISCONNECTED;
    cls.glConfig.maxTextureSize = 2048;
    cls.glConfig.vidWidth = 640;
    cls.glConfig.vidHeight = 480;
    com_fullyInitialized = true;
    cls.rendererStarted = cls.soundStarted = cls.soundRegistered = 1;
  }
  void TearDown() override {
    CapturePrints([] {
      SCR_StopCinematic(0);
      SCR_StopCinematic(0);
    });
    for (cinSlot_t& slot : cinTable) {
      slot.file.Close();
      slot.name[0] = 0;
      slot.film = roqFilm_t{};
    }
    CL_handle = currentHandle = -1;
    re = rendererExport_t{};
    cls = clientPersistent_t{};
    com_fullyInitialized = false;
    Sys_SetFakeClock(false);
    CapturePrints([] { ResetConsoleState(); });
  }
  void Film(const std::string& name, const std::string& bytes) {
    tree.Write("baseroot/base/video/" + name + ".roq", bytes);
  }
  // Runs the clock on by msec and the film once; what running it answered.
  int RunFor(int handle, int msec) {
    Sys_AdvanceFakeClock(msec);
    int status = 0;
    printed += CapturePrints([&] { status = CIN_RunCinematic(handle); });
    return status;
  }
  const roqFilm_t& F(int handle) const { return cinTable[handle].film; }
  // Sound on the fake output, opened for registration as the client opens it.
  void StartSound() {
    snd_output = {FakeInit, FakeShutdown, FakePosition};
    CapturePrints([] {
      S_Init();
      S_BeginRegistration();
    });
  }
  void StopFilmAndSound(int handle) {
    CapturePrints([&] {
      CIN_StopCinematic(handle);
      S_Shutdown();
    });
    snd_output = {SNDDMA_Init, SNDDMA_Shutdown, SNDDMA_GetDMAPos};
  }
  void Cmd(const std::string& text) {
    printed += CapturePrints([&] { Cmd_ExecuteString(text.c_str()); });
  }

  TempTree tree;
  std::string printed;
};

TEST_F(CinTest, HandlesMissingAndBrokenFilmsAndTheSlotLimit) {
  Film("a", RoqSampleFilm(64, 64, 4));
  Film("notroq", std::string(64, 'x'));
  int a = -1;
  printed = CapturePrints([&] { a = CIN_PlayCinematic("a", 10, 20, 100, 80, 0, nullptr); });
  ASSERT_EQ(a, 0);
  EXPECT_NE(printed.find("trFMV::play(), playing a\n"), std::string::npos) << printed;
  EXPECT_STREQ(cinTable[a].name, "video/a.roq");
  EXPECT_EQ(CIN_PlayCinematic("a", 0, 0, 1, 1, 0, nullptr), a) << "the same film is not opened twice";
  EXPECT_EQ(cinTable[a].x, 10);

  printed = CapturePrints([] { EXPECT_EQ(CIN_PlayCinematic("none", 0, 0, 64, 64, 0, nullptr), -1); });
  EXPECT_NE(printed.find("ERROR: playCinematic: none not found!\n"), std::string::npos) << printed;
  printed = CapturePrints([] { EXPECT_EQ(CIN_PlayCinematic("notroq", 0, 0, 64, 64, 0, nullptr), -1); });
  EXPECT_NE(printed.find("trFMV::play(), invalid RoQ ID\n"), std::string::npos) << printed;
  for (const cinSlot_t& slot : cinTable) {
    if (&slot != &cinTable[a]) {
      EXPECT_EQ(slot.name[0], 0) << "a failed film keeps no slot";
    }
  }

  // Full-screen requests always take a new slot; the seventeenth film finds none.
  for (int i = 1; i < MAX_VIDEO_HANDLES; i++) {
    CapturePrints([&] { EXPECT_EQ(CIN_PlayCinematic("a", 0, 0, 64, 64, FILM_FULLSCREEN, nullptr), i); });
  }
  EXPECT_EQ(CatchComError([] { CIN_PlayCinematic("b", 0, 0, 64, 64, 0, nullptr); }), ERR_DROP);
  EXPECT_STREQ(com_errorMessage, "CIN_HandleForVideo: none free");
}

// A film that ends without a frame gives its slot back, so broken films never use up the
// sixteen; one that ends after its frames is released.
TEST_F(CinTest, EndedFilmsFreeTheirSlots) {
  RoqWriter frameless;
  frameless.FrameSize(64, 64).Mono(0, std::string(100, '\x01'));
  Film("frameless", frameless.Bytes());
  Film("short", RoqSampleFilm(64, 64, 2));
  for (int i = 0; i < 2 * MAX_VIDEO_HANDLES; i++) {
    int h = -1;
    CapturePrints([&] { h = CIN_PlayCinematic(i % 2 ? "frameless" : "short", 0, 0, 64, 64, 0, nullptr); });
    ASSERT_GE(h, 0) << "film " << i;
    int status = FILM_PLAYING;
    for (int n = 0; n < 40 && status != FILM_ENDED && cinTable[h].name[0]; n++) status = RunFor(h, 50);
    EXPECT_EQ(cinTable[h].name[0], 0) << "film " << i;
  }
}

// Frames come as the film's clock says: one per 1/30 s, counted from its start.
TEST_F(CinTest, FramesFollowTheClockWithHoldLoopAndPause) {
  Film("ten", RoqSampleFilm(64, 64, 10));
  int h = -1;
  CapturePrints([&] { h = CIN_PlayCinematic("ten", 0, 0, 64, 64, FILM_HOLD, nullptr); });
  ASSERT_GE(h, 0);
  EXPECT_EQ(RunFor(h, 0), FILM_PLAYING);
  for (int step = 0; step < 5; step++) {
    RunFor(h, 50);
    const int expected = static_cast<int>((Sys_Milliseconds() - F(h).startTime) * 30 / 1000.0f);
    EXPECT_NEAR(F(h).framesDecoded, expected, 1) << "step " << step;
    EXPECT_EQ(cinTable[h].wantedFrame, F(h).framesDecoded);
  }
  // Held: idle on its last frame, the slot kept.
  EXPECT_EQ(RunFor(h, 1000), FILM_IDLE);
  EXPECT_EQ(F(h).framesDecoded, 10);
  EXPECT_NE(F(h).frame, nullptr);
  EXPECT_STREQ(cinTable[h].name, "video/ten.roq");
  CapturePrints([&] { EXPECT_EQ(CIN_StopCinematic(h), FILM_ENDED); });
  EXPECT_EQ(cinTable[h].name[0], 0);

  // Looped: at its end the film plays on from its start.
  CapturePrints([&] { h = CIN_PlayCinematic("ten", 0, 0, 64, 64, FILM_LOOP, nullptr); });
  RunFor(h, 0);
  EXPECT_EQ(RunFor(h, 1000), FILM_PLAYING);
  EXPECT_LT(F(h).framesDecoded, 5);
  EXPECT_STREQ(cinTable[h].name, "video/ten.roq");
  CapturePrints([&] { CIN_StopCinematic(h); });

  // Paused while not run: after a gap the film goes on where it stood.
  CapturePrints([&] { h = CIN_PlayCinematic("ten", 0, 0, 64, 64, FILM_PAUSE_IDLE, nullptr); });
  RunFor(h, 0);
  RunFor(h, 100);
  const int before = F(h).framesDecoded;
  RunFor(h, 5000);
  EXPECT_EQ(F(h).status, FILM_PLAYING);
  EXPECT_LE(F(h).framesDecoded, before + 1);
}

// Only one film at a time owns the decoder: running the other restarts it from its start.
TEST_F(CinTest, TwoFilmsRunInTurnRestartEachOther) {
  Film("one", RoqSampleFilm(64, 64, 20));
  Film("two", RoqSampleFilm(64, 64, 20));
  int a = -1, b = -1;
  CapturePrints([&] {
    a = CIN_PlayCinematic("one", 0, 0, 64, 64, 0, nullptr);
    b = CIN_PlayCinematic("two", 0, 0, 64, 64, 0, nullptr);
  });
  ASSERT_NE(a, b);
  RunFor(b, 0);
  RunFor(b, 200);
  EXPECT_GE(F(b).framesDecoded, 5);
  RunFor(a, 0);
  EXPECT_EQ(cin.ownerSlot, a);
  RunFor(b, 0);
  EXPECT_LE(F(b).framesDecoded, 1) << "the second film started again";
}

// What the renderer gets: the frame at its size into the rectangle, dirty once per new frame;
// a film larger than the renderer's textures as a 256x256 copy; surface films with in-game
// video off freeze after their first frames.
TEST_F(CinTest, FramesHandedToTheRenderer) {
  Film("f", RoqSampleFilm(128, 64, 10));
  int h = -1;
  CapturePrints([&] { h = CIN_PlayCinematic("f", 5, 6, 300, 200, 0, nullptr); });
  CIN_DrawCinematic(h);
  EXPECT_TRUE(RecordingRe::Named("DrawStretchRaw").empty()) << "no frame yet";
  RunFor(h, 0);
  RunFor(h, 40);
  RecordingRe::Clear();
  CIN_DrawCinematic(h);
  CIN_DrawCinematic(h);
  auto draws = RecordingRe::Named("DrawStretchRaw");
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].args, (std::vector<float>{5, 6, 300, 200, 128, 64, float(h), 1}));
  EXPECT_EQ(draws[1].args[7], 0) << "the same frame again is not dirty";
  CIN_SetExtents(h, 1, 2, 3, 4);
  CIN_DrawCinematic(h);
  EXPECT_EQ(RecordingRe::Named("DrawStretchRaw").back().args,
            (std::vector<float>{1, 2, 3, 4, 128, 64, float(h), 1}));
  CapturePrints([&] { CIN_StopCinematic(h); });

  // A renderer whose textures stop at 256: a 512x512 film is drawn from a 256x256 copy.
  cls.glConfig.maxTextureSize = 256;
  Film("big", RoqSampleFilm(512, 512, 2));
  CapturePrints([&] { h = CIN_PlayCinematic("big", 0, 0, 640, 480, 0, nullptr); });
  printed.clear();
  RunFor(h, 0);
  RunFor(h, 40);
  EXPECT_NE(printed.find("HACK: approxmimating cinematic for Rage Pro or Voodoo\n"), std::string::npos);
  RecordingRe::Clear();
  CIN_DrawCinematic(h);
  EXPECT_EQ(RecordingRe::Named("DrawStretchRaw").at(0).args,
            (std::vector<float>{0, 0, 640, 480, 256, 256, float(h), 1}));
  CapturePrints([&] { CIN_StopCinematic(h); });
  cls.glConfig.maxTextureSize = 2048;

  // On a surface with in-game video off: dirty uploads for two more frames, then frozen.
  Cvar_Set("cl_inGameVideo", "0");
  CapturePrints([&] { h = CIN_PlayCinematic("f", 0, 0, 64, 64, 0, nullptr); });
  EXPECT_EQ(cinTable[h].wallState, 0);
  RunFor(h, 0);
  RecordingRe::Clear();
  std::vector<float> dirty;
  for (int i = 0; i < 6; i++) {
    RunFor(h, 40);
    CIN_UploadCinematic(h);
    dirty.push_back(RecordingRe::Named("UploadCinematic").back().args[3]);
  }
  EXPECT_EQ(dirty, (std::vector<float>{1, 1, 0, 0, 0, 0}));
  const int frozen = F(h).framesDecoded;
  RunFor(h, 400);
  EXPECT_EQ(F(h).framesDecoded, frozen) << "a frozen surface film decodes no more";
}

// A full-screen film puts the client in its cinematic state; a key skips it only after
// 1.2 s; at its end the client is disconnected and "nextmap" runs.
TEST_F(CinTest, AFullScreenFilmSkipsAfterItsFirstMomentsAndRunsNextmapAtItsEnd) {
  Film("intro", RoqSampleFilm(64, 64, 6));
  Cmd("cinematic intro");
  ASSERT_EQ(cls.state, CONN_CINEMATIC);
  ASSERT_TRUE(CIN_ValidHandle(CL_handle));
  EXPECT_NE(F(CL_handle).frame, nullptr) << "the first frame is there before the command returns";
  cls.realTime += 1000;
  CapturePrints([] { SCR_StopCinematic(1); });
  EXPECT_EQ(cls.state, CONN_CINEMATIC) << "too early to skip";
  cls.realTime += 200;
  CapturePrints([] { SCR_StopCinematic(1); });
  EXPECT_EQ(cls.state, CONN_DISCONNECTED);
  EXPECT_EQ(CL_handle, -1);

  Cvar_Get("nextmap", "", 0);
  Cvar_Set("nextmap", "echo next film");
  Cmd("cinematic intro");
  ASSERT_EQ(cls.state, CONN_CINEMATIC);
  for (int i = 0; i < 20 && cls.state == CONN_CINEMATIC; i++) {
    Sys_AdvanceFakeClock(100);
    printed += CapturePrints([] { SCR_RunCinematic(); });
  }
  EXPECT_EQ(cls.state, CONN_DISCONNECTED);
  EXPECT_STREQ(Cvar_VariableString("nextmap"), "");
  printed += CapturePrints([] { Cbuf_Execute(); });
  EXPECT_NE(printed.find("next film"), std::string::npos) << printed;
}

// Client films that never show a frame: sound only, a frame before its size, held, looping,
// and in-game. Each ends at once with the client back in the state it had and its slot
// forgotten, so a menu film that takes the slot next is neither run nor stopped as the
// client's; an in-game one leaves the game unpaused.
TEST_F(CinTest, AClientFilmWithoutAFrameEndsAndGivesTheClientBack) {
  RoqWriter soundOnly;
  soundOnly.FrameSize(64, 64).Mono(0, std::string(100, '\x01'));
  Film("soundonly", soundOnly.Bytes());
  RoqWriter frameFirst;
  frameFirst.Codebook({{{90, 90, 90, 90}, 128, 128}}, {{0, 0, 0, 0}}).Frame(RoqCodeStream().Vq(0));
  Film("framefirst", frameFirst.Bytes() + RoqSampleFilm(64, 64, 2).substr(8));
  Film("menu", RoqSampleFilm(64, 64, 20));
  struct Case {
    const char* command;
    connectionState_t state;
  } cases[] = {
      {"cinematic soundonly", CONN_DISCONNECTED}, {"cinematic framefirst", CONN_DISCONNECTED},
      {"cinematic soundonly 1", CONN_DISCONNECTED}, {"cinematic soundonly 2", CONN_DISCONNECTED},
      {"cinematic soundonly", CONN_ACTIVE},  {"ingamecinematic soundonly", CONN_ACTIVE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    cls.state = c.state;
    RecordingRe::Clear();
    Cmd(c.command);
    EXPECT_EQ(cls.state, c.state);
    EXPECT_EQ(CL_handle, -1);
    EXPECT_EQ(CL_IsRunningInGameCinematic(), 0);
    EXPECT_EQ(Cvar_VariableIntegerValue("cl_paused"), 0);
    printed += CapturePrints([] { SCR_DrawCinematic(); });
    EXPECT_TRUE(RecordingRe::Named("DrawStretchRaw").empty());

    int menu = -1;
    CapturePrints([&] { menu = CIN_PlayCinematic("menu", 0, 0, 64, 64, 0, nullptr); });
    ASSERT_EQ(menu, 0) << "the client's film gave its slot back";
    CapturePrints([] {
      SCR_RunCinematic();
      SCR_StopCinematic(0);
    });
    EXPECT_STREQ(cinTable[menu].name, "video/menu.roq");
    EXPECT_EQ(F(menu).framesDecoded, -1) << "run only by its own owner";
    CapturePrints([&] { CIN_StopCinematic(menu); });
  }
}

// A film whose frame comes before its size is refused before anything is drawn from it.
TEST_F(CinTest, AFrameBeforeItsSizeIsNeverDrawn) {
  RoqWriter w;
  w.Codebook({{{90, 90, 90, 90}, 128, 128}}, {{0, 0, 0, 0}}).Frame(RoqCodeStream().Vq(0));
  Film("framefirst", w.Bytes() + RoqSampleFilm(64, 64, 2).substr(8));
  int h = -1;
  CapturePrints([&] { h = CIN_PlayCinematic("framefirst", 0, 0, 64, 64, FILM_HOLD, nullptr); });
  ASSERT_GE(h, 0);
  for (int i = 0; i < 3; i++) {
    RunFor(h, 40);
    CIN_DrawCinematic(h);
  }
  EXPECT_TRUE(RecordingRe::Named("DrawStretchRaw").empty());
  EXPECT_EQ(cinTable[h].name[0], 0) << "the slot is free again";
  EXPECT_NE(printed.find("a frame comes before the frame size"), std::string::npos) << printed;
}

// A looping film's separate sound starts with it and again each time the film starts over:
// after a round whose sound played out, and over one longer than the film, which starts over
// rather than getting a second copy on top of the first.
TEST_F(CinTest, ALoopingFilmStartsItsSeparateSoundOverWithEveryRound) {
  tree.Write("baseroot/base/sound/beside.wav", MonoWav16(std::vector<int16_t>(22050, 1000)));
  for (const bool playedOut : {true, false}) {
    SCOPED_TRACE(playedOut ? "played out" : "longer than the film");
    StartSound();
    Film("round", RoqSampleFilm(64, 64, 3));
    int h = -1;
    CapturePrints([&] { h = CIN_PlayCinematic("round", 0, 0, 64, 64, FILM_LOOP, "sound/beside"); });
    ASSERT_GE(h, 0);
    ASSERT_NE(F(h).separateSound, 0);
    const sfx_t* sfx = &s_knownSfx[F(h).separateSound];
    auto copies = [sfx] {
      int n = 0;
      for (const channel_t& ch : s_channels) n += ch.pSfx == sfx;
      return n;
    };
    EXPECT_EQ(copies(), 1);
    // The play position stays put, so every mix paints the same frames from the start of
    // the window, where each copy's first samples fall.
    const int heard = 2000;
    S_Update();
    const short one = output[2 * heard];
    ASSERT_GT(one, 0);
    int rounds = 0;
    for (int i = 0; i < 40 && rounds < 2; i++) {
      if (playedOut) CapturePrints([&] { S_StopAllSounds(); });
      const int before = F(h).framesDecoded;
      RunFor(h, 50);
      if (F(h).framesDecoded >= before) continue;
      rounds++;
      EXPECT_EQ(copies(), 1) << "round " << rounds;
      S_Update();
      EXPECT_EQ(output[2 * heard], one) << "round " << rounds;
      EXPECT_EQ(output[2 * heard + 1], one) << "round " << rounds;
    }
    EXPECT_EQ(rounds, 2);
    StopFilmAndSound(h);
  }
}

TEST_F(CinTest, AFilmAskedForBeforeTheClientIsReadyWaits) {
  Film("early", RoqSampleFilm(64, 64, 4));
  cls.rendererStarted = 0;
  Cmd("cinematic early");
  EXPECT_EQ(CL_handle, -1);
  EXPECT_EQ(CL_CheckPendingCinematic(), 0);
  cls.rendererStarted = 1;
  printed += CapturePrints([] { EXPECT_EQ(CL_CheckPendingCinematic(), 1); });
  EXPECT_EQ(cls.state, CONN_CINEMATIC);
  EXPECT_EQ(CL_CheckPendingCinematic(), 0);

  Cmd("cinematic missing");
  EXPECT_NE(printed.find("PlayCinematic(): Failed to open \"video/missing.roq\""), std::string::npos)
      << printed;
}

// Two in-game films asked for while loading: the first plays once the game is active, the
// second right after it, with the game paused meanwhile.
TEST_F(CinTest, InGameFilmsOnStandByPlayInTurnOnceTheGameIsActive) {
  Film("first", RoqSampleFilm(64, 64, 3));
  Film("second", RoqSampleFilm(64, 64, 3));
  cls.state = CONN_LOADING;
  Cmd("ingamecinematic first");
  Cmd("ingamecinematic second");
  EXPECT_EQ(CL_InGameCinematicOnStandBy(), 1);
  EXPECT_EQ(CL_IsRunningInGameCinematic(), 0);
  cls.state = CONN_ACTIVE;
  std::vector<std::string> played;
  for (int frame = 0; frame < 60; frame++) {
    printed += CapturePrints([] {
      SCR_DrawCinematic();
      Sys_AdvanceFakeClock(50);
      SCR_RunCinematic();
    });
    if (CIN_ValidHandle(CL_handle) && cinTable[CL_handle].name[0] &&
        (played.empty() || played.back() != cinTable[CL_handle].name)) {
      played.push_back(cinTable[CL_handle].name);
      EXPECT_EQ(Cvar_VariableIntegerValue("cl_paused"), 1);
    }
  }
  EXPECT_EQ(played, (std::vector<std::string>{"video/first.roq", "video/second.roq"}));
  EXPECT_EQ(CL_IsRunningInGameCinematic(), 0);
  EXPECT_EQ(Cvar_VariableIntegerValue("cl_paused"), 0);
  EXPECT_EQ(cls.state, CONN_ACTIVE);
  EXPECT_GE(RecordingRe::Named("InitDissolve").size(), 1u);
}

// The opening film holds its last frame and carries a text crawl: none before 9 s, full
// colour until 78.5 s, fading to 81 s, when the film stops.
TEST_F(CinTest, TheOpeningFilmsTextCrawl) {
  Film("vn0101_xq", RoqSampleFilm(64, 64, 2));
  Cvar_Get("se_language", "english", 0);
  Cmd("cinematic vn0101_xq");
  ASSERT_TRUE(CIN_ValidHandle(CL_handle));
  EXPECT_EQ(RecordingRe::ShaderHandle("menu/video/tc_english"), cinTable[CL_handle].crawlShader);
  EXPECT_TRUE(F(CL_handle).hold);
  const int start = cls.realTime;
  struct {
    int t;
    int red;  // -1: no crawl drawn
  } moments[] = {{8999, -1}, {9000, 255}, {78499, 255}, {79760, 127}, {80999, 0}};
  for (const auto& m : moments) {
    cls.realTime = start + m.t;
    RecordingRe::Clear();
    CapturePrints([] { SCR_DrawCinematic(); });
    const auto polys = RecordingRe::Named("AddPolyToScene");
    if (m.red < 0) {
      EXPECT_TRUE(polys.empty()) << m.t;
      continue;
    }
    ASSERT_EQ(polys.size(), 1u) << m.t;
    EXPECT_EQ(polys[0].args[1], 4) << m.t;
    EXPECT_EQ(polys[0].args[2], m.red) << m.t;
  }
  cls.realTime = start + 81000;
  CapturePrints([] { SCR_DrawCinematic(); });
  EXPECT_EQ(CL_handle, -1) << "the film stops after the crawl";
  EXPECT_EQ(cls.state, CONN_DISCONNECTED);
}

// A film's sound goes to the raw-sample stream at "s_volume".
TEST_F(CinTest, TheFilmsSoundReachesTheRawStream) {
  StartSound();
  RoqWriter w;
  std::string deltas;
  for (int i = 0; i < 40; i++) deltas += static_cast<char>(i % 8);  // rising steps
  w.FrameSize(64, 64).Mono(100, deltas);
  Film("voice", w.Bytes() + RoqSampleFilm(64, 64, 1).substr(8));
  int h = -1;
  CapturePrints([&] { h = CIN_PlayCinematic("voice", 0, 0, 64, 64, 0, nullptr); });
  ASSERT_GE(h, 0);
  const int from = s_rawend;
  RunFor(h, 0);
  RunFor(h, 40);
  ASSERT_GE(s_rawend - from, 40);
  const int v = static_cast<int>(Cvar_VariableValue("s_volume") * 256);
  int value = 100;
  for (int i = 0; i < 40; i++) {
    value += (i % 8) * (i % 8);
    EXPECT_EQ(s_rawsamples[(from + i) & (MAX_RAW_SAMPLES - 1)].left, value * v) << i;
  }
  StopFilmAndSound(h);
}

}  // namespace
