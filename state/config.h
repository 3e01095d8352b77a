// The user settings: the block of 58 Ints in the global record that the
// configuration window edits and "GlobalSave.sav" keeps. This is the one
// place that names them; every subsystem reads its settings through these
// members (or, where a table of settings is walked, through their offsets).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace orvik {

inline constexpr int kUserSettingCount = 58;
inline constexpr int kStepTimeCount = 11;        // measured transition step times
inline constexpr int kOptionNumCount = 11;       // :OptionNum0 .. :OptionNum10

// Values some settings take.
inline constexpr int kCpuLevelSlow = 0;
inline constexpr int kCpuLevelMiddle = 1;
inline constexpr int kCpuLevelFast = 2;
inline constexpr int kEffectSpeedInstant = 0;
inline constexpr int kEffectSpeedShortened = 1;
inline constexpr int kEffectSpeedNormal = 2;
inline constexpr int kMouseCursorSystem = 0;
inline constexpr int kMouseCursorGraphic = 1;
inline constexpr int kMouseCursorAnimated = 2;
inline constexpr int kSoundDeviceSoftware = 0;
inline constexpr int kSoundDeviceHardware = 1;
inline constexpr int kSoundDeviceAutomatic = 2;
inline constexpr int kNoSavedSlot = -1;
inline constexpr int kSaveScreenId = 3;
inline constexpr int kLoadScreenId = 4;

#pragma pack(push, 1)

struct UserSettings {
  std::int32_t selectedTab;              // 0..5: the configuration window's tab shown last
  std::int32_t cpuLevel;                 // kCpuLevel*: the system thread's frame pace
  std::int32_t effectSpeed;              // :EffectSpeedFlg, kEffectSpeed*
  std::int32_t fullScreen;               // 0 window, 1 full screen
  std::int32_t mouseCursor;              // kMouseCursor*
  std::int32_t mesSpeed;                 // :MesSpeed, 0..100
  std::int32_t skipSpeed;                // 0..100; the skip wait is 100 - value ms
  std::int32_t skipReadAuto;             // 1: read text is skipped without the key
  std::int32_t skipUnread;               // 1: skipping may pass unread text
  std::int32_t selectEnd;                // :SelectEndFlg: skip and auto go on after a choice
  std::int32_t unused40;
  std::int32_t autoSpeed;                // 0..100; auto waits (100 - value) * 100 ms
  std::int32_t voiceSync;                // 1: the reveal keeps pace with the voice
  std::int32_t autoWaitsVoice;           // 1: auto mode waits for the voice to end
  std::int32_t readColour;               // 0 white, 1 the read colours
  std::int32_t rightClick;               // 0 the menu, 1 hide the message window
  std::int32_t cursorKeys;               // 0 scroll-key compatible, 1 the arrows move the pointer
  std::int32_t fontSet;                  // 0 the Gothic set, MaxFont / 2 the Mincho set
  std::int32_t messageFade;              // 1: messages are revealed with a fade
  std::int32_t clickForcesNext;          // 1: a click shows the next message at once
  std::int32_t unused80;
  std::int32_t mouseAutoMove;            // :MouseAutoMoveFlg
  std::int32_t soundOn;                  // 1: sound output
  std::int32_t musicVolume;              // 0..100, channels 0 and 1
  std::int32_t effectVolume;             // 0..100, channels 2 to 5 and the system sounds
  std::int32_t voiceVolume;              // 0..100, channel 6
  std::int32_t movieVolume;              // 0..100
  std::int32_t soundDeviceMode;          // kSoundDevice*, used at the next start
  std::int32_t mmx;                      // 1 when the processor has MMX
  std::int32_t sse;                      // 1 when the processor has SSE (fast block copies)
  std::int32_t hideWindowWhileSkipping;  // 1: the message window hides during a skip
  std::int32_t vsync;                    // 1: present in step with the vertical blank
  std::int32_t clickSkipsEffects;        // 1: a left click ends a transition
  // The measured step times of the transitions (ms per step), in the order
  // they are stored, which is not the order the calibration dialog lists them.
  std::int32_t fadeTime;
  std::int32_t wipeTime;
  std::int32_t blind1Time;
  std::int32_t scroll1Time;
  std::int32_t scroll2Time;
  std::int32_t curtain1Time;
  std::int32_t curtain2Time;
  std::int32_t mozaicTime;
  std::int32_t flashTime;
  std::int32_t ditherTime;
  std::int32_t blind2Time;
  std::int32_t lastSavedSlot;            // kNoSavedSlot or 0..79
  std::int32_t confirmSave;              // 1: the save screen asks before it overwrites
  std::int32_t optionNum[kOptionNumCount];  // :OptionNum0 .. :OptionNum10, the scenario's own
  std::int32_t lastSaveLoadScreen;       // kSaveScreenId or kLoadScreenId: the screen a right click opens
};

#pragma pack(pop)

static_assert(sizeof(UserSettings) == kUserSettingCount * 4);
static_assert(offsetof(UserSettings, selectedTab) == 0);
static_assert(offsetof(UserSettings, cpuLevel) == 4);
static_assert(offsetof(UserSettings, effectSpeed) == 8);
static_assert(offsetof(UserSettings, fullScreen) == 12);
static_assert(offsetof(UserSettings, mouseCursor) == 16);
static_assert(offsetof(UserSettings, mesSpeed) == 20);
static_assert(offsetof(UserSettings, skipSpeed) == 24);
static_assert(offsetof(UserSettings, skipReadAuto) == 28);
static_assert(offsetof(UserSettings, skipUnread) == 32);
static_assert(offsetof(UserSettings, selectEnd) == 36);
static_assert(offsetof(UserSettings, unused40) == 40);
static_assert(offsetof(UserSettings, autoSpeed) == 44);
static_assert(offsetof(UserSettings, voiceSync) == 48);
static_assert(offsetof(UserSettings, autoWaitsVoice) == 52);
static_assert(offsetof(UserSettings, readColour) == 56);
static_assert(offsetof(UserSettings, rightClick) == 60);
static_assert(offsetof(UserSettings, cursorKeys) == 64);
static_assert(offsetof(UserSettings, fontSet) == 68);
static_assert(offsetof(UserSettings, messageFade) == 72);
static_assert(offsetof(UserSettings, clickForcesNext) == 76);
static_assert(offsetof(UserSettings, unused80) == 80);
static_assert(offsetof(UserSettings, mouseAutoMove) == 84);
static_assert(offsetof(UserSettings, soundOn) == 88);
static_assert(offsetof(UserSettings, musicVolume) == 92);
static_assert(offsetof(UserSettings, effectVolume) == 96);
static_assert(offsetof(UserSettings, voiceVolume) == 100);
static_assert(offsetof(UserSettings, movieVolume) == 104);
static_assert(offsetof(UserSettings, soundDeviceMode) == 108);
static_assert(offsetof(UserSettings, mmx) == 112);
static_assert(offsetof(UserSettings, sse) == 116);
static_assert(offsetof(UserSettings, hideWindowWhileSkipping) == 120);
static_assert(offsetof(UserSettings, vsync) == 124);
static_assert(offsetof(UserSettings, clickSkipsEffects) == 128);
static_assert(offsetof(UserSettings, fadeTime) == 132);
static_assert(offsetof(UserSettings, wipeTime) == 136);
static_assert(offsetof(UserSettings, blind1Time) == 140);
static_assert(offsetof(UserSettings, scroll1Time) == 144);
static_assert(offsetof(UserSettings, scroll2Time) == 148);
static_assert(offsetof(UserSettings, curtain1Time) == 152);
static_assert(offsetof(UserSettings, curtain2Time) == 156);
static_assert(offsetof(UserSettings, mozaicTime) == 160);
static_assert(offsetof(UserSettings, flashTime) == 164);
static_assert(offsetof(UserSettings, ditherTime) == 168);
static_assert(offsetof(UserSettings, blind2Time) == 172);
static_assert(offsetof(UserSettings, lastSavedSlot) == 176);
static_assert(offsetof(UserSettings, confirmSave) == 180);
static_assert(offsetof(UserSettings, optionNum) == 184);
static_assert(offsetof(UserSettings, lastSaveLoadScreen) == 228);

// The step times in the calibration dialog's order (FadeTime, WipeTime,
// DitherTime, Blind1Time, Blind2Time, Curtain1Time, Curtain2Time,
// Scroll1Time, Scroll2Time, MozaicTime, FlashTime), as offsets in the block.
inline constexpr std::size_t kStepTimeOffsets[kStepTimeCount] = {
    offsetof(UserSettings, fadeTime),     offsetof(UserSettings, wipeTime),
    offsetof(UserSettings, ditherTime),   offsetof(UserSettings, blind1Time),
    offsetof(UserSettings, blind2Time),   offsetof(UserSettings, curtain1Time),
    offsetof(UserSettings, curtain2Time), offsetof(UserSettings, scroll1Time),
    offsetof(UserSettings, scroll2Time),  offsetof(UserSettings, mozaicTime),
    offsetof(UserSettings, flashTime),
};

// A setting by its byte offset in the block, for code that walks a table of
// settings; offsets outside the block, or not on an Int, read as 0 and are
// not written.
inline std::int32_t UserSettingAt(const UserSettings& s, std::size_t offset) {
  std::int32_t v = 0;
  if (offset % 4 == 0 && offset < sizeof(UserSettings)) std::memcpy(&v, reinterpret_cast<const char*>(&s) + offset, 4);
  return v;
}
inline void SetUserSettingAt(UserSettings& s, std::size_t offset, std::int32_t v) {
  if (offset % 4 == 0 && offset < sizeof(UserSettings)) std::memcpy(reinterpret_cast<char*>(&s) + offset, &v, 4);
}

// Every field with its name, for listings (the save dump) and tests.
struct UserSettingField {
  const char* name;
  std::size_t offset;
  int count;  // Ints in the field
};
inline constexpr UserSettingField kUserSettingFields[] = {
    {"selectedTab", offsetof(UserSettings, selectedTab), 1},
    {"cpuLevel", offsetof(UserSettings, cpuLevel), 1},
    {"effectSpeed", offsetof(UserSettings, effectSpeed), 1},
    {"fullScreen", offsetof(UserSettings, fullScreen), 1},
    {"mouseCursor", offsetof(UserSettings, mouseCursor), 1},
    {"mesSpeed", offsetof(UserSettings, mesSpeed), 1},
    {"skipSpeed", offsetof(UserSettings, skipSpeed), 1},
    {"skipReadAuto", offsetof(UserSettings, skipReadAuto), 1},
    {"skipUnread", offsetof(UserSettings, skipUnread), 1},
    {"selectEnd", offsetof(UserSettings, selectEnd), 1},
    {"unused40", offsetof(UserSettings, unused40), 1},
    {"autoSpeed", offsetof(UserSettings, autoSpeed), 1},
    {"voiceSync", offsetof(UserSettings, voiceSync), 1},
    {"autoWaitsVoice", offsetof(UserSettings, autoWaitsVoice), 1},
    {"readColour", offsetof(UserSettings, readColour), 1},
    {"rightClick", offsetof(UserSettings, rightClick), 1},
    {"cursorKeys", offsetof(UserSettings, cursorKeys), 1},
    {"fontSet", offsetof(UserSettings, fontSet), 1},
    {"messageFade", offsetof(UserSettings, messageFade), 1},
    {"clickForcesNext", offsetof(UserSettings, clickForcesNext), 1},
    {"unused80", offsetof(UserSettings, unused80), 1},
    {"mouseAutoMove", offsetof(UserSettings, mouseAutoMove), 1},
    {"soundOn", offsetof(UserSettings, soundOn), 1},
    {"musicVolume", offsetof(UserSettings, musicVolume), 1},
    {"effectVolume", offsetof(UserSettings, effectVolume), 1},
    {"voiceVolume", offsetof(UserSettings, voiceVolume), 1},
    {"movieVolume", offsetof(UserSettings, movieVolume), 1},
    {"soundDeviceMode", offsetof(UserSettings, soundDeviceMode), 1},
    {"mmx", offsetof(UserSettings, mmx), 1},
    {"sse", offsetof(UserSettings, sse), 1},
    {"hideWindowWhileSkipping", offsetof(UserSettings, hideWindowWhileSkipping), 1},
    {"vsync", offsetof(UserSettings, vsync), 1},
    {"clickSkipsEffects", offsetof(UserSettings, clickSkipsEffects), 1},
    {"fadeTime", offsetof(UserSettings, fadeTime), 1},
    {"wipeTime", offsetof(UserSettings, wipeTime), 1},
    {"blind1Time", offsetof(UserSettings, blind1Time), 1},
    {"scroll1Time", offsetof(UserSettings, scroll1Time), 1},
    {"scroll2Time", offsetof(UserSettings, scroll2Time), 1},
    {"curtain1Time", offsetof(UserSettings, curtain1Time), 1},
    {"curtain2Time", offsetof(UserSettings, curtain2Time), 1},
    {"mozaicTime", offsetof(UserSettings, mozaicTime), 1},
    {"flashTime", offsetof(UserSettings, flashTime), 1},
    {"ditherTime", offsetof(UserSettings, ditherTime), 1},
    {"blind2Time", offsetof(UserSettings, blind2Time), 1},
    {"lastSavedSlot", offsetof(UserSettings, lastSavedSlot), 1},
    {"confirmSave", offsetof(UserSettings, confirmSave), 1},
    {"optionNum", offsetof(UserSettings, optionNum), kOptionNumCount},
    {"lastSaveLoadScreen", offsetof(UserSettings, lastSaveLoadScreen), 1},
};

// What the defaults take from the machine and from ORVIK.INI.
struct SettingDefaultsInput {
  float clockMHz;         // measured processor clock, 0 when unknown
  bool mmx;
  bool sse;
  int soundDeviceMode;    // SystemState's SoundOperationMode
};

// The CPU level for a measured clock: below 1450 MHz slow, below 2100 MHz middle.
constexpr int CpuLevelForClock(float mhz) {
  return mhz < 1450.0f ? kCpuLevelSlow : mhz < 2100.0f ? kCpuLevelMiddle : kCpuLevelFast;
}

// Sets every default of the table. The measured step times and the
// scenario's :OptionNum values have no default and are left as they are.
constexpr void SetDefaultUserSettings(UserSettings& s, const SettingDefaultsInput& in) {
  s.selectedTab = 0;
  s.cpuLevel = CpuLevelForClock(in.clockMHz);
  s.effectSpeed = kEffectSpeedNormal;
  s.fullScreen = 0;
  s.mouseCursor = kMouseCursorAnimated;
  s.mesSpeed = 50;
  s.skipSpeed = 99;
  s.skipReadAuto = 0;
  s.skipUnread = 0;
  s.selectEnd = 0;
  s.autoSpeed = 60;
  s.voiceSync = 1;
  s.autoWaitsVoice = 1;
  s.readColour = 1;
  s.rightClick = 1;
  s.cursorKeys = 0;
  s.fontSet = 0;
  s.messageFade = 1;
  s.clickForcesNext = 0;
  s.unused80 = 0;
  s.mouseAutoMove = 1;
  s.soundOn = 1;
  s.musicVolume = 90;
  s.effectVolume = 90;
  s.voiceVolume = 90;
  s.movieVolume = 90;
  s.soundDeviceMode = in.soundDeviceMode;
  s.mmx = in.mmx ? 1 : 0;
  s.sse = in.sse ? 1 : 0;
  s.hideWindowWhileSkipping = 0;
  s.vsync = 0;
  s.clickSkipsEffects = 0;
  s.lastSavedSlot = kNoSavedSlot;
  s.confirmSave = 1;
  s.lastSaveLoadScreen = kSaveScreenId;
}

}  // namespace orvik
