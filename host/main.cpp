// orvik: plays the game in the current folder, or in the one given.
#include <cstdio>
#include <cstring>
#include <string>

#include "host/engine.h"
#include "orvik_build_settings.h"
#include "platform/files.h"

namespace {

void PrintUsage(std::FILE* to) {
  std::fprintf(to,
               "Usage: orvik [--game DIR] [--headless]\n"
               "Plays the game in the current folder (or in DIR): its ORVIK.INI, Script\\, CG\\ and WAVE\\.\n"
               "\n"
               "  --game DIR   play the game in DIR\n"
               "  --headless   run without a window or sound device; messages go to standard error\n"
               "  --help       show this text\n"
               "  --version    show the engine version\n"
               "\n"
               "Exit codes: 1 after a normal quit; 0 when start-up ends early (another instance\n"
               "runs, or something the game needs is missing); 2 for a bad command line.\n");
}

}  // namespace

int main(int argc, char** argv) {
  orvik::EngineOptions options;
  std::string gameDir;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      PrintUsage(stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("orvik %s\n", orvik::build::kVersion);
      return 0;
    }
    if (arg == "--headless") {
      options.headless = true;
    } else if (arg == "--game" && i + 1 < argc) {
      gameDir = argv[++i];
    } else if (arg.rfind("--game=", 0) == 0) {
      gameDir = arg.substr(7);
    } else {
      std::fprintf(stderr, "orvik: unknown option \"%s\"\n", arg.c_str());
      PrintUsage(stderr);
      return 2;
    }
  }
  if (!gameDir.empty() && !orvik::SetCurrentDirectory(gameDir)) {
    std::fprintf(stderr, "orvik: cannot enter the game folder \"%s\"\n", gameDir.c_str());
    return 2;
  }
  return orvik::RunEngine(options);
}
