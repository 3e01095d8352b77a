// Pack archives: the enciphered index, the hashed lookup and member reads.
#include "archive/archive.h"

#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "archive/pack_internal.h"
#include "core/core.h"
#include "core/locks.h"
#include "orvik_build_settings.h"
#include "platform/encoding.h"

namespace orvik {
namespace {

constexpr int M = kPackSlotCount;

// The table size is the largest n <= 10000 without a divisor from 2 to 5000.
constexpr int LargestPrimeUpTo10000() {
  for (int n = 10000; n >= 2; --n) {
    bool prime = true;
    for (int d = 2; d <= 5000 && d < n && prime; ++d) prime = n % d != 0;
    if (prime) return n;
  }
  return 0;
}
static_assert(LargestPrimeUpTo10000() == M);

// Slot numbers folded into 0..M-1. Names of printable ASCII never hash below
// zero; other bytes can (they are taken as signed), and a negative slot must
// not index the table.
int FoldSlot(long long d) {
  int s = static_cast<int>(d % M);
  return s < 0 ? s + M : s;
}

std::uint32_t ReadLe32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::int64_t ReadLe64(const std::uint8_t* p) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(ReadLe32(p)) |
                                   static_cast<std::uint64_t>(ReadLe32(p + 4)) << 32);
}

void WriteLe32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void WriteLe64(std::uint8_t* p, std::int64_t v) {
  auto u = static_cast<std::uint64_t>(v);
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(u >> (8 * i));
}

// The member's byte position in the data file, or -1 when the biased value
// lies below the bias (such an entry points before the file's first byte).
std::int64_t MemberPosition(const PackEntry& e) {
  return e.biasedPosition < kPackPositionBias ? -1 : e.biasedPosition - kPackPositionBias;
}

std::string_view StoredName(const PackEntry& e) { return {e.name, strnlen(e.name, kPackNameSize)}; }

std::string PathText(const std::string& path) { return Utf8ToSjis(path); }

// Whether the deciphered table starts like an index. What another key
// deciphers is noise, and its first entry shows it: a real one has a
// terminated name (printable, or short and zero-padded) and a position near
// the start of the data rather than anywhere in 64 bits. Later entries may be
// damaged; they are left out one by one as the table is built.
bool FirstEntryReadable(const std::uint8_t* table) {
  constexpr std::int64_t kFarthestPosition = std::int64_t{1} << 40;
  constexpr std::size_t kLongestPaddedName = 16;
  if (ReadLe32(table + 32) == 0) return true;  // an empty archive
  const std::int64_t biased = ReadLe64(table + 24);
  if (biased < kPackPositionBias || biased - kPackPositionBias >= kFarthestPosition) return false;
  const void* end = std::memchr(table, 0, kPackNameSize);
  if (end == nullptr || end == table) return false;
  const std::size_t length = static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - table);
  bool zeroAfter = true, printable = true;
  for (std::size_t k = length; k < static_cast<std::size_t>(kPackNameSize); ++k) zeroAfter = zeroAfter && table[k] == 0;
  for (std::size_t k = 0; k < length; ++k) printable = printable && table[k] >= 0x20 && table[k] < 0x7F;
  return printable || (zeroAfter && length <= kLongestPaddedName);
}

// Reads and deciphers the index, fills the table. False (reported) when the
// index is broken; a missing index is reported only by the memory variant.
bool LoadIndex(PackArchiveState& st, const ArchiveKeys& keys) {
  std::FILE* f = std::fopen(st.indexPath.c_str(), "rb");
  if (!f) {
    if (st.memoryVariant) ReportErrorF("パックインデックスファイルを開けませんでした");
    return false;
  }
  std::unique_ptr<std::uint8_t[]> raw(new (std::nothrow) std::uint8_t[kPackIndexFileSize]);
  st.table.reset(new (std::nothrow) PackEntry[kPackIndexEntries]);
  if (!raw || !st.table) {
    std::fclose(f);
    if (st.memoryVariant) {
      ReportErrorF("メモリパックインデックス読み込み用メモリが作成できませんでした");
    } else {
      ReportErrorF("パック読み込み用メモリが作成できませんでした");
    }
    return false;
  }
  std::size_t got = std::fread(raw.get(), 1, kPackIndexFileSize, f);
  std::fclose(f);
  if (got < static_cast<std::size_t>(kPackIndexFileSize)) {
    ReportErrorF("パックインデックスファイル %s が壊れています\n（%lld バイトしかありません。%d バイト必要です）",
                 PathText(st.indexPath).c_str(), static_cast<long long>(got), kPackIndexFileSize);
    return false;
  }

  CipherPackTable(raw.get(), ReadLe32(raw.get() + kPackTableSize), keys.archiveKey);
  if (!FirstEntryReadable(raw.get())) {
    // What another key deciphers is noise; the first entry shows it.
    ReportErrorF("パックインデックスファイル %s を読めません\n（このビルドのアーカイブキーで作られていないか、"
                 "インデックスファイルではありません）",
                 PathText(st.indexPath).c_str());
    return false;
  }

  BuildPackTable(st, raw.get());
  return true;
}

}  // namespace

void BuildPackTable(PackArchiveState& st, const std::uint8_t* table) {
  if (!st.table) st.table.reset(new PackEntry[kPackIndexEntries]);
  std::memset(static_cast<void*>(st.table.get()), 0, sizeof(PackEntry) * kPackIndexEntries);
  st.order.clear();
  st.maxProbe = 0;
  int unterminated = -1, unplaced = 0;
  std::string firstUnplaced;
  for (int i = 0; i < kPackIndexEntries; ++i) {
    const std::uint8_t* p = table + i * kPackEntrySize;
    PackEntry e{};
    std::memcpy(e.name, p, kPackNameSize);
    e.biasedPosition = ReadLe64(p + 24);
    e.size = ReadLe32(p + 32);
    e.reserved = ReadLe32(p + 36);
    if (e.size == 0) break;
    if (std::memchr(e.name, 0, kPackNameSize) == nullptr) {
      // A name that fills its field has no end we could trust; leave it out.
      if (unterminated < 0) unterminated = i;
      continue;
    }
    st.order.push_back(e);
    std::string lower = SjisLower(StoredName(e));
    PackEntry stored = e;
    std::memset(stored.name, 0, kPackNameSize);
    std::memcpy(stored.name, lower.data(), lower.size());
    if (PackInsert(st.table.get(), stored, &st.maxProbe) < 0) {
      if (unplaced++ == 0) firstUnplaced = lower;
    }
  }
  if (unterminated >= 0) {
    ReportErrorF("パックインデックスファイル %s の %d 番目の名前に終端がありません\nこの項目は使えません",
                 PathText(st.indexPath).c_str(), unterminated + 1);
  }
  if (unplaced == 1) {
    ReportErrorF("パックインデックスファイル %s の %s は\nハッシュ表に空きがなく登録できませんでした",
                 PathText(st.indexPath).c_str(), firstUnplaced.c_str());
  } else if (unplaced > 1) {
    ReportErrorF("パックインデックスファイル %s の %s ほか %d 個のファイルは\nハッシュ表に空きがなく登録できませんでした",
                 PathText(st.indexPath).c_str(), firstUnplaced.c_str(), unplaced - 1);
  }
}

namespace {

struct PackPrefetch {
  std::string indexPath, dataPath;
  bool memory = false;
  PackArchive archive;
};
std::mutex g_prefetchMutex;
std::vector<PackPrefetch> g_prefetches;

PackArchive OpenNow(const std::string& indexPath, const std::string& dataPath, const ArchiveKeys& keys, bool memory);

PackArchive Open(const std::string& indexPath, const std::string& dataPath, const ArchiveKeys& keys, bool memory) {
  if (keys.archiveKey == BuildKeys().archiveKey) {
    std::lock_guard lock(g_prefetchMutex);
    for (auto it = g_prefetches.begin(); it != g_prefetches.end(); ++it) {
      if (it->indexPath == indexPath && it->dataPath == dataPath && it->memory == memory) {
        PackArchive taken = std::move(it->archive);
        g_prefetches.erase(it);
        return taken;
      }
    }
  }
  return OpenNow(indexPath, dataPath, keys, memory);
}

PackArchive OpenNow(const std::string& indexPath, const std::string& dataPath, const ArchiveKeys& keys, bool memory) {
  auto st = std::make_unique<PackArchiveState>();
  st->indexPath = indexPath.substr(0, kSettingTextSize - 1);
  st->dataPath = dataPath.substr(0, kSettingTextSize - 1);
  st->memoryVariant = memory;
  if (!LoadIndex(*st, keys)) return PackArchive(std::move(st));

  st->data = std::fopen(st->dataPath.c_str(), "rb");
  if (!memory) {
    // Members are read at random places: no read-ahead buffer, and every read
    // sees the file as it is now.
    if (st->data) std::setvbuf(st->data, nullptr, _IONBF, 0);
    return PackArchive(std::move(st));
  }
  if (!st->data) {
    ReportErrorF("メモリパックデータファイルを開けませんでした");
    return PackArchive(std::move(st));
  }
  // The whole data file, up to the limit: members anywhere in it are served.
  long long size = -1;
  if (std::fseek(st->data, 0, SEEK_END) == 0) size = std::ftell(st->data);
  std::rewind(st->data);
  if (size >= 0 && size <= kMaxMemoryPackBytes) {
    st->memory.reset(new (std::nothrow) std::uint8_t[size > 0 ? size : 1]);
  }
  if (size < 0 || !st->memory) {
    ReportErrorF("メモリパックデータ読み込み用メモリが作成できませんでした");
    std::fclose(st->data);
    st->data = nullptr;
    return PackArchive(std::move(st));
  }
  std::size_t got = std::fread(st->memory.get(), 1, static_cast<std::size_t>(size), st->data);
  st->memorySize = static_cast<std::int64_t>(got);
  if (got != static_cast<std::size_t>(size)) {
    ReportErrorF("メモリパックデータファイル %s の読み込み中にエラーが発生しました",
                 PathText(st->dataPath).c_str());
  }
  return PackArchive(std::move(st));
}

// Finds `name` in an open archive; the caller holds the pack lock.
const PackEntry* Find(const PackArchiveState* st, const char* name, int* slot) {
  if (!st || !st->data || !st->table || !name || !*name) return nullptr;
  int s = PackLookup(st->table.get(), st->maxProbe, SjisLower(name));
  if (s < 0) return nullptr;
  if (slot) *slot = s;
  return &st->table[s];
}

}  // namespace

// ---- Hash table ---------------------------------------------------------------

namespace {

// The parts of the probe sequence that depend only on the name, computed once
// per insertion or lookup (a probe is then a few integer operations).
struct NameHash {
  int h;      // primary hash
  int e;      // step value before the slot is known
  int first;  // first byte, signed
};

NameHash HashName(std::string_view lowerName) {
  NameHash n{0, 0, lowerName.empty() ? 0 : static_cast<signed char>(lowerName[0])};
  for (char ch : lowerName) {
    const int c = static_cast<signed char>(ch);
    n.h = (n.h * 96 + c - 32) % M;
    n.e = (n.e * 118 + c - 19) % M;
  }
  return n;
}

int Step(const NameHash& n, int slot) {
  if (slot == 0) return 1;
  return n.e == slot ? (n.e + n.first) % M : n.e;
}

}  // namespace

int PackHash(std::string_view lowerName) { return HashName(lowerName).h; }

int PackStep(std::string_view lowerName, int slot) { return Step(HashName(lowerName), slot); }

int PackInsert(PackEntry* table, const PackEntry& entry, int* maxProbe) {
  const NameHash n = HashName(StoredName(entry));
  int j = 1;
  int d = FoldSlot(n.h);
  while (table[d].size != 0) {
    if (j >= kPackProbeLimit) return -1;
    const int e = Step(n, d);
    ++j;
    d = FoldSlot(static_cast<long long>(j) * (n.h + e));
  }
  table[d] = entry;
  if (j > *maxProbe) *maxProbe = j;
  return d;
}

int PackLookup(const PackEntry* table, int maxProbe, std::string_view lowerName) {
  if (lowerName.empty() || lowerName.size() >= static_cast<std::size_t>(kPackNameSize)) return -1;
  const NameHash n = HashName(lowerName);
  int d = FoldSlot(n.h);
  for (int j = 1;;) {
    if (table[d].size != 0 && StoredName(table[d]) == lowerName) return d;
    const int e = Step(n, d);
    if (++j > maxProbe) return -1;
    d = FoldSlot(static_cast<long long>(j) * (e + n.h));
  }
}

// ---- Public operations ----------------------------------------------------------

PackArchive::PackArchive() = default;
PackArchive::PackArchive(std::unique_ptr<PackArchiveState> state) : state_(std::move(state)) {}
PackArchive::~PackArchive() = default;
PackArchive::PackArchive(PackArchive&&) noexcept = default;
PackArchive& PackArchive::operator=(PackArchive&&) noexcept = default;

const ArchiveKeys& BuildKeys() {
  static const ArchiveKeys keys{build::kArchiveKey, build::kAssetKey, build::kSeedMask};
  return keys;
}

void CipherPackTable(std::uint8_t* table, std::uint32_t seed, std::string_view archiveKey) {
  if (archiveKey.size() < static_cast<std::size_t>(kArchiveKeyLength)) return;
  CrtRand rng(seed);
  for (int i = 0; i < kPackTableSize; ++i) table[i] ^= static_cast<std::uint8_t>(archiveKey[rng.Next() % kArchiveKeyLength]);
}

void PrefetchPack(const std::string& indexPath, const std::string& dataPath, bool memory) {
  PackPrefetch p{indexPath, dataPath, memory, PackArchive()};
  {
    HeldReports held;
    p.archive = OpenNow(indexPath, dataPath, BuildKeys(), memory);
    if (held.Count() != 0 || !IsPackOpen(p.archive)) return;
  }
  std::lock_guard lock(g_prefetchMutex);
  g_prefetches.push_back(std::move(p));
}

void DropPackPrefetches() {
  std::vector<PackPrefetch> dropped;
  {
    std::lock_guard lock(g_prefetchMutex);
    dropped.swap(g_prefetches);
  }
}

PackArchive OpenPackFile(const std::string& indexPath, const std::string& dataPath, const ArchiveKeys& keys) {
  return Open(indexPath, dataPath, keys, false);
}

PackArchive OpenPackMemory(const std::string& indexPath, const std::string& dataPath, const ArchiveKeys& keys) {
  return Open(indexPath, dataPath, keys, true);
}

bool IsPackOpen(const PackArchive& archive) {
  ScopedSection guard(Locks().pack);
  return archive.state() && archive.state()->data;
}

std::int64_t PackMemberSize(const PackArchive& archive, const char* name) {
  ScopedSection guard(Locks().pack);
  const PackEntry* e = Find(archive.state(), name, nullptr);
  return e ? static_cast<std::int64_t>(e->size) : -1;
}

int ReadPackFile(PackArchive& archive, const char* name, void* dest, std::size_t destCapacity, int* slot) {
  ScopedSection guard(Locks().pack);
  PackArchiveState* st = archive.state();
  int found = -1;
  const PackEntry* e = Find(st, name, &found);
  if (!e) return -1;
  if (slot) *slot = found;
  if (e->size > destCapacity || e->size > 0x7FFFFFFFu) {
    ReportErrorF("パックデータ内の %s は読み込み先に収まりません (%u バイト)", name, e->size);
    return -1;
  }
  const std::int64_t position = MemberPosition(*e);
  if (position < 0 || std::fseek(st->data, static_cast<long>(position), SEEK_SET) != 0) {
    ReportErrorF("パックデータ内の %s ファイルポインタ移動時に\nエラーが発生しました %lld %u", name,
                 static_cast<long long>(e->biasedPosition),
                 static_cast<unsigned>(static_cast<std::uint32_t>(e->biasedPosition) - 5963u));
    return -1;
  }
  // A short read means the data file ends inside the member (it may have
  // shrunk since it was opened); a partial member is no member.
  if (std::fread(dest, 1, e->size, st->data) != e->size) {
    std::clearerr(st->data);
    ReportErrorF("パックデータ内の %s 読み込み時に\nエラーが発生しました", name);
    return -1;
  }
  return static_cast<int>(e->size);
}

int ReadPackMemory(PackArchive& archive, const char* name, void* dest, std::size_t destCapacity) {
  ScopedSection guard(Locks().pack);
  PackArchiveState* st = archive.state();
  const PackEntry* e = Find(st, name, nullptr);
  if (!e) return -1;
  if (!st->memory) return -1;
  const std::int64_t position = MemberPosition(*e);
  if (position < 0 || position > st->memorySize || e->size > st->memorySize - position) {
    ReportErrorF("メモリパック内の %s はデータファイルの外を指しています\n(位置 %lld 大きさ %u、データ %lld バイト)", name,
                 static_cast<long long>(position), e->size, static_cast<long long>(st->memorySize));
    return -1;
  }
  if (e->size > destCapacity || e->size > 0x7FFFFFFFu) {
    ReportErrorF("パックデータ内の %s は読み込み先に収まりません (%u バイト)", name, e->size);
    return -1;
  }
  std::memcpy(dest, st->memory.get() + position, e->size);
  return static_cast<int>(e->size);
}

void ClosePackMemory(PackArchive& archive) {
  ScopedSection guard(Locks().pack);
  PackArchiveState* st = archive.state();
  if (!st) return;
  st->memory.reset();
  st->memorySize = 0;
  if (st->data) std::fclose(st->data);
  st->data = nullptr;
}

std::vector<PackEntry> PackEntries(const PackArchive& archive) {
  ScopedSection guard(Locks().pack);
  return archive.state() ? archive.state()->order : std::vector<PackEntry>{};
}

std::vector<std::uint8_t> BuildPackIndex(const std::vector<PackEntry>& entries, std::uint32_t seed,
                                         const ArchiveKeys& keys) {
  std::vector<std::uint8_t> out(kPackIndexFileSize, 0);
  std::size_t count = entries.size() < static_cast<std::size_t>(kPackIndexEntries) ? entries.size() : kPackIndexEntries;
  for (std::size_t i = 0; i < count; ++i) {
    std::uint8_t* p = out.data() + i * kPackEntrySize;
    std::memcpy(p, entries[i].name, kPackNameSize);
    WriteLe64(p + 24, entries[i].biasedPosition);
    WriteLe32(p + 32, entries[i].size);
    WriteLe32(p + 36, entries[i].reserved);
  }
  CipherPackTable(out.data(), seed, keys.archiveKey);
  WriteLe32(out.data() + kPackTableSize, seed);
  return out;
}

}  // namespace orvik
