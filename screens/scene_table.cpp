// This title's scene gallery: the scenes a player may replay, page by page.
// Another title changes this file alone.
//
// A scene shows once "@" + its name exists; it replays from its label in its
// script file (the name given here with ".Dat" appended). A replay ends at
// the story's command 140, which does nothing in normal play.
#include <cstring>

#include "screens/title_tables.h"

namespace orvik {
namespace {

struct SceneRow {
  int page;
  int entry;
  SceneEntry scene;
};
constexpr SceneRow kScenes[] = {
    {0, 0, {"Reco001", "00Init", "cape"}},       // the lighthouse keeper
    {0, 1, {"Reco002", "00Init", "wait"}},       // waiting at the station
    {0, 2, {"Reco003", "00Init", "starnight"}},  // the falling stars
};

}  // namespace

void FillScenePage(int page, ScenePageTable* out) {
  std::memset(out, 0, sizeof *out);
  for (const SceneRow& row : kScenes) {
    if (row.page != page || row.entry < 0 || row.entry >= kSceneEntriesPerPage) continue;
    out->entries[row.entry] = row.scene;
  }
}

int ScenePagesInUse() {
  int pages = 1;
  for (const SceneRow& row : kScenes) {
    if (row.page + 1 > pages && row.page < kScenePageCount) pages = row.page + 1;
  }
  return pages;
}

}  // namespace orvik
