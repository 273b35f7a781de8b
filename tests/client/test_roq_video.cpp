// The RoQ decoder's pictures on hand-built films: colours, codebooks and their arguments, the
// code stream, motion with its means and doubled steps, the two frame buffers, frame sizes.
#include <gtest/gtest.h>

#include "support/roq_writer.h"
#include "test_roq_fixture.h"

namespace {

uint32_t Rgba(int y, int u, int v) {
  uint8_t rgb[3];
  RoqYuvToRgb(y, u, v, rgb);
  return (uint32_t(rgb[0]) << 24) | (uint32_t(rgb[1]) << 16) | (uint32_t(rgb[2]) << 8) | 0xFF;
}

// n entries of each kind; entry i is flat grey of luma i.
std::vector<RoqCell> GreyCells(int n) {
  std::vector<RoqCell> cells;
  for (int i = 0; i < n; i++) {
    const uint8_t y = static_cast<uint8_t>(i);
    cells.push_back({{y, y, y, y}, 128, 128});
  }
  return cells;
}
std::vector<std::vector<uint8_t>> SameQuads(int n) {
  std::vector<std::vector<uint8_t>> quads;
  for (int i = 0; i < n; i++) quads.push_back(std::vector<uint8_t>(4, static_cast<uint8_t>(i)));
  return quads;
}
uint32_t Grey(int i) { return Rgba(i, 128, 128); }

// A film of the given size whose first frame paints 8x8 block k with grey entry first + k.
RoqWriter PaintedFilm(uint16_t width, uint16_t height, int first = 10) {
  RoqWriter w;
  w.FrameSize(width, height).CodebookWithArg(0, GreyCells(256), SameQuads(256));
  RoqCodeStream s;
  for (int k = 0; k < width * height / 64; k++) s.Vq(static_cast<uint8_t>(first + k));
  w.Frame(s);
  return w;
}

TEST(RoqColour, PixelsFollowTheColourTables) {
  struct Case {
    int y, u, v;
    uint32_t rgba;
  };
  const Case cases[] = {
      {128, 128, 128, 0x818081FF}, {0, 0, 0, 0x008B00FF},   {255, 128, 128, 0xFFFFFFFF},
      {0, 0, 255, 0xB50000FF},     {255, 255, 0, 0x4BFFFFFF},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Rgba(c.y, c.u, c.v), c.rgba) << c.y << " " << c.u << " " << c.v;
    RoqWriter w;
    w.FrameSize(16, 16).Codebook({{{uint8_t(c.y), 0, 0, 0}, uint8_t(c.u), uint8_t(c.v)}}, {{0, 0, 0, 0}});
    w.Frame(RoqCodeStream().Vq(0));
    RoqRun run(w.Bytes());
    run.Play();
    ASSERT_EQ(run.frames.size(), 1u);
    EXPECT_EQ(run.Pixel(0, 0, 0), c.rgba) << c.y << " " << c.u << " " << c.v;
    EXPECT_EQ(run.Pixel(0, 2, 0), Rgba(0, c.u, c.v));  // the 2x2 entry's top-right pixel, doubled
  }
}

TEST(RoqCodebook, ArgumentGivesTheEntryCounts) {
  struct Case {
    uint16_t arg;
    int cells, quads;
  };
  for (const Case c : {Case{0x0000, 256, 256}, Case{0x0500, 5, 0}, Case{0x0003, 256, 3}}) {
    // Exactly the announced entries are taken; one byte fewer is refused.
    for (int cut : {0, 1}) {
      std::string payload = RoqCodebookPayload(GreyCells(c.cells), SameQuads(c.quads));
      payload.resize(payload.size() - cut);
      RoqWriter w;
      w.FrameSize(16, 16).Chunk(0x1002, c.arg, payload).Frame(RoqCodeStream().Code(3).Cells(4, 4, 4, 4));
      RoqRun run(w.Bytes());
      run.Play();
      if (cut) {
        EXPECT_TRUE(run.frames.empty()) << std::hex << c.arg;
        EXPECT_NE(run.printed.find("codebook is shorter"), std::string::npos) << run.printed;
      } else {
        ASSERT_EQ(run.frames.size(), 1u) << std::hex << c.arg;
        EXPECT_EQ(run.Pixel(0, 0, 0), Grey(4));
      }
    }
  }
}

TEST(RoqCodebook, EntriesNotDefinedKeepTheirContents) {
  RoqWriter w;
  w.FrameSize(16, 16).Codebook(GreyCells(8), SameQuads(8));
  // Five new 2x2 entries and no 4x4 ones: the 4x4 and 8x8 entries built from the old ones stay.
  std::vector<RoqCell> bright;
  for (int i = 0; i < 5; i++) bright.push_back({{200, 200, 200, 200}, 128, 128});
  w.CodebookWithArg(0x0500, bright, {});
  RoqCodeStream s;
  s.Vq(3).Code(3).Code(2).Arg(4).Cells(1, 6, 1, 6).Skip().Skip().Skip();
  w.Frame(s);
  RoqRun run(w.Bytes());
  run.Play();
  ASSERT_EQ(run.frames.size(), 1u);
  EXPECT_EQ(run.Pixel(0, 0, 0), Grey(3));     // vq8 3, from before
  EXPECT_EQ(run.Pixel(0, 8, 0), Grey(4));     // vq4 4, from before
  EXPECT_EQ(run.Pixel(0, 12, 0), Rgba(200, 128, 128));  // 2x2 entry 1, replaced
  EXPECT_EQ(run.Pixel(0, 14, 0), Grey(6));    // 2x2 entry 6, kept
}

TEST(RoqCodebook, FourByFourAndEightByEightEntriesAreBuiltFromTheCells) {
  // Four cells whose pixels all differ; a 4x4 entry of cells 0-3 and the same doubled.
  std::vector<RoqCell> cells;
  for (int i = 0; i < 4; i++) {
    const uint8_t b = static_cast<uint8_t>(20 + 40 * i);
    cells.push_back({{b, uint8_t(b + 5), uint8_t(b + 10), uint8_t(b + 15)}, 128, 128});
  }
  RoqWriter w;
  w.FrameSize(16, 16).Codebook(cells, {{0, 1, 2, 3}});
  w.Frame(RoqCodeStream().Vq(0).Code(3).Code(2).Arg(0).Skip().Skip().Skip());
  RoqRun run(w.Bytes());
  run.Play();
  ASSERT_EQ(run.frames.size(), 1u);
  for (int y = 0; y < 4; y++) {
    for (int x = 0; x < 4; x++) {
      const int cell = (y / 2) * 2 + x / 2, pixel = (y % 2) * 2 + x % 2;
      const uint32_t want = Grey(20 + 40 * cell + 5 * pixel);
      EXPECT_EQ(run.Pixel(0, 8 + x, y), want) << x << "," << y;  // vq4 0 in the 4x4 quarter
      for (int dy = 0; dy < 2; dy++)
        for (int dx = 0; dx < 2; dx++) EXPECT_EQ(run.Pixel(0, 2 * x + dx, 2 * y + dy), want);
    }
  }
}

TEST(RoqCodeStream, CodesComeEightToAWordWithArgumentsBetween) {
  // 00 80 05: code 2 with entry 5 for the first block, seven zero codes for the next seven;
  // the ninth block's code is in the next word.
  RoqWriter w;
  w.FrameSize(32, 32).CodebookWithArg(0, GreyCells(256), SameQuads(256));
  w.Chunk(0x1011, 0, std::string("\x00\x80\x05\x00\x80\x07", 6));
  RoqRun run(w.Bytes());
  run.Play();
  ASSERT_EQ(run.frames.size(), 1u);
  EXPECT_EQ(run.Pixel(0, 0, 0), Grey(5));
  EXPECT_EQ(run.Pixel(0, 7, 7), Grey(5));
  for (auto [x, y] : {std::pair{8, 0}, {0, 8}, {8, 8}, {16, 0}, {24, 8}, {8, 16}, {24, 24}})
    EXPECT_EQ(run.Pixel(0, x, y), 0u) << x << "," << y;  // untouched frame area
  EXPECT_EQ(run.Pixel(0, 0, 16), Grey(7));  // block 9: the first of the third macroblock
}

TEST(RoqCodeStream, CutStreamEndsTheFilmAndKeepsTheLastFrame) {
  RoqWriter w = PaintedFilm(16, 16);
  RoqCodeStream s;
  s.Vq(1).Vq(1).Vq(1).Code(2);  // the fourth block's entry is missing
  w.Frame(s).Frame(RoqCodeStream().Vq(2).Vq(2).Vq(2).Vq(2));
  RoqRun run(w.Bytes());
  run.Play();
  EXPECT_EQ(run.film.status, FILM_ENDED);
  ASSERT_EQ(run.frames.size(), 1u);
  EXPECT_EQ(run.film.framesDecoded, 1);
  EXPECT_EQ(run.film.frame, cin.frameBuffers);
  EXPECT_NE(run.printed.find("frame 1 is shorter than its blocks"), std::string::npos) << run.printed;
}

// Frame 0 painted, then frame 1 made of the given codes for its first blocks and skips.
RoqRun MotionRun(uint16_t width, uint16_t height, RoqCodeStream second, int coded,
                 int8_t meanX = 0, int8_t meanY = 0) {
  RoqWriter w = PaintedFilm(width, height);
  for (int k = coded; k < width * height / 64; k++) second.Skip();
  w.Frame(second, meanX, meanY);
  RoqRun run(w.Bytes());
  run.Play();
  EXPECT_EQ(run.frames.size(), 2u);
  return run;
}

TEST(RoqMotion, NibblesAndMeansPickTheSourceInThePreviousFrame) {
  // Blocks of a 16x16 film: (0,0), (8,0), (0,8), (8,8).
  {
    RoqRun run = MotionRun(16, 16, RoqCodeStream().Motion(0x08), 1);
    EXPECT_TRUE(run.SameBlock(1, 0, 0, 0, 8, 0));
  }
  {
    RoqRun run = MotionRun(16, 16, RoqCodeStream().Skip().Motion(0x88), 2, 8, 0);
    EXPECT_TRUE(run.SameBlock(1, 8, 0, 0, 0, 0));
  }
  {
    RoqRun run = MotionRun(16, 16, RoqCodeStream().Skip().Skip().Motion(0x88), 3, 0, 8);
    EXPECT_TRUE(run.SameBlock(1, 0, 8, 0, 0, 0));
  }
  {
    // 0xF8 at (8,0): seven pixels to the left.
    RoqRun run = MotionRun(16, 16, RoqCodeStream().Skip().Motion(0xF8), 2);
    EXPECT_TRUE(run.SameBlock(1, 8, 0, 0, 1, 0));
    EXPECT_NE(run.Pixel(1, 8, 0), run.Pixel(1, 15, 0));
  }
  {
    // A quarter's motion: the top-right 4x4 of block (8,8) from (12,4) of frame 0.
    RoqCodeStream s;
    s.Skip().Skip().Skip().Code(3).Skip().Motion(0x8C).Skip().Skip();
    RoqRun run = MotionRun(16, 16, s, 4);
    EXPECT_TRUE(run.SameBlock(1, 12, 8, 0, 12, 4, 4));
    EXPECT_TRUE(run.SameBlock(1, 8, 8, 0, 8, 8, 4));
  }
}

TEST(RoqMotion, SourceOutsideTheFrameLeavesTheBlock) {
  struct Case {
    uint8_t m;
    int8_t meanX, meanY;
  };
  // Up-left, past the right edge, far below with the means, far left with a negative mean.
  for (const Case c : {Case{0xFF, 0, 0}, Case{0x08, 1, 0}, Case{0x80, 0, -120}, Case{0x80, 127, 0}}) {
    RoqRun run = MotionRun(16, 16, RoqCodeStream().Skip().Motion(c.m), 2, c.meanX, c.meanY);
    EXPECT_TRUE(run.SameBlock(1, 8, 0, 0, 8, 0)) << int(c.m);  // frame 0 is in both buffers
    EXPECT_EQ(run.film.status, FILM_ENDED);
    EXPECT_EQ(run.film.framesDecoded, 2);
  }
}

TEST(RoqMotion, FilmsFourTimesAsWideAsHighMoveInDoubleSteps) {
  {
    RoqCodeStream s;
    s.Motion(0x08);
    RoqRun run = MotionRun(256, 64, s, 1);
    EXPECT_TRUE(run.SameBlock(1, 0, 0, 0, 16, 0));
  }
  {
    // The third block is at (0,8); 0x80 takes (0,24).
    RoqCodeStream s;
    s.Skip().Skip().Motion(0x80);
    RoqRun run = MotionRun(256, 64, s, 3);
    EXPECT_TRUE(run.SameBlock(1, 0, 8, 0, 0, 24));
  }
  {
    // Not 4:1: single steps.
    RoqCodeStream s;
    s.Motion(0x08);
    RoqRun run = MotionRun(256, 128, s, 1);
    EXPECT_TRUE(run.SameBlock(1, 0, 0, 0, 8, 0));
  }
}

TEST(RoqFrames, TwoBuffersAlternateAndTheFirstFrameIsInBoth) {
  RoqWriter w;
  w.FrameSize(16, 16).Codebook(GreyCells(2), SameQuads(2));
  const RoqCodeStream all0 = RoqCodeStream().Vq(0).Vq(0).Vq(0).Vq(0);
  const RoqCodeStream all1 = RoqCodeStream().Vq(1).Vq(1).Vq(1).Vq(1);
  const RoqCodeStream skip = RoqCodeStream().Skip().Skip().Skip().Skip();
  w.Frame(all0).Frame(all1).Frame(skip).Frame(skip).Frame(RoqCodeStream().Skip().Skip().Skip().Vq(1));
  RoqRun run(w.Bytes());
  run.Play();
  ASSERT_EQ(run.frames.size(), 5u);
  EXPECT_EQ(run.Pixel(0, 0, 0), Grey(0));
  EXPECT_EQ(run.Pixel(1, 0, 0), Grey(1));
  EXPECT_EQ(run.Pixel(2, 0, 0), Grey(0));  // skip shows the frame two back
  EXPECT_EQ(run.Pixel(3, 0, 0), Grey(1));
  EXPECT_EQ(run.Pixel(4, 0, 0), Grey(0));
  EXPECT_EQ(run.Pixel(4, 8, 8), Grey(1));
  EXPECT_EQ(run.film.frame, cin.frameBuffers);
  EXPECT_EQ(run.film.bufferDelta, 16 * 16 * 4);
}

TEST(RoqFrameSize, SizesAreTakenOnceAndBadOnesRefused) {
  struct Case {
    uint16_t width, height;
    bool ok;
  };
  const Case cases[] = {{16, 16, true},   {512, 512, true},  {4096, 64, true}, {0, 16, false},
                        {16, 0, false},   {24, 16, false},   {16, 40, false},  {1024, 512, false},
                        {528, 512, false}, {320, 240, true},  {65520, 65520, false}};
  for (const Case& c : cases) {
    RoqWriter w;
    w.FrameSize(c.width, c.height).FrameSize(32, 32).Codebook(GreyCells(1), SameQuads(1));
    RoqCodeStream s;
    s.Vq(0);
    if (c.ok) {
      for (int k = 1; k < c.width * c.height / 64; k++) s.Skip();
    }
    w.Frame(s);
    RoqRun run(w.Bytes());
    run.Play();
    EXPECT_EQ(run.frames.size(), c.ok ? 1u : 0u) << c.width << "x" << c.height;
    if (c.ok) {
      EXPECT_EQ(run.film.codedWidth, c.width);
      EXPECT_EQ(run.film.codedHeight, c.height);
      EXPECT_EQ(run.film.bytesPerLine, c.width * 4);
      EXPECT_EQ(cin.blockCount, c.width * c.height / 64 * 5);
    } else {
      EXPECT_NE(run.printed.find("refused frame size"), std::string::npos) << run.printed;
      EXPECT_EQ(run.film.framesDecoded, -1);
    }
  }
  // A frame-size chunk too short to hold the size.
  RoqWriter w;
  w.Chunk(0x1001, 0, std::string("\x10\x00\x10", 3));
  RoqRun run(w.Bytes());
  run.Play();
  EXPECT_EQ(run.film.framesDecoded, -1);
  EXPECT_NE(run.printed.find("frame size chunk is too short"), std::string::npos) << run.printed;
}

// A frame before any frame size has no size to be shown at: the film is refused before it
// publishes anything, held or not, and what follows is not reached.
TEST(RoqFrameSize, AFrameBeforeTheFrameSizeIsRefused) {
  for (const bool hold : {false, true}) {
    RoqWriter w;
    w.Codebook(GreyCells(1), SameQuads(1)).Frame(RoqCodeStream().Vq(0));
    w.FrameSize(16, 16).Frame(RoqCodeStream().Vq(0).Vq(0).Vq(0).Vq(0));
    RoqRun run(w.Bytes());
    run.film.hold = hold ? qtrue : qfalse;
    run.Play();
    EXPECT_TRUE(run.frames.empty()) << hold;
    EXPECT_EQ(run.film.frame, nullptr) << hold;
    EXPECT_EQ(run.film.status, FILM_ENDED) << hold;
    EXPECT_EQ(run.film.framesDecoded, -1) << hold;
    EXPECT_NE(run.printed.find("RoQ: video/test.roq: a frame comes before the frame size\n"), std::string::npos)
        << run.printed;
  }
}

TEST(RoqFrameSize, SmallTexturesCapTheUploadSize) {
  struct Case {
    uint16_t width, height;
    int uploadWidth, uploadHeight;
    bool message;
  };
  for (const Case c : {Case{256, 256, 256, 256, false}, Case{320, 240, 256, 240, true},
                       Case{512, 256, 256, 256, true}, Case{128, 128, 128, 128, true}}) {
    RoqWriter w;
    w.FrameSize(c.width, c.height);
    RoqRun run(w.Bytes());
    run.film.maxTextureSize = 256;
    run.Play();
    EXPECT_EQ(run.film.uploadWidth, c.uploadWidth);
    EXPECT_EQ(run.film.uploadHeight, c.uploadHeight);
    EXPECT_EQ(run.film.frameWidth, c.width);
    const size_t at = run.printed.find("HACK: approxmimating cinematic for Rage Pro or Voodoo\n");
    EXPECT_EQ(at != std::string::npos, c.message) << c.width << "x" << c.height;
    if (c.message) {
      EXPECT_EQ(run.printed.find("HACK", at + 1), std::string::npos);
    }
  }
}

}  // namespace
