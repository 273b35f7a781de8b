// The RoQ decoder against Debian's ffmpeg: films ffmpeg encodes must decode to exactly the
// RGB of ffmpeg's own decoded YUV through the colour formulas, and to exactly its PCM; so must
// the demo's opening film, which ffmpeg only decodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "support/demo_title.h"
#include "support/roq_writer.h"
#include "support/temp_tree.h"
#include "test_roq_fixture.h"

namespace {

struct FilmCase {
  int width, height, channels;
};

std::string CaseName(const testing::TestParamInfo<FilmCase>& info) {
  return std::to_string(info.param.width) + "x" + std::to_string(info.param.height) +
         (info.param.channels == 1 ? "Mono" : "Stereo");
}

// Runs ffmpeg quietly with the arguments; its messages go to a log in the tree.
bool Ffmpeg(TempTree& tree, const std::string& args) {
  const std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y " + args + " 2>>" + tree.Path("ffmpeg.log");
  return std::system(cmd.c_str()) == 0;
}

// Every frame of our decoder's run against ffmpeg's frames of the same film (planar YUV, one
// byte a sample, frame after frame), through the independent colour formulas.
void ExpectFramesAsFfmpegDecodes(const RoqRun& run, const std::string& yuv, int width, int height) {
  const size_t plane = static_cast<size_t>(width) * height;
  ASSERT_GT(yuv.size(), 0u);
  ASSERT_EQ(yuv.size() % (3 * plane), 0u);
  const size_t frames = yuv.size() / (3 * plane);
  ASSERT_EQ(run.frames.size(), frames);
  for (size_t k = 0; k < frames; k++) {
    const uint8_t* y = reinterpret_cast<const uint8_t*>(yuv.data()) + k * 3 * plane;
    const uint8_t *u = y + plane, *v = u + plane;
    const uint8_t* ours = run.frames[k].data();
    size_t wrong = 0, first = 0;
    for (size_t i = 0; i < plane; i++) {
      uint8_t rgb[3];
      RoqYuvToRgb(y[i], u[i], v[i], rgb);
      if (memcmp(rgb, ours + 4 * i, 3) != 0 && wrong++ == 0) first = i;
    }
    EXPECT_EQ(wrong, 0u) << "frame " << k << ", first at (" << first % width << ", " << first / width << ")";
  }
}

class RoqAgainstFfmpeg : public testing::TestWithParam<FilmCase> {
 protected:
  bool Ffmpeg(const std::string& args) { return ::Ffmpeg(tree, args); }
  TempTree tree;
};

TEST_P(RoqAgainstFfmpeg, FramesAndSoundMatchExactly) {
  const FilmCase c = GetParam();
  const std::string film = tree.Path("film.roq");
  const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
  ASSERT_TRUE(Ffmpeg("-f lavfi -i testsrc2=size=" + size + ":rate=30 -f lavfi -i sine=frequency=440:sample_rate=22050 -t 1 -ac " +
                     std::to_string(c.channels) + " -c:v roqvideo -c:a roq_dpcm -f roq " + film))
      << "ffmpeg (Debian's ffmpeg package) could not encode the film: " << tree.Read("ffmpeg.log");
  ASSERT_TRUE(Ffmpeg("-i " + film + " -fps_mode passthrough -f rawvideo -pix_fmt yuvj444p " + tree.Path("ref.yuv")));
  ASSERT_TRUE(Ffmpeg("-i " + film + " -map 0:a -f s16le -acodec pcm_s16le " + tree.Path("ref.pcm")));
  const std::string pcm = tree.Read("ref.pcm");

  RoqRun run(tree.Read("film.roq"));
  run.Play();
  EXPECT_EQ(run.film.status, FILM_ENDED);
  EXPECT_EQ(run.printed.find("RoQ:"), std::string::npos) << run.printed;
  EXPECT_EQ(run.film.codedWidth, c.width);
  EXPECT_EQ(run.film.codedHeight, c.height);
  // Every frame, the last one included.
  ExpectFramesAsFfmpegDecodes(run, tree.Read("ref.yuv"), c.width, c.height);

  // The whole sound, the last chunk included.
  ASSERT_GT(pcm.size(), 0u);
  std::vector<int16_t> want(pcm.size() / 2);
  for (size_t i = 0; i < want.size(); i++) {
    want[i] = static_cast<int16_t>(static_cast<uint8_t>(pcm[2 * i]) | (static_cast<uint8_t>(pcm[2 * i + 1]) << 8));
  }
  for (int ch : run.sink.channels) EXPECT_EQ(ch, c.channels);
  EXPECT_EQ(run.sink.samples.size(), want.size());
  EXPECT_TRUE(run.sink.samples == want);
}

INSTANTIATE_TEST_SUITE_P(Films, RoqAgainstFfmpeg,
                         testing::Values(FilmCase{128, 128, 2}, FilmCase{128, 128, 1}, FilmCase{256, 256, 2},
                                         FilmCase{256, 256, 1}, FilmCase{512, 256, 2}, FilmCase{512, 256, 1}),
                         CaseName);

// The demo's opening film, coded by our writer: ffmpeg and our decoder read the same frames
// from it, and those are the frames it was made of, within what a cell's one chroma allows: it
// opens and closes on black and shows the whole title in gold between.
TEST(RoqDemoFilm, DecodesAsFfmpegDecodesItToTheTitleItWasMadeOf) {
  TempTree tree;
  const std::string film = DemoOpeningFilm();
  ASSERT_FALSE(film.empty()) << "the title needs more than a codebook holds";
  EXPECT_LT(film.size(), 64u * 1024) << "a small film";
  tree.Write("film.roq", film);
  ASSERT_TRUE(Ffmpeg(tree, "-i " + tree.Path("film.roq") + " -fps_mode passthrough -f rawvideo -pix_fmt yuvj444p " +
                               tree.Path("ref.yuv")))
      << tree.Read("ffmpeg.log");

  RoqRun run(film);
  run.Play();
  EXPECT_EQ(run.film.status, FILM_ENDED);
  EXPECT_EQ(run.film.frameRate, kOpeningFilmRate);
  EXPECT_EQ(run.film.codedWidth, kOpeningFilmWidth);
  EXPECT_EQ(run.film.codedHeight, kOpeningFilmHeight);
  ExpectFramesAsFfmpegDecodes(run, tree.Read("ref.yuv"), kOpeningFilmWidth, kOpeningFilmHeight);

  const std::vector<std::string> made = OpeningFilmFrames();
  ASSERT_EQ(run.frames.size(), made.size());
  ASSERT_EQ(made.size(), static_cast<size_t>(kOpeningFilmFrames));
  std::vector<int> gold(made.size(), 0);
  for (size_t k = 0; k < made.size(); k++) {
    int worst = 0;
    for (size_t i = 0; i < made[k].size() / 3; i++) {
      const uint8_t* ours = run.frames[k].data() + 4 * i;
      const uint8_t* want = reinterpret_cast<const uint8_t*>(made[k].data()) + 3 * i;
      for (int ch = 0; ch < 3; ch++) worst = std::max(worst, std::abs(ours[ch] - want[ch]));
      const bool isGold = std::abs(ours[0] - kTitleGold[0]) <= 40 && std::abs(ours[1] - kTitleGold[1]) <= 40 &&
                          std::abs(ours[2] - kTitleGold[2]) <= 40;
      gold[k] += isGold;
    }
    EXPECT_LE(worst, 40) << "frame " << k;
  }
  EXPECT_EQ(gold.front(), 0);
  EXPECT_EQ(gold.back(), 0);
  // The title's 90 tiles are 12 x 8 pixels, their faces 10 x 6 of them.
  EXPECT_GE(*std::max_element(gold.begin(), gold.end()), 90 * 10 * 6);
}

}  // namespace
