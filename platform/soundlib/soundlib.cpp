// libORVIK.so: the sound output library. Nine (or more) mixing channels and
// the streams of the movie sound, mixed by our own mixer (mixer.h) in the
// callback of one SDL audio device. Each channel holds at most one sound,
// decoded and converted to the device's format when it is loaded, and has a
// gain of its own with fine steps for quiet fades.
//
// The exported calls are serialised by one mutex; whatever the callback
// reads is changed under SDL's device lock, the only lock the callback
// holds. Samples are allocated and freed outside that lock.
#include "platform/soundlib/soundlib.h"

#include <SDL.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "platform/soundlib/mixer.h"

namespace {

using orvik::soundlib::kMaxMixChannels;
using orvik::soundlib::kMaxOutputChannels;
using orvik::soundlib::kMixBlockFrames;
using orvik::soundlib::MixChannel;
using orvik::soundlib::Mixer;

constexpr int kSilentHundredthsDb = -5000;
constexpr double kHundredthsDbPerDecade = 2000.0;  // 20 dB per tenfold amplitude
constexpr std::uint32_t kMaxRiffSize = 0x7FFFFFF0u;
constexpr int kSampleBytes = 2;  // the device's signed 16-bit samples

std::mutex g_mutex;  // serialises the exported calls
SDL_AudioDeviceID g_device = 0;
int g_channels = 0;
int g_rate = 0;
int g_outputChannels = 0;
Mixer g_mixer;

// Holds the device's callback off while the mixer's state changes.
class DeviceLock {
 public:
  DeviceLock() { SDL_LockAudioDevice(g_device); }
  ~DeviceLock() { SDL_UnlockAudioDevice(g_device); }
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;
};

bool Valid(int channel) { return g_device != 0 && channel >= 0 && channel < g_channels; }

float GainFromHundredthsDb(int h) {
  if (h <= kSilentHundredthsDb) return 0.0f;
  if (h >= 0) return 1.0f;
  return static_cast<float>(std::pow(10.0, h / kHundredthsDbPerDecade));
}

void Callback(void* user, Uint8* stream, int len) {
  (void)user;
  const int frameBytes = kSampleBytes * g_mixer.OutputChannels();
  const int frames = len / frameBytes;
  const int mixed = frames * frameBytes;
  g_mixer.Mix(reinterpret_cast<std::int16_t*>(stream), frames);
  // SDL asks for whole frames; anything else is left silent, not stale.
  if (len > mixed) std::memset(stream + mixed, 0, static_cast<std::size_t>(len - mixed));
}

// SDL's audio with our device on it (still paused); 0, with nothing left
// open, when either cannot start.
SDL_AudioDeviceID OpenOutput(int rate, int outputChannels) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
  SDL_AudioSpec want{};
  want.freq = rate;
  want.format = AUDIO_S16SYS;
  want.channels = static_cast<Uint8>(outputChannels);
  want.samples = kMixBlockFrames;
  want.callback = &Callback;
  SDL_AudioSpec have{};
  // No change allowed: SDL converts to whatever the hardware takes, and
  // the mixer always sees exactly the format asked for.
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device == 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return device;
}

struct WaveFree {
  void operator()(Uint8* p) const { SDL_FreeWAV(p); }
};

// Reads a WAVE (closing `rw`) and converts it to the device's format; false
// when it is not a WAVE that SDL can read. SDL decodes PCM of 8 to 32 bits,
// float, ADPCM and the a-law and mu-law codes; a file cut short is read up
// to its last whole block.
bool DecodeWave(SDL_RWops* rw, std::vector<std::int16_t>* out, std::size_t* frames) {
  if (!rw) return false;
  SDL_AudioSpec wave{};
  Uint8* raw = nullptr;
  Uint32 rawBytes = 0;
  if (!SDL_LoadWAV_RW(rw, 1, &wave, &raw, &rawBytes)) return false;
  std::unique_ptr<Uint8, WaveFree> held(raw);
  const int sampleBytes = SDL_AUDIO_BITSIZE(wave.format) / 8;
  if ((!raw && rawBytes > 0) || wave.freq <= 0 || wave.channels < 1 || sampleBytes < 1) return false;
  const std::size_t inFrame = static_cast<std::size_t>(sampleBytes) * wave.channels;
  const std::size_t inBytes = rawBytes - rawBytes % inFrame;
  if (inBytes > static_cast<std::size_t>(INT_MAX)) return false;

  SDL_AudioCVT cvt{};
  const int needed = SDL_BuildAudioCVT(&cvt, wave.format, wave.channels, wave.freq, AUDIO_S16SYS,
                                       static_cast<Uint8>(g_outputChannels), g_rate);
  if (needed < 0) return false;
  std::size_t outBytes = inBytes;
  if (needed == 0) {
    out->resize(inBytes / kSampleBytes);
    if (inBytes > 0) std::memcpy(out->data(), raw, inBytes);
  } else {
    if (cvt.len_mult < 1 || inBytes > static_cast<std::size_t>(INT_MAX / cvt.len_mult)) return false;
    const std::size_t room = inBytes * static_cast<std::size_t>(cvt.len_mult);
    // Converted in place, in a buffer of the length SDL asks for.
    out->resize((room + kSampleBytes - 1) / kSampleBytes);
    if (inBytes > 0) {
      std::memcpy(out->data(), raw, inBytes);
      cvt.buf = reinterpret_cast<Uint8*>(out->data());
      cvt.len = static_cast<int>(inBytes);
      if (SDL_ConvertAudio(&cvt) != 0 || cvt.len_cvt < 0 || static_cast<std::size_t>(cvt.len_cvt) > room) return false;
      outBytes = static_cast<std::size_t>(cvt.len_cvt);
    } else {
      outBytes = 0;
    }
  }
  const std::size_t outFrame = static_cast<std::size_t>(kSampleBytes) * g_outputChannels;
  *frames = outBytes / outFrame;
  out->resize(*frames * g_outputChannels);
  out->shrink_to_fit();
  return true;
}

void FreeChannel(int channel) {
  std::vector<std::int16_t> old;
  {
    DeviceLock lock;
    MixChannel& ch = g_mixer.Channel(channel);
    old.swap(ch.samples);
    ch.frames = 0;
    ch.position = 0;
    ch.loaded = false;
    ch.playing = false;
    ch.paused = false;
  }
  // `old` is freed here, with the callback free to run.
}

extern "C" int SoundInit(void* window, int rate, int bits, int outputChannels, int mixChannels, int mode) {
  (void)window;
  (void)mode;  // the mixer has no hardware buffers to choose between
  std::lock_guard lock(g_mutex);
  if (g_device != 0) return 1;
  if (bits != 16 || rate <= 0 || outputChannels < 1 || outputChannels > kMaxOutputChannels || mixChannels < 1 ||
      mixChannels > kMaxMixChannels)
    return 0;
  // Before the device exists, so the callback starts on an empty mix.
  g_mixer.Reset(outputChannels);
  int ready = orvik::kSoundInitReady;
  SDL_AudioDeviceID device = OpenOutput(rate, outputChannels);
  if (device == 0) {
    // No output device (no card, no sound server, a driver that cannot
    // start): SDL's dummy driver takes the mix at a device's pace, so every
    // channel call works as with sound and the game plays on, silent.
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    device = OpenOutput(rate, outputChannels);
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    if (device == 0) return 0;
    ready = orvik::kSoundInitSilent;
  }
  g_device = device;
  g_channels = mixChannels;
  g_rate = rate;
  g_outputChannels = outputChannels;
  SDL_PauseAudioDevice(g_device, 0);
  return ready;
}

extern "C" int SoundShutdown(void) {
  std::lock_guard lock(g_mutex);
  if (g_device == 0) return 1;
  // Closing waits for the callback to finish; none runs after it.
  SDL_CloseAudioDevice(g_device);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  g_device = 0;
  g_channels = 0;
  g_mixer.Reset(g_outputChannels);
  return 1;
}

extern "C" int SoundLoad(int channel, const char* path, const void* image, int fileArg) {
  std::lock_guard lock(g_mutex);
  if (!Valid(channel)) return 0;
  FreeChannel(channel);
  SDL_RWops* rw = nullptr;
  if (fileArg != 0) {
    if (!path) return 0;
    rw = SDL_RWFromFile(path, "rb");
  } else {
    if (!image) return 0;
    const auto* b = static_cast<const unsigned char*>(image);
    if (std::memcmp(b, "RIFF", 4) != 0) return 0;
    std::uint32_t riff = static_cast<std::uint32_t>(b[4]) | static_cast<std::uint32_t>(b[5]) << 8 |
                         static_cast<std::uint32_t>(b[6]) << 16 | static_cast<std::uint32_t>(b[7]) << 24;
    if (riff < 4 || riff > kMaxRiffSize) return 0;
    rw = SDL_RWFromConstMem(image, static_cast<int>(riff + 8));
  }
  std::vector<std::int16_t> samples;
  std::size_t frames = 0;
  try {
    if (!DecodeWave(rw, &samples, &frames)) return 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
  DeviceLock device;
  MixChannel& ch = g_mixer.Channel(channel);
  ch.samples.swap(samples);
  ch.frames = frames;
  ch.position = 0;
  ch.loaded = true;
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
  if (!Valid(channel)) return 0;
  DeviceLock device;
  MixChannel& ch = g_mixer.Channel(channel);
  if (!ch.loaded) return 0;
  ch.position = 0;
  ch.loop = loop != 0;
  ch.paused = false;
  ch.playing = true;
  // A new start begins at the channel's gain, not ramped from the last.
  ch.applied = ch.gain;
  return 1;
}

extern "C" int SoundPause(int channel) {
  std::lock_guard lock(g_mutex);
  if (!Valid(channel)) return 0;
  DeviceLock device;
  MixChannel& ch = g_mixer.Channel(channel);
  if (ch.playing) ch.paused = true;
  return 1;
}

extern "C" int SoundHalt(int channel) {
  std::lock_guard lock(g_mutex);
  if (!Valid(channel)) return 0;
  DeviceLock device;
  MixChannel& ch = g_mixer.Channel(channel);
  ch.playing = false;
  ch.paused = false;
  return 1;
}

extern "C" int SoundSetVolume(int channel, int hundredthsDb) {
  std::lock_guard lock(g_mutex);
  if (!Valid(channel)) return 0;
  DeviceLock device;
  MixChannel& ch = g_mixer.Channel(channel);
  // The gain is kept even for an empty channel, for the next sound loaded.
  ch.gain = GainFromHundredthsDb(hundredthsDb);
  return ch.loaded ? 1 : 0;
}

extern "C" int SoundIsPlaying(int channel) {
  std::lock_guard lock(g_mutex);
  if (!Valid(channel)) return 0;
  DeviceLock device;
  const MixChannel& ch = g_mixer.Channel(channel);
  return ch.loaded && ch.playing && !ch.paused ? 1 : 0;
}

extern "C" int SoundGetLength(int channel) {
  std::lock_guard lock(g_mutex);
  if (!Valid(channel)) return 0;
  // The samples change only under g_mutex: no device lock is needed to read.
  const MixChannel& ch = g_mixer.Channel(channel);
  if (!ch.loaded) return 0;
  return static_cast<int>(static_cast<std::int64_t>(ch.frames) * 1000 / g_rate);
}

extern "C" int SoundIsActive(int channel) {
  std::lock_guard lock(g_mutex);
  return Valid(channel) && g_mixer.Channel(channel).loaded ? 1 : 0;
}

bool ValidStream(int slot) { return g_device != 0 && slot >= 0 && slot < orvik::kSoundStreamSlots; }

extern "C" int StreamFormat(int* rate, int* channels) {
  std::lock_guard lock(g_mutex);
  if (g_device == 0) return 0;
  if (rate) *rate = g_rate;
  if (channels) *channels = g_outputChannels;
  return 1;
}

extern "C" int StreamAttach(int slot, orvik::SoundStreamFillFn fill, void* user) {
  std::lock_guard lock(g_mutex);
  if (!ValidStream(slot) || !fill) return 0;
  DeviceLock device;
  g_mixer.Stream(slot) = {fill, user};
  return 1;
}

extern "C" int StreamDetach(int slot) {
  std::lock_guard lock(g_mutex);
  if (!ValidStream(slot)) return 0;
  // The callback runs under the device lock: once it is ours, no call of
  // the stream is under way, and the next buffer no longer sees it.
  DeviceLock device;
  g_mixer.Stream(slot) = {};
  return 1;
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

extern "C" __attribute__((visibility("default"))) int ORVK_GetStreamFunctions(orvik::SoundStreamFunctions* table) {
  if (!table) return 0;
  table->format = &StreamFormat;
  table->attach = &StreamAttach;
  table->detach = &StreamDetach;
  return 1;
}
