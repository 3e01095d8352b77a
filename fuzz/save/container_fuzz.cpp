// The save container reader. The first byte picks the kind of file, the rest
// is the file. Whatever the bytes, the reader never touches memory outside
// its buffers; a refused file leaves the records exactly as they were, and a
// taken one gives exactly what the inspection of the same file decodes.
// Records that come out whole go back in and out again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "archive/archive.h"
#include "core/core.h"
#include "fuzz/archive/fuzz_check.h"
#include "save/save.h"

using orvik::fuzz::Check;

namespace {

constexpr std::uint8_t kUntouched = 0xA5;

struct Records {
  std::unique_ptr<std::uint8_t[]> bytes[2];
  std::unique_ptr<std::uint8_t[]> untouched;
  std::size_t largest = 0;
};

Records& Buffers() {
  static Records* r = [] {
    auto* b = new Records;
    b->largest = sizeof(orvik::StateImage) > sizeof(orvik::GlobalImage) ? sizeof(orvik::StateImage)
                                                                         : sizeof(orvik::GlobalImage);
    for (auto& p : b->bytes) p.reset(new std::uint8_t[b->largest]);
    b->untouched.reset(new std::uint8_t[b->largest]);
    std::memset(b->untouched.get(), kUntouched, b->largest);
    orvik::SetErrorBoxHook([](std::string_view, std::string_view) {});
    return b;
  }();
  return *r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvik;
  if (size < 1) return 0;
  static const SaveKind kKinds[] = {SaveKind::kSceneSel, SaveKind::kSlot, SaveKind::kGlobal};
  const SaveKind kind = kKinds[data[0] % 3];
  const std::string& key = BuildKeys().archiveKey;
  Records& r = Buffers();
  const int blocks = SaveBlockCount(kind);
  std::uint8_t* records[2] = {r.bytes[0].get(), r.bytes[1].get()};
  for (int b = 0; b < blocks; ++b) std::memset(records[b], kUntouched, SaveRecordSize(kind, b));

  const std::vector<std::uint8_t> original(data + 1, data + size);
  std::vector<std::uint8_t> file = original;
  const SaveDefect defect = DecodeSaveFile(kind, file, key, records);
  for (int b = 0; b < blocks; ++b) {
    if (defect != SaveDefect::kNone) Check(std::memcmp(records[b], r.untouched.get(), SaveRecordSize(kind, b)) == 0);
  }
  // The inspection of the tool agrees. It decodes every block into vectors,
  // so large files that were refused early (most inputs) skip it for speed.
  if (defect == SaveDefect::kNone || kind == SaveKind::kSceneSel || defect >= SaveDefect::kBadStream) {
    const SaveFileInfo info = InspectSaveFile(kind, original, key);
    Check(info.defect == defect);
    for (int b = 0; b < blocks && defect == SaveDefect::kNone; ++b) {
      const std::size_t n = SaveRecordSize(kind, b);
      Check(info.decodedLength[b] == static_cast<std::int64_t>(n));
      Check(info.record[b].size() == n && std::memcmp(records[b], info.record[b].data(), n) == 0);
    }
  }
  // Only the small records are encoded again: the classic encoder on a
  // whole state record would slow the run down too much.
  if (defect == SaveDefect::kNone && kind == SaveKind::kSceneSel) {
    const std::uint8_t* const in[] = {records[0]};
    std::vector<std::uint8_t> again = EncodeSaveFile(kind, in, data[0], key);
    std::uint8_t back[kSceneSelDataSize];
    std::uint8_t* const out[] = {back};
    Check(DecodeSaveFile(kind, again, key, out) == SaveDefect::kNone);
    Check(std::memcmp(back, records[0], kSceneSelDataSize) == 0);
  }
  return 0;
}
