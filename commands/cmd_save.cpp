// Commands of saved games: the fixed thumbnail, the choice point, quick save
// and quick load, the global save data and the play-time clock.
#include <cstring>
#include <string>

#include "commands/handlers.h"
#include "movie/movie.h"
#include "core/core.h"
#include "core/locks.h"
#include "core/setting_keys.h"
#include "display/display.h"
#include "display/transition.h"
#include "graphics/graphics.h"
#include "platform/encoding.h"
#include "save/save.h"
#include "script/command.h"
#include "script/registers.h"
#include "state/state.h"
#include "text/text.h"

namespace orvik {
namespace {

constexpr int kQuickMessageMs = 700;
constexpr int kQuickLoadFadeMs = 500;
constexpr std::uint32_t kQuickTextColour = 0xE1FFFF;  // red 255, green 255, blue 225, red in the low byte
constexpr std::uint32_t kQuickBackground = 0x000000;

enum ChoicePointMode { kForgetChoicePoint = 0, kTakeChoicePoint = 1 };

// The rectangle of the quick save or load message: the command's own, or
// the game's QuickSaveTipPut / QuickLoadTipPut (x0, y0, x1, y1) when the
// command gives none.
TextRect MessageRect(CommandContext& ctx, SettingId tip) {
  TextRect r;
  const std::int32_t x = ctx.ArgOptional(), y = ctx.ArgOptional(), w = ctx.ArgOptional(), h = ctx.ArgOptional();
  if (w > 0 && h > 0) {
    r = {x, y, x + w, y + h};
  } else {
    std::int32_t put[4] = {0, 0, 0, 0};
    ReadSettingList(tip, put);
    r = {put[0], put[1], put[2], put[3]};
  }
  ctx.SkipToEnd();
  return r;
}

// The shared first steps of quick save and load: the system thread stops
// composing, the message goes onto the screen and stays 700 ms. False when
// the engine stops meanwhile.
bool ShowQuickMessage(CommandContext& ctx, const TextRect& rect, const char* utf8) {
  StateImage& live = LiveState();
  SetLiveFlag(LiveFlag::kAutoIntLayer, 1);
  live.frameUpdateSuspended = 1;
  // No frame is half drawn when the message goes over it.
  if (EnterSystemLock()) LeaveSystemLock();
  DrawTextOnSolid(ScreenPlane(), rect, kQuickBackground, kQuickTextColour, MaxFontSlots() / 2 - 1,
                  Utf8ToSjis(utf8).c_str());
  PresentScreen();
  return ScriptSleep(ctx.thread, kQuickMessageMs);
}

void EndQuickMessage() {
  StateImage& live = LiveState();
  live.frameUpdateSuspended = 0;
  SetLiveFlag(LiveFlag::kAutoIntLayer, 0);
}

}  // namespace

CommandFlow CmdFixedThumbnail(CommandContext& ctx) {
  const std::int32_t on = ctx.ArgInt();
  const std::string image = ctx.ArgText();
  SetFixedThumbnail(on != 0, image.c_str());
  return CommandFlow::kPace;
}

CommandFlow CmdChoicePoint(CommandContext& ctx) {
  const std::int32_t mode = ctx.ArgInt();
  if (mode == kTakeChoicePoint) TakeChoicePoint(ctx.thread, ctx.linePos);
  if (mode == kForgetChoicePoint) SetChoiceCopyValid(false);
  return CommandFlow::kPace;
}

CommandFlow CmdQuickSave(CommandContext& ctx) {
  const TextRect rect = MessageRect(ctx, SettingId::QuickSaveTipPut);
  if (!ShowQuickMessage(ctx, rect, "クイックセーブしました")) return CommandFlow::kEndThread;
  TakeQuickCopies(QuickSoundChannels::kFromLiveState);
  EndQuickMessage();
  return CommandFlow::kPace;
}

CommandFlow CmdQuickLoad(CommandContext& ctx) {
  const TextRect rect = MessageRect(ctx, SettingId::QuickLoadTipPut);
  if (!QuickSaveAvailable()) return CommandFlow::kPace;  // nothing at all before a quick save
  if (!ShowQuickMessage(ctx, rect, "クイックロードします")) return CommandFlow::kEndThread;
  // The movies rest while the game is rebuilt; the restored game's own start
  // again as its resume records describe.
  SuspendMovies();
  RestoreQuickCopies();
  // The thread goes on where the restored game stands, not after this line.
  ctx.pos = ctx.Record().readPos;
  const int shown = ShowFrame(kTransitionCrossFade, nullptr, kQuickLoadFadeMs, 0, 0);
  ResumeMovies();
  EndQuickMessage();
  return shown ? CommandFlow::kPace : CommandFlow::kEndThread;
}

CommandFlow CmdWriteGlobalSave(CommandContext& ctx) {
  ctx.SkipToEnd();
  WriteGlobalSave();
  return CommandFlow::kPace;
}

CommandFlow CmdResetPlayClock(CommandContext& ctx) {
  ctx.SkipToEnd();
  ResetPlayClock();
  return CommandFlow::kPace;
}

CommandFlow CmdPlayClock(CommandContext& ctx) {
  if (ctx.ArgInt() != 0) {
    StartPlayClock();
  } else {
    PausePlayClock();
  }
  return CommandFlow::kPace;
}

}  // namespace orvik
