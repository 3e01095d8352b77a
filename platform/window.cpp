#include "platform/window.h"

#include <SDL.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/encoding.h"
#include "platform/gamepad.h"
#include "platform/keys.h"
#include "platform/window_sdl.h"

namespace orvik {
namespace {
// Text input events taken from the queue (automated play waits for its own).
std::atomic<std::uint64_t> g_textEventsTaken{0};
}  // namespace

namespace {

// user.code of the engine's SDL event; private messages use their own number.
constexpr Sint32 kCodeQuit = 1;
constexpr Sint32 kCodeWake = 2;

std::atomic<Uint32> g_engineEvent{0};
std::atomic<bool> g_started{false};
std::atomic<bool> g_headlessRequested{false};
// Main thread writes it; any thread may ask whether the window exists.
std::atomic<SDL_Window*> g_window{nullptr};
// The X server went away: nothing may wait for it any more.
std::atomic<bool> g_displayLost{false};

// SIGINT, SIGTERM and SIGHUP (the terminal or the session went away) end
// the game as a quit message would: nobody may be there to answer a close
// dialog. The handler only notes the signal (nothing else is safe in it);
// WaitForEvent turns the note into the quit event. SA_RESETHAND gives a
// second signal its default effect, so a shutdown that hangs can still be
// interrupted. A lost display connection is noted the same way.
std::atomic<int> g_stopSignal{0};
// Stays set once a stop came, for the boxes and start-up steps still to run.
std::atomic<bool> g_stopSeen{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_previous[std::size(kStopSignals)];
bool g_signalsInstalled = false;

void OnStopSignal(int signalNumber) {
  g_stopSignal.store(signalNumber);
  g_stopSeen.store(true);
}

void InstallOne(int signalNumber, struct sigaction* previous) {
  struct sigaction now {};
  sigaction(signalNumber, nullptr, &now);
  *previous = now;
  if (now.sa_handler == SIG_IGN) return;  // started with the signal ignored (nohup): keep it so
  struct sigaction ours {};
  ours.sa_handler = OnStopSignal;
  sigemptyset(&ours.sa_mask);
  ours.sa_flags = SA_RESETHAND | SA_RESTART;
  sigaction(signalNumber, &ours, nullptr);
}

}  // namespace

void TakeOverStopSignals() {
  if (g_signalsInstalled) return;
  g_stopSignal.store(0);
  g_stopSeen.store(false);
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i) InstallOne(kStopSignals[i], &g_previous[i]);
  g_signalsInstalled = true;
}

void RestoreStopSignals() {
  if (!g_signalsInstalled) return;
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i) sigaction(kStopSignals[i], &g_previous[i], nullptr);
  g_signalsInstalled = false;
  g_stopSignal.store(0);
  g_stopSeen.store(false);
}

namespace {

bool TakeStopSignal(Event* event) {
  if (g_stopSignal.exchange(0) == 0) return false;
  *event = Event{};
  event->kind = EventKind::kQuit;
  event->wParam = 1;
  return true;
}

bool Push(Sint32 code, std::intptr_t a, std::intptr_t b) {
  Uint32 type = g_engineEvent.load();
  if (!g_started.load() || type == 0) return false;
  SDL_Event e;
  SDL_zero(e);
  e.type = type;
  e.user.code = code;
  e.user.data1 = reinterpret_cast<void*>(a);
  e.user.data2 = reinterpret_cast<void*>(b);
  return SDL_PushEvent(&e) == 1;
}

void Modifiers(Event* out) {
  SDL_Keymod m = SDL_GetModState();
  out->alt = (m & KMOD_ALT) != 0;
  out->ctrl = (m & KMOD_CTRL) != 0;
  out->shift = (m & KMOD_SHIFT) != 0;
}

void Translate(const SDL_Event& e, Event* out) {
  *out = Event{};
  out->kind = EventKind::kOther;
  if (e.type == g_engineEvent.load() && e.type != 0) {
    if (e.user.code == kCodeQuit) {
      out->kind = EventKind::kQuit;
      out->wParam = reinterpret_cast<std::intptr_t>(e.user.data1);
    } else if (e.user.code == kCodeWake) {
      out->kind = EventKind::kWake;
    } else {
      out->kind = EventKind::kPrivate;
      out->message = static_cast<std::uint32_t>(e.user.code);
      out->wParam = reinterpret_cast<std::intptr_t>(e.user.data1);
      out->lParam = reinterpret_cast<std::intptr_t>(e.user.data2);
    }
    return;
  }
  if (TranslateGamepadEvent(e, out)) return;
  switch (e.type) {
    case SDL_QUIT:
      out->kind = EventKind::kCloseRequest;
      break;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: out->kind = EventKind::kCloseRequest; break;
        case SDL_WINDOWEVENT_EXPOSED: out->kind = EventKind::kExposed; break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: out->kind = EventKind::kFocusGained; break;
        case SDL_WINDOWEVENT_FOCUS_LOST: out->kind = EventKind::kFocusLost; break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          out->kind = EventKind::kResized;
          out->x = e.window.data1;
          out->y = e.window.data2;
          break;
        default: break;
      }
      break;
    case SDL_MOUSEMOTION:
      out->kind = EventKind::kMouseMove;
      out->x = e.motion.x;
      out->y = e.motion.y;
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      out->kind = e.type == SDL_MOUSEBUTTONDOWN ? EventKind::kMouseDown : EventKind::kMouseUp;
      out->button = e.button.button == SDL_BUTTON_LEFT ? 1 : e.button.button == SDL_BUTTON_MIDDLE ? 2
                  : e.button.button == SDL_BUTTON_RIGHT ? 3 : e.button.button;
      out->x = e.button.x;
      out->y = e.button.y;
      break;
    case SDL_MOUSEWHEEL:
      out->kind = EventKind::kMouseWheel;
      out->wheel = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      out->kind = e.type == SDL_KEYDOWN ? EventKind::kKeyDown : EventKind::kKeyUp;
      out->key = KeyCodeForScancode(e.key.keysym.scancode);
      out->repeat = e.key.repeat != 0;
      Modifiers(out);
      break;
    case SDL_TEXTINPUT:
      out->kind = EventKind::kTextInput;
      std::snprintf(out->text, sizeof out->text, "%s", e.text.text);
      g_textEventsTaken.fetch_add(1);
      break;
    case SDL_TEXTEDITING:
      out->kind = EventKind::kTextEditing;
      std::snprintf(out->text, sizeof out->text, "%s", e.edit.text);
      out->value = e.edit.start;
      break;
    default:
      break;
  }
}

}  // namespace

SDL_Window* MainSdlWindow() { return g_window.load(); }

std::uint64_t TextInputEventsTaken() { return g_textEventsTaken.load(); }
Uint32 EngineSdlEventType() { return g_engineEvent.load(); }

void SetHeadlessRequested(bool headless) { g_headlessRequested.store(headless); }

bool VideoIsHeadless() {
  if (g_headlessRequested.load()) return true;
  if (g_started.load()) {
    // SDL falls back to its offscreen driver when there is no display at all.
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0);
  }
  const char* env = std::getenv("SDL_VIDEODRIVER");
  return env && std::strcmp(env, "dummy") == 0;
}

namespace {

// $XDG_CACHE_HOME/orvik/compose (~/.cache/orvik/compose), made private to
// the player as the X library requires; empty when it cannot be had.
std::string ComposeCacheFolder() {
  std::string base;
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  if (xdg && xdg[0] == '/') {
    base = xdg;
  } else if (home && home[0] == '/') {
    base = std::string(home) + "/.cache";
  } else {
    return {};
  }
  const std::string engine = base + "/orvik";
  const std::string folder = engine + "/compose";
  mkdir(base.c_str(), 0700);
  mkdir(engine.c_str(), 0700);
  mkdir(folder.c_str(), 0700);
  struct stat st;
  // The library ignores a folder that others may write or that is not the
  // player's; so does the engine.
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
      (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return {};
  }
  return folder;
}

}  // namespace

void PrepareVideoEnvironment(bool headless) {
  if (headless) {
    SetHeadlessRequested(true);
    // Chosen before SDL reads the environment, so a display in the
    // environment cannot pull a headless run onto the screen. A sound driver
    // the player chose stays (the disk driver records the mix); otherwise
    // headless means no sound device.
    const char* video = std::getenv("SDL_VIDEODRIVER");
    if (!video || std::strcmp(video, "dummy") != 0) setenv("SDL_VIDEODRIVER", "dummy", 1);
    const char* audio = std::getenv("SDL_AUDIODRIVER");
    if (!audio || !*audio) setenv("SDL_AUDIODRIVER", "dummy", 1);
    return;
  }
  // Settled once: a second call may come with other threads running.
  static bool settled = false;
  if (settled) return;
  settled = true;
  if (geteuid() == 0 || std::getenv("XCOMPOSECACHE")) return;
  const std::string folder = ComposeCacheFolder();
  if (!folder.empty()) setenv("XCOMPOSECACHE", folder.c_str(), 0);
}

bool StartVideo(bool headless, std::string* why) {
  if (g_started.load()) return true;
  PrepareVideoEnvironment(headless);
  // The window procedure decides what a close means; SDL must not quit on its own.
  SDL_SetHint("SDL_QUIT_ON_LAST_WINDOW_CLOSE", "0");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // SDL would turn the stop signals into a close request (a dialog); the
  // engine handles them itself.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Nearest-neighbour scaling keeps pixel art crisp in full screen.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  // The software renderer's framebuffer must be the window system's own,
  // not one emulated through a GL renderer.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // All hints are set here, before anything else runs: sound starts on a
  // helper thread while the window is made, and SDL's hint list is not
  // safe to change while another thread reads it.
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    if (why) *why = SDL_GetError();
    return false;
  }
  Uint32 type = SDL_RegisterEvents(1);
  if (type == static_cast<Uint32>(-1)) {
    if (why) *why = "no SDL user event type left";
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return false;
  }
  g_engineEvent.store(type);
  g_started.store(true);
  TakeOverStopSignals();
  return true;
}

void StopVideo() {
  if (!g_started.load()) return;
  StopGamepads();
  DestroyMainWindow();
  RestoreStopSignals();
  g_started.store(false);
  // SDL's video shutdown destroys its windows, and destroying one waits for
  // the server to confirm that it is hidden: a server that is gone never
  // does. The process is about to end; the system frees what is left.
  if (g_displayLost.load()) return;
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

bool VideoStarted() { return g_started.load(); }

bool StopSignalReceived() { return g_stopSeen.load(); }

void NoteDisplayLost() {
  g_displayLost.store(true);
  g_stopSignal.store(SIGHUP);
  g_stopSeen.store(true);
}

bool DisplayConnectionLost() { return g_displayLost.load(); }

bool OpenSdlWindow(std::string_view titleSjis, int width, int height, std::string* why) {
  if (!g_started.load()) {
    if (why) *why = "video has not started";
    return false;
  }
  if (g_window.load()) return true;
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
    if (why) *why = "window size " + std::to_string(width) + " x " + std::to_string(height) + " is out of range";
    return false;
  }
  std::string title = SjisToUtf8(titleSjis);
  SDL_Window* window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                        height, SDL_WINDOW_SHOWN);
  if (!window) {
    if (why) *why = SDL_GetError();
    return false;
  }
  g_window.store(window);
  WatchDisplayConnection(window);
  SetWindowBackdrop(window, true);
  return true;
}

void DestroyMainWindow() {
  SDL_Window* window = g_window.exchange(nullptr);
  // (See StopVideo: a window of a lost server is only forgotten.)
  if (window && !g_displayLost.load()) SDL_DestroyWindow(window);
}

bool MainWindowExists() { return g_window.load() != nullptr; }

bool MainWindowSize(int* width, int* height) {
  SDL_Window* window = g_window.load();
  if (!window) return false;
  SDL_GetWindowSize(window, width, height);
  return true;
}

bool MainWindowHasKeyboard() {
  SDL_Window* window = g_window.load();
  return window && (SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

void SetMainWindowTitle(std::string_view titleSjis) {
  if (SDL_Window* window = g_window.load()) SDL_SetWindowTitle(window, SjisToUtf8(titleSjis).c_str());
}

bool WaitForEvent(Event* event, int timeoutMs) {
  if (!g_started.load()) return false;
  if (TakeStopSignal(event)) return true;
  SDL_Event e;
  int got = timeoutMs > 0 ? SDL_WaitEventTimeout(&e, timeoutMs) : SDL_PollEvent(&e);
  if (!got) return TakeStopSignal(event);
  Translate(e, event);
  return true;
}

bool PostPrivateMessage(std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam) {
  if (message < kFirstPrivateMessage || message > kLastPrivateMessage) return false;
  return Push(static_cast<Sint32>(message), wParam, lParam);
}

bool PostQuitMessage(int exitCode) { return Push(kCodeQuit, exitCode, 0); }

bool PostWakeEvent() { return Push(kCodeWake, 0, 0); }

}  // namespace orvik
