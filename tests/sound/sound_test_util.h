// Helpers of the sound tests: WAVE images made in memory and the mixed output
// of SDL's disk audio driver read back as samples.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/vorbis.h"

namespace orvik::test {

inline constexpr int kRate = 44100;

// A 16-bit stereo WAVE image of `frames` frames, both channels f(i).
template <typename F>
std::string MakeWave(int frames, F f, int rate = kRate) {
  std::vector<std::uint8_t> bytes(44 + static_cast<std::size_t>(frames) * 4);
  WriteWaveHeader(bytes.data(), 2, rate, static_cast<std::uint32_t>(frames) * 4);
  for (int i = 0; i < frames; ++i) {
    auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(f(i)));
    for (int c = 0; c < 2; ++c) {
      bytes[44 + static_cast<std::size_t>(i) * 4 + c * 2] = static_cast<std::uint8_t>(v);
      bytes[44 + static_cast<std::size_t>(i) * 4 + c * 2 + 1] = static_cast<std::uint8_t>(v >> 8);
    }
  }
  return std::string(bytes.begin(), bytes.end());
}

inline int Ms(int ms) { return kRate * ms / 1000; }

// A constant level: every output sample is the level times the channel gain,
// so the gain can be read off the output exactly.
inline std::string LevelWave(int ms, int level) {
  return MakeWave(Ms(ms), [level](int) { return level; });
}

inline std::string SineWave(int ms, double hz, double amplitude) {
  return MakeWave(Ms(ms), [=](int i) { return static_cast<int>(std::lround(amplitude * 32767 * std::sin(2 * M_PI * hz * i / kRate))); });
}

// A WAVE image of any uncompressed format: `tag` 1 (integer PCM) or 3 (IEEE
// float), `bits` per sample, each sample f(frame, channel) from -1 to 1.
template <typename F>
std::string FormatWave(int tag, int bits, int channels, int rate, int frames, F f) {
  const int bytes = bits / 8;
  std::string data;
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) {
      const double v = f(i, c);
      std::uint32_t word = 0;
      if (tag == 3) {
        const float x = static_cast<float>(v);
        std::memcpy(&word, &x, sizeof word);
      } else if (bits == 8) {
        word = static_cast<std::uint32_t>(std::lround(v * 127) + 128);
      } else {
        word = static_cast<std::uint32_t>(std::llround(v * (std::pow(2.0, bits - 1) - 1)));
      }
      for (int b = 0; b < bytes; ++b) data.push_back(static_cast<char>(word >> (8 * b)));
    }
  auto put = [](std::string& s, std::uint32_t v, int n) {
    for (int b = 0; b < n; ++b) s.push_back(static_cast<char>(v >> (8 * b)));
  };
  std::string w = "RIFF";
  put(w, static_cast<std::uint32_t>(36 + data.size()), 4);
  w += "WAVEfmt ";
  put(w, 16, 4);
  put(w, static_cast<std::uint32_t>(tag), 2);
  put(w, static_cast<std::uint32_t>(channels), 2);
  put(w, static_cast<std::uint32_t>(rate), 4);
  put(w, static_cast<std::uint32_t>(rate * channels * bytes), 4);
  put(w, static_cast<std::uint32_t>(channels * bytes), 2);
  put(w, static_cast<std::uint32_t>(bits), 2);
  w += "data";
  put(w, static_cast<std::uint32_t>(data.size()), 4);
  return w + data;
}

// One channel of the disk driver's output file (16-bit stereo): 0 left, 1 right.
inline std::vector<int> OutputChannel(const std::string& bytes, int channel) {
  std::vector<int> out;
  for (std::size_t i = 2 * static_cast<std::size_t>(channel); i + 1 < bytes.size(); i += 4)
    out.push_back(static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[i]) |
                                            static_cast<std::uint8_t>(bytes[i + 1]) << 8));
  return out;
}
inline std::vector<int> LeftChannel(const std::string& bytes) { return OutputChannel(bytes, 0); }

// Runs of one value at least `minRun` samples long, in order.
struct Plateau {
  int value;
  std::size_t start;
  std::size_t length;
};
inline std::vector<Plateau> Plateaus(const std::vector<int>& s, std::size_t minRun) {
  std::vector<Plateau> out;
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t j = i;
    while (j < s.size() && s[j] == s[i]) ++j;
    if (j - i >= minRun) {
      if (!out.empty() && out.back().value == s[i] && out.back().start + out.back().length == i)
        out.back().length += j - i;
      else
        out.push_back({s[i], i, j - i});
    }
    i = j;
  }
  return out;
}

// Output level for a volume 0..100 and a full-scale level.
inline double ExpectedLevel(int level, int volume) {
  if (volume <= 0) return 0;
  return level * std::pow(10.0, (volume - 100) * 50 / 2000.0);
}

// First sample index whose magnitude exceeds `threshold`, from `from`; -1 if none.
inline long FirstAbove(const std::vector<int>& s, int threshold, std::size_t from = 0) {
  for (std::size_t i = from; i < s.size(); ++i)
    if (std::abs(s[i]) > threshold) return static_cast<long>(i);
  return -1;
}

}  // namespace orvik::test
