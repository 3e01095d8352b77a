// Private to host/ (and its tests): the life of the engine process. The
// entry point (main.cpp) calls RunEngine; the ordered start-up and shutdown
// steps that reach the other subsystems are in subsystems.cpp.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/core.h"
#include "platform/media.h"
#include "platform/thread.h"

namespace orvik {

// What a start-up step tells the sequence: go on, or end the process with a code.
struct StepOutcome {
  bool proceed = true;
  int exitCode = 0;
  static StepOutcome Next() { return {true, 0}; }
  static StepOutcome Exit(int code) { return {false, code}; }
};

// The start-up settings, read in step 6 in the order of the key table.
struct StartupSettings {
  std::string windowTitle, gameDataKey, cdLabel, waveClass, cgClass, scriptClass;
  std::string cdWaveFolder, cdCgFolder, hdWaveFolder, hdCgFolder, hdScriptFolder;
  int enableRegister = 0;
};

// Where the disc locator looks (tests hand it their own mount table).
struct DiscSources {
  std::string mountTable = kSystemMountTable;
  std::string labelFolder = kSystemLabelFolder;
};

struct EngineRun;

struct EngineOptions {
  bool headless = false;
  DiscSources discs;
  bool (*processorHasSse)() = nullptr;  // null: ask the processor
  // Prints how long each start-up step took and when the first scene's
  // first frame reached the screen (standard error).
  bool timing = false;
  // Game controllers count while the window lacks the focus (automated play;
  // headless runs always do).
  bool padsInBackground = false;
  // Tests only: replaces the start-up step of that name (see StartupStepNames)
  // by a stand-in, for subsystems that cannot run in the test.
  std::map<std::string, std::function<StepOutcome(EngineRun&)>> replaceSteps;
  // Tests only: told the name of every step as it runs, start-up and shutdown.
  std::function<void(const std::string& step)> onStep;
  // An autoplay script drives the run (it ends the run itself).
  bool autoplay = false;
};

// Exit codes of RunEngine beyond those of the start-up steps.
inline constexpr int kExitNormalQuit = 1;
// Headless and without autoplay, the story's script (thread 0) stopped on an
// error: nobody could ever close the game, so the run ends.
inline constexpr int kExitScriptStopped = 4;

// The whole life of the process from the processor check to the end of the
// shutdown sequence. Returns the exit code.
int RunEngine(const EngineOptions& options);

// ---- Pieces of the sequence (host/*.cpp) ----

StartupSettings ReadStartupSettings();
// The data folders of both modes (step 8 and 9). May change the current
// directory (registry mode) and show the disc prompt.
StepOutcome ResolveDataFolders(const StartupSettings& settings, const DiscSources& discs, DataFolders* out);
// The data-disc locator: the mount point of the first mounted disc whose label
// equals `labelSjis` without regard to case; false when none does.
bool FindDataDisc(const std::string& labelSjis, const DiscSources& discs, std::string* mountPoint);

// Where a game is played from. A game folder the player cannot write, one
// inside the engine's installation, or the demo, is played from the
// player's own folder $XDG_DATA_HOME/orvik/<name> (~/.local/share/...),
// which links to every entry of the game folder and keeps the saves and
// logs. Returns `game` when it needs no such folder, or when the folder
// cannot be made (`why` then says why and the game plays where it is).
std::string PlayFolderFor(const std::string& game, std::string* why);
// Makes `player` (and the folders above it) hold a link to every entry of
// `game` except what the engine writes (Save, the logs), replacing links of
// the same name and dropping links that lead nowhere; the player's own files
// stay. False with `why` when a folder or link cannot be made.
bool MirrorGameFolder(const std::string& game, const std::string& player, std::string* why);

// The message loop of step 18; returns when the quit message arrives.
void RunMessageLoop();
// Removes and dispatches at most one waiting event (step 12).
void DispatchOnePendingEvent();
// The window procedure used until the display installs its own.
void PlainWindowProcedure(const Event& event);
// Hands an event to the installed window procedure (or the plain one).
void DispatchWindowEvent(const Event& event);
// True when the configuration window's pages consumed the event.
bool OfferToModelessDialogs(const Event& event);

// The ordered steps in subsystems.cpp.
StepOutcome RunStartupSteps(EngineRun& run);
void RunShutdownSteps(EngineRun& run, bool afterFailedStart);
// The exit code of a run that reached the message loop (kExitNormalQuit
// unless the run ended for another reason).
int RunExitCode();
const std::vector<std::string>& StartupStepNames();

// State of one run of the engine, shared by the steps.
struct EngineRun {
  const EngineOptions& options;
  StartupSettings settings;
  bool videoStarted = false;
  bool windowCreated = false;
  bool globalSaveOpened = false;  // the global record holds the player's data (or its defaults)
  bool systemThreadStarted = false;
  bool soundStarted = false;
  bool textStarted = false;
  bool screensStarted = false;
  bool scriptsStarted = false;
  // The font library's start (its configuration and cache files), done
  // while the window opens; the text step waits for it.
  EngineThread fontStart;
  // The global save's and the archives' reads, done meanwhile too; the save
  // folder step waits for them.
  EngineThread startReads;
};


}  // namespace orvik
