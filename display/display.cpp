// The display and the main window (see graphics/display.h).
#include "display/display.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "archive/archive.h"
#include "display/edit_box.h"
#include "display/stars.h"
#include "display/transition.h"
#include "core/core.h"
#include "core/locks.h"
#include "core/setting_keys.h"
#include "input/input.h"
#include "platform/clock.h"
#include "platform/dialog_window.h"
#include "platform/display.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/keys.h"
#include "platform/main_thread.h"
#include "platform/memory.h"
#include "platform/sync.h"
#include "platform/text_entry.h"
#include "platform/thread.h"
#include "state/state.h"

namespace orvik {
namespace {

struct DisplaySettings {
  int screenWidth = 640, screenHeight = 480;
  int windowWidth = 640, windowHeight = 480;
  int windowScale = 1;  // the window is this whole multiple of the screen size
};

DisplaySettings g_settings;
std::atomic<int> g_mode{kModeWindow};
std::atomic<int> g_rememberedMode{kModeWindow};
std::atomic<bool> g_fullScreenFlag{false};
std::atomic<int> g_suspend{0};
std::atomic<bool> g_paintAllowed{false};
std::atomic<bool> g_windowReady{false};
std::atomic<int> g_offset[4] = {0, 0, 640, 480};
std::atomic<int> g_cursorShown{1};
std::atomic<bool> g_keyboardAttached{true};  // the window has the keyboard
std::atomic<int> g_cursorValue{0};
int g_desktopWidth = 0, g_desktopHeight = 0, g_desktopBits = 32;

// Cursor table: rows of {system, graphic, animated} handles (0 = arrow).
int g_cursorTable[kCursorRows][3] = {};

// The close request and its answer.
std::atomic<int> g_closeState{0};  // 0 none, 1 asking, 2 quitting, 3 cancelled
std::atomic<std::uint32_t> g_closeGeneration{0};

// The first front-buffer generation that belongs to a scene (0: none began yet).
std::atomic<std::uint64_t> g_sceneGeneration{0};
std::function<void()> g_firstSceneProbe;  // main thread

std::mutex g_hookMutex;
DisplayHooks g_hooks;

std::unique_ptr<PackArchive> g_cgArchive;

DisplayHooks Hooks() {
  std::lock_guard lock(g_hookMutex);
  return g_hooks;
}

bool VsyncSetting() { return LiveGlobal().settings.vsync != 0; }

void ReportCursorFailure(const std::string& name, const std::string& why) {
  ReportErrorF("カーソルファイル %s を読み込めませんでした\n%s", name.c_str(), Utf8ToSjis(why).c_str());
}

void LoadCursorTable() {
  const SettingId first[3] = {SettingId::SystemCursor0, SettingId::NormalCursor0, SettingId::AnimeCursor0};
  for (int set = 0; set < 3; ++set) {
    for (int row = 0; row < kCursorRows; ++row) {
      const std::string value = ReadSettingText(CursorSetting(first[set], row));
      g_cursorTable[row][set] = 0;
      if (IsArrowCursorValue(value) || value.empty()) continue;
      std::string path;
      const PathStatus status = ResolveGamePath(CurrentDirectory(), value, &path);
      std::string why;
      if (status != PathStatus::kOk) {
        ReportCursorFailure(value, "the name leaves the game folder or does not exist");
        continue;
      }
      const int handle = LoadCursorFile(path, &why);
      if (handle == 0) {
        ReportCursorFailure(value, why);
        continue;
      }
      g_cursorTable[row][set] = handle;
    }
  }
}

void ApplyCursorFromSettings() {
  const int set = std::clamp(LiveGlobal().settings.mouseCursor, 0, 2);
  SetActiveCursor(g_cursorTable[0][set]);
}

// 1025: the window for the presentation size, centred; or full screen when
// the presentation is as wide as the desktop.
void Relayout() {
  if (g_desktopWidth > 0 && g_settings.screenWidth >= g_desktopWidth) {
    std::string why;
    SetWindowFullScreen(true, &why);
  } else {
    SizeAndCentreWindow(g_settings.screenWidth * g_settings.windowScale,
                        g_settings.screenHeight * g_settings.windowScale);
  }
}

// The window's multiple of the game's size: the largest that fits the
// desktop, or at most the one WindowScale asks for. Without a display there
// is nobody to see a larger picture.
int ChooseWindowScale(int width, int height) {
  if (IsHeadless()) return 1;
  const int wanted = ReadSetting(SettingId::WindowScale);
  return WholeScaleThatFits(width, height, wanted > 0 ? wanted : 0);
}

bool SwitchFullScreen(bool on) {
  SuspendPresent();
  std::string why;
  if (!SetWindowFullScreen(on, &why)) {
    // Presenting stays suspended, as after a refused mode change.
    ReportErrorF("ディスプレイ設定を変更できませんでした\n%s", Utf8ToSjis(why).c_str());
    return false;
  }
  g_fullScreenFlag.store(on);
  g_mode.store(on ? kModeFullScreen : kModeWindow);
  ResumePresent();
  return true;
}

void ToggleFullScreen() {
  const int mode = g_mode.load();
  if (mode == kModeFullScreen) {
    SwitchFullScreen(false);
  } else if (mode == kModeWindow) {
    SwitchFullScreen(true);
  }
}

void ShowCursorMessage(bool show) {
  if (!ShowPointer(show)) {
    ReportErrorF(show ? "マウスカーソル表示に失敗しました" : "マウスカーソル消去に失敗しました");
  }
}

void CloseAnswered(bool ok) {
  if (!ok) {
    g_closeState.store(3);
    g_closeGeneration.fetch_add(1);
    return;
  }
  if (auto stop = Hooks().stopMovies) stop();
  g_mode.store(kModeClosing);
  g_closeState.store(2);
  g_closeGeneration.fetch_add(1);
  // The window goes when the display is released; until then it shows the
  // last picture. The quit message ends the main loop.
  g_paintAllowed.store(false);
  g_mode.store(kModeDestroyed);
  PostQuitMessage(1);
}

void AskToClose() {
  if (g_mode.load() == kModeClosing || g_mode.load() == kModeDestroyed) return;
  if (ConfirmDialogOpen()) return;
  g_closeState.store(1);
  OpenConfirmDialog(Utf8ToSjis("確認"), Utf8ToSjis("ゲームを終了します、よろしいですか？"), Utf8ToSjis("OK"),
                    Utf8ToSjis("ｷｬﾝｾﾙ"), CloseAnswered);
}

void CopyToClipboard() {
  const DisplayHooks hooks = Hooks();
  const char* script = hooks.currentScriptName ? hooks.currentScriptName() : "";
  const char* message = hooks.currentMessage ? hooks.currentMessage() : "";
  std::string text = std::string(script ? script : "") + "\n" + (message ? message : "") + "\n";
  if (!SetClipboardUtf8(SjisToUtf8(text))) ShowSystemError("ClipBoard1");
}

void HandleKeyDown(const Event& e) {
  if (e.alt) {
    // Alt+Enter toggles the screen; Alt alone and other Alt keys are swallowed.
    if ((e.key == kKeyReturn || e.key == kKeyNumpadEnter) && !e.repeat) {
      const DisplayHooks hooks = Hooks();
      const bool configOpen = hooks.configWindowOpen && hooks.configWindowOpen();
      if (!configOpen && g_mode.load() != kModeFullScreenByLayout) ToggleFullScreen();
    }
    return;
  }
  if (e.key == kKeyF10) {
    Input().functionKeys[9].store(1);
    return;
  }
  if (e.key == kKeyEscape) {
    AskToClose();
    return;
  }
  if (DebugMode2Enabled() && e.key >= kKeyF1 && e.key <= kKeyF1 + 4) {
    const int f = e.key - kKeyF1 + 1;
    if (f == 5) {
      if (!e.repeat) CopyToClipboard();
      return;
    }
    const DisplayHooks hooks = Hooks();
    if (hooks.debugKey && hooks.debugKey(f)) return;
    if (f == 3) SetLiveFlag(LiveFlag::kSuperSkip, 1);
    if (f == 4) SetLiveFlag(LiveFlag::kSuperSkip, 0);
    return;
  }
  OnKeyDown(e.key);
}

// A controller's button. Over the confirmation dialog south answers as
// Enter and east as Esc; a release always reaches the input state, so a
// button pressed before the dialog opened is not left held.
void HandlePadButton(const Event& e) {
  const auto button = static_cast<PadButton>(e.button);
  const bool down = e.kind == EventKind::kPadButtonDown;
  if (ConfirmDialogOpen() && down) {
    if (button == PadButton::kSouth) ConfirmDialogKey(kKeyReturn);
    if (button == PadButton::kEast) ConfirmDialogKey(kKeyEscape);
    return;
  }
  OnPadButton(button, down);
}

void HandlePrivate(const Event& e) {
  switch (e.message) {
    case kMsgToggleFullScreen:
      ToggleFullScreen();
      break;
    case kMsgRelayout:
      Relayout();
      break;
    case kMsgSetDisplayMode: {
      const int mode = g_mode.load();
      if (mode == kModeRestoreRequested) {
        SwitchFullScreen(g_rememberedMode.load() == kModeFullScreen);
      } else if (mode == kModeFullScreen || mode == kModeWindow || mode == kModeFullScreenByLayout) {
        g_rememberedMode.store(mode);
        SwitchFullScreen(true);
      }
      break;
    }
    case kMsgShowCursor:
      ShowCursorMessage(e.wParam == 1);
      break;
    case kMsgRelayoutFullScreen:
      Relayout();
      g_mode.store(kModeFullScreenByLayout);
      break;
    case kMsgNothing:
      break;  // a new picture waits; shown below
    case kMsgDialog135:
      // The movie notice. Movies play whether or not the window is active,
      // so nothing asks for it on its own; the message still shows it.
      OpenConfirmDialog(Utf8ToSjis("Movie再生"),
                        Utf8ToSjis("Movie再生:非アクティブ時にMovie再生を行う事は出来ません\n"
                                   "ＯＫボタンを押すとMovieが再生されます"),
                        Utf8ToSjis("OK"), "", nullptr);
      break;
    case kMsgInputMethod:
      EnableTextInput(e.wParam == 1);
      RaiseMainWindow();
      break;
    case kMsgOpenEditBox:
      HandleEditBoxOpen(e.wParam);
      break;
    case kMsgCloseEditBox:
      HandleEditBoxClose(e.wParam);
      break;
    case kMsgCaptureMouse:
      CaptureMouse(true);
      break;
    case kMsgReleaseMouse:
      CaptureMouse(false);
      break;
    default:
      if (auto handler = Hooks().privateMessage) handler(e);
      break;
  }
}

}  // namespace

// --- Window procedure --------------------------------------------------------------

void DisplayWindowProcedure(const Event& e) {
  const int mode = g_mode.load();
  if (mode == kModeDestroyed && e.kind != EventKind::kPrivate) return;
  // An open dialog (the close confirmation, the configuration window, the
  // debug window...) takes the pointer and the keys before the game does.
  // The script's text entry box has the keyboard while it is open.
  const bool toDialog = DialogWindowsTakeEvent(e) || TextEntryTakeEvent(e);
  switch (e.kind) {
    case EventKind::kCloseRequest:
      AskToClose();
      break;
    case EventKind::kExposed:
    case EventKind::kResized:
      if (g_paintAllowed.load()) PresentFrontBuffer(true);
      break;
    case EventKind::kFocusGained:
      g_keyboardAttached.store(true);
      break;
    case EventKind::kFocusLost:
      g_keyboardAttached.store(false);
      OnKeyboardLost();
      break;
    case EventKind::kMouseMove:
      if (!toDialog) OnMouseMove(e.x, e.y);
      break;
    case EventKind::kMouseDown:
      if (toDialog) break;
      if (e.button == 1 || e.button == 2) CaptureMouse(true);
      OnMouseDown(e.button, e.x, e.y);
      break;
    case EventKind::kMouseUp:
      // A release always reaches the game too: a button pressed before a
      // dialog opened must not stay held.
      if (e.button == 1 || e.button == 2) CaptureMouse(false);
      OnMouseUp(e.button);
      break;
    case EventKind::kMouseWheel:
      if (!toDialog) OnMouseWheel(e.wheel);
      break;
    case EventKind::kKeyDown:
      if (!toDialog) HandleKeyDown(e);
      break;
    case EventKind::kKeyUp:
      OnKeyUp(e.key);  // as for the buttons: no key stays held behind a dialog
      break;
    case EventKind::kPrivate:
      if (mode != kModeDestroyed) HandlePrivate(e);
      break;
    case EventKind::kPadButtonDown:
    case EventKind::kPadButtonUp:
      HandlePadButton(e);
      break;
    case EventKind::kPadAxis:
      if (!ConfirmDialogOpen()) OnPadAxis(static_cast<PadAxis>(e.axis), e.value);
      break;
    case EventKind::kPadRemoved:
      if (e.value == 0) OnPadsGone();
      break;
    default:
      break;
  }
  if (g_mode.load() == kModeDestroyed) return;
  AnimateCursor(TickCount());
  ServiceDialogWindows();
  // An open dialog follows every event; the game picture only its changes.
  if (g_paintAllowed.load()) PresentFrontBuffer(AnyDialogWindowOpen() || TextEntryOpen());
  if (g_firstSceneProbe) {
    const std::uint64_t scene = g_sceneGeneration.load();
    if (scene != 0 && PresentedGeneration() >= scene) std::exchange(g_firstSceneProbe, nullptr)();
  }
}

void SetFirstSceneProbe(std::function<void()> probe) { g_firstSceneProbe = std::move(probe); }

void NoteSceneStarting() {
  std::uint64_t none = 0;
  g_sceneGeneration.compare_exchange_strong(none, FrontBufferGeneration() + 1);
}

// --- Start-up and shutdown -----------------------------------------------------------

int CreateMainWindow(const char* titleSjis, const char* cgFolder, const char* cgClass) {
  g_settings.screenWidth = ReadSetting(SettingId::ScreenXsize);
  g_settings.screenHeight = ReadSetting(SettingId::ScreenYsize);
  g_settings.windowWidth = ReadSetting(SettingId::WindowXsize);
  g_settings.windowHeight = ReadSetting(SettingId::WindowYsize);
  if (g_settings.screenWidth <= 0 || g_settings.screenHeight <= 0) {
    g_settings.screenWidth = g_settings.windowWidth;
    g_settings.screenHeight = g_settings.windowHeight;
  }
  g_settings.windowScale = ChooseWindowScale(g_settings.screenWidth, g_settings.screenHeight);
  SetSmoothScaling(ReadSetting(SettingId::ScaleFilter) == 1);
  const int windowW = g_settings.screenWidth * g_settings.windowScale;
  const int windowH = g_settings.screenHeight * g_settings.windowScale;
  if (!MainWindowExists()) {
    std::string why;
    if (!OpenSdlWindow(titleSjis ? titleSjis : "", windowW, windowH, &why)) {
      ReportErrorF("メインウィンドウを作成できませんでした\n%s", Utf8ToSjis(why).c_str());
      return 0;
    }
  }
  LoadCursorTable();
  // Any desktop SDL can drive has colours enough; a depth below 16 bits is
  // still refused when the system reports one.
  if (DesktopSize(&g_desktopWidth, &g_desktopHeight, &g_desktopBits) && g_desktopBits > 0 && g_desktopBits < 16) {
    ReportErrorF("画面カラーを65535色(16Bit High Color)以上に設定してください");
    return 0;
  }
  if (g_desktopWidth > 0 && g_desktopWidth < g_settings.windowWidth) {
    ReportErrorF("画像解像度を %d x %d 以上に設定してください", g_settings.windowWidth, g_settings.windowHeight);
    return 0;
  }
  // The plane table and the CG archive's index are made on a helper thread
  // while this one waits for the window system to give it a renderer.
  const PlaneTableSettings planeSettings = ReadPlaneTableSettings();
  const bool wantArchive = cgFolder && *cgFolder;
  const std::string archiveBase = wantArchive ? std::string(cgFolder) + (cgClass ? cgClass : "") : std::string();
  int planesBuilt = 0;
  auto archive = std::make_unique<PackArchive>();
  std::atomic<bool> helped{false};
  std::thread helper([&planesBuilt, &archive, &helped, planeSettings, wantArchive, archiveBase] {
    planesBuilt = InitGraphics(planeSettings);
    if (wantArchive) *archive = OpenPackFile(archiveBase + ".idx", archiveBase + ".pak");
    helped.store(true);
  });
  SizeAndCentreWindow(windowW, windowH);
  std::string why;
  const bool presenting = StartPresenter(g_settings.screenWidth, g_settings.screenHeight, VsyncSetting(), &why);
  // A damaged index is reported from the helper, which then waits for this
  // thread to show the message.
  while (!helped.load()) {
    RunMainThreadRequests();
    SleepMs(1);
  }
  helper.join();
  if (!presenting) {
    ReportErrorF("画面の描画を準備できませんでした\n%s", Utf8ToSjis(why).c_str());
    return 0;
  }
  ClearFrontBuffer();
  if (!planesBuilt) {
    ReportErrorF("画像用のメモリを確保できませんでした");
    return 0;
  }
  // Every frame is composed in the frame plane and shown from the screen
  // plane: their pages are supplied now, not by the first scene's drawing.
  {
    std::vector<MemoryBlock> blocks;
    for (const Plane* p : {&ScreenPlane(), &FramePlane()}) {
      blocks.push_back({p->ColorBits, p->ColorHeader.biSizeImage});
      blocks.push_back({p->MaskBits, p->MaskHeader.biSizeImage});
    }
    SupplyPagesAhead(std::move(blocks));
  }
  if (wantArchive) {
    if (!IsPackOpen(*archive)) {
      ReportErrorF("ＣＧパックファイルが読み込めませんでした");
      return 0;
    }
    g_cgArchive = std::move(archive);
    // Loose pictures are "CG\NAME" and "NAME" below the current directory (the
    // install folder), wherever the archive lies.
    SetImageSources(nullptr, g_cgArchive.get());
  }
  SetPresentOffset(0, 0, g_settings.windowWidth, g_settings.windowHeight);
  // The main thread's hit test reads the click map while the system thread's
  // composition redraws it, mask operation by mask operation under the layer
  // lock: the read takes that lock too. The composition writes a layer's
  // number into the map only while its ClickFlg is set, so the map alone
  // answers (the live layer table itself is the composition's, rewritten
  // under the image lock, which the main thread must not wait for: an image
  // load holds it while its error box waits for the main thread).
  SetClickMapQuery([](int x, int y) {
    Plane& hit = GetSpecialPlane(SpecialPlane::kLayerHit);
    int n;
    {
      ScopedSection lock(Locks().layer);
      n = GetPlaneMaskAt(hit, x, y);
    }
    return n >= 1 && n <= kLayerCapacity ? n : 0;
  });
  SetPointerWarp([](int x, int y) { RunOnMainThread([x, y] { WarpPointer(x, y); }); });
  SetPointerArea(g_settings.screenWidth, g_settings.screenHeight);
  ResetStars();
  g_mode.store(kModeWindow);
  g_suspend.store(0);
  g_closeState.store(0);
  g_paintAllowed.store(true);
  g_windowReady.store(true);
  ApplyCursorFromSettings();
  ShowPointer(true);
  RaiseMainWindow();
  PresentFrontBuffer(true);
  return 1;
}

void ReleaseDisplay(const std::function<bool(int)>& waitScriptThread0) {
  StopStars();
  SuspendPresent();
  if (waitScriptThread0) waitScriptThread0(10000);
  g_windowReady.store(false);
  g_paintAllowed.store(false);
  const bool locked = Locks().system.Wait(kSystemLockTimeoutMs);
  StopCompositionWorkers();
  TeardownGraphics();
  SetImageSources(nullptr, nullptr);
  g_cgArchive.reset();
  SetClickMapQuery(nullptr);
  SetPointerWarp(nullptr);
  if (IsMainThread()) StopPresenter(); else RunOnMainThread([] { StopPresenter(); });
  if (locked) Locks().system.Release();
  g_mode.store(kModeDestroyed);
}

// --- Presenting -------------------------------------------------------------------

namespace {

void Present(int x, int y, int width, int height, const Plane& plane, int sx, int sy, bool sync) {
  if (g_suspend.load() != 0 || !g_windowReady.load() || GraphicsStopped()) return;
  if (!plane.ValidFlg || !plane.ColorBits) return;
  const std::uint64_t before = FrontBufferUploads();
  bool changed;
  {
    ScopedSection lock(Locks().layer);
    changed = SubmitFrameRect(x + g_offset[0].load(), y + g_offset[1].load(), width, height, plane.ColorBits,
                              plane.LogicalWidth(), plane.LogicalHeight(), sx, sy);
  }
  // With vertical sync a whole picture waits until the main thread has shown
  // it, so a transition's steps keep the display's pace.
  if (sync && changed && VsyncSetting() && width == g_settings.windowWidth && height == g_settings.windowHeight &&
      !IsMainThread()) {
    const std::uint32_t start = TickCount();
    while (FrontBufferUploads() == before && TickCount() - start < 50 && !EngineStopRequested()) SleepMs(1);
  }
}

}  // namespace

void PresentRect(int x, int y, int width, int height, const Plane& plane, int sx, int sy) {
  Present(x, y, width, height, plane, sx, sy, true);
}

void PresentRectNoSync(int x, int y, int width, int height, const Plane& plane, int sx, int sy) {
  Present(x, y, width, height, plane, sx, sy, false);
}

void PresentScreen() {
  const Plane* screen = PlaneByNumber(0);
  if (!screen) return;  // no plane table (yet, or any more)
  const auto& s = GraphicsSettings();
  PresentRect(0, 0, s.windowWidth, s.windowHeight, *screen, 0, 0);
}

void SetPresentOffset(int left, int top, int right, int bottom) {
  g_offset[0].store(left);
  g_offset[1].store(top);
  g_offset[2].store(right);
  g_offset[3].store(bottom);
}

void GetPresentOffset(int out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = g_offset[i].load();
}

void SuspendPresent() { g_suspend.fetch_add(1); }
void ResumePresent() {
  if (g_suspend.load() > 0) g_suspend.fetch_sub(1);
}
int DisplayPresentSuspended() { return g_suspend.load(); }

void ApplyStartupDisplayMode() {
  const bool wanted = LiveGlobal().settings.fullScreen == 1;
  if (wanted == (g_mode.load() == kModeFullScreen)) return;
  if (g_mode.load() != kModeFullScreen && g_mode.load() != kModeWindow) return;
  if (IsMainThread()) {
    ToggleFullScreen();
  } else {
    PostPrivateMessage(kMsgToggleFullScreen, 0, 0);
  }
}

void ApplyVsyncSetting() {
  const bool on = VsyncSetting();
  if (IsMainThread()) SetPresenterVsync(on); else RunOnMainThread([on] { SetPresenterVsync(on); });
}

int CurrentDisplayMode() { return g_mode.load(); }
bool DisplayFullScreenFlag() { return g_fullScreenFlag.load(); }

// --- Close request -------------------------------------------------------------------

void RequestWindowClose() {
  if (IsMainThread()) {
    AskToClose();
  } else {
    RunOnMainThread([] { AskToClose(); });
  }
}

bool WaitForCloseAnswer(const std::function<bool()>& stopped) {
  for (;;) {
    const int state = g_closeState.load();
    if (state == 2) return true;
    if (state != 1) return false;
    if (stopped && stopped()) return false;
    SleepMs(1);
  }
}

bool CloseDialogOpen() { return g_closeState.load() == 1; }

// --- Cursors ----------------------------------------------------------------------

void SelectCursor(int set, int row) {
  set = std::clamp(set, 0, 2);
  row = std::clamp(row, 0, kCursorRows - 1);
  const int handle = g_cursorTable[row][set];
  if (IsMainThread()) SetActiveCursor(handle); else RunOnMainThread([handle] { SetActiveCursor(handle); });
}

int CursorHandle(int set, int row) {
  return g_cursorTable[std::clamp(row, 0, kCursorRows - 1)][std::clamp(set, 0, 2)];
}

void SetCursorShown(int show, int value) {
  g_cursorShown.store(show);
  g_cursorValue.store(value);
  PostPrivateMessage(kMsgShowCursor, show, 0);
}

int CursorShownState() { return g_cursorShown.load(); }

void SetDisplayHooks(const DisplayHooks& hooks) {
  std::lock_guard lock(g_hookMutex);
  g_hooks = hooks;
}

DisplayHooks GetDisplayHooks() { return Hooks(); }

// --- The system thread's frame ---------------------------------------------------------

bool CompositionHeldByScript() {
  return GetLiveFlag(LiveFlag::kAutoIntLayer) != 0 || GetLiveByte(LiveByte::kIntLayerStop) == 1 ||
         TransitionRunning();
}

namespace {
bool FrameAtRestNow();
}  // namespace

SystemThreadHooks DisplaySystemThreadHooks() {
  SystemThreadHooks hooks;
  hooks.mayRun = SystemThreadMayRun;
  hooks.left = SystemThreadLeft;
  hooks.composeAndPresent = ComposeAndPresentFrame;
  hooks.compositionHeld = CompositionHeldByScript;
  hooks.configWindowOpen = [] {
    const DisplayHooks h = Hooks();
    return h.configWindowOpen && h.configWindowOpen();
  };
  hooks.keyboardAttached = [] { return g_keyboardAttached.load(); };
  hooks.frameAtRest = [] { return FrameAtRestNow(); };
  return hooks;
}

bool StartDisplaySystemThread() {
  // The band workers of the frame rebuilds start with the thread that composes.
  StartCompositionWorkers(DefaultCompositionThreads());
  return StartSystemThread(DisplaySystemThreadHooks());
}

namespace {

// The frame at rest. Composing an unchanged frame 30 to 60 times a second
// would cost more than all the rest of an engine waiting for a click, so the
// system thread composes again only when something it reads may have
// changed: another thread has taken the layer lock (every pixel operation
// does) or the system semaphore (changes of game state are made under it),
// the records it reads unlocked (character layers, the message window's
// state, the present offset) differ, or the last frame moves by itself. A
// frame is composed at least every kRestRecomposeMs whatever happens, which
// bounds how long a change made some other way could go unseen.
constexpr std::uint32_t kRestRecomposeMs = 500;

struct RestMark {
  bool valid = false;
  std::uint64_t layerTraffic = 0, systemTraffic = 0;
  std::uint32_t composedAt = 0;
  std::vector<std::uint8_t> records;
};
RestMark g_rest;  // the system thread's
std::atomic<std::uint64_t> g_composedFrames{0};

void ReadUnlockedRecords(std::vector<std::uint8_t>* out) {
  const StateImage& live = LiveState();
  int offset[4];
  GetPresentOffset(offset);
  out->resize(sizeof live.charLayers + sizeof live.textDisplay + sizeof offset);
  std::uint8_t* p = out->data();
  std::memcpy(p, live.charLayers, sizeof live.charLayers);
  std::memcpy(p + sizeof live.charLayers, &live.textDisplay, sizeof live.textDisplay);
  std::memcpy(p + sizeof live.charLayers + sizeof live.textDisplay, offset, sizeof offset);
}

bool FrameAtRest(std::uint32_t now) {
  if (!g_rest.valid || TicksSince(g_rest.composedAt, now) >= kRestRecomposeMs) return false;
  if (Locks().layer.Traffic() != g_rest.layerTraffic || Locks().system.Traffic() != g_rest.systemTraffic) {
    return false;
  }
  if (LastFrameAnimates()) return false;
  // Read under the semaphore, as their writers hold it; a holder means work.
  if (!Locks().system.Wait(0)) return false;
  static std::vector<std::uint8_t> records;  // kept: this runs at every tick
  ReadUnlockedRecords(&records);
  Locks().system.Release();
  return records == g_rest.records;
}

// The system thread asks between its passes whether it may rest.
bool FrameAtRestNow() {
  return g_windowReady.load() && !GraphicsStopped() && PlaneByNumber(0) && FrameAtRest(TickCount());
}

}  // namespace

void ComposeAndPresentFrame() {
  if (!g_windowReady.load() || GraphicsStopped() || !PlaneByNumber(0)) return;
  const std::uint32_t now = TickCount();
  if (FrameAtRest(now)) return;
  // Marked before composing: whatever another thread does from here on is
  // seen by the next look.
  RestMark mark;
  mark.layerTraffic = Locks().layer.Traffic();
  mark.systemTraffic = Locks().system.Traffic();
  mark.composedAt = now;
  {
    SystemSection system;
    if (system.held()) {
      ReadUnlockedRecords(&mark.records);
      mark.valid = true;
    }
  }
  Plane screen = ScreenPlane();
  if (!RenderLayers(screen, 0)) {
    g_rest.valid = false;
    return;
  }
  // Stars lie over the finished frame and never enter its cache; while the
  // effect runs the frame is never at rest. A stopped effect shows nothing:
  // its sparks would otherwise hang frozen over every later scene.
  if (StarsRunning()) {
    DrawStars(screen);
    mark.valid = false;
  }
  PresentScreen();
  g_rest = std::move(mark);
  g_composedFrames.fetch_add(1);
}

std::uint64_t ComposedFrameCount() { return g_composedFrames.load(); }

}  // namespace orvik
