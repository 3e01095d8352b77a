// Fuzzes opening and decoding a movie held in memory: the container, the
// picture and sound decoders and the conversions to the engine's layouts.
// Damaged input may be refused or end early, but every picture handed out
// must have the size the reader promised and lie inside its buffer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/archive/fuzz_check.h"
#include "platform/movie.h"

namespace {

// Enough pictures and sound to reach every decoder's steady state, small
// enough that a tiny input claiming a long movie stays quick.
constexpr int kMaxPictures = 64;
constexpr int kLimitSide = 1024;

void Decode(const std::uint8_t* data, std::size_t size, orvik::MoviePixels pixels) {
  orvik::MovieOptions options;
  options.maxWidth = options.maxHeight = kLimitSide;
  options.fitInside = true;
  options.pixels = pixels;
  options.soundRate = 22050;
  options.soundChannels = 2;
  orvik::MovieError error = orvik::MovieError::kNone;
  auto reader = orvik::MovieReader::OpenMemory(data, size, options, &error);
  orvik::fuzz::Check(!reader == (error != orvik::MovieError::kNone));
  if (!reader) return;
  const orvik::MovieInfo& info = reader->Info();
  orvik::fuzz::Check(info.outWidth >= 1 && info.outWidth <= kLimitSide && info.outHeight >= 1 &&
                     info.outHeight <= kLimitSide);
  orvik::MovieFrame frame;
  std::vector<std::int16_t> sound(4096);
  for (int n = 0; n < kMaxPictures && reader->NextFrame(&frame); ++n) {
    orvik::fuzz::Check(frame.width == info.outWidth && frame.height == info.outHeight);
    if (pixels == orvik::MoviePixels::kBgrBottomUp) {
      orvik::fuzz::Check(frame.pitch[0] >= 3 * frame.width);
      // Touch the first and last byte of the picture: a short buffer shows.
      volatile std::uint8_t first = frame.data[0][0];
      volatile std::uint8_t last =
          frame.data[0][static_cast<std::size_t>(frame.height - 1) * frame.pitch[0] + 3 * frame.width - 1];
      (void)first;
      (void)last;
    }
    while (reader->TakeSound(sound.data(), sound.size()) == sound.size()) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Decode(data, size, orvik::MoviePixels::kBgrBottomUp);
  if (size % 2 == 0) Decode(data, size, orvik::MoviePixels::kYuv420);
  return 0;
}
