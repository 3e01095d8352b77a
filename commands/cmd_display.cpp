// Commands of the display, transitions and input: presenting, the frame
// update with its transition, plane transitions, the present offset, and the
// readers of the input state.
#include "commands/cmd_display.h"

#include <string>

#include "display/display.h"
#include "display/stars.h"
#include "display/transition.h"
#include "core/core.h"
#include "input/input.h"
#include "state/state.h"
#include "script/registers.h"

namespace orvik {
namespace {

void Store(const std::string& reg, std::int32_t value) { InsertRegister(reg, value, nullptr); }

// Has the form the waiting calls below expect, so it can be handed to them as their stop test as
// well as called directly.
bool Stopped() { return ScriptEngineStopping(); }

}  // namespace

CommandFlow CmdPresentScreen(CommandContext& ctx) {
  // The argument is read to move past it; its value is not used.
  ctx.ArgInt();
  const StateImage& s = LiveState();
  // Only when the system thread is not composing frames itself.
  const bool scriptPresents = GetLiveFlag(LiveFlag::kAutoIntLayer) != 0 || s.frameUpdateSuspended != 0 ||
                              GetLiveByte(LiveByte::kIntLayerStop) == 1;
  if (GetLiveFlag(LiveFlag::kSuperSkip) == 0 && scriptPresents) PresentScreen();
  return CommandFlow::kPace;
}

CommandFlow CmdShowFrame(CommandContext& ctx) {
  const std::int32_t kind = ctx.ArgInt();
  bool isNull = false;
  const std::string image = ctx.ArgText(&isNull);
  const std::int32_t duration = ctx.ArgInt();
  const std::int32_t direction = ctx.ArgInt() != 0 ? 1 : 0;
  const std::int32_t update = ctx.ArgOptional();
  // A null image argument is passed on as an empty name. Any false result ends the script thread,
  // unlike in CmdRunPlaneTransition.
  if (!ShowFrame(kind, isNull ? "" : image.c_str(), duration, direction, update)) return CommandFlow::kEndThread;
  return CommandFlow::kPace;
}

CommandFlow CmdSetPresentOffset(CommandContext& ctx) {
  const std::int32_t left = ctx.ArgInt();
  const std::int32_t top = ctx.ArgInt();
  const std::int32_t right = ctx.ArgInt();
  const std::int32_t bottom = ctx.ArgInt();
  // The arguments are read before the lock is taken, which keeps the locked stretch short. The
  // lock is released only if EnterSystemLock reported that it was taken.
  const bool locked = EnterSystemLock();
  SetPresentOffset(left, top, right, bottom);
  if (locked) LeaveSystemLock();
  return CommandFlow::kPace;
}

CommandFlow CmdStars(CommandContext& ctx) {
  StarParameters p;
  p.run = ctx.ArgInt() != 0;
  p.count = ctx.ArgInt();
  p.minimumLife = ctx.ArgInt();
  p.lifeRange = ctx.ArgInt();
  p.spare = ctx.ArgInt();
  const bool locked = EnterSystemLock();
  // The parameters are set before the stars start, and both happen under one lock, so other code
  // that takes the lock cannot come in between.
  SetStarParameters(p);
  if (p.run) StartStars();
  else StopStars();
  if (locked) LeaveSystemLock();
  return CommandFlow::kPace;
}

CommandFlow CmdRunPlaneTransition(CommandContext& ctx) {
  const std::int32_t type = ctx.ArgInt();
  const std::int32_t dst = ctx.ArgPlane();
  const std::int32_t oldPlane = ctx.ArgPlane();
  const std::int32_t newPlane = ctx.ArgPlane();
  const std::int32_t rule = ctx.ArgPlane();
  const std::int32_t duration = ctx.ArgInt();
  const std::int32_t reverse = ctx.ArgInt() != 0 ? 1 : 0;
  // A false result alone does not end the thread. It ends only if the engine is also stopping;
  // after any other failure the script goes on with its next command.
  if (!RunPlaneTransition(type, dst, oldPlane, newPlane, rule, duration, reverse) && Stopped()) {
    return CommandFlow::kEndThread;
  }
  return CommandFlow::kPace;
}

CommandFlow CmdGetMaskUnderCursor(CommandContext& ctx) {
  const std::string reg = ctx.ArgIntReg();
  const std::int32_t n = ctx.ArgPlane();
  // Stays 0 when the number names no plane or the plane has no mask, so the register is written in
  // every case.
  int value = 0;
  if (const Plane* p = PlaneByNumber(n); p && p->MaskBits) {
    const InputState& in = Input();
    value = GetMaskUnderCursor(p->MaskBits, in.cursorPos.x.load(), in.cursorPos.y.load(), 0, 0,
                               p->MaskHeader.biWidth, p->MaskHeader.biHeight);
  }
  Store(reg, value);
  return CommandFlow::kPace;
}

CommandFlow CmdGetCursorPos(CommandContext& ctx) {
  const std::string rx = ctx.ArgIntReg();
  const std::string ry = ctx.ArgIntReg();
  Store(rx, Input().cursorPos.x.load());
  Store(ry, Input().cursorPos.y.load());
  return CommandFlow::kPace;
}

CommandFlow CmdTakePressInRect(CommandContext& ctx) {
  const std::string reg = ctx.ArgIntReg();
  const std::int32_t x0 = ctx.ArgInt(), y0 = ctx.ArgInt(), x1 = ctx.ArgInt(), y1 = ctx.ArgInt();
  Store(reg, TakePressInRect(x0, y0, x1, y1));
  return CommandFlow::kPace;
}

// Mode 0 takes a press, mode 1 a right press and mode 2 the wheel; any other mode reports nothing.
// The three registers are written each time, so a script never sees values left from an earlier
// call.
CommandFlow CmdMouseEvent(CommandContext& ctx) {
  const std::int32_t mode = ctx.ArgInt();
  const std::string result = ctx.ArgIntReg();
  const std::string rx = ctx.ArgIntReg();
  const std::string ry = ctx.ArgIntReg();
  const std::int32_t consume = ctx.ArgInt();
  InputPos pos;
  int value = 0;
  if (mode == 0) {
    value = TakePressLatch(kAnySlot, consume, &pos);
  } else if (mode == 1) {
    value = TakeRightLatch(consume, &pos);
  } else if (mode == 2) {
    const int wheel = TakeWheel(0);
    // Wheel up is stored as -1, wheel down as 1 and no movement as 0. This mode has no position
    // and does not use consume.
    value = wheel == kWheelUp ? -1 : wheel == kWheelDown ? 1 : 0;
    pos = {};
  }
  // Without an event the position is cleared, so 0, 0 is stored whatever the call left in pos.
  if (!value) pos = {};
  Store(result, value);
  Store(rx, pos.x);
  Store(ry, pos.y);
  return CommandFlow::kPace;
}

CommandFlow CmdMouseEnableCursor(CommandContext& ctx) {
  const std::int32_t show = ctx.ArgInt();
  const std::int32_t value = ctx.ArgInt();
  // Any other value is reported and the cursor is left as it was, but the script carries on.
  if (show != 0 && show != 1) {
    ReportErrorF("MouseEnableCursor命令の引数が不正です");
    return CommandFlow::kPace;
  }
  SetCursorShown(show, value);
  return CommandFlow::kPace;
}

CommandFlow CmdKeyState(CommandContext& ctx) {
  // The register is read even when a third argument follows, because arguments are taken in order.
  // In that form nothing is stored in it.
  const std::string reg = ctx.ArgIntReg();
  const std::int32_t key = ctx.ArgInt();
  if (!ctx.AtEnd()) {
    // With the third argument only the keyboard-press switch changes.
    Input().keyboardPress.store(ctx.ArgInt() != 0 ? 1 : 0);
    return CommandFlow::kPace;
  }
  // One reserved key code asks about the skip key through SkipKeyHeld; every other code goes to
  // KeyDown as it is.
  Store(reg, key == kSkipKeyQueryCode ? SkipKeyHeld() : KeyDown(key));
  return CommandFlow::kPace;
}

CommandFlow CmdMouseHeld(CommandContext& ctx) {
  const std::int32_t mode = ctx.ArgInt();
  const std::string held = ctx.ArgIntReg();
  const std::string rx = ctx.ArgIntReg();
  const std::string ry = ctx.ArgIntReg();
  InputPos pos;
  // Mode 1 asks about the right button, and every other value falls to IsHeld for any slot. The
  // position is stored as the call left it, with no clearing as in CmdMouseEvent.
  const int value = mode == 1 ? IsRightHeld(&pos) : IsHeld(kAnySlot, &pos);
  Store(held, value);
  Store(rx, pos.x);
  Store(ry, pos.y);
  return CommandFlow::kPace;
}

CommandFlow CmdMoveCursorSmoothly(CommandContext& ctx) {
  const std::int32_t x = ctx.ArgInt(), y = ctx.ArgInt(), delay = ctx.ArgInt(), step = ctx.ArgInt();
  // Stopped is passed in so that the movement can be cut short while it runs; a false result then
  // ends the thread.
  if (!MoveCursorSmoothly(x, y, delay, step, Stopped)) return CommandFlow::kEndThread;
  return CommandFlow::kPace;
}

CommandFlow CmdCloseWindow(CommandContext& ctx) {
  ctx.SkipToEnd();
  RequestWindowClose();
  if (WaitForCloseAnswer(Stopped)) return CommandFlow::kEndThread;
  // The wait can also return false because the engine is stopping, so this is tested again before
  // the script is allowed to continue.
  return Stopped() ? CommandFlow::kEndThread : CommandFlow::kPace;
}

}  // namespace orvik
