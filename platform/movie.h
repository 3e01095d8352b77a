// Movie files, decoded with FFmpeg (libavformat, libavcodec, libswscale,
// libswresample).
//
// MovieReader decodes a file frame by frame on the caller's thread (tools,
// tests, the fuzz target). MovieDecoder plays one: a demuxing thread reads
// the file and decodes its sound, a video thread decodes and converts the
// pictures and hands each to a sink at its presentation time. Time comes from
// the sound output when the decoder's sound is pulled by a mixer
// (MixSound), from the wall clock otherwise. A picture that is late by more
// than a frame is dropped, never queued up.
//
// Pictures are converted either to 24-bit blue-green-red rows stored bottom
// up, the layout of the engine's planes, or to planar YUV 4:2:0 for the
// display's overlay texture. Sound is converted to interleaved signed 16-bit
// samples at the mixer's rate and channel count.
//
// Nothing here reports through the engine's error routine: opening returns a
// MovieError, and damage found later in a file ends its stream early.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace orvik {

struct SoundStreamFunctions;  // platform/soundlib/soundlib.h

// No picture beyond this is accepted, whatever the caller allows: a damaged
// header that claims more is refused before anything is allocated for it.
inline constexpr int kMovieMaxSide = 8192;
inline constexpr std::int64_t kMovieMaxPixels = std::int64_t{4096} * 4096;

enum class MovieError {
  kNone,
  kMissing,     // no such file
  kUnreadable,  // there is something, but it cannot be read (a folder, no permission)
  kNotAMovie,   // not a container FFmpeg can read, or damaged beyond reading
  kNoVideo,     // no video stream, or none this build can decode
  kTooLarge,    // the picture is larger than the caller's limits
};
// A short English description, for logs and tests.
const char* MovieErrorText(MovieError error);

enum class MoviePixels {
  kBgrBottomUp,  // data[0]: height rows of 3 x width bytes, the bottom row first
  kYuv420,       // data[0..2]: the Y, U and V planes, top row first
};

struct MovieOptions {
  // The largest picture the caller takes. A larger one is refused, or with
  // `fitInside` scaled down (aspect kept) to the largest size inside.
  int maxWidth = kMovieMaxSide;
  int maxHeight = kMovieMaxSide;
  bool fitInside = false;
  MoviePixels pixels = MoviePixels::kBgrBottomUp;
  // Row bytes of the blue-green-red pictures; 0 means 3 x width. The
  // engine's planes keep exactly 3 x width.
  int bgrPitch = 0;
  // Sound wanted at this rate and channel count (1 or 2); 0 ignores the sound.
  int soundRate = 0;
  int soundChannels = 0;
};

struct MovieInfo {
  int width = 0, height = 0;        // the stream's picture
  int outWidth = 0, outHeight = 0;  // the pictures handed out (fitted into the limits)
  double frameRate = 0;             // pictures per second (an estimate for variable rates)
  std::int64_t durationMs = 0;      // 0 when the container does not say
  bool hasSound = false;            // a sound stream that will be decoded
};

// One converted picture, valid during the call that receives it.
struct MovieFrame {
  const std::uint8_t* data[3] = {};
  int pitch[3] = {};
  int width = 0, height = 0;
  std::int64_t timeMs = 0;  // presentation time from the movie's start
};

// Decodes a movie on the caller's thread.
class MovieReader {
 public:
  struct Impl;
  static std::unique_ptr<MovieReader> OpenFile(const std::string& path, const MovieOptions& options,
                                               MovieError* error, std::string* why = nullptr);
  // The bytes stay owned by the caller and must outlive the reader.
  static std::unique_ptr<MovieReader> OpenMemory(const std::uint8_t* data, std::size_t size,
                                                 const MovieOptions& options, MovieError* error,
                                                 std::string* why = nullptr);
  ~MovieReader();
  const MovieInfo& Info() const;
  // Decodes up to the next picture; false at the end of the stream.
  bool NextFrame(MovieFrame* frame);
  // Sound decoded so far (interleaved samples), moved out.
  std::size_t TakeSound(std::int16_t* out, std::size_t maxSamples);
  std::size_t PendingSoundSamples() const;

 private:
  explicit MovieReader(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Plays a movie on threads of its own.
class MovieDecoder {
 public:
  struct Impl;
  // Called on the decoder's video thread with each picture at its time.
  using FrameSink = std::function<void(const MovieFrame& frame)>;
  enum class State { kStopped, kPaused, kRunning };

  // Opens the file and prepares its first picture; the decoder starts
  // stopped at the beginning.
  static std::unique_ptr<MovieDecoder> Open(const std::string& path, const MovieOptions& options, FrameSink sink,
                                            MovieError* error, std::string* why = nullptr);
  // Ends both threads.
  ~MovieDecoder();
  const MovieInfo& Info() const;

  // Running: pictures follow the clock. Paused: the picture at the current
  // position is shown once and the clock stands. Stopped: nothing is shown
  // and the clock stands; running again goes on from the position.
  void Run();
  void Pause();
  void Stop();
  State GetState() const;

  // Moves to `ms` (clamped to 0); the clock waits there until the picture at
  // that position is ready.
  void Seek(std::int64_t ms);
  // The playing position in milliseconds; at the end it stays at the end.
  std::int64_t PositionMs() const;
  // The end of the stream as far as known: the container's duration until
  // the end has been reached, then the end's position.
  std::int64_t StopTimeMs() const;
  // The end was reached and looping did not carry on past it.
  bool Ended() const;
  // The completion event: true once for each time the end was reached.
  bool TakeCompletion();
  // Looping: at the end the movie goes on from its start without a gap.
  void SetLoop(bool on);

  // The sound output hook, on the mixer's thread: fills `frames` frames of
  // interleaved samples at the options' format, silence where there is no
  // sound, and advances the clock by them while running. Once a mixer calls
  // it, the clock follows the mixer.
  void MixSound(std::int16_t* out, int frames);
  // The sound's level in hundredths of a decibel: 0 full, -10000 silent.
  void SetSoundLevel(int hundredthsDb);
  // Whether MixSound drives the clock (set by the mixer binding).
  void UseSoundClock(bool on);

  std::uint64_t FramesShown() const;
  std::uint64_t FramesDropped() const;

 private:
  explicit MovieDecoder(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Movie sound in the sound library's mixer, through the library's stream
// table: each of the `kMovieSoundSlots` slots is one of its streams, which
// the mixer pulls from the decoder (MixSound) beside its channels. The
// caller serialises these calls with the sound library's (the sound
// semaphore).
inline constexpr int kMovieSoundSlots = 5;
// The sound layer hands over the library's stream table once the library
// has started (it must stay valid until replaced), and null before the
// library shuts down; null detaches every slot. Without a table movies play
// without sound, on the wall clock.
void SetMovieSoundOutput(const SoundStreamFunctions* functions);
// The mixer's rate and channel count; false when there is no table or the
// mixer is not open.
bool MovieSoundFormat(int* rate, int* channels);
// Starts feeding `decoder`'s sound into the mix and makes its clock follow
// the mixer. False when there is no mixer (the decoder then keeps the wall
// clock).
bool AttachMovieSound(int slot, MovieDecoder* decoder);
// Stops the slot's stream; when it returns the decoder is no longer called.
void DetachMovieSound(int slot);

}  // namespace orvik
