// The engine's LZSS encoder against the classic tree encoder: the same bytes
// for every input and every number of tree walkers (threads), and a stream
// that decodes back to the input. The input is
// read as a recipe for a longer buffer (literal bytes, copies of what came
// before at any distance, runs of one byte), so that the encoders meet the
// long and overlapping matches, the full-length replacements and the ring
// wrapping round that raw fuzz input rarely reaches.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "archive/archive.h"
#include "archive/lzss_internal.h"
#include "fuzz/archive/fuzz_check.h"
#include "tests/archive/reference_lzss.h"

using orvik::fuzz::Check;

namespace {

constexpr std::size_t kMaxBuilt = 48 * 1024;

// Recipe steps, by the low two bits of a step byte (the other six are an argument):
//   0: that many + 1 literal bytes follow;
//   1: copy (argument + 3) bytes from the distance in the next two bytes (+ 1) back;
//   2: a run of (next byte + 1) copies of the last byte;
//   3: (argument + 1) bytes from a small alphabet, chosen by the next bytes.
std::vector<std::uint8_t> Build(const std::uint8_t* in, std::size_t size) {
  std::vector<std::uint8_t> b;
  std::size_t i = 0;
  while (i < size && b.size() < kMaxBuilt) {
    const unsigned step = in[i++];
    const unsigned arg = step >> 2;
    switch (step & 3) {
      case 0:
        for (unsigned k = 0; k <= arg && i < size; ++k) b.push_back(in[i++]);
        break;
      case 1: {
        if (i + 2 > size || b.empty()) break;
        const std::size_t distance = (static_cast<std::size_t>(in[i]) << 8 | in[i + 1]) % b.size() + 1;
        i += 2;
        for (unsigned k = 0; k < arg + 3; ++k) b.push_back(b[b.size() - distance]);
        break;
      }
      case 2: {
        if (i >= size) break;
        const std::uint8_t v = b.empty() ? 0 : b.back();
        b.insert(b.end(), static_cast<std::size_t>(in[i++]) + 1, v);
        break;
      }
      default:
        for (unsigned k = 0; k <= arg && i < size; ++k) b.push_back(static_cast<std::uint8_t>('a' + in[i++] % 3));
        break;
    }
  }
  if (b.size() > kMaxBuilt) b.resize(kMaxBuilt);
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
  using namespace orvik;
  if (size < 1) return 0;
  // The first byte chooses: the rest as data itself, or as a recipe (bit 0),
  // and how many walkers share the tree work (bits 1 and 2).
  const std::vector<std::uint8_t> data =
      input[0] & 1 ? Build(input + 1, size - 1) : std::vector<std::uint8_t>(input + 1, input + size);
  const int walkers = 1 + (input[0] >> 1 & 3);

  std::vector<std::uint8_t> packed(LzssEncodeBound(data.size()));
  const int n = LzssEncodeUsing(walkers, data.data(), data.size(), packed.data(), packed.size());
  Check(n >= 0);
  packed.resize(static_cast<std::size_t>(n));
  static reference::ClassicLzss* classic = new reference::ClassicLzss;
  Check(classic->Encode(data.data(), data.size()) == packed);

  std::vector<std::uint8_t> back(data.size() + 1);
  Check(LzssDecode(back.data(), data.size(), packed.data(), packed.size()) == static_cast<int>(data.size()));
  Check(std::equal(data.begin(), data.end(), back.begin()));
  // One byte less room than the stream needs is refused, not overrun.
  if (n > 0) Check(LzssEncodeUsing(walkers, data.data(), data.size(), packed.data(), static_cast<std::size_t>(n) - 1) == -1);
  return 0;
}
