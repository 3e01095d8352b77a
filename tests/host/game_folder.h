// A small real game folder for the host tests: the CG, wave and script pack
// archives in their folders, and the primary script compiled from its text.
#pragma once

#include <string>

#include "platform/files.h"
#include "tests/script/script_test_util.h"
#include "tests/sound/sound_test_util.h"
#include "tests/support/pack_archive.h"
#include "tests/support/test_support.h"

namespace orvik::test {

// What a game folder holds; leave a part out to see start-up miss it.
struct GameParts {
  bool cg = true, wave = true, script = true;
};

// The game in `game`: the default folders and class names of ORVIK.INI,
// "IniScriptPri.dat" in the script archive made from `primaryScript`, and
// the silent "loop" that sound keeps playing on its keep-alive channel.
inline bool WriteGameFolder(const TempDir& game, const std::string& primaryScript, GameParts parts = {}) {
  bool ok = true;
  if (parts.cg) {
    ok = ok && MakeDirectory(game.File("CG")) && WritePackArchive(game.File("CG/CGPACK"), {{"note.txt", "cg"}}, 11);
  }
  if (parts.wave) {
    ok = ok && MakeDirectory(game.File("WAVE")) &&
         WritePackArchive(game.File("WAVE/WAVEPACK"), {{"loop.wav", LevelWave(100, 0)}}, 12);
  }
  if (parts.script) {
    ok = ok && MakeDirectory(game.File("Script")) &&
         WritePackArchive(game.File("Script/SCPACK"), {{"IniScriptPri.dat", CompileScript(primaryScript)}}, 13);
  }
  return ok;
}

// A primary script that waits until the game ends.
inline constexpr char kWaitingScript[] = "$wait\r\n46(50)\r\n41(\"wait\",\"0\")\r\n%";

}  // namespace orvik::test
