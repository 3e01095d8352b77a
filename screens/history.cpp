// The message history: the last 500 lines, three at a time, read again from
// the script files at the positions the history list keeps.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "core/core.h"
#include "core/locks.h"
#include "display/display.h"
#include "input/input.h"
#include "platform/clock.h"
#include "platform/keys.h"
#include "screens/internal.h"
#include "screens/screens.h"
#include "script/registers.h"
#include "script/script.h"
#include "sound/sound.h"
#include "state/state.h"
#include "text/text.h"

namespace orvik {
namespace {

// Shows three recorded messages at a time and lets the player scroll them, replay their voices and
// leave. Setup saves the screen, builds a plain and a highlighted page, then enters a loop that
// shows the plain page with the region under the pointer copied from the highlighted one. Buttons,
// wheel, keys and scroll bar all come down to changes of one number, the first entry shown. They
// may push it out of range; one step late in each pass clamps it and has both pages drawn again.
// The script buffer is shared by successive openings.
constexpr std::uint32_t kTextColour = 0xFFFFFF;
constexpr std::uint32_t kEdgeColour = 0x010101;
constexpr std::uint32_t kFrameSleepMs = 1;
constexpr std::uint32_t kRestSleepMs = 5;
// Not a real entry number: the clamp in Loop brings it back to the last page, so with 40 entries
// 500 becomes 37.
constexpr int kEndFirst = 500;  // End: as far down as there is

// Region codes of "HISTMAINM".
enum HistoryCode : int {
  kCodeVoice1 = 10,
  kCodeVoice2 = 20,
  kCodeVoice3 = 30,
  kCodeNever = 40,
  kCodeUp3 = 50,
  kCodeDown3 = 60,
  kCodeUp1 = 70,
  kCodeDown1 = 80,
  kCodeTrack = 90,
  kCodeClose = 100,
};

// Tests a range, so a new code between 50 and 80 would count as a scroll button.
bool IsScrollButton(int code) { return code >= kCodeUp3 && code <= kCodeDown1; }
// Gives -1 for a code that is no voice button; callers check for it before indexing voices_.
int VoiceSlotOf(int code) { return code == kCodeVoice1 ? 0 : code == kCodeVoice2 ? 1 : code == kCodeVoice3 ? 2 : -1; }

// The history's own script buffer and the name of the file in it; both
// outlive the screen, so a file is read again only when an entry needs
// another one. Thread 0's labels are never touched.
struct HistoryBuffer {
  std::unique_ptr<std::uint8_t[]> bytes;
  std::string file;
};
HistoryBuffer& Buffer() {
  static HistoryBuffer b;
  // The 16 bytes past the size given to ReadField leave room for DrawPage to look at the byte
  // after a lead character in the last position.
  if (!b.bytes) b.bytes = std::make_unique<std::uint8_t[]>(kScriptBufferSize + 16);
  return b;
}

// DrawPage fills one for each slot. The region map is the same whatever the slots hold, so present
// decides whether a voice button reacts.
struct SlotVoice {
  bool present = false;
  std::string name;
};

}  // namespace

// Call it once per frame while held, and put a fresh ScrollRepeat in its place on release. Started
// at tick 1000 it returns true at once, false up to 1299, and true on each call from 1300 on.
bool ScrollRepeatStep(ScrollRepeat& r, std::uint32_t now) {
  if (r.state == ScrollRepeat::kIdle) {
    r.state = ScrollRepeat::kFirstStep;
    r.start = now;
    return true;
  }
  if (r.state == ScrollRepeat::kFirstStep && TicksSince(r.start, now) >= kScrollRepeatDelayMs) {
    r.state = ScrollRepeat::kRepeating;
  }
  return r.state == ScrollRepeat::kRepeating;
}

// With a bar from 100 to 500, a thumb of 40 and 63 entries, 360 free pixels are shared by 60
// steps, 6 pixels each. The early return also keeps a count of exactly three from dividing by
// zero.
double HistoryThumbStep(int count, int barTop, int barBottom, int thumbHeight) {
  if (count <= kHistorySlots) return 0;
  return static_cast<double>(barBottom - barTop - thumbHeight) / static_cast<double>(count - kHistorySlots);
}

// On the bar of 100 to 500 with 6 pixels per entry, first 10 gives 160, and an unclamped 500 gives
// 460, the lowest place. A list that fits on one page rests there too. The max keeps the clamp's
// bounds in order when the thumb is taller than the bar.
int HistoryThumbTop(int first, int count, int barTop, int barBottom, int thumbHeight) {
  const int lowest = std::max(barTop, barBottom - thumbHeight);
  if (count <= kHistorySlots) return lowest;
  const double step = HistoryThumbStep(count, barTop, barBottom, thumbHeight);
  const int top = static_cast<int>(barTop + first * step);
  return std::clamp(top, barTop, lowest);
}

namespace {

class HistoryScreen {
 public:
  HistoryScreen() : planes_(9), active_(ScreenKind::kHistory) {}

  // Returns 0 only when the screen's thread is asked to stop; closing the screen, or finding
  // nothing to show, gives 1.
  int Run() {
    StateImage& st = LiveState();
    count_ = std::clamp(static_cast<int>(st.interpreter.historyCount), 0, kHistoryCapacity);
    if (count_ < 1 || st.mesHistoryFlg == 0) return 1;
    if (!planes_.Valid()) return 1;
    Plane screen = ScreenPlane();
    // 2: the screen as it was, and the game without its windows.
    CopyWhole(planes_[kScreenCopy], screen);
    DrawGameWithoutWindows(screen);
    CopyWhole(planes_[kPage], screen);
    CopyWhole(planes_[kHighPage], screen);
    // 3: the pictures of the set "_TT" selects.
    const bool setB = RegisterKind("_TT") == kRegisterKindInt && IntOperand("_TT") != 0;
    const char* suffix = setB ? "_B" : "_A";
    const bool main = LoadScreenImage((std::string("HISTMAIN") + suffix).c_str(), &planes_[kMain]);
    LoadScreenImage((std::string("HISTMAINC") + suffix).c_str(), &planes_[kMainHigh]);
    LoadScreenImage((std::string("HISTMAINP") + suffix).c_str(), &planes_[kParts]);
    if (!LoadScreenImage("HISTMAINM", &planes_[kRegions]) || !main) {
      // Reported by the loader: without its map nothing could be clicked.
      CopyWhole(screen, planes_[kScreenCopy]);
      return 1;
    }
    BlendPlaneRect(planes_[kPage], 0, 0, WindowWidth(), WindowHeight(), planes_[kMain], 0, 0, 255);
    BlendPlaneRect(planes_[kHighPage], 0, 0, WindowWidth(), WindowHeight(), planes_[kMainHigh], 0, 0, 255);
    // Kept without any entry on them: DrawPage only draws on top, so Loop restores both pages from
    // these before each new page, or old text would show through.
    CopyWhole(planes_[kCleanPage], planes_[kPage]);
    CopyWhole(planes_[kCleanHigh], planes_[kHighPage]);
    // 4, 5.
    StopVoice();
    // Opens on the newest entries. With fewer than three this is negative, for example -1 for two
    // entries, which DrawPage allows for.
    first_ = count_ - kHistorySlots;
    DrawPage();
    CopyWhole(screen, planes_[kPage]);
    PresentScreenPlane();
    NoteScreenShown(ScreenKind::kHistory);
    ForgetClicks();
    TakeWheel(1);
    // A key already down when the screen opens stays unarmed until it is let go, so the press that
    // led here does not scroll.
    for (int k = 0; k < 4; ++k) keyArmed_[k] = KeyDown(kScrollKeys[k]) == 0;
    return Loop();
  }

 private:
  enum PlaneIndex { kScreenCopy, kPage, kHighPage, kCleanPage, kCleanHigh, kMain, kMainHigh, kParts, kRegions };
  static constexpr int kScrollKeys[4] = {kKeyDown, kKeyUp, kKeyPageDown, kKeyPageUp};

  static void StopVoice() { PlaySound("0", kSoundStop, kVoiceChannel, 0, 0, ChannelGroupVolume(kVoiceChannel)); }

  // What a pass draws on the screen plane is presented at the top of the next pass. The stop exits
  // return without Close, so the saved screen is not put back on that way out.
  int Loop() {
    const ScreenLayout& l = Layout();
    Plane screen = ScreenPlane();
    const int thumbH = l.scrollThumb.Height();
    int lastFirst = first_;
    int hover = 0;
    for (;;) {
      NoteScreenWait();
      // 1, 2.
      if (!ScreenSleep(kFrameSleepMs)) return 0;
      PresentScreenPlane();
      CopyWhole(screen, planes_[kPage]);
      // 3.
      int code = CodeUnderPointer(planes_[kRegions], 0, 0);
      if (!ScreenSleep(kFrameSleepMs)) return 0;
      // 4: a voice button of a slot without a voice is no region.
      const int voiceSlot = VoiceSlotOf(code);
      const bool dead = code == kCodeNever || (voiceSlot >= 0 && !voices_[voiceSlot].present);
      if (!dead) {
        if (code != 0) {
          if (code != hover) PlayHoverSound();
          RegionCopy(screen, 0, 0, WindowWidth(), WindowHeight(), planes_[kHighPage], 0, 0, planes_[kRegions], code);
        }
        // Over a dead region the old value stays, so going from a button across a dead region and
        // back plays no second hover sound.
        hover = code;
      } else {
        code = 0;
      }
      // 5: a press on an active region.
      const std::uint32_t now = TickCount();
      InputPos at;
      const bool held = IsHeld(kAnySlot, nullptr) != 0;
      int hit = 0;
      if (TakeClick(&at)) {
        // The region the press landed on; a dead one is no region.
        hit = CodeAt(planes_[kRegions], 0, 0, at);
        const int slot = VoiceSlotOf(hit);
        if (hit == kCodeNever || (slot >= 0 && !voices_[slot].present)) hit = 0;
      }
      if (hit != 0) {
        const int voiceSlot = VoiceSlotOf(hit);
        if (voiceSlot >= 0) {
          StopVoice();
          ReplayVoice(voices_[voiceSlot].name.c_str());
        } else if (hit == kCodeTrack) {
          const int thumb = HistoryThumbTop(first_, count_, l.scrollTop, l.scrollBottom, thumbH);
          // A press on the thumb drags it; a press elsewhere on the track makes the thumb walk
          // towards the pointer.
          if (at.y >= thumb && at.y < thumb + thumbH) {
            dragging_ = true;
          } else {
            tracking_ = true;
          }
        } else if (hit == kCodeClose) {
          PlayClickSound();
          StopVoice();
          Close(screen);
          return 1;
        }
        // A press on a scroll button is the start of holding it.
      }
      // 6: held scroll buttons.
      if (IsScrollButton(code)) {
        const bool up = code == kCodeUp3 || code == kCodeUp1;
        const int amount = code == kCodeUp3 || code == kCodeDown3 ? 3 : 1;
        if (held) {
          // The one-line and three-line buttons of a direction share a repeat, so sliding from one
          // to the other while holding does not start the delay again.
          ScrollRepeat& r = up ? upButtons_ : downButtons_;
          if (ScrollRepeatStep(r, now)) first_ += up ? -amount : amount;
        } else {
          upButtons_ = ScrollRepeat{};
          downButtons_ = ScrollRepeat{};
        }
      }
      // 7: the wheel (the arrow keys also turn it in the scroll-key mode:
      // they scroll by their own repeat below).
      const bool arrowsHeld = KeyDown(kKeyUp) != 0 || KeyDown(kKeyDown) != 0;
      const int wheel = TakeWheel(0);
      if (!arrowsHeld) {
        if (wheel == kWheelUp) --first_;
        if (wheel == kWheelDown) ++first_;
      } else {
        TakeWheel(1);
      }
      // 8: keys, each with its own repeat.
      const bool scrollKeys = Settings().cursorKeys == 0;
      for (int k = 0; k < 4; ++k) {
        const bool down = KeyDown(kScrollKeys[k]) != 0;
        if (!down) {
          keyArmed_[k] = true;
          keys_[k] = ScrollRepeat{};
          continue;
        }
        // The first two keys are the arrows, which scroll only in the scroll-key mode; the page
        // keys work in both.
        if (!keyArmed_[k] || (k < 2 && !scrollKeys)) continue;
        if (ScrollRepeatStep(keys_[k], now)) {
          // In the order of kScrollKeys: down, up, page down, page up. The two arrays must change
          // together.
          static constexpr int kDelta[4] = {1, -1, 3, -3};
          first_ += kDelta[k];
        }
      }
      if (KeyDown(kKeyHome) != 0) first_ = 0;
      if (KeyDown(kKeyEnd) != 0) first_ = kEndFirst;
      // 9, 10: the track and the thumb.
      const InputPos cursor{Input().cursorPos.x.load(), Input().cursorPos.y.load()};
      const bool inside = cursor.x >= 0 && cursor.y >= 0 && cursor.x < WindowWidth() && cursor.y < WindowHeight();
      const double step = HistoryThumbStep(count_, l.scrollTop, l.scrollBottom, thumbH);
      if (tracking_) {
        // Leaving the window ends the walk for good, whereas a drag outside the window only pauses
        // and goes on when the pointer returns.
        if (!held || !inside) {
          tracking_ = false;
        } else {
          const int thumb = HistoryThumbTop(first_, count_, l.scrollTop, l.scrollBottom, thumbH);
          // One entry per pass, until the thumb's top is within half a step of the pointer;
          // without that margin it would swing to and fro around it.
          if (cursor.y > thumb + step * 0.5) ++first_;
          if (cursor.y < thumb - step * 0.5) --first_;
        }
      }
      if (dragging_) {
        if (!held) {
          dragging_ = false;
        } else if (count_ > kHistorySlots && inside && step > 0) {
          const int lowest = std::max(l.scrollTop, l.scrollBottom - thumbH);
          const double y = std::clamp(cursor.y, l.scrollTop, lowest);
          double thumb = l.scrollTop + std::clamp(first_, 0, count_ - kHistorySlots) * step;
          // Moves as many entries as needed in a single pass. With a top of 100 and 6 pixels per
          // entry, first 10 puts the thumb at 160; a pointer at 175 moves it to 166 and 172, and
          // first ends at 12.
          while (y > thumb + step * 0.5 && first_ < count_ - kHistorySlots) {
            ++first_;
            thumb += step;
          }
          while (y < thumb - step * 0.5 && first_ > 0) {
            --first_;
            thumb -= step;
          }
        }
      }
      // 11: the thumb at its place.
      const Rect4& tip = l.scrollThumb;
      if (!tip.Empty()) {
        const int thumbTop = HistoryThumbTop(std::max(first_, 0), count_, l.scrollTop, l.scrollBottom, thumbH);
        BlendPlaneRect(screen, l.scrollX, thumbTop, tip.Width(), tip.Height(), planes_[kParts], tip.x0, tip.y0, 255);
      }
      // 12: a new first entry draws the page again.
      if (first_ != lastFirst) {
        // The one place that brings first_ back into the list. The inner max keeps the upper bound
        // from going negative with fewer than three entries. If the clamp undoes the whole move,
        // the pages stay as they are.
        first_ = std::clamp(first_, 0, std::max(0, count_ - kHistorySlots));
        if (first_ != lastFirst) {
          CopyWhole(planes_[kPage], planes_[kCleanPage]);
          CopyWhole(planes_[kHighPage], planes_[kCleanHigh]);
          DrawPage();
        }
        lastFirst = first_;
        continue;
      }
      // 13.
      if (TakeRightButton()) {
        StopVoice();
        Close(screen);
        return 1;
      }
      if (!ScreenSleep(kRestSleepMs)) return 0;
    }
  }

  void Close(Plane screen) {
    CopyWhole(screen, planes_[kScreenCopy]);
    PresentScreenPlane();
    ForgetClicks();
    TakeWheel(1);
  }

  // The file an entry names into the history's buffer; false when it is
  // gone (reported once per file for as long as the screen is open).
  bool EnsureFile(const char* file) {
    HistoryBuffer& b = Buffer();
    if (b.file == file) return true;
    if (LoadScriptBody(file, b.bytes.get())) {
      b.file = file;
      return true;
    }
    // DrawPage asks again on every redraw, so without this set scrolling past a missing file would
    // repeat the message.
    if (reportedMissing_.insert(file).second) {
      ReportErrorF("メッセージ履歴のシナリオファイル%sが読み込めませんでした", file);
    }
    return false;
  }

  // Draws on both pages and refills voices_. A slot whose entry cannot be read is left empty and
  // the others are still drawn.
  void DrawPage() {
    const ScreenLayout& l = Layout();
    const StateImage& st = LiveState();
    const int n = FontSetSize();
    int index = std::max(first_, 0);
    for (int slot = 0; slot < kHistorySlots; ++slot, ++index) {
      voices_[slot] = SlotVoice{};
      // Matters when first_ is negative: index starts at 0, and with first_ at -1 only entries 0
      // and 1 pass.
      if (index > first_ + kHistorySlots - 1 || index >= count_) continue;
      const HistoryEntry entry = st.interpreter.history[index];
      // One byte longer than the stored name and zeroed, so a name that fills its whole field
      // still ends in a null.
      char file[kHistoryFileNameSize + 1] = {};
      std::memcpy(file, entry.fileName, kHistoryFileNameSize);
      if (!EnsureFile(file)) continue;
      const std::uint8_t* buffer = Buffer().bytes.get();
      std::int32_t pos = entry.position;
      if (pos < 0 || pos >= kScriptBufferSize) continue;
      char field[kScriptFieldSize];
      const unsigned char lead = buffer[pos];
      if (lead == '#' || lead == '!') {
        ++pos;
        // The result tells which delimiter ended the name, counted from 1: 3 is the equals sign, 4
        // the greater-than sign, and both mean that a voice follows.
        const int ended = ReadField(buffer, kScriptBufferSize, &pos, field, "\r\n=>");
        const std::string name = FormatSpeakerName(field);
        if (ended == 3 || ended == 4) {
          char voice[kScriptFieldSize];
          ReadField(buffer, kScriptBufferSize, &pos, voice, ended == 3 ? "\r\n," : "\r\n");
          voices_[slot].present = true;
          // After an equals sign the voice name ends at a comma or the line end; after a
          // greater-than sign it takes the rest of the line and gets that sign appended, so the
          // two forms stay distinct for ReplayVoice.
          voices_[slot].name = ended == 3 ? std::string(voice) : std::string(voice) + ">";
          const Rect4& b = l.historyVoice[slot];
          BlendPlaneRect(planes_[kPage], b.x0, b.y0, b.Width(), b.Height(), planes_[kParts], l.voiceSource.x,
                         l.voiceSource.y, 255);
          BlendPlaneRect(planes_[kHighPage], b.x0, b.y0, b.Width(), b.Height(), planes_[kParts],
                         l.voiceOverSource.x, l.voiceOverSource.y, 255);
        }
        const Rect4& tip = l.nameFrame;
        const Point2 at = l.historyNameFrame[slot];
        if (!tip.Empty()) {
          BlendPlaneRect(planes_[kPage], at.x, at.y, tip.Width(), tip.Height(), planes_[kParts], tip.x0, tip.y0, 255);
        }
        const Rect4& box = l.historyNameChar[slot];
        const TextRect nameRect{box.x0, box.y0, box.x1, box.y1};
        // Measured at the size it is drawn with, or the centring would be off: a name 120 wide in
        // a box of 200 starts 40 further right.
        const TextRect measured = MeasureText(nameRect, n - 4, name.c_str());
        TextRect centred = nameRect;
        centred.x0 += (box.Width() - (measured.x1 - measured.x0)) / 2;
        DrawTextBlended(planes_[kPage], centred, kTextColour, kEdgeColour, n - 4, name.c_str(), 0);
        // Skips to the quote that opens the message. This overwrites field, but the speaker's name
        // already has its own string.
        ReadField(buffer, kScriptBufferSize, &pos, field, "\"'");
      } else if (lead == '~') {
        ++pos;
        // The annotation's own opening quote, when it has one.
        if (buffer[pos] == '"' || buffer[pos] == '\'') ++pos;
      } else {
        ReadField(buffer, kScriptBufferSize, &pos, field, "\"'");
      }
      // Reads the message itself. An annotation may have no quotes, so the line end closes it too;
      // other messages can run over several lines.
      ReadField(buffer, kScriptBufferSize, &pos, field, lead == '~' ? "\"'\r\n" : "\"'");
      const Rect4& r = l.historyText[slot];
      DrawTextBlended(planes_[kPage], TextRect{r.x0, r.y0, r.x1, r.y1}, kTextColour, kEdgeColour, n - 2, field, 0);
    }
  }

  WorkPlanes planes_;
  ActiveScreenScope active_;
  int count_ = 0;
  // May be negative or past the end between the input steps and the clamp in Loop, so code in
  // between must allow for that.
  int first_ = 0;
  SlotVoice voices_[kHistorySlots];
  ScrollRepeat upButtons_, downButtons_, keys_[4];
  bool keyArmed_[4] = {};
  bool dragging_ = false, tracking_ = false;
  std::set<std::string> reportedMissing_;
};

}  // namespace

// The screen object lives only for this call, so its planes and its mark as the active screen are
// released on every return from Run.
int ShowHistory() {
  if (!ScreensHaveDisplay()) return 1;
  HistoryScreen screen;
  return screen.Run();
}

}  // namespace orvik
