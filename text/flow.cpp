// The message flow: the text line step, the click wait with auto, skip and
// super-skip, the wait cursor, and the message and name windows of the frame.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>

#include "core/core.h"
#include "core/locks.h"
#include "input/input.h"
#include "platform/clock.h"
#include "state/state.h"
#include "sound/sound.h"
#include "text/internal.h"
#include "text/text.h"

namespace orvik {
namespace {

constexpr int kNameFont = 3;
constexpr int kNameWindowPlane = 6;   // WndPlane with the name window picture
constexpr int kLipTargetsMax = 5;

int NoButtons() { return -1; }
int NoScreen() { return 1; }
bool VoiceChannelPlaying() { return ChannelPlaying(kVoiceChannel) != 0; }

MessageInput WithDefaults(MessageInput in) {
  if (!in.pollSystemButtons) in.pollSystemButtons = NoButtons;
  if (!in.openHistory) in.openHistory = NoScreen;
  if (!in.openMenu) in.openMenu = NoScreen;
  if (!in.voicePlaying) in.voicePlaying = VoiceChannelPlaying;
  return in;
}

MessageInput& InputSlot() {
  static MessageInput input = WithDefaults(MessageInput{});
  return input;
}

thread_local int t_textThread = 0;

// The lip-sync layers of the line each thread is showing.
struct LineLipSync {
  std::int32_t targets[kLipTargetsMax] = {};
  int count = 0;
};
LineLipSync g_lip[kScriptThreads];

void StopLineLipSync(int thread) {
  if (thread < 0 || thread >= kScriptThreads) return;
  for (int i = 0; i < g_lip[thread].count; ++i) StopLipSync(g_lip[thread].targets[i]);
  g_lip[thread].count = 0;
}

// The wait cursor of "MesWaitCursor": cell x, y, width, height; source x, y;
// frames; ms per frame; frames stacked downward (0) or side by side.
struct WaitCursor {
  std::int32_t v[9] = {};
  bool valid = false;
  Plane plane;  // screen-sized, composed over the message window
  int frame = 0;
  std::uint32_t frameStart = 0;
};
WaitCursor g_cursor;
std::atomic<bool> g_reportedNoWindow{false};

TextRect Rect(const TextRectRecord& r) { return TextRect{r.x0, r.y0, r.x1, r.y1}; }

void CopyBounded(char* dst, std::size_t size, const char* src) {
  std::size_t n = 0;
  while (src[n] != '\0' && n + 1 < size) {
    const std::size_t step = IsSjisLead(static_cast<unsigned char>(src[n])) && src[n + 1] != '\0' ? 2 : 1;
    if (n + step + 1 > size) break;
    n += step;
  }
  std::memcpy(dst, src, n);
  dst[n] = '\0';
}

void DrawCursorFrame(int frame) {
  if (!g_cursor.valid || g_cursor.plane.ColorBits == nullptr) return;
  const Plane* sheet = WndPlane(kWaitCursorPlane);
  if (sheet == nullptr) return;
  const auto& v = g_cursor.v;
  const int sx = v[4] + (v[8] == 0 ? 0 : frame * v[2]);
  const int sy = v[5] + (v[8] == 0 ? frame * v[3] : 0);
  // Nothing to draw while the window is hidden; the semaphore is not taken
  // then, so that the system thread sees a frame at rest.
  if (LiveState().textDisplay.windowShown != 1 || !EnterSystemLock()) return;
  if (LiveState().textDisplay.windowShown == 1) {
    CopyPlaneRect(g_cursor.plane, v[0], v[1], v[2], v[3], *sheet, sx, sy, 0);
    // A sheet without a mask is opaque: so is its cursor.
    if (sheet->MaskFlg != kMaskOn) FillMaskRows(g_cursor.plane, v[0], v[1], v[2], v[3], 255);
  }
  LeaveSystemLock();
}

void ClearCursor() {
  if (g_cursor.plane.ColorBits == nullptr) return;
  const TextRectRecord w = LiveState().textDisplay.windowRect;
  const auto& v = g_cursor.v;
  if (!EnterSystemLock()) return;
  ClearAlphaRect(g_cursor.plane, w.x0, w.y0, w.x1, w.y1);
  ClearAlphaRect(g_cursor.plane, v[0], v[1], v[0] + v[2], v[1] + v[3]);
  LeaveSystemLock();
}

void AnimateCursor() {
  if (!g_cursor.valid) return;
  const std::uint32_t now = TickCount();
  if (TicksSince(g_cursor.frameStart, now) < static_cast<std::uint32_t>(std::max(1, g_cursor.v[7]))) return;
  g_cursor.frameStart = now;
  ++g_cursor.frame;
  DrawCursorFrame(g_cursor.frame % g_cursor.v[6]);
}

bool SleepOrStop(std::uint32_t ms) { return TextSleep(ms); }

// The waits for the player sleep until the input changes or their own next
// deadline comes, and look again at least this often for what sends no
// notification: the voice ending in auto mode, flags that other threads or
// screens set, the host's stop request.
constexpr std::uint32_t kPlayerRecheckMs = 25;
// The same outside auto mode, where waking forty times a second would be
// most of what the engine does while the player reads.
constexpr std::uint32_t kRestRecheckMs = 100;

// Sleeps until the input changes after `seen` or ms passes (at most
// recheckMs). A stop request wakes it too. False on a stop request.
bool WaitForPlayer(std::uint64_t seen, std::uint32_t ms, std::uint32_t recheckMs = kPlayerRecheckMs) {
  if (TextStopRequested()) return false;
  WaitForInput(seen, static_cast<int>(std::clamp<std::uint32_t>(ms, 1, recheckMs)));
  return !TextStopRequested();
}

// Milliseconds from now until `due` (0 when it has passed).
std::uint32_t Until(std::uint32_t due, std::uint32_t now) {
  const std::int32_t left = static_cast<std::int32_t>(due - now);
  return left > 0 ? static_cast<std::uint32_t>(left) : 0;
}

}  // namespace

bool HideMessageWindowsUntilClick() {
  TextDisplayState& d = LiveState().textDisplay;
  LayerTableState& layers = LayerTables();
  const int count = GraphicsSettings().maxLayer;
  std::uint8_t kinds[kLayerCapacity] = {};
  EnterSystemLock();
  d.windowsErased = 1;
  for (int i = 0; i < count; ++i) {
    if (layers.messageWindowLayer[i] == 0) continue;
    kinds[i] = layers.live[i].kind;
    layers.live[i].kind = 0;
  }
  LeaveSystemLock();
  bool ok = true;
  for (;;) {
    const std::uint64_t seen = InputGeneration();
    if (TakeLeftClick() || TakeRightClick()) break;
    if (TakeWheel(0) != 0) break;
    if (!WaitForPlayer(seen, kPlayerRecheckMs)) {
      ok = false;
      break;
    }
  }
  EnterSystemLock();
  for (int i = 0; i < count; ++i) {
    if (layers.messageWindowLayer[i] == 0) continue;
    const std::uint8_t now = layers.live[i].kind;
    if (now != 3 && now != 4) layers.live[i].kind = kinds[i];
  }
  d.windowsErased = 0;
  LeaveSystemLock();
  return ok;
}

namespace {

int ClickWaitBody(int thread, int readFlag) {
  StateImage& st = LiveState();
  TextDisplayState& d = st.textDisplay;
  const MessageInput& in = TextInput();
  std::uint32_t t0 = TickCount();
  const bool autoAtEntry = GetLiveFlag(LiveFlag::kAuto) == 1;
  bool autoClickSwallowed = false;
  const int skipWait = std::clamp(LiveGlobal().settings.skipSpeed, 0, 100);
  const bool skipUnread = LiveGlobal().settings.skipUnread != 0;
  const bool mayRun = readFlag != 0 || skipUnread;

  if (SkipKeyHeld() != 0) {
    if (skipWait != 100 && !SleepOrStop(static_cast<std::uint32_t>(101 - skipWait))) return kClickStop;
    return kClickAdvance;
  }
  if (GetLiveFlag(LiveFlag::kSkip) == 1) {
    const bool right = TakeRightClick();
    const bool left = TakeLeftClick();
    if (right || left) SetLiveFlag(LiveFlag::kSkip, 0);
    if (mayRun) {
      if (skipWait != 100 && !SleepOrStop(static_cast<std::uint32_t>(100 - skipWait))) return kClickStop;
      return kClickAdvance;
    }
  }
  g_cursor.frame = 0;
  g_cursor.frameStart = TickCount();
  DrawCursorFrame(0);
  if (!SleepOrStop(5)) return kClickStop;
  for (;;) {
    // Taken before anything is looked at: input that comes after the looks
    // below cuts the sleep at the end of the pass short.
    const std::uint64_t seen = InputGeneration();
    const std::uint32_t now = TickCount();
    const int autoSpeed = std::clamp(LiveGlobal().settings.autoSpeed, 0, 100);
    const std::uint32_t autoWait = static_cast<std::uint32_t>((100 - autoSpeed) * 100);
    if (GetLiveFlag(LiveFlag::kAuto) == 1 && TicksSince(t0, now) > autoWait) {
      if (!(LiveGlobal().settings.autoWaitsVoice != 0 && in.voicePlaying())) return kClickAdvance;
    }
    const TextRectRecord vb = d.voiceButtonRect;
    const bool overVoiceButton = CursorInRect(vb.x0, vb.y0, vb.x1, vb.y1) != 0;
    const bool animating = g_cursor.valid && !overVoiceButton && d.windowShown == 1;
    if (overVoiceButton) {
      if (TakeLeftClick() && d.namePresent == 1 && d.voicePresent == 1 &&
          LiveGlobal().settings.soundOn != 0) {
        ReplayVoice(st.interpreter.voiceName);
      }
    } else {
      // The button bar of the message window (system screens) answers here;
      // until it is installed no event arrives and only plain clicks count.
      const int event = in.pollSystemButtons();
      AnimateCursor();
      if (event >= 0) StopLineLipSync(thread);
      switch (event) {
        case kButtonAuto:
          SetLiveFlag(LiveFlag::kAuto, GetLiveFlag(LiveFlag::kAuto) == 1 ? 0 : 1);
          t0 = TickCount();
          break;
        case kButtonSkip: SetLiveFlag(LiveFlag::kSkip, GetLiveFlag(LiveFlag::kSkip) == 1 ? 0 : 1); break;
        case kButtonSuperSkip: SetLiveFlag(LiveFlag::kSuperSkip, 1); return kClickAdvance;
        // kButtonEndScenario (end the scenario: the next scenario is the current script's
        // "-end" file) needs the script engine's next-scenario entry, which it
        // does not offer yet; until then it counts as no event.
        case kButtonStopThread: return kClickStop;
        case kButtonStateReplaced: return kClickNoHistory;
        case kButtonOutside:
          if (autoAtEntry && !autoClickSwallowed) {
            autoClickSwallowed = true;
            break;
          }
          return kClickAdvance;
        default:
          if (TakeLeftClick()) return kClickAdvance;
          break;
      }
    }
    const int wheel = TakeWheel(0);
    if (wheel == 1) {
      if (d.windowShown == 1) in.openHistory();
      StopLineLipSync(thread);
    } else if (wheel == 2) {
      return kClickAdvance;
    }
    if (TakeRightClick() && st.rightClickFlg != 0) {
      StopLineLipSync(thread);
      if (LiveGlobal().settings.rightClick == 0) {
        if (in.openMenu() == kClickNoHistory) return kClickAdvance;
      } else if (!HideMessageWindowsUntilClick()) {
        return kClickStop;
      }
    }
    if (SkipKeyHeld() != 0) return kClickAdvance;
    if ((GetLiveFlag(LiveFlag::kSkip) == 1 || GetLiveFlag(LiveFlag::kSuperSkip) == 1) && mayRun) return kClickAdvance;
    // Sleep until the player acts or the next thing of our own is due: the
    // cursor's next frame, the end of the auto wait.
    const std::uint32_t later = TickCount();
    // A deadline already behind us (the cursor rests over the voice button,
    // auto mode waits for the voice to end) leaves only the recheck.
    // Only auto mode has something to look at often (the voice ending); the
    // cursor's frames set their own deadline below.
    const std::uint32_t recheck = GetLiveFlag(LiveFlag::kAuto) == 1 ? kPlayerRecheckMs : kRestRecheckMs;
    std::uint32_t sleep = recheck;
    if (animating) {
      const std::uint32_t frameMs = static_cast<std::uint32_t>(std::max(1, g_cursor.v[7]));
      sleep = std::min(sleep, std::max<std::uint32_t>(1, Until(g_cursor.frameStart + frameMs, later)));
    }
    const std::uint32_t autoLeft = Until(t0 + autoWait + 1, later);
    if (GetLiveFlag(LiveFlag::kAuto) == 1 && autoLeft > 0) sleep = std::min(sleep, autoLeft);
    if (!WaitForPlayer(seen, sleep, recheck)) return kClickStop;
  }
}

}  // namespace

void SetTextThread(int thread) { t_textThread = (thread >= 0 && thread < kScriptThreads) ? thread : 0; }
bool TextStopRequested() { return !ScriptSleep(t_textThread, 0); }
bool TextSleep(std::uint32_t ms) { return ScriptSleep(t_textThread, ms); }
const MessageInput& TextInput() { return InputSlot(); }
bool TakeLeftClick() { return TakePressLatch(kAnySlot, 1, nullptr) != 0; }
bool TakeRightClick() { return TakeRightLatch(1, nullptr) != 0; }
void SetMessageInput(const MessageInput& input) { InputSlot() = WithDefaults(input); }

void ResetMessageFlowForTests() {
  for (auto& l : g_lip) l.count = 0;
  g_cursor.frame = 0;
  g_reportedNoWindow = false;
}

std::string FormatSpeakerName(const char* name) {
  if (name == nullptr || name[0] == '\0') return {};
  const GlobalImage& g = LiveGlobal();
  int entry = 0;
  if (name[0] == ':') {
    entry = 1;
  } else {
    for (int i = 2; i < kNameFormatEntries; ++i) {
      if (g.nameFormats[i].name[0] != '\0' && strncmp(g.nameFormats[i].name, name, sizeof g.nameFormats[i].name) == 0) {
        entry = i;
        break;
      }
    }
  }
  char format[sizeof g.nameFormats[0].format + 1];
  std::memcpy(format, g.nameFormats[entry].format, sizeof g.nameFormats[entry].format);
  format[sizeof format - 1] = '\0';
  if (format[0] == '\0') return name;  // no format set: the plain name
  // Only the first "%s" is the name; every other "%" stands for itself, so a
  // format from the scenario can never read arguments that are not there.
  std::string out;
  bool used = false;
  for (const char* p = format; *p != '\0'; ++p) {
    if (IsSjisLead(static_cast<unsigned char>(*p)) && p[1] != '\0') {
      out += p[0];
      out += p[1];
      ++p;
    } else if (p[0] == '%' && p[1] == 's' && !used) {
      out += name;
      used = true;
      ++p;
    } else if (p[0] == '%' && p[1] == '%') {
      out += '%';
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

int ClickWait(int thread, int readFlag) {
  SetTextThread(thread);
  const int result = ClickWaitBody(thread, readFlag);
  StopLineLipSync(thread);
  ClearCursor();
  return result;
}

namespace {

// The message window's state is read by the system thread's composition,
// which holds the system semaphore: a line writes it under the semaphore, as
// the window commands do. (A wait that timed out writes all the same.)
template <typename Write>
void WriteWindowState(const Write& write) {
  const bool held = EnterSystemLock();
  write();
  if (held) LeaveSystemLock();
}

}  // namespace

TextLineResult ShowTextLine(const TextLineRequest& line) {
  const int thread = line.thread;
  SetTextThread(thread);
  StateImage& st = LiveState();
  TextDisplayState& d = st.textDisplay;
  const char* text = line.text != nullptr ? line.text : "";
  CopyBounded(d.currentText, sizeof d.currentText, text);
  const bool hadVoice = line.voiceLength > 0;
  auto finish = [&](TextLineResult r) {
    if (hadVoice) {
      StopLineLipSync(thread);
      StopLineVoice();
    }
    return r;
  };
  if (GetLiveFlag(LiveFlag::kSuperSkip) == 1) return finish(TextLineResult::kShown);

  const bool named = line.voiceLength != -1 && line.speaker != nullptr && line.speaker[0] != '\0';
  WriteWindowState([&] { d.namePresent = named ? 1 : 0; });
  const std::string formatted = named ? FormatSpeakerName(line.speaker) : std::string();
  CopyBounded(d.formattedName, sizeof d.formattedName, formatted.c_str());
  d.voicePresent = line.voiceLength != -1 && st.interpreter.voiceName[0] != '\0' ? 1 : 0;

  bool skipping = SkipKeyHeld() != 0 || GetLiveFlag(LiveFlag::kSkip) == 1;
  std::uint32_t tc = d.normalTextColour, ec = d.normalEdgeColour;
  if (!line.alreadyRead) {
    if (LiveGlobal().settings.skipUnread == 0) SetLiveFlag(LiveFlag::kSkip, 0);
    if (GetLiveFlag(LiveFlag::kAuto) == 1) SetLiveFlag(LiveFlag::kSkip, 0);
    d.autoSkipRun = 0;
  } else {
    if (LiveGlobal().settings.readColour == 1) {
      tc = d.readTextColour;
      ec = d.readEdgeColour;
    }
    if (LiveGlobal().settings.skipReadAuto != 0) {
      if (d.autoSkipRun == 0) {
        TakeLeftClick();
        TakeRightClick();
        SetLiveFlag(LiveFlag::kSkip, 1);
        skipping = true;
        d.autoSkipRun = 1;
      } else if (TakeLeftClick()) {
        SetLiveFlag(LiveFlag::kSkip, 0);
        skipping = false;
        d.autoSkipRun = 0;
      }
    } else {
      d.autoSkipRun = 0;
    }
  }

  if (thread >= 0 && thread < kScriptThreads) {
    LineLipSync& lip = g_lip[thread];
    lip.count = 0;
    if (hadVoice) {
      for (int i = 0; i < line.lipTargetCount && i < kLipTargetsMax; ++i) {
        lip.targets[lip.count++] = line.lipTargets[i];
        StartLipSync(line.lipTargets[i], text, line.voiceLength);
      }
    }
  }
  const int interval = MessageStepInterval(text, hadVoice ? line.voiceLength : 0);

  WriteWindowState([&] {
    d.windowShown = 1;
    d.windowsErased = 0;
  });
  if ((d.textRect.x1 <= d.textRect.x0 || d.textRect.y1 <= d.textRect.y0) && !g_reportedNoWindow.exchange(true)) {
    // Without the setup command every line would vanish without a word.
    ReportErrorF("メッセージウィンドウの文字表示範囲が設定されていません（111番命令）");
  }
  const TextRect textRect = Rect(d.textRect), textClear = Rect(d.textClearRect);
  const TextRect nameRect = Rect(d.nameRect), nameClear = Rect(d.nameClearRect);
  Plane& mp = GetSpecialPlane(SpecialPlane::kMessage);
  int shown = 1;
  if (named && d.nameMode == 0) {
    EnterSystemLock();
    ClearAlphaRect(mp, textClear.x0, textClear.y0, textClear.x1, textClear.y1);
    ClearAlphaRect(mp, nameClear.x0, nameClear.y0, nameClear.x1, nameClear.y1);
    const TextRect box = DrawMessageNow(TextRect{}, textRect, tc, ec, kNameFont, d.formattedName);
    LeaveSystemLock();
    TextRect shifted = textRect;
    shifted.x0 += box.x1 - box.x0;
    shown = ShowMessage(shifted, shifted, tc, ec, 0, interval, text, skipping ? 1 : 0, 1, 0);
  } else if (named) {
    const TextRect box = MeasureText(nameRect, kNameFont, d.formattedName);
    TextRect at = nameRect;
    at.x0 = nameRect.x0 + ((nameRect.x1 - nameRect.x0) - (box.x1 - box.x0)) / 2;
    EnterSystemLock();
    ClearAlphaRect(mp, textClear.x0, textClear.y0, textClear.x1, textClear.y1);
    ClearAlphaRect(mp, nameClear.x0, nameClear.y0, nameClear.x1, nameClear.y1);
    DrawMessageNow(TextRect{}, at, tc, ec, kNameFont, d.formattedName);
    LeaveSystemLock();
    shown = ShowMessage(textClear, textRect, tc, ec, 0, interval, text, skipping ? 1 : 0, 1, 1);
  } else {
    EnterSystemLock();
    ClearAlphaRect(mp, textClear.x0, textClear.y0, textClear.x1, textClear.y1);
    ClearAlphaRect(mp, nameClear.x0, nameClear.y0, nameClear.x1, nameClear.y1);
    LeaveSystemLock();
    shown = ShowMessage(textClear, textRect, tc, ec, 0, interval, text, skipping ? 1 : 0, 1, 1);
  }
  if (shown == 0) return finish(TextLineResult::kStop);
  if (line.noWait) return finish(TextLineResult::kShown);
  const int waited = ClickWait(thread, line.alreadyRead ? 1 : 0);
  if (waited == 0) return finish(TextLineResult::kStop);
  return finish(waited == kClickNoHistory ? TextLineResult::kSystemAction : TextLineResult::kShown);
}

namespace {

// The lip-sync threads simulate the reveal of the line with the fade
// constants; they read the codes and starting levels of this layout.
int LipSyncLayout(const char* text, LipSyncChar* out, int capacity) {
  auto lay = std::make_unique<LaidOutText>();
  const TextRectRecord r = LiveState().textDisplay.textRect;
  const int n = LayoutMessage(0, TextRect{r.x0, r.y0, r.x1, r.y1}, 0, 0, text, 1, 64, lay.get());
  const int count = std::min(n, capacity);
  for (int i = 0; i < count; ++i) {
    out[i].code = lay->chars[i].code;
    out[i].level = lay->chars[i].level;
  }
  return count;
}

}  // namespace

int StartText() {
  InitFonts();
  StartMessageWindow();
  SetLipSyncLayout(LipSyncLayout);
  return 1;
}

void StopText() {
  SetMessageWindowHook(nullptr);
  SetLipSyncLayout(nullptr);
  if (g_cursor.plane.ColorBits != nullptr) ReleasePlane(g_cursor.plane);
  ShutdownFonts();
}

void StartMessageWindow() {
  std::int32_t v[9] = {};
  const int n = ReadSettingIntList("WindowState", "MesWaitCursor", v, 9);
  std::memcpy(g_cursor.v, v, sizeof v);
  g_cursor.valid = n == 9 && v[2] > 0 && v[3] > 0 && v[6] > 0;
  if (n > 1 && !g_cursor.valid) {
    ReportErrorF("MesWaitCursorの設定が正しくありません（9個の値：位置、大きさ、元画像の位置、コマ数、時間、並び）");
  }
  if (g_cursor.plane.ColorBits == nullptr) {
    const PlaneTableSettings& s = GraphicsSettings();
    g_cursor.plane = CreatePlane(s.windowWidth, s.windowHeight);
    g_cursor.plane.MaskFlg = kMaskOn;  // a new plane's mask is clear: nothing shows yet
  }
  SetMessageWindowHook([](Plane& target) { DrawMessageWindows(target); });
}

void DrawMessageWindows(Plane& target) {
  const TextDisplayState& d = LiveState().textDisplay;
  if (d.windowShown != 1 || d.windowsErased == 1) return;
  const int w = target.LogicalWidth(), h = target.LogicalHeight();
  const int opacity = std::clamp(static_cast<int>(d.windowOpacity), 0, 255);
  const int windowAlpha = d.messageMode == 0 ? opacity : (d.messageMode == 1 ? opacity / 2 : 0);
  // The message window's own picture is its layers (command 115 marks them),
  // drawn with the cached frame; WndPlane 0 holds the wait-cursor frames and
  // is never shown whole.
  if (windowAlpha > 0) {
    const Plane* nameWindow = WndPlane(kNameWindowPlane);
    const char* nameWindowName = WndPlaneName(kNameWindowPlane);
    if (d.namePresent == 1 && d.nameMode != 0 && nameWindow != nullptr && nameWindowName != nullptr &&
        nameWindowName[0] != '\0')
      BlendPlaneRect(target, 0, 0, w, h, *nameWindow, 0, 0, windowAlpha);
  }
  Plane text = GetSpecialPlane(SpecialPlane::kMessage);
  text.MaskFlg = kMaskOn;
  BlendPlaneRect(target, 0, 0, w, h, text, 0, 0, 255);
  if (g_cursor.plane.ColorBits != nullptr) {
    Plane cursor = g_cursor.plane;
    cursor.MaskFlg = kMaskOn;
    const auto& v = g_cursor.v;
    BlendPlaneRect(target, v[0], v[1], v[2], v[3], cursor, v[0], v[1], 255);
  }
}

void RedrawCurrentMessage() {
  const TextDisplayState& d = LiveState().textDisplay;
  Plane& mp = GetSpecialPlane(SpecialPlane::kMessage);
  const std::uint32_t tc = d.normalTextColour, ec = d.normalEdgeColour;
  const TextRect textRect = Rect(d.textRect), textClear = Rect(d.textClearRect);
  const TextRect nameRect = Rect(d.nameRect), nameClear = Rect(d.nameClearRect);
  ClearAlphaRect(mp, nameClear.x0, nameClear.y0, nameClear.x1, nameClear.y1);
  if (d.namePresent == 1 && d.nameMode == 0) {
    const TextRect box = DrawMessageNow(textClear, textRect, tc, ec, kNameFont, d.formattedName);
    TextRect shifted = textRect;
    shifted.x0 += box.x1 - box.x0;
    DrawMessageNow(shifted, shifted, tc, ec, 0, d.currentText);
    return;
  }
  if (d.namePresent == 1) {
    const TextRect box = MeasureText(nameRect, kNameFont, d.formattedName);
    TextRect at = nameRect;
    at.x0 = nameRect.x0 + ((nameRect.x1 - nameRect.x0) - (box.x1 - box.x0)) / 2;
    DrawMessageNow(TextRect{}, at, tc, ec, kNameFont, d.formattedName);
  }
  DrawMessageNow(textClear, textRect, tc, ec, 0, d.currentText);
}

}  // namespace orvik

namespace orvik {

void RedrawCharacterLayers() {
  const PlaneTableSettings& s = GraphicsSettings();
  for (int i = 0; i < s.maxCharLayer; ++i) {
    const CharLayer& layer = LiveState().charLayers[i];
    if (layer.inUse == 0 || layer.active != 1) continue;
    Plane* plane = PlaneByNumber(layer.sourcePlane);
    if (plane == nullptr) continue;
    CharLayerText t;
    std::memcpy(&t, layer.textState, sizeof t);
    t.text[sizeof t.text - 1] = '\0';
    ClearAlphaRect(*plane, 0, 0, s.windowWidth, s.windowHeight);
    const TextRect rect = Rect(t.rect);
    DrawMessageNowInPlane(*plane, TextRect{}, rect, t.textColour, t.edgeColour, t.font, t.text);
  }
}

}  // namespace orvik
