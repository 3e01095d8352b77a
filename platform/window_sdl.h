// Private to platform/: the SDL objects behind platform/window.h, for the
// other platform files that draw into the main window.
#pragma once

#include <SDL.h>

namespace orvik {

// The main window, or null when it does not exist. Main thread only.
SDL_Window* MainSdlWindow();
// The SDL event type that carries the engine's own events (private messages,
// quit, wake); 0 before StartVideo.
Uint32 EngineSdlEventType();

struct Event;
// Turns a game controller event into the engine's (gamepad.cpp); false for
// any other event, or one of a controller that is not open.
bool TranslateGamepadEvent(const SDL_Event& e, Event* out);

// On X11: a broken connection to the X server no longer ends the process
// (Xlib's default) but is noted as a stop, so that the game ends through its
// shutdown. Called once the main window exists.
void WatchDisplayConnection(SDL_Window* window);
// On X11: while `black`, the server paints the window black wherever it has
// no picture of ours (from its creation until the game's first picture);
// afterwards exposed parts keep what was there until the picture is drawn
// again, which does not flash. Elsewhere nothing.
void SetWindowBackdrop(SDL_Window* window, bool black);
// The stop note of a lost display (x11_watch.cpp calls it). Once lost, the
// window, the renderer and SDL's video are left as they are at shutdown:
// taking them down would wait for answers from a server that is gone.
void NoteDisplayLost();
bool DisplayConnectionLost();

}  // namespace orvik
