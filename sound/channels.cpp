// The sound channels: start-up, PlaySound with its data search, volumes, the
// fade records and the fade thread, and shutdown.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "archive/archive.h"
#include "core/core.h"
#include "core/locks.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/sync.h"
#include "platform/vorbis.h"
#include "state/state.h"
#include "sound/sound.h"
#include "sound/sound_internal.h"

namespace orvik {
namespace {

constexpr int kFadeSteps = 20;
constexpr std::uint32_t kFadeThreadSleepMs = 20;
constexpr int kDefaultFadeMs = 1000;

struct FadeRecord {
  int state = 0;  // 0 none, 1 rising, 2 falling
  std::uint32_t lastStep = 0;
  std::uint32_t interval = 0;
  int from = 0;
  int step = 0;  // signed
  int target = 0;
  int stepsDone = 0;
};

// Guarded by Locks().sound.
FadeRecord g_fades[kSoundChannels];
std::string g_channelName[kSoundChannels];  // the looping sound each channel holds
// Counts the requests per channel. The data is found and decoded outside the
// lock; a request that meanwhile was overtaken by a later one on the same
// channel gives way, so the later request wins as if the two had run in turn.
std::uint32_t g_requestSeq[kSoundChannels];
PackArchive g_wavePack;
bool g_havePack = false;

std::atomic<bool> g_ready{false};
std::atomic<bool> g_shutdown{false};
ManualResetEvent g_wakeFadeThread;
std::thread g_fadeThread;
std::string g_libraryPath;
std::atomic<StopRequestProbe> g_stopProbe{nullptr};

// The sound semaphore, waited on in 1000 ms slices until it is obtained.
class SoundLock {
 public:
  SoundLock() {
    while (!Locks().sound.Wait(1000)) {
    }
  }
  ~SoundLock() { Locks().sound.Release(); }
  SoundLock(const SoundLock&) = delete;
  SoundLock& operator=(const SoundLock&) = delete;
};

bool StopRequested() {
  StopRequestProbe probe = g_stopProbe.load();
  return probe && probe();
}

// PlaySound's short pauses between library calls; false on a stop request.
bool ShortWait() {
  for (int i = 0; i < 5; ++i) {
    if (StopRequested()) return false;
    SleepMs(1);
  }
  return !StopRequested();
}

int ToHundredthsDb(int volume) { return (std::clamp(volume, 0, 100) - 100) * 50; }

void StartFadeLocked(int op, int channel, int from, int to, int durationMs) {
  FadeRecord& f = g_fades[channel];
  if (op != 1 && op != 2) {
    f.state = 0;
    return;
  }
  int step = std::max(1, std::abs(to - from) / kFadeSteps);
  f.state = op;
  f.from = from;
  f.target = to;
  f.step = op == 1 ? step : -step;
  f.interval = static_cast<std::uint32_t>(std::max(0, durationMs) / kFadeSteps);
  f.stepsDone = 0;
  f.lastStep = TickCount();
  g_wakeFadeThread.Set();
}

// One pass of the fade thread over the nine channels. True while a fade
// still runs on a playing channel.
bool RunFadeSteps() {
  bool running = false;
  SoundLock lock;
  std::uint32_t now = TickCount();
  for (int ch = 0; ch < kSoundChannels; ++ch) {
    FadeRecord& f = g_fades[ch];
    if (f.state == 0 || !LibIsActive(ch)) continue;
    std::uint32_t since = TicksSince(f.lastStep, now);
    if (since < f.interval) continue;
    // Keep the fade on its schedule despite the thread's coarse sleep, unless
    // it fell far behind (then start counting again from now).
    f.lastStep = since < 2 * f.interval ? f.lastStep + f.interval : now;
    int volume = std::clamp(f.from + f.step * f.stepsDone, 0, 100);
    bool done = (f.state == 1 && volume >= f.target) || (f.state == 2 && volume <= f.target);
    if (done) {
      // The last step lands on the target, never past it.
      volume = std::clamp(f.target, 0, 100);
      if (f.state == 2) {
        LibHalt(ch);
        LibUnload(ch);
        g_channelName[ch].clear();
      }
      f.state = 0;
    }
    if (!LibSetVolume(ch, ToHundredthsDb(volume))) f.state = 0;
    ++f.stepsDone;
  }
  for (int ch = 0; ch < kSoundChannels; ++ch) running = running || (g_fades[ch].state != 0 && LibIsActive(ch));
  return running;
}

// Passes every kFadeThreadSleepMs while a fade runs; with none it sleeps
// until a fade starts or sound shuts down (both set the event).
void FadeThreadMain() {
  while (!g_shutdown.load()) {
    // Reset before the pass: a fade started after it wakes the wait below.
    g_wakeFadeThread.Reset();
    const bool running = RunFadeSteps();
    if (g_shutdown.load()) break;
    g_wakeFadeThread.Wait(running ? kFadeThreadSleepMs : -1);
  }
}

enum class DataResult { kFound, kMissing, kBroken };

bool ReadPackMember(const std::string& member, std::vector<std::uint8_t>* out) {
  if (!g_havePack) return false;
  std::int64_t size = PackMemberSize(g_wavePack, member.c_str());
  if (size < 0 || static_cast<std::uint64_t>(size) > kMaxSoundBytes) return false;
  out->resize(static_cast<std::size_t>(size));
  int got = ReadPackFile(g_wavePack, member.c_str(), out->data(), out->size(), nullptr);
  if (got < 0) return false;
  out->resize(static_cast<std::size_t>(got));
  return true;
}

// Reads "Wave\<name><ext>" below the current folder. A refused name (absolute
// or leaving the folder) counts as missing.
bool ReadLooseFile(const std::string& name, const char* ext, std::vector<std::uint8_t>* out) {
  std::string path = GamePath(CurrentDirectory(), "Wave\\" + name + ext);
  if (path.empty() || !FileExists(path)) return false;
  return ReadWholeFile(path, out, kMaxSoundBytes);
}

// The search order: loose WAVE, archive WAVE, loose Ogg, archive Ogg.
DataResult FindSoundData(const std::string& name, std::vector<std::uint8_t>* image, std::size_t* imageBytes) {
  std::vector<std::uint8_t> raw;
  bool wav = ReadLooseFile(name, ".wav", &raw) || ReadPackMember(name + ".wav", &raw);
  if (wav) {
    if (!CheckWaveImage(raw.data(), raw.size(), imageBytes)) return DataResult::kBroken;
    *image = std::move(raw);
    return DataResult::kFound;
  }
  bool ogg = ReadLooseFile(name, ".ogg", &raw) || ReadPackMember(name + ".ogg", &raw);
  if (!ogg) return DataResult::kMissing;
  if (!DecodeOggVorbis(raw.data(), raw.size(), image, nullptr, kMaxSoundBytes - kWaveHeaderBytes)) {
    return DataResult::kBroken;
  }
  *imageBytes = image->size();
  return DataResult::kFound;
}

void ReportUnreadable(const char* name) { ReportErrorF("%sファイルが読み込めませんでした", name); }

}  // namespace

void SetSoundStopProbe(StopRequestProbe probe) { g_stopProbe.store(probe); }

void SetSoundLibraryPath(const std::string& path) { g_libraryPath = path; }

bool SoundOutputOn() { return LiveGlobal().settings.soundOn != 0; }

int ChannelGroupVolume(int channel) {
  const UserSettings& s = LiveGlobal().settings;
  int v = 0;
  if (channel == 0 || channel == 1) v = s.musicVolume;
  else if ((channel >= 2 && channel <= 5) || channel == kSystemSoundChannel) v = s.effectVolume;
  else if (channel == kVoiceChannel) v = s.voiceVolume;
  return std::clamp(v, 0, 100);
}

namespace {
// The wave archive's two files, or empty names.
std::pair<std::string, std::string> WaveArchivePaths(const char* folder, const char* packClass) {
  const std::string root = folder && *folder ? std::string(folder) : CurrentDirectory();
  const std::string cls = packClass;
  return {GamePath(root, cls + ".idx"), GamePath(root, cls + ".pak")};
}
}  // namespace

void PrefetchSoundArchive(const char* folder, const char* packClass) {
  if (!packClass || !*packClass) return;
  const auto [index, data] = WaveArchivePaths(folder, packClass);
  if (!index.empty() && !data.empty()) PrefetchPack(index, data, /*memory=*/false);
}

int InitSound(const char* folder, const char* packClass) {
  if (g_ready.load()) return 1;
  if (packClass && *packClass) {
    const auto [index, data] = WaveArchivePaths(folder, packClass);
    PackArchive pack;
    if (!index.empty() && !data.empty()) pack = OpenPackFile(index, data);
    if (!IsPackOpen(pack)) {
      ReportErrorF("Waveパックファイルが読み込めませんでした");
      return 0;
    }
    SoundLock lock;
    g_wavePack = std::move(pack);
    g_havePack = true;
  }
  int mode = LiveGlobal().settings.soundDeviceMode;
  if (mode < 0 || mode > 2) mode = ReadSettingInt("SystemState", "SoundOperationMode", 2);
  {
    SoundLock lock;
    if (!OpenSoundLibrary(g_libraryPath, mode)) {
      g_wavePack = PackArchive();
      g_havePack = false;
      return 0;
    }
    for (int ch = 0; ch < kSoundChannels; ++ch) {
      g_fades[ch] = FadeRecord{};
      g_channelName[ch].clear();
    }
  }
  g_shutdown.store(false);
  g_wakeFadeThread.Reset();
  g_ready.store(true);
  // The sound thread starts the silent keep-alive loop: a play takes its
  // pauses between library calls (10 ms and more), which start-up need not
  // wait out before the first picture.
  g_fadeThread = std::thread([] {
    PlaySound("loop", kSoundLoop, kKeepAliveChannel, 0, 0, 0);
    FadeThreadMain();
  });
  return 1;
}

void ShutdownSound() {
  StopAllLipSync();
  g_shutdown.store(true);
  g_wakeFadeThread.Set();
  if (g_fadeThread.joinable()) g_fadeThread.join();
  g_ready.store(false);
  SoundLock lock;
  CloseSoundLibrary();
  g_wavePack = PackArchive();
  g_havePack = false;
  for (int ch = 0; ch < kSoundChannels; ++ch) {
    g_fades[ch] = FadeRecord{};
    g_channelName[ch].clear();
  }
}

int PlaySound(const char* name, int mode, int channel, int streamArg, int startArg, int volume) {
  if (!g_ready.load() || !name || channel < 0 || channel >= kSoundChannels || mode < 1 || mode > 8) return 0;
  volume = std::clamp(volume, 0, 100);
  std::uint32_t request = 0;
  {
    SoundLock lock;
    request = ++g_requestSeq[channel];
    g_fades[channel].state = 0;
    if ((mode == kSoundLoop || mode == kSoundFadeInLoop) && g_channelName[channel] == name) {
      LibSetVolume(channel, ToHundredthsDb(volume));
      return 1;
    }
    switch (mode) {
      case kSoundPause:
        LibPause(channel);
        g_channelName[channel].clear();
        return 1;
      case kSoundStop:
        LibUnload(channel);
        g_channelName[channel].clear();
        return 1;
      case kSoundFadeOut:
        if (!LibIsActive(channel)) LibUnload(channel);
        StartFadeLocked(2, channel, volume, 0, kDefaultFadeMs);
        LibSetVolume(channel, ToHundredthsDb(volume));
        g_channelName[channel].clear();
        return 1;
      default:
        break;
    }
    // The channel now holds nothing, so it no longer holds its looping sound.
    LibUnload(channel);
    g_channelName[channel].clear();
  }
  if (!ShortWait()) return 0;

  std::string path;
  if (streamArg != 0) {
    path = GamePath(CurrentDirectory(), std::string(name) + ".wav");
    if (path.empty() || !FileExists(path)) return 0;
  }
  if (mode != kSoundLoadOnly && !SoundOutputOn()) mode = kSoundLoadOnly;

  std::vector<std::uint8_t> image;
  std::size_t imageBytes = 0;
  if (streamArg == 0 && FindSoundData(name, &image, &imageBytes) != DataResult::kFound) {
    ReportUnreadable(name);
    return 0;
  }
  image.resize(imageBytes);
  {
    SoundLock lock;
    if (g_requestSeq[channel] != request) return 0;
    int loaded = streamArg != 0 ? LibLoad(channel, path.c_str(), nullptr, streamArg)
                                : LibLoad(channel, nullptr, image.data(), 0);
    if (!loaded) {
      ReportUnreadable(name);
      return 0;
    }
  }
  image.clear();
  image.shrink_to_fit();  // the library keeps its own copy
  if (!ShortWait()) return 0;

  SoundLock lock;
  if (g_requestSeq[channel] != request) return 0;
  switch (mode) {
    case kSoundPlayOnce:
    case kSoundLoop:
      LibSetVolume(channel, ToHundredthsDb(volume));
      LibPlay(channel, mode == kSoundLoop ? 1 : 0, startArg);
      break;
    case kSoundFadeInOnce:
    case kSoundFadeInLoop:
      LibSetVolume(channel, ToHundredthsDb(0));
      LibPlay(channel, mode == kSoundFadeInLoop ? 1 : 0, startArg);
      StartFadeLocked(1, channel, 0, volume, kDefaultFadeMs);
      break;
    default:  // load only
      LibSetVolume(channel, ToHundredthsDb(volume));
      break;
  }
  if (mode == kSoundLoop || mode == kSoundFadeInLoop || mode == kSoundLoadOnly) g_channelName[channel] = name;
  return 1;
}

int SetChannelVolume(int channel, int volume) {
  if (!g_ready.load() || channel < 0 || channel >= kSoundChannels) return 0;
  SoundLock lock;
  return LibSetVolume(channel, ToHundredthsDb(volume));
}

int VoiceLength(int channel) {
  if (!g_ready.load() || channel < 0 || channel >= kSoundChannels) return 0;
  SoundLock lock;
  return LibGetLength(channel);
}

int ChannelPlaying(int channel) {
  if (!g_ready.load() || channel < 0 || channel >= kSoundChannels) return 0;
  SoundLock lock;
  return LibIsPlaying(channel);
}

void StartFade(int op, int channel, int from, int to, int durationMs) {
  if (!g_ready.load() || channel < 0 || channel >= kSoundChannels) return;
  SoundLock lock;
  StartFadeLocked(op, channel, from, to, durationMs);
}

}  // namespace orvik
