// The mixer: paints the raw stream and every audible channel into 1,024-frame chunks of
// 32-bit sums, then clips them into the platform's looping 16-bit output buffer.
#include <cmath>
#include <cstring>

#include "sound/snd_local.h"

// Mixes sound in chunks of at most PAINTBUFFER_SIZE frames and copies each chunk into the looping
// output buffer. S_PaintChannels drives it: raw samples or silence overwrite the paint buffer, the
// channels are added on top, and S_TransferPaintBuffer clips the sums and writes them out. The
// sums carry 8 fraction bits, which the transfer shifts away. s_paintedtime is the shared clock;
// it gives both the read position in each sound and the write position in the output, so it
// advances only after the transfer.
portable_samplepair_t paintbuffer[PAINTBUFFER_SIZE];

namespace {

inline int Clip16(int v) {
  if (v > 32767) return 32767;
  if (v < -32768) return -32768;
  return v;
}

// The mask wraps the position, so the frame count must be a power of two. Each pass copies up to
// the buffer's end and the next continues at its start: with 8192 frames, painting 8000 to 9024
// writes 192 frames, then 832.
void S_TransferStereo16(short* out, int endtime) {
  const int frames = dma.samples >> 1;
  const int* snd_p = &paintbuffer[0].left;
  int t = s_paintedtime;
  while (t < endtime) {
    const int f = t & (frames - 1);
    short* snd_out = out + 2 * f;
    const int run = frames - f < endtime - t ? frames - f : endtime - t;
    const int snd_linear_count = 2 * run;
    for (int i = 0; i < snd_linear_count; i++) snd_out[i] = static_cast<short>(Clip16(snd_p[i] >> 8));
    snd_p += snd_linear_count;
    t += run;
  }
}

}  // namespace

// Volume factors above 256 would overflow the 32-bit products of a loud sample.
int S_VolumeFactor(float value) {
  const float scaled = value * 256;
  // Written as a negated test so that NaN also gives 0 and never reaches the integer cast.
  if (!(scaled > 0)) return 0;
  return scaled >= 256 ? 256 : static_cast<int>(scaled);
}

// Adds to what is already there, so the caller must have filled out first. A sample of 10000 at
// vol 256 and channel volume 255 adds 2,550,000, which the transfer's shift turns into 9960.
void S_PaintPCM(portable_samplepair_t* out, const short* samples, int count, int vol,
                int leftVol, int rightVol) {
  const int left = vol * leftVol;
  const int right = vol * rightVol;
  for (int i = 0; i < count; i++) {
    const int s = samples[i];
    out[i].left += (left * s) >> 8;
    out[i].right += (right * s) >> 8;
  }
}

void S_PaintChannelFromMP3(channel_t* ch, int count, int sampleOffset, int bufferOffset,
                           int vol) {
  // Holds one chunk at most, so count must not exceed PAINTBUFFER_SIZE. Being static, it is shared
  // by all channels and is used up before the next one decodes.
  static short tempMP3Buffer[PAINTBUFFER_SIZE];
  MP3Stream_GetSamples(&ch->MP3SlidingDecodeWindow, sampleOffset, count, tempMP3Buffer, qfalse);
  S_PaintPCM(paintbuffer + bufferOffset, tempMP3Buffer, count, vol, ch->iLeftVol, ch->iRightVol);
}

void S_TransferPaintBuffer(int endtime) {
  const int count = endtime - s_paintedtime;
  if (s_testsound && s_testsound->integer) {
    for (int i = 0; i < count; i++) {
      // The tone replaces the mix. Its phase comes from the painted time, so it runs on unbroken
      // from chunk to chunk.
      const int v = static_cast<int>(std::sin((s_paintedtime + i) * 0.1) * 20000 * 256);
      paintbuffer[i].left = paintbuffer[i].right = v;
    }
  }
  if (!dma.buffer) return;
  if (dma.samplebits == 16 && dma.channels == 2) {
    S_TransferStereo16(reinterpret_cast<short*>(dma.buffer), endtime);
    return;
  }
  if (dma.samplebits != 16 && dma.samplebits != 8) return;
  // One value per output sample, each from the next frame's left.
  const int mask = dma.samples - 1;
  int out = (s_paintedtime * dma.channels) & mask;
  const int values = count * dma.channels;
  for (int i = 0; i < values; i++) {
    const int v = Clip16(paintbuffer[i].left >> 8);
    if (dma.samplebits == 16) {
      reinterpret_cast<short*>(dma.buffer)[out] = static_cast<short>(v);
    } else {
      // 8-bit output is unsigned around 128: -32768 becomes 0, silence 128 and 32767 becomes 255.
      dma.buffer[out] = static_cast<byte>((v >> 8) + 128);
    }
    out = (out + 1) & mask;
  }
}

void S_PaintChannels(int endtime) {
  const int effects = S_VolumeFactor(s_volume->value);
  const int voice = S_VolumeFactor(s_volumeVoice->value);
  while (s_paintedtime < endtime) {
    const int t0 = s_paintedtime;
    const int end = endtime - t0 > PAINTBUFFER_SIZE ? t0 + PAINTBUFFER_SIZE : endtime;
    const int count = end - t0;

    if (s_rawend < t0) {
      memset(paintbuffer, 0, count * sizeof(portable_samplepair_t));
    } else {
      const int stop = s_rawend < end ? s_rawend : end;
      int i = 0;
      // Raw samples are copied unscaled, so they must already carry the mix's 8 fraction bits.
      for (; i < stop - t0; i++) paintbuffer[i] = s_rawsamples[(t0 + i) & (MAX_RAW_SAMPLES - 1)];
      memset(paintbuffer + i, 0, (count - i) * sizeof(portable_samplepair_t));
    }

    for (channel_t& ch : s_channels) {
      const sfx_t* sfx = ch.pSfx;
      if (!sfx || (ch.iLeftVol <= 0 && ch.iRightVol <= 0)) continue;
      if (sfx->iSamples <= 0 || !sfx->pSoundData) continue;
      // A streamed sound needs a header in both the sound and the channel's own window; otherwise
      // the channel is skipped.
      const bool streamed = sfx->eCompression == SFXC_MP3 && sfx->pMP3StreamHeader &&
                            ch.MP3SlidingDecodeWindow.pMP3StreamHeader;
      if (sfx->eCompression != SFXC_PCM16 && !streamed) continue;
      const int vol = (ch.eEntChannel >= 3 && ch.eEntChannel <= 5) ? voice : effects;
      int t = t0;
      while (t < end) {
        // A loop takes its place from the clock, not from its start: 1000 samples painted from
        // 5000 to 6024 play once in full, then 24 more. The 64-bit offset keeps the subtraction
        // below from overflowing when iStartSample is START_SAMPLE.
        const int64_t offset = ch.bLoopSound ? t % sfx->iSamples
                                             : static_cast<int64_t>(t) - ch.iStartSample;
        int64_t n = end - t;
        if (n > sfx->iSamples - offset) n = sfx->iSamples - offset;
        if (offset >= 0 && n > 0) {
          if (streamed) {
            S_PaintChannelFromMP3(&ch, static_cast<int>(n), static_cast<int>(offset), t - t0, vol);
          } else {
            S_PaintPCM(paintbuffer + (t - t0), sfx->pSoundData + offset, static_cast<int>(n), vol,
                       ch.iLeftVol, ch.iRightVol);
          }
          t += static_cast<int>(n);
        } else if (offset < 0 && !ch.bLoopSound) {
          // A sound that starts later in this chunk.
          t = static_cast<int>(ch.iStartSample);
          continue;
        }
        // One pass paints all that a one-shot sound has in this chunk; a finished one gets here
        // with n at 0 or less.
        if (!ch.bLoopSound) break;
      }
    }

    S_TransferPaintBuffer(end);
    s_paintedtime = end;
  }
}
