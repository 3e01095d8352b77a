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
// Converts a bitmap into the engine's .gr image form and back, holding whole files in memory. Both
// directions resolve the keys first, read the first argument, and write the second only after the
// checks pass, so a rejected input leaves the output file untouched. Encoding accepts only bitmaps
// the engine can load, while decoding refuses only data that is no bitmap at all. The encoder
// takes a seed byte that ends up as the last byte of the image, so the decoder is given none.
int GrEncode(const Invocation& inv) {
  ArchiveKeys keys;
  if (!ResolveKeys(inv, &keys)) return 1;
  std::uint8_t seed;
  if (inv.Has("seed")) {
    std::int64_t s;
    // The bounds 0 to 255 ensure that the cast to a byte below loses nothing.
    if (!ParseNumber(inv.Option("seed"), 0, 255, &s)) return Fail("--seed must be a number 0 to 255");
    seed = static_cast<std::uint8_t>(s);
  } else {
    // Only the low 8 bits of the random number are kept. Repeated runs can therefore give
    // different files for one bitmap; the seed printed at the end, passed as --seed, repeats a
    // result.
    seed = static_cast<std::uint8_t>(std::random_device{}());
  }
  std::vector<std::uint8_t> bmp;
  if (!ReadWholeFile(inv.args[0], &bmp)) return Fail("cannot read " + inv.args[0]);
  // Only what the engine will load: a .gr image that does not decode to a
  // bitmap it reads would fail in the game, far from its cause.
  BitmapFacts facts;
  std::string why;
  const BitmapCheck check = CheckBitmap(bmp.data(), bmp.size(), &facts, &why);
  if (check != BitmapCheck::kOk) {
    const char* what = check == BitmapCheck::kUnsupported ? "a bitmap the engine does not read" : "not a usable bitmap";
    return Fail(inv.args[0] + " is " + what + ": " + why + "; nothing written");
  }
  if (bmp.size() > kMaxDecodedImageBytes) {
    return Fail(inv.args[0] + " has " + std::to_string(bmp.size()) + " bytes; the engine decodes images of at most " +
                std::to_string(kMaxDecodedImageBytes) + "; nothing written");
  }
  // The width and height were filled in by CheckBitmap, so this test has to follow it.
  if (facts.width > kMaxImageSide || facts.height > kMaxImageSide) {
    return Fail(inv.args[0] + " is " + std::to_string(facts.width) + " x " + std::to_string(facts.height) +
                " pixels; no plane is larger than " + std::to_string(kMaxImageSide) + " on a side; nothing written");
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
  // The buffer is sized to an upper bound, 916 bytes for a 100-byte input; n is the length really
  // decoded, and the steps below use n and not out.size().
  const int n = DecodeImageMemory(out.data(), out.size(), gr.data(), gr.size(), Utf8ToSjis(inv.args[0]).c_str(), keys);
  if (n < 0) return Fail(inv.args[0] + ": the LZSS stream is corrupt (is the asset key right?)");
  // A wrong key can still yield a stream that unpacks without error, so the result is tested as
  // well. A bitmap of a kind the engine does not read passes here and is written.
  if (CheckBitmap(out.data(), static_cast<std::size_t>(n), nullptr) == BitmapCheck::kNotBitmap) {
    return Fail(inv.args[0] + " does not decode to a Windows bitmap (is the asset key or the seed mask right? the keys "
                              "in use have the fingerprint " + KeyFingerprint(keys) + "); nothing written");
  }
  if (!WriteWholeFile(inv.args[1], out.data(), static_cast<std::size_t>(n))) return Fail("cannot write " + inv.args[1]);
  return 0;
}

}  // namespace orvik::tool
