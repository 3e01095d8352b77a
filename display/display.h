// The display and the main window: creating the window with its cursors, the
// plane table and the CG archive; presenting rectangles of planes; window and
// full-screen states; the window procedure that turns window events into the
// input state and the engine's private messages into actions; releasing it
// all at shutdown.
//
// PresentRect may be called from any thread: it copies into the presenter's
// front buffer and the main thread shows it. Everything else here runs on the
// main thread unless marked "any thread".
#pragma once

#include <cstdint>
#include <functional>

#include "graphics/graphics.h"
#include "input/input.h"
#include "platform/window.h"

namespace orvik {

inline constexpr int kCursorRows = 10;
// Cursor sets of the configuration window's choice.
inline constexpr int kCursorSystem = 0, kCursorGraphic = 1, kCursorAnimated = 2;

// Display states of the window.
enum DisplayMode : int {
  kModeFullScreen = 1,
  kModeWindow = 2,
  kModeDestroyed = 3,
  kModeFullScreenByLayout = 4,
  kModeRestoreRequested = 5,
  kModeClosing = 6,
};

// Private messages of the main window.
enum : std::uint32_t {
  kMsgToggleFullScreen = 1024,
  kMsgRelayout = 1025,
  kMsgSetDisplayMode = 1026,
  kMsgShowCursor = 1027,
  kMsgRelayoutFullScreen = 1028,
  kMsgNothing = 1029,
  kMsgOpenConfig = 1031,
  kMsgOpenEditBox = 1032,
  kMsgCloseEditBox = 1033,
  kMsgDialog132 = 1034,
  kMsgDialog135 = 1035,
  kMsgInputMethod = 1036,
  kMsgQuitMenu = 1037,
  kMsgCaptureMouse = 1038,
  kMsgReleaseMouse = 1039,
};

// Start-up: reads the window settings and the cursor sets, checks the desktop,
// sizes and centres the window (creating it when the host has not), starts the
// presenter, creates the plane table, opens the CG archive "<cgFolder>
// <cgClass>.idx/.pak" when a folder is given and shows the window. Returns 1,
// or 0 after reporting why not. The host then installs
// DisplayWindowProcedure as the window procedure.
int CreateMainWindow(const char* titleSjis, const char* cgFolder, const char* cgClass);

// Shutdown, in order: presents no more, waits up to 10 s for script thread 0
// (`waitScriptThread0`, may be null), stops graphics, then under the system
// semaphore releases every plane, the CG archive, the presenter and cursors.
void ReleaseDisplay(const std::function<bool(int timeoutMs)>& waitScriptThread0);

// Any thread: draws a width x height rectangle of `plane` from (sx, sy) at
// (x, y) + the present offset. Nothing happens while presenting is suspended,
// after graphics stopped or without a window. PresentRect of the whole game
// resolution waits for the previous picture to be shown when vertical sync
// is on; PresentRectNoSync never waits.
void PresentRect(int x, int y, int width, int height, const Plane& plane, int sx, int sy);
void PresentRectNoSync(int x, int y, int width, int height, const Plane& plane, int sx, int sy);
// The whole screen plane (command 3, the end of transitions).
void PresentScreen();

// Any thread: the present offset (left, top, right, bottom); left and top
// shift every presented rectangle.
void SetPresentOffset(int left, int top, int right, int bottom);
void GetPresentOffset(int out[4]);
// Any thread: the present-suspend counter brackets every mode change.
void SuspendPresent();
void ResumePresent();
int DisplayPresentSuspended();

// Any thread: the screen mode the player chose last time (the user setting
// "フルスクリーン"), applied when the script engine starts.
void ApplyStartupDisplayMode();
// Any thread: the vertical-sync setting of the user settings ("画面の垂直同期")
// takes effect (the configuration window calls it after OK).
void ApplyVsyncSetting();

int CurrentDisplayMode();
// The full-screen flag reported to the configuration window.
bool DisplayFullScreenFlag();

// The window procedure (the host installs it; tests call it directly).
void DisplayWindowProcedure(const Event& event);

// Any thread: asks the main window to close (title-bar close, Esc, command
// 133): the player confirms with dialog 101. WaitForCloseAnswer then returns
// true when the program is quitting, false when the player cancelled or the
// engine stopped waiting. Requests while the dialog is open are ignored.
void RequestWindowClose();
bool WaitForCloseAnswer(const std::function<bool()>& stopped);
bool CloseDialogOpen();

// The cursor set chosen by the configuration window (kCursor*), row 0..9.
void SelectCursor(int set, int row);
// The cursor handle of a set and row (platform/display.h; 0 the arrow), for
// the configuration window's preview.
int CursorHandle(int set, int row);
// Any thread: command 35's cursor state (1 shown, 0 hidden) and its value.
void SetCursorShown(int show, int value);
int CursorShownState();

// Start-up timing: `probe` runs once, on the main thread, as soon as the
// window shows a picture of the first scene (the first frame update a script
// asks for). Null removes it.
void SetFirstSceneProbe(std::function<void()> probe);
// Any thread: a frame update begins (the transitions say so).
void NoteSceneStarting();

// Hooks of subsystems built elsewhere, all optional.
struct DisplayHooks {
  std::function<void()> stopMovies;             // before the window closes
  std::function<bool()> configWindowOpen;       // Alt+Enter does nothing while open
  std::function<void(const Event&)> privateMessage;  // 1031..1037 of other subsystems
  std::function<bool(int fkey)> debugKey;       // F1..F4 in debug mode 2; true consumed
  std::function<const char*()> currentScriptName;   // F5 in debug mode
  std::function<const char*()> currentMessage;
};
// A subsystem that fills one field takes the current set with
// GetDisplayHooks, sets its field and installs the set again.
void SetDisplayHooks(const DisplayHooks& hooks);
DisplayHooks GetDisplayHooks();

// Start-up's last step: the system thread with the host's run flag, composing
// with ComposeAndPresentFrame unless CompositionHeldByScript. False when no
// thread could start.
bool StartDisplaySystemThread();
// The hooks it starts the thread with (tests change the run flag's).
SystemThreadHooks DisplaySystemThreadHooks();

// The composition step of the system thread: RenderLayers into the screen
// plane and present it whole.
void ComposeAndPresentFrame();
// Any thread: how many frames ComposeAndPresentFrame has composed (tests,
// benchmarks). An unchanged frame at rest is not composed again.
std::uint64_t ComposedFrameCount();
// Whether the system thread must leave composition alone now: a script has
// taken presentation over or a transition runs.
bool CompositionHeldByScript();

}  // namespace orvik
