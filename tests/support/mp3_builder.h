// MP3 fixtures: tones encoded by lame, reference decodes by mpg123, hand-built silent
// Layer III frames and ID3v1 tags, written from the formats' byte layouts.
#pragma once

#include <string>

#include "support/temp_tree.h"

struct Mp3ToneOptions {
  int channels = 2;
  double seconds = 1.0;
  int rate = 44100;     // of the input and so of the file
  int kbps = 128;
  bool infoFrame = false;  // lame's Xing/Info frame at the start
  double pitch = 1.0;      // scales every frequency of the signal, to tell files apart
  double glide = 0.0;      // raises every frequency by this fraction a second: no stretch repeats
};

// Encodes a two-tone test signal with lame into tree/<name>; the file's bytes, empty when
// lame failed. The PCM given to lame is kept beside it as <name>.raw.
std::string EncodeMp3Tone(const TempTree& tree, const std::string& name, const Mp3ToneOptions& o);

// mpg123's own decode of tree/<name> as 16-bit native PCM, with gapless trimming off and the
// info frame decoded as an ordinary frame; extra: more options (-m, -2, -4). Empty on failure.
std::string DecodeWithMpg123(const TempTree& tree, const std::string& name,
                             const std::string& extra = "");

// count silent MPEG-1 Layer III frames (zero side information and main data) at 44,100 Hz
// and the bit rate's frame size, mono or stereo; padded sets every frame's padding bit.
std::string SilentMp3Frames(int count, bool stereo, int kbps = 128, bool padded = false);

// A 128-byte ID3v1 tag: "TAG", the fields at their offsets, zero padded, genre last.
std::string Id3v1Tag(const std::string& title, const std::string& artist, const std::string& album,
                     const std::string& year, const std::string& comment, unsigned char genre = 0);

// An ID3v2.3 tag holding one picture frame ("APIC", a JPEG of pictureBytes bytes, as cover
// art is): its 10-byte header with the syncsafe size, then the frame. The picture's bytes
// hold frame-sync patterns, as compressed images do.
std::string Id3v2PictureTag(int pictureBytes);
