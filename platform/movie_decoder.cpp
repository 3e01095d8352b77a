// Playing a movie: a demuxing thread and a video thread per decoder.
//
// The demuxing thread reads packets, decodes the sound into a ring of
// samples placed on the timeline, and queues the picture packets. The video
// thread decodes and converts each picture, waits for its time on the clock
// and hands it to the sink. The clock runs on a continuous timeline: a loop
// adds the movie's length instead of starting again at zero, so pictures
// and sound of the next pass follow without a gap, and the position is the
// timeline less the start of the pass it is in.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>

#include "platform/movie.h"
#include "platform/movie_source.h"
#include "platform/thread.h"

namespace orvik {

using movie_detail::AudioDecoder;
using movie_detail::kUsPerSecond;
using movie_detail::Source;
using movie_detail::VideoDecoder;

namespace {

// Threads of each picture decoder: two keep a 720p stream well ahead of its
// time without holding many pictures back.
constexpr int kPlayerDecoderThreads = 2;
// Picture packets read ahead at most.
constexpr std::size_t kMaxQueuedPackets = 256;
constexpr std::size_t kMaxQueuedBytes = std::size_t{32} << 20;
// At the end of a looping pass, the next is read once no more than this many
// picture packets of it wait (a quarter second at 30 pictures a second).
constexpr std::size_t kWrapAheadPackets = 8;
// Sound decoded ahead at most, and the room the demuxer waits for.
constexpr int kSoundRingSeconds = 4;
constexpr std::int64_t kSoundRoomUs = 500000;
// Sound this close to its time plays on without a jump.
constexpr std::int64_t kSoundSlackUs = 15000;
// Mixer calls this close together belong to one mixing pass.
constexpr std::int64_t kMixPassUs = 2000;
// A mixer that has not called for this long no longer drives the clock.
constexpr std::int64_t kSoundStallUs = 250000;
// The video thread looks at the clock at least this often while it waits.
constexpr std::int64_t kMaxClockWaitUs = 40000;
constexpr std::int64_t kMinClockWaitUs = 500;
// Positions beyond this (about eleven days) are brought back to it.
constexpr std::int64_t kMaxPositionMs = std::int64_t{1} << 30;
constexpr int kSilentLevel = -10000;

std::int64_t NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

struct MovieDecoder::Impl {
  struct Item {
    enum Kind { kPacket, kFlush, kWrap, kEnd } kind;
    int serial;
    AVPacket* packet;
    std::int64_t value;  // flush: the seek target; wrap: the new pass's start; end: the sound's end
  };

  Source source;
  VideoDecoder video;
  AudioDecoder audio;
  FrameSink sink;
  int rate = 0, channels = 0;  // the sound output's format

  std::mutex m;
  std::condition_variable demuxWake, videoWake;
  bool quit = false;
  State state = State::kStopped;
  bool loop = false;
  int serial = 0;  // one more for every seek
  bool seekPending = false;
  std::int64_t seekUs = 0;

  // The clock on the timeline. While it ticks it is baseUs plus the wall
  // time since refWallUs, or plus the sound frames mixed since it started.
  bool ticking = false;
  std::int64_t baseUs = 0, refWallUs = 0;
  bool soundAttached = false, soundClock = false;
  std::int64_t consumed = 0, passStart = 0, passWallUs = 0;
  bool prerolled = false;  // the picture at the position is ready
  bool shownSinceSeek = false;
  bool ended = false, completion = false;
  std::int64_t endUs = 0;
  std::deque<std::int64_t> boundaries;  // starts of the passes the demuxer has begun
  std::int64_t passStartUs = 0;         // start of the pass the clock is in

  std::deque<Item> queue;
  std::size_t queueBytes = 0;

  // Sound ready to mix: ringFrames frames from timeline frame ringStart.
  std::vector<std::int16_t> ring;
  std::int64_t ringCapacity = 0, ringHead = 0, ringFrames = 0, ringStart = 0;
  std::int64_t soundSkipUntil = 0;  // timeline frame before which decoded sound is dropped
  std::int64_t soundEndUs = 0;
  std::atomic<float> gain{1.0f};

  std::atomic<std::uint64_t> shown{0}, dropped{0};
  EngineThread demuxThread, videoThread;

  // --- The clock (m held) -----------------------------------------------------

  std::int64_t FramesToUs(std::int64_t f) const { return rate > 0 ? f * kUsPerSecond / rate : 0; }
  std::int64_t UsToFrames(std::int64_t us) const { return us * rate / kUsPerSecond; }

  std::int64_t ClockUs(std::int64_t now) const {
    if (!ticking) return baseUs;
    if (soundClock) {
      const std::int64_t inPass = std::min(UsToFrames(std::max<std::int64_t>(0, now - passWallUs)), consumed - passStart);
      return baseUs + FramesToUs(passStart + inPass);
    }
    return baseUs + (now - refWallUs);
  }

  void SetTicking(bool on, std::int64_t now) {
    if (on == ticking) return;
    if (!on) {
      baseUs = ClockUs(now);
      ticking = false;
      return;
    }
    ticking = true;
    refWallUs = passWallUs = now;
    consumed = passStart = 0;
  }

  void UpdateClock(std::int64_t now) { SetTicking(state == State::kRunning && prerolled && !ended, now); }

  // A mixer that stopped calling hands the clock back to the wall.
  void CheckSoundStall(std::int64_t now) {
    if (!soundClock || !ticking || now - passWallUs <= kSoundStallUs) return;
    SetTicking(false, now);
    soundClock = false;
    UpdateClock(now);
  }

  std::int64_t Timeline(std::int64_t now) const { return ended ? endUs : ClockUs(now); }

  std::int64_t PassStart(std::int64_t t) const {
    std::int64_t start = passStartUs;
    for (std::int64_t b : boundaries) {
      if (t < b) break;
      start = b;
    }
    return start;
  }

  void PruneBoundaries(std::int64_t now) {
    const std::int64_t t = Timeline(now);
    while (!boundaries.empty() && t >= boundaries.front()) {
      passStartUs = boundaries.front();
      boundaries.pop_front();
    }
  }

  // --- The queue and the sound ring (m held) ---------------------------------------

  void Push(Item item) {
    if (item.packet) queueBytes += static_cast<std::size_t>(item.packet->size);
    queue.push_back(item);
    videoWake.notify_one();
  }

  void ClearQueue() {
    for (Item& i : queue) movie_detail::Av().av_packet_free(&i.packet);
    queue.clear();
    queueBytes = 0;
  }

  bool HasRoom() const {
    if (queue.size() >= kMaxQueuedPackets || queueBytes >= kMaxQueuedBytes) return false;
    // Only sound that a running mixer will take holds the demuxer back;
    // otherwise the oldest sound gives way.
    if (!soundClock || !prerolled || ringCapacity == 0) return true;
    return ringCapacity - ringFrames >= UsToFrames(kSoundRoomUs);
  }

  // Writes n frames (zeros for null) after the ring's end, dropping the
  // oldest frames when it is full.
  void WriteRing(const std::int16_t* s, std::int64_t n) {
    const std::int64_t total = ringFrames + n;
    const std::int64_t dropOld = total - std::min(total, ringCapacity);
    const std::int64_t dropExisting = std::min(dropOld, ringFrames);
    ringHead = (ringHead + dropExisting) % ringCapacity;
    ringFrames -= dropExisting;
    ringStart += dropExisting;
    const std::int64_t dropNew = dropOld - dropExisting;
    if (s) s += dropNew * channels;
    n -= dropNew;
    ringStart += dropNew;
    std::int64_t tail = (ringHead + ringFrames) % ringCapacity;
    while (n > 0) {
      const std::int64_t run = std::min(n, ringCapacity - tail);
      std::int16_t* d = ring.data() + tail * channels;
      if (s) {
        std::memcpy(d, s, static_cast<std::size_t>(run * channels) * sizeof(std::int16_t));
        s += run * channels;
      } else {
        std::memset(d, 0, static_cast<std::size_t>(run * channels) * sizeof(std::int16_t));
      }
      ringFrames += run;
      n -= run;
      tail = (tail + run) % ringCapacity;
    }
  }

  void DropRing(std::int64_t n) {
    n = std::min(n, ringFrames);
    ringHead = (ringHead + n) % ringCapacity;
    ringFrames -= n;
    ringStart += n;
  }

  void AppendSound(std::int64_t us, const std::int16_t* s, int frames) {
    if (ringCapacity == 0 || frames <= 0) return;
    std::int64_t f0 = UsToFrames(us), n = frames;
    if (f0 < soundSkipUntil) {
      const std::int64_t cut = std::min(n, soundSkipUntil - f0);
      s += cut * channels;
      n -= cut;
      f0 += cut;
      if (n <= 0) return;
    }
    const std::int64_t slack = UsToFrames(kSoundSlackUs);
    if (ringFrames == 0) {
      ringStart = f0;
    } else {
      const std::int64_t gap = f0 - (ringStart + ringFrames);
      if (gap > slack) {
        WriteRing(nullptr, std::min(gap, ringCapacity));
      } else if (gap < -slack) {
        const std::int64_t cut = std::min(n, -gap);
        s += cut * channels;
        n -= cut;
        if (n <= 0) return;
      }
    }
    WriteRing(s, n);
    soundEndUs = std::max(soundEndUs, FramesToUs(ringStart + ringFrames));
  }

  // --- Threads ------------------------------------------------------------------

  void DemuxLoop() {
    AVPacket* packet = movie_detail::Av().av_packet_alloc();
    if (!packet) return;
    int current = 0;  // the serial of the pass being read
    std::int64_t passOffset = 0, passEndUs = 0;
    bool atEnd = false;
    const auto keepSound = [&](std::int64_t us, const std::int16_t* s, int frames) {
      std::lock_guard lock(m);
      if (current == serial && !seekPending) AppendSound(us + passOffset, s, frames);
      passEndUs = std::max(passEndUs, us + FramesToUs(frames));
    };
    // Where a packet's content ends; a picture without a duration lasts a
    // frame. A packet without a presentation time is shown as long after its
    // decoding time as the others are (the pictures the decoder holds back).
    const std::int64_t frameUs = static_cast<std::int64_t>(kUsPerSecond / source.info.frameRate);
    std::int64_t reorderUs = 0;
    const auto packetEnd = [&](const AVPacket* p, const AVStream* st) {
      std::int64_t t = 0;
      if (p->pts != AV_NOPTS_VALUE) {
        t = source.ToUs(p->pts, st->time_base);
        if (st == source.video && p->dts != AV_NOPTS_VALUE)
          reorderUs = std::clamp(t - source.ToUs(p->dts, st->time_base), reorderUs, kUsPerSecond);
      } else if (p->dts != AV_NOPTS_VALUE) {
        t = source.ToUs(p->dts, st->time_base) + (st == source.video ? reorderUs : 0);
      } else {
        return;
      }
      std::int64_t d = p->duration > 0 ? movie_detail::Av().av_rescale_q(p->duration, st->time_base, AVRational{1, kUsPerSecond}) : 0;
      if (st == source.video && (d <= 0 || d > kUsPerSecond)) d = frameUs;
      passEndUs = std::max(passEndUs, t + std::clamp<std::int64_t>(d, 0, kUsPerSecond));
    };
    std::unique_lock lock(m);
    for (;;) {
      demuxWake.wait(lock, [&] { return quit || seekPending || (!atEnd && HasRoom()); });
      if (quit) break;
      if (seekPending) {
        seekPending = false;
        const int s = serial;
        const std::int64_t target = seekUs;
        lock.unlock();
        source.SeekTo(target);
        audio.Flush();
        lock.lock();
        if (s != serial || seekPending) continue;
        current = s;
        passOffset = 0;
        passEndUs = 0;
        atEnd = false;
        Push({Item::kFlush, s, nullptr, target});
        continue;
      }
      lock.unlock();
      const int r = source.Read(packet);
      if (r < 0) {
        if (source.audio) audio.Decode(nullptr, keepSound);
        lock.lock();
        // Decide between going round and ending only once the video thread
        // has taken nearly all of the pass: a loop switched on or off before
        // its last quarter second counts (a short movie is read to its end
        // long before it is played, often before its loop is set), and the
        // next pass still has time to be ready.
        demuxWake.wait(lock, [&] {
          return quit || seekPending || current != serial || queue.size() <= kWrapAheadPackets;
        });
        if (quit) break;
        const bool again = loop && current == serial && !seekPending && passEndUs > 0;
        lock.unlock();
        const bool wrapped = again && source.SeekTo(0);
        if (wrapped) audio.Flush();
        lock.lock();
        if (current != serial || seekPending) continue;  // the seek's flush comes next
        if (wrapped) {
          passOffset += passEndUs;
          passEndUs = 0;
          boundaries.push_back(passOffset);
          Push({Item::kWrap, current, nullptr, passOffset});
        } else {
          Push({Item::kEnd, current, nullptr, soundEndUs});
          atEnd = true;
        }
        continue;
      }
      if (packet->stream_index == source.video->index) {
        packetEnd(packet, source.video);
        AVPacket* queued = movie_detail::Av().av_packet_alloc();
        if (queued) movie_detail::Av().av_packet_move_ref(queued, packet);
        movie_detail::Av().av_packet_unref(packet);
        lock.lock();
        if (queued && current == serial && !seekPending)
          Push({Item::kPacket, current, queued, 0});
        else
          movie_detail::Av().av_packet_free(&queued);
      } else {
        packetEnd(packet, source.audio);
        audio.Decode(packet, keepSound);
        movie_detail::Av().av_packet_unref(packet);
        lock.lock();
      }
    }
    lock.unlock();
    movie_detail::Av().av_packet_free(&packet);
  }

  // Waits for the picture's time and shows it. False when a seek or the end
  // of the decoder made the rest of the current packet pointless.
  bool ShowFrame(std::int64_t t, std::int64_t duration, std::int64_t passOffset, std::int64_t skipUntil, int s) {
    std::unique_lock lock(m);
    if (quit || s != serial) return false;
    if (t + duration <= skipUntil) return true;  // before the position sought
    if (prerolled && ticking && ClockUs(NowUs()) > t + duration) {
      ++dropped;  // too late to be worth converting
      return true;
    }
    lock.unlock();
    MovieFrame frame;
    const bool ok = video.Convert(&frame);
    frame.timeMs = (t - passOffset + 500) / 1000;
    lock.lock();
    if (quit || s != serial) return false;
    if (!ok) return true;
    if (!prerolled) {
      prerolled = true;
      UpdateClock(NowUs());
    }
    std::int64_t now = NowUs();
    for (;;) {
      if (quit || s != serial) return false;
      now = NowUs();
      CheckSoundStall(now);
      PruneBoundaries(now);
      if (state == State::kRunning && ticking && ClockUs(now) >= t) break;
      if (state == State::kPaused && !shownSinceSeek) break;
      if (ticking)
        videoWake.wait_for(lock, std::chrono::microseconds(
                                     std::clamp(t - ClockUs(now), kMinClockWaitUs, kMaxClockWaitUs)));
      else
        videoWake.wait(lock);
    }
    if (state == State::kRunning && ClockUs(now) > t + duration) {
      ++dropped;
      return true;
    }
    shownSinceSeek = true;
    lock.unlock();
    if (sink) sink(frame);
    ++shown;
    return true;
  }

  // The end of the stream: once the clock has passed the last picture and
  // the sound, the decoder has ended.
  void FinishStream(std::int64_t endT, int s, std::unique_lock<std::mutex>& lock) {
    if (!prerolled) {
      prerolled = true;
      UpdateClock(NowUs());
    }
    for (;;) {
      if (quit || s != serial) return;
      const std::int64_t now = NowUs();
      CheckSoundStall(now);
      if (ticking && ClockUs(now) >= endT) break;
      if (ticking)
        videoWake.wait_for(lock, std::chrono::microseconds(
                                     std::clamp(endT - ClockUs(now), kMinClockWaitUs, kMaxClockWaitUs)));
      else
        videoWake.wait(lock);
    }
    const std::int64_t now = NowUs();
    ended = true;
    completion = true;
    endUs = endT;
    UpdateClock(now);
    baseUs = endT;
    PruneBoundaries(now);
  }

  void VideoLoop() {
    std::int64_t skipUntil = 0, passOffset = 0, lastEnd = 0;
    std::unique_lock lock(m);
    // Decodes what the decoder holds; a seek drops the rest.
    const auto drain = [&](int s) {
      std::int64_t t = 0, d = 0;
      while (video.Receive(&t, &d)) {
        lastEnd = std::max(lastEnd, t + passOffset + d);
        if (!ShowFrame(t + passOffset, d, passOffset, skipUntil, s)) {
          while (video.Receive(&t, &d)) {
          }
          return;
        }
      }
    };
    for (;;) {
      videoWake.wait(lock, [&] { return quit || !queue.empty(); });
      if (quit) break;
      Item item = queue.front();
      queue.pop_front();
      if (item.packet) queueBytes -= static_cast<std::size_t>(item.packet->size);
      demuxWake.notify_one();
      if (item.serial != serial) {
        movie_detail::Av().av_packet_free(&item.packet);
        continue;
      }
      lock.unlock();
      switch (item.kind) {
        case Item::kFlush:
          video.Flush();
          skipUntil = item.value;
          passOffset = 0;
          lastEnd = 0;
          break;
        case Item::kPacket:
          video.Send(item.packet);
          movie_detail::Av().av_packet_free(&item.packet);
          drain(item.serial);
          break;
        case Item::kWrap:
          video.Send(nullptr);
          drain(item.serial);
          video.Flush();
          passOffset = skipUntil = item.value;
          break;
        case Item::kEnd:
          video.Send(nullptr);
          drain(item.serial);
          video.Flush();
          lock.lock();
          FinishStream(std::max(lastEnd, item.value), item.serial, lock);
          lock.unlock();
          break;
      }
      lock.lock();
    }
  }

  void SetState(State s) {
    {
      std::lock_guard lock(m);
      state = s;
      UpdateClock(NowUs());
    }
    videoWake.notify_all();
    demuxWake.notify_all();
  }
};

MovieDecoder::MovieDecoder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

MovieDecoder::~MovieDecoder() {
  {
    std::lock_guard lock(impl_->m);
    impl_->quit = true;
  }
  impl_->videoWake.notify_all();
  impl_->demuxWake.notify_all();
  if (impl_->demuxThread.Valid()) impl_->demuxThread.Wait(-1);
  if (impl_->videoThread.Valid()) impl_->videoThread.Wait(-1);
  impl_->ClearQueue();
}

std::unique_ptr<MovieDecoder> MovieDecoder::Open(const std::string& path, const MovieOptions& options,
                                                 FrameSink sink, MovieError* error, std::string* why) {
  auto impl = std::make_unique<Impl>();
  MovieError e = impl->source.OpenFile(path, options, why);
  if (e == MovieError::kNone && !impl->video.Open(impl->source, kPlayerDecoderThreads, why))
    e = MovieError::kNotAMovie;
  if (error) *error = e;
  if (e != MovieError::kNone) return nullptr;
  Impl& d = *impl;
  if (d.source.audio && !d.audio.Open(d.source, nullptr)) {
    d.source.audio = nullptr;
    d.source.info.hasSound = false;
  }
  if (d.source.audio) {
    d.rate = options.soundRate;
    d.channels = options.soundChannels;
    d.ringCapacity = static_cast<std::int64_t>(d.rate) * kSoundRingSeconds;
    d.ring.assign(static_cast<std::size_t>(d.ringCapacity * d.channels), 0);
  }
  d.sink = std::move(sink);
  d.Push({Impl::Item::kFlush, 0, nullptr, 0});
  std::unique_ptr<MovieDecoder> decoder(new MovieDecoder(std::move(impl)));
  d.demuxThread = StartThread("movie demux", ThreadPriority::kNormal, [&d] { d.DemuxLoop(); });
  // The video thread's pictures are due at their time: one step above
  // normal, where the system allows it.
  d.videoThread = StartThread("movie video", ThreadPriority::kAboveNormal, [&d] { d.VideoLoop(); });
  if (!d.demuxThread.Valid() || !d.videoThread.Valid()) {
    if (error) *error = MovieError::kNotAMovie;
    if (why) *why = "no thread could be started";
    return nullptr;
  }
  return decoder;
}

const MovieInfo& MovieDecoder::Info() const { return impl_->source.info; }

void MovieDecoder::Run() { impl_->SetState(State::kRunning); }
void MovieDecoder::Pause() { impl_->SetState(State::kPaused); }
void MovieDecoder::Stop() { impl_->SetState(State::kStopped); }

MovieDecoder::State MovieDecoder::GetState() const {
  std::lock_guard lock(impl_->m);
  return impl_->state;
}

void MovieDecoder::Seek(std::int64_t ms) {
  Impl& d = *impl_;
  {
    std::lock_guard lock(d.m);
    const std::int64_t now = NowUs();
    const std::int64_t target = std::clamp<std::int64_t>(ms, 0, kMaxPositionMs) * 1000;
    ++d.serial;
    d.seekPending = true;
    d.seekUs = target;
    d.SetTicking(false, now);
    d.baseUs = target;
    d.prerolled = false;
    d.shownSinceSeek = false;
    d.ended = false;
    d.completion = false;
    d.boundaries.clear();
    d.passStartUs = 0;
    d.ClearQueue();
    d.ringHead = d.ringFrames = 0;
    d.ringStart = d.soundSkipUntil = d.UsToFrames(target);
    d.soundEndUs = 0;
    d.UpdateClock(now);
  }
  d.videoWake.notify_all();
  d.demuxWake.notify_all();
}

std::int64_t MovieDecoder::PositionMs() const {
  Impl& d = *impl_;
  std::lock_guard lock(d.m);
  const std::int64_t now = NowUs();
  d.CheckSoundStall(now);
  const std::int64_t t = d.Timeline(now);
  return std::max<std::int64_t>(0, t - d.PassStart(t)) / 1000;
}

std::int64_t MovieDecoder::StopTimeMs() const {
  Impl& d = *impl_;
  std::lock_guard lock(d.m);
  if (d.ended) return std::max<std::int64_t>(0, d.endUs - d.PassStart(d.endUs)) / 1000;
  return d.source.info.durationMs > 0 ? d.source.info.durationMs : std::numeric_limits<std::int64_t>::max();
}

bool MovieDecoder::Ended() const {
  std::lock_guard lock(impl_->m);
  return impl_->ended;
}

bool MovieDecoder::TakeCompletion() {
  std::lock_guard lock(impl_->m);
  const bool c = impl_->completion;
  impl_->completion = false;
  return c;
}

void MovieDecoder::SetLoop(bool on) {
  {
    std::lock_guard lock(impl_->m);
    impl_->loop = on;
  }
  impl_->demuxWake.notify_all();
}

void MovieDecoder::MixSound(std::int16_t* out, int frames) {
  Impl& d = *impl_;
  if (frames <= 0) return;
  const std::size_t samples = static_cast<std::size_t>(frames) * std::max(1, d.channels);
  std::unique_lock lock(d.m);
  if (!d.ticking || d.channels == 0) {
    std::memset(out, 0, samples * sizeof(std::int16_t));
    return;
  }
  const std::int64_t now = NowUs();
  // The timeline frame this block starts at.
  const std::int64_t at = d.soundClock ? d.UsToFrames(d.baseUs) + d.consumed : d.UsToFrames(d.ClockUs(now));
  std::int64_t done = 0;
  if (d.ringFrames > 0) {
    const std::int64_t off = at - d.ringStart, slack = d.UsToFrames(kSoundSlackUs);
    if (off > slack) {
      d.DropRing(off);
    } else if (off < -slack) {
      done = std::min<std::int64_t>(-off, frames);
      std::memset(out, 0, static_cast<std::size_t>(done * d.channels) * sizeof(std::int16_t));
    }
  }
  const float g = d.gain.load(std::memory_order_relaxed);
  while (done < frames && d.ringFrames > 0) {
    const std::int64_t run = std::min({frames - done, d.ringFrames, d.ringCapacity - d.ringHead});
    const std::int16_t* src = d.ring.data() + d.ringHead * d.channels;
    std::int16_t* dst = out + done * d.channels;
    const std::size_t n = static_cast<std::size_t>(run * d.channels);
    if (g >= 1.0f) {
      std::memcpy(dst, src, n * sizeof(std::int16_t));
    } else {
      for (std::size_t i = 0; i < n; ++i)
        dst[i] = static_cast<std::int16_t>(std::lrint(std::clamp(src[i] * g, -32768.0f, 32767.0f)));
    }
    d.DropRing(run);
    done += run;
  }
  if (done < frames)
    std::memset(out + done * d.channels, 0, static_cast<std::size_t>((frames - done) * d.channels) * sizeof(std::int16_t));
  if (d.soundClock) {
    if (now - d.passWallUs > kMixPassUs) {
      d.passStart = d.consumed;
      d.passWallUs = now;
    }
    d.consumed += frames;
  }
  lock.unlock();
  d.demuxWake.notify_one();
}

void MovieDecoder::SetSoundLevel(int hundredthsDb) {
  float g = 1.0f;
  if (hundredthsDb <= kSilentLevel)
    g = 0.0f;
  else if (hundredthsDb < 0)
    g = static_cast<float>(std::pow(10.0, hundredthsDb / 2000.0));
  impl_->gain.store(g, std::memory_order_relaxed);
}

void MovieDecoder::UseSoundClock(bool on) {
  Impl& d = *impl_;
  {
    std::lock_guard lock(d.m);
    const std::int64_t now = NowUs();
    d.SetTicking(false, now);
    d.soundAttached = on;
    d.soundClock = on && d.channels > 0;
    d.UpdateClock(now);
  }
  d.demuxWake.notify_all();
  d.videoWake.notify_all();
}

std::uint64_t MovieDecoder::FramesShown() const { return impl_->shown.load(); }
std::uint64_t MovieDecoder::FramesDropped() const { return impl_->dropped.load(); }

}  // namespace orvik
