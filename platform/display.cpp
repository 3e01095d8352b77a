#include "platform/display.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/display_internal.h"
#include "platform/dialog_window.h"
#include "platform/text_entry.h"
#include "platform/text_entry_internal.h"
#include "platform/files.h"
#include "platform/icon_file.h"
#include "platform/main_thread.h"
#include "platform/memory.h"
#include "platform/window.h"
#include "platform/window_sdl.h"

namespace orvik {
namespace {

// The private message that tells the main thread a new picture waits. It is
// the window's "no-op" message, so nothing else ever acts on it.
constexpr std::uint32_t kFrameReadyMessage = 1029;

SDL_Renderer* g_renderer = nullptr;
SDL_Texture* g_texture = nullptr;
int g_width = 0, g_height = 0;
bool g_acceleratedFailed = false;
bool g_smoothScaling = false;

// The front buffer: top-down BGR rows of g_width pixels.
std::mutex g_frontMutex;
std::vector<std::uint8_t> g_front;
std::atomic<bool> g_dirty{false};
std::atomic<std::uint64_t> g_uploads{0};
// Every change of the front buffer gets the next number; the main thread
// notes the number of the picture it put on the screen last.
std::uint64_t g_generation = 0;  // under g_frontMutex
std::atomic<std::uint64_t> g_generationNow{0};
// Whether the game has drawn a picture since the presenter started. Until it
// has, the window keeps the black backdrop it was made with (main thread).
std::atomic<bool> g_gamePicture{false};
bool g_backdropShown = false;
std::atomic<std::uint64_t> g_presentedGeneration{0};

// The movie overlay: the latest picture on the CPU side, under its own lock;
// the main thread uploads it to its texture when it changed.
struct Overlay {
  bool open = false, shown = false;
  int width = 0, height = 0;
  std::vector<std::uint8_t> planes[3];  // Y, U, V, rows without padding
};
std::mutex g_overlayMutex;
Overlay g_overlay;
std::atomic<bool> g_overlayDirty{false};
SDL_Texture* g_overlayTexture = nullptr;  // main thread

bool OverlayShown() {
  std::lock_guard lock(g_overlayMutex);
  return g_overlay.open && g_overlay.shown;
}
int g_overlayTextureWidth = 0, g_overlayTextureHeight = 0;

// Cursors: handle n is g_cursors[n - 1].
struct CursorFrames {
  std::vector<SDL_Cursor*> frames;
  std::vector<std::uint32_t> durations;  // ms per frame
  // The first frame's picture (RGBA bytes), for the configuration window's preview.
  std::vector<std::uint8_t> picture;
  int pictureWidth = 0, pictureHeight = 0;
};

// The RGBA bytes of a cursor image's surface.
void KeepPicture(SDL_Surface* surface, CursorFrames* out) {
  if (!out || !out->picture.empty()) return;
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ABGR8888, 0);
  if (!rgba) return;
  out->pictureWidth = rgba->w;
  out->pictureHeight = rgba->h;
  out->picture.resize(static_cast<std::size_t>(rgba->w) * rgba->h * 4);
  for (int y = 0; y < rgba->h; ++y) {
    std::memcpy(&out->picture[static_cast<std::size_t>(y) * rgba->w * 4],
                static_cast<const std::uint8_t*>(rgba->pixels) + static_cast<std::size_t>(y) * rgba->pitch,
                static_cast<std::size_t>(rgba->w) * 4);
  }
  SDL_FreeSurface(rgba);
}
std::vector<CursorFrames> g_cursors;
int g_activeCursor = 0;
std::size_t g_cursorFrame = 0;
std::uint32_t g_cursorFrameStart = 0;

}  // namespace

SDL_Renderer* PresenterRenderer() { return g_renderer; }
void PresenterSize(int* width, int* height) {
  *width = g_width;
  *height = g_height;
}

namespace {

// How the picture reaches the window. SDL's software renderer copies the
// picture straight into the window's framebuffer, scaling it in full screen:
// it is ready in a few milliseconds, where a GPU renderer can take a tenth
// of a second to start (and the window must be made again for it), and it
// costs less per frame than a GL driver that renders in software. Vertical
// sync needs the accelerated renderer; once made it stays, with or without
// the wait.
enum class RendererKind { kNone, kSoftware, kAccelerated };
RendererKind g_kind = RendererKind::kNone;
bool g_vsync = false;

RendererKind WantedKind() {
  return g_vsync || g_kind == RendererKind::kAccelerated ? RendererKind::kAccelerated : RendererKind::kSoftware;
}

// The window's framebuffer of a new software renderer is shared memory that
// nobody has touched, and so is the picture's texture: the first present
// took each of their pages from the system one fault at a time (about 5 ms
// for a 1280 x 960 window, as long as the rest of the window step). A helper
// has them supplied while the start goes on.
void PrepareRendererPages() {
  std::vector<MemoryBlock> blocks;
  SDL_Surface* surface = SDL_GetWindowSurface(MainSdlWindow());
  if (surface && surface->pixels && surface->pitch > 0 && surface->h > 0) {
    blocks.push_back({surface->pixels, static_cast<std::size_t>(surface->pitch) * static_cast<std::size_t>(surface->h)});
  }
  void* texturePixels = nullptr;
  int texturePitch = 0;
  if (SDL_LockTexture(g_texture, nullptr, &texturePixels, &texturePitch) == 0) {
    if (texturePitch > 0) blocks.push_back({texturePixels, static_cast<std::size_t>(texturePitch) * static_cast<std::size_t>(g_height)});
    SDL_UnlockTexture(g_texture);
  }
  SupplyPagesAhead(std::move(blocks));
}

void DestroyRenderer() {
  // A renderer of a lost display is only forgotten (platform/window_sdl.h).
  const bool lost = DisplayConnectionLost();
  if (g_overlayTexture && !lost) SDL_DestroyTexture(g_overlayTexture);
  g_overlayTexture = nullptr;
  if (g_texture && !lost) SDL_DestroyTexture(g_texture);
  g_texture = nullptr;
  if (g_renderer && !lost) SDL_DestroyRenderer(g_renderer);
  g_renderer = nullptr;
  g_kind = RendererKind::kNone;
}

// Creates the renderer of that kind (falling back to software) with the
// streaming texture for the picture.
bool CreateRenderer(RendererKind kind, std::string* why) {
  SDL_Window* window = MainSdlWindow();
  // The hints these renderers need are set once by StartVideo.
  if (kind == RendererKind::kAccelerated) {
    g_renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | (g_vsync ? SDL_RENDERER_PRESENTVSYNC : 0));
  }
  if (!g_renderer) {
    kind = RendererKind::kSoftware;
    g_renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  }
  if (!g_renderer) {
    if (why) *why = SDL_GetError();
    return false;
  }
  SDL_RenderSetLogicalSize(g_renderer, g_width, g_height);
  g_texture = SDL_CreateTexture(g_renderer, SDL_PIXELFORMAT_BGR24, SDL_TEXTUREACCESS_STREAMING, g_width, g_height);
  if (!g_texture) {
    if (why) *why = SDL_GetError();
    DestroyRenderer();
    return false;
  }
  SDL_SetTextureScaleMode(g_texture, g_smoothScaling ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  g_kind = kind;
  // (A GL renderer has no framebuffer of ours, and asking for one would make it.)
  if (kind == RendererKind::kSoftware) PrepareRendererPages();
  return true;
}

// After a change of the vertical-sync setting: the renderer that suits it
// takes over, with the picture and an open dialog.
void FollowVsyncSetting() {
  if (g_kind == RendererKind::kNone) return;
  const RendererKind wanted = WantedKind();
  if (wanted == g_kind) {
    if (g_kind == RendererKind::kAccelerated) SDL_RenderSetVSync(g_renderer, g_vsync ? 1 : 0);
    return;
  }
  // A failed accelerated start leaves software; do not try again each time.
  if (wanted == RendererKind::kAccelerated && g_kind == RendererKind::kSoftware && g_acceleratedFailed) return;
  const RendererKind before = g_kind;
  DetachDialogs();
  DetachTextEntry();
  DestroyRenderer();
  std::string why;
  if (!CreateRenderer(wanted, &why)) {
    CreateRenderer(before, &why);
  }
  if (wanted == RendererKind::kAccelerated && g_kind != RendererKind::kAccelerated) g_acceleratedFailed = true;
  if (g_renderer) AttachDialogs(g_renderer);
  if (g_renderer) AttachTextEntry(g_renderer);
  g_dirty.store(true);
}

}  // namespace

bool StartPresenter(int width, int height, bool vsync, std::string* why) {
  if (g_renderer) return true;
  if (!MainSdlWindow()) {
    if (why) *why = "no main window";
    return false;
  }
  if (width <= 0 || height <= 0) {
    if (why) *why = "empty picture size";
    return false;
  }
  g_width = width;
  g_height = height;
  g_vsync = vsync;
  g_acceleratedFailed = false;
  g_gamePicture.store(false);
  g_backdropShown = true;
  if (!CreateRenderer(WantedKind(), why)) {
    g_width = g_height = 0;
    return false;
  }
  {
    std::lock_guard lock(g_frontMutex);
    g_front.assign(static_cast<std::size_t>(width) * height * 3, 0);
  }
  g_dirty.store(true);
  StartDialogs(g_renderer, width, height);
  PresentFrontBuffer(true);
  return true;
}

void StopPresenter() {
  StopTextEntry();
  StopDialogs();
  FreeCursors();
  DestroyRenderer();
  std::lock_guard lock(g_frontMutex);
  g_front.clear();
  g_width = g_height = 0;
}

bool PresenterStarted() { return g_renderer != nullptr; }

bool PresenterAccelerated() { return g_kind == RendererKind::kAccelerated; }

void SetPresenterVsync(bool on) {
  g_vsync = on;
  FollowVsyncSetting();
  PresentFrontBuffer(true);
}

bool SubmitFrameRect(int x, int y, int width, int height, const std::uint8_t* bits, int srcWidth, int srcHeight,
                     int sx, int sy) {
  if (!bits || width <= 0 || height <= 0 || srcWidth <= 0 || srcHeight <= 0) return false;
  bool changed = false;
  {
    std::lock_guard lock(g_frontMutex);
    if (g_front.empty()) return false;
    // Clip the source, then the destination.
    if (sx < 0) { x -= sx; width += sx; sx = 0; }
    if (sy < 0) { y -= sy; height += sy; sy = 0; }
    if (x < 0) { sx -= x; width += x; x = 0; }
    if (y < 0) { sy -= y; height += y; y = 0; }
    width = std::min({width, srcWidth - sx, g_width - x});
    height = std::min({height, srcHeight - sy, g_height - y});
    if (width <= 0 || height <= 0) return false;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    for (int j = 0; j < height; ++j) {
      const std::uint8_t* s = bits + (static_cast<std::size_t>(srcHeight - 1 - (sy + j)) * srcWidth + sx) * 3;
      std::uint8_t* d = g_front.data() + (static_cast<std::size_t>(y + j) * g_width + x) * 3;
      if (std::memcmp(d, s, rowBytes) != 0) {
        std::memcpy(d, s, rowBytes);
        changed = true;
      }
    }
    if (changed) {
      g_generationNow.store(++g_generation);
      g_gamePicture.store(true);
    }
  }
  if (changed && !g_dirty.exchange(true)) PostPrivateMessage(kFrameReadyMessage, 0, 0);
  return changed;
}

void ClearFrontBuffer() {
  {
    std::lock_guard lock(g_frontMutex);
    std::fill(g_front.begin(), g_front.end(), 0);
    g_generationNow.store(++g_generation);
  }
  if (!g_dirty.exchange(true)) PostPrivateMessage(kFrameReadyMessage, 0, 0);
}

namespace {

// Main thread: the overlay's texture follows its picture (made again after
// the renderer changed), and is drawn over the game picture while shown.
void DrawMovieOverlay() {
  std::lock_guard lock(g_overlayMutex);
  const Overlay& o = g_overlay;
  if (!o.open || !o.shown) return;
  if (g_overlayTexture && (g_overlayTextureWidth != o.width || g_overlayTextureHeight != o.height)) {
    SDL_DestroyTexture(g_overlayTexture);
    g_overlayTexture = nullptr;
  }
  bool upload = g_overlayDirty.exchange(false);
  if (!g_overlayTexture) {
    g_overlayTexture = SDL_CreateTexture(g_renderer, SDL_PIXELFORMAT_IYUV, SDL_TEXTUREACCESS_STREAMING, o.width, o.height);
    if (!g_overlayTexture) return;
    g_overlayTextureWidth = o.width;
    g_overlayTextureHeight = o.height;
    upload = true;
  }
  if (upload)
    SDL_UpdateYUVTexture(g_overlayTexture, nullptr, o.planes[0].data(), o.width, o.planes[1].data(), o.width / 2,
                         o.planes[2].data(), o.width / 2);
  SDL_RenderCopy(g_renderer, g_overlayTexture, nullptr, nullptr);
}

}  // namespace

bool PresentFrontBuffer(bool force) {
  if (!g_renderer || !g_texture || DisplayConnectionLost()) return false;
  if (!g_gamePicture.load() && !OverlayShown() && !AnyDialogWindowOpen() && !TextEntryOpen()) {
    // Nothing but the cleared picture: the black backdrop shows the same,
    // and presenting it cost as much as the first scene's picture (the
    // first present fills the server's side of the shared framebuffer).
    g_dirty.store(false);
    if (!g_gamePicture.load()) return false;
    g_dirty.store(true);  // a picture that came meanwhile is shown now
  }
  const bool dirty = g_dirty.exchange(false);
  const bool overlayChanged = g_overlayDirty.load();
  if (!dirty && !force && !overlayChanged) return false;
  std::uint64_t shown = 0;
  if (dirty) {
    std::lock_guard lock(g_frontMutex);
    SDL_UpdateTexture(g_texture, nullptr, g_front.data(), g_width * 3);
    shown = g_generation;
    g_uploads.fetch_add(1);
  }
  SDL_SetRenderDrawColor(g_renderer, 0, 0, 0, 255);
  SDL_RenderClear(g_renderer);
  SDL_RenderCopy(g_renderer, g_texture, nullptr, nullptr);
  DrawMovieOverlay();
  DrawTextEntry();
  DrawDialogs();
  SDL_RenderPresent(g_renderer);
  if (dirty) g_presentedGeneration.store(shown);
  if (g_backdropShown) {
    g_backdropShown = false;
    SetWindowBackdrop(MainSdlWindow(), false);
  }
  return true;
}

std::uint64_t FrontBufferUploads() { return g_uploads.load(); }
std::uint64_t FrontBufferGeneration() { return g_generationNow.load(); }
std::uint64_t PresentedGeneration() { return g_presentedGeneration.load(); }

bool ReadFrontBuffer(BgrImage* image) {
  std::lock_guard lock(g_frontMutex);
  if (g_front.empty()) return false;
  image->width = g_width;
  image->height = g_height;
  image->pixels = g_front;
  return true;
}

bool ReadPresentedPixels(BgrImage* image) {
  if (!g_renderer || !g_texture) return false;
  // Read back a fresh drawing (before its present, as SDL requires).
  {
    std::lock_guard lock(g_frontMutex);
    SDL_UpdateTexture(g_texture, nullptr, g_front.data(), g_width * 3);
  }
  SDL_RenderClear(g_renderer);
  SDL_RenderCopy(g_renderer, g_texture, nullptr, nullptr);
  g_overlayDirty.store(true);  // drawn whole: the readback must not miss a picture
  DrawMovieOverlay();
  DrawTextEntry();
  DrawDialogs();
  int ow = 0, oh = 0;
  SDL_GetRendererOutputSize(g_renderer, &ow, &oh);
  SDL_Rect viewport;
  SDL_RenderGetViewport(g_renderer, &viewport);
  float scaleX = 1, scaleY = 1;
  SDL_RenderGetScale(g_renderer, &scaleX, &scaleY);
  SDL_Rect area{static_cast<int>(viewport.x * scaleX), static_cast<int>(viewport.y * scaleY),
                static_cast<int>(g_width * scaleX), static_cast<int>(g_height * scaleY)};
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(area.w) * area.h * 3);
  // Read in output pixels: drop the logical scale for the call.
  SDL_RenderSetLogicalSize(g_renderer, 0, 0);
  SDL_RenderSetScale(g_renderer, 1, 1);
  const int rc = SDL_RenderReadPixels(g_renderer, &area, SDL_PIXELFORMAT_BGR24, pixels.data(), area.w * 3);
  SDL_RenderSetLogicalSize(g_renderer, g_width, g_height);
  SDL_RenderPresent(g_renderer);
  if (rc != 0) return false;
  image->width = area.w;
  image->height = area.h;
  image->pixels = std::move(pixels);
  return true;
}

// --- The movie overlay --------------------------------------------------------------

namespace {

// Wakes the main thread for a changed overlay, once until it has drawn.
void OverlayChanged() {
  if (!g_overlayDirty.exchange(true)) PostPrivateMessage(kFrameReadyMessage, 0, 0);
}

void FillBlack(Overlay& o) {
  // Black in video range: luma 16, chroma 128.
  std::fill(o.planes[0].begin(), o.planes[0].end(), 16);
  std::fill(o.planes[1].begin(), o.planes[1].end(), 128);
  std::fill(o.planes[2].begin(), o.planes[2].end(), 128);
}

}  // namespace

bool OpenMovieOverlay(int width, int height) {
  if (width < 2 || height < 2 || width % 2 != 0 || height % 2 != 0) return false;
  {
    std::lock_guard lock(g_overlayMutex);
    Overlay& o = g_overlay;
    o.open = true;
    o.shown = false;
    o.width = width;
    o.height = height;
    o.planes[0].assign(static_cast<std::size_t>(width) * height, 16);
    o.planes[1].assign(static_cast<std::size_t>(width / 2) * (height / 2), 128);
    o.planes[2].assign(o.planes[1].size(), 128);
  }
  OverlayChanged();
  return true;
}

void CloseMovieOverlay() {
  {
    std::lock_guard lock(g_overlayMutex);
    g_overlay = Overlay{};
  }
  OverlayChanged();
}

bool MovieOverlayOpen() {
  std::lock_guard lock(g_overlayMutex);
  return g_overlay.open;
}

void ShowMovieOverlay(bool shown) {
  {
    std::lock_guard lock(g_overlayMutex);
    if (!g_overlay.open || g_overlay.shown == shown) return;
    g_overlay.shown = shown;
  }
  g_dirty.store(true);  // the game picture shows again where the overlay was
  OverlayChanged();
}

bool MovieOverlayShown() {
  std::lock_guard lock(g_overlayMutex);
  return g_overlay.open && g_overlay.shown;
}

void ClearMovieOverlay() {
  {
    std::lock_guard lock(g_overlayMutex);
    if (!g_overlay.open) return;
    FillBlack(g_overlay);
  }
  OverlayChanged();
}

void SubmitMovieOverlayFrame(const std::uint8_t* const planes[3], const int pitches[3]) {
  {
    std::lock_guard lock(g_overlayMutex);
    Overlay& o = g_overlay;
    if (!o.open) return;
    for (int i = 0; i < 3; ++i) {
      const int w = i == 0 ? o.width : o.width / 2, h = i == 0 ? o.height : o.height / 2;
      if (!planes[i] || pitches[i] < w) return;
      for (int y = 0; y < h; ++y)
        std::memcpy(o.planes[i].data() + static_cast<std::size_t>(y) * w,
                    planes[i] + static_cast<std::size_t>(y) * pitches[i], static_cast<std::size_t>(w));
    }
  }
  OverlayChanged();
}

bool MovieOverlaySupported() {
  bool supported = false;
  const auto probe = [&supported] {
    if (!g_renderer) return;
    SDL_Texture* t = SDL_CreateTexture(g_renderer, SDL_PIXELFORMAT_IYUV, SDL_TEXTUREACCESS_STREAMING, 16, 16);
    supported = t != nullptr;
    if (t) SDL_DestroyTexture(t);
  };
  if (!RunOnMainThread(probe)) return false;
  return supported;
}

// --- The window -----------------------------------------------------------------

bool SetWindowFullScreen(bool on, std::string* why) {
  SDL_Window* window = MainSdlWindow();
  if (!window) {
    if (why) *why = "no main window";
    return false;
  }
  if (SDL_SetWindowFullscreen(window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
    if (why) *why = SDL_GetError();
    return false;
  }
  if (g_renderer) {
    SDL_RenderSetLogicalSize(g_renderer, g_width, g_height);
    g_dirty.store(true);
    PresentFrontBuffer(true);
  }
  return true;
}

bool WindowIsFullScreen() {
  SDL_Window* window = MainSdlWindow();
  return window && (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
}

void SizeAndCentreWindow(int width, int height) {
  SDL_Window* window = MainSdlWindow();
  if (!window) return;
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  // A window already of that size was created centred; asking again would
  // make SDL wait for the X server to confirm a change that does not happen.
  if (w == width && h == height) return;
  SDL_SetWindowSize(window, width, height);
  SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

bool DesktopSize(int* width, int* height, int* bitsPerPixel) {
  SDL_Window* window = MainSdlWindow();
  const int index = window ? SDL_GetWindowDisplayIndex(window) : 0;
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(index < 0 ? 0 : index, &mode) != 0) return false;
  *width = mode.w;
  *height = mode.h;
  *bitsPerPixel = static_cast<int>(SDL_BITSPERPIXEL(mode.format));
  return true;
}

int WholeScaleThatFits(int width, int height, int maxScale) {
  if (width <= 0 || height <= 0) return 1;
  SDL_Window* window = MainSdlWindow();
  const int index = window ? SDL_GetWindowDisplayIndex(window) : 0;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(index < 0 ? 0 : index, &usable) != 0 || usable.w <= 0 || usable.h <= 0) return 1;
  int scale = std::max(1, std::min(usable.w / width, usable.h / height));
  if (maxScale > 0) scale = std::min(scale, maxScale);
  return scale;
}

void SetSmoothScaling(bool smooth) {
  g_smoothScaling = smooth;
  if (g_texture) {
    SDL_SetTextureScaleMode(g_texture, smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    g_dirty.store(true);
  }
}

void RaiseMainWindow() {
  if (SDL_Window* window = MainSdlWindow()) SDL_RaiseWindow(window);
}

void EnableTextInput(bool on) {
  if (on) SDL_StartTextInput(); else SDL_StopTextInput();
}

// --- Cursors ----------------------------------------------------------------------

namespace {

std::uint32_t Le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// One cursor from a .cur (or .ico) file image: its largest picture, with
// that picture's hot spot.
SDL_Cursor* CursorFromImage(const std::uint8_t* data, std::size_t size, std::string* why, bool* headlessFrame,
                            CursorFrames* keep) {
  *headlessFrame = false;
  IconPicture picture;
  if (!ReadIconFile(data, size, &picture, why)) return nullptr;
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(picture.pixels.data(), picture.width, picture.height, 32,
                                                            picture.width * 4, SDL_PIXELFORMAT_BGRA32);
  if (!surface) {
    *why = SDL_GetError();
    return nullptr;
  }
  KeepPicture(surface, keep);
  SDL_Cursor* cursor = SDL_CreateColorCursor(surface, picture.hotX, picture.hotY);
  SDL_FreeSurface(surface);
  if (!cursor && VideoIsHeadless()) {
    // Without a display there is no pointer to dress: a good file still
    // counts as loaded, shown as nothing.
    *headlessFrame = true;
    return nullptr;
  }
  if (!cursor) *why = SDL_GetError();
  return cursor;
}

// An animated cursor: RIFF "ACON" with an "anih" header, the frames as
// "icon" chunks of a LIST "fram", and optional "rate" and "seq " chunks.
bool AnimatedCursor(const std::vector<std::uint8_t>& file, CursorFrames* out, std::string* why) {
  const std::uint8_t* d = file.data();
  const std::size_t n = file.size();
  if (n < 12 || std::memcmp(d, "RIFF", 4) != 0 || std::memcmp(d + 8, "ACON", 4) != 0) {
    *why = "not an animated cursor";
    return false;
  }
  std::uint32_t steps = 0, defaultRate = 6;  // jiffies of 1/60 s
  std::vector<SDL_Cursor*> icons;
  std::vector<std::uint32_t> rates, sequence;
  // Lists nest only a level or two in real files; a deeper nest is refused
  // before it can exhaust the stack.
  constexpr int kMaxListDepth = 8;
  auto walk = [&](std::size_t begin, std::size_t end, int depth, auto& self) -> bool {
    if (depth > kMaxListDepth) {
      *why = "lists nest too deep";
      return false;
    }
    std::size_t at = begin;
    while (at + 8 <= end) {
      const std::uint8_t* chunk = d + at;
      const std::uint32_t size = Le32(chunk + 4);
      if (size > end - at - 8) {
        *why = "a chunk runs past the end of the file";
        return false;
      }
      const std::uint8_t* body = chunk + 8;
      if (std::memcmp(chunk, "anih", 4) == 0 && size >= 36) {
        steps = Le32(body + 8);
        defaultRate = Le32(body + 28);
      } else if (std::memcmp(chunk, "LIST", 4) == 0 && size >= 4) {
        if (!self(at + 12, at + 8 + size, depth + 1, self)) return false;
      } else if (std::memcmp(chunk, "icon", 4) == 0) {
        bool headless = false;
        SDL_Cursor* c = CursorFromImage(body, size, why, &headless, out);
        if (!c && !headless) return false;
        icons.push_back(c);
      } else if (std::memcmp(chunk, "rate", 4) == 0) {
        for (std::uint32_t i = 0; i + 4 <= size; i += 4) rates.push_back(Le32(body + i));
      } else if (std::memcmp(chunk, "seq ", 4) == 0) {
        for (std::uint32_t i = 0; i + 4 <= size; i += 4) sequence.push_back(Le32(body + i));
      }
      at += 8 + size + (size & 1);
    }
    return true;
  };
  const std::size_t riffEnd = std::min<std::size_t>(n, 8 + static_cast<std::size_t>(Le32(d + 4)));
  const bool ok = walk(12, riffEnd, 0, walk);
  if (!ok || icons.empty()) {
    for (SDL_Cursor* c : icons) {
      if (c) SDL_FreeCursor(c);
    }
    if (ok) *why = "the animated cursor holds no frames";
    return false;
  }
  if (sequence.empty()) {
    for (std::uint32_t i = 0; i < icons.size(); ++i) sequence.push_back(i);
  }
  if (steps == 0 || steps > sequence.size()) steps = static_cast<std::uint32_t>(sequence.size());
  // Frames are kept in display order; a sequence may show an icon twice.
  std::vector<bool> used(icons.size(), false);
  for (std::uint32_t s = 0; s < steps; ++s) {
    const std::uint32_t icon = sequence[s] < icons.size() ? sequence[s] : 0;
    out->frames.push_back(icons[icon]);
    used[icon] = true;
    // Rates are in 1/60 s; anything beyond a minute a frame is taken as a minute.
    const std::uint32_t rate = std::clamp<std::uint32_t>(s < rates.size() ? rates[s] : defaultRate, 1, 3600);
    out->durations.push_back(rate * 1000 / 60);
  }
  for (std::size_t i = 0; i < icons.size(); ++i) {
    if (!used[i] && icons[i]) SDL_FreeCursor(icons[i]);
  }
  return true;
}

}  // namespace

int LoadCursorFile(const std::string& path, std::string* why) {
  std::vector<std::uint8_t> file;
  if (FileSize(path) > static_cast<std::int64_t>(kMaxCursorFileBytes)) {
    if (why) *why = "the file is larger than any cursor";
    return 0;
  }
  if (!ReadWholeFile(path, &file, kMaxCursorFileBytes)) {
    if (why) *why = "the file cannot be read";
    return 0;
  }
  return LoadCursorImage(file, why);
}

int LoadCursorImage(const std::vector<std::uint8_t>& file, std::string* why) {
  std::string reason;
  CursorFrames frames;
  if (file.size() >= 4 && std::memcmp(file.data(), "RIFF", 4) == 0) {
    if (!AnimatedCursor(file, &frames, &reason)) {
      if (why) *why = reason;
      return 0;
    }
  } else {
    bool headless = false;
    SDL_Cursor* c = CursorFromImage(file.data(), file.size(), &reason, &headless, &frames);
    if (!c && !headless) {
      if (why) *why = reason;
      return 0;
    }
    frames.frames.push_back(c);
    frames.durations.push_back(0);
  }
  g_cursors.push_back(std::move(frames));
  return static_cast<int>(g_cursors.size());
}

bool CursorPicture(int handle, int* width, int* height, const std::uint8_t** rgba) {
  if (handle <= 0 || handle > static_cast<int>(g_cursors.size())) return false;
  const CursorFrames& c = g_cursors[static_cast<std::size_t>(handle - 1)];
  if (c.picture.empty()) return false;
  *width = c.pictureWidth;
  *height = c.pictureHeight;
  *rgba = c.picture.data();
  return true;
}

void SetActiveCursor(int handle) {
  if (handle < 0 || handle > static_cast<int>(g_cursors.size())) handle = 0;
  g_activeCursor = handle;
  g_cursorFrame = 0;
  g_cursorFrameStart = SDL_GetTicks();
  SDL_Cursor* cursor = handle == 0 ? nullptr : g_cursors[static_cast<std::size_t>(handle - 1)].frames[0];
  SDL_SetCursor(cursor ? cursor : SDL_GetDefaultCursor());
}

void AnimateCursor(std::uint32_t now) {
  if (g_activeCursor <= 0) return;
  CursorFrames& c = g_cursors[static_cast<std::size_t>(g_activeCursor - 1)];
  if (c.frames.size() < 2) return;
  if (now - g_cursorFrameStart < c.durations[g_cursorFrame]) return;
  g_cursorFrame = (g_cursorFrame + 1) % c.frames.size();
  g_cursorFrameStart = now;
  if (c.frames[g_cursorFrame]) SDL_SetCursor(c.frames[g_cursorFrame]);
}

void FreeCursors() {
  SDL_SetCursor(SDL_GetDefaultCursor());
  for (CursorFrames& c : g_cursors) {
    // A frame shown twice in the sequence is freed once.
    std::vector<SDL_Cursor*> seen;
    for (SDL_Cursor* f : c.frames) {
      if (std::find(seen.begin(), seen.end(), f) != seen.end()) continue;
      seen.push_back(f);
      if (f) SDL_FreeCursor(f);
    }
  }
  g_cursors.clear();
  g_activeCursor = 0;
}

bool ShowPointer(bool show) {
  const int result = SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
  return result >= 0;
}

void WarpPointer(int x, int y) {
  SDL_Window* window = MainSdlWindow();
  if (!window) return;
  // Picture coordinates to window coordinates through the renderer's scale.
  if (g_renderer) {
    SDL_Rect viewport;
    SDL_RenderGetViewport(g_renderer, &viewport);
    float sx = 1, sy = 1;
    SDL_RenderGetScale(g_renderer, &sx, &sy);
    x = static_cast<int>((x + viewport.x) * sx);
    y = static_cast<int>((y + viewport.y) * sy);
  }
  SDL_WarpMouseInWindow(window, x, y);
}

void CaptureMouse(bool on) { SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE); }

bool SetClipboardUtf8(const std::string& text) { return SDL_SetClipboardText(text.c_str()) == 0; }

bool OpenWebPage(const std::string& url, std::string* why) {
  // Only web addresses: a setting naming a file or a program must not get
  // the desktop to open or run it.
  auto starts = [&url](const char* scheme) {
    const std::size_t n = std::strlen(scheme);
    return url.size() > n && SDL_strncasecmp(url.c_str(), scheme, n) == 0;
  };
  const bool web = starts("http://") || starts("https://");
  const bool plain = std::none_of(url.begin(), url.end(), [](char c) {
    return static_cast<unsigned char>(c) <= ' ' || c == '"' || c == '\\' || c == 0x7F;
  });
  if (!web || !plain) {
    if (why) *why = "not a web address";
    return false;
  }
  if (VideoIsHeadless()) {
    std::fprintf(stderr, "orvik: web page %s\n", url.c_str());
    return true;
  }
  if (SDL_OpenURL(url.c_str()) != 0) {
    if (why) *why = SDL_GetError();
    return false;
  }
  return true;
}

}  // namespace orvik
