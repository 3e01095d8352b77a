// Presenting the game picture in the main window: a front buffer any thread
// copies into under its own lock, and the main thread, which alone talks to
// SDL's renderer, uploads it to a texture only when it changed. Also the
// window's full-screen state, the pointer (cursors, warping, capture), the
// clipboard and the one confirmation dialog drawn with Dear ImGui over the
// game.
//
// Main thread only unless marked "any thread".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/png.h"

namespace orvik {

// Creates the renderer and the streaming texture for a picture of
// width x height (the presentation size), scaled with its aspect kept when the
// window is larger (full screen). False with `why` filled on failure.
// `vsync` asks for the vertical-sync wait of every present.
bool StartPresenter(int width, int height, bool vsync, std::string* why);
// Releases the texture, the dialog and the renderer. Safe to call twice.
void StopPresenter();
bool PresenterStarted();
// Vertical sync on or off. The picture is presented through SDL's software
// renderer until vertical sync is first asked for, then through the
// accelerated one.
void SetPresenterVsync(bool on);
// Whether the accelerated renderer presents now (tests).
bool PresenterAccelerated();

// Any thread: copies a width x height rectangle of a bottom-up BGR picture
// (rows of srcWidth pixels, srcHeight rows, stride srcWidth * 3) from (sx, sy)
// to (x, y) of the front buffer, clipped to both. Rows that are already equal
// are left alone; when anything changed the main loop is woken to upload it.
// Returns true when the front buffer changed.
bool SubmitFrameRect(int x, int y, int width, int height, const std::uint8_t* bits, int srcWidth, int srcHeight,
                     int sx, int sy);
// Any thread: fills the front buffer with black.
void ClearFrontBuffer();
// Upload and present when the front buffer changed since the last upload (or
// `force`, e.g. after an expose). Returns true when it presented.
bool PresentFrontBuffer(bool force);
// Any thread: how many times the texture was uploaded (tests, benchmarks).
std::uint64_t FrontBufferUploads();
// Any thread: a number that grows with every change of the front buffer,
// and the number of the picture the window shows now.
std::uint64_t FrontBufferGeneration();
std::uint64_t PresentedGeneration();
// Any thread: a copy of the front buffer as it stands.
bool ReadFrontBuffer(BgrImage* image);
// What the renderer shows (read back from the window), for tests.
bool ReadPresentedPixels(BgrImage* image);

// The movie overlay: a planar YUV 4:2:0 picture drawn over the whole game
// picture (scaled to it), above the game and below the dialogs. It belongs
// to the presenter, so it stays through full-screen switches and renderer
// changes. Any thread.
// Makes room for pictures of width x height (both even); false for other
// sizes. The overlay starts hidden and black.
bool OpenMovieOverlay(int width, int height);
void CloseMovieOverlay();
bool MovieOverlayOpen();
// Shows or hides it; a hidden overlay keeps its picture.
void ShowMovieOverlay(bool shown);
bool MovieOverlayShown();
// Fills it with black.
void ClearMovieOverlay();
// One picture of the open size: the Y plane, then U and V at half width and
// height, each with its row pitch.
void SubmitMovieOverlayFrame(const std::uint8_t* const planes[3], const int pitches[3]);
// Whether the renderer can show such a picture (a test texture is made and
// freed on the main thread).
bool MovieOverlaySupported();

// Full screen (desktop resolution, the picture scaled with its aspect kept)
// or window mode. False with `why` when SDL refused the change.
bool SetWindowFullScreen(bool on, std::string* why);
bool WindowIsFullScreen();
// Sizes the window's client area and centres it on the desktop.
void SizeAndCentreWindow(int width, int height);
// The desktop of the window's display; false when unknown.
bool DesktopSize(int* width, int* height, int* bitsPerPixel);
// The largest whole number k (1 at least, `maxScale` at most when above 0)
// for which a window of k * width by k * height fits the part of the
// desktop that panels and docks leave free. 1 when that is unknown.
int WholeScaleThatFits(int width, int height, int maxScale);
// Nearest-neighbour (false, the default) or smooth scaling of the picture
// wherever the window is larger than the game (window multiples, full screen).
void SetSmoothScaling(bool smooth);
void RaiseMainWindow();
// Text input (the input method) on or off for the main window.
void EnableTextInput(bool on);

// Cursors: loads a .cur (or .ico) file, its largest picture, or an .ani file
// (animated cursor, its frames and their rates) and returns a handle above
// 0, or 0 with `why` filled. Handle 0 always means the standard arrow.
// Frames are at most 256 x 256 pixels; a cursor file of more than
// kMaxCursorFileBytes is refused unread.
inline constexpr std::uint64_t kMaxCursorFileBytes = 16u << 20;
int LoadCursorFile(const std::string& path, std::string* why);
// The same from the bytes of such a file.
int LoadCursorImage(const std::vector<std::uint8_t>& file, std::string* why);
void SetActiveCursor(int handle);
// Shows or hides the pointer over the window. True when it took effect.
bool ShowPointer(bool show);
// Main thread: animated cursors step their frames (called by the loop).
void AnimateCursor(std::uint32_t now);
void FreeCursors();
void WarpPointer(int x, int y);
void CaptureMouse(bool on);
bool SetClipboardUtf8(const std::string& text);
// Opens an http:// or https:// address with the desktop's web browser.
// Without a display nothing is started: the address goes to standard error.
// False with `why` filled for any other address or when the desktop could
// not open it.
bool OpenWebPage(const std::string& url, std::string* why);

// The one dialog (a Dear ImGui modal drawn over the game): a caption, a text
// and a row of buttons (a column when there are more than two). `answer` is
// called on the main thread with the index of the button chosen; Enter
// chooses button 0, Esc `cancelIndex`. False, and nothing opened, while a
// dialog is open or without buttons. Without a renderer the answer is
// `cancelIndex` at once.
bool OpenChoiceDialog(std::string_view captionSjis, std::string_view textSjis,
                      const std::vector<std::string>& buttonsSjis, int cancelIndex,
                      std::function<void(int index)> answer);
// The confirmation dialog: "OK" (true) and cancel; an empty cancel text makes
// a notice with the OK button alone. Opening it while a dialog is open
// changes nothing.
void OpenConfirmDialog(std::string_view captionSjis, std::string_view textSjis, std::string_view okSjis,
                       std::string_view cancelSjis, std::function<void(bool ok)> answer);
bool ConfirmDialogOpen();
// Pointer input while the dialog is open, in picture coordinates; true when
// the dialog consumed it. button 1 left.
bool ConfirmDialogPointer(int x, int y, int button, bool down);
// Keys while the dialog is open (Enter OK, Esc cancel); true when consumed.
bool ConfirmDialogKey(int key);
// The rectangle of a dialog button (ok true: "OK") after it has been drawn,
// in picture coordinates; false while the dialog is closed.
bool ConfirmDialogButtonRect(bool ok, int* x, int* y, int* width, int* height);
// The same for any button of the open dialog, and the buttons' captions
// (UTF-8; empty while no dialog is open), so automated play can answer.
bool DialogButtonRect(int index, int* x, int* y, int* width, int* height);
std::vector<std::string> DialogButtonLabels();

}  // namespace orvik
