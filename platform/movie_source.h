// The pieces both movie front ends are built from: the container with its
// chosen streams, the picture decoder with its converter, and the sound
// decoder with its resampler. Times are microseconds from the movie's start.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/movie.h"
#include "platform/movie_library.h"

namespace orvik::movie_detail {

inline constexpr std::int64_t kUsPerSecond = 1000000;

// Bytes of a file held in memory, read through a custom I/O context.
struct MemoryInput {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t pos = 0;
};

// The container and the streams chosen from it.
class Source {
 public:
  Source() = default;
  ~Source();
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;

  MovieError OpenFile(const std::string& path, const MovieOptions& options, std::string* why);
  MovieError OpenMemory(const std::uint8_t* data, std::size_t size, const MovieOptions& options, std::string* why);

  // The next packet of a chosen stream (the caller unrefs it). A negative
  // result ends the stream: its end, or damage that cannot be read past.
  int Read(AVPacket* packet);
  // Moves to the key picture at or before `us`, so that decoding from there
  // reaches the picture at `us`; false when the container cannot seek.
  bool SeekTo(std::int64_t us);
  // A stream timestamp as time from the movie's start.
  std::int64_t ToUs(std::int64_t ts, AVRational base) const;

  AVFormatContext* format = nullptr;
  AVStream* video = nullptr;
  AVStream* audio = nullptr;  // null unless sound is wanted and decodable
  const AVCodec* videoCodec = nullptr;
  const AVCodec* audioCodec = nullptr;
  MovieInfo info;
  MovieOptions options;

 private:
  MovieError Finish(std::string* why);
  int ReadRaw(AVPacket* packet);
  bool SeekNear(std::int64_t us);
  std::int64_t PeekKeyPicture();
  void ClearStash();
  MemoryInput memory_;
  // Packets read while looking for the key picture after a seek.
  std::deque<AVPacket*> stash_;
  AVIOContext* io_ = nullptr;
  std::int64_t originUs_ = 0;
};

// Decodes the picture stream and converts pictures to the options' layout.
class VideoDecoder {
 public:
  VideoDecoder() = default;
  ~VideoDecoder();
  VideoDecoder(const VideoDecoder&) = delete;
  VideoDecoder& operator=(const VideoDecoder&) = delete;

  bool Open(const Source& source, int threads, std::string* why);
  // A packet, or null to drain the pictures held back at the end.
  void Send(const AVPacket* packet);
  // The next decoded picture with its time and duration; false when the
  // decoder needs more input.
  bool Receive(std::int64_t* us, std::int64_t* durationUs);
  // Converts the picture Receive returned last into `frame` (pointing into
  // storage of this decoder, valid until the next call). False for a picture
  // that cannot be converted (a damaged size or format).
  bool Convert(MovieFrame* frame);
  // Forgets everything held (after a seek or a drain).
  void Flush();

 private:
  const Source* source_ = nullptr;
  AVCodecContext* context_ = nullptr;
  AVFrame* frame_ = nullptr;
  SwsContext* scaler_ = nullptr;
  std::vector<std::uint8_t> staging_;
  int pitch_ = 0;
  // In the stream's ticks: where the next picture follows the last one, the
  // first packet's time after a flush, and one picture's length.
  std::int64_t nextTicks_ = 0;
  bool haveNext_ = false;
  std::int64_t firstTicks_ = AV_NOPTS_VALUE;
  std::int64_t frameTicks_ = 1;
};

// Decodes the sound stream into interleaved signed 16-bit samples.
class AudioDecoder {
 public:
  // Receives converted samples whose first frame plays at `us`.
  using Output = std::function<void(std::int64_t us, const std::int16_t* samples, int frames)>;

  AudioDecoder() = default;
  ~AudioDecoder();
  AudioDecoder(const AudioDecoder&) = delete;
  AudioDecoder& operator=(const AudioDecoder&) = delete;

  bool Open(const Source& source, std::string* why);
  // A packet, or null to drain; every decoded block goes to `out`.
  void Decode(const AVPacket* packet, const Output& out);
  void Flush();
  bool Usable() const { return context_ != nullptr; }

 private:
  bool MatchResampler(const AVFrame* f);
  const Source* source_ = nullptr;
  AVCodecContext* context_ = nullptr;
  AVFrame* frame_ = nullptr;
  SwrContext* resampler_ = nullptr;
  int inRate_ = 0, inFormat_ = -1;
  AVChannelLayout inLayout_{};
  std::vector<std::int16_t> out_;
  std::int64_t nextUs_ = 0;
};

// Keeps FFmpeg's own messages off standard error: the engine reports bad
// movies in its own words.
void QuietLibraryLog();

}  // namespace orvik::movie_detail
