// The configuration window "System Config" and the performance calibration.
//
// The window edits the user settings of the global record (state/config.h)
// on six pages: screen, text, sound, system, information and machine
// information. Its controls keep the numbers of the game's dialog templates.
// Changes take effect when it is closed with OK; Cancel stores nothing and
// puts back what the live feedback changed (the volumes). The system page's
// actions (deleting the saves, the defaults, calibration) act at once.
//
// The window is a dialog over the game drawn by the main thread
// (platform/dialog_window.h). Script threads and system screens open it and
// wait with WaitForConfigWindow; the main window opens it on private message
// 1031.
#pragma once

#include <functional>
#include <string>

namespace orvik {

// Main thread: opens the window over the game. True when it is open (also
// when it was already); false when there is no picture to draw on, and
// then the open flag stays 0.
bool OpenConfigWindow();
// Any thread: whether the window is open (under the window's lock).
bool ConfigWindowOpen();
// Main thread: closes it with OK (true) or Cancel, as its buttons do.
void CloseConfigWindow(bool ok);

// A script thread or a system screen: opens the window and waits until the
// player closes it. `sleep` waits that many milliseconds and answers false
// when the caller must stop waiting (the engine stops). Returns true when
// the window had opened. On the main thread it only opens the window.
bool WaitForConfigWindow(const std::function<bool(int ms)>& sleep);

// Command 141 from a script thread: asks whether to measure automatically
// (recommended) or by hand, runs that calibration, then writes the global
// file. :AutoIntLayer is 1 meanwhile. `sleep` as above. On the main thread
// the same happens without waiting, the file written when the dialogs end.
void RunPerformanceSetup(const std::function<bool(int ms)>& sleep);

// Main thread: the automatic calibration (a please-wait dialog with the
// progress while every step time is measured) and the manual dialog (the
// eleven values measured one by one or typed in). `done` runs on the main
// thread when the dialog has closed.
void RunAutomaticCalibration(std::function<void()> done);
void RunManualCalibration(std::function<void()> done);

// What the window needs from the diagnostics, installed by start-up (the
// diagnostics sit beside the window, not below it).
struct MachinePageLines {
  std::string processor, extensions, memory, operatingSystem;  // Shift-JIS
};
struct ConfigHooks {
  // The four lines of the machine information page from the stored block.
  std::function<MachinePageLines()> machineLines;
};
void SetConfigHooks(ConfigHooks hooks);

// Shutdown, main thread: closes the window and its dialogs as Cancel does and
// waits (at most 5 s) for a calibration still measuring.
void StopConfigWindow();

}  // namespace orvik
