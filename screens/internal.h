// Private to screens/: what the framework, the button bar, the menu and the
// screens share — the layout of section GameState, work planes, sounds,
// waits, the entry picture and the observer automated play reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/graphics.h"
#include "input/input.h"
#include "screens/screens.h"
#include "state/state.h"

namespace orvik {

// The user settings (configuration window) the screens read and write.
inline UserSettings& Settings() { return LiveGlobal().settings; }

// ---- The layout of section GameState, read once at start-up ----------------------

struct Rect4 {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int Width() const { return x1 - x0; }
  int Height() const { return y1 - y0; }
  bool Empty() const { return x1 <= x0 || y1 <= y0; }
};
// Destination x, y, width, height and source x, y.
struct Blit6 {
  int dx = 0, dy = 0, w = 0, h = 0, sx = 0, sy = 0;
};
struct Point2 {
  int x = 0, y = 0;
};

inline constexpr int kSlotsPerPage = 8;
inline constexpr int kSlotPages = 10;
inline constexpr int kHistorySlots = 3;

struct ScreenLayout {
  Blit6 menuFunc, menuFuncC, menuSystem, menuSystemC;
  Rect4 menuFade;
  Rect4 quickSaveTip, quickLoadTip;
  Rect4 topMost2;  // x, y, width, height stored as a rectangle
  // History screen.
  int scrollX = 0, scrollTop = 0, scrollBottom = 0;
  Rect4 historyText[kHistorySlots], historyNameChar[kHistorySlots], historyVoice[kHistorySlots];
  Point2 historyNameFrame[kHistorySlots], voiceSource, voiceOverSource;
  Rect4 scrollThumb, nameFrame;
  // Save and load screens.
  Point2 pageMarker[kSlotPages];
  Rect4 pageMarkerTip, deleteTip, confirmTip;
  Rect4 slotCaption[kSlotsPerPage], slotThumb[kSlotsPerPage];
  Point2 newMark[kSlotsPerPage];
  Rect4 newMarkTip, checkCaption;
  Point2 checkThumb;
  Blit6 checkSave, checkLoad, checkDelete;
};
void ReadScreenLayout();
const ScreenLayout& Layout();

// ---- Planes ---------------------------------------------------------------------

// Window-size planes a screen owns for as long as it runs; all of them are
// released on every way out. The count of such planes alive lets tests see
// that no screen leaks one.
class WorkPlanes {
 public:
  explicit WorkPlanes(int count);
  ~WorkPlanes();
  WorkPlanes(const WorkPlanes&) = delete;
  WorkPlanes& operator=(const WorkPlanes&) = delete;
  Plane& operator[](int i) { return planes_[static_cast<std::size_t>(i)]; }
  bool Valid() const;

 private:
  std::vector<Plane> planes_;
};
int ScreenPlanesAlive();
// Whether there is a picture to show screens on (the plane table exists).
// Without one (tools, tests of the interpreter alone) every screen returns
// at once: to the game, or with nothing chosen.
bool ScreensHaveDisplay();
int WindowWidth();
int WindowHeight();

// Copies `from` into `to` whole (colours and mask). Both window-size.
void CopyWhole(Plane to, const Plane& from);
// Loads a screen picture into `plane`; false (reported by the loader) when
// it is missing or broken.
bool LoadScreenImage(const char* name, Plane* plane);
// Copies from `look` into `dst` every pixel of the w x h area at (x, y) whose
// code in `codes` (a mask laid out from (x, y)) equals `code`; `code` -1
// takes every pixel with a code. `look` is read at the same place as `dst`
// (window-size pictures) unless `lookAtOrigin`, which reads it from (0, 0).
void CopyWhereCode(Plane dst, int x, int y, const Plane& look, const Plane& codes, int code, bool lookAtOrigin);
// The code under the pointer in the mask of `codes` laid out at (x, y), and
// the code where a press landed. A press acts on the control it landed on,
// which is not always the one under the pointer when it is read (the
// pointer may have moved on since).
int CodeUnderPointer(const Plane& codes, int x, int y);
int CodeAt(const Plane& codes, int x, int y, InputPos at);

// ---- Sounds, waits, stop requests --------------------------------------------------

// "SYS_OV" (hover) and "SYS_OK" (click), play-once on `channel` (7 unless a
// screen says otherwise) with the sound effect volume, when sound is on.
// They are played by a thread of the screens' own (StartSystemSounds at
// start-up, StopSystemSounds at shutdown).
void PlayHoverSound(int channel = 7);
void PlayClickSound(int channel = 7);
void StartSystemSounds();
void StopSystemSounds();
// Sleeps ms; false when the screen's thread is asked to stop.
bool ScreenSleep(std::uint32_t ms);
bool ScreenStopping();
int ScreenThread();
// The configuration window through the installed hook, waited for with
// ScreenSleep; nothing when no hook is installed.
void OpenConfigWindowAndWait();

// The left and the right press since the last look; each consumes.
bool TakeClick(InputPos* pos = nullptr);
bool TakeRightButton();
void ForgetClicks();

// Presents the whole screen plane.
void PresentScreenPlane();

// ---- The entry picture and the screens that are up ---------------------------------

// The screen as it was when the outermost system screen opened: the
// background of the menu and the source of save thumbnails. Null outside.
const Plane* EntryImage();

// Marks a screen as up for as long as it lives (nested screens stack).
class ActiveScreenScope {
 public:
  explicit ActiveScreenScope(ScreenKind kind);
  ~ActiveScreenScope();
  ActiveScreenScope(const ActiveScreenScope&) = delete;
  ActiveScreenScope& operator=(const ActiveScreenScope&) = delete;

 private:
  ScreenKind previous_;
};
// One pass of a screen loop waiting for the player.
void NoteScreenWait();
// The first picture of a screen went to the presenter (the timing probe).
void NoteScreenShown(ScreenKind kind);

// The hooks of other subsystems (never null).
const ScreenHooks& InstalledHooks();

// ---- Between the files ---------------------------------------------------------------

// The button bar's highlight is forgotten (a screen opens over it).
void ClearButtonHighlight();
// The overlays and the button bar in step 13 of the composition.
void DrawScreenOverlays(Plane& target);

// Quick save (id 8) and quick load (id 9); the return to the previous choice
// (id 13). Each returns the next id, or kScreenReplaced.
int QuickSave();
int QuickLoad();
int ReturnToPreviousChoice();
// The live state was replaced or thread 0 was restarted: the interpreter of
// the screen's thread resumes from its record.
void NoteGameReplaced();

// ---- Pieces the tests look at -----------------------------------------------------------

// A held scroll button or key of the history: the first step at once, then
// none until kScrollRepeatDelayMs have passed, then one every frame.
inline constexpr std::uint32_t kScrollRepeatDelayMs = 300;
struct ScrollRepeat {
  enum State { kIdle, kFirstStep, kRepeating };
  State state = kIdle;
  std::uint32_t start = 0;
};
// One frame with the button or key held: true when it scrolls this frame.
bool ScrollRepeatStep(ScrollRepeat& r, std::uint32_t now);
// The history's scroll thumb: the step per entry and its top edge.
double HistoryThumbStep(int count, int barTop, int barBottom, int thumbHeight);
int HistoryThumbTop(int first, int count, int barTop, int barBottom, int thumbHeight);

// The selection screen's Down (down true) and Up keys: the new selection
// from `selection` (-1 none) among the shown slots.
int ChoiceKeyStep(int selection, bool down, const bool shown[kChoiceSlots]);

// The captions and thumbnails of the slots are read in the background once
// the game waits for the player (the first poll of the button bar), so the
// save and load screens open at once; shutdown waits for that reading.
void PrefetchSlotSummaries();
void StopSlotPrefetch();

// The page of the save and load screens after a click on `code` on page
// `page` (the page buttons, previous and next; anything else keeps it).
int SlotPageAfter(int page, int code);

// The text of the caption of an occupied, an empty and a broken slot.
std::string SlotCaption(int slot, const StateImage& image);
std::string EmptySlotCaption(int slot);
std::string BrokenSlotCaption(int slot);

}  // namespace orvik
