// Background music heard in the output buffer: explicit MP3 and WAV tracks streamed from disk
// with their loops and smoothed volume, and the dynamic pieces that follow the game's request.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>

#include "client/cl_local.h"
#include "snd_fixture.h"
#include "sound/snd_music.h"
#include "support/mp3_builder.h"
#include "support/music_data_builder.h"

namespace {

using Frame = std::pair<int, int>;  // left, right
using Piece = std::vector<Frame>;

void SetMusicState(const char* value) {
  gameState_t& gs = cl.gameState;
  memset(&gs, 0, sizeof(gs));
  gs.dataCount = 1;
  if (value[0]) {
    strcpy(gs.stringData + 1, value);
    gs.stringOffsets[CS_MUSIC_STATE] = 1;
    gs.dataCount += static_cast<int>(strlen(value)) + 1;
  }
}

std::string Wav(int channels, int bits, int rate, const std::vector<int16_t>& samples,
                int format = 1) {
  WavSpec w;
  w.channels = channels;
  w.bits = bits;
  w.rate = rate;
  w.format = format;
  w.samples = Pcm16(samples);
  return WavBytes(w);
}

class MusicTest : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    Sys_SetFakeClock(true, 5000, 0);
    WriteBase("sound/null.wav", MonoWav16({0}));
    Start();
    // Music data a test in this process read before is dropped.
    CapturePrints([] { Music_ParseLeveldataFromText("", 0, "#none"); });
    SetMusicState("");
  }
  void TearDown() override {
    SoundTest::TearDown();
    bMusic_IsDynamic = 0;
    eMusic_StateRequest = eMusic_StateActual = eMusic_Explore;
    memset(tMusic_Info, 0, sizeof(tMusic_Info));
    gsIntroMusic[0] = gsLoopMusic[0] = 0;
    Music_SetLevelName("");
    SetMusicState("");
    Sys_SetFakeClock(false);
  }

  // A lame-made stereo tone at base/path and mpg123's decode of it at the output rate.
  Piece Tone(const std::string& path, double seconds, double pitch) {
    Mp3ToneOptions o;
    o.seconds = seconds;
    o.pitch = pitch;
    EXPECT_FALSE(EncodeMp3Tone(tree, "baseroot/base/" + path, o).empty()) << path;
    const std::string pcm = DecodeWithMpg123(tree, "baseroot/base/" + path, "-2");
    EXPECT_GT(pcm.size(), 4u * 22050 * seconds * 0.9) << path;
    Piece out(pcm.size() / 4);
    for (size_t i = 0; i < out.size(); i++) {
      int16_t lr[2];
      memcpy(lr, pcm.data() + 4 * i, 4);
      out[i] = {lr[0], lr[1]};
    }
    return out;
  }
  // Silent frames of a 128 kbit/s stereo file, about seconds long.
  void Silent(const std::string& path, double seconds) {
    WriteBase(path, SilentMp3Frames(static_cast<int>(seconds * 44100 / 1152), true));
  }

  // One client frame: the play position and the clock move on by step frames, the sound
  // update runs, and what it painted is kept with the volume its music frames were fed at.
  void RunFrame(int step = 2000) {
    FakeOutput::position = (FakeOutput::position + 2 * step) & (2 * FakeOutput::frames - 1);
    Sys_AdvanceFakeClock(step * 1000 / 22050);
    const int rawFrom = std::max(s_rawend, s_soundtime);
    S_Update();
    const MusicInfo_t& m = tMusic_Info[bMusic_IsDynamic ? eMusic_StateActual : eMusic_Explicit];
    for (int t = rawFrom; t < s_rawend; t++) fedVolume[t] = static_cast<int>(m.fSmoothedVolume * 256);
    const int paintFrom = static_cast<int>(s_soundtime + s_mixPreStep->value * dma.speed);
    for (int t = paintFrom; t < s_paintedtime; t++) heard[t] = {Left(t), Right(t)};
  }
  // What the mixer makes of a music frame fed at the volume that frame t was fed at.
  Frame Scaled(int t, const Frame& f) const {
    const int v = fedVolume.count(t) ? fedVolume.at(t) : 0;
    auto clip = [](int x) { return std::clamp(x >> 8, -32768, 32767); };
    return {clip(v * f.first), clip(v * f.second)};
  }
  // Whether the frames heard from t on are piece from frame `from`, for count frames.
  bool HeardAt(int t, const Piece& piece, size_t from, size_t count) const {
    for (size_t i = 0; i < count && from + i < piece.size(); i++) {
      const int at = t + static_cast<int>(i);
      auto it = heard.find(at);
      const Frame want = Scaled(at, piece[from + i]);
      if (it == heard.end() || it->second != want) {
        mismatch = "frame " + std::to_string(at) + " (piece frame " + std::to_string(from + i) +
                   "): heard " + (it == heard.end() ? std::string("nothing") :
                   std::to_string(it->second.first) + "," + std::to_string(it->second.second)) +
                   ", expected " + std::to_string(want.first) + "," + std::to_string(want.second) +
                   " at volume " + std::to_string(fedVolume.count(at) ? fedVolume.at(at) : -1);
        return false;
      }
    }
    return true;
  }
  // The first frame at or after t (before limit) from which the whole piece is heard, every
  // frame before it from t on being silent; -1 when there is none.
  int FindAfterSilence(int t, const Piece& piece, int limit) const {
    for (int at = t; at < limit; at++) {
      if (HeardAt(at, piece, 0, piece.size())) return at;
      auto it = heard.find(at);
      if (it == heard.end() || it->second != Frame{0, 0}) return -1;
    }
    return -1;
  }

  std::map<int, Frame> heard;
  std::map<int, int> fedVolume;
  mutable std::string mismatch;  // the first frame HeardAt found wrong
};

// An intro streamed from disk through several window moves, then its loop file over and
// over; each track ends within one feed pass, which is silent where the track has ended.
TEST_F(MusicTest, AnExplicitIntroPlaysFromDiskThenItsLoopRepeats) {
  const Piece intro = Tone("music/intro.mp3", 3.0, 1.0);
  const Piece loop = Tone("music/loop.mp3", 1.0, 1.5);
  const std::string out =
      CapturePrints([] { S_StartBackgroundTrack("music/intro", "music/loop", 0); });
  EXPECT_EQ(out, "");
  ASSERT_NE(tMusic_Info[eMusic_Explicit].hFile, 0);
  EXPECT_GT(tree.Read("baseroot/base/music/intro.mp3").size(), 2u * MUSIC_STREAM_WINDOW);
  const int frames = static_cast<int>(intro.size() + 3 * loop.size() + 3 * 1024);
  while (s_soundtime < frames) RunFrame();

  const int first = heard.begin()->first;
  ASSERT_TRUE(HeardAt(first, intro, first, intro.size() - first)) << "the intro: " << mismatch;
  const int at1 = FindAfterSilence(static_cast<int>(intro.size()), loop,
                                   static_cast<int>(intro.size()) + 1024);
  ASSERT_GE(at1, 0) << "the loop after the intro";
  const int at2 = FindAfterSilence(at1 + static_cast<int>(loop.size()), loop,
                                   at1 + static_cast<int>(loop.size()) + 1024);
  EXPECT_GE(at2, 0) << "the loop again";
  const std::string info = CapturePrints([] { Cmd_ExecuteString("soundinfo"); });
  EXPECT_NE(info.find("Background file: music/loop.mp3\n"), std::string::npos) << info;
}

// A track streamed from disk after an ID3v2 tag plays as mpg123 decodes it, the tag passed
// over whether it fits in the start the opener checks or, holding cover art, runs far past it.
TEST_F(MusicTest, ALeadingTagOfAnyLengthIsPassedOver) {
  const Piece piece = Tone("music/plain.mp3", 1.0, 1.0);
  const std::string plain = tree.Read("baseroot/base/music/plain.mp3");
  for (int pictureBytes : {500, 9000, 60000}) {
    SCOPED_TRACE(pictureBytes);
    WriteBase("music/tagged.mp3", Id3v2PictureTag(pictureBytes) + plain);
    S_StopBackgroundTrack();
    S_ResetSoundTime();
    FakeOutput::position = 0;
    heard.clear();
    fedVolume.clear();
    const std::string out = CapturePrints([] { S_StartBackgroundTrack("music/tagged", "", 0); });
    EXPECT_EQ(out, "");
    ASSERT_NE(tMusic_Info[eMusic_Explicit].hFile, 0);
    while (s_soundtime < static_cast<int>(piece.size())) RunFrame();
    const int first = heard.begin()->first;
    EXPECT_TRUE(HeardAt(first, piece, first, piece.size() - first)) << mismatch;
  }
}

// The smoothed volume moves half way to the asked volume each frame; at 0 it halves until it
// is 0, the track going on inaudibly until then and standing still after, until it rises.
TEST_F(MusicTest, TheSmoothedVolumeHalvesToSilenceAndTheTrackThenWaits) {
  Tone("music/theme.mp3", 6.0, 1.0);
  CapturePrints([] { S_StartBackgroundTrack("music/theme", "", 0); });
  MusicInfo_t& m = tMusic_Info[eMusic_Explicit];
  float expected = 0;
  for (int i = 0; i < 3; i++) {
    RunFrame();
    expected = (0.25f + expected) * 0.5f;
    EXPECT_EQ(m.fSmoothedVolume, expected);
  }
  Cvar_Set("s_musicvolume", "0");
  int frames = 0;
  while (m.fSmoothedVolume > 0 && frames < 400) {
    const float before = m.fSmoothedVolume;
    const int fed = s_rawend;
    RunFrame(100);
    frames++;
    EXPECT_EQ(m.fSmoothedVolume, before * 0.5f);
    if (m.fSmoothedVolume > 0) {
      EXPECT_GT(s_rawend, fed) << "frame " << frames;
    }
  }
  ASSERT_EQ(m.fSmoothedVolume, 0.0f);
  EXPECT_GT(frames, 100);
  const int stood = m.chMP3.MP3SlidingDecodeWindow.tMP3Stream.iSourcePos;
  for (int i = 0; i < 5; i++) RunFrame(2000);
  EXPECT_EQ(m.chMP3.MP3SlidingDecodeWindow.tMP3Stream.iSourcePos, stood);
  Cvar_Set("s_musicvolume", "0.25");
  RunFrame(2000);
  EXPECT_GT(m.chMP3.MP3SlidingDecodeWindow.tMP3Stream.iSourcePos, stood);
}

// A 44,100 Hz mono WAV is warned about and still plays: every second frame, on both sides.
// WAV headers that the feed could not use are refused with their message.
TEST_F(MusicTest, WavTracksAndTheirHeaders) {
  std::vector<int16_t> samples(30000);
  for (size_t i = 0; i < samples.size(); i++) samples[i] = static_cast<int16_t>((i * 37) % 9000 - 4500);
  WriteBase("music/mono44.wav", Wav(1, 16, 44100, samples));
  std::string out = CapturePrints([] { S_StartBackgroundTrack("music/mono44.wav", "", 0); });
  EXPECT_NE(out.find("WARNING: music file music/mono44.wav is not 22k stereo\n"), std::string::npos)
      << out;
  for (int i = 0; i < 6; i++) RunFrame();
  Piece expected(samples.size() / 2);
  for (size_t i = 0; i < expected.size(); i++) expected[i] = {samples[2 * i], samples[2 * i]};
  const int first = heard.begin()->first;
  EXPECT_TRUE(HeardAt(first, expected, first, 10000)) << mismatch;

  struct {
    const char* name;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"bits4", Wav(2, 4, 22050, samples), "has 2 channels of 4 bits at 22050 Hz; not played"},
      {"nochannels", Wav(0, 16, 22050, samples), "has 0 channels of 16 bits"},
      {"rate0", Wav(2, 16, 0, samples), "at 0 Hz; not played"},
      {"hugerate", Wav(2, 16, 1000000, samples), "at 1000000 Hz; not played"},
      {"float", Wav(2, 16, 22050, samples, 3), "Not a microsoft PCM format wav"},
      {"nofmt", [] { WavSpec w; w.omitFmt = true; return WavBytes(w); }(), "No fmt chunk in"},
      {"cut", Wav(2, 16, 22050, samples).substr(0, 40), "No data chunk in"},
      {"empty", Wav(2, 16, 22050, {}), "No data chunk in"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBase(std::string("music/") + c.name + ".wav", c.bytes);
    const std::string cmd = std::string("music music/") + c.name + ".wav";
    out = CapturePrints([&] { Cmd_ExecuteString(cmd.c_str()); });
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_EQ(tMusic_Info[eMusic_Explicit].hFile, 0);
    RunFrame();
  }

  // A data chunk longer than the file plays what there is, then stops with a message.
  WavSpec lying;
  lying.channels = 2;
  lying.samples = Pcm16(std::vector<int16_t>(4000, 100));
  lying.dataLength = 1 << 20;
  WriteBase("music/lying.wav", WavBytes(lying));
  CapturePrints([] { S_StartBackgroundTrack("music/lying.wav", "", 0); });
  ASSERT_NE(tMusic_Info[eMusic_Explicit].hFile, 0);
  out = CapturePrints([&] { RunFrame(); });
  EXPECT_NE(out.find("StreamedRead failure on music track\n"), std::string::npos) << out;
  EXPECT_EQ(tMusic_Info[eMusic_Explicit].hFile, 0);
}

TEST_F(MusicTest, StartingAndStoppingByName) {
  Tone("music/a.mp3", 1.0, 1.0);
  WriteBase("music/broken.mp3", std::string(5000, 'x'));
  MusicInfo_t& m = tMusic_Info[eMusic_Explicit];

  // An empty loop is the intro; ".mp3" is added.
  std::string out = CapturePrints([] { Cmd_ExecuteString("music music/a"); });
  EXPECT_EQ(out, "");
  EXPECT_NE(m.hFile, 0);
  EXPECT_STREQ(sMusic_BackgroundLoop, "music/a.mp3");
  EXPECT_STREQ(gsLoopMusic, "music/a");

  // An empty intro without dynamic music says nothing and leaves the track alone.
  out = CapturePrints([] { S_StartBackgroundTrack("", "", 0); });
  EXPECT_EQ(out, "");
  EXPECT_NE(m.hFile, 0);

  out = CapturePrints([] { Cmd_ExecuteString("music music/none"); });
  EXPECT_NE(out.find("Unable to find music \"music/none.mp3\" as explicit track or dynamic music "
                     "entry!\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(m.hFile, 0);

  out = CapturePrints([] { Cmd_ExecuteString("music music/broken"); });
  EXPECT_NE(out.find("broken.mp3"), std::string::npos) << out;
  EXPECT_EQ(m.hFile, 0);

  out = CapturePrints([] { Cmd_ExecuteString("music a b c"); });
  EXPECT_EQ(out, "music <musicfile> [loopfile]\n");

  // Prepared only: nothing plays until the music is restarted.
  CapturePrints([] { S_StartBackgroundTrack("music/a", "", 1); });
  EXPECT_EQ(m.hFile, 0);
  CapturePrints([] { S_RestartMusic(); });
  EXPECT_NE(m.hFile, 0);
  RunFrame();
  EXPECT_GT(s_rawend, 0);
  Cmd_ExecuteString("stopmusic");
  EXPECT_EQ(m.hFile, 0);
  EXPECT_EQ(s_rawend, 0);
}

// The dynamic set of the level "dyn": explore and its transition silent, action and its
// transition tones, the death piece a third tone.
class DynamicMusicTest : public MusicTest {
 protected:
  void SetUp() override {
    MusicTest::SetUp();
    WriteBase("ext_data/dms.dat", ShortMusicData("dyn"));
    const std::vector<std::string> files = ShortMusicFiles("dyn");
    death = Tone(files[0], 3.0, 0.8);
    Silent(files[1], 6.0);
    action = Tone(files[2], 6.0, 1.0);
    Silent(files[3], 3.5);
    actionExit = Tone(files[4], 3.5, 1.3);
    Music_SetLevelName("dyn");
  }
  // Frames until the actual state is `state`, at most limit; the frames it took, -1 if never.
  int RunUntil(MusicState_e state, int limit = 200) {
    for (int i = 0; i < limit; i++) {
      if (eMusic_StateActual == state) return i;
      RunFrame();
    }
    return eMusic_StateActual == state ? limit : -1;
  }
  Piece death, action, actionExit;
};

TEST_F(DynamicMusicTest, PreparedPiecesPlayFromMemoryAndExploreFadesIn) {
  std::string out = CapturePrints([] { S_StartBackgroundTrack("", "", 1); });
  EXPECT_EQ(out, "");
  for (int s = eMusic_Explore; s <= eMusic_ExploreTrans3; s++) {
    EXPECT_EQ(tMusic_Info[s].hFile, 0) << s;
  }
  EXPECT_TRUE(tMusic_Info[eMusic_Action].bAvailable);
  EXPECT_FALSE(tMusic_Info[eMusic_Boss].bAvailable);
  // The pieces are in memory: the restart reads no file.
  for (const std::string& f : ShortMusicFiles("dyn")) std::filesystem::remove(tree.Path("baseroot/base/" + f));
  CapturePrints([] { S_RestartMusic(); });
  ASSERT_EQ(bMusic_IsDynamic, 1);
  EXPECT_EQ(tMusic_Info[eMusic_Explore].hFile, MUSIC_HFILE_IN_MEMORY);
  EXPECT_EQ(eMusic_StateActual, eMusic_Explore);
  MusicInfo_t& explore = tMusic_Info[eMusic_Explore];
  struct {
    int msec;
    int level;
  } fades[] = {{0, 0}, {500, 127}, {1000, 255}, {1001, 255}};
  const int start = explore.iXFadeStartTime;
  for (const auto& f : fades) {
    Sys_SetFakeClock(true, start + f.msec, 0);
    S_UpdateBackgroundTrack();
    EXPECT_EQ(explore.iXFadeVolume, f.level) << f.msec;
  }
  out = CapturePrints([] { Cmd_ExecuteString("soundinfo"); });
  EXPECT_NE(out.find("( Dynamic music ON, request state: 'explore'(0), actual: 'explore' (0) )\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("( Dynamic music set name: \"dyn\" )\n"), std::string::npos) << out;
}

// Action while exploring starts at once at full volume at the action piece's entry marker;
// explore while in action waits for the exit moment and goes through the transition piece,
// after which explore goes on at the marker the exit names.
TEST_F(DynamicMusicTest, TheGamesRequestsSwitchPiecesAtTheirMoments) {
  CapturePrints([] { S_StartBackgroundTrack("", "", 0); });
  ASSERT_EQ(bMusic_IsDynamic, 1);
  Cvar_Set("s_debugdynamic", "1");
  for (int i = 0; i < 5; i++) RunFrame();

  SetMusicState("action");
  const int switchedAt = s_rawend;
  std::string out = CapturePrints([&] { RunFrame(); });
  EXPECT_NE(out.find("S_SetDynamicMusicState( Request: \"action\" )\n"), std::string::npos) << out;
  EXPECT_NE(out.find("S_SwitchDynamicTracks( \"action\" )\n"), std::string::npos) << out;
  ASSERT_EQ(eMusic_StateActual, eMusic_Action);
  // The ring held explore up to where action was first fed; it is heard once played there.
  for (int i = 0; i < 12; i++) RunFrame();
  // The fading explore copy is silent, so what is heard is the action piece alone.
  int entry = -1;
  for (size_t from = 0; from + 4000 < action.size() && entry < 0; from += 576) {
    if (HeardAt(switchedAt, action, from, 4000)) entry = static_cast<int>(from);
  }
  ASSERT_GE(entry, 0) << "the action piece is not what plays";
  EXPECT_NEAR(entry / 22050.0, 1.0, 0.08);
  EXPECT_EQ(tMusic_Info[eMusic_Action].iXFadeVolume, 255);

  SetMusicState("explore");
  const MP3STREAM& stream = tMusic_Info[eMusic_Action].chMP3.MP3SlidingDecodeWindow.tMP3Stream;
  out = CapturePrints([&] { EXPECT_GE(RunUntil(eMusic_ActionTrans0), 0); });
  const float left = MP3Stream_GetPlayingTimeInSeconds(&stream) -
                     MP3Stream_GetRemainingTimeInSeconds(&stream);
  EXPECT_NEAR(left, 3.0, 0.35) << "the action piece is left at its exit time";
  EXPECT_NE(out.find("S_SwitchDynamicTracks( \"action_tr0\" )\n"), std::string::npos) << out;
  EXPECT_TRUE(tMusic_Info[eMusic_ActionTrans0].bExitPending);
  EXPECT_EQ(tMusic_Info[eMusic_Fade].iXFadeTarget, 0);
  CapturePrints([&] { EXPECT_GE(RunUntil(eMusic_Explore), 0); });
  const MP3STREAM& explore = tMusic_Info[eMusic_Explore].chMP3.MP3SlidingDecodeWindow.tMP3Stream;
  EXPECT_NEAR(MP3Stream_GetPlayingTimeInSeconds(&explore) -
                  MP3Stream_GetRemainingTimeInSeconds(&explore),
              2.0, 0.1)
      << "explore goes on at marker b";
}

// Boss without a boss piece changes nothing; death switches at once, plays once and within
// its last two seconds fades to silence for good.
TEST_F(DynamicMusicTest, BossDeathAndSilence) {
  CapturePrints([] { S_StartBackgroundTrack("", "", 0); });
  RunFrame();
  SetMusicState("boss");
  RunFrame();
  EXPECT_EQ(eMusic_StateRequest, eMusic_Explore);
  EXPECT_EQ(eMusic_StateActual, eMusic_Explore);
  EXPECT_EQ(CapturePrints([] { Cmd_ExecuteString("s_dynamic boss"); }),
            "No 'boss' music defined in current dynamic set\n");

  SetMusicState("death");
  RunFrame();
  ASSERT_EQ(eMusic_StateActual, eMusic_Death);
  MusicInfo_t& d = tMusic_Info[eMusic_Death];
  EXPECT_EQ(d.iXFadeVolume, 255);
  for (int i = 0; i < 60 && d.iXFadeTarget == 255; i++) RunFrame();
  ASSERT_EQ(d.iXFadeTarget, 0) << "the death piece does not loop";
  // Once the fading copy is out and the smoothed volume has fallen, nothing sounds.
  for (int i = 0; i < 30; i++) RunFrame();
  EXPECT_FALSE(tMusic_Info[eMusic_Fade].bPlaying);
  const int silentFrom = s_rawend;
  for (int i = 0; i < 12; i++) RunFrame();
  ASSERT_GT(s_paintedtime, silentFrom);
  for (int t = silentFrom; t < s_paintedtime; t++) {
    ASSERT_EQ(heard[t], Frame(0, 0)) << "frame " << t;
  }
  EXPECT_EQ(eMusic_StateActual, eMusic_Death);

  // Nothing but a new start of the music leaves death.
  SetMusicState("explore");
  RunFrame();
  EXPECT_EQ(eMusic_StateActual, eMusic_Death);
}

TEST_F(DynamicMusicTest, TheDynamicCommandAndARestartKeepTheRequest) {
  EXPECT_EQ(CapturePrints([] { Cmd_ExecuteString("s_dynamic action"); }), "( Dynamic music OFF )\n");
  CapturePrints([] { S_StartBackgroundTrack("", "", 0); });
  EXPECT_EQ(CapturePrints([] { Cmd_ExecuteString("s_dynamic"); }),
            "Usage: s_dynamic <explore/action/silence/boss/death>\n"
            "( Dynamic music ON, request state: 'explore'(0), actual: 'explore' (0) )\n");
  Cvar_Set("s_debugdynamic", "1");
  EXPECT_EQ(CapturePrints([] { Cmd_ExecuteString("s_dynamic silence"); }),
            "S_SetDynamicMusicState( Request: \"silence\" )\n");
  EXPECT_EQ(CapturePrints([] { Cmd_ExecuteString("s_dynamic silence"); }), "");
  Cvar_Set("s_debugdynamic", "0");

  // A sound restart reads the pieces again and keeps the request.
  CapturePrints([] {
    S_Shutdown();
    S_Init();
    s_soundMuted = 0;
    S_RestartMusic();
  });
  EXPECT_EQ(bMusic_IsDynamic, 1);
  EXPECT_EQ(eMusic_StateRequest, eMusic_Silence);
  EXPECT_EQ(eMusic_StateActual, eMusic_Explore);
  // The configuration string overrides a command's request when it holds another state.
  SetMusicState("action");
  RunFrame();
  EXPECT_EQ(eMusic_StateRequest, eMusic_Action);
}

// A set whose action piece cannot be read is refused whole; with dynamic music not allowed,
// the explore piece plays as an explicit track.
TEST_F(DynamicMusicTest, AnUnreadableActionPieceOrNoDynamicMusicAllowed) {
  const std::string file = "music/dyn/dyn_action.mp3";
  const std::string good = tree.Read("baseroot/base/" + file);
  WriteBase(file, std::string(3000, 'x'));
  std::string out = CapturePrints([] { S_StartBackgroundTrack("", "", 0); });
  EXPECT_NE(out.find("Dynamic music did not have both 'action' and 'explore' versions, "
                     "inhibiting...\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(bMusic_IsDynamic, 0);
  EXPECT_EQ(tMusic_Info[eMusic_Action].pLoadedData, nullptr);
  WriteBase(file, good);
  Cvar_Set("s_allowDynamicMusic", "0");
  out = CapturePrints([] { S_StartBackgroundTrack("", "", 0); });
  EXPECT_EQ(bMusic_IsDynamic, 0);
  EXPECT_NE(tMusic_Info[eMusic_Explicit].hFile, 0) << out;
  EXPECT_STREQ(tMusic_Info[eMusic_Explicit].sfxMP3.sName, "music/dyn/dyn_explore.mp3");
}

}  // namespace
