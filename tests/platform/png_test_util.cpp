/*
 * Turns a recipe into a PNG file held in memory and, separately, into the pixels that file should
 * decode to. Both paths ask the recipe's sample function for the same coordinates, so it must
 * return the same value each time. The expected pixels are computed without libpng, which keeps
 * them independent of the decoder under test.
 */
#include "tests/platform/png_test_util.h"

#include <png.h>


namespace orvik::test {
namespace {

int Channels(int colourType) {
  switch (colourType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;  // grey, palette
  }
}

// libpng hands each piece of output here; the pointer it keeps is the string given to
// png_set_write_fn, which must outlive the writing.
void Append(png_structp png, png_bytep data, std::size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}
// Without a flush function libpng would fall back on its own, which treats the output pointer as a
// FILE.
void NoFlush(png_structp) {}

}  // namespace

// At 16 bits the low byte is repeated in both halves: 135 becomes 135 * 257 = 0x8787, which
// divides back to 8 bits exactly. At lower depths only the low bits are kept, so 135 gives 3 at 2
// bits.
unsigned Pattern(int x, int y, int channel, int bitDepth) {
  const unsigned mixed = static_cast<unsigned>(x * 37 + y * 91 + channel * 53 + x * y * 7);
  if (bitDepth == 16) return (mixed & 255) * 257;
  return mixed & ((1u << bitDepth) - 1);
}

std::string EncodePng(const PngRecipe& recipe) {
  // The pictures are valid: any libpng error is a fault of the test, and
  // without a jump buffer libpng reports it and aborts.
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, Append, NoFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(recipe.width), static_cast<png_uint_32>(recipe.height), recipe.bitDepth,
               recipe.colourType, recipe.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette;
  for (const auto& c : recipe.palette) palette.push_back(png_color{c[0], c[1], c[2]});
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  std::vector<std::uint8_t> alpha = recipe.paletteAlpha;
  png_color_16 grey{};
  // The default of -1 turns into 65535 here, but the value is used only when the recipe's number
  // is not negative.
  grey.gray = static_cast<png_uint_16>(recipe.transparentGrey);
  if (!alpha.empty())
    png_set_tRNS(png, info, alpha.data(), static_cast<int>(alpha.size()), nullptr);
  else if (recipe.transparentGrey >= 0)
    png_set_tRNS(png, info, nullptr, 0, &grey);
  png_write_info(png, info);
  // Rows as the file holds them: samples packed from the high bit, 16-bit
  // samples big-endian.
  const int channels = Channels(recipe.colourType);
  // Rounded up to whole bytes: 13 pixels of 1 bit take 2 bytes.
  const std::size_t rowBytes = (static_cast<std::size_t>(recipe.width) * channels * recipe.bitDepth + 7) / 8;
  // All rows are allocated before any pointer is taken, so the pointers stay valid. They start as
  // zeros because small samples are ORed in.
  std::vector<std::vector<std::uint8_t>> rows(static_cast<std::size_t>(recipe.height),
                                              std::vector<std::uint8_t>(rowBytes, 0));
  std::vector<png_bytep> rowPointers;
  for (int y = 0; y < recipe.height; ++y) {
    std::vector<std::uint8_t>& row = rows[static_cast<std::size_t>(y)];
    std::size_t bit = 0;
    for (int x = 0; x < recipe.width; ++x) {
      for (int c = 0; c < channels; ++c, bit += static_cast<std::size_t>(recipe.bitDepth)) {
        const unsigned v = recipe.sample(x, y, c);
        if (recipe.bitDepth == 16) {
          row[bit / 8] = static_cast<std::uint8_t>(v >> 8);
          row[bit / 8 + 1] = static_cast<std::uint8_t>(v);
        } else {
          // The third 2-bit sample starts at bit 4 and shifts by 8 - 2 - 4 = 2. A sample too large
          // for its depth would spill into its neighbour.
          row[bit / 8] |= static_cast<std::uint8_t>(v << (8 - recipe.bitDepth - bit % 8));
        }
      }
    }
    rowPointers.push_back(row.data());
  }
  // Interlaced pictures are written in several passes over the rows, so libpng gets the whole
  // picture at once.
  png_write_image(png, rowPointers.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::vector<std::uint8_t> ExpectedBgra(const PngRecipe& recipe) {
  auto to8 = [&](unsigned v) -> std::uint8_t {
    if (recipe.bitDepth == 16) return static_cast<std::uint8_t>(v / 257);
    // Stretches the full range of the depth to 0..255: at 4 bits, 7 becomes 7 * 255 / 15 = 119.
    return static_cast<std::uint8_t>(v * 255 / ((1u << recipe.bitDepth) - 1));
  };
  std::vector<std::uint8_t> out;
  for (int y = 0; y < recipe.height; ++y) {
    for (int x = 0; x < recipe.width; ++x) {
      auto s = [&](int c) { return recipe.sample(x, y, c); };
      std::uint8_t r = 0, g = 0, b = 0, a = 255;
      switch (recipe.colourType) {
        case PNG_COLOR_TYPE_PALETTE: {
          const unsigned i = s(0);
          // An index outside the palette throws here instead of giving a wrong expectation.
          r = recipe.palette.at(i)[0];
          g = recipe.palette.at(i)[1];
          b = recipe.palette.at(i)[2];
          if (i < recipe.paletteAlpha.size()) a = recipe.paletteAlpha[i];
          break;
        }
        case PNG_COLOR_TYPE_GRAY:
          r = g = b = to8(s(0));
          // Compared at the file's own depth, before widening: 7 matches, not 119.
          if (static_cast<int>(s(0)) == recipe.transparentGrey) a = 0;
          break;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
          r = g = b = to8(s(0));
          a = to8(s(1));
          break;
        default:
          r = to8(s(0));
          g = to8(s(1));
          b = to8(s(2));
          if (recipe.colourType == PNG_COLOR_TYPE_RGB_ALPHA) a = to8(s(3));
          break;
      }
      out.insert(out.end(), {b, g, r, a});
    }
  }
  return out;
}

}  // namespace orvik::test
