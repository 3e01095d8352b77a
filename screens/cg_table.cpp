// This title's CG gallery: the base names of every page and the pictures the
// viewer shows. Another title changes this file alone.
//
// An entry shows once "@" + base + a variant suffix exists ("", "r1".."r16");
// the viewer's first picture of a variant is base + suffix + "_101" for
// names beginning with "ea" ("_201" for the names of kUse201), otherwise
// base + suffix, and its alternatives follow as base + suffix + "_1" "0" "2",
// "_103" and so on (see cg_gallery.cpp), as far as kViewer lists them.
#include <cstring>

#include "screens/title_tables.h"

namespace orvik {
namespace {

// Page by page, entry by entry; pages and entries left out are empty.
struct PageRow {
  int page;
  int entry;
  const char* base;
};
constexpr PageRow kPages[] = {
    {0, 0, "ea002"},  // the station at dusk, Mio arrives (and her smile, "r1")
    {0, 1, "ea004"},  // waiting on the platform
    {0, 2, "ea006"},  // the lighthouse on the cape
    {0, 3, "ea008"},  // the falling stars
    {1, 0, "sd001"},  // the title picture
};

constexpr CgViewerRecord kViewer[] = {
    {"ea002_101"}, {"ea002_102"}, {"ea002r1_101"}, {"ea004_101"}, {"ea006_101"},
    {"ea006_102"}, {"ea008_201"}, {"sd001"},
};

constexpr CgViewerRecord kUse201[] = {
    {"ea008"},
};

}  // namespace

void FillCgPage(int page, CgPageTable* out) {
  std::memset(out, 0, sizeof *out);
  for (const PageRow& row : kPages) {
    if (row.page != page || row.entry < 0 || row.entry >= kCgPageEntries) continue;
    std::strncpy(out->base[row.entry], row.base, kCgBaseNameSize - 1);
  }
}

std::span<const CgViewerRecord> CgViewerPictures() { return kViewer; }
std::span<const CgViewerRecord> CgPicturesOf201() { return kUse201; }

}  // namespace orvik
