// PNG files: what the engine writes reads back exactly, every kind of PNG
// reads as the colours it holds, and broken files are refused with a reason.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/png.h"
#include "platform/png_decode.h"
#include "tests/platform/png_test_util.h"
#include "tests/support/test_support.h"

namespace orvik {
namespace {

// The pointer is good only while the string lives and is not resized, so callers pass a named
// string and take its length separately.
const std::uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

// Gives the same bytes on each run for a given size, because the generator is seeded from width
// and height alone. Pixels are three bytes each with no padding between rows. Noise barely
// compresses, so a written file stays long enough to be cut or damaged in its middle.
BgrImage Noise(int width, int height) {
  BgrImage image;
  image.width = width;
  image.height = height;
  std::uint32_t state = 12345u + static_cast<std::uint32_t>(width * 131 + height);
  for (int i = 0; i < width * height * 3; ++i) {
    state = state * 1103515245u + 12345u;
    // The top byte is taken because the low bits of such a generator repeat after very few steps;
    // the multiplication wraps at 32 bits by design.
    image.pixels.push_back(static_cast<std::uint8_t>(state >> 24));
  }
  return image;
}

TEST(Png, WrittenPicturesReadBackExactly) {
  test::TempDir dir{false};
  // At three bytes a pixel none of these rows is a multiple of four bytes long (33 pixels give
  // 99), so padding left in a row would show as a difference.
  const int sizes[][2] = {{1, 1}, {2, 3}, {7, 1}, {1, 9}, {33, 17}, {641, 5}};
  for (const auto& size : sizes) {
    const BgrImage image = Noise(size[0], size[1]);
    const std::string path = dir.File("noise.png");
    ASSERT_TRUE(WritePng(path, image)) << size[0] << "x" << size[1];
    BgrImage back;
    std::string why;
    ASSERT_TRUE(ReadPng(path, &back, &why)) << why;
    EXPECT_EQ(back.width, image.width);
    EXPECT_EQ(back.height, image.height);
    EXPECT_EQ(back.pixels, image.pixels) << size[0] << "x" << size[1];
  }
}

TEST(Png, WritingFailsOnBadPicturesAndPaths) {
  test::TempDir dir{false};
  BgrImage empty;
  EXPECT_FALSE(WritePng(dir.File("empty.png"), empty));
  BgrImage short_ = Noise(4, 4);
  // A 4 x 4 picture needs 48 bytes; with 10 the size and the buffer disagree, and the writer has
  // to notice before reading past the end.
  short_.pixels.resize(10);
  EXPECT_FALSE(WritePng(dir.File("short.png"), short_));
  EXPECT_FALSE(WritePng(dir.File("no/such/folder.png"), Noise(2, 2)));
  // A full disk shows only when the bytes are written.
  if (std::filesystem::exists("/dev/full")) {
    // Opening this device succeeds and writing to it fails, so the writer must check its writes
    // and not only the opening.
    EXPECT_FALSE(WritePng("/dev/full", Noise(64, 64)));
  }
}

// Each recipe is used twice, by EncodePng to make the file and by ExpectedBgra to work out its
// pixels, and both readers are held to that one answer.
TEST(Png, EveryKindReadsAsItsColours) {
  using Recipe = test::PngRecipe;
  auto pattern = [](int depth) {
    return [depth](int x, int y, int c) { return test::Pattern(x, y, c, depth); };
  };
  Recipe palette4;
  palette4.width = 7;
  palette4.height = 3;
  palette4.colourType = PNG_COLOR_TYPE_PALETTE;
  palette4.bitDepth = 2;
  palette4.palette = {{10, 20, 30}, {200, 100, 50}, {0, 255, 0}, {255, 255, 255}};
  // Only the first two of the four entries get an alpha; entries 2 and 3 stay opaque.
  palette4.paletteAlpha = {0, 128};
  palette4.sample = pattern(2);
  // The copy keeps the two alphas, so entries 0 and 1 stay transparent and half transparent here
  // too.
  Recipe palette8 = palette4;
  palette8.width = palette8.height = 11;
  palette8.bitDepth = 8;
  palette8.interlaced = true;
  palette8.palette.clear();
  // Eight-bit samples can be any index from 0 to 255, so the palette needs all 256 entries. The
  // blue value wraps: entry 100 gets 300 - 256 = 44.
  for (int i = 0; i < 256; ++i)
    palette8.palette.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                                static_cast<std::uint8_t>(i * 3)});
  palette8.sample = pattern(8);
  Recipe grey1{13, 3, PNG_COLOR_TYPE_GRAY, 1, false, {}, {}, -1, pattern(1)};
  // Grey 7 is the transparent one and does occur: pixel (1, 1) mixes to 37 + 91 + 7 = 135, whose
  // low four bits are 7.
  Recipe grey4{5, 4, PNG_COLOR_TYPE_GRAY, 4, false, {}, {}, 7, pattern(4)};
  Recipe grey8{9, 9, PNG_COLOR_TYPE_GRAY, 8, true, {}, {}, -1, pattern(8)};
  Recipe grey16{3, 2, PNG_COLOR_TYPE_GRAY, 16, false, {}, {}, -1, pattern(16)};
  Recipe greyAlpha{6, 5, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, {}, {}, -1, pattern(8)};
  Recipe rgb16{3, 5, PNG_COLOR_TYPE_RGB, 16, false, {}, {}, -1, pattern(16)};
  Recipe rgba8{13, 7, PNG_COLOR_TYPE_RGB_ALPHA, 8, true, {}, {}, -1, pattern(8)};
  Recipe rgba16{4, 3, PNG_COLOR_TYPE_RGB_ALPHA, 16, true, {}, {}, -1, pattern(16)};
  const struct {
    const char* name;
    const Recipe& recipe;
  } cases[] = {
      {"palette, 2 bits, transparent entries", palette4}, {"palette, 8 bits, interlaced", palette8},
      {"grey, 1 bit", grey1},
      {"grey, 4 bits, transparent grey", grey4},
      {"grey, 8 bits, interlaced", grey8},
      {"grey, 16 bits", grey16},
      {"grey and alpha", greyAlpha},
      {"colour, 16 bits", rgb16},
      {"colour and alpha, interlaced", rgba8},
      {"colour and alpha, 16 bits, interlaced", rgba16},
  };
  test::TempDir dir{false};
  for (const auto& c : cases) {
    const std::string file = test::EncodePng(c.recipe);
    const std::vector<std::uint8_t> bgra = test::ExpectedBgra(c.recipe);
    std::vector<std::uint8_t> bgr;
    // ReadPng is expected to drop alpha without blending: a pixel of palette entry 0 still reads
    // as 10, 20, 30 although its alpha is 0.
    for (std::size_t i = 0; i < bgra.size(); i += 4) bgr.insert(bgr.end(), {bgra[i], bgra[i + 1], bgra[i + 2]});
    dir.Write("kind.png", file);
    BgrImage image;
    std::string why;
    ASSERT_TRUE(ReadPng(dir.File("kind.png"), &image, &why)) << c.name << ": " << why;
    EXPECT_EQ(image.width, c.recipe.width) << c.name;
    EXPECT_EQ(image.height, c.recipe.height) << c.name;
    EXPECT_EQ(image.pixels, bgr) << c.name;
    DecodedPng decoded;
    // The same bytes go through the in-memory decoder, which keeps alpha. The 256 limits the size,
    // and the largest side here is 13.
    ASSERT_TRUE(DecodePng(Bytes(file), file.size(), PngPixels::kBgra, 256, &decoded, &why)) << c.name << ": " << why;
    EXPECT_EQ(decoded.pixels, bgra) << c.name;
  }
}

// A PNG whose header claims another size, with the header's checksum mended
// so that only the size is wrong.
std::string WithSize(std::string file, std::uint32_t width, std::uint32_t height) {
  // The header chunk follows the 8-byte signature: length at 8, name at 12, 13 bytes of data at
  // 16, checksum at 29. Width and height are the first eight data bytes.
  constexpr std::size_t kIhdrName = 12, kIhdrData = 16, kIhdrBytes = 13;
  for (int i = 0; i < 4; ++i) {
    // PNG numbers are big-endian, so the highest byte goes first: 100000 is stored as 00 01 86 A0.
    file[kIhdrData + i] = static_cast<char>(width >> (24 - 8 * i));
    file[kIhdrData + 4 + i] = static_cast<char>(height >> (24 - 8 * i));
  }
  // A chunk's checksum covers its name and data but not its length, here the 17 bytes from 12 to
  // 28.
  const uLong crc = crc32(0, Bytes(file) + kIhdrName, 4 + kIhdrBytes);
  for (int i = 0; i < 4; ++i) file[kIhdrData + kIhdrBytes + i] = static_cast<char>(crc >> (24 - 8 * i));
  return file;
}

TEST(Png, BrokenFilesAreRefusedWithAReason) {
  test::TempDir dir{false};
  ASSERT_TRUE(WritePng(dir.File("good.png"), Noise(40, 40)));
  const std::string good = dir.Read("good.png");
  std::string badHeaderSum = good;
  // Byte 29 is the first of the header's checksum, so the header fields themselves stay intact.
  badHeaderSum[29] ^= 1;
  std::string badData = good;
  badData[good.size() / 2] ^= 0x55;
  // The cuts follow the file's layout: 8 bytes are the signature, 20 stop inside the header's
  // data, 33 end just after its checksum, and the last 12 are the closing chunk. The two oversized
  // headers must fail differently: 100000 on a limit, 16000 x 16000 on its 256 million pixels.
  const struct {
    const char* name;
    std::string bytes;
    const char* reason;  // a part of the reason
  } cases[] = {
      {"empty", "", "not a PNG"},
      {"a bitmap", "BM\x36\0\0\0\0\0\0\0\x36\0\0\0", "not a PNG"},
      {"the signature alone", good.substr(0, 8), "ends early"},
      {"cut in the header", good.substr(0, 20), "ends early"},
      {"cut after the header", good.substr(0, 33), "ends early"},
      {"cut in the picture", good.substr(0, good.size() / 2), "ends early"},
      {"without its end", good.substr(0, good.size() - 12), "ends early"},
      {"a damaged header", badHeaderSum, "CRC"},
      {"a damaged picture", badData, "IDAT"},
      {"a header of 100000 x 100000", WithSize(good, 100000, 100000), "limit"},
      {"a header of 16000 x 16000", WithSize(good, 16000, 16000), "more than"},
      {"a header of 0 x 40", WithSize(good, 0, 40), "width"},
  };
  for (const auto& c : cases) {
    dir.Write("bad.png", c.bytes);
    BgrImage image;
    std::string why;
    EXPECT_FALSE(ReadPng(dir.File("bad.png"), &image, &why)) << c.name;
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
  }
  // A fresh string, so that a reason left from the loop cannot pass for this one.
  std::string why;
  BgrImage image;
  EXPECT_FALSE(ReadPng(dir.File("missing.png"), &image, &why));
  EXPECT_FALSE(why.empty());
  // The pictures inside cursors are held to their own limit.
  DecodedPng decoded;
  // Only the width is over 256, so one side alone must be enough for a refusal.
  const std::string wide = test::EncodePng({300, 2, PNG_COLOR_TYPE_RGB, 8, false, {}, {}, -1,
                                            [](int x, int y, int c) { return test::Pattern(x, y, c, 8); }});
  EXPECT_FALSE(DecodePng(Bytes(wide), wide.size(), PngPixels::kBgra, 256, &decoded, &why));
  EXPECT_NE(why.find("limit"), std::string::npos) << why;
}

}  // namespace
}  // namespace orvik
