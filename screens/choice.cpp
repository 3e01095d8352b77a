// The selection screen: the story's choices over the running game, in the
// second overlay plane, which the system thread keeps composing while the
// player chooses.
#include <algorithm>
#include <cstring>
#include <thread>

#include "core/core.h"
#include "core/locks.h"
#include "display/display.h"
#include "input/input.h"
#include "platform/clock.h"
#include "screens/internal.h"
#include "screens/screens.h"
#include "script/script.h"
#include "sound/sound.h"
#include "state/state.h"
#include "text/text.h"

namespace orvik {
namespace {

// Lets the player pick one of the story's choices and returns its slot index, or 254 or 255 when
// the wait ends in another way. SetUp paints the shown slots twice, plain and highlighted, into
// work planes; a third plane combines the two and is what gets copied into the overlay. Run then
// takes a preselected slot, or goes on to Loop, with FadeIn before it when a fade is wanted. Its
// ways out are End, Replaced and Stopped, each of which sets both overlay opacities to 0. The
// system thread reads the overlay meanwhile, so copies into it are made under SystemSection.
constexpr std::uint32_t kLabel1Colour = 0x969696;  // red, green and blue 150
constexpr std::uint32_t kLabel2Colour = 0xFFFFFF;
constexpr std::uint32_t kLabelEdge = 0x010101;
constexpr int kFadeInSpanMs = 700;
// The fade-out runs through 247, 239 and so on down to 7: 31 values, each held for just over 15
// ms, so about half a second in all.
constexpr int kFadeOutFirst = 247;
constexpr int kFadeOutStep = 8;
constexpr std::uint32_t kFadeOutHoldMs = 15;
constexpr std::uint32_t kPreselectedShowMs = 500;
constexpr int kCursorMoveDelayMs = 5;
constexpr int kCursorMoveStep = 16;
constexpr int kNameFont = 3;
constexpr int kChoiceOverlay = 1;

// Codes of the bar the selection screen acts on: its own pair and the click
// wait's, so one bar serves both.
constexpr int kChoiceAutoCode = 40;
constexpr int kChoiceSkipCode = 50;

// Results.
constexpr int kChoiceReplaced = 254;
constexpr int kChoiceStopped = 255;

// Filled by position in NormalLook and HighLook, so the order of the fields matters: the plane,
// the place in the window, the place in that plane, then the size shared by both.
struct Look {
  int plane, x, y, sx, sy, w, h;
};

// The x, y, w and h of this look are also the area in which Loop counts the pointer as being on
// the slot.
Look NormalLook(const ChoiceSlot& s) {
  return {ChoiceValueOf(s, kChoiceNormalPlane), ChoiceValueOf(s, kChoiceNormalX), ChoiceValueOf(s, kChoiceNormalY),
          ChoiceValueOf(s, kChoiceNormalSrcX), ChoiceValueOf(s, kChoiceNormalSrcY),
          ChoiceValueOf(s, kChoiceNormalWidth), ChoiceValueOf(s, kChoiceNormalHeight)};
}
// The x, y, w and h of this look are also the area in which Loop accepts a press.
Look HighLook(const ChoiceSlot& s) {
  return {ChoiceValueOf(s, kChoiceHighPlane), ChoiceValueOf(s, kChoiceHighX), ChoiceValueOf(s, kChoiceHighY),
          ChoiceValueOf(s, kChoiceHighSrcX), ChoiceValueOf(s, kChoiceHighSrcY), ChoiceValueOf(s, kChoiceHighWidth),
          ChoiceValueOf(s, kChoiceHighHeight)};
}

bool SkipKeyOrSkip() { return GetLiveFlag(LiveFlag::kSkip) == 1 || SkipKeyHeld() != 0; }

// A label may fill its field with no terminating zero, so the length is bounded by the field.
std::string Label(const char (&field)[kChoiceLabelSize]) {
  return std::string(field, strnlen(field, kChoiceLabelSize));
}

class ChoiceScreen {
 public:
  ChoiceScreen() : planes_(5), active_(ScreenKind::kChoice) {}
  // Some paths return before Loop has joined the glide; destroying a std::thread that is still
  // joinable would terminate the program.
  ~ChoiceScreen() { EndGlide(); }
  ChoiceScreen(const ChoiceScreen&) = delete;
  ChoiceScreen& operator=(const ChoiceScreen&) = delete;

  int Run(const char* message, int noFadeIn, int noFadeOut, int preselected) {
    StateImage& st = LiveState();
    // The shown marks are copied once here and stay fixed for the whole wait, while the rectangles
    // are read from the live state on each pass of Loop.
    for (int i = 0; i < kChoiceSlots; ++i) shown_[i] = st.choices[i].shown == 1;
    shownCount_ = static_cast<int>(std::count(shown_, shown_ + kChoiceSlots, true));
    if (shownCount_ == 0 && !reportedEmpty_) {
      // Only the buttons, a right click or a stop can end this wait: say why
      // nothing shows.
      ReportErrorF("選択肢が一つも表示されていません（70番・71番命令で選択肢を設定してください）");
    }
    SetUp(message);
    // A value outside the slots, such as -1, leaves the choice to the player.
    if (preselected >= 0 && preselected < kChoiceSlots) return Preselected(preselected, noFadeOut);
    if (preselected >= kChoiceSlots) preselected = -1;
    if (GetLiveFlag(LiveFlag::kSkip) == 0 && GetLiveFlag(LiveFlag::kSuperSkip) == 0 && noFadeIn == 0) {
      const int faded = FadeIn();
      // A nonzero result is the 255 of Stopped, which has already cleared the opacities and the
      // slots.
      if (faded != 0) return faded;
    }
    // A fade of two or more steps has already announced the screen and left the opacity above 0. A
    // shorter one leaves it at 0, and the announcement is made below.
    const bool announced = st.display.overlayAlpha[kChoiceOverlay] > 0;
    st.display.overlayAlpha[0] = st.display.overlayAlpha[1] = 255;
    if (!announced) NoteScreenShown(ScreenKind::kChoice);
    // Function keys pressed before the wait begins are dropped, so the loop does not act on them.
    for (auto& f : Input().functionKeys) f.store(0);
    return Loop(noFadeOut);
  }

 private:
  // The names count the five planes asked for in the constructor; a new one needs a larger number
  // there.
  enum PlaneIndex { kNormal, kHigh, kFrame, kScratch1, kScratch2 };

  void EndGlide() {
    if (glide_.joinable()) glide_.join();
  }

  void SetUp(const char* message) {
    StateImage& st = LiveState();
    Plane& mp = GetSpecialPlane(SpecialPlane::kMessage);
    {
      // The system thread composes at the same time, so the lock keeps it from showing a
      // half-cleared message plane.
      SystemSection lock;
      ClearAlphaRect(mp, 0, 0, WindowWidth(), WindowHeight());
    }
    TakeWheel(1);
    // N, H and F carry their masks into the overlay: only the choices show.
    for (int i : {kNormal, kHigh, kFrame}) planes_[i].MaskFlg = kMaskOn;
    bool first = true;
    for (int i = 0; i < kChoiceSlots; ++i) {
      if (!shown_[i]) continue;
      const ChoiceSlot& s = st.choices[i];
      if (first && Settings().mouseAutoMove == 1) {
        // The pointer glides to the choices while they appear, not before:
        // the choices answer the click at once.
        const int x = st.selectCursorStart[0], y = st.selectCursorStart[1], thread = ScreenThread();
        // The values are captured by copy, and the thread number is read beforehand on the calling
        // thread. The callback ends the glide as soon as ScriptSleep reports failure for that
        // number.
        glide_ = std::thread([x, y, thread] {
          MoveCursorSmoothly(x, y, kCursorMoveDelayMs, kCursorMoveStep, [thread] { return !ScriptSleep(thread, 0); });
        });
      }
      // One glide at most: assigning to glide_ while it still holds a thread would terminate the
      // program.
      first = false;
      const Look n = NormalLook(s), h = HighLook(s);
      // A slot plane that holds no picture draws nothing; its rectangles
      // still choose.
      DrawLook(planes_[kNormal], n);
      DrawLook(planes_[kHigh], h);
      const int font = ChoiceValueOf(s, kChoiceLabelFont);
      // The offsets shift the whole label rectangle and do not narrow it: with x 100, an offset of
      // 10 and width 200, the text gets 110 to 310.
      const int l1x = n.x + ChoiceValueOf(s, kChoiceLabel1DX), l1y = n.y + ChoiceValueOf(s, kChoiceLabel1DY);
      const int l2x = h.x + ChoiceValueOf(s, kChoiceLabel2DX), l2y = h.y + ChoiceValueOf(s, kChoiceLabel2DY);
      DrawTextBlended(planes_[kNormal], TextRect{l1x, l1y, l1x + n.w, l1y + n.h}, kLabel1Colour, kLabelEdge, font,
                      Label(s.label1).c_str(), 1);
      DrawTextBlended(planes_[kHigh], TextRect{l2x, l2y, l2x + h.w, l2y + h.h}, kLabel2Colour, kLabelEdge, font,
                      Label(s.label2).c_str(), 1);
    }
    // The question stays whole above the choices.
    TextDisplayState& d = st.textDisplay;
    if (d.windowShown == 1) {
      // The question is redrawn in the colours chosen by the read-text setting, text and edge
      // taken from the same pair.
      const bool readPair = Settings().readColour == 1;
      const std::uint32_t tc = readPair ? d.readTextColour : d.normalTextColour;
      const std::uint32_t ec = readPair ? d.readEdgeColour : d.normalEdgeColour;
      const TextRect textRect{d.textRect.x0, d.textRect.y0, d.textRect.x1, d.textRect.y1};
      const TextRect nameRect{d.nameRect.x0, d.nameRect.y0, d.nameRect.x1, d.nameRect.y1};
      SystemSection lock;
      TextRect at = textRect;
      if (d.namePresent == 1) {
        if (d.nameMode == 1 || d.nameMode == 2) {
          const TextRect box = MeasureText(nameRect, kNameFont, d.formattedName);
          TextRect centred = nameRect;
          // Half of the unused width goes to the left: in a name box from 100 to 300, a name 80
          // wide starts at 100 + (200 - 80) / 2 = 160.
          centred.x0 = nameRect.x0 + ((nameRect.x1 - nameRect.x0) - (box.x1 - box.x0)) / 2;
          DrawMessageNow(TextRect{}, centred, tc, ec, kNameFont, d.formattedName);
        } else {
          const TextRect box = DrawMessageNow(TextRect{}, textRect, tc, ec, kNameFont, d.formattedName);
          at.x0 += box.x1 - box.x0;  // the text follows the name, as the line showed it
        }
      } else {
        // With no name present, the stored one is emptied so that a name from an earlier line does
        // not linger.
        d.formattedName[0] = '\0';
      }
      DrawMessageNow(TextRect{}, at, tc, ec, 0, message != nullptr ? message : "");
    }
    // Presses made before the choices were drawn are taken and ignored, so that they cannot
    // choose.
    TakeClick();
    TakeRightButton();
  }

  // A slot's look from its plane; a picture without a mask is opaque.
  static void DrawLook(Plane dst, const Look& look) {
    const Plane* src = PlaneByNumber(look.plane);
    // A missing plane or a failed copy leaves the mask untouched, so nothing of this look becomes
    // visible.
    if (src == nullptr || !CopyPlaneRect(dst, look.x, look.y, look.w, look.h, *src, look.sx, look.sy, 0)) return;
    if (src->MaskFlg != kMaskOn) FillMaskRows(dst, look.x, look.y, look.w, look.h, 255);
  }

  // F: the normal frame with slot `slot` highlighted.
  void HighlightInto(int slot) {
    // Starting again from the plain frame removes the previous highlight; slot -1 stops here and
    // leaves none.
    CopyWhole(planes_[kFrame], planes_[kNormal]);
    if (slot < 0) return;
    const Look h = HighLook(LiveState().choices[slot]);
    // SetUp drew the highlighted look at its place in the window, so source and target coordinates
    // are the same.
    CopyPlaneRect(planes_[kFrame], h.x, h.y, h.w, h.h, planes_[kHigh], h.x, h.y, 0);
  }

  // F into the second overlay: all of it, or only the TopMostPlane2 rectangle.
  void ShowChoiceFrame(bool whole) {
    Plane& overlay = GetSpecialPlane(SpecialPlane::kOverlay1);
    Rect4 r = Layout().topMost2;
    // An empty layout rectangle stands for the whole window, otherwise nothing would be copied.
    if (whole || r.Empty()) r = Rect4{0, 0, WindowWidth(), WindowHeight()};
    SystemSection lock;
    CopyPlaneRect(overlay, r.x0, r.y0, r.Width(), r.Height(), planes_[kFrame], r.x0, r.y0, 0);
  }

  void SetOpacities(int value) {
    StateImage& st = LiveState();
    st.display.overlayAlpha[0] = value;
    st.display.overlayAlpha[1] = value;
    NotifyInputWaiters();
  }

  int Preselected(int slot, int noFadeOut) {
    HighlightInto(slot);
    ShowChoiceFrame(true);
    LiveState().display.overlayAlpha[kChoiceOverlay] = 255;
    PlayClickSound();
    ForgetClicks();
    // While skipping, the half second of showing the pick is left out. A stop during it returns
    // 255 in place of the slot.
    if (!SkipKeyOrSkip() && !ScreenSleep(kPreselectedShowMs)) return Stopped(true);
    return End(slot, noFadeOut != 0);
  }

  // 0 when the fade ended and the loop follows; a result otherwise.
  int FadeIn() {
    StateImage& st = LiveState();
    // One trial composition: how long a frame takes on this machine.
    const std::uint32_t begun = TickCount();
    CopyWhole(planes_[kFrame], planes_[kNormal]);
    // The results in the two scratch planes are never shown; just the time taken matters.
    BlendPlaneRect(planes_[kScratch1], 0, 0, WindowWidth(), WindowHeight(), planes_[kFrame], 0, 0, 255);
    RenderLayers(planes_[kScratch2], 0);
    const int trial = static_cast<int>(TicksSince(begun, TickCount()));
    const int fadeTime = std::max(0, static_cast<int>(Settings().fadeTime));
    // The measured frame time is added to the hold time, so a slow machine gets fewer steps over
    // about the same span.
    const int steps = ChoiceFadeSteps(fadeTime, trial);
    ShowChoiceFrame(true);
    st.display.overlayAlpha[kChoiceOverlay] = 0;
    for (int i = 1; i < steps; ++i) {
      st.display.overlayAlpha[kChoiceOverlay] = ChoiceFadeOpacity(i, steps);
      NotifyInputWaiters();
      if (i == 1) NoteScreenShown(ScreenKind::kChoice);
      const std::uint32_t stepBegun = TickCount();
      while (TicksSince(stepBegun, TickCount()) <= static_cast<std::uint32_t>(fadeTime)) {
        if (!ScreenSleep(1)) return Stopped(true);
        // Returning 0 early still ends at full opacity, because Run sets 255 right after the fade.
        if (SkipKeyHeld() != 0) return 0;
        if (Settings().clickSkipsEffects == 1 && TakeClick()) return 0;
      }
    }
    return 0;
  }

  int Loop(int noFadeOut) {
    // Waits for the glide to finish, so that the pointer is not being moved while the loop reads
    // it.
    EndGlide();
    StateImage& st = LiveState();
    int selection = -1, highlighted = -1;
    // The loop works on its own copies and writes them back at the end of each pass, so a change
    // made to these flags elsewhere is overwritten.
    std::int32_t skip = GetLiveFlag(LiveFlag::kSkip), autoMode = GetLiveFlag(LiveFlag::kAuto);
    // This setting gives the loop either the stepping keys or the wheel that opens the history,
    // not both.
    const bool scrollKeys = Settings().cursorKeys == 0;
    for (;;) {
      NoteScreenWait();
      // 1. Keys and the wheel.
      if (scrollKeys) {
        if (TakeKeyEvent(208)) selection = ChoiceKeyStep(selection, true, shown_);
        if (TakeKeyEvent(200)) {
          TakeWheel(1);
          selection = ChoiceKeyStep(selection, false, shown_);
        }
      } else if (TakeWheel(0) == kWheelUp) {
        TakeWheel(1);
        OpenSystemScreen(kScreenHistory, false, true);
        TakeWheel(1);
      }
      // 2. The pointer.
      int chosen = -1;
      bool underPointer = false;
      bool changed = false;
      for (int i = 0; i < kChoiceSlots && chosen < 0; ++i) {
        if (!shown_[i]) continue;
        const Look n = NormalLook(st.choices[i]), h = HighLook(st.choices[i]);
        if (!CursorInRect(n.x, n.y, n.x + n.w, n.y + n.h)) continue;
        underPointer = true;
        // Sound and redraw happen just on a change. If a key moved the selection while the pointer
        // rests on a slot, the pointer takes it back here.
        if (!(selection == i && highlighted == i)) {
          PlayHoverSound();
          selection = highlighted = i;
          HighlightInto(i);
          changed = true;
        }
        // Two areas must agree: the pointer is inside the plain look now, and the press fell
        // inside the highlighted one.
        if (TakePressInRect(h.x, h.y, h.x + h.w, h.y + h.h)) {
          PlayClickSound();
          // The press that chose is also removed from the pending clicks, so that it does not act
          // again later.
          TakeClick();
          chosen = i;
        }
      }
      // 3. The keyboard's selection.
      if (chosen < 0 && !underPointer && scrollKeys && selection >= 0 && selection < kChoiceSlots &&
          shown_[selection]) {
        // A key selection may rest on a hidden slot; the test above keeps that from being
        // highlighted or chosen, and a slot under the pointer takes precedence.
        if (highlighted != selection) {
          PlayHoverSound();
          highlighted = selection;
          HighlightInto(selection);
          changed = true;
        }
        if (TakeKeyEvent(28)) {
          PlayClickSound();
          TakeClick();
          chosen = selection;
        }
      }
      // 4.
      if (changed) ShowChoiceFrame(false);
      // A skip that is on when the choice is made also drops the fade-out.
      if (chosen >= 0) return End(chosen, noFadeOut != 0 || skip == 1);
      // 5. The message window: the voice again, or the button bar.
      const TextDisplayState& d = st.textDisplay;
      if (d.windowShown == 1) {
        const TextRectRecord vb = d.voiceButtonRect;
        if (CursorInRect(vb.x0, vb.y0, vb.x1, vb.y1)) {
          // The click is taken first, so one on this button is used up even when there is no voice
          // to play.
          if (TakeClick() && d.voicePresent == 1 && d.namePresent == 1 && Settings().soundOn == 1) {
            PlaySound(st.interpreter.voiceName, kSoundPlayOnce, kVoiceChannel, 0, 0, ChannelGroupVolume(kVoiceChannel));
          }
        } else {
          const int event = PollSystemButtons(true);
          if (event == kButtonOutside) {
            // A click outside the buttons cancels both modes.
            skip = autoMode = 0;
          } else if (event == kChoiceAutoCode || event == kButtonAuto) {
            // Auto and skip exclude each other: switching one on clears the other, while switching
            // one off leaves the other alone.
            autoMode = autoMode == 1 ? 0 : 1;
            if (autoMode == 1) skip = 0;
          } else if (event == kChoiceSkipCode || event == kButtonSkip) {
            skip = skip == 1 ? 0 : 1;
            if (skip == 1) autoMode = 0;
          } else if (event == kButtonStopThread) {
            return Stopped(false);
          } else if (event == kButtonStateReplaced) {
            return Replaced();
          }
        }
      }
      // 6. The right click.
      if (TakeRightButton() && st.rightClickFlg != 0) {
        if (Settings().rightClick == 0) {
          int id = Settings().lastSaveLoadScreen;
          // Anything but the save or load screen falls back to save.
          if (id != kScreenSave && id != kScreenLoad) id = kScreenSave;
          const int r = OpenSystemScreen(id, true, true);
          if (r == kScreenResultLeft) return Stopped(false);
          if (r == kScreenResultReplaced) return Replaced();
        } else {
          HideWindowsUntilClick();
        }
      }
      // 7.
      SetLiveFlag(LiveFlag::kSkip, skip);
      // Written on each pass, so code outside this loop sees a button's effect at once.
      SetLiveFlag(LiveFlag::kAuto, autoMode);
      SetLiveFlag(LiveFlag::kSuperSkip, 0);
      if (!ScreenSleep(1)) return Stopped(true);
    }
  }

  int End(int slot, bool noFadeOut) {
    StateImage& st = LiveState();
    if (!noFadeOut) {
      // A skip key, or a click where the settings allow it, cuts the fade short and still returns
      // the slot; a stop returns 255 although a slot was chosen.
      for (int alpha = kFadeOutFirst; alpha > 0; alpha -= kFadeOutStep) {
        st.display.overlayAlpha[kChoiceOverlay] = alpha;
        NotifyInputWaiters();
        const std::uint32_t begun = TickCount();
        bool ended = false;
        while (TicksSince(begun, TickCount()) <= kFadeOutHoldMs) {
          if (!ScreenSleep(1)) return Stopped(true);
          if (SkipKeyHeld() != 0 || (Settings().clickSkipsEffects == 1 && TakeClick())) {
            ended = true;
            break;
          }
        }
        if (ended) break;
      }
    }
    SetOpacities(0);
    SetLiveFlag(LiveFlag::kSkip, 0);
    SetLiveFlag(LiveFlag::kAuto, 0);
    SetLiveFlag(LiveFlag::kSuperSkip, 0);
    TakeWheel(1);
    return slot;
  }

  // Leaves the live flags and the slots alone, since they now belong to the state that took the
  // old one's place.
  int Replaced() {
    SetOpacities(0);
    return kChoiceReplaced;
  }

  // The argument is true where a sleep reported the stop, and false where a button or a system
  // screen did. Unlike End, this also hides each slot.
  int Stopped(bool suspend) {
    if (suspend) SuspendPresent();
    SetOpacities(0);
    for (ChoiceSlot& s : LiveState().choices) s.shown = 0;
    return kChoiceStopped;
  }

  WorkPlanes planes_;
  ActiveScreenScope active_;
  std::thread glide_;
  bool shown_[kChoiceSlots] = {};
  int shownCount_ = 0;
  bool reportedEmpty_ = false;
};

}  // namespace

// With a hold of 20 ms and a trial of 15 ms, 700 / 35 gives 20 steps. A sum of 0 would divide by
// zero and gets 700; a sum above 700 gives 0 steps, hence no fade.
int ChoiceFadeSteps(int fadeTimeMs, int trialMs) {
  const unsigned per = static_cast<unsigned>(std::max(0, fadeTimeMs) + std::max(0, trialMs));
  return per == 0 ? kFadeInSpanMs : static_cast<int>(static_cast<unsigned>(kFadeInSpanMs) / per);
}

// Of 20 steps, the first gives 256 / 20 - 1 = 11 and the last 255. FadeIn stops one step earlier,
// at 242.
int ChoiceFadeOpacity(int step, int steps) { return steps <= 0 ? 255 : 256 * step / steps - 1; }

int ChoiceKeyStep(int selection, bool down, const bool shown[kChoiceSlots]) {
  if (selection < 0) {
    if (down) return 0;
    // Up with nothing selected: the slot whose index is the number of
    // shown slots less one.
    return static_cast<int>(std::count(shown, shown + kChoiceSlots, true)) - 1;
  }
  if (down) {
    // Hidden slots are passed over and the ends do not wrap: with slots 0 and 2 shown, down from 0
    // gives 2, and down again stays at 2.
    for (int i = selection + 1; i < kChoiceSlots; ++i) {
      if (shown[i]) return i;
    }
  } else {
    // The cap keeps the first index read inside the array if the selection lies beyond the slots.
    for (int i = std::min(selection, kChoiceSlots) - 1; i >= 0; --i) {
      if (shown[i]) return i;
    }
  }
  return selection;
}

int ShowChoiceScreen(const char* messageText, int noFadeIn, int noFadeOut, int preselected) {
  // Nothing to show the choices on: only a preselected slot can be taken.
  if (!ScreensHaveDisplay()) return preselected >= 0 && preselected < kChoiceSlots ? preselected : kChoiceStopped;
  // Its destructor waits for a glide still running, so no pointer movement outlasts this call.
  ChoiceScreen screen;
  return screen.Run(messageText, noFadeIn, noFadeOut, preselected);
}

}  // namespace orvik
