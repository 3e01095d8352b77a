// Private to platform/: PNG pictures decoded from memory, for the PNG files
// of platform/png.h and for the pictures stored as PNG inside icon and cursor
// files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvik {

// The pixels a decoded picture is given in: three bytes blue, green, red, or
// four with alpha after them.
enum class PngPixels { kBgr, kBgra };

struct DecodedPng {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // rows from the top, no padding
};

// The most pixels any decoded picture may have (a picture of 8192 x 8192),
// so that a header cannot make us allocate gigabytes.
inline constexpr std::uint64_t kMaxPngPixels = std::uint64_t{1} << 26;

// Whether the bytes start with the PNG signature.
bool HasPngSignature(const std::uint8_t* data, std::size_t size);

// Decodes any PNG (palette, grey, 1 to 16 bits a sample, with or without
// alpha or a transparent colour, interlaced or not) to 8 bits a sample.
// Sixteen-bit samples are scaled with rounding. kBgr drops alpha and keeps
// the colours as stored; kBgra makes pictures without alpha opaque and turns
// a transparent colour into alpha 0. Gamma and colour profiles are ignored,
// as by every other picture of the engine. A picture wider or taller than
// `maxSide`, or with more than kMaxPngPixels, is refused. False with `why`
// (in English, with the decoder's own reason) for anything broken or cut
// short; `out` is then unspecified.
bool DecodePng(const std::uint8_t* data, std::size_t size, PngPixels layout, int maxSide, DecodedPng* out,
               std::string* why);

}  // namespace orvik
