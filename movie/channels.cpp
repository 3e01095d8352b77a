// The five movie channels: loading, playing, seeking and releasing; the
// renderer that hands each picture to a flip plane or to the overlay; the
// loop thread of a looping channel.
//
// A channel's player owns the platform decoder, whose video thread calls the
// renderer at each picture's time. The renderer copies into the buffer after
// the newest one, so the compositor always finds a complete picture in the
// buffer GetMovieFrameIndex names: that buffer is written again only two
// pictures later.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/core.h"
#include "core/locks.h"
#include "graphics/graphics.h"
#include "movie/movie.h"
#include "movie/movie_internal.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/movie.h"
#include "platform/sync.h"
#include "platform/thread.h"
#include "script/script.h"
#include "state/state.h"

namespace orvik {
namespace {

constexpr int kFlipBuffers = 3;
constexpr int kFullScriptVolume = 5000;
constexpr int kSilentLevel = -10000;
// Play waits this long at most for the position to move, and for more than
// this much movement.
constexpr std::uint32_t kStartWaitMs = 5000;
constexpr int kStartMovementMs = 10;
constexpr std::uint32_t kLoopPollMs = 5;
constexpr int kStopLoopWaitMs = 3000;
constexpr int kReleaseLoopWaitMs = 5000;

struct MoviePlayer {
  int channel = 0;
  int number = 0;  // identifies the player in its loop event's name
  bool overlay = false;
  Plane* plane = nullptr;  // plane mode: the flip plane
  // The renderer: the plane's three buffers and where the next picture goes.
  std::uint8_t* targets[kFlipBuffers] = {};
  int planeRowBytes = 0;
  std::atomic<int> nextBuffer{0};
  int videoWidth = 0, videoHeight = 0;
  // The loop thread and its event (set while the loop runs).
  std::unique_ptr<ManualResetEvent> loopEvent;
  EngineThread loopThread;
  bool hasLoopThread = false;
  // Last, so that it goes first: its threads call the renderer above.
  std::unique_ptr<MovieDecoder> decoder;
};

// The channel table, guarded by the movie semaphore.
MoviePlayer* g_table[kMovieChannelCount] = {};
std::atomic<int> g_playerNumbers{0};
// The channel whose pictures the overlay shows; -1 none.
std::atomic<int> g_overlayChannel{-1};

bool ValidChannel(int channel) { return channel >= 0 && channel < kMovieChannelCount; }

// Holds the movie semaphore (waiting as long as it takes) until released or
// the end of the scope.
class MovieSection {
 public:
  MovieSection() ORVIK_NO_THREAD_SAFETY_ANALYSIS { Locks().movie.Wait(-1); }
  ~MovieSection() ORVIK_NO_THREAD_SAFETY_ANALYSIS { Release(); }
  void Release() ORVIK_NO_THREAD_SAFETY_ANALYSIS {
    if (held_) Locks().movie.Release();
    held_ = false;
  }
  MovieSection(const MovieSection&) = delete;
  MovieSection& operator=(const MovieSection&) = delete;

 private:
  bool held_ = true;
};

// Holds the sound semaphore, which serialises the mixer with the sound library.
class SoundSection {
 public:
  SoundSection() ORVIK_NO_THREAD_SAFETY_ANALYSIS { Locks().sound.Wait(-1); }
  ~SoundSection() ORVIK_NO_THREAD_SAFETY_ANALYSIS { Locks().sound.Release(); }
  SoundSection(const SoundSection&) = delete;
  SoundSection& operator=(const SoundSection&) = delete;
};

// --- The renderer ---------------------------------------------------------------

void Render(MoviePlayer& p, const MovieFrame& f) {
  if (p.overlay) {
    if (g_overlayChannel.load() != p.channel) return;  // another channel has the overlay now
    SubmitMovieOverlayFrame(f.data, f.pitch);
  } else {
    ScopedSection lock(Locks().movieRenderer);
    const int i = p.nextBuffer.load();
    if (!p.targets[i]) return;
    const int rows = std::min(f.height, p.videoHeight);
    PutMovieFrame(p.targets[i], p.planeRowBytes, f.data[0], f.pitch[0], 3 * std::min(f.width, p.videoWidth), rows);
  }
  p.nextBuffer.store((p.nextBuffer.load() + 1) % kFlipBuffers);
}

// --- The loop thread ----------------------------------------------------------------

std::string LoopEventName(const MoviePlayer& p) {
  char name[48];
  std::snprintf(name, sizeof name, "MOVIE EVENT HANDLER %d", p.number);
  return name;
}

// The decoder goes on from the start at each end by itself; the thread
// catches an end the decoder could not loop past (a movie that had already
// ended) and starts it again from the beginning.
void StartLoopThread(MoviePlayer& p) {
  p.loopEvent = std::make_unique<ManualResetEvent>(true);
  MovieDecoder* decoder = p.decoder.get();
  ManualResetEvent* event = p.loopEvent.get();
  decoder->SetLoop(true);
  p.loopThread = StartThread("movie loop", ThreadPriority::kNormal, [decoder, event] {
    while (event->IsSet()) {
      if (decoder->TakeCompletion()) decoder->Seek(0);
      SleepMs(kLoopPollMs);
    }
  });
  if (!p.loopThread.Valid()) {
    ReportErrorF("Eventが作成できませんでした Name = %s", LoopEventName(p).c_str());
    decoder->SetLoop(false);
    p.loopEvent.reset();
    return;
  }
  p.hasLoopThread = true;
}

void EndLoopThread(MoviePlayer& p, int timeoutMs) {
  if (p.hasLoopThread && p.loopEvent && p.loopEvent->IsSet()) {
    p.loopEvent->Reset();
    // The thread only sleeps between looks; it leaves within one of them,
    // and it must have left before the decoder it uses goes.
    if (!p.loopThread.Wait(timeoutMs)) p.loopThread.Wait(-1);
    p.loopEvent.reset();
  }
  p.hasLoopThread = false;
  if (p.decoder) p.decoder->SetLoop(false);
}

// --- Loading ------------------------------------------------------------------------

// "movie\<name>" below the game folder. A name that is not found as written
// is tried in UTF-8 too, the form names take when the files were copied on
// Linux. False when the name would leave the folder.
bool MoviePath(const std::string& name, std::string* path) {
  const std::string root = CurrentDirectory();
  if (ResolveGamePath(root, std::string(kMovieFolder) + "\\" + name, path) != PathStatus::kOk) return false;
  const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (!ascii && !FileExists(*path)) {
    std::string utf8;
    if (ResolveGamePath(root, std::string(kMovieFolder) + "\\" + SjisToUtf8(name), &utf8) == PathStatus::kOk &&
        FileExists(utf8))
      *path = utf8;
  }
  return true;
}

void ReportMovieError(const std::string& name, MovieError error, const std::string& why) {
  switch (error) {
    case MovieError::kMissing:
      ReportErrorF("ムービーファイル%sが見つかりませんでした", name.c_str());
      break;
    case MovieError::kUnreadable:
      ReportErrorF("ムービーファイル%sが読み込めませんでした", name.c_str());
      break;
    case MovieError::kTooLarge:
      ReportErrorF("ムービーファイル%sの画像が大きすぎます\n%s", name.c_str(), why.c_str());
      break;
    default:
      ReportErrorF("ムービーファイル%sを再生できませんでした\n%s", name.c_str(), why.c_str());
      break;
  }
}

bool IsFlipPlane(int plane) {
  const auto& s = GraphicsSettings();
  if (plane < s.maxPlane || plane >= s.maxPlane + s.maxFlipPlane) return false;
  const Plane* p = PlaneByNumber(plane);
  return p && p->ValidFlg && p->PlaneKind == kPlaneFlip && p->FlipBits[0] && p->FlipBits[1] && p->FlipBits[2];
}

// Frees everything the player holds; the caller holds the movie semaphore
// and has taken the player out of the table (or never put it in).
void DestroyPlayer(MoviePlayer* p) {
  EndLoopThread(*p, kReleaseLoopWaitMs);
  if (p->decoder) {
    p->decoder->Stop();
    SleepMs(5);
    {
      SoundSection sound;
      DetachMovieSound(p->channel);
    }
    p->decoder.reset();
  }
  // The plane keeps naming the channel: an empty channel has no picture,
  // so its layers draw nothing.
  if (p->overlay && g_overlayChannel.load() == p->channel) {
    g_overlayChannel.store(-1);
    CloseMovieOverlay();
  }
  delete p;
}

MoviePlayer* Player(int channel) { return ValidChannel(channel) ? g_table[channel] : nullptr; }

void CopyName(char (&dst)[kMovieNameSize], const std::string& name) {
  std::memset(dst, 0, sizeof dst);
  std::memcpy(dst, name.data(), std::min(name.size(), sizeof dst - 1));
}

}  // namespace

void PutMovieFrame(std::uint8_t* dst, int dstPitch, const std::uint8_t* src, int srcPitch, int rowBytes, int rows) {
  if (!dst || !src || rowBytes <= 0 || rows <= 0) return;
  if (dstPitch == rowBytes && srcPitch == rowBytes) {
    std::memcpy(dst, src, static_cast<std::size_t>(rowBytes) * rows);
    return;
  }
  for (int y = 0; y < rows; ++y)
    std::memcpy(dst + static_cast<std::size_t>(y) * dstPitch, src + static_cast<std::size_t>(y) * srcPitch,
                static_cast<std::size_t>(rowBytes));
}

int MovieVolumeSetting() { return std::clamp(LiveGlobal().settings.movieVolume, 0, 100); }

int MovieSoundLevel(int scriptVolume, int movieVolumeSetting) {
  const std::int64_t v = static_cast<std::int64_t>(std::clamp(scriptVolume, 0, kFullScriptVolume)) *
                         std::clamp(movieVolumeSetting, 0, 100) / 100;
  return static_cast<int>(std::clamp<std::int64_t>(2 * v - 10000, kSilentLevel, 0));
}

int LoadMovie(int channel, const char* name, int x, int y, int width, int height, int volume, int plane) {
  if (!ValidChannel(channel)) return 0;
  ReleaseMovie(channel);
  const std::string file = name ? name : "";
  if (file.size() >= static_cast<std::size_t>(kMovieNameSize)) {
    ReportErrorF("ムービーファイル名%sが長すぎます（%dバイトまでです）", file.c_str(), kMovieNameSize - 1);
    return 0;
  }
  std::string path;
  if (file.empty() || !MoviePath(file, &path)) {
    ReportErrorF("ムービーファイル%sが見つかりませんでした", file.c_str());
    return 0;
  }
  const bool overlay = plane < 0;
  if (!overlay && !IsFlipPlane(plane)) {
    ReportErrorF("ムービー出力先プレーン番号にムービープレーン以外のプレーンを使用することは出来ません");
    return 0;
  }

  auto player = std::make_unique<MoviePlayer>();
  MoviePlayer* p = player.get();
  p->channel = channel;
  p->number = g_playerNumbers.fetch_add(1) + 1;
  p->overlay = overlay;
  MovieOptions options;
  // Larger pictures are scaled down into the destination, aspect kept: the
  // converter does it in the same pass, at less cost than the full picture.
  options.fitInside = true;
  if (overlay) {
    options.pixels = MoviePixels::kYuv420;
    options.maxWidth = GraphicsSettings().windowWidth;
    options.maxHeight = GraphicsSettings().windowHeight;
    ClearMovieOverlay();
  } else {
    p->plane = PlaneByNumber(plane);
    options.maxWidth = p->plane->Width;
    options.maxHeight = p->plane->Height;
    for (int i = 0; i < kFlipBuffers; ++i) p->targets[i] = p->plane->FlipBits[i];
  }
  int rate = 0, channels = 0;
  if (MovieSoundFormat(&rate, &channels)) {
    options.soundRate = rate;
    options.soundChannels = channels;
  }
  MovieError error = MovieError::kNone;
  std::string why;
  p->decoder = MovieDecoder::Open(path, options, [p](const MovieFrame& f) { Render(*p, f); }, &error, &why);
  if (!p->decoder) {
    ReportMovieError(file, error, why);
    DestroyPlayer(player.release());
    return 0;
  }
  const MovieInfo& info = p->decoder->Info();
  p->videoWidth = info.outWidth;
  p->videoHeight = info.outHeight;
  p->planeRowBytes = 3 * info.outWidth;
  p->decoder->SetSoundLevel(MovieSoundLevel(volume, MovieVolumeSetting()));
  if (info.hasSound) {
    SoundSection sound;
    AttachMovieSound(channel, p->decoder.get());
  }
  if (overlay) {
    OpenMovieOverlay(info.outWidth, info.outHeight);
    g_overlayChannel.store(channel);
  } else {
    // The plane names its channel for the compositor and shows the
    // picture's size; its buffers keep their capacity. The compositor reads
    // both under the system semaphore.
    SystemSection shared;
    ScopedSection lock(Locks().layer);
    Plane& f = *p->plane;
    f.MovieChannel = channel;
    f.ColorHeader.biWidth = f.MaskHeader.biWidth = info.outWidth;
    f.ColorHeader.biHeight = f.MaskHeader.biHeight = info.outHeight;
  }

  MovieRecord& r = LiveState().movies[channel];
  r.x = x;
  r.y = y;
  r.width = width;
  r.height = height;
  r.volume = volume;
  r.plane = plane;
  CopyName(r.name, file);
  r.inUse = 1;
  r.loaded = 1;
  r.state = kMovieStopped;
  MovieSection section;
  g_table[channel] = player.release();
  return 1;
}

int ControlMovie(int channel, int action, int loop) {
  if (!ValidChannel(channel)) return 4;
  MovieSection section;
  MoviePlayer* p = g_table[channel];
  MovieRecord& r = LiveState().movies[channel];
  if (!p) {
    r.state = kMovieEmpty;
    return 0;
  }
  if (action == kMoviePlay) {
    if (p->decoder->GetState() != MovieDecoder::State::kRunning) {
      if (p->overlay && g_overlayChannel.load() == channel) {
        ClearMovieOverlay();
        ShowMovieOverlay(true);
      }
      p->decoder->Run();
      if (loop != 0) StartLoopThread(*p);
    }
    section.Release();
    // Playing has begun once the position moves (or the wait gives up).
    const int p0 = GetMoviePosition(channel);
    const std::uint32_t t0 = TickCount();
    for (;;) {
      const int now = GetMoviePosition(channel);
      if (now < 0) {
        r.state = kMovieStopped;
        r.loop = loop;
        return 1;
      }
      if (now > p0 + kStartMovementMs || TicksSince(t0, TickCount()) > kStartWaitMs) break;
      if (!SleepUnlessStopped(1) || ScriptEngineStopping()) break;
    }
    LiveState().moviePlaying[channel] = 1;
    r.state = kMoviePlaying;
    r.loop = loop != 0 ? 1 : 0;
    SleepMs(5);
    return 1;
  }
  if (action == kMovieStop) {
    EndLoopThread(*p, kStopLoopWaitMs);
    p->decoder->Stop();
    SleepMs(5);
    LiveState().moviePlaying[channel] = 0;
    SleepMs(5);
  } else if (action == kMoviePause) {
    p->decoder->Pause();
    SleepMs(5);
  }
  r.state = action;
  r.loop = loop;
  return 1;
}

bool ReleaseMovie(int channel) {
  if (!ValidChannel(channel)) return false;
  MovieSection section;
  MovieRecord& r = LiveState().movies[channel];
  r.state = kMovieEmpty;
  r.inUse = 0;
  MoviePlayer* p = g_table[channel];
  if (!p) return false;
  SleepMs(3);
  g_table[channel] = nullptr;
  DestroyPlayer(p);
  SleepMs(3);
  return true;
}

void ReleaseAllMovies() {
  for (int c = 0; c < kMovieChannelCount; ++c) ReleaseMovie(c);
}

int SeekMovie(int channel, int ms) {
  MovieSection section;
  MoviePlayer* p = Player(channel);
  if (!p) return -1;
  SleepMs(1);
  // Whole seconds, as the positions of the original graph were.
  p->decoder->Seek(static_cast<std::int64_t>(ms / 1000) * 1000);
  return ms;
}

int GetMoviePosition(int channel) {
  MovieSection section;
  MoviePlayer* p = Player(channel);
  if (!p) return -1;
  SleepMs(1);
  return static_cast<int>(std::min<std::int64_t>(p->decoder->PositionMs(), INT32_MAX));
}

int GetMovieState(int channel) {
  if (!ValidChannel(channel)) return kMovieEmpty;
  MovieSection section;
  MoviePlayer* p = g_table[channel];
  if (!p) return kMovieEmpty;
  SleepMs(1);
  switch (p->decoder->GetState()) {
    case MovieDecoder::State::kStopped:
      return p->hasLoopThread ? kMoviePlaying : kMovieStopped;
    case MovieDecoder::State::kPaused:
      return kMoviePaused;
    case MovieDecoder::State::kRunning:
      if (p->hasLoopThread) return kMoviePlaying;
      // A movie that is not looping stays running at its end.
      return p->decoder->Ended() ? kMovieStopped : kMoviePlaying;
  }
  return kMovieStopped;
}

bool GetMovieSize(int channel, int* width, int* height) {
  MovieSection section;
  MoviePlayer* p = Player(channel);
  if (!p) return false;
  if (width) *width = p->videoWidth;
  if (height) *height = p->videoHeight;
  return true;
}

int GetMovieFrameIndex(int channel) {
  MovieSection section;
  MoviePlayer* p = Player(channel);
  if (!p) return -1;
  // The buffer written last: buffer 2 before the first picture.
  return (p->nextBuffer.load() + kFlipBuffers - 1) % kFlipBuffers;
}

bool MovieOverlayAvailable() { return MovieOverlaySupported(); }

}  // namespace orvik
