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
// Reads any picture SDL_image understands and converts it to blue-green-red;
// false when the file is missing or not a picture.
bool ReadPng(const std::string& path, BgrImage* image);

}  // namespace orvik
