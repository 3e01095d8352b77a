// The message window's button bar, the in-game menu, and what the screens
// add to every composed frame (the overlay planes and the bar).
#include <algorithm>
#include <atomic>
#include <cstring>

#include "core/core.h"
#include "core/locks.h"
#include "display/display.h"
#include "input/input.h"
#include "platform/clock.h"
#include "screens/internal.h"
#include "screens/screens.h"
#include "script/registers.h"
#include "script/script.h"
#include "state/state.h"
#include "text/text.h"

namespace orvik {

int ButtonReturnToTitle();  // framework.cpp

namespace {

constexpr int kBarPlane = 2;        // normal look; its mask holds the codes
constexpr int kBarHighPlane = 1;    // highlighted look
constexpr int kMenuPicturePlane = 3;
constexpr int kMenuFunctionCodes = 4;
constexpr int kMenuSystemCodes = 5;
constexpr int kMenuFadeStepMs = 20;
constexpr int kMenuFadeFirstAlpha = 15;
constexpr int kMenuFadeAlphaStep = 16;

// The bar as the composition draws it: the pictures of the last poll and
// the code highlighted (-1 none). Written under the system semaphore.
struct BarState {
  const Plane* normal = nullptr;
  const Plane* highlight = nullptr;
  int code = -1;
};
BarState g_bar;

const Plane* BarNormal() { return g_bar.normal != nullptr ? g_bar.normal : WndPlane(kBarPlane); }
const Plane* BarHighlight() { return g_bar.highlight != nullptr ? g_bar.highlight : WndPlane(kBarHighPlane); }

bool BarUsable(const Plane* p) {
  return p != nullptr && p->ColorBits != nullptr && p->MaskBits != nullptr && p->MaskFlg == kMaskOn &&
         p->LogicalWidth() > 0 && p->LogicalHeight() > 0;
}

// The bar lies on the message window and goes with it: while the window
// is shown and, when the scenario builds the window from layers (command
// 115), while one of those layers is on.
bool WindowShown() {
  const TextDisplayState& d = LiveState().textDisplay;
  if (d.windowShown != 1 || d.windowsErased != 0) return false;
  const LayerTableState& layers = LayerTables();
  const int count = GraphicsSettings().maxLayer;
  bool marked = false;
  for (int i = 0; i < count; ++i) {
    if (layers.messageWindowLayer[i] == 0) continue;
    if (layers.live[i].kind != kLayerOff) return true;
    marked = true;
  }
  return !marked;
}

void SetHighlight(int code, const Plane* normal, const Plane* highlight) {
  SystemSection lock;
  g_bar.code = code;
  g_bar.normal = normal;
  g_bar.highlight = highlight;
}

void ClearFunctionKeys() {
  for (auto& f : Input().functionKeys) f.store(0);
}

// The first function key pressed, F1..F12, or 0; all of them are forgotten.
int TakeFunctionKey() {
  int first = 0;
  for (int i = 0; i < kFunctionKeys; ++i) {
    if (Input().functionKeys[i].load() != 0 && first == 0) first = i + 1;
  }
  if (first != 0) ClearFunctionKeys();
  return first;
}

// Code 30: the title's day display on or off.
void ToggleDayDisplay() {
  const int v = IntOperand(":OptionNum6") == 0 ? 1 : 0;
  InsertRegister(":OptionNum6", v, nullptr);
  const int layer = IntOperand("@daybase");
  if (layer < 0 || layer >= GraphicsSettings().maxLayer) return;
  SystemSection lock;
  LayerTables().pending[layer].kind = static_cast<std::uint8_t>(v);
  LayerTables().live[layer].kind = static_cast<std::uint8_t>(v);
}

void ToggleFullScreen() {
  if (CurrentDisplayMode() == kModeFullScreenByLayout) return;
  Settings().fullScreen = DisplayFullScreenFlag() ? 0 : 1;
  PostMainThreadMessage(kMsgToggleFullScreen, 0, 0);
}

int ReplacedOr(int result, int code) { return result == kScreenResultReplaced ? kButtonStateReplaced : code; }

int RunMenu(int page);

// What a click on button `code` does.
int ActOn(int code) {
  constexpr bool nested = false;
  switch (code) {
    case kButtonDayDisplay: ToggleDayDisplay(); return code;
    case kButtonCardSelect: OpenSystemScreen(kScreenCardSelect, false, true, nested); return code;
    case kButtonHideWindows: return HideWindowsUntilClick() ? code : kButtonStopThread;
    case kButtonScreenMode: ToggleFullScreen(); return code;
    case kButtonSave: return ReplacedOr(OpenSystemScreen(kScreenSave, true, true, nested), code);
    case kButtonLoad: return ReplacedOr(OpenSystemScreen(kScreenLoad, true, true, nested), code);
    case kButtonMenuFunctions: return RunMenu(0);
    case kButtonMenuSystem: return RunMenu(1);
    case kButtonQuickLoad: return ReplacedOr(OpenSystemScreen(kScreenQuickLoad, false, true, nested), code);
    case kButtonQuickSave: OpenSystemScreen(kScreenQuickSave, false, true, nested); return code;
    case kButtonHistory: OpenSystemScreen(kScreenHistory, false, true, nested); return code;
    case kButtonPreviousChoice: return ReplacedOr(OpenSystemScreen(kScreenPreviousChoice, true, true, nested), code);
    case kButtonQuit: RequestWindowClose(); return code;
    case kButtonConfig: OpenSystemScreen(kScreenConfig, false, true, nested); return code;
    case kButtonTitle:
      if (!ButtonReturnToTitle()) return code;
      NoteGameReplaced();
      return kButtonStateReplaced;
    case kButtonOption: OpenSystemScreen(kScreenOption, false, true, nested); return code;
    default: return code;  // 60, 120, 130, 200: the caller's business
  }
}

// ---- The menu -------------------------------------------------------------------------

// Codes of the menu that close it (as given, or less the 5 of a menu code).
bool MenuCloses(int code) { return code == 0 || code == 35 || code == 255 || code == -2; }

// The menu opened from the bar. It stands on the game's picture (composed
// once as it opens); a screen chosen from it opens over that picture and,
// back from it, the menu shows again, until it is closed.
int RunMenu(int page) {
  if (!ScreensHaveDisplay()) return kButtonOutside;
  StateImage& st = LiveState();
  const bool composing = !CompositionHeldByScript();
  const int autoIntLayer = st.autoIntLayer;
  st.autoIntLayer = 1;
  WorkPlanes entry(1);
  ClearButtonHighlight();
  Plane screen = ScreenPlane();
  if (composing) RenderLayers(screen, 0);
  CopyWhole(entry[0], screen);
  int result = kButtonMenuFunctions + 10 * page;
  for (;;) {
    // The menu's picture stands on the entry picture; screens opened from
    // here draw over it and leave.
    CopyWhole(screen, entry[0]);
    const int code = ShowMenuScreen(page);
    if (MenuCloses(code)) {
      if (code == 255) result = kButtonStopThread;
      break;
    }
    if (code == 25 || code == 75) {
      OpenSystemScreen(kScreenStyleSelect, false, true, false);
      continue;
    }
    if (code == 55) {
      OpenSystemScreen(kScreenSceneSequence, false, true, false);
      continue;
    }
    const int button = code - 5;
    if (button == kButtonMenuFunctions || button == kButtonMenuSystem) {
      page = button == kButtonMenuFunctions ? 0 : 1;
      continue;
    }
    // Codes the click wait acts on (auto, skip) and the hiding of the
    // windows leave the menu and go back to the game.
    if (button == kButtonAuto || button == kButtonSkip || button == kButtonSuperSkip ||
        button == kButtonHideWindows) {
      st.autoIntLayer = autoIntLayer;
      return button == kButtonHideWindows ? ActOn(button) : button;
    }
    const int r = ActOn(button);
    if (r == kButtonStateReplaced || r == kButtonStopThread || button == kButtonQuit) {
      if (r != kButtonStateReplaced) st.autoIntLayer = autoIntLayer;
      return r;
    }
    st.autoIntLayer = 1;
  }
  CopyWhole(screen, entry[0]);
  PresentScreenPlane();
  st.autoIntLayer = autoIntLayer;
  ForgetClicks();
  return result;
}

const Blit6& MenuLook(int page, bool highlighted) {
  const ScreenLayout& l = Layout();
  if (page == 0) return highlighted ? l.menuFuncC : l.menuFunc;
  return highlighted ? l.menuSystemC : l.menuSystem;
}

}  // namespace

void ClearButtonHighlight() {
  if (g_bar.code < 0) return;
  SetHighlight(-1, nullptr, nullptr);
}

int HighlightedButton() { return g_bar.code; }

void DrawScreenOverlays(Plane& target) {
  const StateImage& st = LiveState();
  const int w = target.LogicalWidth(), h = target.LogicalHeight();
  for (int i = 0; i < 2; ++i) {
    const int alpha = std::clamp(static_cast<int>(st.display.overlayAlpha[i]), 0, 255);
    if (alpha == 0) continue;
    Plane o = GetSpecialPlane(i == 0 ? SpecialPlane::kOverlay0 : SpecialPlane::kOverlay1);
    o.MaskFlg = kMaskOn;
    BlendPlaneRect(target, 0, 0, w, h, o, 0, 0, alpha);
  }
  if (!WindowShown()) return;
  const Plane* normal = BarNormal();
  if (!BarUsable(normal)) return;
  // Only a bar the scenario gave a picture shows; window plane 2 is theirs.
  if (g_bar.normal == nullptr) {
    const char* name = WndPlaneName(kBarPlane);
    if (name == nullptr || name[0] == '\0') return;
  }
  const TextRectRecord r = st.textDisplay.windowRect;
  CopyWhereCode(target, r.x0, r.y0, *normal, *normal, -1, true);
  const Plane* high = BarHighlight();
  if (g_bar.code > 0 && BarUsable(high)) CopyWhereCode(target, r.x0, r.y0, *high, *normal, g_bar.code, true);
}

int PollSystemButtons(bool functionKeys, const Plane* normal, const Plane* highlight) {
  if (!ScreensHaveDisplay() || !WindowShown() || GetLiveFlag(LiveFlag::kSkip) == 1 || SkipKeyHeld() != 0) return kButtonNothing;
  const Plane* bar = normal != nullptr ? normal : WndPlane(kBarPlane);
  const TextRectRecord r = LiveState().textDisplay.windowRect;
  int code = bar != nullptr ? CodeUnderPointer(*bar, r.x0, r.y0) : 0;
  bool pressed = false;
  if (functionKeys) {
    const int fkey = TakeFunctionKey();
    if (fkey != 0) {
      code = FunctionKeyCode(fkey);
      pressed = true;  // a function key is its own click
    }
  }
  if (!pressed) {
    if (code != g_bar.code && (code != 0 || g_bar.code > 0)) {
      if (code != 0) PlayHoverSound();
      SetHighlight(code != 0 ? code : -1, normal, highlight);
    }
    InputPos at;
    if (!TakeClick(&at)) return kButtonNothing;
    code = bar != nullptr ? CodeAt(*bar, r.x0, r.y0, at) : 0;
    if (code == 0) return kButtonOutside;
  }
  PlayClickSound();
  const int result = ActOn(code);
  ClearFunctionKeys();
  return result;
}

int ShowMenuScreen(int page) {
  if (!ScreensHaveDisplay()) return 0;
  ActiveScreenScope active(ScreenKind::kMenu);
  page = page == 0 ? 0 : 1;
  WorkPlanes planes(4);  // background, normal, highlighted, spare
  if (!planes.Valid()) return 0;
  Plane screen = ScreenPlane();
  const Plane* pictures = WndPlane(kMenuPicturePlane);
  const int W = WindowWidth(), H = WindowHeight();
  // Without its code masks the menu could not be clicked: say so and stay
  // in the game.
  const int codePlane = page == 0 ? kMenuFunctionCodes : kMenuSystemCodes;
  const char* codeName = WndPlaneName(codePlane);
  if (codeName == nullptr || codeName[0] == '\0' || !BarUsable(WndPlane(codePlane))) {
    ReportErrorF("メニュー画面のコード画像がウィンドウプレーン%dに読み込まれていません（110番命令）", codePlane);
    return 0;
  }
  bool announced = false;
  for (;;) {
    // 1. The page on the picture the menu opened over.
    CopyWhole(planes[0], screen);
    CopyWhole(planes[1], planes[0]);
    CopyWhole(planes[2], planes[0]);
    if (pictures != nullptr) {
      const Blit6 n = MenuLook(page, false), c = MenuLook(page, true);
      BlendPlaneRect(planes[1], n.dx, n.dy, n.w, n.h, *pictures, n.sx, n.sy, 255);
      BlendPlaneRect(planes[2], c.dx, c.dy, c.w, c.h, *pictures, c.sx, c.sy, 255);
    }
    // 2. The fade over the MenuFade rectangle: 15 steps of at least 20 ms.
    const Rect4 fade = Layout().menuFade.Empty() ? Rect4{0, 0, W, H} : Layout().menuFade;
    for (int alpha = kMenuFadeFirstAlpha; alpha < 255; alpha += kMenuFadeAlphaStep) {
      const std::uint32_t begun = TickCount();
      CopyPlaneRect(screen, fade.x0, fade.y0, fade.Width(), fade.Height(), planes[0], fade.x0, fade.y0, kCopyNoMask);
      BlendPlaneRect(screen, fade.x0, fade.y0, fade.Width(), fade.Height(), planes[1], fade.x0, fade.y0, alpha);
      PresentScreenPlane();
      if (!announced) NoteScreenShown(ScreenKind::kMenu);
      announced = true;
      while (TicksSince(begun, TickCount()) < static_cast<std::uint32_t>(kMenuFadeStepMs)) {
        if (!ScreenSleep(1)) {
          CopyWhole(screen, planes[0]);
          SuspendPresent();
          return 255;
        }
      }
    }
    CopyWhole(screen, planes[1]);
    PresentScreenPlane();
    ForgetClicks();

    // 3-5. The loop.
    const Plane* codes = WndPlane(page == 0 ? kMenuFunctionCodes : kMenuSystemCodes);
    if (!BarUsable(codes)) return 0;
    const TextRectRecord r = LiveState().textDisplay.windowRect;
    int last = -1;
    int switchTo = -1;
    for (;;) {
      NoteScreenWait();
      const int code = codes != nullptr ? CodeUnderPointer(*codes, r.x0, r.y0) : 0;
      if (code != last) {
        if (code != 0) PlayHoverSound();
        CopyWhole(screen, planes[1]);
        if (code % 10 == 5 && codes != nullptr) CopyWhereCode(screen, r.x0, r.y0, planes[2], *codes, code, false);
        PresentScreenPlane();
        last = code;
      }
      InputPos at;
      if (TakeClick(&at)) {
        const int code = CodeAt(*codes, r.x0, r.y0, at);
        if (code != 0) PlayClickSound();
        if (code == kButtonMenuFunctions && page == 1) {
          switchTo = 0;
          break;
        }
        if (code == kButtonMenuSystem && page == 0) {
          switchTo = 1;
          break;
        }
        CopyWhole(screen, planes[0]);
        if (code == 0) return 0;
        return code % 10 == 5 ? code : code + 5;
      }
      if (TakeRightButton()) {
        CopyWhole(screen, planes[0]);
        return -2;
      }
      const int sleep = std::max<int>(1, LiveState().mouseWaitSleepTime);
      if (!ScreenSleep(static_cast<std::uint32_t>(sleep))) {
        CopyWhole(screen, planes[0]);
        SuspendPresent();
        return 255;
      }
    }
    // A page switch begins again from the picture without the menu.
    CopyWhole(screen, planes[0]);
    page = switchTo;
  }
}

}  // namespace orvik
