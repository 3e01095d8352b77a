// Movies made for the tests with the ffmpeg command: every picture carries
// its own number as a row of black and white blocks, and the sound track
// holds a tone over a known stretch of time, so a test can tell from a
// picture which frame it is and from the mix when the tone was heard.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"

namespace orvik::test {

// The number's blocks: a white start block, kNumberBits bits (most
// significant first) and an even parity block, each kBlock pixels square,
// on one row kBlock pixels from the top and the left edge. Blocks sit on the
// codec's 16 x 16 grid, so the encoder keeps them crisp.
inline constexpr int kNumberBits = 10;
inline constexpr int kBlock = 16;
inline constexpr int kNumberBlocks = kNumberBits + 2;
inline constexpr int kMinNumberedWidth = (kNumberBlocks + 2) * kBlock;  // 224
inline constexpr int kMinNumberedHeight = 3 * kBlock;

struct TestMovie {
  int width = kMinNumberedWidth, height = 64;
  int fps = 30;
  int frames = 90;
  // A tone of toneHz at `amplitude` (of full scale) over each span of
  // milliseconds {from, to}; no sound track when `sound` is false.
  bool sound = false;
  int soundRate = 48000;
  std::vector<std::pair<int, int>> tones;
  int toneHz = 1000;
  double amplitude = 0.5;
  std::string videoCodec = "mpeg1video";
  std::string audioCodec = "mp2";
  std::string container = "mpeg";
  // Extra encoder options (e.g. {"-preset", "veryfast"}).
  std::vector<std::string> extra;
};

// One picture, top row first, 3 bytes per pixel: a grey field with the
// number's blocks and a bar that moves with the number (so that pictures
// differ beyond the blocks, as real ones do).
inline void PaintNumberedFrame(std::vector<std::uint8_t>& rgbTopDown, int width, int height, int number) {
  rgbTopDown.assign(static_cast<std::size_t>(width) * height * 3, 96);
  const auto fill = [&](int x0, int y0, int w, int h, std::uint8_t v) {
    for (int y = y0; y < y0 + h && y < height; ++y)
      for (int x = x0; x < x0 + w && x < width; ++x)
        for (int c = 0; c < 3; ++c) rgbTopDown[(static_cast<std::size_t>(y) * width + x) * 3 + c] = v;
  };
  int parity = 0;
  for (int b = 0; b < kNumberBlocks; ++b) {
    int bit = 1;  // the start block
    if (b >= 1 && b <= kNumberBits) {
      bit = (number >> (kNumberBits - b)) & 1;
      parity ^= bit;
    } else if (b == kNumberBlocks - 1) {
      bit = parity;
    }
    fill(kBlock * (b + 1), kBlock, kBlock, kBlock, bit ? 235 : 16);
  }
  const int bar = (number * 8) % std::max(1, width - 8);
  fill(bar, height - kBlock, 8, kBlock, 200);
}

// Reads the number back from a picture given as a pixel reader luma(x, y)
// (top row 0) of a picture scaled by `scale` from the painted one. -1 when
// the blocks do not make a number (no start block, wrong parity).
template <typename Luma>
int ReadFrameNumber(Luma luma, double scale = 1.0) {
  const auto bitAt = [&](int b) {
    int sum = 0, n = 0;
    const int cx = static_cast<int>((kBlock * (b + 1) + kBlock / 2) * scale);
    const int cy = static_cast<int>((kBlock + kBlock / 2) * scale);
    const int r = std::max(1, static_cast<int>(kBlock / 4 * scale));
    for (int y = cy - r; y < cy + r; ++y)
      for (int x = cx - r; x < cx + r; ++x) sum += luma(x, y), ++n;
    const int mean = sum / std::max(1, n);
    if (mean > 170) return 1;
    if (mean < 80) return 0;
    return -1;
  };
  if (bitAt(0) != 1) return -1;
  int number = 0, parity = 0;
  for (int b = 1; b <= kNumberBits; ++b) {
    const int bit = bitAt(b);
    if (bit < 0) return -1;
    number = number << 1 | bit;
    parity ^= bit;
  }
  return bitAt(kNumberBlocks - 1) == parity ? number : -1;
}

// The number in a blue-green-red picture stored bottom up with `pitch` row bytes.
inline int ReadFrameNumberBgr(const std::uint8_t* bits, int width, int height, int pitch, double scale = 1.0) {
  return ReadFrameNumber(
      [&](int x, int y) {
        if (x < 0 || y < 0 || x >= width || y >= height) return 0;
        const std::uint8_t* p = bits + static_cast<std::size_t>(height - 1 - y) * pitch + x * 3;
        return (p[0] + 2 * p[1] + p[2]) / 4;
      },
      scale);
}

// The sound track of a movie: 16-bit stereo at clip.soundRate.
inline std::vector<std::int16_t> TestMovieSound(const TestMovie& clip) {
  const std::int64_t frames = static_cast<std::int64_t>(clip.frames) * clip.soundRate / clip.fps;
  std::vector<std::int16_t> s(static_cast<std::size_t>(frames) * 2, 0);
  for (const auto& [from, to] : clip.tones) {
    const std::int64_t a = static_cast<std::int64_t>(from) * clip.soundRate / 1000;
    const std::int64_t b = static_cast<std::int64_t>(to) * clip.soundRate / 1000;
    for (std::int64_t i = std::max<std::int64_t>(0, a); i < std::min(b, frames); ++i) {
      const double v =
          clip.amplitude * 32767 * std::sin(2 * M_PI * clip.toneHz * static_cast<double>(i - a) / clip.soundRate);
      s[static_cast<std::size_t>(i) * 2] = s[static_cast<std::size_t>(i) * 2 + 1] =
          static_cast<std::int16_t>(std::lround(v));
    }
  }
  return s;
}

// Writes the movie to `path` (scratch files beside it). False with the
// encoder's complaint in `log` when ffmpeg failed.
inline bool MakeTestMovie(const std::string& path, const TestMovie& clip, std::string* log = nullptr) {
  const std::string raw = path + ".frames", pcm = path + ".pcm";
  {
    std::vector<std::uint8_t> all, frame;
    all.reserve(static_cast<std::size_t>(clip.width) * clip.height * 3 * clip.frames);
    for (int i = 0; i < clip.frames; ++i) {
      PaintNumberedFrame(frame, clip.width, clip.height, i);
      all.insert(all.end(), frame.begin(), frame.end());
    }
    if (!WriteWholeFile(raw, all.data(), all.size())) return false;
  }
  std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
                                   "-f", "rawvideo", "-pix_fmt", "rgb24",
                                   "-s", std::to_string(clip.width) + "x" + std::to_string(clip.height),
                                   "-r", std::to_string(clip.fps), "-i", raw};
  if (clip.sound) {
    const std::vector<std::int16_t> s = TestMovieSound(clip);
    if (!WriteWholeFile(pcm, s.data(), s.size() * sizeof(std::int16_t))) return false;
    argv.insert(argv.end(), {"-f", "s16le", "-ar", std::to_string(clip.soundRate), "-ac", "2", "-i", pcm});
  }
  argv.insert(argv.end(), {"-c:v", clip.videoCodec, "-pix_fmt", "yuv420p"});
  if (clip.videoCodec == "mpeg1video") argv.insert(argv.end(), {"-q:v", "2", "-g", "15"});
  if (clip.sound) argv.insert(argv.end(), {"-c:a", clip.audioCodec, "-b:a", "192k"});
  argv.insert(argv.end(), clip.extra.begin(), clip.extra.end());
  argv.insert(argv.end(), {"-f", clip.container, path});
  const ProcessResult r = RunProcess(argv, "", {}, 120000);
  RemoveFile(raw);
  RemoveFile(pcm);
  if (log) *log = r.errors;
  return r.started && !r.timedOut && r.exitCode == 0;
}

}  // namespace orvik::test
