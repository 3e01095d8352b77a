// Commands of the movie subsystem: loading, playing, seeking and releasing a
// channel's movie, asking about it, and the suspension around system screens.
#include <string>

#include "commands/handlers.h"
#include "core/core.h"
#include "graphics/graphics.h"
#include "movie/movie.h"
#include "script/command.h"
#include "script/registers.h"
#include "sound/sound.h"

namespace orvik {

// Each handler takes its arguments from the command context in script order, hands them to the
// movie subsystem and returns kPace, so a movie command does not end its thread. The queries work
// the other way round: they take the name of an integer register and store the answer there with
// InsertRegister. A load with an unsuitable plane is reported and dropped before the movie
// subsystem hears of it.
CommandFlow CmdReleaseMovie(CommandContext& ctx) {
  ReleaseMovie(ctx.ArgInt());
  return CommandFlow::kPace;
}

CommandFlow CmdLoadMovie(CommandContext& ctx) {
  // One read per statement fixes the order; as arguments of a single call they could be evaluated
  // in any order.
  const std::int32_t channel = ctx.ArgInt();
  const std::string file = ctx.ArgText();
  const std::int32_t x = ctx.ArgInt();
  const std::int32_t y = ctx.ArgInt();
  const std::int32_t width = ctx.ArgInt();
  const std::int32_t height = ctx.ArgInt();
  const std::int32_t volume = ctx.ArgInt();
  const std::int32_t plane = ctx.ArgInt();
  // A movie plays into the overlay (negative) or into a flip plane.
  const auto& s = GraphicsSettings();
  // With maxPlane 100 and maxFlipPlane 8, planes 100 to 107 pass, 99 and 108 are refused, and -1
  // passes as the overlay.
  if (plane >= 0 && (plane < s.maxPlane || plane >= s.maxPlane + s.maxFlipPlane)) {
    ReportErrorF("ムービー出力先プレーン番号にムービープレーン以外のプレーンを使用することは出来ません");
    return CommandFlow::kPace;
  }
  // With sound output off the movie still loads, but at volume 0.
  LoadMovie(channel, file.c_str(), x, y, width, height, SoundOutputOn() ? volume : 0, plane);
  return CommandFlow::kPace;
}

CommandFlow CmdControlMovie(CommandContext& ctx) {
  const std::int32_t channel = ctx.ArgInt();
  const std::int32_t action = ctx.ArgInt();
  const std::int32_t loop = ctx.ArgInt();
  ControlMovie(channel, action, loop);
  return CommandFlow::kPace;
}

CommandFlow CmdMovieOverlayAvailable(CommandContext& ctx) {
  const std::string reg = ctx.ArgIntReg();
  InsertRegister(reg, MovieOverlayAvailable() ? 1 : 0, nullptr);
  return CommandFlow::kPace;
}

CommandFlow CmdSeekMovie(CommandContext& ctx) {
  const std::int32_t channel = ctx.ArgInt();
  const std::int32_t ms = ctx.ArgInt();
  SeekMovie(channel, ms);
  return CommandFlow::kPace;
}

CommandFlow CmdGetMoviePosition(CommandContext& ctx) {
  const std::int32_t channel = ctx.ArgInt();
  const std::string reg = ctx.ArgIntReg();
  InsertRegister(reg, GetMoviePosition(channel), nullptr);
  return CommandFlow::kPace;
}

CommandFlow CmdSuspendMovies(CommandContext& ctx) {
  ctx.SkipToEnd();
  SuspendMovies();
  return CommandFlow::kPace;
}

CommandFlow CmdResumeMovies(CommandContext& ctx) {
  ctx.SkipToEnd();
  ResumeMovies();
  return CommandFlow::kPace;
}

CommandFlow CmdVideoStateGet(CommandContext& ctx) {
  const std::int32_t channel = ctx.ArgInt();
  const std::string reg = ctx.ArgIntReg();
  InsertRegister(reg, GetMovieState(channel), nullptr);
  return CommandFlow::kPace;
}

CommandFlow CmdGetMovieSize(CommandContext& ctx) {
  const std::int32_t channel = ctx.ArgInt();
  const std::string widthReg = ctx.ArgIntReg();
  const std::string heightReg = ctx.ArgIntReg();
  int width = -1, height = -1;
  // A failed query may have filled one of the two, so both go back to -1 and the script never sees
  // half a size.
  if (!GetMovieSize(channel, &width, &height)) width = height = -1;
  InsertRegister(widthReg, width, nullptr);
  InsertRegister(heightReg, height, nullptr);
  return CommandFlow::kPace;
}

}  // namespace orvik
