// The two records that hold all engine state, and their in-memory copies.
//
// StateImage is the running game; GlobalImage is shared by every play-through.
// Each subsystem keeps its saved state at a fixed place inside them, so that
// saving and loading copy whole records. Nothing inside is a pointer or a
// handle; what must be rebuilt after a load (fonts, planes, threads) lives
// outside. All integers are little-endian; records are packed, so take field
// values rather than pointers to unaligned members.
#pragma once

#include <cstddef>
#include <cstdint>

#include "state/config.h"
#include "state/diag.h"
#include "state/graphics.h"
#include "state/input.h"
#include "state/movie.h"
#include "state/screens.h"
#include "state/script.h"
#include "state/sound.h"
#include "state/text.h"

namespace orvik {

inline constexpr int kIntRegisterCapacity = 997;
inline constexpr int kCharRegisterCapacity = 97;
inline constexpr int kPlaneNameCapacity = 100;
inline constexpr int kCharLayerCapacity = 50;
inline constexpr int kScriptThreads = 5;
inline constexpr int kMovieChannels = 5;
inline constexpr int kNameFormatEntries = 50;
inline constexpr int kReadMarks = 100000;
inline constexpr int kThumbnailWidth = 128;
inline constexpr int kThumbnailHeight = 96;

#pragma pack(push, 1)

struct StateImage {
  std::uint16_t saveTime[8];  // year, month, day of week, day, hour, minute, second, millisecond
  std::uint8_t reserved0[8];
  IntRegisterRecord localInt[kIntRegisterCapacity];
  std::int32_t localIntCount;
  CharRegisterRecord localChar[kCharRegisterCapacity];
  std::int32_t localCharCount;
  std::uint8_t reserved1[4];
  FontSlot fonts[kFontSlotCapacity];
  StopwatchTimers timers;
  InterpreterState interpreter;
  std::int32_t mesHistoryFlg;
  char saveTitle[256];
  ChoiceSlot choices[10];
  std::int32_t selectCursorStart[2];
  InterpreterStateB interpreterB;
  char planeNames[kPlaneNameCapacity][64];
  CharLayer charLayers[kCharLayerCapacity];
  std::uint8_t charLayerSpare[88];
  LayerTableState layers;
  ScriptThreadRecord threads[kScriptThreads];
  char channelNames[kScriptSoundChannels][64];
  SoundState sound;
  std::uint8_t channelStates[40];
  std::int32_t channelStreamArgs[kScriptSoundChannels];
  DisplayState display;
  char wndPlaneNames[kWndPlanes][32];
  std::uint8_t reserved2;
  char lastMessage[510];
  TextDisplayState textDisplay;
  MovieRecord movies[kMovieChannels];
  MovieRecord movieResume[kMovieChannels];
  std::uint8_t moviePlaying[kMovieChannels];
  MovieWindowState movieWindow;
  std::int32_t fixedThumbnail;
  std::uint8_t thumbnail[kThumbnailWidth * kThumbnailHeight * 3];
  std::int32_t autoIntLayer;
  std::uint8_t frameUpdateSuspended;
  std::uint8_t intLayerStop;
  std::uint8_t reserved3[2];
  std::int32_t localOptionNum[10];
  std::int32_t skipFlg;
  std::int32_t restoreMarker;
  std::int32_t autoFlg;
  std::int32_t superSkipFlg;
  std::int32_t sceneFlg;
  std::int32_t hFlg;
  std::int32_t rightClickFlg;
  std::uint8_t reserved4[8];
  std::int32_t mouseWaitSleepTime;
  std::uint8_t reserved5[224];
  std::int32_t playClockRunning;
  std::uint32_t playTime;
  std::uint32_t playClockStart;
  std::uint8_t reserved6[4];
};

struct GlobalImage {
  MachineInfo machine;
  IntRegisterRecord globalInt[kIntRegisterCapacity];
  std::int32_t globalIntCount;
  CharRegisterRecord globalChar[kCharRegisterCapacity];
  std::uint8_t reserved0[288000];
  std::int32_t globalCharCount;
  UserSettings settings;
  std::int32_t gameCount;
  std::int32_t systemMenuFlg;
  char namePrefix[32];
  char nameSuffix[32];
  NameFormatEntry nameFormats[kNameFormatEntries];
  std::uint8_t readMarks[kReadMarks];
  std::int32_t sceneSeqReturn;
};

#pragma pack(pop)

static_assert(sizeof(StateImage) == 1385096);
static_assert(offsetof(StateImage, localInt) == 24);
static_assert(offsetof(StateImage, localIntCount) == 466620);
static_assert(offsetof(StateImage, localChar) == 466624);
static_assert(offsetof(StateImage, localCharCount) == 497664);
static_assert(offsetof(StateImage, fonts) == 497672);
static_assert(offsetof(StateImage, timers) == 535272);
static_assert(offsetof(StateImage, mesHistoryFlg) == 671852);
static_assert(offsetof(StateImage, saveTitle) == 671856);
static_assert(offsetof(StateImage, choices) == 672112);
static_assert(offsetof(StateImage, selectCursorStart) == 677612);
static_assert(offsetof(StateImage, interpreterB) == 677620);
static_assert(offsetof(StateImage, planeNames) == 678820);
static_assert(offsetof(StateImage, charLayers) == 685220);
static_assert(offsetof(StateImage, layers) == 701908);
static_assert(offsetof(StateImage, threads) == 1236876);
static_assert(offsetof(StateImage, channelNames) == 1337456);
static_assert(offsetof(StateImage, sound) == 1337904);
static_assert(offsetof(StateImage, channelStates) == 1337968);
static_assert(offsetof(StateImage, channelStreamArgs) == 1338008);
static_assert(offsetof(StateImage, display) == 1338036);
static_assert(offsetof(StateImage, wndPlaneNames) == 1338089);
static_assert(offsetof(StateImage, lastMessage) == 1338314);
static_assert(offsetof(StateImage, textDisplay) == 1338824);
static_assert(offsetof(StateImage, movies) == 1342992);
static_assert(offsetof(StateImage, movieResume) == 1343372);
static_assert(offsetof(StateImage, moviePlaying) == 1343752);
static_assert(offsetof(StateImage, movieWindow) == 1343757);
static_assert(offsetof(StateImage, fixedThumbnail) == 1347900);
static_assert(offsetof(StateImage, thumbnail) == 1347904);
static_assert(offsetof(StateImage, autoIntLayer) == 1384768);
static_assert(offsetof(StateImage, frameUpdateSuspended) == 1384772);
static_assert(offsetof(StateImage, intLayerStop) == 1384773);
static_assert(offsetof(StateImage, localOptionNum) == 1384776);
static_assert(offsetof(StateImage, skipFlg) == 1384816);
static_assert(offsetof(StateImage, restoreMarker) == 1384820);
static_assert(offsetof(StateImage, autoFlg) == 1384824);
static_assert(offsetof(StateImage, superSkipFlg) == 1384828);
static_assert(offsetof(StateImage, sceneFlg) == 1384832);
static_assert(offsetof(StateImage, hFlg) == 1384836);
static_assert(offsetof(StateImage, rightClickFlg) == 1384840);
static_assert(offsetof(StateImage, mouseWaitSleepTime) == 1384852);
static_assert(offsetof(StateImage, playClockRunning) == 1385080);
static_assert(offsetof(StateImage, playTime) == 1385084);
static_assert(offsetof(StateImage, playClockStart) == 1385088);

static_assert(sizeof(GlobalImage) == 1093580);
static_assert(offsetof(GlobalImage, globalInt) == 1228);
static_assert(offsetof(GlobalImage, globalIntCount) == 467824);
static_assert(offsetof(GlobalImage, globalChar) == 467828);
static_assert(offsetof(GlobalImage, globalCharCount) == 786868);
static_assert(offsetof(GlobalImage, settings) == 786872);
static_assert(offsetof(GlobalImage, gameCount) == 787104);
static_assert(offsetof(GlobalImage, systemMenuFlg) == 787108);
static_assert(offsetof(GlobalImage, namePrefix) == 787112);
static_assert(offsetof(GlobalImage, nameSuffix) == 787144);
static_assert(offsetof(GlobalImage, nameFormats) == 787176);
static_assert(offsetof(GlobalImage, readMarks) == 993576);
static_assert(offsetof(GlobalImage, sceneSeqReturn) == 1093576);

// Mode flags of the live state that the main thread, the system thread and
// the script threads read and write without a lock (a click ends skip mode
// while a script thread waits in it; the system thread looks whether a
// script composes its own frames before every frame). They are read and
// written whole, with these, never as plain fields.
enum class LiveFlag : std::size_t {
  kSkip = offsetof(StateImage, skipFlg),
  kAuto = offsetof(StateImage, autoFlg),
  kSuperSkip = offsetof(StateImage, superSkipFlg),
  kAutoIntLayer = offsetof(StateImage, autoIntLayer),
};
std::int32_t GetLiveFlag(LiveFlag flag);
void SetLiveFlag(LiveFlag flag, std::int32_t value);

// The one-byte flags of the same kind.
enum class LiveByte : std::size_t {
  kIntLayerStop = offsetof(StateImage, intLayerStop),
};
std::uint8_t GetLiveByte(LiveByte flag);
void SetLiveByte(LiveByte flag, std::uint8_t value);

// Copies `source` over the live record (restoring a game) with the flags
// above and the threads' running flags written as atomics. The caller holds
// the system semaphore and the script-state and register locks.
void ReplaceLiveRecord(const StateImage& source);

// The live record into `to` as script thread `self` takes it (-1: no script
// thread runs), under the script-state and register locks the caller holds:
// the atomics are read as atomics, and of the other threads' records only
// what is written under the script-state lock is taken, as TakeSavePoint
// describes.
void CopyLiveRecord(int self, StateImage& to);

// The live records every subsystem reads and writes.
StateImage& LiveState();
GlobalImage& LiveGlobal();

// The in-memory copies: taken at save points and choice points; the quick
// copies belong to quick save.
StateImage& SavePointCopy();
StateImage& ChoiceCopy();
StateImage& QuickCopy();
StateImage& QuickChoiceCopy();

// Sets `size` bytes to zero. Bytes that are all zero already are only read:
// at the first start the records (and planes a game never drew into) are the
// process's untouched zeroed memory, and writing them would take every page
// of them from the system, where reading shares the system's one zero page.
void ZeroUnlessZero(void* bytes, std::size_t size);
// ZeroUnlessZero over a whole state record.
void ZeroStateImage(StateImage& image);

// Save points. Called by the interpreter at name, no-wait and message lines
// and by the save-point commands: sets the thread's savePos to `position` and
// copies the live state into the save-point copy under the script-state and
// register locks. Of the other script threads' records the copy takes only
// what is written under the script-state lock (whether the thread is active
// and running, its file, thread 0's save position): their read positions,
// blocks and calls change with every line they run, and a restore starts
// threads 1 to 4 from the beginning of their files anyway.
void TakeSavePoint(int thread, std::int32_t position);

// Choice points (the selection command and the command that marks one): the
// thread's savePos becomes `position` only in the copy, which is taken into
// ChoiceCopy() under the script-state lock; the live savePos stays as it was.
// The copy's movie-resume records become its current movie records, and the
// choice copy is marked valid.
void TakeChoicePoint(int thread, std::int32_t position);

// Whether the choice copy holds a choice point (not saved; cleared by the
// command that forgets the choice point and by returning to it).
bool ChoiceCopyValid();
void SetChoiceCopyValid(bool valid);

// The play-time clock of the live state. StartPlayClock notes the tick count
// and sets the running flag unless the clock runs. PausePlayClock, while it
// runs, adds the elapsed ticks to the play time and clears the flag, and
// writes the three fields into the save-point copy too, so that a save made
// from a menu carries the current play time. While :SceneFlg is set (a scene
// replayed from a gallery) both only clear the running flag. ResetPlayClock
// sets the play time to zero (a running clock goes on from now).
void StartPlayClock();
void PausePlayClock();
void ResetPlayClock();

}  // namespace orvik
