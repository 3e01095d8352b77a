// Commands of the system screens: the choices (70 to 72, 74), one poll
// of a button bar (113), the save and load screens (136, 137) and the
// return to the title (146).
#include <cstring>
#include <string>

#include "commands/handlers.h"
#include "core/core.h"
#include "input/input.h"
#include "screens/screens.h"
#include "script/command.h"
#include "script/registers.h"
#include "script/script.h"
#include "state/state.h"

namespace orvik {
namespace {

ChoiceSlot* SlotArg(CommandContext& ctx, std::int32_t n) {
  if (n >= 0 && n < kChoiceSlots) return &LiveState().choices[n];
  ReportErrorF("命令%d: 選択肢番号%dは0～%dの範囲にありません", ctx.number, n, kChoiceSlots - 1);
  return nullptr;
}

void CopyLabel(char (&field)[kChoiceLabelSize], const std::string& text) {
  CopyTextField(field, sizeof field, text);
}

// The result of a screen opened by a command: the thread ends when the
// engine is stopping; a replaced game resumes where the restore put it.
CommandFlow AfterScreen(const CommandContext& ctx) {
  return ScriptSleep(ctx.thread, 0) ? CommandFlow::kPace : CommandFlow::kEndThread;
}

}  // namespace

CommandFlow CmdChoiceValues(CommandContext& ctx) {
  const std::int32_t n = ctx.ArgInt();
  std::int32_t v[kChoiceValueCount];
  // The first two values are the planes of the normal and the lit look.
  for (int i = 0; i < kChoiceValueCount; ++i) v[i] = i < 2 ? ctx.ArgPlane() : ctx.ArgInt();
  ChoiceSlot* slot = SlotArg(ctx, n);
  if (slot == nullptr) return CommandFlow::kPace;
  for (int i = 0; i < kChoiceValueCount; ++i) SetChoiceValue(*slot, i, v[i]);
  return CommandFlow::kPace;
}

CommandFlow CmdChoiceLabels(CommandContext& ctx) {
  const std::int32_t n = ctx.ArgInt();
  const std::string first = ctx.ArgText();
  const std::string second = ctx.ArgText();
  const std::int32_t flag = ctx.ArgInt();
  ChoiceSlot* slot = SlotArg(ctx, n);
  if (slot == nullptr) return CommandFlow::kPace;
  CopyLabel(slot->label1, first);
  CopyLabel(slot->label2, second);
  slot->shown = flag == 1 ? 1 : 0;
  return CommandFlow::kPace;
}

CommandFlow CmdShowChoiceScreen(CommandContext& ctx) {
  const std::string reg = ctx.ArgIntReg();
  const std::int32_t keep = ctx.ArgInt();
  const std::int32_t noFadeIn = ctx.ArgInt();
  const std::int32_t noFadeOut = ctx.ArgInt();
  const std::int32_t preselected = ctx.ArgInt();
  SetScreenThread(ctx.thread);
  char message[sizeof(StateImage::lastMessage) + 1] = {};
  std::memcpy(message, LiveState().lastMessage, sizeof LiveState().lastMessage);
  const int result = ShowChoiceScreen(message, noFadeIn, noFadeOut, preselected);
  if (result >= 0 && result < kChoiceSlots) {
    // The choice point resumes at this very command, so a return to it
    // offers the same choice again.
    if (keep != 0) TakeChoicePoint(ctx.thread, ctx.linePos);
    InsertRegister(reg, result, nullptr);
  }
  DropPendingClicks();
  LiveState().textDisplay.autoSkipRun = 0;
  return AfterScreen(ctx);
}

CommandFlow CmdChoiceCursorStart(CommandContext& ctx) {
  const std::int32_t x = ctx.ArgInt();
  const std::int32_t y = ctx.ArgInt();
  LiveState().selectCursorStart[0] = x;
  LiveState().selectCursorStart[1] = y;
  return CommandFlow::kPace;
}

CommandFlow CmdPollSystemButtons(CommandContext& ctx) {
  const std::int32_t normal = ctx.ArgPlane();
  const std::int32_t highlight = ctx.ArgPlane();
  const Plane* n = PlaneByNumber(normal);
  const Plane* h = PlaneByNumber(highlight);
  if (n == nullptr || h == nullptr) {
    ReportErrorF("命令113: プレーン番号%d、%dは範囲外です", normal, highlight);
    return CommandFlow::kPace;
  }
  SetScreenThread(ctx.thread);
  const int event = PollSystemButtons(true, n, h);
  if (event == kButtonAuto) SetLiveFlag(LiveFlag::kAuto, GetLiveFlag(LiveFlag::kAuto) == 1 ? 0 : 1);
  if (event == kButtonSkip) SetLiveFlag(LiveFlag::kSkip, GetLiveFlag(LiveFlag::kSkip) == 1 ? 0 : 1);
  if (event == kButtonSuperSkip) SetLiveFlag(LiveFlag::kSuperSkip, 1);
  TakePressLatch(kAnySlot, 1, nullptr);
  TakeRightLatch(1, nullptr);
  if (event == kButtonStopThread) return CommandFlow::kEndThread;
  return AfterScreen(ctx);
}

CommandFlow CmdSaveScreen(CommandContext& ctx) {
  const std::int32_t flag = ctx.ArgInt();
  SetScreenThread(ctx.thread);
  OpenSystemScreen(kScreenSave, true, flag != 0);
  return AfterScreen(ctx);
}

CommandFlow CmdLoadScreen(CommandContext& ctx) {
  const std::int32_t flag = ctx.ArgInt();
  SetScreenThread(ctx.thread);
  OpenSystemScreen(kScreenLoad, true, flag != 0);
  return AfterScreen(ctx);
}

CommandFlow CmdReturnToTitle(CommandContext& ctx) {
  ctx.SkipToEnd();
  SetScreenThread(ctx.thread);
  ReturnToTitle();
  return AfterScreen(ctx);
}

}  // namespace orvik
