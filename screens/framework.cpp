// The dispatcher of the system screens, the way in and out of them, the
// dialogs they ask through, and the returns to the title.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "core/core.h"
#include "core/locks.h"
#include "display/display.h"
#include "display/transition.h"
#include "input/input.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/display.h"
#include "platform/encoding.h"
#include "screens/internal.h"
#include "screens/screens.h"
#include "script/command.h"
#include "script/script.h"
#include "sound/sound.h"
#include "state/state.h"
#include "text/text.h"

namespace orvik {
namespace {

constexpr int kFirstEffectChannel = 2;
constexpr int kLastEffectChannel = 5;
constexpr int kReturnFadeKind = 1;
constexpr int kReturnFadeMs = 500;
// The thread whose running byte a system screen clears while it is up, so
// that what it animates (the title's own effects) holds still.
constexpr int kPausedThread = 3;
// Asking the main window to switch the input method off and come forward.
constexpr int kResetSettleMs = 100;

constexpr char kInitScript[] = "00Init.dat";
constexpr char kInitLabel[] = "INIT";
constexpr char kTitleSceneScript[] = "00TitleSC.dat";
constexpr char kTitleScene2Script[] = "TitleSC2.dat";
constexpr char kTitleScene3Script[] = "00TitleSC3.dat";
constexpr char kSceneStartLabel[] = "SceneStart";

const Plane* g_entry = nullptr;  // the outermost screen's entry picture

std::uint8_t& PausedThreadRunning() { return LiveState().threads[kPausedThread].running; }

// Step 1 of the dispatcher: the paused thread holds still while screens run.
class PausedThreadScope {
 public:
  PausedThreadScope() : was_(PausedThreadRunning() == 1) {
    if (was_) PausedThreadRunning() = 0;
  }
  ~PausedThreadScope() { Restore(); }
  void Restore() {
    if (was_) PausedThreadRunning() = 1;
    was_ = false;
  }
  bool Cleared() const { return was_; }

 private:
  bool was_;
};

// The effect channels that were playing when the screens opened.
struct StoppedSounds {
  bool channel[kLastEffectChannel + 1] = {};
};

StoppedSounds StopEffects() {
  StoppedSounds s;
  StateImage& st = LiveState();
  for (int ch = kFirstEffectChannel; ch <= kLastEffectChannel; ++ch) {
    const int state = st.channelStates[ch];
    if (state != 2 && state != 7) continue;
    s.channel[ch] = true;
    PlaySound("0", kSoundStop, ch, 0, 0, ChannelGroupVolume(ch));
  }
  PlaySound("0", kSoundStop, kVoiceChannel, 0, 0, ChannelGroupVolume(kVoiceChannel));
  return s;
}

void RestartEffects(const StoppedSounds& s) {
  if (!SoundOutputOn()) return;
  StateImage& st = LiveState();
  for (int ch = kFirstEffectChannel; ch <= kLastEffectChannel; ++ch) {
    if (!s.channel[ch]) continue;
    char name[kSoundNameSize + 1] = {};
    std::memcpy(name, st.channelNames[ch], kSoundNameSize);
    if (name[0] == '\0') continue;
    PlaySound(name, kSoundLoop, ch, st.channelStreamArgs[ch], 0, ChannelGroupVolume(ch));
  }
}

// The game's picture as the player saw it, without the highlight of the
// button that opened the screen: composed again when the engine was
// composing, else the screen plane as a script left it.
void TakeEntryPicture(Plane entry, bool composing) {
  ClearButtonHighlight();
  Plane screen = ScreenPlane();
  if (composing) RenderLayers(screen, 0);
  CopyWhole(entry, screen);
}

// The restart of thread 0 on a script file from a label, as the returns to
// the title do. A file or label that cannot be had is reported by the
// loader; the game then starts again from the primary script, so the
// player is never left in front of a stopped story.
void RestartThread0(const char* file, const char* label, bool clearWaitFields) {
  ScriptThreadRecord& rec = LiveState().threads[0];
  std::int32_t position = 0;
  bool ok = SwitchScriptFile(0, file) != 0 && FindScenarioLabel(label, &position, 0) != 0;
  if (!ok) {
    ok = SwitchScriptFile(0, kPrimaryScript) != 0;
    position = 0;
  }
  {
    ScopedSection lock(Locks().scriptState);
    rec.active = ok ? 1 : 0;
    rec.running = 1;
    rec.readPos = position;
    rec.savePos = position;
    if (clearWaitFields) {
      rec.callDepth = 0;
      rec.nestDepth = 0;
      for (std::int32_t& r : rec.returnStack) r = -1;
    }
  }
  NoteThreadPositionReplaced(0);
  WakeScriptWaits();
}

const char* ReplayQuestion(int scene) {
  if (scene > 20) return "シーン再生を終了します　よろしいですか？";
  if (scene == 12) return "タイトルへ戻ります　よろしいですか？";
  if (scene < 11) return "回想Modeを終了します　よろしいですか？";
  return "アニメーションModeを終了します　よろしいですか？";
}

int EndReplayKindFor(int scene) {
  if (scene > 20) return 2;
  if (scene < 11) return 0;
  return 1;
}

}  // namespace

const Plane* EntryImage() { return g_entry; }

void NoteGameReplaced() { NoteThreadPositionReplaced(ScreenThread()); }

// ---- The dispatcher ----------------------------------------------------------------

namespace {

// One screen by id: the next id (kScreenReplaced for "the game was
// replaced"), or -1 to leave with the result 0.
int RunScreen(int id, int entryId, bool inGame, bool pausedCleared) {
  // "0 when entered with this id, else the entry id" after a screen that
  // does not lead anywhere itself.
  const int back = id == entryId ? kScreenGame : entryId;
  switch (id) {
    case kScreenSave: {
      Settings().lastSaveLoadScreen = kScreenSave;
      Plane none{};
      return ShowSaveScreen(g_entry != nullptr ? *g_entry : none);
    }
    case kScreenLoad:
      Settings().lastSaveLoadScreen = kScreenLoad;
      return ShowLoadScreen(inGame);
    case kScreenConfig:
      OpenConfigWindowAndWait();
      return back;
    case kScreenHistory:
      return ShowHistory() == 0 ? -1 : back;
    case kScreenOptionAlias:
    case kScreenMdr:
    case kScreenMdr2:
    case kScreenOption: {
      const int r = InstalledHooks().titleExtraScreen ? InstalledHooks().titleExtraScreen(id == kScreenOptionAlias ? kScreenOption : id)
                                             : 1;
      return r == 0 ? -1 : back;
    }
    case kScreenCardSelect:
    case kScreenSceneSequence:
    case kScreenStyleSelect:
    case kScreenNickname:
    case kScreenGraph:
      if (InstalledHooks().titleExtraScreen) InstalledHooks().titleExtraScreen(id);
      return kScreenGame;
    case kScreenQuickSave:
      return QuickSave();
    case kScreenQuickLoad:
      return QuickLoad();
    case kScreenPreviousChoice:
      return ReturnToPreviousChoice();
    case kScreenNone:
      return pausedCleared ? back : -1;
    default:
      // Outside the table: back to the game, never a loop.
      return kScreenGame;
  }
}

}  // namespace

int OpenSystemScreen(int firstId, bool fadeOnReturn, bool inGame, bool nested) {
  // Without the display's planes (a tool or a test that runs scenarios
  // alone) there is nothing to show a screen on: straight back to the game.
  if (PlaneByNumber(0) == nullptr) return kScreenResultBack;
  PausedThreadScope paused;
  StateImage& st = LiveState();
  const bool composing = !CompositionHeldByScript();
  const std::uint8_t suspendedAtEntry = st.frameUpdateSuspended;
  if (!nested) st.autoIntLayer = 1;
  if (InstalledHooks().suspendMovies) InstalledHooks().suspendMovies();
  ForgetClicks();
  WorkPlanes entry(nested ? 0 : 1);
  const Plane* outer = g_entry;
  if (!nested) {
    TakeEntryPicture(entry[0], composing);
    g_entry = &entry[0];
  }
  const StoppedSounds sounds = StopEffects();

  int result = kScreenResultBack;
  int id = firstId;
  for (int guard = 0;; ++guard) {
    if (id == kScreenGame) {
      RestartEffects(sounds);
      result = kScreenResultBack;
      break;
    }
    if (id == kScreenLeave || id == kScreenLeave2 || ScreenStopping()) {
      result = kScreenResultLeft;
      break;
    }
    if (id == kScreenReplaced) {
      result = kScreenResultReplaced;
      break;
    }
    // Screens switch between each other (save and load); a table that
    // sends them round for ever is cut short rather than hang.
    if (guard > 1000) {
      result = kScreenResultBack;
      break;
    }
    const int next = RunScreen(id, firstId, inGame, paused.Cleared());
    if (next < 0) {
      result = kScreenResultLeft;
      break;
    }
    id = next;
  }

  if (result != kScreenResultLeft) {
    paused.Restore();
    st.frameUpdateSuspended = 1;
    { SystemSection wait; }  // no frame is left half drawn
    if (InstalledHooks().resumeMovies) InstalledHooks().resumeMovies();
    if (!nested) g_entry = outer;
    // The fade is the transition that ends the suspension; without one the
    // game goes on as it was before the screen.
    if (fadeOnReturn && !ScreenStopping() && ShowFrame(kReturnFadeKind, nullptr, kReturnFadeMs, 0, 0)) {
      st.frameUpdateSuspended = 0;
    } else if (result == kScreenResultBack) {
      st.frameUpdateSuspended = suspendedAtEntry;
    }
    ForgetClicks();
    if (!nested || result == kScreenResultReplaced) st.autoIntLayer = 0;
  } else {
    if (!nested) g_entry = outer;
    ForgetClicks();
    if (!nested) st.autoIntLayer = 0;
  }
  return result;
}

// ---- Hiding the windows, dialogs ------------------------------------------------------

int HideWindowsUntilClick() {
  if (!ScreensHaveDisplay()) return 1;
  PausedThreadScope paused;
  ForgetClicks();
  const bool ok = HideMessageWindowsUntilClick();
  ForgetClicks();
  return ok ? 1 : 0;
}

namespace {

// Opens the one dialog on the main thread and waits for its answer. -1 when
// no dialog could be opened (another is open, no main loop), or the engine
// is stopping.
int AskDialog(const char* captionUtf8, const char* textUtf8, const std::vector<const char*>& buttonsUtf8,
              int cancelIndex) {
  std::vector<std::string> utf8Buttons(buttonsUtf8.begin(), buttonsUtf8.end());
  int answered = -1;
  if (AnswerByDialogResponder(captionUtf8, textUtf8, utf8Buttons, &answered)) return answered;
  struct Answer {
    std::atomic<int> index{-2};
  };
  auto answer = std::make_shared<Answer>();
  std::vector<std::string> buttons;
  for (const char* b : buttonsUtf8) buttons.push_back(Utf8ToSjis(b));
  const std::string caption = Utf8ToSjis(captionUtf8), text = Utf8ToSjis(textUtf8);
  bool opened = false;
  if (!RunOnMainThread([&] {
        opened = OpenChoiceDialog(caption, text, buttons, cancelIndex, [answer](int index) {
          answer->index.store(index);
          NotifyInputWaiters();
        });
      })) {
    return -1;
  }
  if (!opened) return -1;
  for (;;) {
    const std::uint64_t seen = InputGeneration();
    const int index = answer->index.load();
    if (index >= 0) return index;
    if (ScreenStopping()) return -1;
    WaitForInput(seen, 25);
  }
}

}  // namespace

bool Confirm(const char* utf8Message) {
  ForgetClicks();
  const int answer = AskDialog("確認", utf8Message, {"OK", "ｷｬﾝｾﾙ"}, 1);
  ForgetClicks();
  return answer == 0;
}

QuitChoice AskQuitMenu() {
  ForgetClicks();
  const int answer = AskDialog("QUITメニュー", "", {"メニュー画面へ戻る", "タイトルへ戻る", "ゲームを終了する"}, 0);
  ForgetClicks();
  if (answer == 1) return QuitChoice::kTitle;
  if (answer == 2) return QuitChoice::kQuitGame;
  return QuitChoice::kBackToMenu;
}

// ---- Back to the title -----------------------------------------------------------------

void ResetGameState() {
  StopAllLipSync();
  // Threads 4..1, the local registers, the sound channels, the layers and
  // their planes, the history, the messages and the thread records.
  ResetScriptEngine();
  if (InstalledHooks().stopMovies) InstalledHooks().stopMovies();
  StateImage& st = LiveState();
  {
    SystemSection lock;
    std::memset(st.movies, 0, sizeof st.movies);
    std::memset(st.movieResume, 0, sizeof st.movieResume);
    std::memset(st.moviePlaying, 0, sizeof st.moviePlaying);
    std::memset(st.choices, 0, sizeof st.choices);
    Plane& o0 = GetSpecialPlane(SpecialPlane::kOverlay0);
    Plane& o1 = GetSpecialPlane(SpecialPlane::kOverlay1);
    FillMaskRows(o0, 0, 0, WindowWidth(), WindowHeight(), 0);
    FillMaskRows(o1, 0, 0, WindowWidth(), WindowHeight(), 0);
    st.display.overlayAlpha[0] = st.display.overlayAlpha[1] = 0;
    st.textDisplay.windowShown = 0;
    st.textDisplay.currentText[0] = '\0';
    st.textDisplay.formattedName[0] = '\0';
    st.textDisplay.namePresent = 0;
    st.textDisplay.voicePresent = 0;
    st.frameUpdateSuspended = 1;
    st.autoIntLayer = 0;
  }
  FillMaskRows(GetSpecialPlane(SpecialPlane::kMessage), 0, 0, WindowWidth(), WindowHeight(), 0);
  SetPresentOffset(0, 0, WindowWidth(), WindowHeight());
  SetLiveFlag(LiveFlag::kSkip, 0);
  SetLiveFlag(LiveFlag::kAuto, 0);
  st.fixedThumbnail = 0;
  ClearButtonHighlight();
  ScreenSleep(kResetSettleMs);
  PostMainThreadMessage(kMsgInputMethod, 0, 0);
  ScreenSleep(kResetSettleMs);
}

void EndReplay(int kind) {
  if (InstalledHooks().stopMovies) InstalledHooks().stopMovies();
  {
    SystemSection lock;
    StateImage& st = LiveState();
    std::memset(st.movies, 0, sizeof st.movies);
    std::memset(st.moviePlaying, 0, sizeof st.moviePlaying);
  }
  // Thread 1 keeps running.
  for (int t = kScriptThreads - 1; t >= 2; --t) {
    if (ScriptThreadAlive(t)) StopScriptThread(t);
  }
  const char* file = kind == 2 ? kTitleScene3Script : kind == 1 ? kTitleScene2Script : kTitleSceneScript;
  RestartThread0(file, kSceneStartLabel, true);
}

int ReturnToTitle() {
  const int scene = LiveState().sceneFlg;
  const bool recollection = scene >= 1 && scene <= 10;
  if (!Confirm(recollection ? "回想モードを終了します　よろしいですか？" : "タイトルへ戻ります　よろしいですか？")) return 0;
  if (InstalledHooks().suspendMovies) InstalledHooks().suspendMovies();
  ResetGameState();
  if (recollection) {
    RestartThread0(kTitleSceneScript, kSceneStartLabel, true);
  } else {
    RestartThread0(kInitScript, kInitLabel, scene != 0);
  }
  return 1;
}

// Code 230 of the button bar: the title, or the end of a replayed scene.
int ButtonReturnToTitle() {
  const int scene = LiveState().sceneFlg;
  if (scene != 0 && scene != 12) {
    if (!Confirm(ReplayQuestion(scene))) return 0;
    if (InstalledHooks().suspendMovies) InstalledHooks().suspendMovies();
    EndReplay(EndReplayKindFor(scene));
    return 1;
  }
  if (!Confirm("タイトルへ戻ります　よろしいですか？")) return 0;
  if (InstalledHooks().suspendMovies) InstalledHooks().suspendMovies();
  ResetGameState();
  RestartThread0(kInitScript, kInitLabel, false);
  return 1;
}

// ---- The game without its windows ---------------------------------------------------

void DrawGameWithoutWindows(Plane target) {
  if (!ScreensHaveDisplay()) return;
  StateImage& st = LiveState();
  LayerTableState& layers = LayerTables();
  const int count = GraphicsSettings().maxLayer;
  std::uint8_t kinds[kLayerCapacity] = {};
  std::int32_t shown = 0;
  {
    SystemSection lock;
    shown = st.textDisplay.windowShown;
    st.textDisplay.windowShown = 0;
    for (int i = 0; i < count; ++i) {
      kinds[i] = layers.live[i].kind;
      if (layers.messageWindowLayer[i] != 0) layers.live[i].kind = kLayerOff;
    }
  }
  RenderLayers(target, 0);
  {
    SystemSection lock;
    st.textDisplay.windowShown = shown;
    for (int i = 0; i < count; ++i) {
      if (layers.messageWindowLayer[i] != 0 && layers.live[i].kind == kLayerOff) layers.live[i].kind = kinds[i];
    }
  }
}

// ---- Start-up -------------------------------------------------------------------------

namespace {

int PollButtonsForClickWait() {
  SetScreenThread(0);
  PrefetchSlotSummaries();
  return PollSystemButtons(true);
}

int OpenHistoryForClickWait() {
  SetScreenThread(0);
  return OpenSystemScreen(kScreenHistory, false, true);
}

int OpenMenuForClickWait() {
  SetScreenThread(0);
  int id = Settings().lastSaveLoadScreen;
  if (id != kScreenSave && id != kScreenLoad) id = kScreenSave;
  return OpenSystemScreen(id, true, true);
}

}  // namespace

int StartScreens() {
  ReadScreenLayout();
  StartSystemSounds();
  MessageInput input = TextInput();
  input.pollSystemButtons = PollButtonsForClickWait;
  input.openHistory = OpenHistoryForClickWait;
  input.openMenu = OpenMenuForClickWait;
  SetMessageInput(input);
  SetOverlayHook([](Plane& target) { DrawScreenOverlays(target); });
  return 1;
}

void StopScreens() {
  SetOverlayHook(nullptr);
  StopSlotPrefetch();
  StopSystemSounds();
}

}  // namespace orvik
