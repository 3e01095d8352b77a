// Commands of the text entry box (90 to 94), the galleries (130 to 132),
// the title's extra screens (139, 142, 143, 147), the end of a replayed
// scene (140) and the text input dialog (172).
#include <string>

#include "commands/handlers.h"
#include "core/core.h"
#include "display/edit_box.h"
#include "screens/screens.h"
#include "screens/title_screens.h"
#include "script/command.h"
#include "script/registers.h"
#include "script/script.h"
#include "state/state.h"

namespace orvik {
namespace {

// These handlers run screens and dialogs on behalf of a script thread, then ask whether that
// thread may go on. Most of the screen functions take no thread argument, so SetScreenThread names
// the caller first, and AfterScreen turns a stopping engine into kEndThread. The entry box is
// spread over several commands instead: one stores its settings, others request opening and
// closing, and its text can be read only once the box has finished. Answers reach the script
// through registers.
constexpr int kEditBoxWaitMs = 3000;  // for the main window to handle 1032 or 1033
constexpr int kSceneSequenceFlg = 140;
constexpr int kTitleSceneFlg = 12;
constexpr int kLastRecollectionFlg = 10;
constexpr int kNoScreen = 255;

// The thread ends when the engine is stopping; a screen that replaced what
// thread 0 runs has told the interpreter so.
CommandFlow AfterScreen(const CommandContext& ctx) {
  // A sleep of 0 ms costs no waiting time; it is used only for its result, which is false when the
  // thread must end.
  return ScriptSleep(ctx.thread, 0) ? CommandFlow::kPace : CommandFlow::kEndThread;
}

// The reverse sense of ScriptSleep: true means stop. The entry box requests take it as a callback,
// so a stopping engine can cut their wait short.
bool Stopped(int thread) { return !ScriptSleep(thread, 0); }

std::uint32_t PackedColour(CommandContext& ctx) {
  // Only the low byte counts, so 256 becomes 0 and -1 becomes 255. Red ends up lowest: 255, 128, 0
  // packs to 0x0080FF.
  const std::uint32_t r = static_cast<std::uint32_t>(ctx.ArgInt()) & 0xFF;
  const std::uint32_t g = static_cast<std::uint32_t>(ctx.ArgInt()) & 0xFF;
  const std::uint32_t b = static_cast<std::uint32_t>(ctx.ArgInt()) & 0xFF;
  return r | (g << 8) | (b << 16);
}

}  // namespace

// ---- The text entry box ----

CommandFlow CmdEditBoxOpen(CommandContext& ctx) {
  ctx.SkipToEnd();
  RequestEditBoxOpen(kEditBoxWaitMs, Stopped, ctx.thread);
  return AfterScreen(ctx);
}

CommandFlow CmdEditBoxSetup(CommandContext& ctx) {
  EditBoxSettings s;
  s.left = ctx.ArgInt();
  s.top = ctx.ArgInt();
  s.right = ctx.ArgInt();
  s.bottom = ctx.ArgInt();
  // Each colour uses up three arguments, so these three lines read nine numbers.
  s.brush = PackedColour(ctx);
  s.text = PackedColour(ctx);
  s.textBackground = PackedColour(ctx);
  s.points = ctx.ArgInt();
  s.weight = ctx.ArgInt();
  s.initialText = ctx.ArgText();
  s.maxLength = ctx.ArgInt();
  SetEditBoxSettings(s);
  return CommandFlow::kPace;
}

CommandFlow CmdEditBoxIsOpen(CommandContext& ctx) {
  const std::string reg = ctx.ArgIntReg();
  InsertRegister(reg, EditBoxIsOpen() ? 1 : 0, nullptr);
  return CommandFlow::kPace;
}

CommandFlow CmdEditboxGetItem(CommandContext& ctx) {
  const std::string reg = ctx.ArgNamedReg();
  const std::optional<std::string> text = EditBoxResult();
  // This tests for a missing result, not for empty text: a box finished with nothing typed still
  // stores its empty string.
  if (!text) {
    ReportErrorF("EditBoxが終了していなければEditboxGetItem命令は使用できません");
    return CommandFlow::kPace;
  }
  InsertRegister(reg, 0, text->c_str());
  return CommandFlow::kPace;
}

CommandFlow CmdEditBoxClose(CommandContext& ctx) {
  ctx.SkipToEnd();
  RequestEditBoxClose(kEditBoxWaitMs, Stopped, ctx.thread);
  return AfterScreen(ctx);
}

// ---- The galleries ----

CommandFlow CmdMusicRoom(CommandContext& ctx) {
  ctx.SkipToEnd();
  SetScreenThread(ctx.thread);
  ShowMusicRoom();
  return AfterScreen(ctx);
}

CommandFlow CmdCgGallery(CommandContext& ctx) {
  ctx.SkipToEnd();
  SetScreenThread(ctx.thread);
  ShowCgGallery();
  return AfterScreen(ctx);
}

CommandFlow CmdSceneGallery(CommandContext& ctx) {
  ctx.SkipToEnd();
  SetScreenThread(ctx.thread);
  ShowSceneGallery();
  return AfterScreen(ctx);
}

// ---- The title's extra screens ----

CommandFlow CmdTitleExtraScreen(CommandContext& ctx) {
  const std::int32_t type = ctx.ArgInt();
  const std::int32_t value = ctx.ArgOptional();
  SetScreenThread(ctx.thread);
  StateImage& st = LiveState();
  // Set only while the screen runs. Afterwards it becomes 0 whatever it was before, so an earlier
  // 1 does not survive this command.
  st.autoIntLayer = 1;
  ShowMdrScreen(type, value);
  st.autoIntLayer = 0;
  return AfterScreen(ctx);
}

CommandFlow CmdTitleExtraReset(CommandContext& ctx) {
  ctx.SkipToEnd();
  SetScreenThread(ctx.thread);
  StateImage& st = LiveState();
  st.autoIntLayer = 1;
  ShowMdrScreen(0, 0);
  // This stays 1 when the command returns. It is set before autoIntLayer drops, so the two are not
  // both 0 in between.
  st.frameUpdateSuspended = 1;
  st.autoIntLayer = 0;
  return AfterScreen(ctx);
}

CommandFlow CmdEndReplayedScene(CommandContext& ctx) {
  ctx.SkipToEnd();
  SetScreenThread(ctx.thread);
  const int scene = LiveState().sceneFlg;
  // Tested first because 140 is also above 10 and would otherwise fall into the last branch. A
  // step result of 1 leaves the replay running.
  if (scene == kSceneSequenceFlg) {
    if (SceneSequenceStep() != 1) EndReplay(2);
  } else if (scene >= 1 && scene <= kLastRecollectionFlg) {
    EndReplay(0);
  } else if (scene > kLastRecollectionFlg && scene != kTitleSceneFlg) {
    // Reached by 11, 13 and higher values, apart from 140.
    EndReplay(1);
  }
  // 0 (normal play), 12 and below 0: nothing.
  return AfterScreen(ctx);
}

CommandFlow CmdCharacterScreen(CommandContext& ctx) {
  const std::string reg = ctx.ArgIntReg();
  SetScreenThread(ctx.thread);
  const int result = ShowCharacterScreen();
  // Both -1 and 255 leave the register as it was, so a script sees its old value when nothing was
  // chosen.
  if (result != -1 && result != kNoScreen) InsertRegister(reg, result, nullptr);
  return AfterScreen(ctx);
}

CommandFlow CmdSystemScreen(CommandContext& ctx) {
  const std::int32_t which = ctx.ArgInt();
  int id = -1;
  switch (which) {
    case 1: id = kScreenSceneSequence; break;
    case 2: id = kScreenStyleSelect; break;
    case 3: id = kScreenCardSelect; break;
    case 4: id = kScreenGraph; break;
    // An unknown number does nothing and reports nothing; -1 therefore never reaches
    // OpenSystemScreen.
    default: return CommandFlow::kPace;
  }
  SetScreenThread(ctx.thread);
  OpenSystemScreen(id, false, true);
  return AfterScreen(ctx);
}

// ---- The text input dialog ----

CommandFlow CmdTextInputDialog(CommandContext& ctx) {
  const std::string initial = ctx.ArgText();
  const std::string reg = ctx.ArgNamedReg();
  const int thread = ctx.thread;
  std::string text;
  // The callback returns true while waiting may go on, the opposite of Stopped. It captures a copy
  // of the thread number rather than the context.
  const bool answered = AskTextInput(initial, &text, [thread](int ms) {
    return ScriptSleep(thread, static_cast<std::uint32_t>(ms));
  });
  // Without an answer the register keeps its value, and AfterScreen finds out whether the engine
  // is stopping.
  if (!answered) return AfterScreen(ctx);
  // A Char register holds 254 bytes: the text is cut to it on a character
  // boundary rather than refused.
  char field[kCharRegisterValueSize];
  CopyTextField(field, sizeof field, text);
  InsertRegister(reg, 0, field);
  return CommandFlow::kPace;
}

}  // namespace orvik
