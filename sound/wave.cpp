// Structural checks of RIFF WAVE images before they reach the library.
#include <cstring>

#include "sound/sound_internal.h"

namespace orvik {
namespace {

std::uint32_t Get32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

}  // namespace

bool CheckWaveImage(std::uint8_t* data, std::size_t size, std::size_t* imageBytes) {
  if (!data || size < 12) return false;
  if (std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) return false;
  std::uint64_t riffEnd = 8 + static_cast<std::uint64_t>(Get32(data + 4));
  // A RIFF size that claims more than the file holds is a lie; the library
  // reads exactly RIFF size + 8 bytes, so it must not pass the end.
  if (riffEnd > size || riffEnd < 12 || riffEnd > 0x7FFFFFF0u) return false;
  bool haveFormat = false;
  bool haveData = false;
  std::uint64_t at = 12;
  while (at + 8 <= riffEnd) {
    const std::uint8_t* chunk = data + at;
    std::uint64_t length = Get32(chunk + 4);
    std::uint64_t body = at + 8;
    if (body + length > riffEnd) return false;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (length < 16) return false;
      std::uint16_t channels = Get16(chunk + 10);
      std::uint32_t rate = Get32(chunk + 12);
      std::uint16_t align = Get16(chunk + 20);
      if (channels < 1 || channels > 8 || rate == 0 || align == 0) return false;
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) return false;  // samples before their format cannot be read
      haveData = true;
    }
    at = body + length + (length & 1);  // chunks are padded to even lengths
  }
  if (!haveFormat || !haveData) return false;
  *imageBytes = static_cast<std::size_t>(riffEnd);
  return true;
}

}  // namespace orvik
