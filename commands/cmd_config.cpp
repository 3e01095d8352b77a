// Commands of the configuration window and the performance calibration.
#include "commands/handlers.h"
#include "config/config.h"
#include "script/script.h"

namespace orvik {

// 135: the configuration window, waited for in 1 ms steps.
CommandFlow CmdConfigWindow(CommandContext& ctx) {
  ctx.SkipToEnd();
  const int thread = ctx.thread;
  bool stopped = false;
  WaitForConfigWindow([thread, &stopped](int ms) {
    stopped = !ScriptSleep(thread, static_cast<std::uint32_t>(ms));
    return !stopped;
  });
  return stopped ? CommandFlow::kEndThread : CommandFlow::kPace;
}

// 141: the performance set-up: automatic or by hand, then the global file.
CommandFlow CmdPerformanceSetup(CommandContext& ctx) {
  ctx.SkipToEnd();
  const int thread = ctx.thread;
  bool stopped = false;
  RunPerformanceSetup([thread, &stopped](int ms) {
    stopped = !ScriptSleep(thread, static_cast<std::uint32_t>(ms));
    return !stopped;
  });
  return stopped ? CommandFlow::kEndThread : CommandFlow::kPace;
}

}  // namespace orvik
