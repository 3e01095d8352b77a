// Files of the game folder. Scripts, settings and saves name files the Windows
// way ("CG\bg01.bmp", "Save\Save12.sav"); these are resolved on Linux with "\"
// as a separator and without regard to letter case.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvik {

enum class PathStatus {
  kOk,        // resolved; the file may or may not exist (the last part keeps its case when absent)
  kAbsolute,  // the name is absolute ("\x", "/x" or "C:x") and is refused
  kEscapes,   // a ".." component would leave the root, refused
  kEmpty,     // nothing left to name
};

// Resolves `name` (Windows-style, relative) below the folder `root` (a real
// Linux path, taken as it is). Each component is matched exactly first, then
// without regard to case; components that do not exist are kept as written.
PathStatus ResolveGamePath(std::string_view root, std::string_view name, std::string* out);

// Joins a root folder given Windows-style by a setting or the install key
// (may itself be absolute, e.g. a mount point) with a relative name.
// Returns the resolved Linux path, or an empty string when `name` is refused.
std::string GamePath(std::string_view root, std::string_view name);

// The current working directory, without a trailing separator.
std::string CurrentDirectory();
bool SetCurrentDirectory(const std::string& path);

bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// Creates a folder; an existing folder is no error.
bool MakeDirectory(const std::string& path);
bool RemoveFile(const std::string& path);
// Removes a file; true when it is gone afterwards (also when it never existed).
bool RemoveFileIfPresent(const std::string& path);
// Renames a file, replacing one of the new name. False on failure.
bool RenameFile(const std::string& from, const std::string& to);
// Size of a regular file, or -1.
std::int64_t FileSize(const std::string& path);

// Reads a whole file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>* out);
// Reads at most maxBytes from the start of a file (a longer file is not read
// to its end); false when it cannot be opened or read.
bool ReadFilePrefix(const std::string& path, std::size_t maxBytes, std::vector<std::uint8_t>* out);
// Writes a whole file (created or truncated); false on any failure.
bool WriteWholeFile(const std::string& path, const void* data, std::size_t size);
// Appends bytes to a file, creating it; false on failure.
bool AppendToFile(const std::string& path, std::string_view bytes);

// ---- Files that must survive a crash -------------------------------------

// The steps of a safe write, each of which may fail.
enum class SafeWriteStep {
  kNone,        // the whole write succeeded
  kCreate,      // the temporary file could not be created
  kWrite,       // writing it failed (disk full, I/O error)
  kSync,        // it could not be flushed to the disk
  kRename,      // it could not take the old file's place
  kSyncFolder,  // the folder could not be flushed: the new file is in place but may not last a power cut
};

struct FilePiece {
  const void* data;
  std::size_t size;
};

// Writes the pieces, in order, as the whole new content of `path`: into a
// temporary file beside it (path + ".tmp"), flushed to the disk, renamed
// over the old file, then the folder flushed. Killed or failing at any
// moment before the rename, the old file stays whole (a stale temporary
// file may be left; the next write replaces it); from the rename on, the
// new file is whole. Returns the step that failed, or kNone.
SafeWriteStep WriteFileSafely(const std::string& path, const FilePiece* pieces, std::size_t count);

// Makes every later safe write fail at `step` (kNone: no more failures), as
// a full disk or a failing drive would. For tests of the callers' reports.
void FailSafeWritesAtForTests(SafeWriteStep step);

// ---- The installation and the player's own folders ----------------------------

// The engine's folders of an installation: <prefix>/<libdir>/orvik (the sound
// library) or <prefix>/<datadir>/orvik (the demo game). First that of the
// installation the running executable belongs to (it lives in
// <prefix>/<bindir>), so that an installed tree may be moved; then that of
// the prefix the build was configured for.
enum class EngineFolder { kLibrary, kData };
std::vector<std::string> InstalledEngineFolders(EngineFolder which);
// The demo game: the installed one, else the one of the build tree. Empty
// when there is none.
std::string FindDemoGameFolder();

// The player's folder for the engine's own files, $XDG_DATA_HOME/orvik
// (~/.local/share/orvik); empty without a home.
std::string UserDataFolder();
// The absolute path with links and "." / ".." resolved; empty when it does not exist.
std::string CanonicalPath(const std::string& path);
// True when the process may create files in the folder.
bool FolderWritable(const std::string& path);
// The names in a folder, without "." and "..".
std::vector<std::string> FolderEntries(const std::string& path);
// The target of a symbolic link; empty when `path` is none.
std::string LinkTarget(const std::string& path);
// Makes `link` a symbolic link to `target`, replacing a link that was there.
// False when something else is in the way or the link cannot be made.
bool PlaceLink(const std::string& target, const std::string& link);

}  // namespace orvik
