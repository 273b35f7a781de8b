// The per-frame update: the sound time from the play position, channel starts and ends, the
// painting window, the raw-sample ring the films write into, and the lip-sync levels.
#include <cstring>

#include "sound/snd_music.h"

int s_soundtime;
int s_paintedtime;
int s_rawend;
portable_samplepair_t s_rawsamples[MAX_RAW_SAMPLES];
int next_amplitude;

namespace {

int buffers;
int oldsamplepos;

// The first raw frame the output had not played when it was silenced, or -1. The frames from
// it on wait in the ring and go on from the next mix's start, so a stream loses nothing.
int rawHeldFrom = -1;

// The output's sizes are all zero while no device is open, and nothing may be divided by them.
bool OutputOpen() { return dma.channels > 0 && dma.samples >= dma.channels && dma.speed > 0; }

// The frame the device is playing now, counted as S_GetSoundtime counts it, leaving the
// clock as it is.
int PlayingFrame() {
  const int samplepos = snd_output.GetDMAPos();
  const int wraps = buffers + (samplepos < oldsamplepos ? 1 : 0);
  return wraps * (dma.samples / dma.channels) + samplepos / dma.channels;
}

// Moves the held raw frames to begin at frame `at`.
void ResumeRawStream(int at) {
  int from = rawHeldFrom;
  rawHeldFrom = -1;
  if (s_rawend <= from || at <= from) return;
  // A writer that ran more than the ring ahead overwrote the oldest frames.
  if (s_rawend - from > MAX_RAW_SAMPLES) from = s_rawend - MAX_RAW_SAMPLES;
  static portable_samplepair_t held[MAX_RAW_SAMPLES];
  const int count = s_rawend - from;
  for (int i = 0; i < count; i++) held[i] = s_rawsamples[(from + i) & (MAX_RAW_SAMPLES - 1)];
  for (int i = 0; i < count; i++) s_rawsamples[(at + i) & (MAX_RAW_SAMPLES - 1)] = held[i];
  s_rawend = at + count;
}

}  // namespace

void S_ResetSoundTime() {
  s_soundtime = 0;
  s_paintedtime = 0;
  buffers = 0;
  oldsamplepos = 0;
  next_amplitude = 0;
  rawHeldFrom = -1;
}

void S_GetSoundtime() {
  const int fullsamples = dma.samples / dma.channels;
  const int samplepos = snd_output.GetDMAPos();
  if (samplepos < oldsamplepos) {
    buffers++;
    if (s_paintedtime > 0x40000000) {
      // Far from the 32-bit limit the clock starts again.
      buffers = 0;
      s_paintedtime = fullsamples;
      S_StopAllSounds();
    }
  }
  oldsamplepos = samplepos;
  s_soundtime = buffers * fullsamples + samplepos / dma.channels;
  if (dma.submission_chunk > 255) {
    s_paintedtime = s_soundtime + dma.submission_chunk;
  } else {
    s_paintedtime = static_cast<int>(s_soundtime + s_mixPreStep->value * dma.speed);
  }
}

bool S_ScanChannelStarts() {
  bool started = false;
  for (channel_t& ch : s_channels) {
    if (!ch.pSfx || ch.bLoopSound) continue;
    if (ch.iStartSample == START_SAMPLE) {
      ch.iStartSample = s_paintedtime;
      started = true;
    } else if (static_cast<int64_t>(s_paintedtime) >=
               static_cast<int64_t>(ch.iStartSample) + ch.pSfx->iSamples) {
      ch.pSfx = nullptr;
    }
  }
  return started;
}

void S_Update_() {
  if (!S_Running() || !OutputOpen()) return;
  S_GetSoundtime();
  const int painted = s_paintedtime;
  if (rawHeldFrom >= 0) ResumeRawStream(painted);
  S_ScanChannelStarts();

  const int chunk = dma.submission_chunk > 0 ? dma.submission_chunk : 1;
  int endtime = static_cast<int>(s_soundtime + s_mixahead->value * dma.speed);
  endtime = (endtime + chunk - 1) & -chunk;
  const int frames = dma.samples >> (dma.channels - 1);
  if (static_cast<unsigned>(endtime - s_soundtime) > static_cast<unsigned>(frames)) {
    endtime = s_soundtime + frames;
  }

  SNDDMA_BeginPainting();
  S_PaintChannels(endtime);
  SNDDMA_Submit();
  S_DoLipSynchs(painted);
}

void S_Update() {
  if (!S_Running()) return;
  if (s_show->integer == 2) {
    for (const channel_t& ch : s_channels) {
      if (ch.pSfx && (ch.iLeftVol || ch.iRightVol)) {
        Com_Printf("(%i) %3i %3i %s\n", ch.iEntNum, ch.iLeftVol, ch.iRightVol, ch.pSfx->sName);
      }
    }
  }
  S_UpdateBackgroundTrack();
  S_Update_();
}

void S_RawSamples(int samples, int rate, int width, int channels, const byte* data, float volume,
                  int bFirstOrOnlyUpdateThisFrame) {
  if (!S_Running() || samples <= 0 || !data || rate <= 0) return;
  if (s_rawend < s_soundtime) {
    Com_DPrintf("S_RawSamples: resetting minimum: %i < %i\n", s_rawend, s_soundtime);
    s_rawend = s_soundtime;
  }
  const float scale = static_cast<float>(rate) / dma.speed;
  const int v = S_VolumeFactor(volume);
  const bool replace = bFirstOrOnlyUpdateThisFrame != 0;
  auto put = [replace](int left, int right) {
    portable_samplepair_t& slot = s_rawsamples[s_rawend++ & (MAX_RAW_SAMPLES - 1)];
    if (replace) {
      slot.left = left;
      slot.right = right;
    } else {
      slot.left += left;
      slot.right += right;
    }
  };
  auto s16 = [data](int index) {
    int16_t s;
    memcpy(&s, data + 2 * index, 2);
    return static_cast<int>(LittleShort(s));
  };

  if (channels == 2 && width == 2 && scale == 1.0f) {
    for (int i = 0; i < samples; i++) put(v * s16(2 * i), v * s16(2 * i + 1));
  } else if ((channels == 1 || channels == 2) && (width == 1 || width == 2)) {
    const int entry = s_rawend;
    for (int i = 0;; i++) {
      const int src = static_cast<int>(i * scale);
      if (src >= samples || s_rawend - entry > MAX_RAW_SAMPLES) break;
      if (channels == 2 && width == 2) {
        put(v * s16(2 * src), v * s16(2 * src + 1));
      } else if (channels == 2) {
        const auto* bytes = reinterpret_cast<const signed char*>(data);
        put((v * 256) * bytes[2 * src], (v * 256) * bytes[2 * src + 1]);
      } else if (width == 2) {
        const int s = v * s16(src);
        put(s, s);
      } else {
        const int s = (v * 256) * (static_cast<int>(data[src]) - 128);
        put(s, s);
      }
    }
  }
  if (s_rawend > s_soundtime + MAX_RAW_SAMPLES) {
    Com_DPrintf("S_RawSamples: overflowed %i > %i\n", s_rawend, s_soundtime);
  }
}

portable_samplepair_t* S_GetRawSamplePointer() { return s_rawsamples; }

void S_EndRawStream() {
  s_rawend = 0;
  rawHeldFrom = -1;
}

void S_ClearSoundBuffer() {
  if (!S_Running() || !OutputOpen()) return;
  // Music and films keep what they had queued; only the output falls silent.
  if (rawHeldFrom < 0) {
    const int playing = PlayingFrame();
    if (s_rawend > playing) {
      rawHeldFrom = playing;
    } else {
      s_rawend = 0;
    }
  }
  SNDDMA_BeginPainting();
  if (dma.buffer) {
    memset(dma.buffer, dma.samplebits == 8 ? 0x80 : 0, dma.samples * dma.samplebits / 8);
  }
  SNDDMA_Submit();
}

void S_DoLipSynchs(int time) {
  memset(s_entityWavVol, 0, sizeof(s_entityWavVol));
  for (int i = 0; i < MAX_CHANNELS; i++) {
    const channel_t& ch = s_channels[i];
    if (!ch.pSfx || ch.bLoopSound || ch.eEntChannel < 3 || ch.eEntChannel > 5) continue;
    const int ent = ch.iEntNum;
    if (ent < 0 || ent >= MAX_SOUND_ENTITIES) continue;
    const sfx_t* sfx = ch.pSfx;
    int level;
    if (time == ch.iStartSample || next_amplitude < s_soundtime) {
      const int64_t d = static_cast<int64_t>(time) - ch.iStartSample;
      if (d < 0 || d >= sfx->iSamples) {
        level = 0;
      } else {
        int value = 0;
        const mp3Channel_t& window = ch.MP3SlidingDecodeWindow;
        const bool streamed = sfx->eCompression == SFXC_MP3 && window.pMP3StreamHeader;
        if ((sfx->eCompression == SFXC_PCM16 && sfx->pSoundData) || streamed) {
          int sum = 0;
          int n = 0;
          for (int64_t at = d; at < sfx->iSamples && n < 10; at += 100, n++) {
            int s = 0;
            if (!streamed) {
              s = sfx->pSoundData[at] >> 8;
            } else {
              // A silent voice's window is never filled: outside it the sample counts as 0.
              const int64_t pos = 2 * at - window.iMP3DecodedStart;
              if (pos >= 0 && pos < window.iMP3DecodedBytes - 1) {
                int16_t v;
                memcpy(&v, window.bufMP3Decoded + pos, 2);
                s = v >> 8;
              }
            }
            sum += s * s;
          }
          value = sum / n;
        }
        const float max = sfx->fMaxVol;
        if (value < max * s_lip_threshold_1->value) {
          level = -1;
        } else if (value < max * s_lip_threshold_2->value) {
          level = 1;
        } else if (value < max * s_lip_threshold_3->value) {
          level = 2;
        } else if (value < max * s_lip_threshold_4->value) {
          level = 3;
        } else {
          level = 4;
        }
        s_entityWavVol_back[ent] = level;
      }
    } else {
      level = s_entityWavVol_back[ent];
    }
    s_entityWavVol[ent] = level;
    if (s_show->integer == 3) {
      Com_Printf("(%i)%i %s vol = %i\n", ent, i, sfx->sName, level);
    }
  }
  if (next_amplitude < s_soundtime) next_amplitude = s_soundtime + 800;
}
