// Private to screens/: the title's content as the galleries and the extra
// screens read it. Each gallery's items live in one data table of their own
// (cg_table.cpp, scene_table.cpp, music_table.cpp): another title changes
// those files and nothing else.
#pragma once

#include <cstdint>
#include <span>

namespace orvik {

// ---- The CG gallery ---------------------------------------------------------------

inline constexpr int kCgPageCount = 14;      // page tables; CountUnlockedCgs reads them all
inline constexpr int kCgPageEntries = 30;    // room per page table
inline constexpr int kCgShownEntries = 20;   // entries a page shows and navigates
inline constexpr int kCgReachablePages = 6;  // pages 0..5: the page buttons and page turning
inline constexpr int kCgBaseNameSize = 20;
inline constexpr int kCgViewerNameSize = 30;

// One page of the gallery: base names ("ea002", ...), an empty name an
// empty entry. Filled for one page at a time.
struct CgPageTable {
  char base[kCgPageEntries][kCgBaseNameSize];
};
static_assert(sizeof(CgPageTable) == kCgPageEntries * kCgBaseNameSize);
void FillCgPage(int page, CgPageTable* out);

// The viewer's pictures (30-byte records): every picture the viewer may
// show, in no particular order. A name the rules build that is not listed
// here is not shown (the viewer never asks the loader for a picture that
// is not there).
struct CgViewerRecord {
  char name[kCgViewerNameSize];
};
std::span<const CgViewerRecord> CgViewerPictures();
// The base names (with their suffix) whose first picture is "..._201"
// rather than "..._101".
std::span<const CgViewerRecord> CgPicturesOf201();

// ---- The scene gallery ------------------------------------------------------------

inline constexpr int kScenePageCount = 10;      // codes 11..20 select pages 0..9
inline constexpr int kSceneEntriesPerPage = 20;
inline constexpr int kSceneTextSize = 64;

struct SceneEntry {
  char name[kSceneTextSize];    // the unlock register is "@" + name
  char script[kSceneTextSize];  // script file base name (".Dat" is appended)
  char label[kSceneTextSize];   // where the replay starts
};
struct ScenePageTable {
  SceneEntry entries[kSceneEntriesPerPage];
};
void FillScenePage(int page, ScenePageTable* out);
// The pages that hold at least one entry (1..10): the next-page button stops
// at the last of them.
int ScenePagesInUse();

// ---- The music room ---------------------------------------------------------------

inline constexpr int kMusicTrackCount = 12;

struct MusicTrack {
  const char* file;    // the name given to PlaySound: streamed from "<file>.wav"
  const char* unlock;  // the track plays once "@" + unlock exists; null: always
};
const MusicTrack& MusicTrackAt(int k);

}  // namespace orvik
