// Pack archives: opening an index (decipher + hash table) and lookups of
// present and missing names in a table a third full.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "bench/support/figures.h"
#include "platform/files.h"

namespace orvik {
namespace {

constexpr int kMembers = 3000;

// The names do not repeat within the archive: 37 shares no factor with 100000, so i * 37 % 100000
// differs for each i below 100000. For example, 0 gives VOICE_0.ogg, 1 gives bg37.gr and 2 gives
// VOICE_74.gr.
std::string MemberName(int i) {
  std::string s = i % 2 ? "bg" : "VOICE_";
  s.append(std::to_string(i * 37 % 100000)).append(i % 3 ? ".gr" : ".ogg");
  return s;
}

// Writes the index and data file once, in this run's scratch folder.
const std::string& Base() {
  static const std::string base = [] {
    std::string b = bench::ScratchFolder() + "/pack";
    std::vector<PackEntry> entries;
    for (int i = 0; i < kMembers; ++i) {
      // Zeroed first, since the copy below brings the name's characters without a terminator.
      PackEntry e{};
      std::string name = MemberName(i);
      std::memcpy(e.name, name.data(), name.size());
      // Member i is the single byte at offset i, so the data file needs just kMembers bytes.
      e.biasedPosition = kPackPositionBias + i;
      e.size = 1;
      entries.push_back(e);
    }
    std::vector<std::uint8_t> index = BuildPackIndex(entries, 99);
    std::vector<std::uint8_t> data(kMembers, 'd');
    WriteWholeFile(b + ".idx", index.data(), index.size());
    WriteWholeFile(b + ".pak", data.data(), data.size());
    return b;
  }();
  return base;
}

void BM_PackOpen(benchmark::State& state) {
  for (auto _ : state) {
    PackArchive pack = OpenPackFile(Base() + ".idx", Base() + ".pak");
    if (!IsPackOpen(pack)) state.SkipWithError("the archive did not open");
  }
}

void BM_PackLookup(benchmark::State& state) {
  const bool present = state.range(0) != 0;
  PackArchive pack = OpenPackFile(Base() + ".idx", Base() + ".pak");
  std::vector<std::string> names;
  // The names are made before the loop, so building strings is not timed. Steps of 11 spread the
  // 256 present names over entries 0 to 2805.
  for (int i = 0; i < 256; ++i) names.push_back(present ? MemberName(i * 11 % kMembers) : "missing" + std::to_string(i) + ".gr");
  std::size_t i = 0;
  for (auto _ : state) {
    // The mask goes round the 256 names without a division, which works because 256 is a power of
    // two.
    std::int64_t size = PackMemberSize(pack, names[i++ & 255].c_str());
    benchmark::DoNotOptimize(size);
    // The members were written with size 1, so a result of 1 means the name was found.
    if ((size == 1) != present) state.SkipWithError("wrong lookup result");
  }
  state.SetLabel(present ? "present" : "missing");
}

BENCHMARK(BM_PackOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackLookup)->Arg(1)->Arg(0);

}  // namespace
}  // namespace orvik
