// orvik: plays the game in the current folder, or in the one given.
#include <cstdio>
#include <cstring>
#include <string>

#include "archive/archive.h"
#include "host/autoplay.h"
#include "host/engine.h"
#include "orvik_build_settings.h"
#include "platform/files.h"

namespace {

void PrintUsage(std::FILE* to) {
  std::fprintf(to,
               "Usage: orvik [--game DIR | --demo] [--headless] [--autoplay FILE] [--timing]\n"
               "Plays the game in the current folder (or in DIR): its ORVIK.INI, Script\\, CG\\ and WAVE\\.\n"
               "\n"
               "  --game DIR   play the game in DIR\n"
               "  --demo       play the demo game installed with the engine\n"
               "  --headless   run without a window; messages go to standard error; no sound\n"
               "               device unless SDL_AUDIODRIVER names one (disk records the mix)\n"
               "  --autoplay FILE  drive the run from an autoplay script (see the README);\n"
               "               exits 0 when it passed, 3 when a step failed\n"
               "  --timing     print how long each start-up step took and when the first\n"
               "               scene reached the screen (standard error)\n"
               "  --help       show this text\n"
               "  --version    show the engine version and the fingerprint of its data keys\n"
               "\n"
               "A game folder the player cannot write (an installed game, the demo) is played\n"
               "from ~/.local/share/orvik/NAME ($XDG_DATA_HOME/orvik/NAME), which links to the\n"
               "game's files and keeps the saves and logs.\n"
               "\n"
               "SIGINT, SIGTERM and SIGHUP end the game as a quit does, without asking.\n"
               "\n"
               "Exit codes: 1 after a normal quit; 0 when start-up ends early (another instance\n"
               "runs, or something the game needs is missing); 2 for a bad command line;\n"
               "4 when, headless and without autoplay, the story's script stopped on an error.\n");
}

}  // namespace

int main(int argc, char** argv) {
  orvik::EngineOptions options;
  std::string gameDir;
  std::string autoplayFile;
  bool demo = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      PrintUsage(stdout);
      return 0;
    }
    if (arg == "--version") {
      // The keys' fingerprint matches orvik-tool's when both have the same keys.
      std::printf("orvik %s (keys %s)\n", orvik::build::kVersion, orvik::KeyFingerprint(orvik::BuildKeys()).c_str());
      return 0;
    }
    if (arg == "--headless") {
      options.headless = true;
    } else if (arg == "--timing") {
      options.timing = true;
    } else if (arg == "--autoplay" && i + 1 < argc) {
      autoplayFile = argv[++i];
    } else if (arg.rfind("--autoplay=", 0) == 0) {
      autoplayFile = arg.substr(11);
    } else if (arg == "--demo") {
      demo = true;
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
  // The autoplay script is read, and its snapshot names made absolute,
  // before the game folder is entered: relative names mean what they meant
  // where orvik was started.
  orvik::AutoplayScript script;
  std::string why;
  if (!autoplayFile.empty()) {
    if (!orvik::LoadAutoplayFile(autoplayFile, &script, &why)) {
      std::fprintf(stderr, "orvik: autoplay: %s\n", why.c_str());
      return 2;
    }
    const std::string startFolder = orvik::CurrentDirectory();
    for (orvik::AutoplayStep& step : script.steps) {
      if (orvik::AutoplayStepWritesFile(step) && !step.text.empty() && step.text[0] != '/') {
        step.text = startFolder + "/" + step.text;
      }
    }
  }
  if (demo) {
    if (!gameDir.empty()) {
      std::fprintf(stderr, "orvik: --demo and --game name two games\n");
      return 2;
    }
    gameDir = orvik::FindDemoGameFolder();
    if (gameDir.empty()) {
      std::fprintf(stderr, "orvik: no demo game is installed\n");
      return 2;
    }
  }
  if (!gameDir.empty() && !orvik::DirectoryExists(gameDir)) {
    std::fprintf(stderr, "orvik: cannot enter the game folder \"%s\"\n", gameDir.c_str());
    return 2;
  }
  // A game the player cannot write into is played from a folder of their own.
  std::string folderWhy;
  const std::string playFrom =
      orvik::PlayFolderFor(gameDir.empty() ? orvik::CurrentDirectory() : gameDir, &folderWhy);
  if (!folderWhy.empty()) std::fprintf(stderr, "orvik: %s; the saves may fail\n", folderWhy.c_str());
  if ((!gameDir.empty() || playFrom != orvik::CurrentDirectory()) && !orvik::SetCurrentDirectory(playFrom)) {
    std::fprintf(stderr, "orvik: cannot enter the game folder \"%s\"\n", playFrom.c_str());
    return 2;
  }
  if (autoplayFile.empty()) return orvik::RunEngine(options);
  // Automated play presses controller buttons whether the window has the
  // focus or not.
  options.padsInBackground = true;
  options.autoplay = true;

  // The driver joins the text flow just before the script engine starts
  // (every hook of the other subsystems is in place then) and begins once
  // the last start-up step runs.
  bool hooked = false, started = false;
  options.onStep = [&](const std::string& step) {
    if (step == orvik::kAutoplayHookStep || (step == orvik::kAutoplayStartStep && !hooked)) {
      if (!hooked) orvik::InstallAutoplayHooks();
      hooked = true;
    }
    if (step == orvik::kAutoplayStartStep && !started) {
      orvik::StartAutoplay(script);
      started = true;
    }
  };
  const int code = orvik::RunEngine(options);
  if (!orvik::FinishAutoplay(&why)) {
    std::fprintf(stderr, "orvik: autoplay failed: %s (the engine ended with code %d)\n", why.c_str(), code);
    return 3;
  }
  std::fprintf(stderr, "orvik: autoplay passed\n");
  return 0;
}
