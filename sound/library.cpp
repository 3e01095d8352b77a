// Loading the sound output library and calling its slots.
#include <cstdio>

#include "core/core.h"
#include "platform/dynlib.h"
#include "platform/files.h"
#include "platform/movie.h"
#include "platform/soundlib/soundlib.h"
#include "sound/sound_internal.h"

#ifndef ORVIK_SOUNDLIB_INSTALL_DIR
#define ORVIK_SOUNDLIB_INSTALL_DIR ""
#endif

namespace orvik {
namespace {

constexpr char kLibraryFile[] = "libORVIK.so";

DynamicLibrary g_library = nullptr;
void* g_table[kSoundLibrarySlots];
bool g_ready = false;
// The library's streams, lent to the movie sound while the library runs.
SoundStreamFunctions g_streams{};

template <typename Fn>
Fn Slot(int slot) {
  return reinterpret_cast<Fn>(g_table[slot]);
}

int CallChannel(int slot, int channel) {
  if (!g_ready) return 0;
  auto fn = Slot<SoundChannelFn>(slot);
  return fn ? fn(channel) : 0;
}

DynamicLibrary LoadLibraryFile(const std::string& pathOverride) {
  if (!pathOverride.empty()) return OpenDynamicLibrary(pathOverride);
  std::string beside = ExecutableFolder();
  if (!beside.empty()) {
    DynamicLibrary lib = OpenDynamicLibrary(beside + "/" + kLibraryFile);
    if (lib) return lib;
  }
  // An installed engine: <prefix>/<libdir>/orvik of its own tree, then of
  // the prefix it was built for.
  for (const std::string& folder : InstalledEngineFolders(EngineFolder::kLibrary)) {
    if (DynamicLibrary lib = OpenDynamicLibrary(folder + "/" + kLibraryFile)) return lib;
  }
  std::string installed = ORVIK_SOUNDLIB_INSTALL_DIR;
  if (!installed.empty()) return OpenDynamicLibrary(installed + "/" + kLibraryFile);
  return nullptr;
}

// The game plays on without sound: a box would only stand in the player's
// way at every start, so the news goes to standard error, and to the error
// log when the game keeps one.
void ReportSilentOutput() {
  std::fprintf(stderr, "orvik: no sound output device could be opened; the game plays on without sound\n");
  if (ReadSettingInt("SystemState", "ErrorLog", 0) == 1) {
    ReportErrorF("サウンドの出力デバイスを開けませんでした。音なしで続けます");
  }
}

}  // namespace

bool OpenSoundLibrary(const std::string& pathOverride, int deviceMode) {
  if (g_ready) return true;
  g_library = LoadLibraryFile(pathOverride);
  if (!g_library) {
    ReportErrorF("ORVIK.DLL読み込みエラー\n強制終了します");
    return false;
  }
  auto getFunction = reinterpret_cast<SoundGetFunctionFn>(FindLibrarySymbol(g_library, kSoundLibraryEntry));
  if (!getFunction) {
    ReportErrorF("ORVIK.DLLアドレス取得に失敗しました");
    CloseDynamicLibrary(g_library);
    g_library = nullptr;
    return false;
  }
  for (auto& slot : g_table) slot = nullptr;
  getFunction(g_table);
  auto init = Slot<SoundInitFn>(kSlotInit);
  const int ready = init ? init(nullptr, 44100, 16, 2, kSoundChannels, deviceMode) : 0;
  if (!ready) {
    ReportErrorF("ORVIK.DLL初期化に失敗しました");
    CloseDynamicLibrary(g_library);
    g_library = nullptr;
    return false;
  }
  auto emphasis = Slot<SoundSetEmphasisFn>(kSlotSetEmphasis);
  if (emphasis && !emphasis(1)) {
    ReportErrorF("Sound強調モード設定に失敗しました");
    if (auto shutdown = Slot<SoundShutdownFn>(kSlotShutdown)) shutdown();
    CloseDynamicLibrary(g_library);
    g_library = nullptr;
    return false;
  }
  g_ready = true;
  // Movie sound goes through the library's streams; a library without them
  // plays movies without sound.
  auto getStreams = reinterpret_cast<SoundGetStreamFunctionsFn>(FindLibrarySymbol(g_library, kSoundStreamEntry));
  g_streams = SoundStreamFunctions{};
  if (getStreams && getStreams(&g_streams)) SetMovieSoundOutput(&g_streams);
  if (ready == kSoundInitSilent) ReportSilentOutput();
  return true;
}

void CloseSoundLibrary() {
  if (!g_library) return;
  if (g_ready) {
    SetMovieSoundOutput(nullptr);
    if (auto shutdown = Slot<SoundShutdownFn>(kSlotShutdown)) shutdown();
  }
  g_ready = false;
  CloseDynamicLibrary(g_library);
  g_library = nullptr;
  for (auto& slot : g_table) slot = nullptr;
}

bool SoundLibraryOpen() { return g_ready; }

int LibLoad(int channel, const char* path, const void* image, int fileArg) {
  if (!g_ready) return 0;
  auto fn = Slot<SoundLoadFn>(kSlotLoad);
  return fn ? fn(channel, path, image, fileArg) : 0;
}
int LibUnload(int channel) { return CallChannel(kSlotUnload, channel); }
int LibPlay(int channel, int loop, int startArg) {
  if (!g_ready) return 0;
  auto fn = Slot<SoundPlayFn>(kSlotPlay);
  return fn ? fn(channel, loop, startArg) : 0;
}
int LibPause(int channel) { return CallChannel(kSlotPause, channel); }
int LibHalt(int channel) { return CallChannel(kSlotHalt, channel); }
int LibSetVolume(int channel, int hundredthsDb) {
  if (!g_ready) return 0;
  auto fn = Slot<SoundSetVolumeFn>(kSlotSetVolume);
  return fn ? fn(channel, hundredthsDb) : 0;
}
int LibIsPlaying(int channel) { return CallChannel(kSlotIsPlaying, channel); }
int LibGetLength(int channel) { return CallChannel(kSlotGetLength, channel); }
int LibIsActive(int channel) { return CallChannel(kSlotIsActive, channel); }

}  // namespace orvik
