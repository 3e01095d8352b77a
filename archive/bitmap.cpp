// The header checks of Windows bitmaps, shared by the engine's image decoder
// and the image tool, so that what the tool accepts the engine loads.
#include "archive/archive.h"

namespace orvik {
namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kPlainPixels = 0;
constexpr std::uint32_t kRunLength8 = 1;
constexpr std::uint32_t kBitFields = 3;

// Puts the bytes together in little-endian order, so the result depends neither on the host's byte
// order nor on alignment. The top byte is widened before its shift because 0x80 or more shifted by
// 24 would not fit an int.
std::uint32_t U32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

// Each test guards the reads after it: the 54-byte minimum covers every fixed field up to offset
// 33, and the info header must fit before its size is used to find the masks. The facts are
// written only on kOk and the reason only on failure, so a caller's values otherwise stay as they
// were.
BitmapCheck CheckBitmap(const std::uint8_t* data, std::size_t size, BitmapFacts* facts, std::string* why) {
  auto fail = [&](BitmapCheck result, const std::string& reason) {
    if (why) *why = reason;
    return result;
  };
  if (data == nullptr || size < kFileHeaderSize + kInfoHeaderSize || data[0] != 'B' || data[1] != 'M') {
    return fail(BitmapCheck::kNotBitmap, "not a Windows bitmap (no \"BM\" header)");
  }
  BitmapFacts f;
  f.pixelOffset = U32(data + 10);
  f.infoSize = U32(data + 14);
  // The sum is taken in 64 bits, so a size near 2^32 cannot wrap round and pass.
  if (f.infoSize < kInfoHeaderSize || kFileHeaderSize + static_cast<std::uint64_t>(f.infoSize) > size) {
    return fail(BitmapCheck::kBroken, "its info header has " + std::to_string(f.infoSize) +
                                          " bytes; a bitmap's has 40 or more, inside the file");
  }
  f.width = static_cast<std::int32_t>(U32(data + 18));
  f.height = static_cast<std::int32_t>(U32(data + 22));
  f.bits = U16(data + 28);
  const std::uint32_t compression = U32(data + 30);
  if (f.bits != 8 && f.bits != 16 && f.bits != 24 && f.bits != 32) {
    return fail(BitmapCheck::kUnsupported,
                std::to_string(f.bits) + "-bit pixels; the engine reads 8, 16, 24 and 32-bit bitmaps");
  }
  f.rle8 = compression == kRunLength8 && f.bits == 8;
  if (compression != kPlainPixels && !f.rle8) {
    bool standardMasks = false;
    if (compression == kBitFields && f.bits == 32) {
      // A header of 52 bytes or more holds the masks itself, at 14 + 40 = 54; a shorter one is
      // followed by them, which for 40 bytes is also 54.
      const std::uint64_t masksAt = f.infoSize >= 52 ? kFileHeaderSize + kInfoHeaderSize : kFileHeaderSize + f.infoSize;
      if (masksAt + 12 <= size)
        standardMasks = U32(data + masksAt) == 0x00FF0000u && U32(data + masksAt + 4) == 0x0000FF00u &&
                        U32(data + masksAt + 8) == 0x000000FFu;
    }
    if (!standardMasks) {
      return fail(BitmapCheck::kUnsupported, "compression " + std::to_string(compression) +
                                                 "; the engine reads plain pixels, run-length 8-bit pixels and "
                                                 "32-bit pixels with the standard masks");
    }
  }
  if (f.width <= 0 || f.height <= 0) {
    return fail(BitmapCheck::kBroken, "a size of " + std::to_string(f.width) + " x " + std::to_string(f.height) +
                                          " (top-down bitmaps are not read)");
  }
  // Rows are padded to four bytes, but the last one may lack its padding: 5 x 2 pixels at 24 bits
  // have 15-byte rows and a stride of 16, so they need 16 + 15 = 31 bytes. Even the largest width
  // and height stay below 2^64 here.
  const std::uint64_t rowBytes = static_cast<std::uint64_t>(f.width) * (f.bits / 8);
  const std::uint64_t stride = (rowBytes + 3) & ~std::uint64_t{3};
  // The length of run-length data does not follow from the dimensions, so only two bytes are
  // required of it.
  const std::uint64_t pixelEnd =
      f.rle8 ? f.pixelOffset + 2ull : f.pixelOffset + stride * static_cast<std::uint64_t>(f.height - 1) + rowBytes;
  if (f.pixelOffset < kFileHeaderSize + f.infoSize || pixelEnd > size) {
    return fail(BitmapCheck::kBroken, "its pixels would lie outside the file (" + std::to_string(size) + " bytes)");
  }
  if (facts) *facts = f;
  return BitmapCheck::kOk;
}

}  // namespace orvik
