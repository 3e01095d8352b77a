// PNG files of 24-bit pictures, for reference images of the tests, the
// composed-frame snapshots of automated play and picture export.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvik {

// A picture with rows from the top, three bytes per pixel: blue, green, red
// (the byte order of a plane).
struct BgrImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 3
};

// Writes the picture as a PNG file; false (with nothing promised about the
// file) when it cannot be written.
bool WritePng(const std::string& path, const BgrImage& image);
// Reads a PNG file of any kind (palette, grey, 16-bit, alpha, interlaced) as
// 8-bit blue-green-red: alpha is dropped and the colours kept as stored.
// False, with the reason in `why` when given, for a missing, broken or cut
// short file, or a picture of more than 16384 pixels a side or 8192 x 8192
// pixels in all.
bool ReadPng(const std::string& path, BgrImage* image, std::string* why = nullptr);

}  // namespace orvik
