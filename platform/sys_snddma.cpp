// Audio output over SDL2: the looping 16-bit stereo buffer the mixer writes into, and the
// device callback that plays it and publishes how far it has got.
#include <SDL.h>

#include <cstdlib>

#include "core/core.h"
#include "platform/platform.h"

dmaInfo_t dma;

namespace {

constexpr int kFrameBytes = 4;        // one left and one right 16-bit sample
constexpr int kCallbackFrames = 512;  // the mixer paints 0.05 s ahead of the read cursor

bool audioStarted;
SDL_AudioDeviceID device;
byte* buffer;
int bufferFrames;
std::atomic<int> playFrame;  // written by the device's thread, read by the engine thread

// Runs on the audio device's thread: it touches nothing but the buffer and the position.
void SDLCALL AudioCallback(void*, Uint8* stream, int len) {
  SNDDMA_PullFrames(buffer, bufferFrames, playFrame, stream, len);
}

// Releases what the failed start opened; the caller has said why.
bool Fail() {
  SNDDMA_Shutdown();
  return false;
}

}  // namespace

int SNDDMA_RateForKhz(int khz) {
  switch (khz) {
    case 44:
      return 44100;
    case 11:
      return 11025;
    default:
      return 22050;
  }
}

int SNDDMA_BufferBytes(int mixingFrequency) {
  int quotient = mixingFrequency / 11025;
  if (quotient < 1) {
    return 0;
  }
  // The mixer masks positions with the buffer's size, so the size must be a power of two.
  int pow2 = 1;
  while (pow2 * 2 <= quotient) {
    pow2 *= 2;
  }
  return pow2 * 32768;
}

void SNDDMA_PullFrames(const byte* source, int frames, std::atomic<int>& position, byte* stream,
                       int len) {
  if (!source || frames <= 0) {
    // No buffer to play from: the device hears silence.
    memset(stream, 0, len);
    return;
  }
  int want = len / kFrameBytes;
  int pos = position.load(std::memory_order_relaxed) & (frames - 1);
  int done = 0;
  while (done < want) {
    int run = frames - pos < want - done ? frames - pos : want - done;
    memcpy(stream + done * kFrameBytes, source + pos * kFrameBytes, run * kFrameBytes);
    done += run;
    pos = (pos + run) & (frames - 1);
  }
  memset(stream + want * kFrameBytes, 0, len - want * kFrameBytes);
  position.store(pos, std::memory_order_relaxed);
}

bool SNDDMA_Init() {
  // A second start would lose the open device, which goes on playing from the freed buffer.
  if (device || audioStarted) SNDDMA_Shutdown();
  int speed = SNDDMA_RateForKhz(Cvar_VariableIntegerValue("s_khz"));

  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    Com_Printf("ERROR: Can't start SDL audio: %s\n", Sys_FailureReason(SDL_GetError()));
    return Fail();
  }
  audioStarted = true;

  // No changes are allowed, so SDL converts and the mixing frequency is the one asked for.
  SDL_AudioSpec want{};
  SDL_AudioSpec have{};
  want.freq = speed;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = kCallbackFrames;
  want.callback = AudioCallback;
  device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!device) {
    Com_Printf("Can't allocate audio: %s\n", Sys_FailureReason(SDL_GetError()));
    return Fail();
  }
  int mixingFrequency = have.freq;

  int bytes = SNDDMA_BufferBytes(mixingFrequency);
  if (bytes == 0) {
    Com_Printf("ERROR: mixing frequency %d Hz is below 11025 Hz\n", mixingFrequency);
    return Fail();
  }
  buffer = static_cast<byte*>(calloc(bytes, 1));
  if (!buffer) {
    Com_Printf("Can't allocate AHI dma buffer\n");
    return Fail();
  }
  bufferFrames = bytes / kFrameBytes;
  playFrame.store(0, std::memory_order_relaxed);

  dma.channels = 2;
  dma.samples = bytes / 2;
  dma.submission_chunk = 1;
  dma.samplebits = 16;
  dma.speed = speed;
  dma.buffer = buffer;

  Com_Printf("Using AHI mode \"%s\" for audio output\n", SDL_GetCurrentAudioDriver());
  Com_Printf("Channels: %d bits: %d frequency: %d\n", 2, 16, mixingFrequency);
  SDL_PauseAudioDevice(device, 0);
  return true;
}

int SNDDMA_GetDMAPos() {
  if (!device) {
    return 0;
  }
  return playFrame.load(std::memory_order_relaxed) * dma.channels;
}

void SNDDMA_Shutdown() {
  if (device) {
    // Closing waits for a callback in progress, so the buffer can go after it.
    SDL_CloseAudioDevice(device);
    device = 0;
  }
  free(buffer);
  buffer = nullptr;
  bufferFrames = 0;
  playFrame.store(0, std::memory_order_relaxed);
  if (audioStarted) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audioStarted = false;
  }
  dma = dmaInfo_t{};
}

void SNDDMA_BeginPainting() {}

void SNDDMA_Submit() {}
