// The video side of the platform: starting SDL's video and event services,
// the main window, and the event queue the main loop drains. Everything here
// runs on the main thread except the Post* calls, which any thread may make.
//
// Headless runs use SDL's dummy video driver: a window object exists but
// nothing is shown, and message boxes go to standard error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvik {

// Private window messages of the engine (WM_USER-based on the original).
inline constexpr std::uint32_t kFirstPrivateMessage = 1024;
inline constexpr std::uint32_t kLastPrivateMessage = 1039;

enum class EventKind {
  kNone,
  kQuit,           // the quit message: the main loop ends and shutdown begins
  kCloseRequest,   // the player asked to close the window (title bar, window manager)
  kPrivate,        // one of the private messages 1024..1039
  kWake,           // a request for the main thread is waiting (see platform/main_thread.h)
  kMouseMove,      // x, y in window coordinates
  kMouseDown,      // button 1 left, 2 middle, 3 right; x, y
  kMouseUp,
  kMouseWheel,     // wheel: positive away from the player
  kKeyDown,        // key: the DirectInput key code (platform/keys.h); repeat set for auto-repeat
  kKeyUp,
  kTextInput,      // text: UTF-8
  kTextEditing,    // text: UTF-8 an input method is composing (empty: none); value: its caret
  kFocusGained,
  kFocusLost,
  kExposed,        // the window needs painting
  kResized,        // x, y: the new client size
  kPadAdded,       // a game controller was plugged in; value: controllers open now
  kPadRemoved,     // one went away; value: controllers open now
  kPadButtonDown,  // button: a PadButton (platform/gamepad.h)
  kPadButtonUp,
  kPadAxis,        // axis: a PadAxis; value: its position
  kOther,          // anything else the window procedure may ignore
};

struct Event {
  EventKind kind = EventKind::kNone;
  std::uint32_t message = 0;     // kPrivate: 1024..1039
  std::intptr_t wParam = 0;      // kPrivate parameters; kQuit: the exit code asked for
  std::intptr_t lParam = 0;
  int x = 0, y = 0;
  int button = 0;
  int wheel = 0;
  int key = 0;
  int axis = 0, value = 0;
  bool repeat = false;
  bool alt = false, ctrl = false, shift = false;
  char text[32] = {};
};

// Settles the environment the window system's libraries read when video
// starts. Called before any other thread runs (the environment is not safe
// to change beside readers); StartVideo calls it too. With `headless` the
// dummy drivers are chosen. Otherwise, when the player has not chosen one,
// the X library's compose table cache goes to the engine's cache folder
// ($XDG_CACHE_HOME/orvik/compose): the table for a UTF-8 locale is then read
// whole at every start instead of parsed from its 6 000-odd lines, a third
// of the video start (the library keeps no cache for the superuser).
void PrepareVideoEnvironment(bool headless);

// Starts SDL video and events, and takes over SIGINT, SIGTERM and SIGHUP
// (see WaitForEvent). With `headless` the dummy video and audio
// drivers are chosen (before SDL looks at the environment). False with
// `why` filled when video cannot start (no display).
bool StartVideo(bool headless, std::string* why);
// Stops what StartVideo started, destroying the main window first.
void StopVideo();
bool VideoStarted();
// The stop signals' handlers: installed by StartVideo, or earlier by the
// engine for the steps before it; a signal the process was started with
// ignored stays ignored. Restore gives back what was there (StopVideo does).
void TakeOverStopSignals();
void RestoreStopSignals();
// True once a stop signal has arrived (or the display connection broke)
// since StartVideo, even after WaitForEvent has turned it into the quit event:
// message boxes are no longer shown and start-up goes no further.
bool StopSignalReceived();
// True when running without a display: --headless, SDL_VIDEODRIVER=dummy,
// or (once video has started) SDL's offscreen fallback when no display exists.
bool VideoIsHeadless();
void SetHeadlessRequested(bool headless);

// Creates the main window, client size w x h, titled with the Shift-JIS
// title. False with `why` filled on failure.
bool OpenSdlWindow(std::string_view titleSjis, int width, int height, std::string* why);
void DestroyMainWindow();
bool MainWindowExists();
// The main window's client size in screen pixels; false without a window.
bool MainWindowSize(int* width, int* height);
// Whether the main window has the keyboard now.
bool MainWindowHasKeyboard();
void SetMainWindowTitle(std::string_view titleSjis);

// Takes the next event, waiting up to timeoutMs (0: do not wait). False when
// none arrived in time. Between StartVideo and StopVideo, SIGINT, SIGTERM,
// SIGHUP and a broken connection to the X server arrive here as a quit event
// (wParam 1), noticed by the next call.
bool WaitForEvent(Event* event, int timeoutMs);

// Posting, from any thread. False when video has not started, the message is
// out of range, or the queue is full.
bool PostPrivateMessage(std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam);
bool PostQuitMessage(int exitCode);
bool PostWakeEvent();
// How many text input events the event queue has handed out so far.
std::uint64_t TextInputEventsTaken();

}  // namespace orvik
