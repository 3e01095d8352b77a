// A copy of the assembled demo game for one test, with a scene of the test's
// own as its primary script.
#pragma once

#include <filesystem>
#include <string>

#include "platform/encoding.h"
#include "tests/script/script_test_util.h"
#include "tests/support/test_support.h"

#ifndef ORVIK_DEMO_GAME_DIR
#error "ORVIK_DEMO_GAME_DIR names the assembled demo game folder"
#endif

namespace orvik::test {

// `dir`/game: the demo's pictures, sounds and movies, and `scene` (UTF-8
// source) compiled as "IniScriptPri.dat". Returns the folder.
inline std::string DemoGameWithScene(TempDir& dir, const std::string& scene) {
  const std::string game = dir.File("game");
  std::filesystem::copy(ORVIK_DEMO_GAME_DIR, game, std::filesystem::copy_options::recursive);
  dir.Write("game/Script/IniScriptPri.dat", CompileScript(Utf8ToSjis(scene)));
  return game;
}

}  // namespace orvik::test
