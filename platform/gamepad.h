// Game controllers through SDL's game controller interface: every controller
// SDL knows is opened when it is plugged in (also while the game runs) and
// closed when it goes; its buttons and sticks arrive as plain events of
// platform/window.h (kPadButtonDown/Up with a PadButton, kPadAxis with a
// PadAxis and a value, kPadAdded/kPadRemoved). Main thread only.
//
// Virtual controllers stand in for real ones where there are none (automated
// play, tests): they go through exactly the same interface.
#pragma once

#include <string>

namespace orvik {

// The buttons, named by their place on the pad (south is "A" on most pads).
enum class PadButton : int {
  kSouth, kEast, kWest, kNorth, kBack, kGuide, kStart, kLeftStick, kRightStick,
  kLeftShoulder, kRightShoulder, kUp, kDown, kLeft, kRight,
  kCount
};
inline constexpr int kPadButtonCount = static_cast<int>(PadButton::kCount);

// Stick axes run from -32768 to 32767 (negative left and up); triggers from
// 0 to 32767.
enum class PadAxis : int { kLeftX, kLeftY, kRightX, kRightY, kLeftTrigger, kRightTrigger, kCount };
inline constexpr int kPadAxisCount = static_cast<int>(PadAxis::kCount);
inline constexpr int kPadAxisMax = 32767;

// The button's name in automated play and the documentation ("south",
// "rshoulder", "up", ...), and back; false for a name that is none.
const char* PadButtonName(PadButton button);
bool PadButtonFromName(const std::string& name, PadButton* button);

// Starts the controller service (after StartVideo): controllers already
// plugged in announce themselves with kPadAdded. With `inBackground` their
// events count while the window does not have the focus (headless and
// automated runs: there the window never has it). False with `why`.
bool StartGamepads(bool inBackground, std::string* why);
// Closes every controller; StopVideo calls it too.
void StopGamepads();
bool GamepadsStarted();
// Controllers open now.
int OpenGamepadCount();

// A virtual controller with every button and axis: its id (0 or more), or -1
// with `why`. It announces itself like a real one at the next event.
int AttachVirtualGamepad(std::string* why);
bool DetachVirtualGamepad(int id);
bool SetVirtualGamepadButton(int id, PadButton button, bool down);
bool SetVirtualGamepadAxis(int id, PadAxis axis, int value);

}  // namespace orvik
