// Fuzzes the two loaders of sound data: the WAVE image check and the Ogg
// Vorbis decoder. Neither may read outside its input or crash; a WAVE image
// that passes the check must describe only bytes inside it, and a decoded
// image must pass the check itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/vorbis.h"
#include "sound/sound_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> copy(data, data + size);
  std::size_t bytes = 0;
  if (orvik::CheckWaveImage(copy.data(), copy.size(), &bytes) && bytes > size) std::abort();

  std::vector<std::uint8_t> wave;
  // A bound keeps a tiny input that claims hours of audio from exhausting memory.
  if (orvik::DecodeOggVorbis(data, size, &wave, nullptr, 64u << 20)) {
    if (!orvik::CheckWaveImage(wave.data(), wave.size(), &bytes) || bytes != wave.size()) std::abort();
  }
  return 0;
}
