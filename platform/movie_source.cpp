// The container, the picture decoder and the sound decoder of a movie.
#include "platform/movie_source.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <mutex>

namespace orvik::movie_detail {
namespace {

// Size of the buffer through which the container reads a movie held in memory.
constexpr int kIoBufferBytes = 32768;
// Pictures per second assumed when the container does not say, and the
// range a claimed rate is brought into.
constexpr double kDefaultFrameRate = 25.0;
constexpr double kMinFrameRate = 1.0, kMaxFrameRate = 240.0;
// A picture claiming to last longer than this has a damaged duration.
constexpr std::int64_t kMaxFrameUs = kUsPerSecond;
// Seeking: how often and how far back a landing after the time asked is
// tried again, and how many packets are read looking for a key picture.
constexpr int kSeekAttempts = 8;
// The step doubles on each retry. With eight attempts the distances back are 0, 0.5, 1, 2, 4, 8,
// 16 and 32 seconds.
constexpr std::int64_t kSeekStepUs = kUsPerSecond / 2;
// A key picture this little after the time asked still counts as being on time, which absorbs
// rounding between time bases.
constexpr std::int64_t kSeekSlackUs = 1000;
constexpr int kMaxPeekPackets = 4096;
// SaturatingSub gives half this value when it overflows, so a damaged timestamp is not mistaken
// for the marker.
constexpr std::int64_t kNoKeyPicture = std::numeric_limits<std::int64_t>::min();
// The converter's vector code may write a little past the end of a row; the
// staging pictures have this much room after their last byte.
constexpr std::size_t kConverterSlack = 64;
// One decoded sound block is never converted into more frames than this.
constexpr int kMaxSoundBlockFrames = 1 << 20;

// Read callback for a movie in memory. A read near the end is cut short: with 100 bytes, position
// 70 and 64 asked, it copies 30. The end is reported as AVERROR_EOF, not as 0 bytes.
int ReadMemory(void* opaque, std::uint8_t* buffer, int size) {
  auto* m = static_cast<MemoryInput*>(opaque);
  if (m->pos >= m->size || size <= 0) return AVERROR_EOF;
  const std::size_t n = std::min(static_cast<std::size_t>(size), m->size - m->pos);
  std::memcpy(buffer, m->data + m->pos, n);
  m->pos += n;
  return static_cast<int>(n);
}

std::int64_t SeekMemory(void* opaque, std::int64_t offset, int whence) {
  auto* m = static_cast<MemoryInput*>(opaque);
  const auto size = static_cast<std::int64_t>(m->size);
  // A size query, not a move: the position stays as it is.
  if (whence & AVSEEK_SIZE) return size;
  whence &= ~AVSEEK_FORCE;
  std::int64_t base = 0;
  if (whence == SEEK_SET) base = 0;
  else if (whence == SEEK_CUR) base = static_cast<std::int64_t>(m->pos);
  else if (whence == SEEK_END) base = size;
  else return AVERROR(EINVAL);
  // Tested without forming base + offset first, which could overflow. With 100 bytes and position
  // 30, a relative seek accepts -30 to 70; landing exactly at the end is allowed, and the next
  // read reports the end. A refused seek leaves the position alone.
  if (offset < -base || offset > size - base) return AVERROR(EINVAL);
  m->pos = static_cast<std::size_t>(base + offset);
  return base + offset;
}

// Calls through Av(), so it may be used only once MovieLibraryReady has returned true.
std::string ErrorText(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  Av().av_strerror(error, text, sizeof text);
  return text;
}

MovieError Fail(std::string* why, MovieError error, const std::string& text) {
  if (why) *why = text;
  return error;
}

// a - b without overflow (timestamps of damaged files may be anything).
std::int64_t SaturatingSub(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  // The sign of b tells the direction: taking away a positive number can only overflow downwards.
  // Half the limit is returned so that later small sums still have room.
  if (__builtin_sub_overflow(a, b, &r)) return b > 0 ? std::numeric_limits<std::int64_t>::min() / 2
                                                     : std::numeric_limits<std::int64_t>::max() / 2;
  return r;
}

std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? std::numeric_limits<std::int64_t>::max() / 2
                                                     : std::numeric_limits<std::int64_t>::min() / 2;
  return r;
}

}  // namespace

void QuietLibraryLog() {
  // The log level is one setting for the whole process, so setting it once is enough. It needs the
  // function table, so callers check MovieLibraryReady first.
  static std::once_flag once;
  std::call_once(once, [] { Av().av_log_set_level(AV_LOG_QUIET); });
}

// The container goes first because it reads through io_. Closing it leaves a custom io_ alone, so
// that is freed here, and its buffer separately since avio_context_free does not free it. The
// buffer is taken from io_ because the library may have replaced the one first given.
Source::~Source() {
  ClearStash();
  if (format) Av().avformat_close_input(&format);
  if (io_) {
    Av().av_freep(&io_->buffer);
    Av().avio_context_free(&io_);
  }
}

MovieError Source::OpenFile(const std::string& path, const MovieOptions& opts, std::string* why) {
  options = opts;
  struct stat st {};
  // The file is examined before the library is touched, so a missing or unreadable file is
  // reported as such even where the movie libraries cannot be loaded.
  if (stat(path.c_str(), &st) != 0) {
    const int e = errno;
    if (e == ENOENT || e == ENOTDIR) return Fail(why, MovieError::kMissing, "no such file");
    return Fail(why, MovieError::kUnreadable, std::strerror(e));
  }
  if (!S_ISREG(st.st_mode)) return Fail(why, MovieError::kUnreadable, "not a regular file");
  if (access(path.c_str(), R_OK) != 0) return Fail(why, MovieError::kUnreadable, std::strerror(errno));
  if (!MovieLibraryReady(why)) return MovieError::kNotAMovie;
  QuietLibraryLog();
  // Only the file protocol, also for anything the container refers to: a
  // name never reaches the network or another program.
  AVDictionary* dict = nullptr;
  Av().av_dict_set(&dict, "protocol_whitelist", "file", 0);
  // The prefix keeps a name with a colon from being read as a protocol: "concat:a.mp4" becomes
  // "file:concat:a.mp4", an ordinary file name.
  const std::string url = "file:" + path;
  const int r = Av().avformat_open_input(&format, url.c_str(), nullptr, &dict);
  // Opening leaves the options it did not use in the dictionary, so it is freed on success and on
  // failure.
  Av().av_dict_free(&dict);
  if (r < 0) {
    format = nullptr;
    // The file can still vanish or become unreadable after the checks above, so the library's own
    // error is sorted into the same kinds.
    if (r == AVERROR(ENOENT)) return Fail(why, MovieError::kMissing, ErrorText(r));
    if (r == AVERROR(EACCES) || r == AVERROR(EISDIR) || r == AVERROR(EIO))
      return Fail(why, MovieError::kUnreadable, ErrorText(r));
    return Fail(why, MovieError::kNotAMovie, ErrorText(r));
  }
  return Finish(why);
}

MovieError Source::OpenMemory(const std::uint8_t* data, std::size_t size, const MovieOptions& opts,
                              std::string* why) {
  if (!MovieLibraryReady(why)) return MovieError::kNotAMovie;
  QuietLibraryLog();
  options = opts;
  // The bytes are not copied, and packets are read from them long after this returns: the caller
  // must keep them alive as long as the Source. The address of memory_ goes to io_ below, so the
  // Source must also stay where it is.
  memory_ = MemoryInput{data, size, 0};
  auto* buffer = static_cast<std::uint8_t*>(Av().av_malloc(kIoBufferBytes));
  if (!buffer) return Fail(why, MovieError::kNotAMovie, "out of memory");
  io_ = Av().avio_alloc_context(buffer, kIoBufferBytes, 0, &memory_, ReadMemory, nullptr, SeekMemory);
  if (!io_) {
    // Until a context has taken the buffer over, it has to be freed by hand.
    Av().av_free(buffer);
    return Fail(why, MovieError::kNotAMovie, "out of memory");
  }
  format = Av().avformat_alloc_context();
  if (!format) return Fail(why, MovieError::kNotAMovie, "out of memory");
  format->pb = io_;
  // Tells the library that pb belongs to the caller, so closing the container does not close it;
  // the destructor does.
  format->flags |= AVFMT_FLAG_CUSTOM_IO;
  const int r = Av().avformat_open_input(&format, nullptr, nullptr, nullptr);
  if (r < 0) {
    format = nullptr;  // freed by FFmpeg
    return Fail(why, MovieError::kNotAMovie, ErrorText(r));
  }
  return Finish(why);
}

// Shared second half of both opens: picks the streams, settles the output size and fills info. The
// size checks come before info is written, so a refused movie leaves it untouched.
MovieError Source::Finish(std::string* why) {
  // The decoders opened to read the stream parameters refuse oversized
  // pictures as the real ones do.
  std::vector<AVDictionary*> streamOptions(format->nb_streams, nullptr);
  for (auto& d : streamOptions) Av().av_dict_set_int(&d, "max_pixels", kMovieMaxPixels, 0);
  const int r = Av().avformat_find_stream_info(format, streamOptions.empty() ? nullptr : streamOptions.data());
  // As with opening, unused entries stay in the dictionaries, and each one must be freed whatever
  // the result.
  for (auto& d : streamOptions) Av().av_dict_free(&d);
  if (r < 0) return Fail(why, MovieError::kNotAMovie, "no stream information: " + ErrorText(r));

  // The picture stream: the container's favourite, else the first one this
  // build decodes; cover pictures of sound files do not count.
  const int best = Av().av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  // The first usable stream is taken, then replaced if the favourite comes up later. With videos
  // at 1 and 2 and best = 2, 1 is chosen and then 2; if the favourite is a cover picture or has no
  // decoder, 1 stays.
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    AVStream* s = format->streams[i];
    if (s->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || (s->disposition & AV_DISPOSITION_ATTACHED_PIC)) continue;
    const AVCodec* codec = Av().avcodec_find_decoder(s->codecpar->codec_id);
    if (!codec) continue;
    if (!video || static_cast<int>(i) == best) {
      video = s;
      videoCodec = codec;
    }
  }
  if (!video) return Fail(why, MovieError::kNoVideo, "no video stream that can be decoded");

  const int w = video->codecpar->width, h = video->codecpar->height;
  if (w <= 0 || h <= 0) return Fail(why, MovieError::kNotAMovie, "the picture has no size");
  // Widened before multiplying, so that two large sides cannot overflow int.
  if (w > kMovieMaxSide || h > kMovieMaxSide || static_cast<std::int64_t>(w) * h > kMovieMaxPixels)
    return Fail(why, MovieError::kTooLarge, "picture of " + std::to_string(w) + "x" + std::to_string(h));
  const int maxW = std::max(1, options.maxWidth), maxH = std::max(1, options.maxHeight);
  int outW = w, outH = h;
  if (w > maxW || h > maxH) {
    if (!options.fitInside)
      return Fail(why, MovieError::kTooLarge,
                  "picture of " + std::to_string(w) + "x" + std::to_string(h) + " beyond " + std::to_string(maxW) +
                      "x" + std::to_string(maxH));
    // The smaller ratio wins, which keeps the shape: 1280x720 into 640x480 gives min(0.5, 0.667) =
    // 0.5, so 640x360. The clamp keeps a very thin picture at least one pixel wide and high.
    const double scale = std::min(static_cast<double>(maxW) / w, static_cast<double>(maxH) / h);
    outW = std::clamp(static_cast<int>(w * scale), 1, maxW);
    outH = std::clamp(static_cast<int>(h * scale), 1, maxH);
  }
  // Odd sides lose one pixel, 853 becoming 852, so that the halves used for the chroma planes in
  // Convert are exact.
  if (options.pixels == MoviePixels::kYuv420) {
    // Chroma is shared by 2 x 2 pixels.
    outW = std::max(2, outW & ~1);
    outH = std::max(2, outH & ~1);
  }
  // A pitch of 0 means tightly packed rows; VideoDecoder::Open then works out the pitch itself.
  if (options.pixels == MoviePixels::kBgrBottomUp && options.bgrPitch != 0 && options.bgrPitch < 3 * outW)
    return Fail(why, MovieError::kTooLarge, "rows wider than the pitch given");

  info.width = w;
  info.height = h;
  info.outWidth = outW;
  info.outHeight = outH;
  const AVRational rate = Av().av_guess_frame_rate(format, video, nullptr);
  // A missing or zero rate becomes 25, and a claimed 1000 is brought down to 240.
  // VideoDecoder::Open derives the length of a picture without a duration from this.
  info.frameRate = rate.num > 0 && rate.den > 0 ? std::clamp(av_q2d(rate), kMinFrameRate, kMaxFrameRate)
                                                : kDefaultFrameRate;
  // The container's duration is in microseconds, so dividing by 1000 gives milliseconds; a
  // stream's duration is in its own time base and needs rescaling.
  if (format->duration > 0 && format->duration != AV_NOPTS_VALUE)
    info.durationMs = format->duration / 1000;
  else if (video->duration > 0 && video->duration != AV_NOPTS_VALUE)
    info.durationMs = Av().av_rescale_q(video->duration, video->time_base, AVRational{1, 1000});
  // Many containers do not start at 0. ToUs takes this origin off and SeekNear adds it back, so
  // callers see a movie that starts at 0.
  if (format->start_time != AV_NOPTS_VALUE)
    originUs_ = format->start_time;
  else if (video->start_time != AV_NOPTS_VALUE)
    originUs_ = Av().av_rescale_q(video->start_time, video->time_base, AV_TIME_BASE_Q);

  if (options.soundRate > 0 && (options.soundChannels == 1 || options.soundChannels == 2)) {
    // Passing the picture stream's index prefers sound that belongs with it. Having no usable
    // sound is not an error; audio just stays unset.
    const int a = Av().av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, video->index, nullptr, 0);
    if (a >= 0) {
      AVStream* s = format->streams[a];
      const AVCodec* codec = Av().avcodec_find_decoder(s->codecpar->codec_id);
      if (codec && s->codecpar->sample_rate > 0 && s->codecpar->ch_layout.nb_channels > 0) {
        audio = s;
        audioCodec = codec;
      }
    }
  }
  info.hasSound = audio != nullptr;
  // Lets the container skip the unused streams early; ReadRaw still filters, since packets of them
  // may come through.
  for (unsigned i = 0; i < format->nb_streams; ++i)
    if (format->streams[i] != video && format->streams[i] != audio) format->streams[i]->discard = AVDISCARD_ALL;
  return MovieError::kNone;
}

// Gives the next packet of the chosen streams, which the caller must unref, or the library's
// negative code at the end or on an error.
int Source::ReadRaw(AVPacket* packet) {
  for (;;) {
    const int r = Av().av_read_frame(format, packet);
    if (r < 0) return r;
    if (packet->stream_index == video->index || (audio && packet->stream_index == audio->index)) return 0;
    Av().av_packet_unref(packet);
  }
}

// Packets that PeekKeyPicture read ahead come out first and in their old order, so the decoders
// see an unbroken stream after a seek.
int Source::Read(AVPacket* packet) {
  if (stash_.empty()) return ReadRaw(packet);
  AVPacket* p = stash_.front();
  stash_.pop_front();
  // Moves the contents without copying and leaves p blank, so only its shell remains to be freed.
  Av().av_packet_move_ref(packet, p);
  Av().av_packet_free(&p);
  return 0;
}

void Source::ClearStash() {
  for (AVPacket*& p : stash_) Av().av_packet_free(&p);
  stash_.clear();
}

bool Source::SeekNear(std::int64_t us) {
  const std::int64_t ts = originUs_ + us;
  // Stream -1 means the time is in microseconds. The upper bound equals the target, which asks for
  // a landing not after it; containers that refuse this are tried with the older call, first
  // backwards and then in either direction. The landing may still be late, so SeekTo checks it.
  int r = Av().avformat_seek_file(format, -1, std::numeric_limits<std::int64_t>::min(), ts, ts, 0);
  if (r < 0) r = Av().av_seek_frame(format, -1, ts, AVSEEK_FLAG_BACKWARD);
  if (r < 0) r = Av().av_seek_frame(format, -1, ts, 0);
  return r >= 0;
}

// Reads on to the first key picture, keeping the packets for Read; picture
// packets before it cannot be decoded and are dropped. Its time, or
// kNoKeyPicture when none comes soon.
std::int64_t Source::PeekKeyPicture() {
  for (int n = 0; n < kMaxPeekPackets; ++n) {
    AVPacket* p = Av().av_packet_alloc();
    // The end of the file and a failed allocation both stop the search; packets already stashed
    // stay there for Read.
    if (!p || ReadRaw(p) < 0) {
      Av().av_packet_free(&p);
      return kNoKeyPicture;
    }
    if (p->stream_index != video->index) {
      // Sound is kept even before the key picture, so none is lost by looking ahead.
      stash_.push_back(p);
      continue;
    }
    if (!(p->flags & AV_PKT_FLAG_KEY)) {
      Av().av_packet_free(&p);
      continue;
    }
    const std::int64_t ts = p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
    stash_.push_back(p);
    // A key picture without any time is stashed all the same, but it cannot be compared, so it is
    // reported as not found and SeekTo accepts the landing.
    return ts == AV_NOPTS_VALUE ? kNoKeyPicture : ToUs(ts, video->time_base);
  }
  return kNoKeyPicture;
}

// Only moves the container. The decoders still hold data from the old place until their Flush is
// called, and pictures between the key picture and the time asked still come out.
bool Source::SeekTo(std::int64_t us) {
  // Containers without an index land near the time asked, sometimes just
  // after the key picture that precedes it: look at the key picture found
  // and step back until it is not after the time.
  us = std::max<std::int64_t>(0, us);
  std::int64_t back = 0;
  for (int attempt = 0; attempt < kSeekAttempts; ++attempt) {
    ClearStash();
    // If the first seek fails the container cannot seek there and the result is false; if a step
    // back fails, the start of the movie is tried instead.
    if (!SeekNear(us - back)) return attempt > 0 && SeekNear(0);
    const std::int64_t key = PeekKeyPicture();
    // Asked for 10 s with the key picture at 10.4 s, the next try aims at 9.5 s; a key picture at
    // 9 s is then accepted.
    if (key == kNoKeyPicture || key <= us + kSeekSlackUs) return true;
    back = back == 0 ? kSeekStepUs : back * 2;
  }
  // Out of attempts: the last landing is kept, with its packets in the stash, even though it is
  // late.
  return true;
}

std::int64_t Source::ToUs(std::int64_t ts, AVRational base) const {
  // With a time base of 1/90000 and an origin of 500,000 us, 180,000 ticks are 2,000,000 us,
  // giving 1,500,000.
  return SaturatingSub(Av().av_rescale_q(ts, base, AV_TIME_BASE_Q), originUs_);
}

// --- Pictures -----------------------------------------------------------------

VideoDecoder::~VideoDecoder() {
  // Without the library the pointers in Av() are null, and even freeing nothing would call through
  // them.
  if (!MovieLibraryReady(nullptr)) return;  // nothing was ever made
  Av().sws_freeContext(scaler_);
  Av().av_frame_free(&frame_);
  Av().avcodec_free_context(&context_);
}

bool VideoDecoder::Open(const Source& source, int threads, std::string* why) {
  // Only the address is kept, so the source must outlive the decoder and stay in place.
  source_ = &source;
  context_ = Av().avcodec_alloc_context3(source.videoCodec);
  frame_ = Av().av_frame_alloc();
  if (!context_ || !frame_ || Av().avcodec_parameters_to_context(context_, source.video->codecpar) < 0) {
    if (why) *why = "out of memory";
    return false;
  }
  context_->pkt_timebase = source.video->time_base;
  context_->thread_count = threads;
  // Frame threads hold back several pictures before the first comes out, so the thread count is a
  // trade of delay for speed.
  context_->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  // The size in the container can differ from the one in the stream itself, so the decoder gets
  // the limit too.
  context_->max_pixels = kMovieMaxPixels;
  const int r = Av().avcodec_open2(context_, source.videoCodec, nullptr);
  if (r < 0) {
    if (why) *why = "the video decoder refused the stream: " + ErrorText(r);
    return false;
  }
  const AVRational rate = Av().av_d2q(source.info.frameRate, 1000000);
  // Length of one picture in stream ticks: at 25 per second and a time base of 1/90000, 3,600. A
  // coarse time base could round to 0, and time would then stand still, hence at least 1.
  frameTicks_ = std::max<std::int64_t>(1, Av().av_rescale_q(1, av_inv_q(rate), source.video->time_base));
  const MovieInfo& info = source.info;
  if (source.options.pixels == MoviePixels::kBgrBottomUp) {
    pitch_ = source.options.bgrPitch != 0 ? source.options.bgrPitch : 3 * info.outWidth;
    // The BGR size is fixed from here on, so one buffer serves each picture; the YUV buffer is
    // sized in Convert, and only if it is needed.
    staging_.assign(static_cast<std::size_t>(pitch_) * info.outHeight + kConverterSlack, 0);
  }
  return true;
}

// A null packet starts draining. The first packet after opening or a flush leaves its time in
// firstTicks_, for Receive to use if the first picture carries none.
void VideoDecoder::Send(const AVPacket* packet) {
  if (packet && !haveNext_ && firstTicks_ == AV_NOPTS_VALUE)
    firstTicks_ = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
  // Every caller receives all pictures after a send, so the decoder always
  // has room; a damaged packet is skipped.
  Av().avcodec_send_packet(context_, packet);
}

bool VideoDecoder::Receive(std::int64_t* us, std::int64_t* durationUs) {
  // Negative means the decoder needs another packet, has reached its end or failed; the caller
  // reads on in each case.
  if (Av().avcodec_receive_frame(context_, frame_) < 0) return false;
  const AVRational base = source_->video->time_base;
  // Kept in the stream's own ticks, so that pictures timed one after the
  // other gather no rounding.
  std::int64_t d = frame_->pkt_duration;
  // A missing duration, or one above a second, is replaced by the length from the frame rate.
  if (d <= 0 || Av().av_rescale_q(d, base, AVRational{1, kUsPerSecond}) > kMaxFrameUs) d = frameTicks_;
  // A picture whose packet carried no presentation time follows the one
  // before it; the first after a start or a seek is the key picture, timed
  // by its packet (the decoder's guess would take the time of the packet
  // after it). Pictures come out in presentation order, so time never goes
  // back.
  std::int64_t t = nextTicks_;
  if (frame_->pts != AV_NOPTS_VALUE)
    t = frame_->pts;
  else if (!haveNext_ && firstTicks_ != AV_NOPTS_VALUE)
    t = firstTicks_;
  else if (!haveNext_ && frame_->best_effort_timestamp != AV_NOPTS_VALUE)
    t = frame_->best_effort_timestamp;
  // Half a picture of jitter is allowed. With d = 3600 and 7200 expected, 5400 is kept but 5000
  // becomes 7200. Jumps forward are accepted as they are.
  if (haveNext_ && t < SaturatingSub(nextTicks_, d / 2)) t = nextTicks_;
  // This is both the end of this picture and the time of the next one if it has none of its own.
  nextTicks_ = SaturatingAdd(t, d);
  haveNext_ = true;
  *us = source_->ToUs(t, base);
  *durationUs = std::clamp<std::int64_t>(SaturatingSub(source_->ToUs(nextTicks_, base), *us), 1, kMaxFrameUs);
  return true;
}

// Converts the picture last received. The planes in out are borrowed: they point into frame_ or
// staging_, so they hold only until the next Receive or Convert, and the caller does not free
// them.
bool VideoDecoder::Convert(MovieFrame* out) {
  const AVFrame* f = frame_;
  const MovieInfo& info = source_->info;
  // The size is checked for each picture, because a stream can change it midway.
  if (f->width <= 0 || f->height <= 0 || static_cast<std::int64_t>(f->width) * f->height > kMovieMaxPixels ||
      f->format < 0)
    return false;
  const auto format = static_cast<AVPixelFormat>(f->format);
  const int W = info.outWidth, H = info.outHeight;
  *out = MovieFrame{};
  out->width = W;
  out->height = H;
  const bool yuv = source_->options.pixels == MoviePixels::kYuv420;
  if (yuv && (format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P) && f->width == W && f->height == H) {
    // Already in the overlay's layout: no copy at all.
    for (int i = 0; i < 3; ++i) {
      out->data[i] = f->data[i];
      out->pitch[i] = f->linesize[i];
    }
    return true;
  }
  // With equal sizes only the pixel format changes, so no smoothing between pixels is wanted.
  const bool same = f->width == W && f->height == H;
  // Returns the same converter while the parameters are unchanged, and otherwise frees it and
  // makes a new one.
  scaler_ = Av().sws_getCachedContext(scaler_, f->width, f->height, format, W, H,
                                 yuv ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_BGR24, same ? SWS_POINT : SWS_BILINEAR,
                                 nullptr, nullptr, nullptr);
  if (!scaler_) return false;
  // High-definition pictures use the HD colour matrix unless they say otherwise.
  const bool hd = f->colorspace == AVCOL_SPC_BT709 || (f->colorspace == AVCOL_SPC_UNSPECIFIED && f->height >= 720);
  const bool fullRange = f->color_range == AVCOL_RANGE_JPEG || format == AV_PIX_FMT_YUVJ420P ||
                         format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P;
  // The output uses the default matrix, with full range for BGR and limited range for YUV.
  // Brightness 0 and 1 << 16 for contrast and saturation, which is 1.0 in 16.16 fixed point, leave
  // the picture unadjusted.
  Av().sws_setColorspaceDetails(scaler_, Av().sws_getCoefficients(hd ? SWS_CS_ITU709 : SWS_CS_DEFAULT), fullRange ? 1 : 0,
                           Av().sws_getCoefficients(SWS_CS_DEFAULT), yuv ? 0 : 1, 0, 1 << 16, 1 << 16);
  std::uint8_t* dst[4] = {};
  int stride[4] = {};
  if (!yuv) {
    // Bottom-up rows: start at the last row and walk upwards.
    dst[0] = staging_.data() + static_cast<std::size_t>(H - 1) * pitch_;
    // With 480 rows and a pitch of 1,920, the top row goes to offset 479 * 1920 = 919,680 and the
    // bottom row to 0. The caller gets the buffer's start and a positive pitch, so it reads the
    // bottom row first.
    stride[0] = -pitch_;
    out->data[0] = staging_.data();
    out->pitch[0] = pitch_;
  } else {
    // Three planes in one buffer, one after the other: 640x360 takes 230,400 bytes for luma and
    // 57,600 for each chroma plane, plus the slack.
    const std::size_t luma = static_cast<std::size_t>(W) * H;
    const std::size_t chroma = static_cast<std::size_t>(W / 2) * (H / 2);
    if (staging_.size() != luma + 2 * chroma + kConverterSlack) staging_.assign(luma + 2 * chroma + kConverterSlack, 0);
    dst[0] = staging_.data();
    dst[1] = dst[0] + luma;
    dst[2] = dst[1] + chroma;
    stride[0] = W;
    stride[1] = stride[2] = W / 2;
    for (int i = 0; i < 3; ++i) {
      out->data[i] = dst[i];
      out->pitch[i] = stride[i];
    }
  }
  // The result is the number of rows written; 0 or less means the conversion failed, and the
  // reader then skips this picture.
  return Av().sws_scale(scaler_, f->data, f->linesize, 0, f->height, dst, stride) > 0;
}

// For use after a seek. Clearing haveNext_ lets time jump backwards once, and clearing firstTicks_
// lets Send note the time of the new key picture.
void VideoDecoder::Flush() {
  if (context_) Av().avcodec_flush_buffers(context_);
  haveNext_ = false;
  firstTicks_ = AV_NOPTS_VALUE;
}

// --- Sound --------------------------------------------------------------------

AudioDecoder::~AudioDecoder() {
  if (!MovieLibraryReady(nullptr)) return;  // nothing was ever made
  Av().swr_free(&resampler_);
  Av().av_channel_layout_uninit(&inLayout_);
  Av().av_frame_free(&frame_);
  Av().avcodec_free_context(&context_);
}

bool AudioDecoder::Open(const Source& source, std::string* why) {
  source_ = &source;
  context_ = Av().avcodec_alloc_context3(source.audioCodec);
  frame_ = Av().av_frame_alloc();
  if (!context_ || !frame_ || Av().avcodec_parameters_to_context(context_, source.audio->codecpar) < 0) {
    // Leaves context_ null after a failure, which turns later calls to Decode and Flush into
    // harmless no-ops on it.
    Av().avcodec_free_context(&context_);
    if (why) *why = "out of memory";
    return false;
  }
  context_->pkt_timebase = source.audio->time_base;
  const int r = Av().avcodec_open2(context_, source.audioCodec, nullptr);
  if (r < 0) {
    Av().avcodec_free_context(&context_);
    if (why) *why = "the sound decoder refused the stream: " + ErrorText(r);
    return false;
  }
  return true;
}

// Makes sure resampler_ fits this frame's format, rate and channel layout, and rebuilds it when
// one of them changes midway. On false the frame has to be skipped.
bool AudioDecoder::MatchResampler(const AVFrame* f) {
  if (resampler_ && f->format == inFormat_ && f->sample_rate == inRate_ &&
      Av().av_channel_layout_compare(&f->ch_layout, &inLayout_) == 0)
    return true;
  Av().swr_free(&resampler_);
  // Marks the remembered input as invalid until a new resampler is complete, so a failure on the
  // way is tried afresh with the next frame.
  inFormat_ = -1;
  if (f->sample_rate <= 0 || f->ch_layout.nb_channels <= 0 || f->format < 0) return false;
  AVChannelLayout in{};
  if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
    Av().av_channel_layout_default(&in, f->ch_layout.nb_channels);
  else if (Av().av_channel_layout_copy(&in, &f->ch_layout) < 0)
    return false;
  AVChannelLayout out{};
  Av().av_channel_layout_default(&out, source_->options.soundChannels);
  // The output is interleaved 16-bit sound in the caller's rate and channel count, whatever the
  // movie holds.
  int r = Av().swr_alloc_set_opts2(&resampler_, &out, AV_SAMPLE_FMT_S16, source_->options.soundRate, &in,
                              static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr);
  Av().av_channel_layout_uninit(&in);
  Av().av_channel_layout_uninit(&out);
  if (r < 0 || Av().swr_init(resampler_) < 0) {
    Av().swr_free(&resampler_);
    return false;
  }
  Av().av_channel_layout_uninit(&inLayout_);
  // The frame's own layout is remembered, not the default put in place of an unspecified one;
  // otherwise such frames would never compare equal and each would rebuild the resampler.
  if (Av().av_channel_layout_copy(&inLayout_, &f->ch_layout) < 0) {
    Av().swr_free(&resampler_);
    return false;
  }
  inFormat_ = f->format;
  inRate_ = f->sample_rate;
  return true;
}

void AudioDecoder::Decode(const AVPacket* packet, const Output& out) {
  if (!context_) return;
  // A refused packet is skipped, but a refused null packet is not: the decoder may already be
  // draining and still hold sound.
  if (Av().avcodec_send_packet(context_, packet) < 0 && packet) return;
  const int channels = source_->options.soundChannels;
  while (Av().avcodec_receive_frame(context_, frame_) >= 0) {
    const AVFrame* f = frame_;
    if (f->nb_samples <= 0 || !MatchResampler(f)) continue;
    std::int64_t ts = f->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE) ts = f->pts;
    // A block without a time starts where the one before it ended.
    const std::int64_t t = ts != AV_NOPTS_VALUE ? source_->ToUs(ts, source_->audio->time_base) : nextUs_;
    // 1,024 samples at 48,000 per second move the expected time on by 21,333 us.
    nextUs_ = t + static_cast<std::int64_t>(f->nb_samples) * kUsPerSecond / f->sample_rate;
    // What the resampler still holds plays before this block.
    const std::int64_t delay = Av().swr_get_delay(resampler_, kUsPerSecond);
    // An upper bound that includes the samples still held inside; the real count is what
    // swr_convert returns.
    const int maxOut = Av().swr_get_out_samples(resampler_, f->nb_samples);
    if (maxOut <= 0 || maxOut > kMaxSoundBlockFrames) continue;
    out_.resize(static_cast<std::size_t>(maxOut) * channels);
    auto* o = reinterpret_cast<std::uint8_t*>(out_.data());
    const int n = Av().swr_convert(resampler_, &o, maxOut, const_cast<const std::uint8_t**>(f->extended_data),
                              f->nb_samples);
    // Nothing of f may be used after this; the time and the converted sound have already been
    // taken from it.
    Av().av_frame_unref(frame_);
    // The callback gets the start time, the samples and the count in frames. out_ is reused for
    // the next block, so the callback must copy what it keeps, as KeepSound does.
    if (n > 0) out(t - delay, out_.data(), n);
  }
}

void AudioDecoder::Flush() {
  if (context_) Av().avcodec_flush_buffers(context_);
  // The resampler still holds sound from before the seek, which would otherwise be heard at the
  // new place; the next frame makes a new one.
  Av().swr_free(&resampler_);
  inFormat_ = -1;
}

}  // namespace orvik::movie_detail
