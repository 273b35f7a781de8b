// WAV files for tests, written from the RIFF layout with options for malformed variants.
#include "support/wav_builder.h"

namespace {

void Put32(std::string& out, uint32_t v) {
  // Shifting puts the low byte first whatever the host's order: 0x01020304 becomes 04 03 02 01.
  for (int i = 0; i < 4; i++) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void Put16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>(v >> 8));
}

// A lengthField of zero or more is written as given while the body stays whole, so the two can
// disagree. The pad byte is not counted: a 3-byte body has length 3 but takes 12 bytes with its
// header.
std::string Chunk(const std::string& id, const std::string& body, int64_t lengthField = -1) {
  std::string out = id.substr(0, 4);
  Put32(out, static_cast<uint32_t>(lengthField < 0 ? body.size() : lengthField));
  out += body;
  if (body.size() & 1) out.push_back('\0');
  return out;
}

}  // namespace

std::string WavBytes(const WavSpec& spec) {
  std::string fmt;
  Put16(fmt, static_cast<uint16_t>(spec.format));
  Put16(fmt, static_cast<uint16_t>(spec.channels));
  Put32(fmt, static_cast<uint32_t>(spec.rate));
  // Bytes per sample frame: 2 channels of 16 bits give 4, and at 22050 Hz 88200 bytes a second.
  const int block = spec.channels * (spec.bits / 8);
  Put32(fmt, static_cast<uint32_t>(spec.rate * block));
  Put16(fmt, static_cast<uint16_t>(block));
  Put16(fmt, static_cast<uint16_t>(spec.bits));
  // The fields above fill 16 bytes. The chunk's length field follows the resized body; fmtLength
  // must not be negative.
  fmt.resize(static_cast<size_t>(spec.fmtLength), '\0');

  std::string chunks;
  for (const auto& [id, body] : spec.extraChunks) chunks += Chunk(id, body);
  const std::string fmtChunk = spec.omitFmt ? "" : Chunk("fmt ", fmt);
  const std::string dataChunk = spec.omitData ? "" : Chunk("data", spec.samples, spec.dataLength);
  chunks += spec.dataBeforeFmt ? dataChunk + fmtChunk : fmtChunk + dataChunk;

  std::string out = "RIFF";
  // Counts the "WAVE" tag and the chunks as really written, whatever dataLength claims; default
  // settings without samples give 36.
  Put32(out, static_cast<uint32_t>(4 + chunks.size()));
  out += spec.notWave ? "WAVX" : "WAVE";
  out += chunks;
  // Cutting last leaves the length fields describing the full file.
  if (spec.truncateTo < out.size()) out.resize(spec.truncateTo);
  return out;
}

std::string Pcm16(const std::vector<int16_t>& samples) {
  std::string out;
  for (int16_t s : samples) Put16(out, static_cast<uint16_t>(s));
  return out;
}

std::string Pcm8(const std::vector<uint8_t>& samples) {
  return std::string(samples.begin(), samples.end());
}

std::string MonoWav16(const std::vector<int16_t>& samples, int rate) {
  WavSpec spec;
  spec.rate = rate;
  spec.samples = Pcm16(samples);
  return WavBytes(spec);
}
