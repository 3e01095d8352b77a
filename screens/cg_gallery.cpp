// The CG gallery: pages of picture buttons, the unlocked ones shown, and the
// viewer that steps through an entry's variants and on across the pages.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "display/transition.h"
#include "screens/code_screen.h"
#include "screens/internal.h"
#include "screens/screens.h"
#include "screens/title_screens.h"
#include "screens/title_tables.h"
#include "state/state.h"

namespace orvik {
namespace {

// Codes of the gallery page.
constexpr int kCodeFirstPage = 11;
constexpr int kCodeLastPage = 29;
constexpr int kCodePreviousPage = 30;
constexpr int kCodeNextPage = 35;
constexpr int kCodeLeave = 45;
constexpr int kCodeLeave2 = 50;
constexpr int kCodeCardSelect = 60;
constexpr int kCodeFirstEntry = 70;

// Codes of the viewer's controls ("CGModeOverM", "CGModeOverMN").
constexpr int kViewPrevious = 10;
constexpr int kViewNext = 20;
constexpr int kViewZoom = 30;
constexpr int kViewBack = 40;

// The viewer's pips ("CGModeParts"): one per picture of the entry, the
// current one lit; a dim pip at (0, 0), a lit one at (kPipSize, 0).
constexpr int kPipSize = 12;
constexpr int kPipStep = 16;
constexpr int kPipX = 16;
constexpr int kPipY = 16;
constexpr int kZoomFactor = 2;

constexpr std::uint32_t kLoopSleepMs = 5;
constexpr int kShowKind = 1;  // cross-fade
constexpr int kShowMs = 300;
constexpr int kPageKind = 14;
constexpr int kPageMs = 300;
constexpr int kCardReturnKind = 5;
constexpr int kCardReturnMs = 500;

bool StartsWithEa(const std::string& s) { return s.size() >= 2 && s[0] == 'e' && s[1] == 'a'; }

bool Listed(std::span<const CgViewerRecord> table, const std::string& name) {
  for (const CgViewerRecord& r : table) {
    if (name == r.name) return true;
  }
  return false;
}

// Where an entry is: page 0..5, entry 0..19.
struct EntryAt {
  int page = 0;
  int entry = 0;
};

// The pictures of one entry in the viewer's order: each unlocked variant's
// first picture and its alternatives, as far as the viewer's table lists them.
std::vector<std::string> PicturesOf(const std::string& base) {
  std::vector<std::string> out;
  for (int v = 0; v < kCgVariantCount; ++v) {
    const std::string named = base + CgVariantSuffix(v);
    if (!ItemUnlocked(named)) continue;
    if (!StartsWithEa(base)) {
      if (Listed(CgViewerPictures(), named)) out.push_back(named);
      continue;
    }
    const int family = Listed(CgPicturesOf201(), named) ? 2 : 1;
    // "%s_%d%d%d": the family digit, 0, then the alternative's number.
    for (int alt = 1; alt <= 9; ++alt) {
      char name[kCgViewerNameSize + 8];
      std::snprintf(name, sizeof name, "%s_%d%d%d", named.c_str(), family, 0, alt);
      if (!Listed(CgViewerPictures(), name)) break;
      out.push_back(name);
    }
  }
  return out;
}

class CgGallery {
 public:
  CgGallery() : planes_(kPlaneCount), loop_(ScreenKind::kCgGallery) {}

  int Run() {
    if (!planes_.Valid()) return 1;
    // The code mask and the viewer's pictures stay for the whole visit; a
    // missing one is reported by the loader, and the gallery still answers
    // the right button.
    LoadScreenImage("CGModeMask", &planes_[kCodes]);
    LoadScreenImage("CGModeOver", &planes_[kOver]);
    LoadScreenImage("CGModeOverC", &planes_[kOverLit]);
    LoadScreenImage("CGModeOverM", &planes_[kOverCodes]);
    LoadScreenImage("CGModeOverN", &planes_[kOverZoom]);
    LoadScreenImage("CGModeOverCN", &planes_[kOverZoomLit]);
    LoadScreenImage("CGModeOverMN", &planes_[kOverZoomCodes]);
    LoadScreenImage("CGModeParts", &planes_[kParts]);
    loop_.Accept([this](int code) { return Reacts(code); });
    OpenPage(0, kShowKind, kShowMs);
    ForgetClicks();
    for (;;) {
      const int code = loop_.Pass(kLoopSleepMs);
      if (code == kLoopStopping) return 1;
      if (code == kLoopRightClick) return 1;
      if (code == kLoopNothing || code == kLoopClickOutside) continue;
      if (code >= kCodeFirstPage && code <= kCodeLastPage) {
        OpenPage(code - kCodeFirstPage, kPageKind, kPageMs);
      } else if (code == kCodePreviousPage) {
        OpenPage(page_ == 0 ? kCgReachablePages - 1 : page_ - 1, kPageKind, kPageMs);
      } else if (code == kCodeNextPage) {
        OpenPage(page_ == kCgReachablePages - 1 ? 0 : page_ + 1, kPageKind, kPageMs);
      } else if (code == kCodeLeave || code == kCodeLeave2) {
        return 1;
      } else if (code == kCodeCardSelect) {
        ShowTitleExtraScreen(kScreenCardSelect);
        if (ScreenStopping()) return 1;
        loop_.Use(planes_[kShown], planes_[kPageLit], planes_[kCodes]);
        loop_.Show(kCardReturnKind, kCardReturnMs);
      } else if (code >= kCodeFirstEntry && code < kCodeFirstEntry + kCgShownEntries) {
        if (!View({page_, code - kCodeFirstEntry})) return 1;
        OpenPage(page_, kShowKind, kShowMs);
      }
      ForgetClicks();
    }
  }

 private:
  enum PlaneIndex {
    kPageBase, kPageLit, kPageUnlocked, kCodes, kShown,
    kOver, kOverLit, kOverCodes, kOverZoom, kOverZoomLit, kOverZoomCodes, kParts,
    kPicture, kViewShown, kViewLit,
    kPlaneCount
  };

  bool Reacts(int code) const {
    if (code >= kCodeFirstPage && code <= kCodeLastPage) return code - kCodeFirstPage < kCgReachablePages;
    if (code >= kCodeFirstEntry && code < kCodeFirstEntry + kCgShownEntries) {
      return unlocked_[code - kCodeFirstEntry];
    }
    return code == kCodePreviousPage || code == kCodeNextPage || code == kCodeLeave || code == kCodeLeave2 ||
           code == kCodeCardSelect;
  }

  void OpenPage(int page, int kind, int ms) {
    page_ = page;
    FillCgPage(page_, &table_);
    LoadScreenImage(NamedPicture("CGMode1-%d", page_).c_str(), &planes_[kPageBase]);
    LoadScreenImage(NamedPicture("CGMode1-%dC", page_).c_str(), &planes_[kPageLit]);
    LoadScreenImage(NamedPicture("CGMode1-%dS", page_).c_str(), &planes_[kPageUnlocked]);
    CopyWhole(planes_[kShown], planes_[kPageBase]);
    for (int i = 0; i < kCgShownEntries; ++i) {
      unlocked_[i] = table_.base[i][0] != '\0' && CgEntryUnlocked(table_.base[i]);
      if (unlocked_[i]) {
        CopyWhereCode(planes_[kShown], 0, 0, planes_[kPageUnlocked], planes_[kCodes], kCodeFirstEntry + i, false);
      }
    }
    loop_.Use(planes_[kShown], planes_[kPageLit], planes_[kCodes]);
    loop_.Show(kind, ms);
  }

  // ---- The viewer ----

  // The next (step 1) or previous (-1) unlocked entry with pictures after
  // `from`, across pages 0..5 and round; false when there is none.
  bool StepEntry(EntryAt from, int step, EntryAt* to) const {
    const int total = kCgReachablePages * kCgShownEntries;
    int at = from.page * kCgShownEntries + from.entry;
    CgPageTable table;
    for (int n = 0; n < total; ++n) {
      at = (at + step + total) % total;
      const EntryAt e{at / kCgShownEntries, at % kCgShownEntries};
      FillCgPage(e.page, &table);
      const std::string base = table.base[e.entry];
      if (!base.empty() && !PicturesOf(base).empty()) {
        *to = e;
        return true;
      }
    }
    return false;
  }

  std::string BaseAt(EntryAt e) const {
    CgPageTable table;
    FillCgPage(e.page, &table);
    return table.base[e.entry];
  }

  // Composes the picture with the controls of its state.
  void ComposeView(const std::vector<std::string>& pictures, int index) {
    Plane pic = planes_[kPicture];
    Plane shown = planes_[kViewShown], lit = planes_[kViewLit];
    if (zoom_) {
      const int w = WindowWidth(), h = WindowHeight();
      const int sw = w / kZoomFactor, sh = h / kZoomFactor;
      const int sx = std::clamp(zoomX_ - sw / 2, 0, w - sw), sy = std::clamp(zoomY_ - sh / 2, 0, h - sh);
      ScaledCopy(shown, 0, 0, w, h, pic, sx, sy, sw, sh);
    } else {
      CopyWhole(shown, pic);
    }
    CopyWhole(lit, shown);
    const Plane& over = planes_[zoom_ ? kOverZoom : kOver];
    const Plane& overLit = planes_[zoom_ ? kOverZoomLit : kOverLit];
    BlendPlaneRect(shown, 0, 0, WindowWidth(), WindowHeight(), over, 0, 0, 255);
    BlendPlaneRect(lit, 0, 0, WindowWidth(), WindowHeight(), overLit, 0, 0, 255);
    for (int i = 0; i < static_cast<int>(pictures.size()); ++i) {
      const int sx = i == index ? kPipSize : 0;
      for (Plane target : {shown, lit}) {
        BlendPlaneRect(target, kPipX + i * kPipStep, kPipY, kPipSize, kPipSize, planes_[kParts], sx, 0, 255);
      }
    }
    loop_.Use(shown, lit, planes_[zoom_ ? kOverZoomCodes : kOverCodes]);
  }

  // Shows picture `index` of the entry; false when it cannot be loaded.
  bool ShowViewPicture(const std::vector<std::string>& pictures, int index) {
    if (!LoadScreenImage(pictures[static_cast<std::size_t>(index)].c_str(), &planes_[kPicture])) return false;
    ComposeView(pictures, index);
    loop_.Show(kShowKind, kShowMs);
    return true;
  }

  // False when the engine is stopping.
  bool View(EntryAt at) {
    ActiveScreenScope viewing(ScreenKind::kCgViewer);
    std::vector<std::string> pictures = PicturesOf(BaseAt(at));
    if (pictures.empty()) return true;
    loop_.Accept([](int code) {
      return code == kViewPrevious || code == kViewNext || code == kViewZoom || code == kViewBack;
    });
    int index = 0;
    zoom_ = false;
    ShowViewPicture(pictures, index);
    ForgetClicks();
    for (;;) {
      const int code = loop_.Pass(kLoopSleepMs);
      if (code == kLoopStopping) return false;
      if (code == kLoopRightClick || code == kViewBack) break;
      if (code == kLoopNothing) continue;
      if (code == kViewZoom) {
        zoom_ = !zoom_;
        zoomX_ = WindowWidth() / 2;
        zoomY_ = WindowHeight() / 2;
        ComposeView(pictures, index);
        loop_.Show();
      } else if (code == kLoopClickOutside && zoom_) {
        // Zoomed in, a click on the picture looks there.
        zoomX_ = loop_.PressedAt().x;
        zoomY_ = loop_.PressedAt().y;
        ComposeView(pictures, index);
        loop_.Show();
      } else if (code == kViewNext || code == kViewPrevious || code == kLoopClickOutside) {
        // A click on the picture itself steps on.
        const int step = code == kViewPrevious ? -1 : 1;
        const int next = index + step;
        if (next >= 0 && next < static_cast<int>(pictures.size())) {
          index = next;
        } else {
          EntryAt to;
          if (!StepEntry(at, step, &to)) continue;
          at = to;
          pictures = PicturesOf(BaseAt(at));
          index = step > 0 ? 0 : static_cast<int>(pictures.size()) - 1;
        }
        zoom_ = false;
        ShowViewPicture(pictures, index);
      }
      ForgetClicks();
    }
    zoom_ = false;
    page_ = at.page;
    loop_.Accept([this](int code) { return Reacts(code); });
    return true;
  }

  WorkPlanes planes_;
  CodeScreen loop_;
  CgPageTable table_{};
  bool unlocked_[kCgShownEntries] = {};
  int page_ = 0;
  bool zoom_ = false;
  int zoomX_ = 0, zoomY_ = 0;
};

}  // namespace

int ShowCgGallery() {
  if (!ScreenAvailable()) return 1;
  StateImage& st = LiveState();
  st.autoIntLayer = 1;
  int result = 1;
  {
    CgGallery gallery;
    result = gallery.Run();
  }
  ForgetClicks();
  st.autoIntLayer = 0;
  return result;
}

}  // namespace orvik
