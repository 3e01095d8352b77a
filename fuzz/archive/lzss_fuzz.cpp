// LZSS both ways. The input, read as a stream, must decode exactly as the
// textbook decoder decodes it (or fail the same way) along every decoder the
// processor has, without touching bytes past the capacity; read as data, it
// must encode exactly as the classic encoder does and decode back to itself.
#include <cstring>
#include <memory>
#include <vector>

#include "archive/archive.h"
#include "archive/lzss_internal.h"
#include "fuzz/archive/fuzz_check.h"
#include "tests/archive/reference_lzss.h"

using orvik::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
  using namespace orvik;
  if (size < 2) return 0;
  const std::size_t capacity = (static_cast<std::size_t>(input[0]) << 8 | input[1]) % 20000;
  const std::uint8_t* stream = input + 2;
  const std::size_t length = size - 2;

  // Exactly `capacity` bytes, so that the sanitizer sees any write past it.
  std::unique_ptr<std::uint8_t[]> theirs(new std::uint8_t[capacity ? capacity : 1]);
  const int b = reference::ClassicDecode(theirs.get(), capacity, stream, length);
  for (LzssDecoderPath path : {LzssDecoderPath::kBest, LzssDecoderPath::kVbmi, LzssDecoderPath::kAvx2,
                               LzssDecoderPath::kPortable}) {
    if (!LzssDecoderPathAvailable(path)) continue;
    std::unique_ptr<std::uint8_t[]> ours(new std::uint8_t[capacity ? capacity : 1]);
    const int a = LzssDecodeUsing(path, ours.get(), capacity, stream, length);
    Check(a == b);
    if (a > 0) Check(std::memcmp(ours.get(), theirs.get(), static_cast<std::size_t>(a)) == 0);
  }

  if (length > 8192) return 0;  // the classic encoder is slow; keep the runs short
  std::vector<std::uint8_t> packed(LzssEncodeBound(length));
  int n = LzssEncode(stream, length, packed.data(), packed.size());
  Check(n >= 0);
  packed.resize(static_cast<std::size_t>(n));
  static reference::ClassicLzss* classic = new reference::ClassicLzss;
  Check(classic->Encode(stream, length) == packed);
  std::vector<std::uint8_t> back(length + 1);
  Check(LzssDecode(back.data(), length, packed.data(), packed.size()) == static_cast<int>(length));
  Check(std::memcmp(back.data(), stream, length) == 0);
  return 0;
}
