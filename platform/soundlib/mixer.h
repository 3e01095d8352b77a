// Private to platform/: the sound library's mix of its channels and streams,
// apart from the output device so that it can be measured on its own.
//
// Every sound is held decoded at the output's format (interleaved signed
// 16-bit samples, the output's channel count), so mixing is a sum: each
// playing channel is added at its gain into 32-bit sums, then each stream's
// block, and the sums are saturated to 16 bits. Nothing here allocates,
// locks or blocks; the owner changes the state only while the device's
// callback is held off (SDL's device lock), and frees a channel's samples
// after letting go of that lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/soundlib/soundlib.h"

namespace orvik::soundlib {

inline constexpr int kMaxMixChannels = 32;
inline constexpr int kMaxOutputChannels = 2;
// The mix is made in blocks of this many frames, whatever the device asks
// for at a time; it is also the device's buffer.
inline constexpr int kMixBlockFrames = 1024;

struct MixChannel {
  std::vector<std::int16_t> samples;  // interleaved, at the output's format
  std::size_t frames = 0;
  std::size_t position = 0;  // the next frame to mix
  bool loaded = false;
  bool playing = false;  // started and not yet ended or halted
  bool paused = false;
  bool loop = false;
  float gain = 1.0f;     // asked for
  float applied = 1.0f;  // reached at the end of the last buffer
};

struct MixStream {
  SoundStreamFillFn fill = nullptr;
  void* user = nullptr;
};

class Mixer {
 public:
  // Empties every channel (samples freed, gain full) and every stream.
  void Reset(int outputChannels);
  int OutputChannels() const { return outputChannels_; }
  MixChannel& Channel(int i) { return channels_[i]; }
  MixStream& Stream(int i) { return streams_[i]; }

  // Fills `frames` frames of `out`. A gain that changed since the last call
  // is ramped across these frames, so that the step does not click.
  void Mix(std::int16_t* out, int frames);

 private:
  // Adds `frames` frames of the channel into `sums`, frame `at` of a buffer
  // of `total` frames over which the gain goes from `from` to `to`.
  void AddChannel(MixChannel& ch, std::int32_t* sums, int frames, int at, int total, float from, float to) const;

  int outputChannels_ = kMaxOutputChannels;
  MixChannel channels_[kMaxMixChannels];
  MixStream streams_[kSoundStreamSlots];
  std::int32_t sums_[kMixBlockFrames * kMaxOutputChannels] = {};
  std::int16_t block_[kMixBlockFrames * kMaxOutputChannels] = {};
};

}  // namespace orvik::soundlib
