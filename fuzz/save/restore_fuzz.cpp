// Restoring a game from a damaged state record, as a broken or hostile save
// file that still decodes could hold one. The input is a list of patches,
// each aimed at one of the spans RestoreState rebuilds from (font slots,
// plane and window-plane names, character layers, the layer tables, the
// thread records, the sound channels, the message window): a region byte, a
// 24-bit offset inside it, a length byte and the bytes. The record is
// restored over real planes, fonts and script threads;
// nothing may crash, hang or touch memory it does not own.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "core/core.h"
#include "graphics/graphics.h"
#include "platform/files.h"
#include "save/save.h"
#include "script/script.h"
#include "state/state.h"
#include "tests/script/script_test_util.h"
#include "text/text.h"

namespace {

using orvik::StateImage;

struct Region {
  std::size_t offset;
  std::size_t size;
};

const Region kRegions[] = {
    {offsetof(StateImage, fonts), sizeof(StateImage::fonts)},
    {offsetof(StateImage, planeNames), sizeof(StateImage::planeNames)},
    {offsetof(StateImage, charLayers), sizeof(StateImage::charLayers)},
    {offsetof(StateImage, layers), sizeof(StateImage::layers)},
    {offsetof(StateImage, threads), sizeof(StateImage::threads)},
    {offsetof(StateImage, channelNames), offsetof(StateImage, display) - offsetof(StateImage, channelNames)},
    {offsetof(StateImage, wndPlaneNames), sizeof(StateImage::wndPlaneNames)},
    {offsetof(StateImage, textDisplay), sizeof(StateImage::textDisplay)},
    {offsetof(StateImage, localIntCount), 4},
    {0, sizeof(StateImage)},
};

void Write(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  orvik::WriteWholeFile(path, bytes.data(), bytes.size());
}

std::string SolidBitmap() {
  std::string f = "BM";
  auto le32 = [&f](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) f.push_back(static_cast<char>((v >> (8 * i)) & 255));
  };
  for (std::uint32_t v : {14u + 40 + 8 * 8 * 3, 0u, 14u + 40, 40u, 8u, 8u, 1u | (24u << 16), 0u, 0u, 0u, 0u, 0u, 0u})
    le32(v);
  f += std::string(8 * 8 * 3, '\x40');
  return f;
}

StateImage* g_baseline = nullptr;
StateImage* g_damaged = nullptr;
std::string* g_gameFolder = nullptr;
std::string* g_startFolder = nullptr;

void Init() {
  using namespace orvik;
  SetErrorBoxHook([](std::string_view, std::string_view) {});
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  std::string folder = (std::filesystem::temp_directory_path() / "orvik-restore-fuzz-XXXXXX").string();
  if (!mkdtemp(folder.data())) std::abort();
  Write(folder + "/ORVIK.INI", "[WindowState]\r\nWindowXsize=64\r\nWindowYsize=48\r\n[CharState]\r\nMaxFont=2\r\n");
  Write(folder + "/CG/red.bmp", SolidBitmap());
  Write(folder + "/Script/s.dat", test::CompileScript("$a\r\n%\r\n"));
  // The game folder is the current one only while a restore runs: the
  // fuzzer's own corpus and crash files are named relative to where it started.
  g_gameFolder = new std::string(folder);
  g_startFolder = new std::string(CurrentDirectory());
  SetCurrentDirectory(folder);
  PlaneTableSettings s;
  s.windowWidth = 64, s.windowHeight = 48, s.maxPlane = 6, s.maxFlipPlane = 1, s.largePlane = 1;
  s.lastWindowWidth = 64, s.lastWindowHeight = 64;
  s.maxLayer = 4, s.maxChildLayer = 2, s.maxCharLayer = 3;
  InitGraphics(s);
  SetImageSources(folder.c_str(), nullptr);
  InitFonts();
  // Sound stays closed: unloading the sound library at exit takes the roots
  // of its allocations along, which the leak check would report. The
  // channels are still stopped and restarted by name (nothing plays).
  LiveGlobal().settings.soundOn = 1;

  // A game worth restoring: a picture, looping sound, two threads.
  StateImage& live = LiveState();
  std::strcpy(live.planeNames[2], "red");
  std::strcpy(live.channelNames[0], "loop");
  live.channelStates[0] = 2;
  for (int t : {0, 1}) {
    live.threads[t].active = 1;
    std::strcpy(live.threads[t].fileName, "s.dat");
  }
  g_baseline = new StateImage(live);
  g_damaged = new StateImage;
  SetCurrentDirectory(*g_startFolder);
  // Registered after the subsystems made their statics, so it runs before
  // those are destroyed.
  std::atexit([] {
    orvik::EndScriptThreadsForRestore();
    orvik::ShutdownFonts();
    orvik::TeardownGraphics();
    std::error_code ec;
    std::filesystem::remove_all(*g_gameFolder, ec);
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool ready = (Init(), true);
  (void)ready;
  std::memcpy(static_cast<void*>(g_damaged), g_baseline, sizeof(StateImage));
  auto* bytes = reinterpret_cast<std::uint8_t*>(g_damaged);
  while (size >= 5) {
    const Region& r = kRegions[data[0] % std::size(kRegions)];
    const std::size_t at = (static_cast<std::size_t>(data[1]) | static_cast<std::size_t>(data[2]) << 8 |
                            static_cast<std::size_t>(data[3]) << 16) % r.size;
    std::size_t n = data[4];
    data += 5;
    size -= 5;
    n = std::min({n, size, r.size - at});
    std::memcpy(bytes + r.offset + at, data, n);
    data += n;
    size -= n;
  }
  orvik::SetCurrentDirectory(*g_gameFolder);
  orvik::RestoreState(*g_damaged);
  // The threads a damaged record started end before the next input.
  orvik::EndScriptThreadsForRestore();
  orvik::SetCurrentDirectory(*g_startFolder);
  return 0;
}
