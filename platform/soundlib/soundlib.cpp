// libORVIK.so: the sound output library. Nine (or more) mixing channels over
// SDL2_mixer; each channel holds at most one decoded sound and has its own
// gain, applied by a per-channel effect so that volume steps are exact
// (SDL_mixer's own volume has only 128 levels, too coarse for quiet fades).
#include "platform/soundlib/soundlib.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace {

constexpr int kMaxChannels = 32;
constexpr int kChunkFrames = 1024;

struct Channel {
  Mix_Chunk* chunk = nullptr;
  std::atomic<float> gain{1.0f};  // written by callers, read by the mixer
  float applied = 1.0f;           // the gain the mixer last used (mixer thread only)
};

std::mutex g_mutex;
bool g_open = false;
bool g_sdlAudio = false;
int g_channels = 0;
int g_rate = 0;
int g_outputChannels = 0;
Channel g_channel[kMaxChannels];

bool Valid(int channel) { return g_open && channel >= 0 && channel < g_channels; }

float GainFromHundredthsDb(int h) {
  if (h <= -5000) return 0.0f;
  if (h >= 0) return 1.0f;
  return static_cast<float>(std::pow(10.0, h / 2000.0));
}

// Scales one mixing buffer of signed 16-bit samples, ramping from the last
// gain to the new one across the buffer so that a step does not click.
void GainEffect(int channel, void* stream, int len, void* user) {
  (void)channel;
  auto* ch = static_cast<Channel*>(user);
  float target = ch->gain.load(std::memory_order_relaxed);
  float from = ch->applied;
  ch->applied = target;
  if (from == 1.0f && target == 1.0f) return;
  auto* s = static_cast<std::int16_t*>(stream);
  if (from == 0.0f && target == 0.0f) {
    std::memset(s, 0, static_cast<std::size_t>(len));
    return;
  }
  int n = len / 2;
  if (n <= 0) return;
  float delta = (target - from) / static_cast<float>(n);
  float g = from;
  for (int i = 0; i < n; ++i) {
    g += delta;
    float v = static_cast<float>(s[i]) * g;
    s[i] = static_cast<std::int16_t>(std::lrint(std::clamp(v, -32768.0f, 32767.0f)));
  }
}

// SDL's audio with the mixer's device on it; false, with nothing left open,
// when either cannot start.
bool OpenOutput(int rate, int outputChannels) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  // No format change allowed: the gain effect works on signed 16-bit samples.
  if (Mix_OpenAudioDevice(rate, AUDIO_S16SYS, outputChannels, kChunkFrames, nullptr, 0) != 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  return true;
}

void FreeChannel(int channel) {
  Channel& ch = g_channel[channel];
  if (!ch.chunk) return;
  Mix_HaltChannel(channel);
  Mix_FreeChunk(ch.chunk);
  ch.chunk = nullptr;
}

extern "C" int SoundInit(void* window, int rate, int bits, int outputChannels, int mixChannels, int mode) {
  (void)window;
  (void)mode;  // the mixer has no hardware buffers to choose between
  std::lock_guard lock(g_mutex);
  if (g_open) return 1;
  if (bits != 16 || rate <= 0 || outputChannels < 1 || outputChannels > 2 || mixChannels < 1 ||
      mixChannels > kMaxChannels)
    return 0;
  int ready = orvik::kSoundInitReady;
  if (!OpenOutput(rate, outputChannels)) {
    // No output device (no card, no sound server, a driver that cannot
    // start): SDL's dummy driver takes the mix at a device's pace, so every
    // channel call works as with sound and the game plays on, silent.
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    const bool opened = OpenOutput(rate, outputChannels);
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    if (!opened) return 0;
    ready = orvik::kSoundInitSilent;
  }
  g_sdlAudio = true;
  Mix_AllocateChannels(mixChannels);
  g_channels = mixChannels;
  g_rate = rate;
  g_outputChannels = outputChannels;
  for (int i = 0; i < kMaxChannels; ++i) {
    g_channel[i].chunk = nullptr;
    g_channel[i].gain.store(1.0f);
    g_channel[i].applied = 1.0f;
  }
  g_open = true;
  return ready;
}

extern "C" int SoundShutdown(void) {
  std::lock_guard lock(g_mutex);
  if (!g_open) return 1;
  for (int i = 0; i < g_channels; ++i) FreeChannel(i);
  Mix_CloseAudio();
  if (g_sdlAudio) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  g_sdlAudio = false;
  g_open = false;
  g_channels = 0;
  return 1;
}

extern "C" int SoundLoad(int channel, const char* path, const void* image, int fileArg) {
  std::lock_guard lock(g_mutex);
  if (!Valid(channel)) return 0;
  FreeChannel(channel);
  Mix_Chunk* chunk = nullptr;
  if (fileArg != 0) {
    if (!path) return 0;
    chunk = Mix_LoadWAV(path);
  } else {
    if (!image) return 0;
    const auto* b = static_cast<const unsigned char*>(image);
    if (std::memcmp(b, "RIFF", 4) != 0) return 0;
    std::uint32_t riff = static_cast<std::uint32_t>(b[4]) | static_cast<std::uint32_t>(b[5]) << 8 |
                         static_cast<std::uint32_t>(b[6]) << 16 | static_cast<std::uint32_t>(b[7]) << 24;
    if (riff < 4 || riff > 0x7FFFFFF0u) return 0;
    SDL_RWops* rw = SDL_RWFromConstMem(image, static_cast<int>(riff + 8));
    if (!rw) return 0;
    chunk = Mix_LoadWAV_RW(rw, 1);
  }
  if (!chunk) return 0;
  g_channel[channel].chunk = chunk;
  return 1;
}

extern "C" int SoundUnload(int channel) {
  std::lock_guard lock(g_mutex);
  if (!Valid(channel)) return 0;
  FreeChannel(channel);
  return 1;
}

extern "C" int SoundPlay(int channel, int loop, int startArg) {
  (void)startArg;
  std::lock_guard lock(g_mutex);
  if (!Valid(channel) || !g_channel[channel].chunk) return 0;
  // Halting clears the channel's effects, so restart from a halted channel and
  // register the gain before the first buffer is mixed.
  Mix_HaltChannel(channel);
  Channel& ch = g_channel[channel];
  ch.applied = ch.gain.load();
  if (!Mix_RegisterEffect(channel, GainEffect, nullptr, &ch)) return 0;
  if (Mix_PlayChannel(channel, ch.chunk, loop ? -1 : 0) < 0) {
    Mix_UnregisterEffect(channel, GainEffect);
    return 0;
  }
  return 1;
}

extern "C" int SoundPause(int channel) {
  std::lock_guard lock(g_mutex);
  if (!Valid(channel)) return 0;
  if (Mix_Playing(channel)) Mix_Pause(channel);
  return 1;
}

extern "C" int SoundHalt(int channel) {
  std::lock_guard lock(g_mutex);
  if (!Valid(channel)) return 0;
  Mix_HaltChannel(channel);
  return 1;
}

extern "C" int SoundSetVolume(int channel, int hundredthsDb) {
  std::lock_guard lock(g_mutex);
  if (!Valid(channel)) return 0;
  // The gain is kept even for an empty channel, for the next sound loaded.
  g_channel[channel].gain.store(GainFromHundredthsDb(hundredthsDb));
  return g_channel[channel].chunk ? 1 : 0;
}

extern "C" int SoundIsPlaying(int channel) {
  std::lock_guard lock(g_mutex);
  if (!Valid(channel) || !g_channel[channel].chunk) return 0;
  return Mix_Playing(channel) && !Mix_Paused(channel) ? 1 : 0;
}

extern "C" int SoundGetLength(int channel) {
  std::lock_guard lock(g_mutex);
  if (!Valid(channel) || !g_channel[channel].chunk) return 0;
  double frameBytes = 2.0 * g_outputChannels;
  double ms = g_channel[channel].chunk->alen / frameBytes * 1000.0 / g_rate;
  return static_cast<int>(ms);
}

extern "C" int SoundIsActive(int channel) {
  std::lock_guard lock(g_mutex);
  return Valid(channel) && g_channel[channel].chunk ? 1 : 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int ORVK_GetFunction(void** table) {
  using namespace orvik;
  if (!table) return 0;
  for (int i = 0; i < kSoundLibrarySlots; ++i) table[i] = nullptr;
  table[kSlotInit] = reinterpret_cast<void*>(&SoundInit);
  table[kSlotShutdown] = reinterpret_cast<void*>(&SoundShutdown);
  table[kSlotLoad] = reinterpret_cast<void*>(&SoundLoad);
  table[kSlotUnload] = reinterpret_cast<void*>(&SoundUnload);
  table[kSlotPlay] = reinterpret_cast<void*>(&SoundPlay);
  table[kSlotPause] = reinterpret_cast<void*>(&SoundPause);
  table[kSlotHalt] = reinterpret_cast<void*>(&SoundHalt);
  table[kSlotSetVolume] = reinterpret_cast<void*>(&SoundSetVolume);
  table[kSlotIsPlaying] = reinterpret_cast<void*>(&SoundIsPlaying);
  table[kSlotGetLength] = reinterpret_cast<void*>(&SoundGetLength);
  table[kSlotIsActive] = reinterpret_cast<void*>(&SoundIsActive);
  // Slot 21 (emphasis) stays null: the mixer has no such mode, and callers
  // skip a null slot.
  return 1;
}
