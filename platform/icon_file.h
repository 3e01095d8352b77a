// Private to platform/: icon (.ico) and cursor (.cur) files, the pictures the
// pointer is dressed in. The frames of animated cursors are such files too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvik {

// No picture of an icon file is wider or taller.
inline constexpr int kMaxIconSide = 256;

struct IconPicture {
  int width = 0;
  int height = 0;
  bool cursor = false;  // a .cur file (type 2) rather than an icon
  // The cursor's hot spot, inside the picture; (0, 0) for an icon.
  int hotX = 0;
  int hotY = 0;
  // Rows from the top, four bytes a pixel: blue, green, red, alpha (SDL's
  // BGRA32). Pixels the AND mask clears are 0, 0, 0, 0.
  std::vector<std::uint8_t> pixels;
};

// Reads the largest picture of the file (the deepest of equally large ones,
// the first of equally deep ones; when it cannot be decoded, the next in that
// order). Pictures are device-independent bitmaps of 1, 4 or 8 bits with a
// palette, 24 bits, or 32 bits with alpha (a bitmap whose alpha is 0
// everywhere is taken as opaque, its mask alone cutting it out), each of
// double height with the AND mask below the colours and rows from the
// bottom; or PNG pictures. Every size and offset is checked against the
// bytes. False with `why` (in English) when no picture of the file can be
// read; `out` is then unspecified.
bool ReadIconFile(const std::uint8_t* data, std::size_t size, IconPicture* out, std::string* why);

}  // namespace orvik
