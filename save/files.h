// The save files: "GlobalSave.sav" (the global record), the slot files
// "Save\Save<n>.sav" (the save-point copy and the choice copy) and the
// scene-sequence files "Save\SceneSelData<n>.sld" (360 bytes each), all in
// the folder "Save" under the current directory.
//
// Every file is one container: a 128-byte header, the stored length of each
// block, the blocks (each a record compressed with the classic LZSS encoder
// and scrambled with the archive key, one generator stream running across
// all blocks), and a seed byte. Readers ignore the header's contents and
// anything after the seed byte.
//
// Writing is crash-safe: a file is written beside its old version and
// renamed over it, so a failure or a kill at any moment leaves the old file or
// the new one whole. Reading refuses any file that does not hold exactly the
// records it should (truncated, lengths past the file or the buffers, a block
// that decodes to more or less than one record, empty, header only); the
// records being read into then stay exactly as they were.
//
// Every failure the player should know of goes through the error routine,
// then the operation returns 0. Saves and loads run on the script thread
// that runs the system screens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "state/state.h"

namespace orvik {

inline constexpr int kSaveSlotCount = 80;              // slot files 0..79
inline constexpr int kSceneSelFileCount = 5;           // scene-sequence files 0..4
inline constexpr std::size_t kSceneSelDataSize = 360;
inline constexpr std::size_t kSaveHeaderSize = 128;
inline constexpr char kSaveSignature[] = "[O]pen [R]untime [V]isual [I]nteractive [K]ernels O.R.V.I.K";
inline constexpr std::size_t kSaveBufferSize = 2000000;     // per block of a global or slot file
inline constexpr std::size_t kSceneSelBufferSize = 4096;    // per block of a scene-sequence file

enum class SaveKind { kGlobal, kSlot, kSceneSel };

// What a read found. A broken file is told apart from an absent one, so that
// the save and load screens show a broken slot as broken, not as free.
enum class SaveRead { kOk, kAbsent, kBroken };

// Why a file was refused.
enum class SaveDefect {
  kNone,
  kUnreadable,          // it exists but cannot be read
  kEmpty,               // zero bytes
  kTruncated,           // ends inside the header, a block or before the seed byte
  kHeaderOnly,          // the header and nothing (or not all of the lengths) after it
  kLengthBeyondFile,    // a stored length runs past the end of the file
  kLengthBeyondBuffer,  // a stored length is larger than the block buffers
  kBadStream,           // a block is not a valid compressed stream or decodes past the buffer
  kWrongRecordSize,     // a block decodes to more or fewer bytes than one record
  kNoMemory,            // no buffer for decoding could be had (the file may be whole)
};
// A short English name ("truncated"), for the tools.
const char* SaveDefectName(SaveDefect defect);
// The engine's own words for a report (UTF-8).
const char* SaveDefectMessage(SaveDefect defect);

// ---- The container, in memory (no live state, no files) ---------------------

int SaveBlockCount(SaveKind kind);
// The record size of block `block` of a kind (global 1,093,580, slot 1,385,096
// for both blocks, scene-sequence 360).
std::size_t SaveRecordSize(SaveKind kind, int block);
std::size_t SaveBufferSize(SaveKind kind);

// The seed byte of a new file: the tick count modulo 255.
std::uint8_t NewSaveSeed();

// The whole file image of one container holding `records` (SaveBlockCount of
// them, each SaveRecordSize bytes). Empty when a block would not fit the buffers.
std::vector<std::uint8_t> EncodeSaveFile(SaveKind kind, const std::uint8_t* const records[], std::uint8_t seed,
                                         std::string_view archiveKey);

// Reads a file image. `file` is descrambled in place. Each record is decoded
// and checked; only when all are whole are they copied into `records`
// (SaveBlockCount pointers, each to SaveRecordSize bytes; a null pointer
// skips that record). On a defect nothing is written to them.
SaveDefect DecodeSaveFile(SaveKind kind, std::vector<std::uint8_t>& file, std::string_view archiveKey,
                          std::uint8_t* const records[]);

// What a file holds, for the dump tool: the lengths as stored and as decoded
// (-1 for a stream that does not decode) and the decoded bytes.
struct SaveFileInfo {
  SaveKind kind = SaveKind::kGlobal;
  int blockCount = 0;
  std::uint32_t storedLength[2] = {0, 0};
  std::int64_t decodedLength[2] = {-1, -1};
  std::uint8_t seed = 0;
  SaveDefect defect = SaveDefect::kNone;
  std::vector<std::uint8_t> record[2];
};
SaveFileInfo InspectSaveFile(SaveKind kind, std::vector<std::uint8_t> file, std::string_view archiveKey);

// ---- The files of the game ------------------------------------------------

// "Save/GlobalSave.sav", "Save/Save<n>.sav", "Save/SceneSelData<n>.sld" below
// the current directory (names matched without regard to case).
std::string GlobalSavePath();
std::string SlotPath(int n);
std::string SceneSelPath(int n);

// Writes the global record. 1, or 0 after a report.
int WriteGlobalSave();
// Reads the global record. 1 when it was read or the file is absent (nothing
// read); 0 after a report when the file is broken (the record is untouched).
int ReadGlobalSave();
// Reads the global file like ReadGlobalSave, and tells absent from broken.
SaveRead ReadGlobalSaveFile(SaveDefect* defect = nullptr);

// Saves slot n (0..79): the global file first (its failure is reported and
// the save goes on), the save time into the live state and the save-point
// copy, then the save-point copy and the choice copy. 1, or 0 after a report.
int SaveSlot(int n);
// Decodes slot n into the two caller buffers without touching the live
// state: block 1 (the save-point copy) into `savePoint`, block 2 (the choice
// copy) into `choice` (either may be null). A broken file is not reported:
// callers show it as broken; `defect` (may be null) tells why.
SaveRead ReadSlot(int n, StateImage* savePoint, StateImage* choice, SaveDefect* defect = nullptr);
// Deletes slot file n. 1 when it is gone (also when there was none), or 0
// after a report.
int DeleteSaveData(int n);
// Deletes the slot files 0..79 without any report; the global and the
// scene-sequence files stay. Returns 1.
int DeleteAllSaveData();

// Stores and loads scene-sequence file n (0..4) of 360 bytes.
int WriteSceneSelData(const std::uint8_t data[kSceneSelDataSize], int n);
// kAbsent without a report; kBroken after a report (data untouched).
SaveRead ReadSceneSelData(std::uint8_t data[kSceneSelDataSize], int n);

}  // namespace orvik
