// Speed of the sound data path: decoding Ogg Vorbis into a WAVE image (done
// on the script thread when a sound is requested), and a whole PlaySound of a
// WAVE sound through the library.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/figures.h"
#include "platform/files.h"
#include "platform/vorbis.h"
#include "state/state.h"
#include "sound/sound.h"

namespace orvik {
namespace {

constexpr int kRate = 44100;
constexpr int kSeconds = 10;

// Builds a 16-bit stereo WAVE image in memory: a 44-byte header, then 4 bytes for each frame. Ten
// seconds make 441,000 frames, so 1,764,044 bytes in all.
std::vector<std::uint8_t> MusicWave(int seconds) {
  const std::uint32_t frames = static_cast<std::uint32_t>(kRate * seconds);
  std::vector<std::uint8_t> wave(44 + frames * 4);
  WriteWaveHeader(wave.data(), 2, kRate, frames * 4);
  for (std::uint32_t i = 0; i < frames; ++i)
    for (int c = 0; c < 2; ++c) {
      double t = static_cast<double>(i) / kRate;
      // The left channel carries 220 Hz and the right 330 Hz, each with a second tone of wavering
      // pitch on top. The amplitudes add up to at most 0.6, so a sample stays within about 19,660
      // and cannot overflow 16 bits.
      double v = 0.4 * std::sin(2 * M_PI * (220 + 110 * c) * t) + 0.2 * std::sin(2 * M_PI * 1234 * t * (1 + 0.1 * std::sin(t)));
      auto s = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * 32767)));
      // Samples are stored low byte first, as WAVE data requires.
      wave[44 + i * 4 + c * 2] = static_cast<std::uint8_t>(s);
      wave[44 + i * 4 + c * 2 + 1] = static_cast<std::uint8_t>(s >> 8);
    }
  return wave;
}

// A temporary folder holding "Wave\music.wav" and its Ogg Vorbis encoding.
struct Fixture {
  std::string dir;
  std::vector<std::uint8_t> ogg;
  Fixture() {
    dir = bench::ScratchFolder() + "/sound";
    MakeDirectory(dir);
    MakeDirectory(dir + "/Wave");
    std::vector<std::uint8_t> wave = MusicWave(kSeconds);
    WriteWholeFile(dir + "/Wave/music.wav", wave.data(), wave.size());
    // 441 frames at 44,100 per second are 10 ms of silence.
    std::vector<std::uint8_t> silence(44 + 4 * 441);  // the keep-alive "loop"
    WriteWaveHeader(silence.data(), 2, kRate, 4 * 441);
    WriteWholeFile(dir + "/Wave/loop.wav", silence.data(), silence.size());
    std::string cmd = "oggenc -Q -q 4 -o " + dir + "/music.ogg " + dir + "/Wave/music.wav";
    // If the encoder fails, ogg stays empty, which is what BM_DecodeOggVorbis tests. The WAVE
    // files are already written by then, so BM_PlaySoundWave does not depend on the encoder.
    if (std::system(cmd.c_str()) == 0) ReadWholeFile(dir + "/music.ogg", &ogg);
  }
};

// The fixture is built by whichever benchmark asks first and then shared. Both ask before their
// timed loop, so building it is not measured.
Fixture& Data() {
  static Fixture f;
  return f;
}

void BM_DecodeOggVorbis(benchmark::State& state) {
  const auto& ogg = Data().ogg;
  if (ogg.empty()) {
    state.SkipWithError("oggenc is not installed");
    return;
  }
  std::vector<std::uint8_t> wave;
  for (auto _ : state) {
    DecodeOggVorbis(ogg.data(), ogg.size(), &wave);
    benchmark::DoNotOptimize(wave.data());
  }
  // Seconds of audio decoded per second of work.
  state.counters["realtime_x"] = benchmark::Counter(kSeconds * static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
  // The byte rate counts the decoded WAVE data, not the Ogg input. It uses the size left by the
  // last iteration.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(wave.size()));
}
BENCHMARK(BM_DecodeOggVorbis)->Unit(benchmark::kMillisecond);

void BM_PlaySoundWave(benchmark::State& state) {
  // SDL reads this variable when its audio starts, so it must be set before InitSound. The dummy
  // driver needs no sound device.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::string previous = CurrentDirectory();
  // The sound is requested by bare name, so the fixture's folder has to be current. Both ways out
  // of the function restore the previous folder.
  SetCurrentDirectory(Data().dir);
  LiveGlobal().settings.soundOn = 1;
  if (!InitSound(nullptr, nullptr)) {
    state.SkipWithError("the sound library did not start");
    SetCurrentDirectory(previous);
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(PlaySound("music", kSoundPlayOnce, 2, 0, 0, 90));
  ShutdownSound();
  SetCurrentDirectory(previous);
}
BENCHMARK(BM_PlaySoundWave)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvik

