// Private to archive/: the state behind a PackArchive and the hash functions,
// shared with the tests that check the probe sequences.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive.h"

namespace orvik {

// An insertion gives up after this many probes. Every probe sequence visits
// all slots well within it (the step cycles through the table, M being
// prime), so a sequence that gets this far only meets used slots.
inline constexpr int kPackProbeLimit = 4 * kPackSlotCount;

struct PackArchiveState {
  std::string indexPath;
  std::string dataPath;
  std::FILE* data = nullptr;                 // null: the archive is not open
  std::unique_ptr<PackEntry[]> table;        // kPackIndexEntries; the first M are slots
  std::vector<PackEntry> order;              // entries in file order, for listings
  int maxProbe = 0;                          // P: the most probes any insertion needed
  bool memoryVariant = false;
  std::unique_ptr<std::uint8_t[]> memory;    // memory variant: the whole data file
  std::int64_t memorySize = 0;

  ~PackArchiveState() {
    if (data) std::fclose(data);
  }
};

// Fills the hash table from a deciphered 400,000-byte entry table (file
// order, up to the first empty entry); reports entries it has to leave out.
void BuildPackTable(PackArchiveState& st, const std::uint8_t* table);

// Primary hash of a lower-cased name (bytes signed, truncating remainders).
int PackHash(std::string_view lowerName);
// Step value for the probe after `slot`.
int PackStep(std::string_view lowerName, int slot);
// Inserts into the slot table; returns the slot, or -1 when the probe limit
// was reached. Updates *maxProbe.
int PackInsert(PackEntry* table, const PackEntry& entry, int* maxProbe);
// Finds a lower-cased name; returns the slot or -1.
int PackLookup(const PackEntry* table, int maxProbe, std::string_view lowerName);

}  // namespace orvik
