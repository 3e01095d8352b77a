// Graphics core: planes, image loading, drawing primitives, the layer tables
// and frame composition.
//
// A Plane is a heap pixel buffer: 24-bit blue-green-red rows stored bottom-up
// with a stride of exactly 3 x logical width, and a separate 8-bit mask. Every
// operation addresses a plane through the logical size in its two headers,
// which may be anything up to the capacity Width x Height. The plane table is
// created once from the settings (InitGraphics) and released at teardown
// (TeardownGraphics); plane records are passed by value into every drawing
// operation, the table keeps the originals.
//
// Every drawing operation takes the layer lock, clips what it writes to the
// destination and what it reads to the source, and returns 0 (drawing nothing)
// for empty rectangles, planes without buffers, or once graphics are stopped.
// Nothing here reports errors except image loading.
#pragma once

#include <cstdint>
#include <functional>

#include "state/graphics.h"
#include "state/script.h"  // kLipSyncSlots, kLipSyncValues

namespace orvik {

class PackArchive;

inline constexpr int kPlaneNameSize = 64;
inline constexpr int kWndPlaneNameSize = 32;
inline constexpr int kMaxPlaneNumbers = 100;       // MaxPlane + MaxFlipPlane limit
inline constexpr int kDecodePlaneSize = 2048;
inline constexpr int kMaxImageBytes = 18000000;    // largest decoded image accepted

// Plane kinds.
inline constexpr std::int32_t kPlaneGdi = 0;
inline constexpr std::int32_t kPlaneFlip = 2;
inline constexpr std::int32_t kPlaneMemory = 3;
// MaskFlg values.
inline constexpr std::int32_t kMaskOff = 0;
inline constexpr std::int32_t kMaskOn = 1;
inline constexpr std::int32_t kMaskNone = 254;  // no mask buffer (the screen plane)

// Mode bits of CopyPlaneRect; the first found in this order decides.
inline constexpr int kCopyClear = 0x80;
inline constexpr int kCopyClearMask = 0x40;
inline constexpr int kCopyMaskOnly = 0x20;
inline constexpr int kCopyFillKey = 0x08;
inline constexpr int kCopyKeyed = 0x01;
inline constexpr int kCopyFlipV = 0x04;
inline constexpr int kCopyMirror = 0x02;
inline constexpr int kCopyNoMask = 0x10;

#pragma pack(push, 1)
struct BitmapInfoHeader {
  std::uint32_t biSize;
  std::int32_t biWidth;
  std::int32_t biHeight;
  std::uint16_t biPlanes;
  std::uint16_t biBitCount;
  std::uint32_t biCompression;
  std::uint32_t biSizeImage;
  std::int32_t biXPelsPerMeter;
  std::int32_t biYPelsPerMeter;
  std::uint32_t biClrUsed;
  std::uint32_t biClrImportant;
};
#pragma pack(pop)
static_assert(sizeof(BitmapInfoHeader) == 40);

struct Plane {
  std::int32_t ValidFlg = 0;
  std::int32_t PlaneKind = kPlaneGdi;
  std::uint8_t ResizeFlg = 0;
  std::int32_t Width = 0;   // capacity, set at creation
  std::int32_t Height = 0;
  BitmapInfoHeader ColorHeader{};  // logical size of the colour pixels
  std::uint8_t* ColorBits = nullptr;
  std::int32_t MovieChannel = -1;      // flip planes: the movie channel playing into it
  std::uint8_t* FlipBits[3] = {};      // flip planes: the three colour buffers
  std::int32_t MaskFlg = kMaskOff;
  std::uint8_t* MaskBits = nullptr;
  BitmapInfoHeader MaskHeader{};   // logical size of the mask

  int LogicalWidth() const { return ColorHeader.biWidth; }
  int LogicalHeight() const { return ColorHeader.biHeight; }
  // Colour pixel at column x, line y counted from the top (no bounds check).
  std::uint8_t* PixelAt(int x, int y) const {
    return ColorBits + (static_cast<std::int64_t>(LogicalHeight() - 1 - y) * LogicalWidth() + x) * 3;
  }
  std::uint8_t* MaskAt(int x, int y) const {
    return MaskBits + static_cast<std::int64_t>(MaskHeader.biHeight - 1 - y) * MaskHeader.biWidth + x;
  }
};

// --- Start-up and teardown -----------------------------------------------------

// The plane table's shape, from section WindowState.
struct PlaneTableSettings {
  int windowWidth = 640, windowHeight = 480;
  int maxPlane = 40, maxFlipPlane = 2, largePlane = 0;
  int lastWindowWidth = 1024, lastWindowHeight = 1024;
  int maxLayer = 20, maxChildLayer = 5, maxCharLayer = 20;
};
// Reads WindowXsize, WindowYsize, MaxPlane, MaxFlipPlane, LargePlane,
// LastWindowXsize/Ysize, MaxLayer, MaxChildLayer and MaxCharLayer, bringing
// each into the range the tables have room for.
PlaneTableSettings ReadPlaneTableSettings();

// Builds the 256 x 256 blend table and the ninth table. Called once at start-up
// before any drawing; InitGraphics calls it too.
void BuildBlendTables();
// Creates the whole plane table, resets the layer tables and clears the
// graphics-stopped flag. Returns 1, or 0 when the buffers cannot be allocated
// (the caller reports the start-up failure). A second call first releases.
int InitGraphics(const PlaneTableSettings& settings);
// Sets the graphics-stopped flag and releases every plane. Safe to call twice.
void TeardownGraphics();
// Tells where LoadCG looks for images: `gameFolder` is the folder that holds
// the loose "CG\" folder and the bare "N.bmp" files (a real path; null or
// empty means the current directory, as the game is started from its
// folder), and `cgArchive` the open CG archive, or nullptr while there is
// none. The archive stays owned by the caller and must outlive its use.
void SetImageSources(const char* gameFolder, PackArchive* cgArchive);
// The engine's stop request (script engine), polled by CopyPlaneRect and
// RenderLayers; none installed means never stopping.
void SetStopRequestQuery(std::function<bool()> query);
// The SSE/MMX setting of the configuration window: false forces the plain
// paths. The vector paths give identical results; they are used only when the
// processor has them.
void SetVectorPathsEnabled(bool enabled);
bool VectorPathsEnabled();

// A frame rebuild (RenderLayers when the layers changed) is split into bands
// of rows drawn at once by `threads` threads in all: the composing thread and
// threads - 1 workers, started beside the system thread and stopped at
// shutdown. Without workers (1) the composing thread draws every band. The
// frame is the same byte for byte whatever the number.
void StartCompositionWorkers(int threads);
void StopCompositionWorkers();
int CompositionThreads();
// What the machine suggests: its processor count, at most a handful.
int DefaultCompositionThreads();

const PlaneTableSettings& GraphicsSettings();
bool GraphicsStopped();
// Present-suspend counter: non-zero while a stop request kept a draw back.
int PresentSuspendCount();

// --- The plane table -------------------------------------------------------------

enum class SpecialPlane { kOverlay0, kOverlay1, kMessage, kLayerHit, kCache, kDecode, kThumbnail };
// Table entry of script plane number n (GraPlane n, or a flip plane for
// MaxPlane <= n < MaxPlane + MaxFlipPlane); nullptr when out of range.
Plane* PlaneByNumber(int n);
// WndPlane 0..6, nullptr when out of range.
Plane* WndPlane(int n);
Plane& GetSpecialPlane(SpecialPlane which);
inline Plane& ScreenPlane() { return *PlaneByNumber(0); }
inline Plane& FramePlane() { return *PlaneByNumber(1); }
int PlaneNumberCount();  // MaxPlane + MaxFlipPlane

// The recorded image name of plane n (64 bytes in the state record); nullptr
// when out of range. WndPlaneName likewise (32 bytes).
char* PlaneName(int n);
char* WndPlaneName(int n);

// --- Planes (create, release, copy) ------------------------------------------------

// Heap planes of capacity width x height, logical size the same, MaskFlg 0.
// A plane whose buffers cannot be allocated comes back with ValidFlg 0.
Plane CreatePlane(int width, int height);
Plane CreateMemoryPlane(int width, int height);
// Three colour buffers (FlipBits) and one mask; ColorBits starts at buffer 0.
Plane CreateFlipPlane(int width, int height);
// Frees what the plane holds and marks it invalid. Returns 1.
int ReleasePlane(Plane& plane);

// The basic rectangle copy with the mode bits above. Returns 1 when it drew.
int CopyPlaneRect(Plane dst, int dx, int dy, int width, int height, Plane src, int sx, int sy, int mode);
// Copies the rectangle at the same place of both planes adding `level` to
// every channel (saturating); level 0 is a plain CopyPlaneRect with the mask.
int CopyPlaneRectBright(Plane dst, Plane src, int x, int y, int width, int height, int level);
// Script-created planes: GraPlane n (2 .. MaxPlane - 1) is released and
// created again with the given size, and marked; ReleaseScriptPlane frees only
// a marked plane. Both return 1, or 0 for a number or size they refuse.
int CreateScriptPlane(int n, int width, int height);
int ReleaseScriptPlane(int n);
bool IsScriptPlane(int n);
// Loads an image into WndPlane n and records its name (31 characters).
int LoadWndPlaneImage(int n, const char* name);
// Zeroes the mask of plane n, sets its ResizeFlg and forgets its name.
int ResetPlane(int n);
// MaskFlg of plane n = 1 when on, else 0 (a plane without mask keeps 254).
int SetPlaneMask(int n, int on);
// Mask byte at (x, y) counted from the top, or 254 outside the window or the plane.
int GetPlaneMaskAt(const Plane& plane, int x, int y);
// Hit test of a mask laid out width x height at (x, y) of the window: the byte
// under the cursor (cx, cy) when strictly inside, else 0.
int GetMaskUnderCursor(const std::uint8_t* mask, int cx, int cy, int x, int y, int width, int height);

// Block helpers; each returns 0 without touching memory for a null pointer.
int CopyBytes(void* dst, const void* src, std::size_t n);
int StreamCopyBytes(void* dst, const void* src, std::size_t n);
int ZeroBytes(void* dst, std::size_t n);
int CopyNonZeroBytes(std::uint8_t* dst, const std::uint8_t* src, std::size_t n);
int FillWhereNonZero(std::uint8_t* dst, const std::uint8_t* mask, std::uint8_t value, std::size_t n);

// --- Images ------------------------------------------------------------------------

// Decodes image `name` (no extension) into `plane` and returns the record with
// the image's logical size and MaskFlg; searched as "CG\N.bmp", "CG\N.gr", the
// CG archive's "N.bmp" and "N.gr", then "N.bmp". A missing or broken image is
// reported and the record comes back unchanged, its pixels untouched.
Plane LoadCG(const char* name, Plane plane);
// The same into *plane, telling whether the image was there: false (reported
// by LoadCG's rules) leaves *plane as it was.
bool LoadCGInto(const char* name, Plane* plane);
// The same without a word when the image is not there (a broken one is
// still reported): for pictures a game may leave out.
bool LoadCGIfPresent(const char* name, Plane* plane);
// Decodes a bitmap file image held in memory (the step LoadCG does once it
// found the bytes). Returns 1 with `plane` updated, or 0 (reported, unchanged).
int DecodeBitmapImage(const std::uint8_t* data, std::size_t size, const char* name, Plane* plane);
// Script-level load: "0" resets the plane, anything else loads it into the
// table entry and records the name. Returns 1 on success.
int LoadPlaneImage(int n, const char* name);
// After a saved game was restored into the live state, whose plane and
// WndPlane names are the saved game's: every plane from 1 on has its mask
// cleared and its recorded image loaded again; a plane without a name (or
// whose image cannot be loaded, reported) comes back at the window size with
// colour and mask cleared. The overlay planes' masks are cleared, and every
// WndPlane's mask is cleared and its recorded image loaded again.
void ReloadPlanesAfterRestore();

// --- Drawing primitives ----------------------------------------------------------------

// Tables built by BuildBlendTables.
const std::uint8_t* BlendTable();  // [v * 256 + a] = floor(v * a / 255)
const std::uint8_t* NinthTable();  // [j] = floor(j / 9), j = 0..2294
// Weight from a mask byte m and opacity A (0 = skip).
inline int EffectiveWeight(int m, int a) {
  if (m == 0) return 0;
  if (a == 255) return m;
  return m == 255 ? a : (a * m) >> 8;
}

int BlendPlaneRect(Plane dst, int dx, int dy, int w, int h, Plane src, int sx, int sy, int alpha);
int AccumulatePlaneRect(Plane dst, int dx, int dy, int w, int h, Plane src, int sx, int sy);
int ZeroKeyCopy(Plane dst, int dx, int dy, int w, int h, Plane src, int sx, int sy);
int FillMaskWhere(Plane dst, int dx, int dy, int w, int h, Plane src, int sx, int sy, int value);
int MaskAdd(Plane dst, int dx, int dy, int w, int h, Plane src, int sx, int sy);
int MaskCopyNonZero(Plane dst, int dx, int dy, int w, int h, Plane src, int sx, int sy);
int InvertRect(Plane dst, int x, int y, int w, int h);
int RegionCopy(Plane dst, int dx, int dy, int w, int h, Plane src, int sx, int sy, Plane region, int code);
int RegionClearMask(Plane dst, int dx, int dy, int w, int h, Plane region, int code);
int RegionBlend(Plane dst, int dx, int dy, int w, int h, Plane src, int sx, int sy, Plane region, int code,
                int alpha);
// dst = blend of b (weight level) and a (weight 255 - level); dst may be a or b.
int CrossFade(Plane dst, int dx, int dy, int w, int h, Plane a, int ax, int ay, Plane b, int bx, int by, int level);
// colour is 0x00BBGGRR.
int FillColorRect(Plane dst, int x, int y, int w, int h, std::uint32_t colour);
int FillMaskRows(Plane dst, int x, int y, int w, int h, int value);

int BlendScaled(Plane dst, int dx, int dy, int dw, int dh, Plane src, int sx, int sy, int sw, int sh, int alpha);
int GreenKeyScaled(Plane dst, int dx, int dy, int dw, int dh, Plane src, int sx, int sy, int sw, int sh);
int ScaledCopy(Plane dst, int dx, int dy, int dw, int dh, Plane src, int sx, int sy, int sw, int sh);
// Rotation by `degrees` about (cx, cy), pixels from the destination's left and
// bottom edges; the source is the bottom-left dw x dh corner of its plane.
int BlendRotated(Plane dst, int dx, int dy, int dw, int dh, Plane src, int cx, int cy, int degrees, int alpha);
int GreenKeyRotated(Plane dst, int dx, int dy, int dw, int dh, Plane src, int cx, int cy, int degrees);
// The background's rotation: the sample is offset by the source point.
int RotatedCopy(Plane dst, int dx, int dy, int dw, int dh, Plane src, int sx, int sy, int cx, int cy, int degrees);

int DrawLine(Plane dst, int x1, int y1, int x2, int y2, Plane src, int thickness);
// Average of the 4 x 4 block whose top-left pixel is (x, y), one value per
// channel (blue, green, red) in out.
void ReduceBlock(const Plane& src, int x, int y, std::uint8_t out[3]);
int ThumbnailCopy(Plane dst, int dx, int dy, int dw, int dh, Plane src, int sx, int sy, int sw, int sh);
// Holds the system semaphore while it works (the caller must not hold it).
int ScaleBrightness(Plane dst, Plane src, int x, int y, int w, int h, int offset, int divisor);

struct Point { int x, y; };
Point BezierPoint2(double t, Point p0, Point p1, Point p2);
Point BezierPoint3(double t, Point p0, Point p1, Point p2, Point p3);
// The point after n steps of a Bresenham walk; *inside = 0 and (-1, -1) when
// the line ends before.
Point LineStepPoint(Point from, Point to, int n, int* inside);

int BoxBlur(Plane dst, int x, int y, int w, int h);
int Mosaic(Plane dst, int level);
int Mosaic(Plane dst, Plane src, int level);  // reads src, writes dst
int Wave(Plane dst, int counter, int frequency, int amplitude);
// Applies one entry when active; a wave entry advances its counter.
int DrawScreenEffect(Plane dst, ScreenEffect* entry);

// --- Layers and composition -----------------------------------------------------------

// The mouth a character layer shows while its voice plays: the picture part
// at (sourceX, sourceY) of the description in values (command 10's ten
// values). Inactive: the layer shows its own closed mouth.
struct MouthFrame {
  bool active;
  std::int32_t sourceX;
  std::int32_t sourceY;
  std::int32_t values[kLipSyncValues];
};
// Where the compositor asks for the mouth of layer `slot` (0..kLipSyncSlots-1),
// under the system semaphore; false when there is none. Installed by the
// subsystem that moves the mouths; none installed means closed mouths.
using MouthSource = bool (*)(int slot, MouthFrame* out);
void SetMouthSource(MouthSource source);

LayerTableState& LayerTables();  // in the live state record
// Zeroes both tables, the backgrounds, effects and character layers, sets the
// cache rectangle to the window and clears the hit plane.
void ResetLayerTables();
// The engine reset's graphics step: ResetLayerTables, then every numbered
// plane's mask zeroed and every recorded image name (planes and WndPlanes)
// forgotten. The pixels stay.
void ResetPlanesAndLayers();
// Composes the frame into `target`; reset makes the pending tables live.
// Waits up to kSystemLockTimeoutMs for the system semaphore, which the caller
// must not hold, and takes the image lock. Returns 1; 0, drawing nothing,
// when stopping or when the semaphore could not be had.
int RenderLayers(Plane target, int reset);
// Any thread: whether the frame RenderLayers composed last changes by itself
// over time (a fade, a wave, a movie, a speaking mouth), so that composing
// it again gives a different picture even when nothing else happened.
bool LastFrameAnimates();
// Step 13 of the composition: the message and name windows (text subsystem)
// and the overlays and system-button highlights (system screens).
using FrameHook = std::function<void(Plane& target)>;
void SetMessageWindowHook(FrameHook hook);
void SetOverlayHook(FrameHook hook);
// Movie channels: the number 0..2 of the newest complete buffer of a channel,
// or -1 while there is none.
void SetMovieFrameQuery(std::function<int(int channel)> query);

}  // namespace orvik
