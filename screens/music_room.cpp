// The music room: twelve tracks streamed from loose files on channel 0, the
// previous and next buttons that wrap round, and a volume knob for channels
// 0 and 1.
#include <algorithm>
#include <string>

#include "core/core.h"
#include "display/display.h"
#include "input/input.h"
#include "screens/code_screen.h"
#include "screens/internal.h"
#include "screens/screens.h"
#include "screens/title_screens.h"
#include "screens/title_tables.h"
#include "sound/sound.h"
#include "state/state.h"

namespace orvik {
namespace {

// Runs the music room as a loop that waits for a region code, acts on it and composes the picture
// anew. The track chosen last, whether it is playing, the volume and the knob's position are the
// whole state, and the picture is always built from them. Track changes go through one method that
// refuses locked or invalid numbers, so the searches for a neighbour may return -1. The volume
// chosen here lasts only as long as the room: the user's setting is read but not written.
constexpr int kCodeFirstTrack = 10;
constexpr int kCodePrevious = 110;
constexpr int kCodeStop = 120;
constexpr int kCodeAgain = 130;
constexpr int kCodeNext = 140;
constexpr int kCodeLeave = 150;
constexpr int kCodeKnobLeft = 160;
constexpr int kCodeKnobRight = 170;
constexpr int kCodeKnobDrag = 180;

constexpr int kKnobLeft = 322;
constexpr int kKnobRight = 658;
constexpr int kKnobRange = kKnobRight - kKnobLeft;  // 336 pixels
constexpr int kKnobPixelsPerStep = 3;
constexpr int kMaxVolume = 100;
// The knob's picture: this rectangle of "BGMModeC", drawn centred on the
// knob's x with its top at kKnobTop.
constexpr int kKnobSourceX = 0, kKnobSourceY = 0, kKnobWidth = 16, kKnobHeight = 24;
constexpr int kKnobTop = 396;

constexpr int kStreamArgument = 200;  // streamed from the loose "<name>.wav"
constexpr int kMusicChannel = 0;
constexpr int kSecondMusicChannel = 1;
constexpr std::uint32_t kLoopSleepMs = 5;
constexpr std::uint32_t kDragSleepMs = 5;
constexpr int kShowKind = 1;
constexpr int kShowMs = 300;

// A track without an unlock item is open from the start.
bool TrackPlayable(int k) {
  const MusicTrack& t = MusicTrackAt(k);
  return t.unlock == nullptr || ItemUnlocked(t.unlock);
}

// Run is called once per object. When the engine is stopping it returns at once, without the
// closing steps that stop the track and set the channel volumes back.
class MusicRoom {
 public:
  MusicRoom() : planes_(kPlaneCount), loop_(ScreenKind::kMusicRoom) {}

  void Run() {
    if (!planes_.Valid()) return;
    volume_ = std::clamp(Settings().musicVolume, 0, kMaxVolume);
    knob_ = MusicKnobAt(volume_);
    // The room's picture carries the codes in its mask.
    LoadScreenImage("BGMMode", &planes_[kBase]);
    LoadScreenImage("BGMModeC", &planes_[kLit]);
    StopChannel(kMusicChannel);
    StopChannel(kSecondMusicChannel);
    loop_.Accept([](int code) { return Reacts(code); });
    Compose();
    loop_.Show(kShowKind, kShowMs);
    ForgetClicks();
    for (;;) {
      const int code = loop_.Pass(kLoopSleepMs);
      if (code == kLoopStopping) return;
      if (code == kLoopRightClick || code == kCodeLeave) break;
      if (code <= 0) continue;
      if (code >= kCodeFirstTrack && code < kCodeFirstTrack + kMusicTrackCount) {
        Play(code - kCodeFirstTrack);
      } else if (code == kCodePrevious) {
        Play(MusicPreviousTrack(current_, TrackPlayable));
      } else if (code == kCodeNext) {
        Play(MusicNextTrack(current_, TrackPlayable));
      } else if (code == kCodeAgain) {
        Play(current_);
      } else if (code == kCodeStop) {
        // current_ is kept, so the again button restarts this track and previous and next still
        // count from it.
        StopChannel(kMusicChannel);
        playing_ = false;
        Redraw();
      } else if (code == kCodeKnobLeft || code == kCodeKnobRight) {
        // One click is one pixel, and three pixels make one step of volume, so a single click may
        // leave the volume as it was.
        MoveKnob(knob_ + (code == kCodeKnobLeft ? -1 : 1));
      } else if (code == kCodeKnobDrag) {
        if (!Drag()) return;
      }
      // Drops presses made while the action ran, so they do not set off another one.
      ForgetClicks();
    }
    StopChannel(kMusicChannel);
    // The game's music plays at the setting again.
    SetChannelVolume(kMusicChannel, Settings().musicVolume);
    SetChannelVolume(kSecondMusicChannel, Settings().musicVolume);
  }

 private:
  enum PlaneIndex { kBase, kLit, kShown, kSpare, kPlaneCount };

  // A locked track's code is refused here, so its button does not react; Compose dims the same
  // tracks.
  static bool Reacts(int code) {
    if (code >= kCodeFirstTrack && code < kCodeFirstTrack + kMusicTrackCount) {
      return TrackPlayable(code - kCodeFirstTrack);
    }
    switch (code) {
      case kCodePrevious:
      case kCodeStop:
      case kCodeAgain:
      case kCodeNext:
      case kCodeLeave:
      case kCodeKnobLeft:
      case kCodeKnobRight:
      case kCodeKnobDrag:
        return true;
      default:
        return false;
    }
  }

  static void StopChannel(int channel) { PlaySound("0", kSoundStop, channel, 0, 0, 0); }

  // The room as shown: the picture, the track playing lit, the knob.
  void Compose() {
    // Starts from the untouched base each time, which removes the old knob and highlight. The knob
    // comes last so that it lies on top. The base also supplies the codes, so nothing may be drawn
    // on it.
    Plane shown = planes_[kShown];
    CopyWhole(shown, planes_[kBase]);
    for (int k = 0; k < kMusicTrackCount; ++k) {
      if (!TrackPlayable(k)) DimWhereCode(shown, planes_[kBase], kCodeFirstTrack + k);
    }
    if (playing_ && current_ >= 0) {
      CopyWhereCode(shown, 0, 0, planes_[kLit], planes_[kBase], kCodeFirstTrack + current_, false);
    }
    BlendPlaneRect(shown, knob_ - kKnobWidth / 2, kKnobTop, kKnobWidth, kKnobHeight, planes_[kLit], kKnobSourceX,
                   kKnobSourceY, 255);
    loop_.Use(shown, planes_[kLit], planes_[kBase]);
  }

  void Redraw() {
    Compose();
    loop_.Show();
  }

  // Also takes -1, from current_ before a first choice or from a search that found nothing, and
  // then leaves everything as it is.
  void Play(int k) {
    if (k < 0 || k >= kMusicTrackCount || !TrackPlayable(k)) return;
    current_ = k;
    StopChannel(kMusicChannel);
    const char* file = MusicTrackAt(k).file;
    playing_ = PlaySound(file, kSoundLoop, kMusicChannel, kStreamArgument, 0, volume_) != 0;
    // With sound output off a failure is expected and goes unreported. The track stays the current
    // one but is not lit, and previous and next go on from it.
    if (!playing_ && SoundOutputOn()) ReportErrorF("%s.wavファイルが読み込めませんでした", file);
    Redraw();
  }

  void MoveKnob(int x) {
    const int knob = std::clamp(x, kKnobLeft, kKnobRight);
    // Keeps a drag with the pointer at rest, or beyond either end, from redrawing on every pass.
    if (knob == knob_) return;
    knob_ = knob;
    volume_ = MusicVolumeAtKnob(knob_);
    SetChannelVolume(kMusicChannel, volume_);
    SetChannelVolume(kSecondMusicChannel, volume_);
    Redraw();
  }

  // The knob follows the pointer until the button is let go. False when
  // the engine is stopping.
  bool Drag() {
    InputState& in = Input();
    for (;;) {
      NoteScreenWait();
      // Moves before testing the button, so the position at the moment of release still counts.
      MoveKnob(in.cursorPos.x.load());
      if (IsHeld(kAnySlot, nullptr) == 0) return true;
      if (!ScreenSleep(kDragSleepMs)) {
        SuspendPresent();
        return false;
      }
    }
  }

  WorkPlanes planes_;
  CodeScreen loop_;
  int current_ = -1;
  bool playing_ = false;
  int volume_ = 0;
  int knob_ = kKnobLeft;
};

}  // namespace

// Position 400 gives 78 / 3 = 26. The clamp takes effect before the right end: 622 already gives
// 100, and so does everything up to 658.
int MusicVolumeAtKnob(int x) { return std::clamp((x - kKnobLeft) / kKnobPixelsPerStep, 0, kMaxVolume); }

// Multiplies before dividing to keep the precision of whole numbers: volume 50 gives 322 + 16800 /
// 100 = 490.
int MusicKnobAt(int volume) { return kKnobLeft + std::clamp(volume, 0, kMaxVolume) * kKnobRange / kMaxVolume; }

// With no current track the search starts past the end, so the last playable track comes first. It
// takes at most one full round and tries the current track last, so a lone playable track is its
// own neighbour. -1 means none is playable.
int MusicPreviousTrack(int current, bool (*playable)(int track)) {
  int k = current < 0 || current >= kMusicTrackCount ? kMusicTrackCount : current;
  for (int n = 0; n < kMusicTrackCount; ++n) {
    k = k == 0 ? kMusicTrackCount - 1 : k - 1;
    if (playable == nullptr || playable(k)) return k;
  }
  return -1;
}

// The mirror image: with no current track it starts before the beginning, so track 0 is tried
// first.
int MusicNextTrack(int current, bool (*playable)(int track)) {
  int k = current < 0 || current >= kMusicTrackCount ? -1 : current;
  for (int n = 0; n < kMusicTrackCount; ++n) {
    k = k == kMusicTrackCount - 1 ? 0 : k + 1;
    if (playable == nullptr || playable(k)) return k;
  }
  return -1;
}

int ShowMusicRoom() {
  if (!ScreenAvailable()) return 1;
  // Set for as long as the room is open and cleared below, also when Run ends early. The inner
  // block destroys the room, and releases its planes, before that.
  LiveState().autoIntLayer = 1;
  {
    MusicRoom room;
    room.Run();
  }
  ForgetClicks();
  LiveState().autoIntLayer = 0;
  return 1;
}

}  // namespace orvik
