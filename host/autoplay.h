// Automated play: a line-based script that drives a run of the engine end to
// end, for testing a game (orvik --autoplay FILE). The driver runs on a thread
// of its own and feeds mouse, wheel and key input through the same writers
// the window procedure uses (input/input.h); it reads the current message
// from the text state and snapshots the screen plane as PNG.
//
// One step per line; blank lines and lines starting with '#' are skipped:
//   wait click [MS]      until the engine waits for a click (default 10000 ms)
//   wait screen [MS]     until a system screen or the selection screen waits
//                        for the player
//   wait entry [MS]      until the script's text entry box is open
//   type "..."           the text (UTF-8) as an input method hands it over:
//                        SDL text input events, to the box or dialog that has
//                        the keyboard
//   expect screen NAME   the screen that is up: none, menu, save, load,
//                        confirm, history, choice, cg, cgview, scenes,
//                        music or extra
//   click X Y            left button at (X, Y), held until the engine took it
//   rclick X Y           right button at (X, Y)
//   wheel up|down        one notch
//   key NAME             press and release a key (Enter, Space, Escape, Ctrl,
//                        Shift, Alt, Up, Down, Left, Right, F1..F12, A..Z, 0..9)
//   hold NAME / release NAME
//   move X Y             the cursor to (X, Y)
//   sleep MS             wait MS milliseconds (at most 600000)
//   snap FILE.png        the screen plane as a PNG file (relative to the
//                        folder orvik was started in)
//   expect text "..."    the visible characters of the current message (UTF-8);
//                        fails too when the message window is hidden or was
//                        never set up
//   expect error "..." [MS]  a report of the engine containing the text came
//                        (or comes within MS ms, default 10000); it is allowed
//   allow errors         from here on the engine's reports do not fail the run
//   pad add / pad remove plug a (virtual) game controller in / pull it out
//   pad BUTTON           press and release a controller button (south, east,
//                        west, north, back, guide, start, lstick, rstick,
//                        lshoulder, rshoulder, up, down, left, right)
//   pad hold BUTTON / pad release BUTTON
//   pad stick left|right X Y   push a stick X and Y percent (-100..100)
//   window key NAME      a key as the window gets it: its own keys act too
//                        (Esc asks to close, F1..F5 are the debug keys in debug mode)
//   dialog ...           the dialog windows (configuration, calibration, debug
//                        window, boxes): see DialogStep
//   save N               saves slot N (0..79) as the save screen does, at the
//                        engine's next click wait, on the script thread waiting
//   load N               loads slot N as the load screen does, likewise
//   memory               prints the engine's resident memory
//   quit                 end the engine; the autoplay passed, unless the engine
//                        reported an error that no step allowed
// Coordinates are client coordinates of the game resolution. A key may carry
// modifiers ("Shift+Tab", "Ctrl+Tab"). While a dialog is open, clicks and keys
// go to it first, as a window's events do.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvik {

enum class AutoplayOp { kWaitClick, kWaitScreen, kClick, kRightClick, kWheel, kKey, kHold, kRelease, kMove,
                        kSleep, kSnap, kExpectText, kExpectScreen, kWaitEntry, kType, kExpectError, kAllowErrors,
                        kDialog, kWindowKey, kPad, kSave, kLoad, kMemory, kQuit };

// What a pad step does.
enum class AutoplayPadAction { kAdd, kRemove, kPress, kHold, kRelease, kStick };
inline constexpr int kAutoplayStickPercent = 100;

// The dialog steps. CONTROL is a control's number or its label in quotes
// (a tab's title names the tab, the caption the dialog); they look in the
// dialog on top.
//   dialog "BUTTON"              waits for a dialog with that button and clicks it
//   dialog wait [CONTROL [MS]]   until a dialog is open (showing CONTROL, enabled) (default 10000 ms)
//   dialog closed [MS]           until no dialog is open
//   dialog click CONTROL         a left click in the middle of the control, which must be shown
//   dialog set CONTROL N         a scroll bar moved to N, or list line N selected, as the player would
//   dialog type CONTROL "..."    an edit field's text replaced, as if typed
//   dialog expect CONTROL "..."  the control's text (an edit field's content, else its label)
//   dialog value CONTROL N       its value: 1/0 checked, 1 chosen radio, bar position, list line (-1 none)
//   dialog lines CONTROL FILE    a list's lines into FILE (UTF-8, one a line)
//   dialog snap FILE.png         the window's picture with the dialogs over it
enum class DialogStep { kWait, kClosed, kClick, kSet, kType, kExpect, kValue, kLines, kSnap, kAnswer };

// Modifier bits of a key step (AutoplayStep::y).
inline constexpr int kAutoplayShift = 1, kAutoplayCtrl = 2, kAutoplayAlt = 4;

inline constexpr int kAutoplayDefaultWaitMs = 10000;
inline constexpr int kAutoplayMaxMs = 600000;
inline constexpr int kAutoplayMaxCoordinate = 32767;

struct AutoplayStep {
  AutoplayOp op = AutoplayOp::kQuit;
  int line = 0;         // 1-based line of the script
  int x = 0, y = 0;     // click, rclick, move; pad stick percent
  int value = 0;        // wait/sleep ms, key code, wheel direction (kWheelUp / kWheelDown),
                        // pad button (PadButton) or stick (0 left, 1 right), slot
  AutoplayPadAction pad = AutoplayPadAction::kPress;
  std::string text;     // snap path, expected text, screen or report (UTF-8); dialog: expected or typed text, file
  // Dialog steps: which one, and the control by number (> 0) or by label.
  DialogStep dialog = DialogStep::kWait;
  int control = 0;
  std::string label;
};

// Whether the step writes a file named in `text` (made absolute by the
// command line before the game folder is entered).
bool AutoplayStepWritesFile(const AutoplayStep& step);

struct AutoplayScript {
  std::vector<AutoplayStep> steps;
};

// Parses a whole script. False with `error` set to "line N: what is wrong"
// for the first line that is not a step; nothing is run from a bad script.
bool ParseAutoplay(const std::string& text, AutoplayScript* out, std::string* error);
// Reads and parses FILE; a missing or unreadable file is an error too.
bool LoadAutoplayFile(const std::string& path, AutoplayScript* out, std::string* error);

// The DirectInput code of a key name (case-insensitive), or 0 for none.
int AutoplayKeyCode(const std::string& name);

// The visible characters of a Shift-JIS message, in UTF-8: inline sequences
// applied as the layout applies them (ruby and colour sequences vanish,
// variables are substituted, "<...>" is literal, line breaks are dropped).
std::string VisibleMessageText(const char* sjisText);

// --- The driver ------------------------------------------------------------

// The start-up steps (host/subsystems.cpp) before which the driver joins the
// text flow and starts: the last step, so that everything the driver drives
// (the controllers too) is there once its first request is answered.
inline constexpr char kAutoplayHookStep[] = "script engine";
inline constexpr char kAutoplayStartStep[] = "controllers";

// Called once before the script engine starts: joins the text flow so that
// the driver sees when the engine waits for a click, and watches the error
// routine so that a run in which the engine reported an error fails.
void InstallAutoplayHooks();
// Starts the driver thread on `script` (after start-up). The thread ends the
// engine with the quit message when the script says quit or fails.
void StartAutoplay(const AutoplayScript& script);
// True once the driver has run its last step (passed or failed).
bool AutoplayFinished();
// After the engine ended: stops the driver if it still runs and gives the
// outcome. True when every step passed up to quit; otherwise `error` is
// "line N: ..." (or says the engine ended before the script did).
bool FinishAutoplay(std::string* error);

// The driver's wait signal (tests): the number of polls the click wait has
// made so far, and whether one happened within the last 100 ms.
std::uint64_t AutoplayClickWaitPolls();
bool AutoplayEngineWaitsForClick();

}  // namespace orvik
