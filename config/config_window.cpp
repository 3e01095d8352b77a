// The configuration window "System Config" (see config/config.h).
#include "config/config.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "config/internal.h"
#include "core/core.h"
#include "core/locks.h"
#include "core/setting_keys.h"
#include "display/display.h"
#include "graphics/graphics.h"
#include "input/input.h"
#include "platform/dialog_window.h"
#include "platform/display.h"
#include "platform/encoding.h"
#include "platform/main_thread.h"
#include "platform/thread.h"
#include "save/save.h"
#include "sound/sound.h"
#include "state/state.h"
#include "text/text.h"

namespace orvik {
namespace {

// The control numbers of the pages.
enum : int {
  kOk = 1, kCancel = 2,
  // Screen page.
  kEffectInstant = 1029, kEffectShortened = 1030, kEffectNormal = 1031,
  kWindowMode = 1012, kFullScreenMode = 1013,
  // The three cursor radios must stay consecutive and in the order of the cursor numbers:
  // FillScreenPage adds the stored cursor to kCursorSystem_, and Changed subtracts it again, so
  // control 1027 means cursor 1.
  kCursorSystem_ = 1026, kCursorGraphic_ = 1027, kCursorAnimated_ = 1028, kCursorPreview = 1078,
  kRightClickMenu = 1032, kRightClickHide = 1033,
  kCursorKeysScroll = 1051, kCursorKeysMouse = 1052,
  kHideWhileSkipping = 1001, kVsync = 1002, kClickSkipsEffects = 1000,
  // Text page.
  kFontGothic = 1036, kFontMincho = 1045, kColourWhite = 1046, kColourDefault = 1047,
  kSkipReadAuto = 1102, kSkipUnread = 1025, kSelectEnd = 1004, kVoiceSync = 1040, kAutoWaitsVoice = 1061,
  kMessageFade = 1062, kClickForcesNext = 1063, kMouseAutoMove = 1064,
  kMessageSpeed = 1058, kSkipSpeed = 1060, kAutoSpeed = 1059, kAutoWaitLabel = 1069, kSkipWaitLabel = 1070,
  kTextTest = 1039, kTextTestShow = 1053,
  // Sound page.
  kSoundOff = 1065, kMusicVolume = 1054, kEffectVolume = 1056, kVoiceVolume = 1055, kMovieVolume = 1057,
  kDeviceSoftware = 1015, kDeviceHardware = 1016, kDeviceAutomatic = 1017,
  kTestMusic = 1041, kTestVoice = 1042, kTestEffect = 1043, kTestMovie = 1044,
  // System page.
  kCpuSlow = 1037, kCpuMiddle = 1038, kCpuFast = 1117,
  kDeleteSaves = 1049, kResetConfig = 1067, kAutomaticCalibration = 1072, kManualCalibration = 1073,
  // Information page.
  kBrandPage = 1074, kCompanyPage = 1075,
  // Machine information page.
  kMachineProcessor = 1115, kMachineExtensions = 1135, kMachineMemory = 1138, kMachineSystem = 1136,
};

// Radio groups.
enum : int { kGroupEffect = 1, kGroupScreen, kGroupCursor, kGroupRightClick, kGroupCursorKeys, kGroupFont,
             kGroupColour, kGroupDevice, kGroupCpu };

// The order must match layout.pages in OpenConfigWindow, because the page index is what Handle
// receives and what selectedTab keeps. kPageCount has to stay last; it bounds the stored page on
// opening.
enum : int { kScreenPage, kTextPage, kSoundPage, kSystemPage, kInformationPage, kMachinePage, kPageCount };

// The window is 440 x 356 at the 12-pixel dialog font; our dialogs use 14
// pixels, so it is that much larger, and wide enough for the machine
// information page's heading.
constexpr int kWindowWidth = 560;
// Multiplied before dividing: 356 * 14 = 4984, and 4984 / 12 gives 415. In integers 14 / 12 alone
// would be 1 and nothing would grow.
constexpr int kWindowHeight = 356 * 14 / 12;
constexpr int kColumnB = 270;  // the second column of the screen and text pages
constexpr int kBarX = 120;     // scroll bars beside their captions
constexpr int kBarWidth = 230;
constexpr int kRevealTimer = 1;
constexpr char kTestText[] = "文字列テスト";
// Must equal the number of characters in kTestText, not its bytes (18 in UTF-8). It ends the
// reveal and divides its total time.
constexpr int kTestChars = 6;
constexpr char kTestSound[] = "test";

// What belongs to one opening of the window. `dialog` is 0 while there is none, and the whole
// struct is replaced on opening and closing, so no half-finished text test carries over.
struct Window {
  int dialog = 0;
  int revealed = 0;    // characters of the test text shown
  int revealStepMs = 0;
};

Window g_window;
// Kept apart from g_window.dialog because waiting threads poll it; they read this flag under the
// lock and leave g_window to the main thread.
bool g_open = false;  // under Locks().configWindow
std::mutex g_hookMutex;
ConfigHooks g_hooks;

void SetOpenFlag(bool open) {
  ScopedSection hold(Locks().configWindow);
  g_open = open;
}

// Returns a copy, so the caller runs the callback after the mutex is released and a hook may take
// its time or call SetConfigHooks.
ConfigHooks Hooks() {
  std::lock_guard hold(g_hookMutex);
  return g_hooks;
}

// A reference into the live global record: whatever is assigned through it counts at once, with no
// separate commit. That is why the pages write here only on OK.
UserSettings& Settings() { return LiveGlobal().settings; }

// These four helpers address the dialog in g_window, so they are of use only between
// OpenDialogWindow and CloseDialogWindow.
int Value(int control) { return DialogValue(g_window.dialog, control); }
bool Checked(int control) { return Value(control) != 0; }
void Set(int control, int value) { SetDialogValue(g_window.dialog, control, value); }
void Text(int control, const std::string& utf8) { SetDialogText(g_window.dialog, control, utf8); }

// ---- Building the pages ----

using namespace config_ui;

// The page functions only describe controls; values come later from the Fill functions. Here the
// left column is one group, and a second group starts at x 270 on the same line to form the right
// column.
DialogPage ScreenPage() {
  DialogPage p;
  p.title = "画面設定";
  auto& c = p.controls;
  c.push_back(BeginGroup());
  c.push_back(Caption("エフェクト速度", kColumnB - 10));
  c.push_back(Radio(kEffectInstant, "瞬間", kGroupEffect));
  c.push_back(Radio(kEffectShortened, "省略", kGroupEffect, true));
  c.push_back(Radio(kEffectNormal, "通常", kGroupEffect, true));
  c.push_back(Caption("画面モード", kColumnB - 10));
  c.push_back(Radio(kWindowMode, "Windowサイズ", kGroupScreen));
  c.push_back(Radio(kFullScreenMode, "フルスクリーン", kGroupScreen, true));
  c.push_back(Caption("右クリック", kColumnB - 10));
  // Disabled controls are still filled on opening and read back on OK, so the setting keeps its
  // meaning: 0 returns as 0, any other value as 1.
  c.push_back(Disabled(Radio(kRightClickMenu, "メニュー画面表示", kGroupRightClick)));
  c.push_back(Disabled(Radio(kRightClickHide, "メッセージウィンドウ消去", kGroupRightClick)));
  c.push_back(EndGroup());
  c.push_back(At(BeginGroup(), kColumnB, true));
  c.push_back(Caption("マウスカーソル", kWindowWidth - kColumnB - 30));
  c.push_back(BeginGroup());
  c.push_back(Radio(kCursorSystem_, "システム", kGroupCursor));
  c.push_back(Radio(kCursorGraphic_, "グラフィック", kGroupCursor));
  c.push_back(Radio(kCursorAnimated_, "アニメーション", kGroupCursor));
  c.push_back(EndGroup());
  // Built by hand because config_ui has no helper for a cursor view. Its value is a cursor handle,
  // set by FillScreenPage and again by Changed.
  DialogControl preview;
  preview.kind = ControlKind::kCursorView;
  preview.id = kCursorPreview;
  preview.width = preview.height = 56;
  preview.sameLine = true;
  preview.x = 150;
  c.push_back(preview);
  c.push_back(Caption("カーソルキーの動作設定", kWindowWidth - kColumnB - 30));
  c.push_back(Radio(kCursorKeysScroll, "スクロールキー互換", kGroupCursorKeys));
  c.push_back(Radio(kCursorKeysMouse, "マウス移動", kGroupCursorKeys));
  c.push_back(EndGroup());
  c.push_back(Caption("その他"));
  c.push_back(Disabled(Check(kHideWhileSkipping, "スキップ中はメッセージウィンドウを消去")));
  c.push_back(Check(kVsync, "画面の垂直同期"));
  c.push_back(Check(kClickSkipsEffects, "左クリックでエフェクトスキップ"));
  return p;
}

// Unlike the screen page, the columns are not groups: each right-hand control directly follows its
// left-hand neighbour and is put on the same line at kColumnB. Inserting a control between such a
// pair would separate them.
DialogPage TextPage() {
  DialogPage p;
  p.title = "テキスト設定";
  auto& c = p.controls;
  c.push_back(Caption("フォント設定(次メッセージから有効)", kColumnB - 10));
  c.push_back(At(Caption("既読文章の色", kWindowWidth - kColumnB - 30), kColumnB, true));
  c.push_back(Radio(kFontGothic, "ゴシック", kGroupFont));
  c.push_back(Radio(kFontMincho, "明朝", kGroupFont, true));
  c.push_back(At(Radio(kColourWhite, "白色", kGroupColour), kColumnB, true));
  c.push_back(Radio(kColourDefault, "デフォルト", kGroupColour, true));
  c.push_back(Caption("スキップ・オートモード"));
  c.push_back(Check(kSkipReadAuto, "既読文章を自動でｽｷｯﾌﾟする"));
  c.push_back(At(Check(kSkipUnread, "未読文章をｽｷｯﾌﾟ出来る様にする"), kColumnB, true));
  c.push_back(Check(kSelectEnd, "選択肢後もｽｷｯﾌﾟ/ｵｰﾄﾓｰﾄﾞ継続"));
  c.push_back(At(Check(kVoiceSync, "音声と文章を同期"), kColumnB, true));
  c.push_back(Check(kAutoWaitsVoice, "ｵｰﾄﾓｰﾄﾞ中、音声終了まで待つ"));
  c.push_back(At(Check(kMessageFade, "ﾒｯｾｰｼﾞ表示をﾌｪｰﾄﾞ描画する"), kColumnB, true));
  c.push_back(Disabled(Check(kClickForcesNext, "ｸﾘｯｸで強制的に次ﾒｯｾｰｼﾞを表示")));
  c.push_back(At(Check(kMouseAutoMove, "自動ｶｰｿﾙ移動を行う"), kColumnB, true));
  c.push_back(Caption("速度"));
  c.push_back(Label("メッセージ速度"));
  c.push_back(At(Bar(kMessageSpeed, kBarWidth), kBarX, true));
  c.push_back(At(Button(kTextTest, "Test", 56), kBarX + kBarWidth + 10, true));
  c.push_back(Label("スキップ速度"));
  c.push_back(At(Bar(kSkipSpeed, kBarWidth), kBarX, true));
  // Starts empty but has a number, so ShowSkipWait can write the wait beside the bar. Labels that
  // never change have number 0.
  c.push_back(At(Label("", kSkipWaitLabel), kBarX + kBarWidth + 10, true));
  c.push_back(Label("オートモード速度"));
  c.push_back(At(Bar(kAutoSpeed, kBarWidth), kBarX, true));
  c.push_back(At(Label("", kAutoWaitLabel), kBarX + kBarWidth + 10, true));
  c.push_back(Label("表示テスト"));
  c.push_back(At(Label("", kTextTestShow), kBarX, true));
  return p;
}

// Each row ties a volume bar to its test button; Clicked repeats the same pairing when it passes
// the bar to TestSound, so a new row needs a case there too.
DialogPage SoundPage() {
  DialogPage p;
  p.title = "サウンド設定";
  auto& c = p.controls;
  c.push_back(Check(kSoundOff, "音声出力をすべて停止"));
  c.push_back(Caption("音量"));
  const struct {
    const char* label;
    int bar, test;
  } rows[] = {{"BGM", kMusicVolume, kTestMusic},
              {"音声", kVoiceVolume, kTestVoice},
              {"効果音", kEffectVolume, kTestEffect},
              {"ムービー", kMovieVolume, kTestMovie}};
  for (const auto& row : rows) {
    c.push_back(Label(row.label));
    c.push_back(At(Bar(row.bar, kBarWidth), kBarX, true));
    c.push_back(At(Button(row.test, "Test", 56), kBarX + kBarWidth + 10, true));
  }
  c.push_back(Caption("サウンドデバイス（次回起動時に有効）"));
  c.push_back(Radio(kDeviceSoftware, "SOFTWARE", kGroupDevice));
  c.push_back(Radio(kDeviceHardware, "HARDWARE", kGroupDevice, true));
  c.push_back(Radio(kDeviceAutomatic, "自動判別", kGroupDevice, true));
  return p;
}

// Only the CPU radios wait for OK. The buttons go through Clicked to a question and then act at
// once, whether the window is later confirmed or cancelled.
DialogPage SystemPage() {
  DialogPage p;
  p.title = "システム設定";
  auto& c = p.controls;
  c.push_back(Caption("CPU"));
  c.push_back(Radio(kCpuSlow, "1.4GHz以下", kGroupCpu));
  c.push_back(Radio(kCpuMiddle, "2GHz以下", kGroupCpu, true));
  c.push_back(Radio(kCpuFast, "2GHz以上", kGroupCpu, true));
  c.push_back(Caption("セーブデータ"));
  c.push_back(Button(kDeleteSaves, "セーブデータの全削除", 240));
  c.push_back(Caption("Config設定"));
  c.push_back(Button(kResetConfig, "Config設定を初期状態に戻す", 240));
  c.push_back(Caption("パフォーマンス再設定"));
  c.push_back(Button(kAutomaticCalibration, "自動パフォーマンス再設定", 240));
  c.push_back(Button(kManualCalibration, "手動パフォーマンス再設定", 240));
  return p;
}

DialogPage InformationPage() {
  DialogPage p;
  p.title = "情報";
  auto& c = p.controls;
  c.push_back(Label(""));
  c.push_back(Centred("O.R.V.I.K"));
  c.push_back(Label(""));
  c.push_back(Centred("[O]pen [R]untime [V]isual [I]nteractive [K]ernels"));
  c.push_back(Centred("ORVIK Ver 2.0"));
  c.push_back(Label(""));
  c.push_back(At(Button(kBrandPage, "ブランドのＨＰへジャンプ", 240), 120, false));
  c.push_back(At(Button(kCompanyPage, "Vell-Mark　HomePage", 240), 120, false));
  return p;
}

DialogPage MachinePage() {
  DialogPage p;
  p.title = "マシン情報";
  auto& c = p.controls;
  c.push_back(Centred("ゲームパフォーマンス設定時に取得された値を表示しています。再取得する\n"
                      "際には、「システム設定」タブ内の「パフォーマンス再設定」を行ってください。"));
  const struct {
    const char* label;
    int id;
  } rows[] = {{"CPU情報", kMachineProcessor},
              {"CPU拡張機能", kMachineExtensions},
              {"メモリ情報", kMachineMemory},
              {"OS情報", kMachineSystem}};
  for (const auto& row : rows) {
    c.push_back(Label(""));
    c.push_back(Caption(row.label));
    // The numbered line stays empty until FillMachinePage writes the text; it gets an explicit
    // width of 560 - 40 = 520 for it.
    DialogControl line = Label("", row.id);
    line.width = kWindowWidth - 40;
    c.push_back(line);
  }
  return p;
}

// ---- Setting the controls from the settings ----

void FillScreenPage() {
  const UserSettings& s = Settings();
  // Any value that is neither instant nor shortened shows as normal. Only the chosen radio is set,
  // here and below; the dialog must clear the rest of the group, since this also runs on an open
  // window after a reset.
  Set(s.effectSpeed == kEffectSpeedInstant ? kEffectInstant
      : s.effectSpeed == kEffectSpeedShortened ? kEffectShortened
                                               : kEffectNormal,
      1);
  // Taken from the display itself, not from s.fullScreen, so the radio shows the mode in use.
  Set(DisplayFullScreenFlag() ? kFullScreenMode : kWindowMode, 1);
  // Clamped because the number is added to a control number: a stored 5 would otherwise set
  // control 1031, the normal effect speed.
  const int cursor = std::clamp(s.mouseCursor, kMouseCursorSystem, kMouseCursorAnimated);
  Set(kCursorSystem_ + cursor, 1);
  Set(kCursorPreview, CursorHandle(cursor, 0));
  Set(s.rightClick == 0 ? kRightClickMenu : kRightClickHide, 1);
  Set(s.cursorKeys == 0 ? kCursorKeysScroll : kCursorKeysMouse, 1);
  Set(kHideWhileSkipping, s.hideWindowWhileSkipping != 0);
  Set(kVsync, s.vsync != 0);
  Set(kClickSkipsEffects, s.clickSkipsEffects != 0);
}

void ShowAutoWait(int speed) { Text(kAutoWaitLabel, AutoWaitLabel(speed)); }
void ShowSkipWait(int speed) { Text(kSkipWaitLabel, SkipWaitLabel(speed)); }

void FillTextPage() {
  const UserSettings& s = Settings();
  Set(s.fontSet == 0 ? kFontGothic : kFontMincho, 1);
  Set(s.readColour == 0 ? kColourWhite : kColourDefault, 1);
  Set(kSkipReadAuto, s.skipReadAuto != 0);
  Set(kSkipUnread, s.skipUnread != 0);
  Set(kSelectEnd, s.selectEnd != 0);
  Set(kVoiceSync, s.voiceSync != 0);
  Set(kAutoWaitsVoice, s.autoWaitsVoice != 0);
  Set(kMessageFade, s.messageFade != 0);
  Set(kClickForcesNext, s.clickForcesNext != 0);
  Set(kMouseAutoMove, s.mouseAutoMove != 0);
  Set(kMessageSpeed, s.mesSpeed);
  Set(kSkipSpeed, s.skipSpeed);
  Set(kAutoSpeed, s.autoSpeed);
  // Read back from the bar rather than from the settings, so that the label always agrees with the
  // bar's position.
  ShowSkipWait(Value(kSkipSpeed));
  ShowAutoWait(Value(kAutoSpeed));
  Text(kTextTestShow, "");
}

void FillSoundPage() {
  const UserSettings& s = Settings();
  // The box says "stop all sound", the reverse of the setting, hence the test for 0.
  Set(kSoundOff, s.soundOn == 0);
  Set(kMusicVolume, s.musicVolume);
  Set(kEffectVolume, s.effectVolume);
  Set(kVoiceVolume, s.voiceVolume);
  Set(kMovieVolume, s.movieVolume);
  Set(s.soundDeviceMode == kSoundDeviceSoftware ? kDeviceSoftware
      : s.soundDeviceMode == kSoundDeviceHardware ? kDeviceHardware
                                                  : kDeviceAutomatic,
      1);
}

void FillSystemPage() {
  const int level = Settings().cpuLevel;
  // Any level other than slow or middle shows as fast, and StoreSystemPage then stores it as
  // kCpuLevelFast.
  Set(level == kCpuLevelSlow ? kCpuSlow : level == kCpuLevelMiddle ? kCpuMiddle : kCpuFast, 1);
}

// The stored values of the last calibration or reset, not a fresh reading.
void FillMachinePage() {
  // Without an installed hook the four lines are empty rather than an error. The hook answers in
  // Shift-JIS while the dialog takes UTF-8.
  const ConfigHooks hooks = Hooks();
  const MachinePageLines lines = hooks.machineLines ? hooks.machineLines() : MachinePageLines{};
  Text(kMachineProcessor, SjisToUtf8(lines.processor));
  Text(kMachineExtensions, SjisToUtf8(lines.extensions));
  Text(kMachineMemory, SjisToUtf8(lines.memory));
  Text(kMachineSystem, SjisToUtf8(lines.operatingSystem));
}

// Needs an open dialog. It runs after opening and after a reset; the information page is left out
// because its texts are fixed.
void FillAllPages() {
  FillScreenPage();
  FillTextPage();
  FillSoundPage();
  FillSystemPage();
  FillMachinePage();
}

// ---- Storing the pages (OK) ----

void StoreScreenPage() {
  UserSettings& s = Settings();
  // In kModeFullScreenByLayout the two mode radios are ignored, and neither the display nor
  // s.fullScreen changes.
  const int mode = CurrentDisplayMode();
  if (mode != kModeFullScreenByLayout) {
    // Only a real change of mode switches the display.
    if (Checked(kWindowMode) && mode != kModeWindow) {
      // The message toggles rather than naming a mode, so it may be posted only when the chosen
      // radio differs from the current mode. With the window radio checked in window mode neither
      // branch runs; a message then would leave window mode.
      PostMainThreadMessage(kMsgToggleFullScreen, 0, 0);
      s.fullScreen = 0;
    } else if (Checked(kFullScreenMode) && mode != kModeFullScreen) {
      PostMainThreadMessage(kMsgToggleFullScreen, 0, 0);
      s.fullScreen = 1;
    }
  }
  s.hideWindowWhileSkipping = Checked(kHideWhileSkipping);
  s.vsync = Checked(kVsync);
  s.clickSkipsEffects = Checked(kClickSkipsEffects);
  // Has no control on the page: every OK takes it again from the stored machine block and switches
  // the vector paths to match.
  s.sse = MachineHasSse() ? 1 : 0;
  SetVectorPathsEnabled(s.sse != 0);
  // Comes after s.vsync is assigned, for it takes no argument and has to find the new value in the
  // settings.
  ApplyVsyncSetting();
  s.mouseCursor = Checked(kCursorSystem_) ? kMouseCursorSystem
                  : Checked(kCursorGraphic_) ? kMouseCursorGraphic
                                             : kMouseCursorAnimated;
  // Until here only the preview showed the chosen cursor; this applies it to the game.
  SelectCursor(s.mouseCursor, 0);
  s.effectSpeed = Checked(kEffectInstant) ? kEffectSpeedInstant
                  : Checked(kEffectShortened) ? kEffectSpeedShortened
                                              : kEffectSpeedNormal;
  s.rightClick = Checked(kRightClickMenu) ? 0 : 1;
  s.cursorKeys = Checked(kCursorKeysScroll) ? 0 : 1;
}

void StoreTextPage() {
  UserSettings& s = Settings();
  // The setting is 0 or FontSetSize(), not 0 or 1. FillTextPage therefore takes any nonzero value
  // as the second font.
  s.fontSet = Checked(kFontGothic) ? 0 : FontSetSize();
  s.readColour = Checked(kColourWhite) ? 0 : 1;
  s.skipReadAuto = Checked(kSkipReadAuto);
  s.skipUnread = Checked(kSkipUnread);
  s.selectEnd = Checked(kSelectEnd);
  s.voiceSync = Checked(kVoiceSync);
  s.autoWaitsVoice = Checked(kAutoWaitsVoice);
  s.messageFade = Checked(kMessageFade);
  s.clickForcesNext = Checked(kClickForcesNext);
  s.mouseAutoMove = Checked(kMouseAutoMove);
  s.mesSpeed = Value(kMessageSpeed);
  s.skipSpeed = Value(kSkipSpeed);
  s.autoSpeed = Value(kAutoSpeed);
}

void StoreSoundPage() {
  UserSettings& s = Settings();
  // Ends a test sound that may still be playing, since TestSound uses this same channel.
  PlaySound("0", kSoundStop, kSystemSoundChannel, 0, 0, 0);
  // The four volumes are only stored here; CloseConfigWindow applies them afterwards with
  // ApplySoundVolumes.
  s.musicVolume = Value(kMusicVolume);
  s.effectVolume = Value(kEffectVolume);
  s.voiceVolume = Value(kVoiceVolume);
  s.movieVolume = Value(kMovieVolume);
  // Output is switched on only if it was off. Otherwise every OK would start the looping music and
  // sounds over again.
  if (Checked(kSoundOff)) {
    SetSoundOutput(false);
  } else if (!SoundOutputOn()) {
    SetSoundOutput(true);  // restarts the looping channels
  }
  s.soundDeviceMode = Checked(kDeviceSoftware) ? kSoundDeviceSoftware
                      : Checked(kDeviceHardware) ? kSoundDeviceHardware
                                                 : kSoundDeviceAutomatic;
}

void StoreSystemPage() {
  Settings().cpuLevel = Checked(kCpuSlow) ? kCpuLevelSlow : Checked(kCpuMiddle) ? kCpuLevelMiddle : kCpuLevelFast;
}

// ---- Live feedback and actions ----

void StartTextTest() {
  // The speed comes from the bar, so the player can try it before OK; fading follows the stored
  // setting. At speed 60 a step lasts 40 ms, or 40 / 4 = 10 ms with fading.
  const int speed = Value(kMessageSpeed);
  const int w = Settings().messageFade != 0 ? (100 - speed) / 4 : 100 - speed;
  const std::string text = Utf8ToSjis(kTestText);
  TextRect rect = TextRectFromRecord(LiveState().textDisplay.textRect);
  const int steps = CountRevealSteps(rect, FontSetBase(), text.c_str(), Settings().messageFade);
  // Spreads the time of all reveal steps evenly over the six characters: 12 steps of 40 ms would
  // be 480 ms, thus 80 ms for each character. At speed 100 the step is 0 ms.
  g_window.revealStepMs = std::max(0, steps * w / kTestChars);
  // Starting from zero with an empty line lets a second press of Test begin again in the middle of
  // a running test.
  g_window.revealed = 0;
  Text(kTextTestShow, "");
  SetDialogTimer(g_window.dialog, kRevealTimer, g_window.revealStepMs);
}

void RevealStep() {
  // A tick after the last character does nothing, so the substring below never grows past the
  // text.
  if (g_window.revealed >= kTestChars) return;
  ++g_window.revealed;
  // Cut as UTF-32, because each of these characters takes three bytes in UTF-8 and a byte count
  // would split them.
  const std::u32string all = U32(kTestText);
  Text(kTextTestShow, Utf8(all.substr(0, static_cast<std::size_t>(g_window.revealed))));
  // Each tick sets the timer for the next one; not setting it after the sixth character is what
  // ends the test.
  if (g_window.revealed < kTestChars) SetDialogTimer(g_window.dialog, kRevealTimer, g_window.revealStepMs);
}

// Moves the playing channels only and leaves the settings alone, which lets Cancel restore the old
// volumes from them. Music uses channels 0 and 1, effects 2 to 5.
void LiveVolume(int control) {
  const int v = Value(control);
  if (control == kMusicVolume) {
    SetChannelVolume(0, v);
    SetChannelVolume(1, v);
  } else if (control == kVoiceVolume) {
    SetChannelVolume(kVoiceChannel, v);
  } else if (control == kEffectVolume) {
    for (int ch = 2; ch <= 5; ++ch) SetChannelVolume(ch, v);
  }
}

// Plays at the bar's current position instead of the stored volume, so an unconfirmed change can
// be heard.
void TestSound(int bar) { PlaySound(kTestSound, kSoundPlayOnce, kSystemSoundChannel, 0, 0, Value(bar)); }

// The stored address is Shift-JIS and is converted to UTF-8 for OpenWebPage. If the page can't be
// opened, the player is told the address and the reason.
void OpenHomePage(SettingId key) {
  const std::string address = SjisToUtf8(ReadSettingText(key));
  std::string why;
  if (!OpenWebPage(address, &why)) {
    ReportErrorF("ホームページを開けませんでした\n%s\n%s", Utf8ToSjis(address).c_str(), Utf8ToSjis(why).c_str());
  }
}

// Returns at once; `onOk` runs later, when the player answers, and not at all on Cancel. It is
// moved into the dialog's callback because it must outlive this call, and what it touches may have
// changed by then.
void Ask(const char* caption, const char* text, std::function<void()> onOk) {
  OpenQuestionDialog(caption, text, "OK", "ｷｬﾝｾﾙ", [onOk = std::move(onOk)](bool ok) {
    if (ok) onOk();
  });
}

constexpr char kCalibrationQuestion[] =
    "パフォーマンス設定を再取得します。\nよろしいですか？（この作業は数秒かかります）\n\n"
    "ゲーム以外のアプリケーションを起動している場合は\n最適な結果が得られない場合がありますので、全ての\n"
    "アプリケーションを終了させてからOKボタンを押して下さい。";

void Clicked(int control) {
  switch (control) {
    case kOk:
      CloseConfigWindow(true);
      break;
    case kCancel:
      CloseConfigWindow(false);
      break;
    case kTextTest:
      StartTextTest();
      break;
    case kTestMusic: TestSound(kMusicVolume); break;
    case kTestVoice: TestSound(kVoiceVolume); break;
    case kTestEffect: TestSound(kEffectVolume); break;
    case kTestMovie: TestSound(kMovieVolume); break;
    case kDeleteSaves:
      Ask("セーブデータ全削除確認", "セーブデータを全て削除します\nよろしいですか？", [] { DeleteAllSaveData(); });
      break;
    case kResetConfig:
      Ask("Config設定変更確認", "Configを初期状態へ戻します\nよろしいですか？", [] {
        // Changes the live settings immediately, so Cancel doesn't bring the old ones back.
        ResetUserSettings();
        // The question is answered later, when the window may already be gone. If it is still open
        // the controls must be refilled, or OK would store their old values over the defaults.
        if (g_window.dialog) FillAllPages();
      });
      break;
    case kAutomaticCalibration:
      Ask("確認", kCalibrationQuestion, [] { RunAutomaticCalibration(nullptr); });
      break;
    case kManualCalibration:
      Ask("確認", kCalibrationQuestion, [] { RunManualCalibration(nullptr); });
      break;
    case kBrandPage:
      OpenHomePage(SettingId::BrandHP);
      break;
    case kCompanyPage:
      OpenHomePage(SettingId::CompanyHP);
      break;
    default:
      break;
  }
}

// Immediate feedback while the window is open: the cursor preview, the two wait labels and the
// volumes of playing channels. None of it writes a setting. The movie bar has no case, so moving
// it changes nothing until OK.
void Changed(int control) {
  switch (control) {
    case kCursorSystem_:
    case kCursorGraphic_:
    case kCursorAnimated_:
      Set(kCursorPreview, CursorHandle(control - kCursorSystem_, 0));
      break;
    case kAutoSpeed:
      ShowAutoWait(Value(kAutoSpeed));
      break;
    case kSkipSpeed:
      ShowSkipWait(Value(kSkipSpeed));
      break;
    case kMusicVolume:
    case kVoiceVolume:
    case kEffectVolume:
      LiveVolume(control);
      break;
    default:
      break;
  }
}

// The meaning of `control` depends on the notice: a control number for clicks and changes, the
// page index for kPageChanged, the timer number for kTimer.
void Handle(int, DialogNotice notice, int control) {
  switch (notice) {
    case DialogNotice::kClicked:
      Clicked(control);
      break;
    case DialogNotice::kChanged:
      Changed(control);
      break;
    case DialogNotice::kPageChanged:
      // Stored right away, so the window reopens on this page even after Cancel.
      Settings().selectedTab = control;
      // Filled again on each visit, because a calibration or reset started from the system page
      // may have replaced the stored values since the window opened.
      if (control == kMachinePage) FillMachinePage();
      break;
    case DialogNotice::kTimer:
      if (control == kRevealTimer) RevealStep();
      break;
    case DialogNotice::kClosed:
      // Closing the window without either button counts as Cancel.
      CloseConfigWindow(false);
      break;
    case DialogNotice::kSelected:
      break;
  }
}

}  // namespace

bool OpenConfigWindow() {
  // Asks the dialog layer as well, so a number left from a dialog that no longer exists doesn't
  // block a new opening.
  if (g_window.dialog != 0 && DialogWindowOpen(g_window.dialog)) return true;
  DialogLayout layout;
  layout.caption = "System Config";
  layout.width = kWindowWidth;
  layout.height = kWindowHeight;
  layout.pages = {ScreenPage(), TextPage(), SoundPage(), SystemPage(), InformationPage(), MachinePage()};
  // Guards against a stored page that doesn't exist: 9 becomes 5, the machine page.
  layout.page = std::clamp(Settings().selectedTab, 0, kPageCount - 1);
  layout.footer = {Button(kOk, "OK", 80), Button(kCancel, "ｷｬﾝｾﾙ", 80)};
  layout.defaultButton = kOk;
  layout.cancelButton = kCancel;
  g_window = Window{};
  g_window.dialog = OpenDialogWindow(std::move(layout), Handle);
  // Leaves before the flag is set, so that WaitForConfigWindow reports failure instead of waiting
  // for a window that isn't there.
  if (g_window.dialog == 0) return false;
  // A function key pressed before the window opened (F11, which opened it,
  // among them) is spent: left pending, it would open a system screen when
  // the game next waits, long after the player pressed it.
  for (auto& key : Input().functionKeys) key.store(0);
  // Only possible now that g_window.dialog is valid, since the Fill functions address the controls
  // through it.
  FillAllPages();
  SetOpenFlag(true);
  PresentFrontBuffer(true);
  return true;
}

bool ConfigWindowOpen() {
  ScopedSection hold(Locks().configWindow);
  return g_open;
}

void CloseConfigWindow(bool ok) {
  // Makes a second close harmless, such as the one from StopConfigWindow when no window is open.
  if (g_window.dialog == 0) return;
  if (ok) {
    // The pages are stored while the dialog still exists, because the Store functions read its
    // controls.
    StoreScreenPage();
    StoreTextPage();
    StoreSoundPage();
    StoreSystemPage();
  }
  // Confirmed or not, the channels play at the stored volumes again: a bar
  // moved and then cancelled leaves no trace.
  ApplySoundVolumes();
  CloseDialogWindow(g_window.dialog);
  g_window = Window{};
  // Cleared last: a thread in WaitForConfigWindow goes on as soon as it sees this, and by then the
  // settings are stored and the dialog is closed.
  SetOpenFlag(false);
}

bool WaitForConfigWindow(const std::function<bool(int ms)>& sleep) {
  // The main thread draws the window: it opens it and goes on, for waiting
  // there would keep the window from ever closing.
  if (IsMainThread()) return OpenConfigWindow();
  bool opened = false;
  // `opened` is captured by reference, so this relies on RunOnMainThread returning only when the
  // lambda has finished or will not run.
  if (!RunOnMainThread([&opened] { opened = OpenConfigWindow(); }) || !opened) return false;
  while (ConfigWindowOpen()) {
    // When the caller must stop, the wait ends with the window still open; the result stays true
    // because the window did open.
    if (!sleep(1)) break;
  }
  return true;
}

void StopConfigWindow() {
  // Closing as Cancel first puts the volumes back and drops unconfirmed changes; only then is a
  // calibration stopped, which may take a while.
  CloseConfigWindow(false);
  StopCalibration();
}

void SetConfigHooks(ConfigHooks hooks) {
  std::lock_guard hold(g_hookMutex);
  // Replaces all hooks together; an empty ConfigHooks removes them and leaves the machine page's
  // lines blank.
  g_hooks = std::move(hooks);
}

}  // namespace orvik
