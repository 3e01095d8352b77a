// The cost of movies: decoding and converting a 1280 x 720, 30 pictures per
// second H.264 movie, as throughput and as the share of one processor core
// that playing it in real time takes (goal: below 15 %); and putting one
// picture into a flip plane's buffer as the renderer does, against a plain
// memcpy of its bytes (goal: within 1.5 times).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "core/locks.h"
#include "movie/movie_internal.h"
#include "platform/files.h"
#include "platform/movie.h"
#include "platform/process.h"

namespace orvik {
namespace {

constexpr int kWidth = 1280, kHeight = 720, kFps = 30, kSeconds = 6;

// A temporary folder holding the movie, made once with the ffmpeg command
// from a moving test picture and a tone.
struct Fixture {
  std::string dir, movie;
  Fixture() {
    char pattern[] = "/tmp/orvik-bench-XXXXXX";
    dir = mkdtemp(pattern);
    movie = dir + "/hd.mp4";
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    const ProcessResult r = RunProcess(
        {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
         "testsrc2=s=" + size + ":r=" + std::to_string(kFps) + ":d=" + std::to_string(kSeconds), "-f", "lavfi",
         "-i", "sine=f=440:d=" + std::to_string(kSeconds), "-c:v", "libx264", "-preset", "medium", "-crf", "23",
         "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "128k", movie},
        "", {}, 300000);
    if (r.exitCode != 0) movie.clear();
  }
  ~Fixture() {
    RemoveFile(movie);
    std::string cmd = "rm -rf " + dir;
    if (std::system(cmd.c_str()) != 0) return;
  }
};

Fixture& Data() {
  static Fixture f;
  return f;
}

double CpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// Decoding as fast as it goes: every picture decoded and converted to
// bottom-up blue-green-red rows, the sound resampled as for the mixer.
void BM_DecodeAndConvert720p(benchmark::State& state) {
  if (Data().movie.empty()) {
    state.SkipWithError("ffmpeg could not make the movie");
    return;
  }
  MovieOptions options;
  options.soundRate = 44100;
  options.soundChannels = 2;
  std::vector<std::int16_t> sound(1 << 16);
  std::int64_t pictures = 0;
  double cpu = 0;
  for (auto _ : state) {
    const double c0 = CpuSeconds();
    auto reader = MovieReader::OpenFile(Data().movie, options, nullptr);
    if (!reader) {
      state.SkipWithError("the movie does not open");
      return;
    }
    MovieFrame frame;
    while (reader->NextFrame(&frame)) {
      benchmark::DoNotOptimize(frame.data[0][0]);
      ++pictures;
      while (reader->TakeSound(sound.data(), sound.size()) == sound.size()) {
      }
    }
    cpu += CpuSeconds() - c0;
  }
  state.counters["pictures_per_s"] = benchmark::Counter(static_cast<double>(pictures), benchmark::Counter::kIsRate);
  // Processor time for one second of movie, as a share of one core.
  state.counters["core_share_at_30fps"] = cpu / static_cast<double>(pictures) * kFps;
}
BENCHMARK(BM_DecodeAndConvert720p)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// Playing in real time as the engine does: the decoder's threads, each
// picture copied out at its time; the share of one core over the whole run.
void BM_PlayInRealTime720p(benchmark::State& state) {
  if (Data().movie.empty()) {
    state.SkipWithError("ffmpeg could not make the movie");
    return;
  }
  std::vector<std::uint8_t> plane(static_cast<std::size_t>(kWidth) * kHeight * 3);
  for (auto _ : state) {
    MovieOptions options;
    options.soundRate = 44100;
    options.soundChannels = 2;
    auto d = MovieDecoder::Open(
        Data().movie, options,
        [&](const MovieFrame& f) { std::memcpy(plane.data(), f.data[0], static_cast<std::size_t>(f.pitch[0]) * f.height); },
        nullptr);
    if (!d) {
      state.SkipWithError("the movie does not open");
      return;
    }
    const double c0 = CpuSeconds();
    const auto w0 = std::chrono::steady_clock::now();
    d->Run();
    while (!d->Ended()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    state.counters["core_share"] = (CpuSeconds() - c0) / wall;
    state.counters["pictures_shown"] = static_cast<double>(d->FramesShown());
    state.counters["pictures_dropped"] = static_cast<double>(d->FramesDropped());
  }
}
BENCHMARK(BM_PlayInRealTime720p)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The renderer's step for one picture: under the renderer lock, the rows
// into the next buffer, then the next index.
void BM_PutFrameIntoFlipPlane720p(benchmark::State& state) {
  const std::size_t bytes = static_cast<std::size_t>(kWidth) * kHeight * 3;
  std::vector<std::uint8_t> picture(bytes, 7);
  std::vector<std::uint8_t> buffers[3] = {std::vector<std::uint8_t>(bytes), std::vector<std::uint8_t>(bytes),
                                          std::vector<std::uint8_t>(bytes)};
  int next = 0;
  for (auto _ : state) {
    ScopedSection lock(Locks().movieRenderer);
    PutMovieFrame(buffers[next].data(), 3 * kWidth, picture.data(), 3 * kWidth, 3 * kWidth, kHeight);
    next = (next + 1) % 3;
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_PutFrameIntoFlipPlane720p);

// The yardstick: memcpy of the same bytes into the same three buffers.
void BM_MemcpyOfAPicture720p(benchmark::State& state) {
  const std::size_t bytes = static_cast<std::size_t>(kWidth) * kHeight * 3;
  std::vector<std::uint8_t> picture(bytes, 7);
  std::vector<std::uint8_t> buffers[3] = {std::vector<std::uint8_t>(bytes), std::vector<std::uint8_t>(bytes),
                                          std::vector<std::uint8_t>(bytes)};
  int next = 0;
  for (auto _ : state) {
    std::memcpy(buffers[next].data(), picture.data(), bytes);
    next = (next + 1) % 3;
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_MemcpyOfAPicture720p);

}  // namespace
}  // namespace orvik

BENCHMARK_MAIN();
