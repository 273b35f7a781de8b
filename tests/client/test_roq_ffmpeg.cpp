// The RoQ decoder against Debian's ffmpeg: films ffmpeg encodes must decode to exactly the
// RGB of ffmpeg's own decoded YUV through the colour formulas, and to exactly its PCM.
#include <gtest/gtest.h>

#include <cstdlib>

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

class RoqAgainstFfmpeg : public testing::TestWithParam<FilmCase> {
 protected:
  // Runs ffmpeg quietly with the arguments; its messages go to a log in the tree.
  bool Ffmpeg(const std::string& args) {
    const std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y " + args + " 2>>" +
                            tree.Path("ffmpeg.log");
    return std::system(cmd.c_str()) == 0;
  }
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
  const std::string yuv = tree.Read("ref.yuv"), pcm = tree.Read("ref.pcm");
  const size_t plane = static_cast<size_t>(c.width) * c.height;
  ASSERT_GT(yuv.size(), 0u);
  ASSERT_EQ(yuv.size() % (3 * plane), 0u);

  RoqRun run(tree.Read("film.roq"));
  run.Play();
  EXPECT_EQ(run.film.status, FILM_ENDED);
  EXPECT_EQ(run.printed.find("RoQ:"), std::string::npos) << run.printed;
  EXPECT_EQ(run.film.codedWidth, c.width);
  EXPECT_EQ(run.film.codedHeight, c.height);

  // Every frame, the last one included.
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
    EXPECT_EQ(wrong, 0u) << "frame " << k << ", first at (" << first % c.width << ", " << first / c.width << ")";
  }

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

}  // namespace
