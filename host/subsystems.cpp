// The one place where the engine's subsystems are started and stopped, in the
// fixed orders of start-up and shutdown. A subsystem joins the engine by one
// line in each table; a line in a comment marks a subsystem that this build
// does not contain yet, so nothing pretends to have started it.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "commands/commands.h"
#include "config/config.h"
#include "diag/debug_window.h"
#include "display/display.h"
#include "diag/machine.h"
#include "graphics/graphics.h"
#include "host/engine.h"
#include "core/locks.h"
#include "core/setting_keys.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/fonts.h"
#include "platform/gamepad.h"
#include "platform/instance.h"
#include "platform/main_thread.h"
#include "platform/window.h"
#include "input/input.h"
#include "movie/movie.h"
#include "screens/screens.h"
#include "screens/title_screens.h"
#include "state/state.h"
#include "save/save.h"
#include "script/script.h"
#include "sound/sound.h"
#include "text/text.h"

namespace orvik {
namespace {

// The fixed default title names the one-instance lock, whatever WindowTitle says.
constexpr char kInstanceName[] = "O.R.V.I.K System";

StepOutcome CheckProcessor(EngineRun& run) {
  // The default settings and calibration gather the machine information
  // through the state's hook; the gatherer lives above them.
  SetMachineSurveyHook(SurveyMachineInto);
  // A temporary record, for the warning only; the clock is not needed for it.
  bool sse = false;
  if (run.options.processorHasSse) {
    sse = run.options.processorHasSse();
  } else {
    MachineInfo probe{};
    IdentifyMachine(probe, PlatformMachineProbe(), ClockReading::kSkip);
    // Without identification: an x86 processor that old has no SSE; other
    // processors have none to lack.
    sse = probe.cpuidAvailable ? probe.sse != 0 : ProcessorHasSse();
  }
  if (sse) return StepOutcome::Next();
  BoxAnswer answer = ShowMessageBox(
      Utf8ToSjis("エラー"),
      Utf8ToSjis("このCPUにはSSE機能が搭載されておりません。SSE機能が\n搭載されていないCPUで、ゲームの正常動作は出来ません。\n"
                 "サポート対象外となります。\n\n続行するにはOKボタンを押して下さい。\n終了する場合は、ｷｬﾝｾﾙボタンを押して下さい。"),
      BoxButtons::kOkCancel, BoxIcon::kWarning, BoxAnswer::kOk);
  return answer == BoxAnswer::kCancel ? StepOutcome::Exit(0) : StepOutcome::Next();
}

// All seventeen locks, the decoder lock included, come into being here in
// the order of EngineLocks and live until the process ends.
StepOutcome CreateLocks(EngineRun&) {
  Locks();
  return StepOutcome::Next();
}

StepOutcome ZeroGameState(EngineRun&) {
  ZeroStateImage(LiveState());
  ZeroStateImage(ChoiceCopy());
  return StepOutcome::Next();
}

StepOutcome BuildTables(EngineRun&) {
  BuildBlendTables();
  return StepOutcome::Next();
}

StepOutcome ReadSettings(EngineRun& run) {
  run.settings = ReadStartupSettings();
  return StepOutcome::Next();
}

StepOutcome CheckSingleInstance(EngineRun&) {
  // Another instance, or no lock to be had: end at once, with no box, but
  // with one line on standard error, so that a start that ends so is never
  // a mystery (to a player or to a test run beside another engine).
  const InstanceLock lock = AcquireSingleInstance(kInstanceName);
  if (lock == InstanceLock::kAcquired) return StepOutcome::Next();
  const std::string path = InstanceLockPath(kInstanceName);
  if (lock == InstanceLock::kHeldElsewhere) {
    std::fprintf(stderr, "orvik: another engine is already running for this user (lock %s); this start ends\n",
                 path.c_str());
  } else {
    std::fprintf(stderr, "orvik: the one-instance lock %s cannot be taken; this start ends\n", path.c_str());
  }
  return StepOutcome::Exit(0);
}

StepOutcome SettleDataFolders(EngineRun& run) {
  DataFolders folders;
  StepOutcome outcome = ResolveDataFolders(run.settings, run.options.discs, &folders);
  if (outcome.proceed) SetEngineFolders(folders);
  return outcome;
}

// What the main window hands to the subsystems above the display: the
// configuration window (private message 1031; Alt+Enter waits while it is
// open) and the debug window on F2 (debug mode 2).
void InstallWindowHooks() {
  DisplayHooks hooks;
  hooks.configWindowOpen = ConfigWindowOpen;
  hooks.privateMessage = [](const Event& e) {
    if (e.message == kMsgOpenConfig) OpenConfigWindow();
  };
  hooks.debugKey = [](int fkey) {
    if (fkey != 2) return false;
    OpenDebugWindow();
    return true;
  };
  SetDisplayHooks(hooks);
  ConfigHooks config;
  config.machineLines = [] {
    const MachineInfoPage page = MachineInfoPageLines(LiveGlobal().machine);
    return MachinePageLines{page.processor, page.extensions, page.memory, page.operatingSystem};
  };
  SetConfigHooks(config);
}

// The main window with its cursors, the plane table and the CG archive.
StepOutcome CreateWindow(EngineRun& run) {
  // Before the font thread, which reads the environment too.
  PrepareVideoEnvironment(run.options.headless);
  // The font library and the faces of the start-up font table need nothing
  // of the window: they are opened meanwhile (the text step waits for this),
  // and so are the global save and the wave and script archives read (the
  // steps that use them take them; the save folder step waits for this).
  if (run.options.replaceSteps.count("text") == 0) {
    run.fontStart = StartThread("fonts", ThreadPriority::kNormal, [] { PrepareStartupFaces(); });
  }
  // (What a replaced step would have taken is dropped after the start.)
  const std::string script = EngineFolders().script, wave = EngineFolders().wave;
  run.startReads = StartThread("start reads", ThreadPriority::kNormal,
                               [script, wave, scriptClass = run.settings.scriptClass,
                                waveClass = run.settings.waveClass] {
                                 PrefetchGlobalSave();
                                 PrefetchSoundArchive(wave.c_str(), waveClass.c_str());
                                 PrefetchScriptArchive(script.c_str(), scriptClass.c_str());
                               });
  // With --timing the step's own parts are shown too: most of it is the
  // window system's (the video start, the first picture).
  auto part = std::chrono::steady_clock::now();
  const auto timePart = [&run, &part](const char* name) {
    if (!run.options.timing) return;
    const auto now = std::chrono::steady_clock::now();
    std::fprintf(stderr, "orvik: timing:   %-14s %6.1f ms\n", name,
                 std::chrono::duration<double, std::milli>(now - part).count());
    part = now;
  };
  std::string why;
  if (!StartVideo(run.options.headless, &why)) {
    ReportErrorF("画面を初期化できませんでした\n%s", Utf8ToSjis(why).c_str());
    return StepOutcome::Exit(0);
  }
  timePart("video start");
  run.videoStarted = true;
  const DataFolders& folders = EngineFolders();
  // A creation that fails part way (no CG archive) has already started the
  // presenter and built the plane table: the display is released either way.
  run.windowCreated = true;
  if (!CreateMainWindow(run.settings.windowTitle.c_str(), folders.cg.c_str(), run.settings.cgClass.c_str())) {
    return StepOutcome::Exit(0);  // the display reported why
  }
  timePart("window, picture");
  SetWindowProcedure(DisplayWindowProcedure);
  InstallWindowHooks();
  return StepOutcome::Next();
}

// Controllers are a convenience: without the service the game plays on with
// mouse and keyboard. They are looked for last, while the first scene is
// being drawn by the other threads, rather than holding up the steps before.
StepOutcome StartControllers(EngineRun& run) {
  if (ReadSetting(SettingId::GamePad) != 1) return StepOutcome::Next();
  std::string why;
  if (!StartGamepads(IsHeadless() || run.options.padsInBackground, &why)) {
    std::fprintf(stderr, "orvik: game controllers unavailable: %s\n", why.c_str());
  }
  return StepOutcome::Next();
}

// The save folder "Save" beside ORVIK.INI and "GlobalSave.sav": read, or
// made with the default settings at the first start.
StepOutcome OpenSaveFolderStep(EngineRun& run) {
  if (run.startReads.Valid()) run.startReads.Wait(-1);
  OpenSaveFolder();
  run.globalSaveOpened = true;
  return StepOutcome::Next();
}

StepOutcome DispatchPendingMessage(EngineRun&) {
  DispatchOnePendingEvent();
  return StepOutcome::Next();
}

StepOutcome StartSoundStep(EngineRun& run) {
  SetSoundStopProbe(ScriptEngineStopping);
  if (!InitSound(EngineFolders().wave.c_str(), run.settings.waveClass.c_str())) {
    return StepOutcome::Exit(0);  // the sound subsystem reported why
  }
  run.soundStarted = true;
  return StepOutcome::Next();
}

StepOutcome StartTextStep(EngineRun& run) {
  if (run.fontStart.Valid()) run.fontStart.Wait(-1);
  StartText();
  run.textStarted = true;
  EnableInput();
  // The system screens' wait loops sleep this long per pass until a script
  // says otherwise; the zeroed state would make them spin.
  LiveState().mouseWaitSleepTime = 1;
  return StepOutcome::Next();
}

// The system screens join the click wait (its buttons, history and menu)
// and the composition (the overlays and the button bar).
StepOutcome StartScreensStep(EngineRun& run) {
  StartScreens();
  // The dispatcher reaches the movies, the configuration window (id 5, the
  // menu's and the save screens' buttons) and the title's extra screens (ids
  // 6, 10, 11, 14 to 18), which live beside it.
  ScreenHooks hooks;
  hooks.suspendMovies = SuspendMovies;
  hooks.resumeMovies = ResumeMovies;
  hooks.stopMovies = ReleaseAllMovies;
  hooks.configWindow = [](const std::function<bool(int ms)>& sleep) { WaitForConfigWindow(sleep); };
  hooks.titleExtraScreen = ShowTitleExtraScreen;
  SetScreenHooks(hooks);
  if (run.options.timing) {
    SetScreenTimingProbe([](const char* screen, std::uint32_t ms) {
      std::fprintf(stderr, "orvik: timing: %-16s %6u ms after the press\n", screen, static_cast<unsigned>(ms));
    });
  }
  run.screensStarted = true;
  return StepOutcome::Next();
}

// What the other subsystems add to the script engine's return to the
// beginning of the game.
void ResetOtherSubsystems() {
  StopAllLipSync();
  ResetMovies();
  StopScriptSoundChannels();
  ResetPlanesAndLayers();
}

// The script engine's start: the movie channels, then the screen mode the
// player chose last time.
void ScriptEngineStarting() {
  StartMovies();
  ApplyStartupDisplayMode();
}

void ScriptThreadStarted(int thread) {
  if (thread == 0) InitMovies();
}

// Thread 0 carries the story; when its script ends there is nothing left to
// play, so the game leaves through the normal shutdown.
void ScriptThreadEnded(int thread) {
  if (thread != 0) return;
  ShutdownMovies();
  if (!ScriptEngineStopping()) RequestQuit();
}

// ---- A run that can go nowhere ----
// Headless and without an autoplay script, nobody can close the game: when
// the story's script stops on an error the run ends with its own code.
std::atomic<bool> g_endWhenStoryStops{false};
std::atomic<int> g_runExitCode{kExitNormalQuit};

void ScriptStoppedOnError(int thread) {
  if (thread != 0 || !g_endWhenStoryStops.load() || ScriptEngineStopping()) return;
  std::fprintf(stderr, "orvik: the story's script stopped on an error; the headless run ends (exit code %d)\n",
               kExitScriptStopped);
  g_runExitCode.store(kExitScriptStopped);
  RequestQuit();
}

StepOutcome StartScripts(EngineRun& run) {
  ScriptHooks hooks = GetScriptHooks();
  hooks.showTextLine = ShowTextLine;
  hooks.playNameVoice = PlayNameVoice;
  hooks.resetSubsystems = ResetOtherSubsystems;
  hooks.threadStarted = ScriptThreadStarted;
  hooks.threadEnding = ScriptThreadEnded;
  hooks.engineStarting = ScriptEngineStarting;
  hooks.scriptStopped = ScriptStoppedOnError;
  g_runExitCode.store(kExitNormalQuit);
  g_endWhenStoryStops.store(IsHeadless() && !run.options.autoplay);
  SetScriptHooks(hooks);
  DisplayHooks display = GetDisplayHooks();
  display.stopMovies = ReleaseAllMovies;  // closing the window releases the five channels
  SetDisplayHooks(display);
  InstallCommands();
  ClearLipSyncTable();
  run.scriptsStarted = true;  // a failed start may still have opened the archive
  if (!StartScriptEngine(nullptr, EngineFolders().script.c_str(), run.settings.scriptClass.c_str())) {
    ReportErrorF("プライマリスクリプトファイルが読み込めませんでした");
    return StepOutcome::Exit(0);
  }
  return StepOutcome::Next();
}

// Step 17: the run flag is set before the system thread starts.
StepOutcome StartSystemThread(EngineRun& run) {
  SetRunFlag(true);
  run.systemThreadStarted = StartDisplaySystemThread();
  return StepOutcome::Next();
}

struct StartupStep {
  const char* name;
  StepOutcome (*run)(EngineRun&);
};

const StartupStep kStartupSteps[] = {
    {"processor check", CheckProcessor},
    {"locks", CreateLocks},
    {"zero state", ZeroGameState},
    {"blend tables", BuildTables},
    {"settings", ReadSettings},
    {"single instance", CheckSingleInstance},
    {"data folders", SettleDataFolders},
    {"main window", CreateWindow},
    {"save folder", OpenSaveFolderStep},
    {"pending message", DispatchPendingMessage},
    // The keyboard needs no device of its own: key state comes from the
    // main window's key events (input/).
    {"sound", StartSoundStep},
    {"text", StartTextStep},
    {"screens", StartScreensStep},
    {"script engine", StartScripts},
    {"system thread", StartSystemThread},
    {"controllers", StartControllers},
};

// ---- Shutdown ----

StepOutcome StopSystemThread(EngineRun& run) {
  SetRunFlag(false);
  if (!run.systemThreadStarted) return StepOutcome::Next();
  // The thread sets the flag back as its last act. A thread that never does
  // must not keep the player's quit from finishing: give up after 10 s.
  for (int waited = 0; !RunFlagAcknowledged() && waited < 10000; waited += 100) SleepMs(100);
  return StepOutcome::Next();
}

// Channels 0 to 4 one by one, then the movie system.
StepOutcome StopMoviesStep(EngineRun&) {
  ReleaseAllMovies();
  ShutdownMovies();
  return StepOutcome::Next();
}

StepOutcome DisableInputStep(EngineRun&) {
  DisableInput();
  return StepOutcome::Next();
}

StepOutcome StopSoundStep(EngineRun& run) {
  if (run.soundStarted) ShutdownSound();
  run.soundStarted = false;
  return StepOutcome::Next();
}

StepOutcome StopScriptsStep(EngineRun& run) {
  if (run.scriptsStarted) StopScriptEngine(nullptr);
  run.scriptsStarted = false;
  if (run.screensStarted) StopScreens();
  run.screensStarted = false;
  if (run.textStarted) StopText();
  run.textStarted = false;
  return StepOutcome::Next();
}

// The dialogs go before the display: a calibration still measuring on the
// screen is waited for.
StepOutcome CloseDialogsStep(EngineRun&) {
  StopConfigWindow();
  CloseDebugWindow();
  return StepOutcome::Next();
}

// What the player changed since start-up (settings, read marks, global
// registers) reaches "GlobalSave.sav". A start-up that ended before the file
// was read writes nothing: that would put an empty record over it.
StepOutcome WriteGlobalSaveStep(EngineRun& run) {
  if (run.globalSaveOpened) WriteGlobalSave();
  return StepOutcome::Next();
}

StepOutcome ReleaseWindow(EngineRun& run) {
  if (run.windowCreated) ReleaseDisplay([](int timeoutMs) { return WaitScriptThreadEnd(0, timeoutMs); });
  DestroyMainWindow();
  run.windowCreated = false;
  return StepOutcome::Next();
}

// The Windows program gave its remaining threads one second to leave the
// locks before it deleted them. The locks here outlive every thread, but the
// second stays after a quit: threads still finishing their last step get it.
// A run that ends because it cannot go on ends at once.
StepOutcome Grace(EngineRun&) {
  if (g_runExitCode.load() != kExitNormalQuit) return StepOutcome::Next();
  SleepMs(1000);
  return StepOutcome::Next();
}

StepOutcome StopVideoStep(EngineRun& run) {
  StopVideo();
  run.videoStarted = false;
  return StepOutcome::Next();
}

StepOutcome ReleaseInstance(EngineRun&) {
  ReleaseSingleInstance();
  return StepOutcome::Next();
}

struct ShutdownStep {
  const char* name;
  StepOutcome (*run)(EngineRun&);
  bool afterFailedStart;  // also run when start-up ended early
};

const ShutdownStep kShutdownSteps[] = {
    {"system thread", StopSystemThread, false},
    {"movies", StopMoviesStep, true},
    {"input", DisableInputStep, true},
    {"sound", StopSoundStep, true},
    {"scripts", StopScriptsStep, true},
    {"dialogs", CloseDialogsStep, true},
    {"display", ReleaseWindow, true},
    {"global save", WriteGlobalSaveStep, true},
    {"grace", Grace, false},
    {"video", StopVideoStep, true},
    {"single instance", ReleaseInstance, true},
};

}  // namespace

int RunExitCode() { return g_runExitCode.load(); }

const std::vector<std::string>& StartupStepNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const StartupStep& s : kStartupSteps) n.push_back(s.name);
    return n;
  }();
  return names;
}

StepOutcome RunStartupSteps(EngineRun& run) {
  for (const StartupStep& step : kStartupSteps) {
    if (run.options.onStep) run.options.onStep(step.name);
    auto replaced = run.options.replaceSteps.find(step.name);
    const auto begun = std::chrono::steady_clock::now();
    StepOutcome outcome = replaced != run.options.replaceSteps.end() ? replaced->second(run) : step.run(run);
    if (run.options.timing) {
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begun).count();
      std::fprintf(stderr, "orvik: timing: %-16s %6.1f ms\n", step.name, ms);
    }
    // Threads started by earlier steps may already wait for the main thread
    // (an error box); answer them between steps rather than at the loop.
    RunMainThreadRequests();
    if (!outcome.proceed) return outcome;
    // A stop signal during start-up (a box it closed, or a slow step) ends
    // the game as a quit would, without starting what is left.
    if (StopSignalReceived()) return StepOutcome::Exit(kExitNormalQuit);
  }
  return StepOutcome::Next();
}

void RunShutdownSteps(EngineRun& run, bool afterFailedStart) {
  for (const ShutdownStep& step : kShutdownSteps) {
    if (afterFailedStart && !step.afterFailedStart) continue;
    if (run.options.onStep) run.options.onStep(std::string("shutdown ") + step.name);
    step.run(run);
  }
}

}  // namespace orvik
