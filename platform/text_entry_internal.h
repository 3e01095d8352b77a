// Private to platform/: what the presenter calls of the text entry field
// (text_entry.cpp), beside the dialogs' glue.
#pragma once

#include <SDL.h>

namespace orvik {

// Draws the open field over what the renderer holds (before the dialogs, so
// a dialog lies over it); nothing when none is open.
void DrawTextEntry();
// The renderer changes (full screen, vertical sync) or goes (shutdown).
void DetachTextEntry();
void AttachTextEntry(SDL_Renderer* renderer);
void StopTextEntry();

}  // namespace orvik
