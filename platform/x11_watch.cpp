// The X11 side of the main window: its backdrop, and a lost connection.
//
// A lost X server (a closed remote session, a crashed server) must end the
// game in order. Xlib's default answer to a broken connection is exit(1) from
// inside whatever call noticed it, which runs the static destructors under
// the engine's running threads and aborts. Since Xlib 1.7 a display may have
// its own exit handler that returns instead: every later call on that display
// then fails quietly, and the main loop sees the stop at its next wait.
#include <SDL.h>
#include <SDL_syswm.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "platform/window_sdl.h"

namespace orvik {
namespace {

std::atomic<bool> g_reported{false};
// The handler is the whole process's; a message box's process forked from
// ours inherits it and must stay quiet about its own connection.
std::atomic<pid_t> g_engineProcess{0};

// Called first: says once what happened (Xlib's own handler would print its
// line and the exit handler below would still run).
int OnIoError(Display*) {
  if (getpid() == g_engineProcess.load() && !g_reported.exchange(true)) {
    std::fprintf(stderr, "orvik: the connection to the display is lost; the game ends\n");
  }
  return 0;
}

void OnIoErrorExit(Display*, void*) { NoteDisplayLost(); }

}  // namespace

void SetWindowBackdrop(SDL_Window* window, bool black) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  Display* display = info.info.x11.display;
  const Window xwindow = info.info.x11.window;
  if (black) {
    XSetWindowBackground(display, xwindow, BlackPixel(display, DefaultScreen(display)));
    XClearWindow(display, xwindow);
  } else {
    XSetWindowBackgroundPixmap(display, xwindow, None);
  }
  XFlush(display);
#else
  (void)window;
  (void)black;
#endif
}

void WatchDisplayConnection(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  g_reported.store(false);
  g_engineProcess.store(getpid());
  XSetIOErrorHandler(OnIoError);
  XSetIOErrorExitHandler(info.info.x11.display, OnIoErrorExit, nullptr);
#else
  (void)window;
#endif
}

}  // namespace orvik
