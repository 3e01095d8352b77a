// Ogg Vorbis decoding from memory into a RIFF WAVE image (16-bit PCM, the
// stream's own rate and channel count), for the sound channels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvik {

// Decodes the first logical Vorbis stream of `data` into `wave`: a 44-byte
// header ("RIFF", "WAVE", a 16-byte "fmt " chunk of format 1, "data") and the
// interleaved samples, clamped to -32768..32767. The output is sized to the
// sound; `maxBytes` (0: no limit) refuses a stream whose samples would take
// more, and the image never takes more memory than the header and maxBytes.
// Returns false, with a short English reason in `why`, when the data is not
// Ogg Vorbis, ends before its end-of-stream page, or holds no audio. A damaged
// page inside the stream is skipped (libogg checks every page's CRC).
bool DecodeOggVorbis(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>* wave,
                     std::string* why = nullptr, std::size_t maxBytes = 0);

inline constexpr std::size_t kWaveHeaderBytes = 44;

// Writes the 44-byte WAVE header for `dataBytes` bytes of 16-bit PCM.
void WriteWaveHeader(std::uint8_t* out, int channels, int rate, std::uint32_t dataBytes);

}  // namespace orvik
