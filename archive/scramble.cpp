// The two scrambles: the image head (Park-Miller draws over the asset key)
// and the script body (rand draws over every even byte).
#include "archive/archive.h"

namespace orvik {

double ParkMiller::Next() {
  // Schrage's method keeps 48271 * state mod (2^31 - 1) inside 32 bits.
  const std::int32_t q = state / 44488;
  state = 48271 * (state - 44488 * q) - 3399 * q;
  if (state <= 0) state += 2147483647;
  return static_cast<double>(state) / 2147483647.0;
}

int ParkMiller::NextKeyIndex() {
  const double u = Next();
  return static_cast<int>(256.0 * u) % kAssetKeyLength;
}

void DescrambleImageHead(std::uint8_t* data, std::size_t length, std::uint8_t seed, const ArchiveKeys& keys) {
  if (keys.assetKey.size() < static_cast<std::size_t>(kAssetKeyLength)) return;
  ParkMiller rng(seed, keys.seedMask);
  const std::size_t n = length < static_cast<std::size_t>(kImageScrambleLength) ? length : kImageScrambleLength;
  for (std::size_t i = 0; i < n; ++i) data[i] ^= static_cast<std::uint8_t>(keys.assetKey[rng.NextKeyIndex()]);
}

void DescrambleScript(std::uint8_t* body, std::size_t length, const ArchiveKeys& keys) {
  if (length == 0 || keys.assetKey.size() < static_cast<std::size_t>(kAssetKeyLength)) return;
  // The last byte seeds as a signed value: 0x80..0xFF give all-ones high bits.
  CrtRand rng(static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(body[length - 1]))));
  for (std::size_t i = 0; i < length; i += 2) {
    body[i] ^= static_cast<std::uint8_t>(keys.assetKey[rng.Next() % kAssetKeyLength]);
  }
}

}  // namespace orvik
