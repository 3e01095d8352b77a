// Saving and loading a game as the save and load screens do: SaveSlot
// writes the global record and the slot's two state records (compressed,
// scrambled, written crash-safe with their flushes); LoadSlot reads and
// checks both, then restores the game: fonts, two 640 x 480 pictures by
// name, music, the frame. Goals: a save under 50 ms, a load under 30 ms.
//
// The records hold what a game in progress holds: registers in use, a
// history, a thumbnail of noise (the part that compresses worst) and font
// slots; the rest is zero as in a real record.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "graphics/graphics.h"
#include "platform/files.h"
#include "platform/vorbis.h"
#include "save/save.h"
#include "sound/sound.h"
#include "state/state.h"
#include "text/text.h"

namespace orvik {
namespace {

constexpr int kW = 640, kH = 480;

std::string Bitmap(int w, int h, std::uint32_t seed) {
  std::string f = "BM";
  auto le32 = [&f](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) f.push_back(static_cast<char>((v >> (8 * i)) & 255));
  };
  const std::uint32_t pixels = static_cast<std::uint32_t>(w * h * 3);
  for (std::uint32_t v : {14u + 40 + pixels, 0u, 14u + 40, 40u, static_cast<std::uint32_t>(w),
                          static_cast<std::uint32_t>(h), 1u | (24u << 16), 0u, pixels, 0u, 0u, 0u, 0u})
    le32(v);
  std::mt19937 rng(seed);
  for (std::uint32_t i = 0; i < pixels; ++i) f.push_back(static_cast<char>((i / 3 % kW) ^ (rng() & 15)));
  return f;
}

void Write(const std::string& path, const std::string& bytes) { WriteWholeFile(path, bytes.data(), bytes.size()); }

// A game folder under /tmp with the pictures, the music and the Save folder,
// and the engine's subsystems started over it.
struct Game {
  std::string dir;
  Game() {
    char pattern[] = "/tmp/orvik-bench-XXXXXX";
    dir = mkdtemp(pattern);
    for (const char* sub : {"/CG", "/WAVE", "/Save"}) MakeDirectory(dir + sub);
    Write(dir + "/ORVIK.INI", "[WindowState]\r\nWindowXsize=640\r\nWindowYsize=480\r\n");
    Write(dir + "/CG/bg01.bmp", Bitmap(kW, kH, 1));
    Write(dir + "/CG/chara.bmp", Bitmap(kW, kH, 2));
    std::vector<std::uint8_t> silence(44 + 4 * 441);
    WriteWaveHeader(silence.data(), 2, 44100, 4 * 441);
    Write(dir + "/WAVE/loop.wav", std::string(silence.begin(), silence.end()));
    Write(dir + "/WAVE/bgm.wav", std::string(silence.begin(), silence.end()));
    SetCurrentDirectory(dir);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    PlaneTableSettings s;
    s.windowWidth = kW, s.windowHeight = kH;
    InitGraphics(s);
    SetImageSources(dir.c_str(), nullptr);
    InitFonts();
    InitSound(nullptr, nullptr);
    SetDefaultSettings();

    StateImage& live = LiveState();
    LoadPlaneImage(2, "bg01");
    LoadPlaneImage(3, "chara");
    PlayWave("bgm", 1, 0, 0, 0);
    std::mt19937 rng(7);
    for (int i = 0; i < 200; ++i) {
      IntRegisterRecord& r = live.localInt[(i * 37) % kIntRegisterCapacity];
      r.used = 1;
      std::snprintf(r.name, sizeof r.name, "_flag%d", i);
      for (auto& v : r.values) v = static_cast<std::int32_t>(rng() % 100);
    }
    live.interpreter.historyCount = kHistoryCapacity;
    for (auto& h : live.interpreter.history) {
      h.position = static_cast<std::int32_t>(rng() % 400000);
      std::snprintf(h.fileName, sizeof h.fileName, "chapter%u.dat", static_cast<unsigned>(rng() % 9));
    }
    for (auto& b : live.thumbnail) b = static_cast<std::uint8_t>(rng());
    for (int i = 0; i < 20000; ++i) LiveGlobal().readMarks[rng() % kReadMarks] = 1;
    TakeSavePoint(0, 0);
    std::memcpy(static_cast<void*>(&ChoiceCopy()), &live, sizeof(StateImage));
  }
  ~Game() {
    ShutdownSound();
    ShutdownFonts();
    TeardownGraphics();
    std::system(("rm -rf " + dir).c_str());
  }
};

Game& TheGame() {
  static Game g;
  return g;
}

void BM_SaveSlot(benchmark::State& state) {
  TheGame();
  for (auto _ : state) {
    if (SaveSlot(1) != 1) state.SkipWithError("SaveSlot failed");
  }
  state.counters["slot bytes"] = static_cast<double>(FileSize(SlotPath(1)));
  state.counters["global bytes"] = static_cast<double>(FileSize(GlobalSavePath()));
}
BENCHMARK(BM_SaveSlot)->Unit(benchmark::kMillisecond);

void BM_LoadSlot(benchmark::State& state) {
  TheGame();
  SaveSlot(2);
  for (auto _ : state) {
    if (LoadSlot(2) != 1) state.SkipWithError("LoadSlot failed");
  }
}
BENCHMARK(BM_LoadSlot)->Unit(benchmark::kMillisecond);

// The reading alone (what the save and load screens do for every slot of a page).
void BM_ReadSlot(benchmark::State& state) {
  TheGame();
  SaveSlot(3);
  auto a = std::make_unique<StateImage>(), b = std::make_unique<StateImage>();
  for (auto _ : state) {
    if (ReadSlot(3, a.get(), b.get()) != SaveRead::kOk) state.SkipWithError("ReadSlot failed");
  }
}
BENCHMARK(BM_ReadSlot)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvik

BENCHMARK_MAIN();
