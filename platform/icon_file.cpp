#include "platform/icon_file.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "platform/png_decode.h"

namespace orvik {
namespace {

// The records as the file stores them, little-endian.
#pragma pack(push, 1)
struct IconDirectoryHeader {
  std::uint16_t reserved;  // 0
  std::uint16_t type;      // kIconType or kCursorType
  std::uint16_t count;     // directory entries that follow
};
struct IconDirectoryEntry {
  std::uint8_t width;  // 0 means 256; the picture's own header is what counts
  std::uint8_t height;
  std::uint8_t colourCount;
  std::uint8_t reserved;
  std::uint16_t planesOrHotX;  // an icon's planes, a cursor's hot spot
  std::uint16_t bitsOrHotY;
  std::uint32_t bytes;   // of the picture
  std::uint32_t offset;  // of the picture, from the start of the file
};
struct IconBitmapHeader {
  std::uint32_t size;
  std::int32_t width;
  std::int32_t height;  // twice the picture's: the colours, then the AND mask
  std::uint16_t planes;
  std::uint16_t bitCount;
  std::uint32_t compression;
  std::uint32_t sizeImage;
  std::int32_t xPelsPerMeter;
  std::int32_t yPelsPerMeter;
  std::uint32_t coloursUsed;
  std::uint32_t coloursImportant;
};
#pragma pack(pop)
static_assert(sizeof(IconDirectoryHeader) == 6);
static_assert(sizeof(IconDirectoryEntry) == 16);
static_assert(offsetof(IconDirectoryEntry, planesOrHotX) == 4);
static_assert(offsetof(IconDirectoryEntry, offset) == 12);
static_assert(sizeof(IconBitmapHeader) == 40);
static_assert(offsetof(IconBitmapHeader, bitCount) == 14);
static_assert(offsetof(IconBitmapHeader, coloursUsed) == 32);
static_assert(std::endian::native == std::endian::little, "the records are copied as stored");

constexpr std::uint16_t kIconType = 1;
constexpr std::uint16_t kCursorType = 2;
constexpr std::uint32_t kUncompressed = 0;  // BI_RGB
constexpr std::size_t kMaxPaletteColours = 256;
constexpr std::size_t kPaletteEntryBytes = 4;  // blue, green, red, unused
constexpr std::uint8_t kOpaque = 0xFF;

// The start of a PNG: signature, then the IHDR chunk's length and name, width
// and height (big-endian), bit depth and colour type.
constexpr std::size_t kPngHeaderBytes = 8 + 8 + 10;
constexpr std::size_t kPngIhdrNameAt = 12;
constexpr std::size_t kPngWidthAt = 16;
constexpr std::size_t kPngHeightAt = 20;
constexpr std::size_t kPngBitDepthAt = 24;
constexpr std::size_t kPngColourTypeAt = 25;

std::uint32_t Be32(const std::uint8_t* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
         (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}

// Bytes of a bitmap row of `width` pixels of `bits`: whole 32-bit words.
std::size_t RowBytes(std::size_t width, std::size_t bits) { return (width * bits + 31) / 32 * 4; }

bool SideFits(std::int64_t side) { return side >= 1 && side <= kMaxIconSide; }

std::string SizeReason(const char* what, std::int64_t width, std::int64_t height) {
  char text[96];
  std::snprintf(text, sizeof text, "%s has an impossible size of %lld x %lld pixels", what,
                static_cast<long long>(width), static_cast<long long>(height));
  return text;
}

// What a picture is, read from its own header: enough to choose one.
struct PictureShape {
  int width = 0;
  int height = 0;
  int depth = 0;  // bits a pixel
  bool png = false;
};

bool ShapeOfPng(const std::uint8_t* p, std::size_t avail, PictureShape* shape, std::string* why) {
  if (avail < kPngHeaderBytes || std::memcmp(p + kPngIhdrNameAt, "IHDR", 4) != 0) {
    *why = "the PNG picture has no header";
    return false;
  }
  const std::uint32_t width = Be32(p + kPngWidthAt), height = Be32(p + kPngHeightAt);
  if (!SideFits(width) || !SideFits(height)) {
    *why = SizeReason("the PNG picture", width, height);
    return false;
  }
  int channels = 1;  // grey, palette
  switch (p[kPngColourTypeAt]) {
    case 2: channels = 3; break;  // RGB
    case 4: channels = 2; break;  // grey and alpha
    case 6: channels = 4; break;  // RGBA
    default: break;
  }
  shape->width = static_cast<int>(width);
  shape->height = static_cast<int>(height);
  shape->depth = p[kPngBitDepthAt] * channels;
  shape->png = true;
  return true;
}

bool ShapeOfBitmap(const std::uint8_t* p, std::size_t avail, PictureShape* shape, std::string* why) {
  IconBitmapHeader h;
  if (avail < sizeof h) {
    *why = "the picture has no bitmap header";
    return false;
  }
  std::memcpy(&h, p, sizeof h);
  if (h.size != sizeof h) {
    *why = "the picture's bitmap header is of an unknown kind";
    return false;
  }
  if (!SideFits(h.width) || h.height < 0 || !SideFits(h.height / 2)) {
    *why = SizeReason("the picture", h.width, h.height / 2);
    return false;
  }
  if (h.bitCount != 1 && h.bitCount != 4 && h.bitCount != 8 && h.bitCount != 24 && h.bitCount != 32) {
    *why = "the picture has " + std::to_string(h.bitCount) + " bits a pixel, which no icon has";
    return false;
  }
  if (h.compression != kUncompressed) {
    *why = "the picture's bitmap is compressed";
    return false;
  }
  if (h.bitCount <= 8 && h.coloursUsed > kMaxPaletteColours) {
    *why = "the picture's palette has more than 256 colours";
    return false;
  }
  shape->width = h.width;
  shape->height = h.height / 2;
  shape->depth = h.bitCount;
  shape->png = false;
  return true;
}

// A bitmap whose header ShapeOfBitmap accepted: the colours from the bottom
// row up, then the AND mask the same way. Pixels the mask marks are cleared.
bool DecodeBitmap(const std::uint8_t* p, std::size_t avail, IconPicture* out, std::string* why) {
  IconBitmapHeader h;
  std::memcpy(&h, p, sizeof h);
  const std::size_t width = static_cast<std::size_t>(h.width);
  const std::size_t height = static_cast<std::size_t>(h.height / 2);
  const std::size_t bits = h.bitCount;
  const std::size_t paletteColours = bits > 8 ? 0 : h.coloursUsed != 0 ? h.coloursUsed : std::size_t{1} << bits;
  const std::size_t colourRow = RowBytes(width, bits), maskRow = RowBytes(width, 1);
  const std::size_t colourAt = sizeof h + paletteColours * kPaletteEntryBytes;
  const std::size_t maskAt = colourAt + colourRow * height;
  // Every size here is bounded by the header's checks (256 pixels a side,
  // 256 colours), so none of these sums can overflow.
  if (avail < maskAt) {
    *why = "the picture is cut short";
    return false;
  }
  // A picture of 32 bits carries its transparency in alpha and may leave the
  // mask out; the others need it.
  const bool hasMask = avail - maskAt >= maskRow * height;
  if (!hasMask && bits != 32) {
    *why = "the picture's AND mask is cut short";
    return false;
  }
  const std::uint8_t* palette = p + sizeof h;
  out->width = static_cast<int>(width);
  out->height = static_cast<int>(height);
  out->pixels.assign(width * height * 4, 0);
  bool anyAlpha = false;
  for (std::size_t row = 0; row < height; ++row) {
    const std::uint8_t* src = p + colourAt + row * colourRow;
    std::uint8_t* dst = out->pixels.data() + (height - 1 - row) * width * 4;
    for (std::size_t x = 0; x < width; ++x, dst += 4) {
      if (bits <= 8) {
        const std::size_t bitAt = x * bits;
        const unsigned shift = static_cast<unsigned>(8 - bits - bitAt % 8);
        const std::size_t index = (src[bitAt / 8] >> shift) & ((1u << bits) - 1);
        // An index past the palette shows black, as nothing is stored for it.
        if (index < paletteColours) std::memcpy(dst, palette + index * kPaletteEntryBytes, 3);
        dst[3] = kOpaque;
      } else if (bits == 24) {
        std::memcpy(dst, src + x * 3, 3);
        dst[3] = kOpaque;
      } else {
        std::memcpy(dst, src + x * 4, 4);
        anyAlpha = anyAlpha || dst[3] != 0;
      }
    }
  }
  // Older writers leave alpha 0 in every pixel of a 32-bit picture and cut
  // it out with the mask alone.
  if (bits == 32 && !anyAlpha) {
    for (std::size_t i = 3; i < out->pixels.size(); i += 4) out->pixels[i] = kOpaque;
  }
  if (hasMask) {
    for (std::size_t row = 0; row < height; ++row) {
      const std::uint8_t* src = p + maskAt + row * maskRow;
      std::uint8_t* dst = out->pixels.data() + (height - 1 - row) * width * 4;
      for (std::size_t x = 0; x < width; ++x, dst += 4) {
        if ((src[x / 8] >> (7 - x % 8)) & 1) std::memset(dst, 0, 4);
      }
    }
  }
  return true;
}

bool DecodePicture(const std::uint8_t* p, std::size_t avail, const PictureShape& shape, IconPicture* out,
                   std::string* why) {
  if (!shape.png) return DecodeBitmap(p, avail, out, why);
  DecodedPng decoded;
  if (!DecodePng(p, avail, PngPixels::kBgra, kMaxIconSide, &decoded, why)) return false;
  out->width = decoded.width;
  out->height = decoded.height;
  out->pixels = std::move(decoded.pixels);
  return true;
}

}  // namespace

bool ReadIconFile(const std::uint8_t* data, std::size_t size, IconPicture* out, std::string* why) {
  IconDirectoryHeader header;
  if (size < sizeof header) {
    *why = "the file is too short for an icon or cursor";
    return false;
  }
  std::memcpy(&header, data, sizeof header);
  if (header.reserved != 0 || (header.type != kIconType && header.type != kCursorType)) {
    *why = "not an icon or cursor file";
    return false;
  }
  if (header.count == 0) {
    *why = "the file holds no pictures";
    return false;
  }
  const std::size_t directoryEnd = sizeof header + header.count * sizeof(IconDirectoryEntry);
  if (directoryEnd > size) {
    *why = "the directory of pictures runs past the end of the file";
    return false;
  }
  // With several pictures, a reason names the one it is about.
  auto reasonFor = [&](std::size_t index, const std::string& reason) {
    return header.count == 1 ? reason : "picture " + std::to_string(index + 1) + ": " + reason;
  };
  struct Candidate {
    std::size_t index;
    IconDirectoryEntry entry;
    PictureShape shape;
  };
  std::vector<Candidate> candidates;
  std::string firstRefusal;
  for (std::size_t i = 0; i < header.count; ++i) {
    Candidate c{i, {}, {}};
    std::memcpy(&c.entry, data + sizeof header + i * sizeof c.entry, sizeof c.entry);
    std::string reason;
    bool ok = true;
    if (c.entry.offset >= size || c.entry.bytes == 0 || c.entry.bytes > size - c.entry.offset) {
      reason = "the picture lies outside the file";
      ok = false;
    }
    // The picture's bytes are taken to the file's end: a count that falls
    // short of the picture's own sizes is no reason to refuse it.
    const std::uint8_t* p = data + c.entry.offset;
    const std::size_t avail = ok ? size - c.entry.offset : 0;
    if (ok)
      ok = HasPngSignature(p, avail) ? ShapeOfPng(p, avail, &c.shape, &reason)
                                     : ShapeOfBitmap(p, avail, &c.shape, &reason);
    if (ok)
      candidates.push_back(c);
    else if (firstRefusal.empty())
      firstRefusal = reasonFor(i, reason);
  }
  std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    const int areaA = a.shape.width * a.shape.height, areaB = b.shape.width * b.shape.height;
    return areaA != areaB ? areaA > areaB : a.shape.depth > b.shape.depth;
  });
  std::string firstFailure;
  for (const Candidate& c : candidates) {
    std::string reason;
    if (!DecodePicture(data + c.entry.offset, size - c.entry.offset, c.shape, out, &reason)) {
      if (firstFailure.empty()) firstFailure = reasonFor(c.index, reason);
      continue;
    }
    out->cursor = header.type == kCursorType;
    out->hotX = out->cursor ? std::min<int>(c.entry.planesOrHotX, out->width - 1) : 0;
    out->hotY = out->cursor ? std::min<int>(c.entry.bitsOrHotY, out->height - 1) : 0;
    return true;
  }
  *why = !firstFailure.empty() ? firstFailure : firstRefusal;
  return false;
}

}  // namespace orvik
