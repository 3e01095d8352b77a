// Input: the one global input state that the main window writes from mouse
// and keyboard events and that script threads and system screens poll; the
// system thread (key state, the arrow-key cursor mode and the pacing of frame
// composition); smooth cursor movement.
//
// Every flag is an atomic that one thread writes and others read and clear
// without a lock; a reader consumes an event by clearing it. An event that
// meets its reader exactly at the moment of a release may be lost, as on the
// original. Positions are client coordinates of the game resolution.
//
// Layer slots: a layer numbered n (1 or more) whose ClickFlg is set receives
// its presses in slot n - 1; slot 255 stands for a press anywhere.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "platform/gamepad.h"

namespace orvik {

inline constexpr int kInputSlots = 256;
inline constexpr int kAnySlot = 255;
inline constexpr int kFunctionKeys = 12;
inline constexpr int kSkipKeyQueryCode = 238;  // command 36: "the skip key is held"

struct InputPoint {
  std::atomic<std::int32_t> x{0};
  std::atomic<std::int32_t> y{0};
  void Set(int nx, int ny) { x.store(nx); y.store(ny); }
};

// Wheel directions.
inline constexpr int kWheelNone = 0;
inline constexpr int kWheelUp = 1;
inline constexpr int kWheelDown = 2;

struct InputState {
  std::atomic<std::uint8_t> pressEvent[kInputSlots]{};  // press not read yet; cleared on release
  std::atomic<std::uint8_t> heldState[kInputSlots]{};   // button still down since a press on the slot
  std::atomic<std::uint8_t> pressLatch[kInputSlots]{};  // survives the release until read (255 does not)
  InputPoint pressPos;
  InputPoint cursorPos;
  std::atomic<std::uint8_t> rightEvent{0}, rightHeld{0}, rightLatch{0};
  InputPoint rightPos;
  std::atomic<int> wheel{kWheelNone};
  std::atomic<int> wheelCount{0};
  std::atomic<std::uint8_t> keyLeft{0}, keyRight{0}, keyUp{0}, keyDown{0}, keyEnter{0};
  std::atomic<std::uint8_t> functionKeys[kFunctionKeys]{};  // F1..F12
  std::atomic<std::uint8_t> buttonDown{0};
  std::atomic<std::uint8_t> keyState[256]{};  // bit 7: down; DirectInput key codes
  std::atomic<int> keyboardPress{0};          // Enter and Space act as buttons only at 1
  // Game controllers, all of them together.
  std::atomic<std::uint8_t> padHeld[kPadButtonCount]{};
  std::atomic<int> padAxis[kPadAxisCount]{};
};

// The live input state.
InputState& Input();

// Start-up enables input (after the text system); shutdown disables it
// before anything else is stopped. While disabled every writer ignores its
// event, so events arriving during shutdown change nothing.
void EnableInput();
void DisableInput();
bool InputEnabled();
// Clears every event, held state, latch, key and the wheel (tests, resets).
void ClearInputState();

// --- Writers (main thread: the window procedure) -------------------------------

// The click map: the 1-based number of the clickable layer under (x, y), or 0.
// Installed by the display; without one every press lands only in slot 255.
void SetClickMapQuery(std::function<int(int x, int y)> query);

void OnMouseMove(int x, int y);
// button: 1 left, 2 middle, 3 right.
void OnMouseDown(int button, int x, int y);
void OnMouseUp(int button);
// Positive delta: away from the player (up).
void OnMouseWheel(int delta);
// A key went down (key: DirectInput code). Escape and the debug keys are the
// window's business and are not handled here; Enter and Space act as buttons
// only while keyboardPress is 1; arrows follow the cursor-key mode.
void OnKeyDown(int key);
void OnKeyUp(int key);
// The window lost the keyboard (focus lost): no key counts as held.
void OnKeyboardLost();
// Drops pending presses, latches and right presses (a transition starts).
void DropPendingClicks();
// Drops pending clicks, the wheel and the key events (a transition ended).
void DropMouseInput();

// --- Game controllers (main thread: the window procedure) -----------------------
//
// South acts as a left click at the cursor and as Enter; east and start as
// a right click (the keyboard's Space); the d-pad as the arrow keys, held
// ones repeating; the left stick as the arrow keys in cursor-key mode 0 and
// as a smooth pointer in mode 1; the right stick moves the pointer smoothly
// in both; the right shoulder held is the skip key (Ctrl); the left shoulder
// is a wheel notch up. Directions and the skip key also read as held keys
// through KeyDown.
void OnPadButton(PadButton button, bool down);
// value: -32768..32767 for sticks (negative left and up), 0..32767 for triggers.
void OnPadAxis(PadAxis axis, int value);
// No controller is left: nothing of theirs counts as held any more.
void OnPadsGone();
// The area the pointer moves in (the game's resolution); installed by the display.
void SetPointerArea(int width, int height);
// System thread, every pass: repeats held directions and moves the pointer
// by the sticks. `now` in milliseconds.
void PadTick(std::uint32_t now);
// True while a direction is held or a stick moves the pointer (the system
// thread then keeps its pace instead of resting).
bool PadMotionActive();

// --- Readers (any thread) ---------------------------------------------------------

struct InputPos { int x = 0, y = 0; };

// slot -1 means 255. Each returns 1 or 0; `pos` may be null.
int TakePress(int slot, InputPos* pos);
int IsHeld(int slot, InputPos* pos);
int TakePressLatch(int slot, int alsoEvent, InputPos* pos);
int TakeRightPress(InputPos* pos);
int IsRightHeld(InputPos* pos);
int TakeRightLatch(int alsoEvent, InputPos* pos);
// 1 and consumes when the pending press lies strictly inside the rectangle.
int TakePressInRect(int x0, int y0, int x1, int y1);
int CursorInRect(int x0, int y0, int x1, int y1);
// The pending wheel direction (kWheel*); each read takes one notch. reset 1
// clears the wheel and returns what was pending.
int TakeWheel(int reset);
// The key is down (bit 7 of the key state), or a controller holds what
// stands for it (a direction, south for Enter, the right shoulder for Ctrl).
int KeyDown(int code);
// Left or right Ctrl held (or the controller's right shoulder).
int SkipKeyHeld();
// Key events by code: 28 Enter, 200 Up, 203 Left, 205 Right, 208 Down.
// Consumes; other codes give 0.
int TakeKeyEvent(int code);
// Sets pressEvent[255] to value and moves the remembered cursor (-1 keeps a
// coordinate).
void InjectPress(int value, int x, int y);
// True while a left press is pending in slot 255 (transitions' click skip).
bool LeftClickPending();

// --- Change notification ---------------------------------------------------------

// Every writer above (and InjectPress, the cursor movement and the resets)
// bumps the input generation and wakes the waiters, so that a thread waiting
// for the player can sleep until something happens instead of polling.
// Take the generation before looking at the state: whatever is written after
// that look changes it, and WaitForInput then returns at once, so no event is
// slept through.
std::uint64_t InputGeneration();
// Waits until the generation differs from `seen` or timeoutMs (0 or more)
// passes. True when it changed.
bool WaitForInput(std::uint64_t seen, int timeoutMs);
// Bumps the generation without an input change: every waiter wakes and looks
// at its own conditions again (a stop request, a flag set by a screen).
void NotifyInputWaiters();

// --- Cursor movement -------------------------------------------------------------

// Moves the pointer to (x, y) inside the window (main thread request) and
// remembers it as the cursor position. Installed by the display; without one
// only the remembered position moves.
void SetPointerWarp(std::function<void(int x, int y)> warp);
// Moves the cursor along a line toward (x, y), `step` pixels per move (at
// least 1), waiting `delay` ms after each move. Returns 1 on arrival, 0 when
// `stopped` (checked every millisecond) said so first.
int MoveCursorSmoothly(int x, int y, int delay, int step, const std::function<bool()>& stopped);

// --- The system thread -------------------------------------------------------------

struct SystemThreadHooks {
  std::function<bool()> mayRun;         // the run flag is 1
  std::function<void()> left;           // sets the run flag back to 1 as the last act
  std::function<void()> composeAndPresent;  // RenderLayers(reset 0) of the screen plane, then present it
  std::function<bool()> compositionHeld;    // a transition or a script has taken presentation over
  std::function<bool()> configWindowOpen;
  std::function<bool()> keyboardAttached;   // false: the key state reads as all up
  // The frame needs no composing now (nothing changed since the last one).
  // The thread then sleeps until input or another thread's lock traffic
  // wakes it, or at most kSystemRestWaitMs, instead of its pacing sleep.
  std::function<bool()> frameAtRest;
};
inline constexpr int kSystemRestWaitMs = 100;

// The interval and the sleep of one pass for a CPU level (0 slow, 1 middle,
// 2 fast; anything else counts as 0).
struct SystemPacing { int intervalMs; int sleepMs; };
SystemPacing PacingForCpuLevel(int level);

// Starts the system thread (start-up, last). False when no thread could start.
bool StartSystemThread(const SystemThreadHooks& hooks);
// Waits up to timeoutMs for the thread to have left (after the run flag was
// cleared). True when it has.
bool WaitSystemThread(int timeoutMs);
// One pass of the loop without its sleep (tests): returns true when it
// composed a frame. `now` is the tick; *lastFrame is updated.
bool SystemThreadPass(const SystemThreadHooks& hooks, std::uint32_t now, std::uint32_t* lastFrame);

}  // namespace orvik
