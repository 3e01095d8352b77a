// Commands of the sound subsystem: the lip-sync sprite of a character layer
// and the script's sound requests.
#include <string>

#include "script/command.h"
#include "commands/handlers.h"
#include "sound/sound.h"

namespace orvik {

CommandFlow CmdSetLipSyncSlot(CommandContext& ctx) {
  const std::int32_t slot = ctx.ArgInt();
  std::int32_t values[kLipSyncValues];
  values[0] = ctx.ArgPlane();  // the plane that holds the mouth frames
  for (int i = 1; i < kLipSyncValues; ++i) values[i] = ctx.ArgInt();
  SetLipSyncSprite(slot, values);
  return CommandFlow::kPace;
}

CommandFlow CmdPlayWave(CommandContext& ctx) {
  const std::string name = ctx.ArgText();
  const std::int32_t mode = ctx.ArgInt();
  const std::int32_t channel = ctx.ArgInt();
  const std::int32_t streamArg = ctx.ArgInt();
  const std::int32_t startArg = ctx.ArgInt();
  PlayWave(name.c_str(), mode, channel, streamArg, startArg);
  return CommandFlow::kPace;
}

}  // namespace orvik
