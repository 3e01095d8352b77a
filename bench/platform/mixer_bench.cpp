// Speed of the sound library's mix: one 1024-frame buffer (23 ms of sound at
// 44100 Hz) of nine looping channels, the engine's number, at full gain, at
// a lower gain and with every gain ramping, and with a movie stream beside.
// The mix runs on SDL's audio thread under the device lock, which every
// channel call from the engine waits for, so it should take a sliver of the
// buffer's time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/support/figures.h"
#include "platform/soundlib/mixer.h"

namespace orvik {
namespace {

using soundlib::kMixBlockFrames;
using soundlib::Mixer;

constexpr int kChannels = 9;
constexpr int kOutputChannels = 2;
constexpr int kSoundFrames = 44100;

enum GainCase { kUnity, kScaled, kRamp };

void FillStream(void*, std::int16_t* out, int frames) {
  for (int i = 0; i < frames * kOutputChannels; ++i) out[i] = static_cast<std::int16_t>(i & 0x3FF);
}

void BM_MixNineChannels(benchmark::State& state) {
  const auto gains = static_cast<GainCase>(state.range(0));
  const bool stream = state.range(1) != 0;
  static Mixer mixer;  // about 12 KiB of buffers: kept off the stack
  mixer.Reset(kOutputChannels);
  for (int c = 0; c < kChannels; ++c) {
    soundlib::MixChannel& ch = mixer.Channel(c);
    ch.samples.resize(static_cast<std::size_t>(kSoundFrames) * kOutputChannels);
    for (std::size_t i = 0; i < ch.samples.size(); ++i)
      ch.samples[i] = static_cast<std::int16_t>(std::lround(3000 * std::sin(0.001 * (c + 1) * static_cast<double>(i))));
    ch.frames = kSoundFrames;
    ch.loaded = ch.playing = ch.loop = true;
    ch.gain = ch.applied = gains == kUnity ? 1.0f : 0.5f;
  }
  if (stream) mixer.Stream(0) = {&FillStream, nullptr};
  std::vector<std::int16_t> out(static_cast<std::size_t>(kMixBlockFrames) * kOutputChannels);
  bool up = false;
  for (auto _ : state) {
    if (gains == kRamp) {
      up = !up;
      for (int c = 0; c < kChannels; ++c) mixer.Channel(c).gain = up ? 0.9f : 0.3f;
    }
    mixer.Mix(out.data(), kMixBlockFrames);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kMixBlockFrames * kChannels);
  mixer.Reset(kOutputChannels);
}
BENCHMARK(BM_MixNineChannels)
    ->ArgNames({"gain", "stream"})
    ->Args({kUnity, 0})
    ->Args({kScaled, 0})
    ->Args({kRamp, 0})
    ->Args({kRamp, 1})
    ->Unit(benchmark::kMicrosecond);

const bool kFigures = [] {
  // 1 % of the buffer's 23.2 ms.
  bench::AddFigure({"mix of nine channels, one 1024-frame buffer, every gain ramping, a movie stream beside",
                    bench::FigureKind::kMilliseconds, "BM_MixNineChannels/gain:2/stream:1", "", 0.23});
  bench::AddFigure({"mix of nine channels at full gain, one 1024-frame buffer", bench::FigureKind::kMilliseconds,
                    "BM_MixNineChannels/gain:0/stream:0", "", 0.23});
  return true;
}();

}  // namespace
}  // namespace orvik
