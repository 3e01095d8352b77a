// gr encode | decode
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "tools/tool.h"

namespace orvik::tool {
namespace {

// The engine decodes an image into an 18,000,000-byte buffer.
constexpr std::size_t kEngineImageLimit = 18'000'000;

}  // namespace

int GrEncode(const Invocation& inv) {
  ArchiveKeys keys;
  if (!ResolveKeys(inv, &keys)) return 1;
  std::uint8_t seed;
  if (inv.Has("seed")) {
    std::int64_t s;
    if (!ParseNumber(inv.Option("seed"), 0, 255, &s)) return Fail("--seed must be a number 0 to 255");
    seed = static_cast<std::uint8_t>(s);
  } else {
    seed = static_cast<std::uint8_t>(std::random_device{}());
  }
  std::vector<std::uint8_t> bmp;
  if (!ReadWholeFile(inv.args[0], &bmp)) return Fail("cannot read " + inv.args[0]);
  if (bmp.size() < 2 || bmp[0] != 'B' || bmp[1] != 'M') {
    Warn(inv.args[0] + " does not start like a Windows bitmap (\"BM\"); encoded as it is");
  }
  if (bmp.size() > kEngineImageLimit) {
    Warn(inv.args[0] + " has " + std::to_string(bmp.size()) + " bytes; the engine decodes images of at most 18000000");
  }
  const std::vector<std::uint8_t> gr = EncodeImage(bmp.data(), bmp.size(), seed, keys);
  if (!WriteWholeFile(inv.args[1], gr.data(), gr.size())) return Fail("cannot write " + inv.args[1]);
  std::printf("%s: %zu bytes from %zu (seed %u)\n", inv.args[1].c_str(), gr.size(), bmp.size(), seed);
  return 0;
}

int GrDecode(const Invocation& inv) {
  ArchiveKeys keys;
  if (!ResolveKeys(inv, &keys)) return 1;
  std::vector<std::uint8_t> gr;
  if (!ReadWholeFile(inv.args[0], &gr)) return Fail("cannot read " + inv.args[0]);
  if (gr.empty()) return Fail(inv.args[0] + " is empty; a .gr image ends with its seed byte");
  // No reference yields more than 18 bytes from 2, so 9 bytes per input byte bound the output.
  std::vector<std::uint8_t> out(gr.size() * 9 + 16);
  const int n = DecodeImageMemory(out.data(), out.size(), gr.data(), gr.size(), Utf8ToSjis(inv.args[0]).c_str(), keys);
  if (n < 0) return Fail(inv.args[0] + ": the LZSS stream is corrupt (is the asset key right?)");
  if (n < 2 || out[0] != 'B' || out[1] != 'M') {
    Warn(inv.args[0] + " does not decode to a Windows bitmap; wrong asset key or seed mask?");
  }
  if (!WriteWholeFile(inv.args[1], out.data(), static_cast<std::size_t>(n))) return Fail("cannot write " + inv.args[1]);
  return 0;
}

}  // namespace orvik::tool
