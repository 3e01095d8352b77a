// The save container in memory: header, lengths, LZSS blocks scrambled with
// one rand stream, seed byte.
#include <cstring>
#include <memory>
#include <new>

#include "archive/archive.h"
#include "platform/clock.h"
#include "save/internal.h"
#include "save/save.h"

namespace orvik {
namespace {

// Turns fixed-size records into a save file image and back, in memory only. Writing compresses
// each record, scrambles the packed blocks and then assembles the image; reading parses the
// layout, descrambles the blocks in place and decompresses them. SaveLayout carries pointers into
// the caller's file buffer from the parser to the decoders, so that buffer must neither move nor
// shrink until decoding ends. Scrambling is its own inverse, so a loaded image must pass through
// it exactly once.
constexpr std::size_t kLengthSize = 4;
constexpr std::size_t kSeedSize = 1;

// Built from shifts, so neither the host's byte order nor the pointer's alignment matters: 10 02
// 00 00 (hex) reads as 528. The casts come before the shifts because a top byte of 128 or more
// would not fit a signed int once moved up 24 bits.
std::uint32_t ReadLe32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void WriteLe32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A decoded record, checked, waiting to be copied out.
struct DecodedBlock {
  std::unique_ptr<std::uint8_t[]> bytes;
  // Stays -1 when the buffer could not be allocated; afterwards it is the decoder's result,
  // negative for a broken stream.
  std::int64_t length = -1;
};

// Decodes block i of `layout` into a buffer of the kind's size.
SaveDefect DecodeBlock(SaveKind kind, const SaveLayout& layout, int i, DecodedBlock* out) {
  const std::size_t capacity = SaveBufferSize(kind);
  // The array is not cleared: only the first `length` bytes mean anything after a decode.
  out->bytes.reset(new (std::nothrow) std::uint8_t[capacity]);
  if (!out->bytes) return SaveDefect::kNoMemory;
  const int n = LzssDecode(out->bytes.get(), capacity, layout.block[i], layout.storedLength[i]);
  // Stored ahead of the checks so that InspectSaveFile can report the length of a refused block
  // too.
  out->length = n;
  // The sign is tested before the cast below, which would turn a negative result into a huge size
  // and report the wrong defect.
  if (n < 0) return SaveDefect::kBadStream;
  if (static_cast<std::size_t>(n) != SaveRecordSize(kind, i)) return SaveDefect::kWrongRecordSize;
  return SaveDefect::kNone;
}

}  // namespace

const char* SaveDefectName(SaveDefect defect) {
  switch (defect) {
    case SaveDefect::kNone: return "none";
    case SaveDefect::kUnreadable: return "unreadable";
    case SaveDefect::kEmpty: return "empty";
    case SaveDefect::kTruncated: return "truncated";
    case SaveDefect::kHeaderOnly: return "header only";
    case SaveDefect::kLengthBeyondFile: return "stored length beyond the file";
    case SaveDefect::kLengthBeyondBuffer: return "stored length beyond the buffers";
    case SaveDefect::kBadStream: return "corrupt compressed block";
    case SaveDefect::kWrongRecordSize: return "block does not decode to one record";
    case SaveDefect::kNoMemory: return "out of memory";
  }
  return "unknown";
}

// An empty text stands for kNone but also for a value outside the enum, so test the defect itself,
// not the text.
const char* SaveDefectMessage(SaveDefect defect) {
  switch (defect) {
    case SaveDefect::kNone: return "";
    case SaveDefect::kUnreadable: return "ファイルが読み込めません";
    case SaveDefect::kEmpty: return "ファイルが空です";
    case SaveDefect::kTruncated: return "ファイルが途中で切れています";
    case SaveDefect::kHeaderOnly: return "ヘッダーの後にデータがありません";
    case SaveDefect::kLengthBeyondFile: return "記録されたデータ長がファイルの大きさを超えています";
    case SaveDefect::kLengthBeyondBuffer: return "記録されたデータ長がセーブ用メモリの大きさを超えています";
    case SaveDefect::kBadStream: return "圧縮データが壊れています";
    case SaveDefect::kWrongRecordSize: return "展開したデータの大きさが正しくありません";
    case SaveDefect::kNoMemory: return "セーブ用Inメモリが作成できませんでした";
  }
  return "";
}

// The two-element arrays in the encoder and the decoders rely on this never exceeding 2.
int SaveBlockCount(SaveKind kind) { return kind == SaveKind::kSlot ? 2 : 1; }

// The exact length a block must decode to. Since it follows sizeof, changing the size of either
// image struct makes files written before the change fail with kWrongRecordSize.
std::size_t SaveRecordSize(SaveKind kind, int block) {
  (void)block;  // both blocks of a slot file hold a state record
  switch (kind) {
    case SaveKind::kGlobal: return sizeof(GlobalImage);
    case SaveKind::kSlot: return sizeof(StateImage);
    case SaveKind::kSceneSel: return kSceneSelDataSize;
  }
  return 0;
}

// Limits both the stored, compressed length and the decoded output of one block.
std::size_t SaveBufferSize(SaveKind kind) {
  return kind == SaveKind::kSceneSel ? kSceneSelBufferSize : kSaveBufferSize;
}

std::size_t SaveMaxFileSize(SaveKind kind) {
  const int blocks = SaveBlockCount(kind);
  return kSaveHeaderSize + blocks * (kLengthSize + SaveBufferSize(kind)) + kSeedSize;
}

// The remainder is 0 to 254, so 255 is never chosen here, though the reader accepts it.
std::uint8_t NewSaveSeed() { return static_cast<std::uint8_t>(TickCount() % 255u); }

// XORs each byte with a key character picked by the generator, so a second call with the same
// seed, key and lengths restores the data. The generator runs on across blocks: with lengths 3 and
// 2, the second block uses draws 4 and 5. Blocks must therefore be passed together and in file
// order.
void ScrambleSaveBlocks(std::uint8_t* const blocks[], const std::size_t lengths[], int count, std::uint8_t seed,
                        std::string_view archiveKey) {
  if (archiveKey.size() < static_cast<std::size_t>(kArchiveKeyLength)) return;
  // The seed byte is taken as signed: 200 seeds the generator with 2^32 - 56.
  CrtRand rng(static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(seed))));
  for (int b = 0; b < count; ++b) {
    std::uint8_t* p = blocks[b];
    for (std::size_t i = 0; i < lengths[b]; ++i) p[i] ^= static_cast<std::uint8_t>(archiveKey[rng.Next() % kArchiveKeyLength]);
  }
}

void BuildSaveHeader(std::uint8_t header[kSaveHeaderSize]) {
  std::memset(header, 0, kSaveHeaderSize);
  std::memcpy(header, kSaveSignature, sizeof kSaveSignature - 1);
}

int CompressSaveRecord(const std::uint8_t* record, std::size_t size, std::uint8_t* out, std::size_t capacity) {
  return LzssEncode(record, size, out, capacity);
}

SaveDefect ParseSaveFile(SaveKind kind, std::uint8_t* file, std::size_t size, SaveLayout* layout) {
  const int blocks = SaveBlockCount(kind);
  // Set before the first return, because InspectSaveFile loops over the count even when parsing
  // fails.
  layout->count = blocks;
  if (size == 0) return SaveDefect::kEmpty;
  if (size < kSaveHeaderSize) return SaveDefect::kTruncated;
  std::size_t at = kSaveHeaderSize;
  // A partial length table counts as no data: a slot file needs 8 bytes here, and 7 give
  // kHeaderOnly.
  if (size < at + blocks * kLengthSize) return SaveDefect::kHeaderOnly;
  for (int b = 0; b < blocks; ++b) {
    layout->storedLength[b] = ReadLe32(file + at);
    at += kLengthSize;
  }
  // Runs before the file check, so a length that breaks both limits is reported as beyond the
  // buffer.
  for (int b = 0; b < blocks; ++b) {
    if (layout->storedLength[b] > SaveBufferSize(kind)) return SaveDefect::kLengthBeyondBuffer;
  }
  for (int b = 0; b < blocks; ++b) {
    // `at` never passes `size`, so the subtraction cannot wrap, whereas adding a large length to
    // `at` might. With 60 bytes left, a last block of 60 passes here and then fails below for want
    // of a seed byte.
    if (layout->storedLength[b] > size - at) return SaveDefect::kLengthBeyondFile;
    layout->block[b] = file + at;
    at += layout->storedLength[b];
  }
  if (at >= size) return SaveDefect::kTruncated;  // no seed byte
  layout->seed = file[at];
  return SaveDefect::kNone;
}

// Returns an empty vector when a record cannot be packed into the size the reader accepts. Every
// record pointer up to the block count must be valid; unlike in the decoders, null is not skipped.
std::vector<std::uint8_t> EncodeSaveFile(SaveKind kind, const std::uint8_t* const records[], std::uint8_t seed,
                                         std::string_view archiveKey) {
  const int blocks = SaveBlockCount(kind);
  const std::size_t capacity = SaveBufferSize(kind);
  std::vector<std::uint8_t> packed[2];
  std::size_t lengths[2] = {0, 0};
  std::uint8_t* starts[2] = {nullptr, nullptr};
  for (int b = 0; b < blocks; ++b) {
    const std::size_t size = SaveRecordSize(kind, b);
    packed[b].resize(LzssEncodeBound(size));
    const int n = CompressSaveRecord(records[b], size, packed[b].data(), packed[b].size());
    if (n < 0 || static_cast<std::size_t>(n) > capacity) return {};
    lengths[b] = static_cast<std::size_t>(n);
    starts[b] = packed[b].data();
  }
  // Waits until all blocks are packed, since the shared key stream needs every length in order.
  ScrambleSaveBlocks(starts, lengths, blocks, seed, archiveKey);
  std::vector<std::uint8_t> file(kSaveHeaderSize + blocks * kLengthSize);
  BuildSaveHeader(file.data());
  for (int b = 0; b < blocks; ++b) WriteLe32(file.data() + kSaveHeaderSize + b * kLengthSize, static_cast<std::uint32_t>(lengths[b]));
  for (int b = 0; b < blocks; ++b) file.insert(file.end(), starts[b], starts[b] + lengths[b]);
  file.push_back(seed);
  return file;
}

namespace {

// Parses a file image and descrambles its blocks in place.
SaveDefect ParseAndDescramble(SaveKind kind, std::vector<std::uint8_t>& file, std::string_view archiveKey,
                              SaveLayout* layout) {
  // On a defect the image is left unchanged; on success its blocks are plain, and a second pass
  // over the same buffer would scramble them again.
  const SaveDefect defect = ParseSaveFile(kind, file.data(), file.size(), layout);
  if (defect != SaveDefect::kNone) return defect;
  std::size_t lengths[2] = {layout->storedLength[0], layout->storedLength[1]};
  ScrambleSaveBlocks(layout->block, lengths, layout->count, layout->seed, archiveKey);
  return SaveDefect::kNone;
}

}  // namespace

// All or nothing: every block is decoded and checked before the first copy, so a defect in the
// second block leaves both records untouched. A null record is not copied, but its block must
// still be sound.
SaveDefect DecodeSaveFile(SaveKind kind, std::vector<std::uint8_t>& file, std::string_view archiveKey,
                          std::uint8_t* const records[]) {
  SaveLayout layout;
  SaveDefect defect = ParseAndDescramble(kind, file, archiveKey, &layout);
  if (defect != SaveDefect::kNone) return defect;
  DecodedBlock decoded[2];
  for (int b = 0; b < layout.count; ++b) {
    defect = DecodeBlock(kind, layout, b, &decoded[b]);
    if (defect != SaveDefect::kNone) return defect;
  }
  for (int b = 0; b < layout.count; ++b) {
    if (records[b]) std::memcpy(records[b], decoded[b].bytes.get(), SaveRecordSize(kind, b));
  }
  return SaveDefect::kNone;
}

// Decodes straight into the records, which saves a buffer per block when all is well. After a
// failure earlier records may already be overwritten, so their contents count only when kNone is
// returned.
SaveDefect DecodeSaveFileIntoScratch(SaveKind kind, std::vector<std::uint8_t>& file, std::string_view archiveKey,
                                     std::uint8_t* const records[]) {
  SaveLayout layout;
  SaveDefect defect = ParseAndDescramble(kind, file, archiveKey, &layout);
  if (defect != SaveDefect::kNone) return defect;
  for (int b = 0; b < layout.count; ++b) {
    const std::size_t size = SaveRecordSize(kind, b);
    if (records[b]) {
      const int n = LzssDecode(records[b], size, layout.block[b], layout.storedLength[b]);
      if (n >= 0 && static_cast<std::size_t>(n) == size) continue;
    }
    // Not exactly one record (or skipped): the whole buffer tells a broken
    // stream from one of the wrong size.
    DecodedBlock decoded;
    defect = DecodeBlock(kind, layout, b, &decoded);
    if (defect != SaveDefect::kNone) return defect;
    if (records[b]) std::memcpy(records[b], decoded.bytes.get(), size);
  }
  return SaveDefect::kNone;
}

// Takes the file by value, so descrambling leaves the caller's bytes alone. Unlike the decoders it
// goes on after a bad block, to report on each one.
SaveFileInfo InspectSaveFile(SaveKind kind, std::vector<std::uint8_t> file, std::string_view archiveKey) {
  SaveFileInfo info;
  info.kind = kind;
  SaveLayout layout;
  info.defect = ParseSaveFile(kind, file.data(), file.size(), &layout);
  info.blockCount = layout.count;
  // Copied before the defect is looked at, so a refused length still shows in the report.
  for (int b = 0; b < layout.count; ++b) info.storedLength[b] = layout.storedLength[b];
  if (info.defect != SaveDefect::kNone) return info;
  info.seed = layout.seed;
  std::size_t lengths[2] = {layout.storedLength[0], layout.storedLength[1]};
  ScrambleSaveBlocks(layout.block, lengths, layout.count, layout.seed, archiveKey);
  for (int b = 0; b < layout.count; ++b) {
    DecodedBlock decoded;
    const SaveDefect d = DecodeBlock(kind, layout, b, &decoded);
    info.decodedLength[b] = decoded.length;
    // A block of the wrong size is kept as well, for inspection.
    if (decoded.length > 0) info.record[b].assign(decoded.bytes.get(), decoded.bytes.get() + decoded.length);
    // Keeps the first defect; a later sound block does not clear it.
    if (info.defect == SaveDefect::kNone) info.defect = d;
  }
  return info;
}

}  // namespace orvik
