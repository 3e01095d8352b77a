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

}  // namespace orvik
