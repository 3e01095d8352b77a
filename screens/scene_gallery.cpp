// The scene gallery (recollection mode): pages of scene buttons; a scene
// chosen is replayed on thread 0 from its label with :SceneFlg holding the
// page + 1, and its end (command 140, or the button bar's return) brings the
// title's scene script back.
#include <algorithm>
#include <cstring>
#include <string>

#include "core/core.h"
#include "core/locks.h"
#include "display/transition.h"
#include "screens/code_screen.h"
#include "screens/internal.h"
#include "screens/screens.h"
#include "screens/title_screens.h"
#include "screens/title_internal.h"
#include "screens/title_tables.h"
#include "script/command.h"
#include "script/script.h"
#include "state/state.h"

namespace orvik {
namespace {

// Control codes, read from the mask of the page picture. Run opens a page, which rebuilds the
// entry table and the unlocked flags; Reacts then judges each code against that page, and Run acts
// on what the loop hands back. Page buttons 11 to 20 stand for pages 0 to 9, and entry buttons
// count up from 70, so code 72 is entry 2 of the page on show.
constexpr int kCodeFirstPage = 11;
constexpr int kCodeLastPage = 20;
constexpr int kCodePreviousPage = 30;
constexpr int kCodeNextPage = 35;
constexpr int kCodeLeave = 45;
constexpr int kCodeFirstEntry = 70;

constexpr std::uint32_t kLoopSleepMs = 1;
constexpr int kShowKind = 1;
constexpr int kShowMs = 300;
constexpr char kScriptExtension[] = ".Dat";

class SceneGallery {
 public:
  SceneGallery() : planes_(kPlaneCount), loop_(ScreenKind::kSceneGallery) {}

  int Run() {
    const int flag = LiveState().sceneFlg;
    // :SceneFlg holds the page + 1, so 2 reopens page 1; 0 or a value above the pages in use opens
    // page 0.
    page_ = flag >= 1 && flag <= ScenePagesInUse() ? flag - 1 : 0;
    if (!planes_.Valid()) return 1;
    loop_.Accept([this](int code) { return Reacts(code); });
    OpenPage(page_);
    ForgetClicks();
    for (;;) {
      const int code = loop_.Pass(kLoopSleepMs);
      if (code == kLoopStopping) return -1;
      if (code == kLoopRightClick || code == kCodeLeave) return -1;
      if (code <= 0) continue;
      if (code >= kCodeFirstPage && code <= kCodeLastPage) {
        OpenPage(code - kCodeFirstPage);
      } else if (code == kCodePreviousPage) {
        OpenPage(page_ - 1);
      } else if (code == kCodeNextPage) {
        OpenPage(page_ + 1);
      } else if (code >= kCodeFirstEntry && code < kCodeFirstEntry + kSceneEntriesPerPage) {
        const int i = code - kCodeFirstEntry;
        // A scene that cannot be started leaves the loop running, so the player stays in the
        // gallery.
        if (StartSceneReplay(table_.entries[i])) return i;
      }
      ForgetClicks();
    }
  }

  int Page() const { return page_; }

 private:
  enum PlaneIndex { kBase, kLit, kUnlocked, kShown, kSpare1, kSpare2, kPlaneCount };

  bool Reacts(int code) const {
    if (code >= kCodeFirstPage && code <= kCodeLastPage) {
      // With a single page in use no page button answers: code 11 is the current page, and code 12
      // means page 1, which is not below 1.
      return code - kCodeFirstPage < ScenePagesInUse() && code - kCodeFirstPage != page_;
    }
    if (code >= kCodeFirstEntry && code < kCodeFirstEntry + kSceneEntriesPerPage) {
      return unlocked_[code - kCodeFirstEntry];
    }
    if (code == kCodePreviousPage) return page_ > 0;
    if (code == kCodeNextPage) return page_ + 1 < ScenePagesInUse();
    return code == kCodeLeave;
  }

  void OpenPage(int page) {
    // ScenePagesInUse is at least 1, so the clamp range is valid even when the table has no rows.
    page_ = std::clamp(page, 0, ScenePagesInUse() - 1);
    FillScenePage(page_, &table_);
    // The page picture's mask holds the codes.
    LoadScreenImage(NamedPicture("SCMode1-%d", page_).c_str(), &planes_[kBase]);
    LoadScreenImage(NamedPicture("SCMode1-%dC", page_).c_str(), &planes_[kLit]);
    LoadScreenImage(NamedPicture("SCMode1-%dS", page_).c_str(), &planes_[kUnlocked]);
    CopyWhole(planes_[kShown], planes_[kBase]);
    for (int i = 0; i < kSceneEntriesPerPage; ++i) {
      // FillScenePage zeroes the table first, so an empty name marks an entry without a scene.
      unlocked_[i] = table_.entries[i].name[0] != '\0' && ItemUnlocked(table_.entries[i].name);
      if (unlocked_[i]) {
        // Takes the unlocked look only where the base picture's mask holds this entry's code;
        // locked entries keep the base picture.
        CopyWhereCode(planes_[kShown], 0, 0, planes_[kUnlocked], planes_[kBase], kCodeFirstEntry + i, false);
      }
    }
    loop_.Use(planes_[kShown], planes_[kLit], planes_[kBase]);
    loop_.Show(kShowKind, kShowMs);
  }

  WorkPlanes planes_;
  CodeScreen loop_;
  ScenePageTable table_{};
  bool unlocked_[kSceneEntriesPerPage] = {};
  int page_ = 0;
};

}  // namespace

// Both the script file and the label must be found before this function writes to thread 0's
// record; false means that the scene was not started.
bool StartSceneReplay(const SceneEntry& scene) {
  const std::string file = std::string(scene.script) + kScriptExtension;
  std::int32_t position = 0;
  if (SwitchScriptFile(0, file.c_str()) == 0) return false;
  if (FindScenarioLabel(scene.label, &position, 0) == 0) return false;
  ScriptThreadRecord& rec = LiveState().threads[0];
  {
    // Position, depths and return stack change under one lock, so a holder of the script state
    // lock never sees the new position with the old call stack.
    ScopedSection lock(Locks().scriptState);
    rec.active = 1;
    rec.running = 1;
    rec.readPos = position;
    rec.savePos = position;
    rec.callDepth = 0;
    rec.nestDepth = 0;
    for (std::int32_t& r : rec.returnStack) r = -1;
  }
  NoteThreadPositionReplaced(0);
  // The waits are woken last, when the record already holds the new position.
  WakeScriptWaits();
  return true;
}

// Draws the layers into the screen plane before emptying them, as their contents are gone
// afterwards. Live and pending layers are reset together under the system lock.
void ClearGameForReplay(int sceneFlg) {
  if (ScreenAvailable()) RenderLayers(ScreenPlane(), 0);
  StateImage& st = LiveState();
  {
    SystemSection lock;
    st.sceneFlg = sceneFlg;
    LayerTableState& t = LayerTables();
    const int n = GraphicsSettings().maxLayer;
    for (int i = 0; i < n; ++i) t.pending[i] = t.live[i] = Layer{};
  }
  {
    ScopedSection lock(Locks().scriptState);
    InterpreterState& in = st.interpreter;
    in.historyCount = 0;
    std::memset(in.history, 0, sizeof in.history);
  }
  st.autoIntLayer = 0;
}

int ShowSceneGallery() {
  if (!ScreenAvailable()) return 1;
  LiveState().autoIntLayer = 1;
  int page = 0;
  {
    SceneGallery gallery;
    gallery.Run();
    // The page is read before the gallery goes out of scope. It becomes :SceneFlg as page + 1
    // whether a scene was chosen or the player left, so page 2 is stored as 3.
    page = gallery.Page();
  }
  ForgetClicks();
  if (!ScreenStopping()) ClearGameForReplay(page + 1);
  LiveState().autoIntLayer = 0;
  return 1;
}

}  // namespace orvik
