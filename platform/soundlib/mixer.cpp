#include "platform/soundlib/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace orvik::soundlib {
namespace {

constexpr std::int32_t kSampleMin = std::numeric_limits<std::int16_t>::min();
constexpr std::int32_t kSampleMax = std::numeric_limits<std::int16_t>::max();

// Rounded half away from zero: unlike lrintf, this the compiler turns into
// vector instructions.
inline std::int32_t Scaled(std::int16_t sample, float gain) {
  const float v = static_cast<float>(sample) * gain;
  return static_cast<std::int32_t>(v + (v < 0.0f ? -0.5f : 0.5f));
}

// The ramp, with the channel count known to the compiler so that the loop
// is vectorised.
template <int kOut>
void AddRamped(std::int32_t* dst, const std::int16_t* src, int frames, float from, float step, int first) {
  for (int f = 0; f < frames; ++f) {
    const float g = from + step * static_cast<float>(first + f);
    for (int c = 0; c < kOut; ++c) dst[f * kOut + c] += Scaled(src[f * kOut + c], g);
  }
}

}  // namespace

void Mixer::Reset(int outputChannels) {
  outputChannels_ = std::clamp(outputChannels, 1, kMaxOutputChannels);
  for (MixChannel& ch : channels_) ch = MixChannel{};
  for (MixStream& s : streams_) s = MixStream{};
}

void Mixer::AddChannel(MixChannel& ch, std::int32_t* sums, int frames, int at, int total, float from,
                       float to) const {
  const int oc = outputChannels_;
  int done = 0;
  while (done < frames && ch.playing) {
    if (ch.position >= ch.frames) {
      // The end: a loop goes on from its first frame in the same buffer.
      if (!ch.loop || ch.frames == 0) {
        ch.playing = false;
        break;
      }
      ch.position = 0;
    }
    const int take = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(frames - done),
                                                             ch.frames - ch.position));
    const std::int16_t* src = ch.samples.data() + ch.position * static_cast<std::size_t>(oc);
    std::int32_t* dst = sums + static_cast<std::size_t>(done) * oc;
    const int n = take * oc;
    if (from == to) {
      if (to == 1.0f) {
        for (int i = 0; i < n; ++i) dst[i] += src[i];
      } else if (to != 0.0f) {
        for (int i = 0; i < n; ++i) dst[i] += Scaled(src[i], to);
      }
    } else {
      // Linear in the buffer's frames, reaching `to` on its last frame.
      const float step = (to - from) / static_cast<float>(total);
      const int first = at + done + 1;
      if (oc == 1)
        AddRamped<1>(dst, src, take, from, step, first);
      else
        AddRamped<kMaxOutputChannels>(dst, src, take, from, step, first);
    }
    ch.position += static_cast<std::size_t>(take);
    done += take;
    // A sound played once ends with the buffer that took its last frame.
    if (ch.position >= ch.frames && !ch.loop) ch.playing = false;
  }
}

void Mixer::Mix(std::int16_t* out, int frames) {
  if (!out || frames <= 0) return;
  const int oc = outputChannels_;
  float from[kMaxMixChannels];
  for (int c = 0; c < kMaxMixChannels; ++c) from[c] = channels_[c].applied;
  for (int at = 0; at < frames; at += kMixBlockFrames) {
    const int n = std::min(kMixBlockFrames, frames - at);
    const std::size_t samples = static_cast<std::size_t>(n) * oc;
    std::fill_n(sums_, samples, 0);
    for (int c = 0; c < kMaxMixChannels; ++c) {
      MixChannel& ch = channels_[c];
      if (ch.playing && !ch.paused) AddChannel(ch, sums_, n, at, frames, from[c], ch.gain);
    }
    for (MixStream& s : streams_) {
      if (!s.fill) continue;
      std::memset(block_, 0, samples * sizeof block_[0]);
      s.fill(s.user, block_, n);
      for (std::size_t i = 0; i < samples; ++i) sums_[i] += block_[i];
    }
    std::int16_t* dst = out + static_cast<std::size_t>(at) * oc;
    for (std::size_t i = 0; i < samples; ++i)
      dst[i] = static_cast<std::int16_t>(std::clamp(sums_[i], kSampleMin, kSampleMax));
  }
  for (MixChannel& ch : channels_) ch.applied = ch.gain;
}

}  // namespace orvik::soundlib
