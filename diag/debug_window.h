// The debug window of debug mode 2 (F2 in the game window): the register
// tables with reading, writing and creating, the pending layer table, the
// planes and their image names, the music and movie channels, the script
// threads and a few system values, and a memory copy speed test.
//
// What the lists show is a snapshot taken when the window opens (and again
// after a register is created); the script threads and the system thread go
// on meanwhile. The listings are Shift-JIS lines, built here so that they can
// be read apart from the window.
#pragma once

#include <string>
#include <vector>

namespace orvik {

// Main thread: opens the window over the main window; nothing when it is
// open already or there is no picture to draw on.
void OpenDebugWindow();
bool DebugWindowOpen();
void CloseDebugWindow();

// ---- The listings --------------------------------------------------------------

enum class RegisterTable { kLocalInt, kLocalChar, kGlobalInt, kGlobalChar };
// The names in use in a register table: sorted in ascending byte order, but
// the global Char names in table order.
std::vector<std::string> RegisterNames(RegisterTable table);

// One line per layer 0..MaxLayer-1 of the pending table by its kind, then
// the background's line.
std::vector<std::string> LayerLines();
// The fields of layer `line` (MaxLayer: the background) of the pending table.
std::vector<std::string> LayerDetailLines(int line);

// What a line of the system information list stands for.
struct SystemLine {
  enum Kind { kOther, kGraPlane, kFlipPlane, kWndPlane } kind = kOther;
  int number = 0;  // the plane's number (window planes 0..6)
};
// The planes, window planes, music, movies, threads, subroutine stacks,
// options and program values; `kinds` (may be null) receives what each line
// stands for.
std::vector<std::string> SystemLines(std::vector<SystemLine>* kinds);
// The details of a plane line; nothing for other lines.
std::vector<std::string> PlaneDetailLines(const SystemLine& line);

// The speed test: ten plain copies of a window-size picture and, when the
// SSE setting is on, ten streaming copies; the result text.
std::string MemorySpeedTest();

}  // namespace orvik
