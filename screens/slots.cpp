// The save and load screens with their eighty slots on ten pages, the
// confirmation screen they share, and quick save, quick load and the return
// to the previous choice.
#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "core/core.h"
#include "core/locks.h"
#include "display/display.h"
#include "display/transition.h"
#include "input/input.h"
#include "platform/clock.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/thread.h"
#include "save/save.h"
#include "screens/internal.h"
#include "screens/screens.h"
#include "script/registers.h"
#include "script/script.h"
#include "state/state.h"
#include "text/text.h"

namespace orvik {
namespace {

// Two loops drive the slot screens: SlotScreen::Run finds the control under the pointer, Act
// carries out a click, and Compose redraws the page from the slot cache; ConfirmSlot runs a
// smaller loop of its own on top. Saving goes through the save point copy and then refreshes the
// cache, while loading reads the file itself. The quick functions skip the slot files and work on
// copies of the state. Whatever replaces the running game calls NoteGameReplaced and returns
// kScreenReplaced.
constexpr int kPageTransitionKind = 14;
constexpr int kPageTransitionMs = 300;
constexpr std::uint32_t kTipShowMs = 700;
constexpr std::uint32_t kLoopSleepMs = 5;
constexpr std::uint32_t kCaptionColour = 0xFFFFFF;
constexpr std::uint32_t kCaptionEdge = 0x010101;
constexpr std::uint32_t kTipColour = 0xE1FFFF;  // red 255, green 255, blue 225
constexpr std::uint32_t kTipBackground = 0x000000;
constexpr int kConfirmSoundChannel = 6;

// Codes of the save and load screens.
enum SlotCode : int {
  kCodeQuitMenu = 5,
  kCodeOption = 10,
  kCodeConfig = 15,
  kCodeToLoad = 20,  // load screen: switch to the save screen
  kCodeToSave = 25,  // save screen: switch to the load screen
  kCodeBack = 30,
  kCodeFirstSlot = 35,
  kCodeLastSlot = 70,
  kCodeConfirmSwitch = 75,
  kCodeFirstPage = 80,
  kCodeLastPage = 125,
  kCodeDeleteMode = 130,
  kCodeClose = 135,
  kCodeConfig2 = 140,
  kCodeOption2 = 145,
  kCodePreviousPage = 150,
  kCodeNextPage = 160,
};
// Slot and page codes lie on a grid of five: 35 to 70 gives eight slot buttons and 80 to 125 gives
// ten page buttons. A code between two steps, such as 37, matches nothing.
constexpr int kCodeStep = 5;
constexpr int kLastPageByNext = 8;  // the next-page button stops here: page 9 has its own button only

// Codes of the confirmation screen.
constexpr int kCodeYes = 50;
constexpr int kCodeNo = 100;

std::string SjisF(const char* utf8Format, ...) {
  va_list args;
  va_start(args, utf8Format);
  std::string s = FormatSjisV(utf8Format, args);
  va_end(args);
  return s;
}

// A zero-terminated copy of a fixed text field.
template <std::size_t N>
std::string Field(const char (&field)[N]) {
  // strnlen stops at N, so a field filled to its last byte without a terminator is not read past
  // its end.
  return std::string(field, strnlen(field, N));
}

int CaptionFont() { return FontSetSize() - 1; }

TextRect ToText(const Rect4& r) { return TextRect{r.x0, r.y0, r.x1, r.y1}; }

void DrawCaption(Plane plane, const Rect4& rect, const std::string& text) {
  DrawTextBlended(plane, ToText(rect), kCaptionColour, kCaptionEdge, CaptionFont(), text.c_str(), 0);
}

// The thumbnail of a state image into the thumbnail plane, then onto `dst`.
void DrawThumbnail(Plane dst, int x, int y, int w, int h, const StateImage& image) {
  Plane& thumb = GetSpecialPlane(SpecialPlane::kThumbnail);
  if (thumb.ColorBits == nullptr) return;
  {
    ScopedSection lock(Locks().layer);
    std::memcpy(thumb.ColorBits, image.thumbnail, sizeof image.thumbnail);
  }
  Plane t = thumb;
  // The mask flag is changed on a local copy of the plane's description, so the shared thumbnail
  // plane keeps its own setting.
  t.MaskFlg = kMaskOff;
  // The size is cut, not scaled: a smaller rectangle shows the top left part of the thumbnail, a
  // larger one is not filled.
  CopyPlaneRect(dst, x, y, std::min(w, kThumbnailWidth), std::min(h, kThumbnailHeight), t, 0, 0, kCopyNoMask);
}

void DrawTip(const char* utf8Text, const Rect4& tip) {
  // The flag is set first; taking and releasing the system section then waits out whoever holds
  // it, so a frame already under way cannot be composed over the tip. The flag is still set on
  // return, and QuickSave clears it itself.
  LiveState().frameUpdateSuspended = 1;
  { SystemSection wait; }
  Rect4 r = tip;
  // A layout without a tip rectangle gets the whole window.
  if (r.Empty()) r = Rect4{0, 0, WindowWidth(), WindowHeight()};
  DrawTextOnSolid(ScreenPlane(), ToText(r), kTipBackground, kTipColour, CaptionFont(), Utf8ToSjis(utf8Text).c_str());
  PresentScreenPlane();
}

// Whether the choice copy was valid at the last quick save. QuickLoad puts this value back, so
// that the return to the previous choice matches the restored state.
bool g_quickChoiceValid = false;

// ---- What the slot pages show, kept between openings ----------------------------------
//
// A slot's caption and thumbnail live inside its file's compressed
// records: decoding them takes milliseconds per slot, too long for a page
// that must answer its click at once. The screens keep what each slot shows,
// stamped with a hash of the file's bytes; reading a file to compare its
// stamp is cheap. The cache is filled in the background once the game waits
// for the player, and after each save from the record just written.

struct SlotSummary {
  // Stays false until the first Store, so that a fresh entry is not taken for a match.
  bool known = false;
  // The FileStamp value, where 0 stands for a file that could not be read.
  std::uint64_t stamp = 0;
  SaveRead read = SaveRead::kAbsent;
  // Owned by the cache. It is allocated at the first good record and kept when the slot later
  // turns absent or broken, so `read` must be checked before it is used.
  StateImage* image = nullptr;  // the fields a page shows, when read is kOk
};

// Returns 0 when the file cannot be read. An empty file does not give 0: no byte is mixed in and
// the size is 0, so the result is the FNV start value, and Get still has ReadSlot judge the file.
std::uint64_t FileStamp(int slot) {
  std::vector<std::uint8_t> bytes;
  if (!ReadWholeFile(SlotPath(slot), &bytes)) return 0;
  std::uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (std::uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h ^ bytes.size();
}

// Shared by the prefetch thread and the screens. The mutex guards the slots only; files are read
// and decoded outside it, so a slow decode does not hold up a page that needs another slot. Two
// threads may decode the same slot at once, and the later Store then wins.
class SlotCache {
 public:
  ~SlotCache() {
    for (SlotSummary& s : slots_) delete s.image;
  }

  // The summary of `slot`, decoding the file only when it changed.
  SaveRead Get(int slot, StateImage* out) {
    // Taken before the decode. If the file changes in between, the entry carries the old stamp,
    // and the next Get sees the difference and decodes again.
    const std::uint64_t stamp = FileStamp(slot);
    {
      std::lock_guard lock(mutex_);
      SlotSummary& s = slots_[slot];
      if (s.known && s.stamp == stamp) return Copy(s, out);
    }
    auto image = std::make_unique<StateImage>();
    const SaveRead read = stamp == 0 ? SaveRead::kAbsent : ReadSlot(slot, image.get(), nullptr);
    std::lock_guard lock(mutex_);
    // An absent or broken slot is stored as well, so an unchanged broken file is not decoded again
    // for every page.
    Store(slots_[slot], stamp, read, read == SaveRead::kOk ? image.get() : nullptr);
    return Copy(slots_[slot], out);
  }

  // After a save: the record just written is what the slot shows.
  void Saved(int slot, const StateImage& written) {
    // The stamp must come from the finished file, so this is called only after the save has
    // succeeded. Get then finds a matching stamp and needs no decode.
    const std::uint64_t stamp = FileStamp(slot);
    std::lock_guard lock(mutex_);
    Store(slots_[slot], stamp, SaveRead::kOk, &written);
  }

 private:
  static SaveRead Copy(const SlotSummary& s, StateImage* out) {
    // `out` is filled only for kOk. In the other cases it keeps its earlier contents, so callers
    // must look at the result first.
    if (s.read == SaveRead::kOk && out != nullptr) CopyShown(out, *s.image);
    return s.read;
  }
  // Only what a page shows: the time, the title, the last message, the thumbnail.
  static void CopyShown(StateImage* to, const StateImage& from) {
    std::memcpy(to->saveTime, from.saveTime, sizeof to->saveTime);
    std::memcpy(to->saveTitle, from.saveTitle, sizeof to->saveTitle);
    std::memcpy(to->lastMessage, from.lastMessage, sizeof to->lastMessage);
    std::memcpy(to->thumbnail, from.thumbnail, sizeof to->thumbnail);
  }
  static void Store(SlotSummary& s, std::uint64_t stamp, SaveRead read, const StateImage* image) {
    s.known = true;
    s.stamp = stamp;
    s.read = read;
    // Without an image the old one stays allocated for reuse; `read` already says that it does not
    // count.
    if (image == nullptr) return;
    if (s.image == nullptr) s.image = new StateImage();
    CopyShown(s.image, *image);
  }

  std::mutex mutex_;
  SlotSummary slots_[kSaveSlotCount];
};

SlotCache& Slots() {
  // Built at the first call; the language makes this initialisation safe when the prefetch thread
  // and a screen get here together.
  static SlotCache cache;
  return cache;
}

// Atomic because it is set by the stopping thread and read by the prefetch thread.
std::atomic<bool> g_prefetchStop{false};
EngineThread g_prefetch;

}  // namespace

void PrefetchSlotSummaries() {
  // A valid handle means the prefetch was already started, so repeated calls cost nothing.
  // StopSlotPrefetch clears the handle, after which a new one can start.
  if (g_prefetch.Valid()) return;
  g_prefetchStop.store(false);
  g_prefetch = StartThread("slot pages", ThreadPriority::kLowest, [] {
    auto scratch = std::make_unique<StateImage>();
    for (int slot = 0; slot < kSaveSlotCount && !g_prefetchStop.load() && !EngineStopRequested(); ++slot) {
      // The copy in `scratch` is thrown away; the call is made for the entry it leaves in the
      // cache.
      Slots().Get(slot, scratch.get());
    }
    // The screens' pictures read once, so that their first opening finds
    // them in the file cache rather than on the disc. Loading holds the
    // image lock, which the frame composition takes too: at the normal
    // priority, so that no frame waits for a thread that cannot run.
    SetCurrentThreadPriority(ThreadPriority::kNormal);
    static const char* const kPictures[] = {"SAVE",       "SAVEC",       "SAVEP",       "SAVEM",     "LOAD",
                                            "LOADC",      "LOADP",       "LOADM",       "CHECK",     "CHECKC",
                                            "CHECKP",     "CHECKM",      "HISTMAIN_A",  "HISTMAINC_A",
                                            "HISTMAINP_A", "HISTMAINM"};
    Plane plane = CreatePlane(WindowWidth(), WindowHeight());
    for (const char* name : kPictures) {
      // Checked before each picture so that a stop waits for one load at most; a plane that could
      // not be created also ends the loop.
      if (g_prefetchStop.load() || EngineStopRequested() || plane.ColorBits == nullptr) break;
      LoadCGIfPresent(name, &plane);
    }
    ReleasePlane(plane);
  });
}

void StopSlotPrefetch() {
  // The flag has to be set before the wait, or the thread would work through every slot and
  // picture first.
  g_prefetchStop.store(true);
  if (g_prefetch.Valid()) g_prefetch.Wait(5000);
  g_prefetch = EngineThread{};
}

// The page a code leads to, or `page` itself for any other code. Code 95 gives (95 - 80) / 5 =
// page 3. The next button goes from 7 to 8 and leaves 8 and 9 as they are; the previous button
// goes from 9 to 8 and leaves 0.
int SlotPageAfter(int page, int code) {
  if (code >= kCodeFirstPage && code <= kCodeLastPage && (code - kCodeFirstPage) % kCodeStep == 0) {
    return (code - kCodeFirstPage) / kCodeStep;
  }
  if (code == kCodePreviousPage && page > 0) return page - 1;
  // Page 9 is reached only by its own button.
  if (code == kCodeNextPage && page < kLastPageByNext) return page + 1;
  return page;
}

std::string SlotCaption(int slot, const StateImage& image) {
  const std::string title = Field(image.saveTitle);
  const std::string message = Field(image.lastMessage);
  // Slots count from 0 but are shown from 1. The time fields are year, month, day, hour and
  // minute; index 2, the day of the week, is left out.
  return SjisF("No.%02d(E)%02d/%02d/%02d %02d：%02d(E)%s(E)%s", slot + 1, image.saveTime[0], image.saveTime[1],
               image.saveTime[3], image.saveTime[4], image.saveTime[5], title.c_str(), message.c_str());
}

std::string EmptySlotCaption(int slot) { return SjisF("No.%02d(E)--/--/--　--：--(E)NO DATA", slot + 1); }

std::string BrokenSlotCaption(int slot) {
  return SjisF("No.%02d(E)--/--/--　--：--(E)このデータは壊れています", slot + 1);
}

// ---- Quick save, quick load, the previous choice --------------------------------------

int QuickSave() {
  if (!ScreensHaveDisplay()) return kScreenGame;
  DrawTip("クイックセーブしました", Layout().quickSaveTip);
  // A stop request during the tip ends here, before any copy is taken, so the earlier quick save
  // stays as it was.
  if (!ScreenSleep(kTipShowMs)) {
    SuspendPresent();
    return kScreenLeave;
  }
  // The copies of the last save point (its music included) and the choice
  // point, with whether that choice point is one.
  TakeQuickCopies(QuickSoundChannels::kFromSavePoint);
  g_quickChoiceValid = ChoiceCopyValid();
  // Lifts the suspension set by DrawTip, so that frames are composed again and the tip goes away.
  LiveState().frameUpdateSuspended = 0;
  return kScreenGame;
}

int QuickLoad() {
  if (!QuickSaveAvailable()) return kScreenGame;  // silently: nothing to load
  DrawTip("クイックロードします", Layout().quickLoadTip);
  if (!ScreenSleep(kTipShowMs)) {
    SuspendPresent();
    return kScreenLeave;
  }
  if (!RestoreQuickCopies()) return kScreenGame;
  // Follows the restore, so a failed one leaves the validity of the current choice copy alone.
  SetChoiceCopyValid(g_quickChoiceValid);
  NoteGameReplaced();
  return kScreenReplaced;
}

int ReturnToPreviousChoice() {
  if (!ChoiceCopyValid()) return kScreenGame;
  RestoreState(ChoiceCopy());
  {
    ScopedSection lock(Locks().scriptState);
    // The save point must follow the live state back to the choice; otherwise a save made right
    // after this would still store the later point.
    std::memcpy(&SavePointCopy(), &LiveState(), sizeof(StateImage));
  }
  // The copy is used up: another call returns to the game until a choice copy is marked valid
  // again.
  SetChoiceCopyValid(false);
  NoteGameReplaced();
  return kScreenReplaced;
}

// ---- The confirmation screen -----------------------------------------------------------

namespace {

// Mode 1 save, 2 load, 3 delete. `image` null: the slot's file is broken.
int ConfirmSlot(int mode, int slot, StateImage* image) {
  ActiveScreenScope active(ScreenKind::kConfirm);
  const ScreenLayout& l = Layout();
  WorkPlanes p(7);  // 0 the screen as it was, 1 page, 2 highlight page, 3 base, 4 highlight, 5 parts, 6 codes
  Plane screen = ScreenPlane();
  if (!p.Valid()) return 0;
  // Kept so that the page behind the question can be put back at the end.
  CopyWhole(p[0], screen);
  const bool base = LoadScreenImage("CHECK", &p[3]);
  LoadScreenImage("CHECKC", &p[4]);
  LoadScreenImage("CHECKP", &p[5]);
  if (!base || !LoadScreenImage("CHECKM", &p[6])) {
    // The pictures are reported; the player still gets the question.
    static const char* const kQuestions[] = {"", "セーブしますか？", "ロードしますか？", "このデータを削除しますか？"};
    return Confirm(kQuestions[std::clamp(mode, 1, 3)]) ? 1 : 0;
  }
  // Writes the time into the caller's image, so the caption drawn below shows it. For Save that
  // image is the save point copy, which later feeds the slot cache too.
  if (mode == 1 && image != nullptr) {
    const LocalTime now = NowLocal();
    image->saveTime[0] = static_cast<std::uint16_t>(now.year);
    image->saveTime[1] = static_cast<std::uint16_t>(now.month);
    image->saveTime[2] = static_cast<std::uint16_t>(now.dayOfWeek);
    image->saveTime[3] = static_cast<std::uint16_t>(now.day);
    image->saveTime[4] = static_cast<std::uint16_t>(now.hour);
    image->saveTime[5] = static_cast<std::uint16_t>(now.minute);
    image->saveTime[6] = static_cast<std::uint16_t>(now.second);
    image->saveTime[7] = static_cast<std::uint16_t>(now.millisecond);
  }
  // Both pictures get the same window, thumbnail and caption and differ only in the buttons, so
  // copying a lit button from the second into the screen changes nothing else.
  for (int i = 1; i <= 2; ++i) {
    CopyWhole(p[i], p[0]);
    BlendPlaneRect(p[i], 0, 0, WindowWidth(), WindowHeight(), p[i == 1 ? 3 : 4], 0, 0, 255);
    const Blit6& b = mode == 1 ? l.checkSave : mode == 2 ? l.checkLoad : l.checkDelete;
    BlendPlaneRect(p[i], b.dx, b.dy, b.w, b.h, p[5], b.sx, b.sy, 255);
    if (image != nullptr) {
      DrawThumbnail(p[i], l.checkThumb.x, l.checkThumb.y, kThumbnailWidth, kThumbnailHeight, *image);
      DrawCaption(p[i], l.checkCaption, SlotCaption(slot, *image));
    } else {
      DrawCaption(p[i], l.checkCaption, BrokenSlotCaption(slot));
    }
  }
  CopyWhole(screen, p[1]);
  PresentScreenPlane();
  NoteScreenShown(ScreenKind::kConfirm);
  ForgetClicks();
  int answer = -1;
  // No code is -1, so the first pass always draws.
  int last = -1;
  while (answer < 0) {
    NoteScreenWait();
    int code = CodeUnderPointer(p[6], 0, 0);
    // Any other mask value counts as no button, so it neither lights up nor makes a sound.
    if (code != kCodeYes && code != kCodeNo) code = 0;
    if (code != last) {
      if (code != 0) PlayHoverSound(kConfirmSoundChannel);
      CopyWhole(screen, p[1]);
      if (code != 0) CopyWhereCode(screen, 0, 0, p[2], p[6], code, false);
      last = code;
    }
    InputPos at;
    const bool pressed = TakeClick(&at);
    // A click is tested where it was made, not where the pointer is now, so moving away quickly
    // does not lose it.
    const int hit = pressed ? CodeAt(p[6], 0, 0, at) : 0;
    if (hit == kCodeYes || hit == kCodeNo) {
      PlayClickSound(kConfirmSoundChannel);
      answer = hit == kCodeYes ? 1 : 0;
    } else if (TakeRightButton()) {
      answer = 0;
    }
    PresentScreenPlane();
    if (answer < 0 && !ScreenSleep(kLoopSleepMs)) {
      SuspendPresent();
      // A stop request counts as no, so nothing is saved, loaded or deleted on the way out.
      answer = 0;
    }
  }
  CopyWhole(screen, p[0]);
  PresentScreenPlane();
  ForgetClicks();
  return answer;
}

// ---- The save and load screens --------------------------------------------------------

enum class SlotScreenKind { kSave, kLoad, kLoadTitle };

// Picture names of one slot screen. Run gives up without the base or the code picture; it carries
// on without the highlight or the parts.
struct SlotImages {
  const char* base;
  const char* highlight;
  const char* parts;
  const char* codes;
};

SlotImages ImagesOf(SlotScreenKind kind) {
  switch (kind) {
    case SlotScreenKind::kSave: return {"SAVE", "SAVEC", "SAVEP", "SAVEM"};
    case SlotScreenKind::kLoad: return {"LOAD", "LOADC", "LOADP", "LOADM"};
    case SlotScreenKind::kLoadTitle: return {"LOADT", "LOADTC", "LOADP", "LOADTM"};
  }
  // Only reached by a value outside the enumeration.
  return {"SAVE", "SAVEC", "SAVEP", "SAVEM"};
}

// Pictures are built in two stages. Run blends the screen's art over the game once, into kPage and
// kHighPage; Compose copies these into kShown and kShownHigh and adds what changes: switches,
// slots and the page marker. The hover drawing then needs only the two finished planes, so moving
// the pointer reads no file.
class SlotScreen {
 public:
  // `entry` is borrowed and must outlive the screen. It is the game's picture for the thumbnail,
  // and null for the load screens, which do not need it.
  SlotScreen(SlotScreenKind kind, const Plane* entry)
      : kind_(kind), entry_(entry), planes_(9), active_(kind == SlotScreenKind::kSave ? ScreenKind::kSave
                                                                                         : ScreenKind::kLoad) {}

  int Run() {
    PausePlayClock();
    const int lastSaved = Settings().lastSavedSlot;
    // Opens on the page of the last saved slot: with eight slots a page, slot 13 is on page 1. A
    // number outside the slots opens page 0.
    page_ = lastSaved >= 0 && lastSaved < kSaveSlotCount ? lastSaved / kSlotsPerPage : 0;
    if (!planes_.Valid()) return kScreenGame;
    // 3, 4: the game without its windows, the pictures over it.
    DrawGameWithoutWindows(planes_[kGame]);
    const SlotImages names = ImagesOf(kind_);
    const bool base = LoadScreenImage(names.base, &planes_[kScratch]);
    if (!base || !LoadScreenImage(names.codes, &planes_[kCodes])) {
      // Reported by the loader; without its pictures the screen could not
      // be used, so the game goes on.
      return kScreenGame;
    }
    CopyWhole(planes_[kPage], planes_[kGame]);
    BlendPlaneRect(planes_[kPage], 0, 0, WindowWidth(), WindowHeight(), planes_[kScratch], 0, 0, 255);
    CopyWhole(planes_[kHighPage], planes_[kGame]);
    // Without the highlight picture kHighPage is the bare game, and the screen can still be used.
    if (LoadScreenImage(names.highlight, &planes_[kScratch])) {
      BlendPlaneRect(planes_[kHighPage], 0, 0, WindowWidth(), WindowHeight(), planes_[kScratch], 0, 0, 255);
    }
    LoadScreenImage(names.parts, &planes_[kParts]);
    Compose(true);
    ForgetClicks();

    Plane screen = ScreenPlane();
    for (;;) {
      NoteScreenWait();
      int code = CodeUnderPointer(planes_[kCodes], 0, 0);
      // The current page's own button neither hovers nor clicks.
      if (code == kCodeFirstPage + kCodeStep * page_) code = 0;
      if (code != hover_) {
        if (code != 0) PlayHoverSound();
        // The whole unlit page is copied back first, which removes the previous highlight before
        // the new one is drawn.
        CopyWhole(screen, planes_[kShown]);
        if (code != 0) CopyWhereCode(screen, 0, 0, planes_[kShownHigh], planes_[kCodes], code, false);
        PresentScreenPlane();
        hover_ = code;
      }
      InputPos at;
      const bool pressed = TakeClick(&at);
      int hit = pressed ? CodeAt(planes_[kCodes], 0, 0, at) : 0;
      // The same exclusion as for hovering, needed again because the click carries its own
      // position.
      if (hit == kCodeFirstPage + kCodeStep * page_) hit = 0;
      if (hit != 0) {
        PlayClickSound();
        const int next = Act(hit);
        // Negative means stay; 0 is kScreenGame and therefore leaves the screen.
        if (next >= 0) return next;
        ForgetClicks();
      } else if (TakeRightButton()) {
        return kScreenGame;
      }
      if (!ScreenSleep(kLoopSleepMs)) {
        SuspendPresent();
        return kScreenLeave2;
      }
    }
  }

 private:
  enum PlaneIndex { kGame, kPage, kHighPage, kParts, kCodes, kShown, kShownHigh, kScratch, kFrame };

  // 5: the page as shown: switches, slots, the page's button and marker.
  void Compose(bool withTransition) {
    const ScreenLayout& l = Layout();
    Plane shown = planes_[kShown], high = planes_[kShownHigh];
    CopyWhole(shown, planes_[kPage]);
    CopyWhole(high, planes_[kHighPage]);
    // Shows a switch as on by copying its lit look into the normal page. An empty rectangle means
    // that the layout has no such switch.
    auto fromHigh = [&](const Rect4& r) {
      if (!r.Empty()) CopyPlaneRect(shown, r.x0, r.y0, r.Width(), r.Height(), planes_[kHighPage], r.x0, r.y0, kCopyNoMask);
    };
    if (Settings().confirmSave == 1) fromHigh(l.confirmTip);
    if (deleteMode_) fromHigh(l.deleteTip);
    DrawSlotPage(page_, shown, high);
    CopyWhereCode(shown, 0, 0, planes_[kHighPage], planes_[kCodes], kCodeFirstPage + kCodeStep * page_, false);
    const Point2 marker = l.pageMarker[page_];
    const Rect4& tip = l.pageMarkerTip;
    if (!tip.Empty()) {
      BlendPlaneRect(shown, marker.x, marker.y, tip.Width(), tip.Height(), planes_[kParts], tip.x0, tip.y0, 255);
      BlendPlaneRect(high, marker.x, marker.y, tip.Width(), tip.Height(), planes_[kParts], tip.x0, tip.y0, 255);
    }
    // Makes the next pass of Run redraw the highlight, as the screen now shows the new page
    // without one.
    hover_ = -1;
    if (withTransition) {
      ShowPicture(kPageTransitionKind, shown, kPageTransitionMs, [this] {
        // Reported once per opening; later page changes are not announced again.
        if (!announced_) NoteScreenShown(kind_ == SlotScreenKind::kSave ? ScreenKind::kSave : ScreenKind::kLoad);
        announced_ = true;
      });
    } else {
      CopyWhole(ScreenPlane(), shown);
      PresentScreenPlane();
    }
  }

  void DrawSlotPage(int page, Plane shown, Plane high) {
    const ScreenLayout& l = Layout();
    // One buffer serves all slots of the page. Get leaves it untouched for an absent or broken
    // slot, so it is used only under kOk.
    auto savePoint = std::make_unique<StateImage>();
    for (int i = 0; i < kSlotsPerPage; ++i) {
      const int slot = page * kSlotsPerPage + i;
      const SaveRead read = Slots().Get(slot, savePoint.get());
      const Rect4& thumb = l.slotThumb[i];
      // Slots are drawn into both planes because a hovered slot is copied from the lit one; it
      // would lose its caption and thumbnail otherwise.
      for (Plane target : {shown, high}) {
        if (read == SaveRead::kOk) {
          DrawThumbnail(target, thumb.x0, thumb.y0, thumb.Width(), thumb.Height(), *savePoint);
          DrawCaption(target, l.slotCaption[i], SlotCaption(slot, *savePoint));
          const Rect4& tip = l.newMarkTip;
          if (slot == Settings().lastSavedSlot && !tip.Empty()) {
            CopyPlaneRect(target, l.newMark[i].x, l.newMark[i].y, tip.Width(), tip.Height(), planes_[kParts],
                          tip.x0, tip.y0, kCopyNoMask);
          }
        } else {
          DrawCaption(target, l.slotCaption[i], read == SaveRead::kBroken ? BrokenSlotCaption(slot)
                                                                          : EmptySlotCaption(slot));
        }
      }
    }
  }

  // On page 2, code 50 is button (50 - 35) / 5 = 3, so slot 2 * 8 + 3 = 19, shown as No.20.
  int SlotOf(int code) const { return page_ * kSlotsPerPage + (code - kCodeFirstSlot) / kCodeStep; }

  // -1 stays on the screen; otherwise the id to go to next.
  int Act(int code) {
    const bool save = kind_ == SlotScreenKind::kSave;
    if (code >= kCodeFirstSlot && code <= kCodeLastSlot && (code - kCodeFirstSlot) % kCodeStep == 0) {
      const int slot = SlotOf(code);
      // Delete mode comes before the screen's own purpose, so on either screen a slot click then
      // deletes instead of saving or loading.
      if (deleteMode_) return Delete(slot);
      return save ? Save(slot) : Load(slot);
    }
    const bool pageCode = (code >= kCodeFirstPage && code <= kCodeLastPage && (code - kCodeFirstPage) % kCodeStep == 0) ||
                          code == kCodePreviousPage || code == kCodeNextPage;
    if (pageCode) {
      const int next = SlotPageAfter(page_, code);
      // A button that leaves the page as it is, such as previous on page 0, starts no transition.
      if (next != page_) {
        page_ = next;
        Compose(true);
      }
      return -1;
    }
    switch (code) {
      case kCodeQuitMenu:
        switch (AskQuitMenu()) {
          case QuitChoice::kTitle:
            if (ReturnToTitle()) {
              NoteGameReplaced();
              return kScreenReplaced;
            }
            return -1;
          case QuitChoice::kQuitGame:
            // Only asks for the close; the loop goes on until ScreenSleep reports the stop.
            RequestWindowClose();
            return -1;
          case QuitChoice::kBackToMenu:
            return -1;
        }
        return -1;
      case kCodeOption:
      case kCodeOption2:
        return kScreenOptionAlias;
      case kCodeConfig:
      case kCodeConfig2:
        OpenConfigWindowAndWait();
        return -1;
      case kCodeToLoad:
        return save ? -1 : kScreenSave;
      case kCodeToSave:
        return save ? kScreenLoad : -1;
      case kCodeBack:
        return kScreenGame;
      case kCodeConfirmSwitch:
        // Any stored value other than 1 counts as off and becomes 1.
        Settings().confirmSave = Settings().confirmSave == 1 ? 0 : 1;
        Compose(false);
        return -1;
      case kCodeDeleteMode:
        deleteMode_ = !deleteMode_;
        Compose(false);
        return -1;
      case kCodeClose:
        RequestWindowClose();
        return -1;
      default:
        return -1;
    }
  }

  int Save(int slot) {
    StateImage& live = LiveState();
    // A thumbnail fixed by the game is kept. Otherwise the picture from before the screen opened
    // is used, because the screen plane now shows the slots.
    if (live.fixedThumbnail != 1 && entry_ != nullptr && entry_->ColorBits != nullptr) {
      Plane& thumb = GetSpecialPlane(SpecialPlane::kThumbnail);
      ThumbnailCopy(thumb, 0, 0, kThumbnailWidth, kThumbnailHeight, *entry_, 0, 0, WindowWidth(), WindowHeight());
      ScopedSection lock(Locks().scriptState);
      std::memcpy(live.thumbnail, thumb.ColorBits, sizeof live.thumbnail);
      // The save point copy is what the confirmation and the slot cache show, so it needs the new
      // thumbnail as well as the live state.
      std::memcpy(SavePointCopy().thumbnail, thumb.ColorBits, sizeof live.thumbnail);
    }
    if (Settings().confirmSave == 1 && !ConfirmSlot(1, slot, &SavePointCopy())) return -1;
    // The new mark and the cache change only after a successful save, so a failed one leaves both
    // on the old slot.
    if (SaveSlot(slot)) {
      Settings().lastSavedSlot = slot;
      Slots().Saved(slot, SavePointCopy());
    }
    Compose(true);
    return -1;
  }

  int Load(int slot) {
    auto savePoint = std::make_unique<StateImage>();
    SaveDefect defect = SaveDefect::kNone;
    // Reads the file itself rather than the cache, which keeps only the fields a page shows. This
    // record serves the checks and the confirmation; LoadSlot below does the actual load.
    const SaveRead read = ReadSlot(slot, savePoint.get(), nullptr, &defect);
    if (read == SaveRead::kAbsent) return -1;
    if (read == SaveRead::kBroken) {
      ReportErrorF("セーブデータ No.%02d は壊れているため読み込めません\n%s", slot + 1, SaveDefectMessage(defect));
      return -1;
    }
    if (Settings().confirmSave == 1 && !ConfirmSlot(2, slot, savePoint.get())) return -1;
    if (!LoadSlot(slot)) return -1;
    NoteGameReplaced();
    return kScreenReplaced;
  }

  int Delete(int slot) {
    auto savePoint = std::make_unique<StateImage>();
    // A broken slot can be deleted too: it goes on with a null image, which makes ConfirmSlot draw
    // the broken caption without a thumbnail.
    const SaveRead read = ReadSlot(slot, savePoint.get(), nullptr);
    if (read == SaveRead::kAbsent) return -1;
    if (!ConfirmSlot(3, slot, read == SaveRead::kOk ? savePoint.get() : nullptr)) return -1;
    if (DeleteSaveData(slot)) Compose(true);
    return -1;
  }

  SlotScreenKind kind_;
  const Plane* entry_;
  WorkPlanes planes_;
  ActiveScreenScope active_;
  int page_ = 0;
  int hover_ = -1;
  bool deleteMode_ = false;
  bool announced_ = false;
};

}  // namespace

int ShowConfirmScreen(int mode, int slot, const StateImage& image) {
  if (!ScreensHaveDisplay()) return 0;
  // ConfirmSlot writes the current time into its image in save mode, so it gets a copy and the
  // caller's image stays unchanged.
  auto copy = std::make_unique<StateImage>();
  std::memcpy(copy.get(), &image, sizeof(StateImage));
  return ConfirmSlot(mode, slot, copy.get());
}

int ShowSaveScreen(const Plane& entryImage) {
  if (!ScreensHaveDisplay()) return kScreenGame;
  SlotScreen screen(SlotScreenKind::kSave, &entryImage);
  return screen.Run();
}

int ShowLoadScreen(bool inGame) {
  if (!ScreensHaveDisplay()) return kScreenGame;
  // No entry picture is passed, as only Save makes a thumbnail from it.
  SlotScreen screen(inGame ? SlotScreenKind::kLoad : SlotScreenKind::kLoadTitle, nullptr);
  return screen.Run();
}

}  // namespace orvik
