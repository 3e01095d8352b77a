// The pack index: the input is the deciphered entry table (shorter inputs are
// padded with empty entries; the cipher itself is checked against the
// reference by the unit tests), built into the hash table the engine's way;
// then every listed name, its upper-case form and a few names cut from the
// input are looked up and read through both variants from a small data file.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/pack_internal.h"
#include "fuzz/archive/fuzz_check.h"
#include "fuzz/archive/quiet_errors.h"

using orvik::fuzz::Check;

namespace {

constexpr std::size_t kDataSize = 16384;

const std::vector<std::uint8_t>& DataBytes() {
  static const std::vector<std::uint8_t> data = [] {
    std::vector<std::uint8_t> d(kDataSize);
    for (std::size_t i = 0; i < d.size(); ++i) d[i] = static_cast<std::uint8_t>(i * 131 + (i >> 8));
    return d;
  }();
  return data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
  using namespace orvik;
  fuzz::QuietErrors();
  std::vector<std::uint8_t> raw(kPackIndexFileSize, 0);
  std::memcpy(raw.data(), input, size < static_cast<std::size_t>(kPackTableSize) ? size : kPackTableSize);

  auto st = std::make_unique<PackArchiveState>();
  BuildPackTable(*st, raw.data());
  Check(st->maxProbe <= kPackProbeLimit);
  // One data file for the whole run, lent to each archive.
  static std::FILE* data = [] {
    std::FILE* f = std::tmpfile();
    if (f) std::fwrite(DataBytes().data(), 1, kDataSize, f);
    return f;
  }();
  if (!data) return 0;
  st->data = data;
  st->memory.reset(new std::uint8_t[kDataSize]);
  std::memcpy(st->memory.get(), DataBytes().data(), kDataSize);
  st->memorySize = kDataSize;
  PackArchive pack(std::move(st));

  std::vector<std::string> names;
  for (const auto& e : PackEntries(pack)) {
    std::string name(e.name);
    names.push_back(name);
    for (auto& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    names.push_back(name);
  }
  // Names cut from the input itself, which need not be in the table.
  for (std::size_t at = 0; at + 8 <= size && names.size() < 64; at += 97) names.emplace_back(reinterpret_cast<const char*>(input + at), 8);

  std::vector<std::uint8_t> buf(4096);
  for (const auto& n : names) {
    const char* name = n.c_str();
    const std::int64_t expected = PackMemberSize(pack, name);
    int slot = -1;
    int a = ReadPackFile(pack, name, buf.data(), buf.size(), &slot);
    int b = ReadPackMemory(pack, name, buf.data(), buf.size());
    Check(a == b);
    if (a >= 0) {
      Check(a == expected && slot >= 0 && slot < kPackSlotCount);
      const std::int64_t pos = pack.state()->table[slot].biasedPosition - kPackPositionBias;
      Check(std::memcmp(buf.data(), DataBytes().data() + pos, static_cast<std::size_t>(a)) == 0);
    }
  }
  pack.state()->data = nullptr;  // not the archive's to close
  return 0;
}
