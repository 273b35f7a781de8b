// MP3 fixtures: lame encodes, mpg123 decodes, and silent frames and ID3v1 tags built by hand.
#include "support/mp3_builder.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Produces MP3 test data in two ways: by running lame and mpg123 through the shell on files in a
// temporary tree, and by assembling frames and tags byte by byte in memory. The tone encoder
// writes raw PCM into the tree, has lame turn it into the named file and reads that back; the
// decoder takes such a file and collects mpg123's standard output. Both report a failed command as
// an empty string, so partial output is dropped.
std::string RunForOutput(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
  if (pclose(p) != 0) out.clear();
  return out;
}

// Longer text is cut at size and shorter text leaves the rest of the field as it was, so the
// caller passes a zero-filled tag that already covers at + size.
void PutField(std::string& tag, size_t at, size_t size, const std::string& text) {
  for (size_t i = 0; i < size && i < text.size(); i++) tag[at + i] = text[i];
}

}  // namespace

std::string EncodeMp3Tone(const TempTree& tree, const std::string& name, const Mp3ToneOptions& o) {
  const int frames = static_cast<int>(o.seconds * o.rate);
  std::string pcm;
  pcm.reserve(static_cast<size_t>(frames) * o.channels * 2);
  for (int i = 0; i < frames; i++) {
    for (int c = 0; c < o.channels; c++) {
      const double at = static_cast<double>(i) / o.rate;
      // With glide 0.1, two seconds in, t is 2 + 0.1 * 4 / 2 = 2.2.
      const double t = at + o.glide * at * at / 2;  // the phase of a frequency rising with time
      // The two amplitudes add up to at most 0.6, so the scaled sample stays within 16 bits.
      const double v = 0.4 * std::sin(2 * M_PI * o.pitch * (c ? 660.0 : 440.0) * t) +
                       0.2 * std::sin(2 * M_PI * o.pitch * 3100.0 * t + c);
      const int16_t s = static_cast<int16_t>(std::lround(v * 32767));
      pcm.push_back(static_cast<char>(s & 0xff));
      pcm.push_back(static_cast<char>((s >> 8) & 0xff));
    }
  }
  tree.Write(name + ".raw", pcm);
  char khz[32];
  std::snprintf(khz, sizeof(khz), "%g", o.rate / 1000.0);
  const std::string cmd = "lame --quiet -r -s " + std::string(khz) +
                          " --bitwidth 16 --signed --little-endian -m " + (o.channels == 1 ? "m" : "s") +
                          " --resample " + std::string(khz) + " -b " + std::to_string(o.kbps) + (o.infoFrame ? "" : " -t") + " '" +
                          tree.Path(name + ".raw") + "' '" + tree.Path(name) + "' 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) return "";
  return tree.Read(name);
}

std::string DecodeWithMpg123(const TempTree& tree, const std::string& name, const std::string& extra) {
  return RunForOutput("mpg123 -q -s --no-gapless --no-infoframe " + extra + " '" + tree.Path(name) +
                      "' 2>/dev/null");
}

std::string SilentMp3Frames(int count, bool stereo, int kbps, bool padded) {
  static const int kIndex[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
  // A rate missing from the table falls back to index 9, which is 128 kbit/s.
  int index = 9;
  for (int i = 1; i < 15; i++)
    if (kIndex[i] == kbps) index = i;
  // At 128 kbit/s this is 18432000 / 44100 = 417 after truncation, or 418 with padding.
  const int bytes = 144000 * kIndex[index] / 44100 + (padded ? 1 : 0);
  std::string frame(static_cast<size_t>(bytes), '\0');
  frame[0] = static_cast<char>(0xFF);
  frame[1] = static_cast<char>(0xFB);  // MPEG-1, Layer III, no CRC
  frame[2] = static_cast<char>((index << 4) | (padded ? 2 : 0));  // 44,100 Hz
  frame[3] = static_cast<char>(stereo ? 0x00 : 0xC0);
  std::string out;
  for (int i = 0; i < count; i++) out += frame;
  return out;
}

std::string Id3v1Tag(const std::string& title, const std::string& artist, const std::string& album,
                     const std::string& year, const std::string& comment, unsigned char genre) {
  std::string tag(128, '\0');
  PutField(tag, 0, 3, "TAG");
  PutField(tag, 3, 30, title);
  PutField(tag, 33, 30, artist);
  PutField(tag, 63, 30, album);
  PutField(tag, 93, 4, year);
  PutField(tag, 97, 28, comment);
  tag[127] = static_cast<char>(genre);
  return tag;
}

std::string Id3v2PictureTag(int pictureBytes) {
  std::string picture = "\xFF\xD8\xFF\xE0";
  for (uint32_t x = 12345; static_cast<int>(picture.size()) < pictureBytes;) {
    x = x * 1103515245u + 12345u;
    picture.push_back(static_cast<char>(x >> 24));
    // A Layer III frame header every so often, which a frame search must not take.
    if (picture.size() % 997 == 0) picture += "\xFF\xFB\x90\x00";
  }
  // The last pattern can run past the requested length, so the surplus is cut.
  picture.resize(static_cast<size_t>(pictureBytes));
  // The explicit length is needed because the literal holds zero bytes, at which a plain
  // conversion would stop.
  const std::string body = std::string("\0image/jpeg\0\x03\0", 14) + picture;
  // Shift 8 gives plain big-endian bytes for the frame size, shift 7 the syncsafe form for the tag
  // header: 300 becomes 00 00 01 2C or 00 00 02 2C.
  auto be32 = [](uint32_t v, int shift) {
    std::string out;
    for (int i = 3; i >= 0; i--) out.push_back(static_cast<char>((v >> (i * shift)) & ((1u << shift) - 1)));
    return out;
  };
  const std::string frame = "APIC" + be32(static_cast<uint32_t>(body.size()), 8) + std::string(2, '\0') + body;
  return std::string("ID3\x03\0\0", 6) + be32(static_cast<uint32_t>(frame.size()), 7) + frame;
}
