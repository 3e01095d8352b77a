// Pack archives and the scrambled LZSS encoding of the game's assets.
//
// A pack archive is an index file (".idx", enciphered with the archive key)
// plus a data file (".pak") holding the member bytes. The archive owns its
// hash table and, for the memory variant, the whole data file. Image members
// (".gr") and script files carry their own encodings, decoded here as well;
// the save files reuse the rand generator and the LZSS encoder.
//
// Thread use: lookups and reads take Locks().pack; DecodeImageFile takes
// Locks().decoder. Everything else works on the caller's buffers only and may
// run on several threads at once.
//
// Bad input never reads or writes outside a buffer: a broken index leaves the
// archive unopened, a member outside its data file or larger than the
// caller's buffer reads as -1, a corrupt LZSS stream decodes as -1. Each such
// case is reported through the error routine; a member that is simply
// missing is not (callers try the next candidate).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvik {

// ---- Fixed capacities of the formats -----------------------------------------

inline constexpr int kPackSlotCount = 9973;            // hash table size M (largest prime <= 10000)
inline constexpr int kPackIndexEntries = 10000;        // entries the index file has room for
inline constexpr int kPackEntrySize = 40;
inline constexpr int kPackTableSize = kPackIndexEntries * kPackEntrySize;  // 400,000
inline constexpr int kPackIndexFileSize = kPackTableSize + 4;              // plus the cipher seed
inline constexpr int kPackNameSize = 24;               // NUL-terminated, at most 23 characters
inline constexpr std::int64_t kPackPositionBias = 5963;

inline constexpr int kArchiveKeyLength = 46;
inline constexpr int kAssetKeyLength = 8;

inline constexpr int kImageScrambleLength = 5963;      // bytes of a .gr file that are scrambled
inline constexpr int kLzssRingSize = 4096;
inline constexpr int kLzssRingStart = 4078;            // first write position; 0..4077 start as zero
inline constexpr int kLzssMaxMatch = 18;
inline constexpr int kLzssThreshold = 2;               // matches this long or shorter go as literals

inline constexpr int kScriptLabelCount = 100;
inline constexpr int kScriptLabelNameSize = 32;        // NUL-terminated, at most 31 characters
inline constexpr int kScriptLabelEntrySize = 36;
inline constexpr int kScriptLabelTableSize = kScriptLabelCount * kScriptLabelEntrySize;  // 3600
inline constexpr int kScriptBodyCapacity = 500000;     // a thread's script buffer

// ---- Keys -------------------------------------------------------------------

// The three build-time secrets of the formats. The engine uses the build
// settings; the tools let a game maker pass their own.
struct ArchiveKeys {
  std::string archiveKey;  // 46 ASCII characters: pack index and save cipher
  std::string assetKey;    // 8 ASCII characters: image and script scrambles
  std::int32_t seedMask;   // positive: seeds the image scramble generator
};
// The keys of orvik_build_settings.h.
const ArchiveKeys& BuildKeys();
// A short hash of the keys (8 hex digits), printed by `orvik --version` and
// `orvik-tool --version` so that engine and tools can be matched; the keys
// cannot be read back from it.
std::string KeyFingerprint(const ArchiveKeys& keys);
// The SHA-256 digest of a message in hex (the fingerprint's hash).
std::string Sha256Hex(const std::string& message);

// ---- Generators ---------------------------------------------------------------

// The C run-time rand generator: state * 214013 + 2531011 (mod 2^32), output
// bits 16..30. Part of the index, script and save formats.
struct CrtRand {
  std::uint32_t state;
  explicit CrtRand(std::uint32_t seed) : state(seed) {}
  int Next() {
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFF);
  }
};

// The minimal standard generator (multiplier 48271, modulus 2^31 - 1) that
// drives the image scramble. Seeded with the image's seed byte XOR the mask.
struct ParkMiller {
  std::int32_t state;
  ParkMiller(std::uint8_t seedByte, std::int32_t seedMask) : state(static_cast<std::int32_t>(seedByte) ^ seedMask) {}
  // One draw: advances by Schrage's method and returns state / (2^31 - 1).
  double Next();
  // One draw mapped to an asset key index 0..7.
  int NextKeyIndex();
};

// ---- Pack archives ------------------------------------------------------------

// One index entry as stored (after deciphering): 40 bytes, little-endian.
struct PackEntry {
  char name[kPackNameSize];      // as stored in the index; lower-cased once in a table
  std::int64_t biasedPosition;   // byte position in the data file + 5963
  std::uint32_t size;            // nonzero in every real entry
  std::uint32_t reserved;
};
static_assert(sizeof(PackEntry) == kPackEntrySize);

struct PackArchiveState;  // private: the paths, the table, the data file

// An opened (or failed) archive. Movable, not copyable; closing happens when it
// is destroyed or by ClosePackMemory. Keep one per archive in global storage.
class PackArchive {
 public:
  PackArchive();
  explicit PackArchive(std::unique_ptr<PackArchiveState> state);
  ~PackArchive();
  PackArchive(PackArchive&&) noexcept;
  PackArchive& operator=(PackArchive&&) noexcept;
  PackArchive(const PackArchive&) = delete;
  PackArchive& operator=(const PackArchive&) = delete;

  PackArchiveState* state() const { return state_.get(); }

 private:
  std::unique_ptr<PackArchiveState> state_;
};

// Opens the file variant (members read from disk on demand). An index that
// cannot be opened gives an unopened archive silently; a truncated or broken
// index is reported and also gives an unopened archive.
PackArchive OpenPackFile(const std::string& indexPath, const std::string& dataPath,
                         const ArchiveKeys& keys = BuildKeys());
// The largest data file OpenPackMemory reads into memory (the script
// archive): far beyond any scenario, short of what a hostile file could claim.
inline constexpr std::int64_t kMaxMemoryPackBytes = std::int64_t{256} << 20;
// Opens the memory variant: the whole data file (at most kMaxMemoryPackBytes,
// refused as memory that cannot be had otherwise) is loaded at once. Every
// failure is reported; the archive then stays unopened.
PackArchive OpenPackMemory(const std::string& indexPath, const std::string& dataPath,
                           const ArchiveKeys& keys = BuildKeys());

// Opens an archive ahead, on any thread (start-up does it beside the
// window's creation): the next OpenPackFile or OpenPackMemory of the same
// files with the build's keys takes it instead of reading them. An open that
// would report anything is thrown away, to be done again where its report
// belongs. DropPackPrefetches forgets those not taken.
void PrefetchPack(const std::string& indexPath, const std::string& dataPath, bool memory);
void DropPackPrefetches();

// True when the data file is open (callers test a failed open this way).
bool IsPackOpen(const PackArchive& archive);

// Size of a member (name compared without regard to case), or -1 when it is
// missing or the archive is not open. Lets callers size their buffers.
std::int64_t PackMemberSize(const PackArchive& archive, const char* name);

// Copies a whole member into dest and returns its size; the member's hash slot
// goes to *slot (may be null). Missing: -1 without a message. A failed seek or
// read, or a member larger than destCapacity: reported, -1.
int ReadPackFile(PackArchive& archive, const char* name, void* dest, std::size_t destCapacity, int* slot);
// The memory variant's read. Missing: -1 silently; a member lying outside the
// loaded data file or larger than destCapacity: reported, -1.
int ReadPackMemory(PackArchive& archive, const char* name, void* dest, std::size_t destCapacity);

// Frees the loaded data and closes the data file; the archive is unopened after.
void ClosePackMemory(PackArchive& archive);

// The index entries in file order (as far as the table goes), for listings.
std::vector<PackEntry> PackEntries(const PackArchive& archive);

// Writes the 400,004-byte index image for these entries (at most 10,000; the
// caller keeps to 9973) enciphered with `seed`. Used by the archive tool.
std::vector<std::uint8_t> BuildPackIndex(const std::vector<PackEntry>& entries, std::uint32_t seed,
                                         const ArchiveKeys& keys = BuildKeys());
// Enciphers or deciphers the 400,000-byte entry table in place (its own inverse).
void CipherPackTable(std::uint8_t* table, std::uint32_t seed, std::string_view archiveKey);

// ---- LZSS -------------------------------------------------------------------

// Decodes a plain LZSS stream. Returns the bytes produced, or -1 when the output
// would pass outCapacity or the stream ends inside a reference. Never reads past
// inLength nor writes past outCapacity (bytes after the result, within the
// capacity, may be overwritten). Silent: the caller reports, naming what it decoded.
int LzssDecode(std::uint8_t* out, std::size_t outCapacity, const std::uint8_t* in, std::size_t inLength);

// The largest stream LzssEncode can produce for inLength bytes.
inline constexpr std::size_t LzssEncodeBound(std::size_t inLength) { return inLength + (inLength + 7) / 8; }
// Encodes with the classic tree-searching encoder (ring preset to zero bytes).
// Returns the bytes written (0 for empty input), or -1 when outCapacity is too
// small (LzssEncodeBound is always enough). Each call has its own trees.
int LzssEncode(const std::uint8_t* in, std::size_t inLength, std::uint8_t* out, std::size_t outCapacity);

// ---- Scrambles --------------------------------------------------------------

// XORs the first min(length, 5963) bytes with the asset key as picked by the
// Park-Miller generator seeded from `seed`. Its own inverse. A .gr reader takes
// the seed from the file's last byte first, then runs this over the whole file.
void DescrambleImageHead(std::uint8_t* data, std::size_t length, std::uint8_t seed,
                         const ArchiveKeys& keys = BuildKeys());

// Applies the script body scramble in place: rand seeded with the body's last
// byte taken as signed, every even byte XORed with the asset key. Its own
// inverse as long as the last byte is unchanged (even lengths keep it).
void DescrambleScript(std::uint8_t* body, std::size_t length, const ArchiveKeys& keys = BuildKeys());

// ---- Compressed images (.gr) --------------------------------------------------

// Reads a loose .gr file, descrambles and decodes it into out. Returns the bytes
// produced; -1 silently when the file cannot be opened; -1 with a report when it
// is empty, corrupt or larger than outCapacity once decoded, or when no work
// buffer of the file's size can be had ("BMPDecode Error"). Holds Locks().decoder.
int DecodeImageFile(const std::string& path, std::uint8_t* out, std::size_t outCapacity,
                    const ArchiveKeys& keys = BuildKeys());
// The same for an image already in memory; `in` is descrambled in place. The
// name (Shift-JIS, may be null) only serves the error message.
int DecodeImageMemory(std::uint8_t* out, std::size_t outCapacity, std::uint8_t* in, std::size_t inLength,
                      const char* name = nullptr, const ArchiveKeys& keys = BuildKeys());
// Compresses and scrambles `data` into a .gr image ending in `seed`.
std::vector<std::uint8_t> EncodeImage(const std::uint8_t* data, std::size_t length, std::uint8_t seed,
                                      const ArchiveKeys& keys = BuildKeys());

// ---- Bitmap headers -------------------------------------------------------------

// The largest image (a bitmap file, or a .gr image once decoded) the engine takes.
inline constexpr std::size_t kMaxDecodedImageBytes = 18'000'000;
// The largest width or height of a plane (the large planes).
inline constexpr int kMaxImageSide = 8192;

enum class BitmapCheck {
  kOk,
  kNotBitmap,     // no "BM" file header, or too short for one
  kBroken,        // a header that contradicts itself or the file's size
  kUnsupported,   // a bit count or compression the engine does not decode
};

// What a bitmap's headers say, once they have been found sound.
struct BitmapFacts {
  std::int32_t width = 0;
  std::int32_t height = 0;
  int bits = 0;
  bool rle8 = false;             // run-length coded 8-bit pixels
  std::uint32_t infoSize = 0;    // the info header's size
  std::uint32_t pixelOffset = 0;
};

// Checks a Windows bitmap file image the way the engine's decoder does before
// it reads a pixel: the "BM" header, an info header of 40 bytes or more,
// 8, 16, 24 or 32 bits, plain pixels, run-length coded 8-bit pixels or 32-bit
// pixels with the standard masks, a positive size and pixel rows inside the
// file. `why` (optional) gets a line of English for the tools.
BitmapCheck CheckBitmap(const std::uint8_t* data, std::size_t size, BitmapFacts* facts, std::string* why = nullptr);

// ---- Script files ---------------------------------------------------------------

// One label table entry as read from a script file.
struct ScriptLabel {
  std::string name;       // at most 31 characters
  std::int32_t position;  // offset into the body
};

// Splits a script file image into its 3600-byte label table and its body,
// copying the body into `body` and descrambling it there. Returns the body
// length, or -1 (reported with `name`) when the file is shorter than the label
// table or its body does not fit bodyCapacity; nothing is written then.
int SplitScriptFile(const std::uint8_t* file, std::size_t fileLength, std::uint8_t labelTable[kScriptLabelTableSize],
                    std::uint8_t* body, std::size_t bodyCapacity, const char* name,
                    const ArchiveKeys& keys = BuildKeys());
// Whether a descrambled body reads as script text: a body descrambled with
// another asset key than the one it was made with is full of control bytes
// that text never holds. NUL bytes at the very end (padding) do not count.
bool ScriptBodyLooksLikeText(const std::uint8_t* body, std::size_t length);

// The labels of a table up to its first empty name (at most 100). A name that
// fills its 32 bytes without a terminator is cut at 31 characters.
std::vector<ScriptLabel> ReadScriptLabels(const std::uint8_t labelTable[kScriptLabelTableSize]);

}  // namespace orvik
