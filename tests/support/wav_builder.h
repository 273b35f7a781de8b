// WAV files for tests, written byte by byte from the RIFF layout ("RIFF" size "WAVE", then
// chunks of a 4-byte id, a 4-byte little-endian length and the body padded to even), with
// options for every malformed variant the loader must refuse or survive.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct WavSpec {
  int format = 1;  // 1 is PCM
  int channels = 1;
  int rate = 22050;
  int bits = 16;
  std::string samples;  // the "data" chunk's body

  bool notWave = false;        // "WAVX" in place of "WAVE"
  bool omitFmt = false;
  bool omitData = false;
  bool dataBeforeFmt = false;
  int fmtLength = 16;          // the body written is cut or zero-extended to this
  int64_t dataLength = -1;     // the length field written; -1 is the body's true length
  // Chunks written ahead of "fmt ", each padded to even.
  std::vector<std::pair<std::string, std::string>> extraChunks;
  size_t truncateTo = std::string::npos;  // the file cut to this many bytes
};

std::string WavBytes(const WavSpec& spec);

// Sample bodies: 16-bit little-endian and 8-bit unsigned.
std::string Pcm16(const std::vector<int16_t>& samples);
std::string Pcm8(const std::vector<uint8_t>& samples);

// A mono 16-bit PCM file of the given samples.
std::string MonoWav16(const std::vector<int16_t>& samples, int rate = 22050);
