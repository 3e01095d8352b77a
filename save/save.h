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
// Restoring a game (a slot, the quick copy, the choice copy) replaces the
// live state and rebuilds what lives outside it: fonts, planes, sound,
// threads.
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
// The same for records that are the caller's scratch: each is decoded
// straight into its place, with no buffer between (the global record is a
// megabyte, read at every start). On a defect their bytes are unspecified.
SaveDefect DecodeSaveFileIntoScratch(SaveKind kind, std::vector<std::uint8_t>& file, std::string_view archiveKey,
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

// Loads slot n: decodes it (nothing changes when it is absent, or broken,
// which is reported), puts block 2 into the choice copy, restores the live
// state from block 1 and copies the result into the save-point copy. Leaves
// choice-copy-valid as it was. 1 when the game was loaded, else 0.
int LoadSlot(int n);

// Stores and loads scene-sequence file n (0..4) of 360 bytes.
int WriteSceneSelData(const std::uint8_t data[kSceneSelDataSize], int n);
// kAbsent without a report; kBroken after a report (data untouched).
SaveRead ReadSceneSelData(std::uint8_t data[kSceneSelDataSize], int n);

// ---- Start-up and the global record ---------------------------------------

// Start-up: clears :SystemMenuFlg, makes the folder "Save" and reads
// "GlobalSave.sav". Without one (first start) the read marks are cleared,
// the default settings set, :GameCount and the scene-sequence return flag
// set to 0 and the file written. A broken one is reported, kept as
// "GlobalSave.sav.broken" and replaced the same way. 1 when an existing file
// was read, else 0.
int OpenSaveFolder();
// Reads and checks "GlobalSave.sav" ahead of OpenSaveFolder, on a helper
// thread while the window is made: OpenSaveFolder then takes what was found
// (for the same file) instead of reading it. Nothing is reported or changed
// here. DropGlobalSavePrefetch forgets a read OpenSaveFolder did not take.
void PrefetchGlobalSave();
void DropGlobalSavePrefetch();
// Every default of the user settings, from this machine (clock, MMX, SSE)
// and ORVIK.INI (SoundOperationMode). Also the configuration window's reset.
void SetDefaultSettings();

// ---- Restoring a game --------------------------------------------------------

// Replaces the running game by `source` (a decoded save-point copy, the
// quick copy or the choice copy): the other script threads end, the record
// is copied into the live state, and everything outside it is rebuilt from
// it: fonts, planes and window planes from their image names, character
// layers, sound channels, the frame, the script threads (thread 0 resumes at
// its save point, 1 to 4 start again). Skip and auto end. The periodic frame
// update stays suspended until the caller's transition. Runs on the script
// thread of the system screens (thread 0).
void RestoreState(const StateImage& source);

// The restored game as the save-point copy, taken as thread 0 takes it:
// after RestoreState thread 0 is the caller (or waits for it) while threads 1
// to 4 already run from their beginnings.
void TakeRestoredSavePoint();

// Quick save: the save-point copy and the choice copy into the quick copies,
// and :QuickSaveFlg set. Memory only. The script's quick save (command 144)
// also takes the sound channels as they are now, so that a quick load brings
// back the music of the moment of the quick save; the system screens' quick
// save keeps those of the save point.
enum class QuickSoundChannels { kFromSavePoint, kFromLiveState };
void TakeQuickCopies(QuickSoundChannels channels = QuickSoundChannels::kFromSavePoint);
// Quick load: false (nothing done) before the first quick save; else the
// game is restored from the quick copy and the choice copy and save-point
// copy are put back.
bool RestoreQuickCopies();

// The thumbnail of the next save: unless a fixed one is set, the screen as
// composed last, shrunk to 128 x 96, into the live state; then into the
// save-point copy. The save screen calls it before SaveSlot.
void TakeSaveThumbnail();
// Command 49: on, the first 128 x 96 x 3 bytes of `image` become the
// thumbnail of the following saves (0 when the image does not load,
// reported); off, saves show the screen again.
int SetFixedThumbnail(bool on, const char* image);

}  // namespace orvik
