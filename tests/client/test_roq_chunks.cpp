// The RoQ decoder's chunk walk and sound on hand-built films: the start, chunk limits, ids,
// packets, the end of a film with hold and loop, corrupt films, and mono and stereo DPCM.
#include <gtest/gtest.h>

#include "support/roq_writer.h"
#include "test_roq_fixture.h"

namespace {

const char* const kTooLarge = "roq_size>65536||roq_id==0x1084\n";

// A 16x16 film with one flat 2x2 entry per luma value given, one frame per value.
RoqWriter Frames(std::initializer_list<uint8_t> lumas) {
  RoqWriter w;
  std::vector<RoqCell> cells;
  for (uint8_t y : lumas) cells.push_back({{y, y, y, y}, 128, 128});
  w.FrameSize(16, 16).Codebook(cells, {});
  for (size_t i = 0; i < cells.size(); i++) {
    const uint8_t n = static_cast<uint8_t>(i);
    RoqCodeStream s;
    for (int b = 0; b < 4; b++) {
      s.Code(3);
      for (int q = 0; q < 4; q++) s.Cells(n, n, n, n);
    }
    w.Frame(s);
  }
  return w;
}

uint8_t Red(const RoqRun& run, size_t frame) { return static_cast<uint8_t>(run.Pixel(frame, 5, 5) >> 24); }

TEST(RoqStart, SignatureFrameRateAndFirstHeader) {
  {
    RoqRun run(RoqWriter(0).FrameSize(16, 16).Bytes());
    ASSERT_TRUE(run.Start());
    EXPECT_EQ(run.film.frameRate, 30);  // 0 means 30
    EXPECT_EQ(run.film.framesDecoded, -1);
    EXPECT_EQ(run.film.chunkId, 0x1001);
    EXPECT_EQ(run.film.chunkSize, 8);
  }
  {
    RoqRun run(RoqWriter(25).FrameSize(16, 16).Bytes());
    ASSERT_TRUE(run.Start());
    EXPECT_EQ(run.film.frameRate, 25);
  }
  // Not a film, and a film too short to hold the first header.
  std::string notRoq = RoqWriter().FrameSize(16, 16).Bytes();
  notRoq[0] = 0x85;
  EXPECT_FALSE(RoqRun(notRoq).Start());
  EXPECT_FALSE(RoqRun(RoqWriter().Bytes()).Start());
}

unsigned fakeNow;
unsigned FakeClock() { return fakeNow; }

TEST(RoqStart, TheClockIsReadAtTheStartAndAtTheFrameSize) {
  RoqRun run(RoqWriter().Mono(0, "\x01").FrameSize(16, 16).Mono(0, "\x01").Bytes());
  run.film.clock = FakeClock;
  fakeNow = 1000;
  ASSERT_TRUE(run.Start());
  EXPECT_EQ(run.film.startTime, 1000u);
  fakeNow = 1500;
  run.Step();  // sound: the times stay
  EXPECT_EQ(run.film.startTime, 1000u);
  run.Step();  // frame size: both times again
  EXPECT_EQ(run.film.startTime, 1500u);
  EXPECT_EQ(run.film.lastRunTime, 1500u);
}

TEST(RoqStart, FirstChunkTooLargeIsRefusedBeforeItIsRead) {
  RoqWriter w;
  w.Header(0x1020, 70000);
  w.Chunk(0x1012, 0, std::string(70000, '\x01'));
  RoqRun run(w.Bytes());
  run.Start();
  EXPECT_FALSE(RoQ_init(&run.film));  // no separate sound for such a film
  run.Run();
  EXPECT_EQ(run.film.status, FILM_ENDED);
  EXPECT_EQ(run.film.bytesRead, 16);
  EXPECT_TRUE(run.sink.chunks.empty());
  EXPECT_NE(run.printed.find(kTooLarge), std::string::npos);
  // A first chunk of size 0 is read as it is.
  RoqRun empty(RoqWriter().Chunk(0x1012, 0, "").FrameSize(16, 16).Bytes());
  empty.Start();
  EXPECT_FALSE(RoQ_init(&empty.film));
  empty.Run();
  EXPECT_EQ(empty.film.framesDecoded, 0);
}

TEST(RoqChunks, LimitsIdsAndTheSpareSizeByte) {
  // 65,536 bytes is the largest chunk decoded; one more ends the film.
  for (int size : {65536, 65537}) {
    RoqWriter w;
    w.FrameSize(16, 16).Mono(0, std::string(size, '\0')).Mono(0, "\x01");
    RoqRun run(w.Bytes());
    run.Play();
    EXPECT_EQ(run.film.status, FILM_ENDED);
    if (size == 65536) {
      ASSERT_EQ(run.sink.chunks.size(), 2u);
      EXPECT_EQ(run.sink.chunks[0], 65536);
      EXPECT_EQ(run.printed.find(kTooLarge), std::string::npos);
    } else {
      EXPECT_TRUE(run.sink.chunks.empty());
      EXPECT_NE(run.printed.find(kTooLarge), std::string::npos);
    }
  }
  {
    // Header byte 5 is not part of the size.
    RoqWriter w;
    w.FrameSize(16, 16).Chunk(0x1020, 0, "\x01\x02", 0x7F).Mono(0, "\x03");
    RoqRun run(w.Bytes());
    run.Play();
    EXPECT_EQ(run.sink.chunks, (std::vector<int>{2, 1}));
  }
  {
    // An unknown id ends the film, but the header after it is still read.
    RoqWriter w;
    w.FrameSize(16, 16).Chunk(0x1003, 0, "abcd").Mono(0, "\x01");
    RoqRun run(w.Bytes());
    run.Play();
    EXPECT_EQ(run.film.status, FILM_ENDED);
    EXPECT_EQ(run.film.chunkId, 0x1020);
    EXPECT_EQ(run.film.bytesRead, 16 + 8 + 8 + 4 + 8);
    EXPECT_TRUE(run.sink.chunks.empty());
  }
  {
    // A second signature ends it with the message; ignored chunks are skipped.
    RoqWriter w;
    w.FrameSize(16, 16).Chunk(0x1012, 0, "xyz").Chunk(0x1084, 0, "").Mono(0, "\x01");
    RoqRun run(w.Bytes());
    run.Play();
    EXPECT_EQ(run.film.status, FILM_ENDED);
    EXPECT_NE(run.printed.find(kTooLarge), std::string::npos);
    EXPECT_TRUE(run.sink.chunks.empty());
  }
  {
    // 0x1013's size is taken as 0: the next header is read where its payload begins, and its
    // payload follows the header after the 0x1013 payload.
    RoqWriter inner;
    inner.Header(0x1020, 2);
    RoqWriter w;
    w.FrameSize(16, 16).Chunk(0x1013, 0, inner.Chunks()).Header(0x1012, 0).Raw("\x01\x02");
    RoqRun run(w.Bytes());
    run.Play();
    EXPECT_EQ(run.sink.chunks, (std::vector<int>{2}));
  }
}

TEST(RoqChunks, PacketDecodesItsChunksFromTheBuffer) {
  RoqWriter inner;
  inner.Codebook({{{90, 90, 90, 90}, 128, 128}}, {{0, 0, 0, 0}});
  inner.Frame(RoqCodeStream().Vq(0).Vq(0).Vq(0).Vq(0));
  RoqWriter w;
  w.FrameSize(16, 16).Packet(2, inner).Mono(7, "\x01");
  RoqRun run(w.Bytes());
  ASSERT_TRUE(run.Start());
  run.Step();  // frame size
  run.Step();  // the packet: codebook and frame in one read
  EXPECT_EQ(run.frames.size(), 1u);
  EXPECT_EQ(run.film.chunkId, 0x1020);
  EXPECT_EQ(run.film.inMemoryCount, 0);
  run.Run();
  EXPECT_EQ(run.sink.samples, (std::vector<int16_t>{8}));
  EXPECT_EQ(run.film.status, FILM_ENDED);
  EXPECT_EQ(run.printed.find("RoQ:"), std::string::npos) << run.printed;
}

TEST(RoqChunks, PacketChunksOutsideThePacketAreRefused) {
  RoqWriter two;
  two.Mono(0, "\x01\x02").Mono(0, "\x03");
  // One chunk more than the packet holds; a chunk announcing more than the packet holds.
  RoqWriter countTooHigh;
  countTooHigh.FrameSize(16, 16).Packet(3, two).Mono(0, "\x04");
  RoqWriter inner;
  inner.Header(0x1020, 40).Chunk(0x1012, 0, "ab");
  RoqWriter sizeTooLarge;
  sizeTooLarge.FrameSize(16, 16).Packet(1, inner).Mono(0, std::string(60, '\0'));
  for (const RoqWriter* w : {&countTooHigh, &sizeTooLarge}) {
    RoqRun run(w->Bytes());
    run.Play();
    EXPECT_EQ(run.film.status, FILM_ENDED);
    EXPECT_NE(run.printed.find("packet's chunks run past the packet"), std::string::npos) << run.printed;
    EXPECT_LE(run.sink.chunks.size(), 2u);
  }
}

TEST(RoqEnd, TheLastChunkIsDecodedThenTheEndRuleApplies) {
  // Three frames and nothing after the last one: all three are shown.
  RoqRun plain(Frames({40, 120, 200}).Bytes());
  plain.Play();
  ASSERT_EQ(plain.frames.size(), 3u);
  EXPECT_EQ(Red(plain, 2), Red(plain, 0) + 160);
  EXPECT_EQ(plain.film.status, FILM_ENDED);
  EXPECT_EQ(plain.film.bytesRead, static_cast<int64_t>(plain.bytes.size()));

  // A film ending in a sound chunk after a short first chunk hands over that chunk too.
  RoqRun sound(RoqWriter().Chunk(0x1012, 0, "").FrameSize(16, 16).Mono(0, "\x01\x01").Bytes());
  sound.Play();
  EXPECT_EQ(sound.sink.samples, (std::vector<int16_t>{1, 2}));

  RoqRun hold(Frames({40, 120}).Bytes());
  hold.film.hold = qtrue;
  hold.Play();
  EXPECT_EQ(hold.film.status, FILM_IDLE);
  EXPECT_EQ(hold.frames.size(), 2u);
}

TEST(RoqEnd, LoopingRestartsFromTheFirstChunk) {
  RoqRun run(Frames({40, 120}).Bytes());
  run.film.loop = qtrue;
  ASSERT_TRUE(run.Start());
  run.Run();
  EXPECT_EQ(run.film.status, FILM_LOOPED);
  EXPECT_EQ(run.film.framesDecoded, -1);
  EXPECT_EQ(run.film.bytesRead, 16);
  run.film.status = FILM_PLAYING;
  run.Run();
  ASSERT_EQ(run.frames.size(), 4u);
  EXPECT_EQ(run.frames[2], run.frames[0]);
  EXPECT_EQ(run.frames[3], run.frames[1]);
}

// The separate sound starts with the film and again with every restart of a looping one, but
// not for a first chunk of unusable size.
TEST(RoqEnd, TheSeparateSoundStartsWithEveryStart) {
  RoqRun run(Frames({40, 120}).Bytes());
  run.film.loop = qtrue;
  run.film.separateSound = 7;
  ASSERT_TRUE(run.Start());
  EXPECT_EQ(run.sink.separate, (std::vector<int>{7}));
  for (int round = 0; round < 2; round++) {
    run.Run();
    ASSERT_EQ(run.film.status, FILM_LOOPED);
    run.film.status = FILM_PLAYING;
  }
  EXPECT_EQ(run.sink.separate, (std::vector<int>{7, 7, 7}));

  RoqWriter w;
  w.Header(0x1020, 70000);
  RoqRun tooLarge(w.Bytes());
  tooLarge.film.separateSound = 7;
  tooLarge.Start();
  EXPECT_TRUE(tooLarge.sink.separate.empty());
}

// A film that reaches its end without a frame has nothing to hold or show again: it ends.
TEST(RoqEnd, AFilmWithoutAFrameEndsWhateverItsEndRule) {
  RoqWriter soundOnly;
  soundOnly.FrameSize(16, 16).Mono(0, "\x01\x02");
  RoqWriter signatureAgain;
  signatureAgain.FrameSize(16, 16).Chunk(0x1084, 0, "").Mono(0, "\x01");
  for (const RoqWriter* w : {&soundOnly, &signatureAgain}) {
    for (const bool loop : {false, true}) {
      RoqRun run(w->Bytes());
      run.film.loop = loop ? qtrue : qfalse;
      run.film.hold = loop ? qfalse : qtrue;
      ASSERT_TRUE(run.Start());
      EXPECT_LT(run.Run(), 10) << loop;
      EXPECT_EQ(run.film.status, FILM_ENDED) << loop;
    }
  }
}

TEST(RoqEnd, CutFilmsEndWithAMessage) {
  const std::string whole = Frames({40, 120, 200}).Bytes();
  // Cut inside the last frame's payload and inside its header.
  for (size_t cut : {whole.size() - 3, whole.size() - 74}) {
    RoqRun run(whole.substr(0, cut));
    run.Play();
    EXPECT_EQ(run.film.status, FILM_ENDED);
    EXPECT_EQ(run.frames.size(), 2u);
  }
  RoqRun run(whole.substr(0, whole.size() - 3));
  run.film.hold = qtrue;
  run.Play();
  EXPECT_EQ(run.film.status, FILM_IDLE);
  EXPECT_NE(run.printed.find("cut short"), std::string::npos) << run.printed;
}

TEST(RoqSound, MonoChunksGiveOneSamplePerByte) {
  // Deltas: byte j adds j*j, byte 128+j subtracts j*j; the start value is the argument.
  RoqWriter w;
  w.FrameSize(16, 16).Mono(-100, std::string("\x00\x03\x83\x7F\xFF", 5));
  RoqRun run(w.Bytes());
  run.Play();
  EXPECT_EQ(run.sink.chunks, (std::vector<int>{5}));
  EXPECT_EQ(run.sink.channels, (std::vector<int>{1}));
  EXPECT_EQ(run.sink.samples, (std::vector<int16_t>{-100, -91, -100, 16029, -100}));
}

TEST(RoqSound, RunningValuesStayInSixteenBits) {
  RoqWriter w;
  w.FrameSize(16, 16).Mono(32000, std::string("\x7F\x7F\xFF\xFF\xFF\xFF\xFF", 7));
  RoqRun run(w.Bytes());
  run.Play();
  EXPECT_EQ(run.sink.samples, (std::vector<int16_t>{32767, 32767, 16638, 509, -15620, -31749, -32768}));
}

TEST(RoqSound, StereoPairsAndTheResyncBeforeTheFirstFrame) {
  // Starting values 0x12 * 256 and -1 * 256 (0xFF as the high byte of a 16-bit value).
  RoqWriter w;
  w.Stereo(0x12, 0xFF, std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09", 9));
  w.Mono(5, "\x01").FrameSize(16, 16).Stereo(0, 0, "\x01\x81");
  RoqRun run(w.Bytes());
  run.Play();
  // The 9-byte chunk gives 4 pairs; only the stereo chunk before the frame size resyncs.
  EXPECT_EQ(run.sink.chunks, (std::vector<int>{-1, 4, 1, 1}));
  EXPECT_EQ(run.sink.channels, (std::vector<int>{2, 1, 2}));
  const std::vector<int16_t> want = {4609, -252, 4618, -236, 4643, -200, 4692, -136, 6, 1, -1};
  EXPECT_EQ(run.sink.samples, want);
}

TEST(RoqSound, SilentFilmsSkipTheirSound) {
  RoqWriter w;
  w.Stereo(0, 0, "\x01\x01").FrameSize(16, 16).Mono(0, "\x01");
  RoqRun run(w.Bytes());
  run.film.silent = qtrue;
  run.Play();
  EXPECT_TRUE(run.sink.chunks.empty());
  EXPECT_EQ(run.film.framesDecoded, 0);
}

}  // namespace

namespace {

TEST(RoqSampleFilm, EveryKindOfChunkPlaysThrough) {
  RoqRun run(RoqSampleFilm(64, 16, 6));
  run.Play();
  EXPECT_EQ(run.film.status, FILM_ENDED);
  EXPECT_EQ(run.frames.size(), 6u);
  EXPECT_EQ(run.printed.find("RoQ:"), std::string::npos) << run.printed;
  EXPECT_EQ(run.sink.chunks.size(), 8u);  // a resync and seven sound chunks
}

}  // namespace
