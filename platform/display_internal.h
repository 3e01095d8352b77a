// Private to platform/: what the presenter shares with the dialog glue.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace orvik {

// The renderer of the main window, or null before StartPresenter.
SDL_Renderer* PresenterRenderer();
// The picture size (the renderer's logical size).
void PresenterSize(int* width, int* height);

// The first frame of cursor `handle` as RGBA bytes (rows top down); false for
// the arrow (0) and for unknown handles.
bool CursorPicture(int handle, int* width, int* height, const std::uint8_t** rgba);

// Dialog glue (imgui_dialog.cpp), main thread.
void StartDialogs(SDL_Renderer* renderer, int width, int height);
void StopDialogs();
// The renderer changes under the dialogs (full screen, vertical sync): they
// let go of the old one and take up the new one, keeping an open dialog.
void DetachDialogs();
void AttachDialogs(SDL_Renderer* renderer);
// Draws the open dialog over what the renderer holds; false when none is open.
bool DrawDialogs();

}  // namespace orvik
