// Private to save/: the pieces of the container the file operations put
// together themselves (they compress from their own buffers and write the
// pieces without one more copy), and what restoring needs of the files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "save/save.h"

namespace orvik {

// Where the blocks of a parsed file image lie.
struct SaveLayout {
  int count = 0;
  std::uint32_t storedLength[2] = {0, 0};
  std::uint8_t* block[2] = {nullptr, nullptr};
  std::uint8_t seed = 0;
};

// Checks the header, the lengths and the seed byte against the file and the
// buffers, and finds the blocks (still scrambled).
SaveDefect ParseSaveFile(SaveKind kind, std::uint8_t* file, std::size_t size, SaveLayout* layout);

// The largest file a reader needs to look at: anything after the largest
// possible blocks and the seed byte is never read.
std::size_t SaveMaxFileSize(SaveKind kind);

// XORs the blocks, in order, with the archive key as picked by one rand
// stream seeded with the seed byte taken as signed. Its own inverse.
void ScrambleSaveBlocks(std::uint8_t* const blocks[], const std::size_t lengths[], int count, std::uint8_t seed,
                        std::string_view archiveKey);

// The 128-byte header: the signature and zeros.
void BuildSaveHeader(std::uint8_t header[kSaveHeaderSize]);

// Compresses one record with the classic encoder; the bytes written, or -1
// when `capacity` is too small.
int CompressSaveRecord(const std::uint8_t* record, std::size_t size, std::uint8_t* out, std::size_t capacity);

// ---- Between the files and restoring ----------------------------------------

// Reads the global file into the live record like ReadGlobalSave, without a
// report (start-up makes its own).
SaveRead ReadGlobalSaveQuietly(SaveDefect* defect);
// The prefetched read of the global file at `path`, copied into the live
// record when whole; false when there is none for that file.
bool TakePrefetchedGlobalSave(const std::string& path, SaveRead* read, SaveDefect* defect);
// The report of start-up for a broken global file, which is replaced by a
// new one (`kept`: the broken file was moved aside, not lost).
void ReportGlobalSaveReplaced(SaveDefect defect, bool kept);
// Writes the global file for the first time; a failure is reported as "the
// save file cannot be made".
int WriteNewGlobalSave();
// Start-up found a global file it cannot read: it is left as it is and never
// written in this run, each write reported as failing (false lifts that).
void KeepUnreadableGlobalSave(bool keep);
void ReportNoInMemory();
void ReportBrokenSlot(int n, SaveDefect defect);

}  // namespace orvik
