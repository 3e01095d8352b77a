// Icon and cursor files built here byte by byte: every kind of picture reads
// as the pixels it stands for, the largest and deepest picture is chosen with
// its own hot spot, and broken files are refused with the right reason.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/icon_file.h"
#include "tests/platform/png_test_util.h"
#include "tests/support/test_support.h"

namespace orvik {
namespace {

using test::Le16;
using test::Le32;

// A picture as it looks, rows from the top, and how a bitmap stores it.
struct Bitmap {
  int width = 1;
  int height = 1;
  int bits = 32;
  std::vector<std::uint32_t> palette;  // 0x00RRGGBB
  // 0 stands for a full palette, 2 to the power of bits: 256 colours at 8 bits.
  std::uint32_t coloursUsed = 0;
  std::vector<std::uint32_t> pixels;  // palette indices, or 0xAARRGGBB
  std::vector<bool> mask;             // true: cut out; empty: no mask stored
};

// The bitmap's bytes: header, palette, colour rows from the bottom padded to
// 32 bits, the AND mask likewise.
std::string BitmapBytes(const Bitmap& b, std::int32_t headerHeight = 0) {
  std::string s;
  Le32(s, 40);
  Le32(s, static_cast<std::uint32_t>(b.width));
  // An icon's bitmap header counts the colour rows and the mask rows together, so a picture 3 rows
  // high is stored with height 6.
  Le32(s, static_cast<std::uint32_t>(headerHeight != 0 ? headerHeight : 2 * b.height));
  Le16(s, 1);
  Le16(s, static_cast<unsigned>(b.bits));
  // Compression, image size and the two resolutions, at offsets 16 to 31. The zero at 16 means
  // uncompressed, and the colour count follows at 32.
  for (int i = 0; i < 4; ++i) Le32(s, 0);
  Le32(s, b.coloursUsed);
  Le32(s, 0);
  for (std::uint32_t c : b.palette) Le32(s, c);
  // Writes one plane of pixels. Colours and mask share it, since the mask is laid out like a
  // picture of 1 bit a pixel.
  auto rows = [&](int bits, auto value) {
    // Rounds up to whole 32-bit units: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3 units,
    // 12 bytes. 10 mask bits take 4 bytes.
    const std::size_t rowBytes = (static_cast<std::size_t>(b.width) * bits + 31) / 32 * 4;
    for (int y = b.height - 1; y >= 0; --y) {
      std::string row(rowBytes, '\0');
      for (int x = 0; x < b.width; ++x) {
        const std::uint32_t v = value(x, y);
        const std::size_t bit = static_cast<std::size_t>(x) * bits;
        if (bits < 8) {
          // The leftmost pixel sits in the highest bits. At 4 bits, pixel 0 is shifted by 4 into
          // the high half of the byte and pixel 1 by 0 into the low half.
          row[bit / 8] = static_cast<char>(row[bit / 8] | (v << (8 - bits - bit % 8)));
        } else {
          // The low byte goes first, so 0xAARRGGBB is stored as blue, green, red, alpha; at 24
          // bits the alpha is left off.
          for (int i = 0; i < bits / 8; ++i) row[bit / 8 + i] = static_cast<char>(v >> (8 * i));
        }
      }
      s += row;
    }
  };
  rows(b.bits, [&](int x, int y) { return b.pixels[static_cast<std::size_t>(y * b.width + x)]; });
  if (!b.mask.empty()) rows(1, [&](int x, int y) { return b.mask[static_cast<std::size_t>(y * b.width + x)] ? 1u : 0u; });
  return s;
}

// What the reader must make of it: blue, green, red, alpha.
std::vector<std::uint8_t> Expected(const Bitmap& b) {
  bool anyAlpha = false;
  // Alpha counts only in 32-bit pictures, and only if at least one pixel has some. With 0
  // everywhere the picture would be invisible, so it is read as opaque instead.
  for (std::uint32_t p : b.pixels) anyAlpha = anyAlpha || (b.bits == 32 && (p >> 24) != 0);
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < b.pixels.size(); ++i) {
    std::uint32_t argb = b.pixels[i];
    if (b.bits <= 8) argb = b.pixels[i] < b.palette.size() ? b.palette[b.pixels[i]] : 0;
    if (b.bits != 32 || !anyAlpha) argb |= 0xFF000000u;
    // A masked pixel loses its colour as well as its alpha: all four bytes are 0, even where the
    // picture has alpha of its own.
    if (!b.mask.empty() && b.mask[i]) argb = 0;
    out.insert(out.end(), {static_cast<std::uint8_t>(argb), static_cast<std::uint8_t>(argb >> 8),
                           static_cast<std::uint8_t>(argb >> 16), static_cast<std::uint8_t>(argb >> 24)});
  }
  return out;
}

// One picture of a file: its complete bitmap or PNG bytes and what its directory entry says of the
// hot spot.
struct Entry {
  std::string bytes;
  unsigned hotX = 0;  // a cursor's; an icon's planes and depth are written as 1 and 32
  unsigned hotY = 0;
};

// An icon (type 1) or cursor (type 2) file of the pictures, in that order.
std::string IconFile(unsigned type, const std::vector<Entry>& entries) {
  std::string s;
  Le16(s, 0);
  Le16(s, type);
  Le16(s, static_cast<unsigned>(entries.size()));
  // The pictures start behind the 6-byte header and one 16-byte directory entry each, so a single
  // picture lies at offset 22. Offsets then grow by each picture's size, which holds because the
  // bytes are appended below in the same order.
  std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * entries.size());
  for (const Entry& e : entries) {
    s.append(4, '\0');  // the sizes in the directory are not what counts
    Le16(s, type == 2 ? e.hotX : 1);
    Le16(s, type == 2 ? e.hotY : 32);
    Le32(s, static_cast<std::uint32_t>(e.bytes.size()));
    Le32(s, offset);
    offset += static_cast<std::uint32_t>(e.bytes.size());
  }
  for (const Entry& e : entries) s += e.bytes;
  return s;
}

bool Read(const std::string& file, IconPicture* out, std::string* why) {
  return ReadIconFile(reinterpret_cast<const std::uint8_t*>(file.data()), file.size(), out, why);
}

// Fills the picture with a repeatable run of indices that fits the depth: at 4 bits pixel 4 gets
// (28 + 1) % 16 = 13. The indices aren't held to the palette's length, so a short palette leaves
// some past its end.
Bitmap Indexed(int width, int height, int bits, std::vector<std::uint32_t> palette, std::uint32_t used) {
  Bitmap b{width, height, bits, std::move(palette), used, {}, {}};
  for (int i = 0; i < width * height; ++i) b.pixels.push_back(static_cast<std::uint32_t>(i * 7 + i / 3) % (1u << bits));
  return b;
}
Bitmap Direct(int width, int height, int bits, bool alpha) {
  Bitmap b{width, height, bits, {}, 0, {}, {}};
  for (int i = 0; i < width * height; ++i) {
    const std::uint32_t rgb = (static_cast<std::uint32_t>(i) * 0x3A1F27u) & 0xFFFFFFu;
    // Alpha goes 0, 37, 74 and so on. The first pixel is thus fully clear beside others that
    // aren't, and must stay clear rather than be made opaque.
    b.pixels.push_back(rgb | (alpha ? static_cast<std::uint32_t>(i * 37 % 256) << 24 : 0));
  }
  return b;
}
std::vector<bool> Checkered(int width, int height) {
  std::vector<bool> m;
  // Cuts out the pixels whose column plus row is a multiple of 3, which gives slanting stripes. A
  // reader that flipped the mask's rows or bits would usually miss them.
  for (int i = 0; i < width * height; ++i) m.push_back((i % width + i / width) % 3 == 0);
  return m;
}

TEST(IconFile, EveryKindOfPictureReadsAsItsPixels) {
  Bitmap mono = Indexed(10, 3, 1, {0x000000, 0xFFFFFF}, 0);
  mono.mask = Checkered(10, 3);
  // The ten indices come out as 0, 7, 14, 6, 13, 4, 12, 3, 10, 2: two inside the three colours,
  // the rest past them, with 3 as the nearest miss.
  Bitmap four = Indexed(5, 2, 4, {0x102030, 0x405060, 0x708090}, 3);  // indices past the palette are black
  four.mask.assign(10, false);
  std::vector<std::uint32_t> grey;
  for (std::uint32_t i = 0; i < 256; ++i) grey.push_back(i * 0x010101u);
  Bitmap eight = Indexed(3, 3, 8, grey, 0);
  // Spreads the small indices over the 256 greys. 29 is odd, so different indices stay different.
  for (std::uint32_t& p : eight.pixels) p = p * 29 % 256;
  eight.mask = Checkered(3, 3);
  Bitmap rgb = Direct(3, 2, 24, false);  // rows of 9 bytes padded to 12
  rgb.mask = Checkered(3, 2);
  Bitmap alpha = Direct(4, 4, 32, true);  // no mask: alpha says it all
  Bitmap noAlpha = Direct(3, 3, 32, false);
  noAlpha.mask = Checkered(3, 3);
  Bitmap wide = Direct(256, 1, 24, false);
  wide.mask.assign(256, false);
  // Only the last pixel is cut out, which is the lowest bit in the last of the row's 32 mask
  // bytes.
  wide.mask[255] = true;
  const struct {
    const char* name;
    Bitmap bitmap;
    unsigned type;
    unsigned hotX, hotY;  // as stored
    int wantHotX, wantHotY;
  } cases[] = {
      {"1 bit with a mask", mono, 1, 0, 0, 0, 0},
      {"4 bits, three colours", four, 2, 4, 1, 4, 1},
      {"8 bits", eight, 2, 1, 2, 1, 2},
      {"24 bits", rgb, 2, 9, 9, 2, 1},  // a hot spot outside is kept inside
      {"32 bits with alpha, no mask", alpha, 1, 0, 0, 0, 0},
      {"32 bits with alpha 0 everywhere", noAlpha, 1, 0, 0, 0, 0},
      {"256 pixels wide", wide, 2, 255, 0, 255, 0},
  };
  for (const auto& c : cases) {
    IconPicture picture;
    std::string why;
    // Each case is a file with one picture, so no choice between pictures plays a part here.
    ASSERT_TRUE(Read(IconFile(c.type, {{BitmapBytes(c.bitmap), c.hotX, c.hotY}}), &picture, &why))
        << c.name << ": " << why;
    EXPECT_EQ(picture.width, c.bitmap.width) << c.name;
    EXPECT_EQ(picture.height, c.bitmap.height) << c.name;
    EXPECT_EQ(picture.cursor, c.type == 2) << c.name;
    EXPECT_EQ(picture.hotX, c.wantHotX) << c.name;
    EXPECT_EQ(picture.hotY, c.wantHotY) << c.name;
    EXPECT_EQ(picture.pixels, Expected(c.bitmap)) << c.name;
  }
}

TEST(IconFile, PngPicturesKeepTheirAlpha) {
  test::PngRecipe recipe{5, 4, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, {}, {}, -1,
                     [](int x, int y, int c) { return test::Pattern(x, y, c, 8); }};
  IconPicture picture;
  std::string why;
  ASSERT_TRUE(Read(IconFile(2, {{test::EncodePng(recipe), 3, 2}}), &picture, &why)) << why;
  EXPECT_EQ(picture.width, 5);
  EXPECT_EQ(picture.height, 4);
  EXPECT_EQ(picture.hotX, 3);
  EXPECT_EQ(picture.hotY, 2);
  EXPECT_EQ(picture.pixels, test::ExpectedBgra(recipe));
}

TEST(IconFile, TheLargestDeepestPictureIsChosenWithItsHotSpot) {
  // Makes a square of one colour with nothing cut out. Up to 8 bits, every pixel is index 1 of a
  // two-colour palette; deeper pictures hold the colour itself at full alpha.
  auto filled = [](int side, int bits, std::uint32_t colour) {
    Bitmap b{side, side, bits, {}, 0, {}, {}};
    if (bits <= 8) {
      b.palette = {0x000000, colour};
      b.coloursUsed = 2;
      b.pixels.assign(static_cast<std::size_t>(side * side), 1);
    } else {
      b.pixels.assign(static_cast<std::size_t>(side * side), colour | 0xFF000000u);
    }
    b.mask.assign(static_cast<std::size_t>(side * side), false);
    return Entry{BitmapBytes(b), 0, 0};
  };
  // The largest picture is a PNG whose data is damaged: the next is taken.
  std::string brokenPng = test::EncodePng({48, 48, PNG_COLOR_TYPE_RGB, 8, false, {}, {}, -1,
                                           [](int x, int y, int c) { return test::Pattern(x, y, c, 8); }});
  brokenPng[brokenPng.size() / 2] ^= 0x55;
  std::vector<Entry> entries = {filled(16, 32, 0x111111), filled(32, 4, 0x222222), filled(32, 8, 0x333333),
                                filled(32, 8, 0x444444), filled(24, 32, 0x555555), {brokenPng, 40, 40}};
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // The hot spot tells which entry was taken: entry 2 has (2, 12). It replaces the 40, 40 given
    // to the damaged PNG above.
    entries[i].hotX = static_cast<unsigned>(i);
    entries[i].hotY = static_cast<unsigned>(i + 10);
  }
  IconPicture picture;
  std::string why;
  ASSERT_TRUE(Read(IconFile(2, entries), &picture, &why)) << why;
  EXPECT_EQ(picture.width, 32);
  EXPECT_EQ(picture.height, 32);
  // Size comes before depth, so 32 x 32 at 8 bits beats 24 x 24 at 32 bits, and 8 bits beats 4.
  // The byte read here is blue, enough to tell 0x333333 from its equal 0x444444.
  EXPECT_EQ(picture.pixels[0], 0x33) << "the first of the deepest 32 x 32 pictures";
  EXPECT_EQ(picture.hotX, 2);
  EXPECT_EQ(picture.hotY, 12);
}

TEST(IconFile, BrokenFilesAreRefusedWithTheRightReason) {
  // The sound picture that the cases spoil takes 64 bytes: 40 of header, two colour rows of 8 and
  // two mask rows of 4.
  Bitmap small = Direct(2, 2, 24, false);
  small.mask.assign(4, false);
  const std::string good = BitmapBytes(small);
  // Overwrites four bytes of the header, low byte first. The cases use offset 0 for the header's
  // size, 4 for the width, 8 for the doubled height and 16 for the compression.
  auto withHeaderField = [&](std::size_t at, std::uint32_t value) {
    std::string b = good;
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(value >> (8 * i));
    return b;
  };
  auto withBits = [&](unsigned bits) {
    std::string b = good;
    b[14] = static_cast<char>(bits);
    return b;
  };
  Bitmap eight = Indexed(4, 2, 8, {0xFFFFFF}, 1);
  std::string eightNoMask = BitmapBytes(eight);  // a palette picture without its mask
  // Only the stated count changes; the palette still holds one colour. The count itself must be
  // refused, before the lack of bytes is noticed.
  eight.coloursUsed = 257;
  const std::string manyColours = BitmapBytes(eight);
  const std::string file = IconFile(2, {{good}});
  std::string offsetPastEnd = file;
  // The single directory entry starts at byte 6, with the picture's size at 14 and its offset at
  // 18. The whole file is 22 + 64 = 86 bytes, so 200 in either field leads past the end.
  offsetPastEnd[18] = static_cast<char>(200);
  std::string bytesPastEnd = file;
  bytesPastEnd[14] = static_cast<char>(200);
  std::string twoButOne = file;
  // Two entries need 6 + 32 = 38 bytes, and the case below keeps only 30, so the directory itself
  // is incomplete.
  twoButOne[4] = 2;
  const std::string png = test::EncodePng({300, 1, PNG_COLOR_TYPE_RGB, 8, false, {}, {}, -1,
                                           [](int x, int y, int c) { return test::Pattern(x, y, c, 8); }});
  const std::string smallPng = test::EncodePng({4, 4, PNG_COLOR_TYPE_GRAY, 8, false, {}, {}, -1,
                                                [](int x, int y, int c) { return test::Pattern(x, y, c, 8); }});
  // Heights are given doubled: 1 halves to 0, 600 to 300, and 0xFFFFFFFC is -4 as a signed number.
  // Cutting 20 bytes off the good picture leaves 44, just 4 bytes of colour after the header.
  const struct {
    const char* name;
    std::string bytes;
    const char* reason;  // a part of the reason
  } cases[] = {
      {"empty", "", "too short"},
      {"a short header", file.substr(0, 5), "too short"},
      {"not an icon", "not a cursor at all", "not an icon"},
      {"of type 3", IconFile(3, {{good}}), "not an icon"},
      {"with no pictures", file.substr(0, 4) + std::string(2, '\0'), "no pictures"},
      {"a directory cut short", twoButOne.substr(0, 30), "directory"},
      {"an offset past the end", offsetPastEnd, "outside"},
      {"a size past the end", bytesPastEnd, "outside"},
      {"an empty picture", IconFile(2, {{""}}), "outside"},
      {"no bitmap header", IconFile(2, {{good.substr(0, 30)}}), "no bitmap header"},
      {"an unknown header", IconFile(2, {{withHeaderField(0, 12)}}), "unknown kind"},
      {"width 0", IconFile(2, {{withHeaderField(4, 0)}}), "impossible size"},
      {"width 257", IconFile(2, {{withHeaderField(4, 257)}}), "impossible size"},
      {"a huge width", IconFile(2, {{withHeaderField(4, 0x7FFFFFFF)}}), "impossible size"},
      {"height 0", IconFile(2, {{withHeaderField(8, 1)}}), "impossible size"},
      {"a negative height", IconFile(2, {{withHeaderField(8, 0xFFFFFFFC)}}), "impossible size"},
      {"height 300", IconFile(2, {{withHeaderField(8, 600)}}), "impossible size"},
      {"16 bits", IconFile(2, {{withBits(16)}}), "bits a pixel"},
      {"2 bits", IconFile(2, {{withBits(2)}}), "bits a pixel"},
      {"compressed", IconFile(2, {{withHeaderField(16, 1)}}), "compressed"},
      {"257 colours", IconFile(2, {{manyColours}}), "256 colours"},
      {"colours cut short", IconFile(2, {{good.substr(0, good.size() - 20)}}), "cut short"},
      {"no mask", IconFile(2, {{eightNoMask}}), "AND mask"},
      {"a PNG of 300 pixels", IconFile(2, {{png}}), "impossible size"},
      {"a PNG signature alone", IconFile(2, {{png.substr(0, 8)}}), "no header"},
      {"a PNG cut short", IconFile(2, {{smallPng.substr(0, smallPng.size() - 20)}}), "broken PNG"},
      {"two broken pictures", IconFile(1, {{withBits(16)}, {withHeaderField(4, 0)}}), "picture 1: "},
  };
  for (const auto& c : cases) {
    IconPicture picture;
    std::string why;
    EXPECT_FALSE(Read(c.bytes, &picture, &why)) << c.name;
    // Only a part of the reason is compared, so its wording may change around that part, but a
    // refusal must always fill it in.
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
  }
}

}  // namespace
}  // namespace orvik
