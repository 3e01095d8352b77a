// PNG files of every kind for the decoder's tests, written by libpng itself
// from samples the test gives, and the pixels a decoder must make of them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orvik::test {

struct PngRecipe {
  int width = 1;
  int height = 1;
  int colourType = 0;  // PNG_COLOR_TYPE_*
  int bitDepth = 8;
  bool interlaced = false;
  std::vector<std::array<std::uint8_t, 3>> palette;  // red, green, blue
  std::vector<std::uint8_t> paletteAlpha;            // tRNS of a palette picture
  int transparentGrey = -1;                          // tRNS of a grey picture
  // Sample `channel` of pixel (x, y) in the file's bit depth; a palette
  // picture's one channel is the index.
  std::function<unsigned(int x, int y, int channel)> sample;
};

// The whole PNG file.
std::string EncodePng(const PngRecipe& recipe);
// What the file stands for at 8 bits: blue, green, red, alpha of every pixel,
// rows from the top. Sixteen-bit samples must be multiples of 257.
std::vector<std::uint8_t> ExpectedBgra(const PngRecipe& recipe);

// Samples every pixel of a picture differently, in a given bit depth.
unsigned Pattern(int x, int y, int channel, int bitDepth);

}  // namespace orvik::test
