// .gr images from memory: any input is descrambled and decoded into an
// exactly sized buffer; whatever decodes must encode and decode again.
#include <cstring>
#include <memory>
#include <vector>

#include "archive/archive.h"
#include "fuzz/archive/fuzz_check.h"
#include "fuzz/archive/quiet_errors.h"

using orvik::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
  using namespace orvik;
  fuzz::QuietErrors();
  std::vector<std::uint8_t> image(input, input + size);
  // Mostly room enough; sometimes a tight buffer that the image must not pass.
  const std::size_t capacity = size == 0 ? 0 : (input[0] & 1) ? std::size_t{1} << 18 : (input[0] * 97u + size * 3) % 60000;
  std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[capacity ? capacity : 1]);
  int n = DecodeImageMemory(out.get(), capacity, image.data(), image.size(), "fuzz.gr");
  if (n <= 0) return 0;
  const std::uint8_t seed = input[size - 1];
  std::vector<std::uint8_t> again = EncodeImage(out.get(), static_cast<std::size_t>(n), seed);
  Check(again.back() == seed);
  std::unique_ptr<std::uint8_t[]> back(new std::uint8_t[n]);
  Check(DecodeImageMemory(back.get(), static_cast<std::size_t>(n), again.data(), again.size(), "again.gr") == n);
  Check(std::memcmp(back.get(), out.get(), static_cast<std::size_t>(n)) == 0);
  return 0;
}
