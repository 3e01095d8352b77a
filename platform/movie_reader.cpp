// Decoding a movie on the caller's thread, picture by picture.
#include <algorithm>
#include <cstring>
#include <deque>

#include "platform/movie.h"
#include "platform/movie_source.h"

namespace orvik {

using movie_detail::AudioDecoder;
using movie_detail::Source;
using movie_detail::VideoDecoder;

namespace {
// Sound kept for TakeSound; beyond this the oldest samples are dropped, so a
// caller that only wants pictures does not collect a whole sound track.
constexpr std::size_t kMaxPendingSamples = std::size_t{1} << 22;
// Threads of the picture decoder of a reader: it decodes one picture at a
// time for its caller, so more would only hold pictures back.
constexpr int kReaderDecoderThreads = 1;
}  // namespace

// The switch has no default, so a compiler that checks enum switches can point out a new error
// without a text; a value outside the enum reaches the last return.
const char* MovieErrorText(MovieError error) {
  switch (error) {
    case MovieError::kNone: return "no error";
    case MovieError::kMissing: return "the file does not exist";
    case MovieError::kUnreadable: return "the file cannot be read";
    case MovieError::kNotAMovie: return "the file is not a movie that can be read";
    case MovieError::kNoVideo: return "the file has no video that can be decoded";
    case MovieError::kTooLarge: return "the picture is too large";
  }
  return "unknown error";
}

struct MovieReader::Impl {
  Source source;
  VideoDecoder video;
  AudioDecoder audio;
  AVPacket* packet = nullptr;
  bool draining = false;
  bool done = false;
  std::deque<std::int16_t> sound;

  // The packet exists only if the library was ready, so Av() is usable here. Members are then
  // destroyed in reverse order, which ends both decoders before the source they point to.
  ~Impl() {
    if (packet) movie_detail::Av().av_packet_free(&packet);
  }

  // Takes the result of opening the source, so a failed open passes straight through before any
  // library function is called.
  MovieError Start(MovieError opened, std::string* why) {
    if (opened != MovieError::kNone) return opened;
    packet = movie_detail::Av().av_packet_alloc();
    if (!packet || !video.Open(source, kReaderDecoderThreads, why)) return MovieError::kNotAMovie;
    // A movie whose sound cannot be decoded still plays silently. With source.audio cleared,
    // ReadRaw drops the sound packets and Next no longer decodes them.
    if (source.audio && !audio.Open(source, nullptr)) {
      source.audio = nullptr;
      source.info.hasSound = false;
    }
    return MovieError::kNone;
  }

  // The limit counts single samples, not frames. With 4,194,000 held and 1,024 stereo frames
  // arriving, the total is 4,196,048, so the oldest 1,744 go.
  void KeepSound(const std::int16_t* samples, int frames) {
    const std::size_t n = static_cast<std::size_t>(frames) * source.options.soundChannels;
    sound.insert(sound.end(), samples, samples + n);
    if (sound.size() > kMaxPendingSamples) sound.erase(sound.begin(), sound.begin() + (sound.size() - kMaxPendingSamples));
  }

  // Takes finished pictures first and reads another packet only when the decoder has none left.
  // Sound met on the way is queued for TakeSound, so it arrives only as pictures are asked for.
  bool Next(MovieFrame* frame) {
    const auto keep = [this](std::int64_t, const std::int16_t* s, int frames) { KeepSound(s, frames); };
    for (;;) {
      std::int64_t us = 0, duration = 0;
      while (video.Receive(&us, &duration)) {
        if (video.Convert(frame)) {
          // Rounds to the nearest millisecond: 41,708 us gives 42.
          frame->timeMs = (us + 500) / 1000;
          return true;
        }
      }
      if (done) return false;
      // Reached once the pictures held back at the end are used up; from then on each call returns
      // false.
      if (draining) {
        done = true;
        continue;
      }
      // A read error is treated like the end of the file. The null packets make both decoders give
      // out what they still hold.
      if (source.Read(packet) < 0) {
        draining = true;
        video.Send(nullptr);
        if (source.audio) audio.Decode(nullptr, keep);
        continue;
      }
      if (packet->stream_index == source.video->index)
        video.Send(packet);
      else if (source.audio)
        audio.Decode(packet, keep);
      movie_detail::Av().av_packet_unref(packet);
    }
  }
};

MovieReader::MovieReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
MovieReader::~MovieReader() = default;

std::unique_ptr<MovieReader> MovieReader::OpenFile(const std::string& path, const MovieOptions& options,
                                                   MovieError* error, std::string* why) {
  auto impl = std::make_unique<Impl>();
  // The source is opened while the arguments are evaluated, so it is ready before Start's body
  // runs.
  const MovieError e = impl->Start(impl->source.OpenFile(path, options, why), why);
  if (error) *error = e;
  if (e != MovieError::kNone) return nullptr;
  return std::unique_ptr<MovieReader>(new MovieReader(std::move(impl)));
}

std::unique_ptr<MovieReader> MovieReader::OpenMemory(const std::uint8_t* data, std::size_t size,
                                                     const MovieOptions& options, MovieError* error,
                                                     std::string* why) {
  auto impl = std::make_unique<Impl>();
  const MovieError e = impl->Start(impl->source.OpenMemory(data, size, options, why), why);
  if (error) *error = e;
  if (e != MovieError::kNone) return nullptr;
  return std::unique_ptr<MovieReader>(new MovieReader(std::move(impl)));
}

const MovieInfo& MovieReader::Info() const { return impl_->source.info; }

bool MovieReader::NextFrame(MovieFrame* frame) { return impl_->Next(frame); }

// Counts are in single samples, so a stereo caller should ask for an even number to keep left and
// right paired. Returns fewer than asked when less is waiting, and 0 when nothing is.
std::size_t MovieReader::TakeSound(std::int16_t* out, std::size_t maxSamples) {
  const std::size_t n = std::min(maxSamples, impl_->sound.size());
  std::copy_n(impl_->sound.begin(), n, out);
  impl_->sound.erase(impl_->sound.begin(), impl_->sound.begin() + static_cast<std::ptrdiff_t>(n));
  return n;
}

std::size_t MovieReader::PendingSoundSamples() const { return impl_->sound.size(); }

}  // namespace orvik
