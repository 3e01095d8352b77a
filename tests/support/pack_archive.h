// A pack archive written from members held in memory, for the tests that need
// real archives on disk (game folders, wave and script packs).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "archive/archive.h"
#include "platform/files.h"

namespace orvik::test {

using Members = std::vector<std::pair<std::string, std::string>>;

// Writes base + ".idx" and base + ".pak" holding the members, the index
// scrambled with `seed`; false when either file cannot be written.
inline bool WritePackArchive(const std::string& base, const Members& members, std::uint32_t seed) {
  std::vector<PackEntry> entries;
  std::string data;
  for (const auto& [name, bytes] : members) {
    PackEntry e{};
    std::snprintf(e.name, sizeof e.name, "%s", name.c_str());
    e.biasedPosition = kPackPositionBias + static_cast<std::int64_t>(data.size());
    e.size = static_cast<std::uint32_t>(bytes.size());
    entries.push_back(e);
    data += bytes;
  }
  const std::vector<std::uint8_t> index = BuildPackIndex(entries, seed);
  return WriteWholeFile(base + ".pak", data.data(), data.size()) &&
         WriteWholeFile(base + ".idx", index.data(), index.size());
}

}  // namespace orvik::test
