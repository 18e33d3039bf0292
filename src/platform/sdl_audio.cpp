#include "platform/sdl_audio.h"

#include <SDL.h>

#include <atomic>
#include <cstring>

#include "machine/cpc.h"
#include "sound/audio.h"

namespace {

constexpr Uint32 kBufferBytes = kAudioBufferSamples;  // one byte per sample
constexpr Uint32 kQueuedBytes = kAudioBufferCount * kBufferBytes;
// SDL tells no buffer's end: the queue is looked at more often than a buffer lasts (11.6 ms).
constexpr Uint32 kPollMilliseconds = 2;
constexpr Uint8 kSilence = 128;

SDL_AudioDeviceID device = 0;
SDL_Thread* audioThread = nullptr;
std::atomic<int> stopRequested{1};
Cpc* playedMachine = nullptr;  // while the device is open

// Tops the queue up to twelve buffers, each refilled from the machine's generators as it is
// needed.
int runAudioThread(void* machine) {
  Cpc& c = *static_cast<Cpc*>(machine);
  SDL_SetThreadPriority(SDL_THREAD_PRIORITY_TIME_CRITICAL);
  uint8_t samples[kAudioBufferSamples];
  while (!stopRequested.load(std::memory_order_acquire)) {
    while (SDL_GetQueuedAudioSize(device) + kBufferBytes <= kQueuedBytes &&
           !stopRequested.load(std::memory_order_acquire)) {
      refillAudioBuffer(c, samples);
      SDL_QueueAudio(device, samples, kBufferBytes);
    }
    SDL_Delay(kPollMilliseconds);
  }
  return 0;
}

}  // namespace

int openSdlAudio(Cpc& c) {
  closeSdlAudio();
  if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
  SDL_AudioSpec wanted = {};
  wanted.freq = kAudioRate;
  wanted.format = AUDIO_U8;
  wanted.channels = 1;
  wanted.samples = kAudioBufferSamples;
  SDL_AudioSpec obtained;
  device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  if (!device) return 0;
  uint8_t silence[kAudioBufferSamples];
  std::memset(silence, kSilence, sizeof silence);
  for (int i = 0; i < kAudioBufferCount; ++i) SDL_QueueAudio(device, silence, kBufferBytes);
  stopRequested.store(0, std::memory_order_release);
  audioThread = SDL_CreateThread(runAudioThread, "audio", &c);
  if (!audioThread) {
    closeSdlAudio();
    return 0;
  }
  playedMachine = &c;
  SDL_PauseAudioDevice(device, 0);
  return 1;
}

void closeSdlAudio() {
  stopRequested.store(1, std::memory_order_release);
  if (audioThread) SDL_WaitThread(audioThread, nullptr);
  audioThread = nullptr;
  if (device) {
    SDL_ClearQueuedAudio(device);
    SDL_CloseAudioDevice(device);
  }
  device = 0;
  playedMachine = nullptr;
}

Cpc* sdlAudioMachine() { return playedMachine; }
