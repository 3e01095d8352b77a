// A small real game folder for the host tests: the CG, wave and script pack
// archives in their folders, and the primary script compiled from its text.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "archive/archive.h"
#include "platform/files.h"
#include "tests/script/script_test_util.h"
#include "tests/sound/sound_test_util.h"
#include "tests/support/test_support.h"

namespace orvik::test {

using Members = std::vector<std::pair<std::string, std::string>>;

// Writes base + ".idx" and base + ".pak" holding the members.
inline bool WritePackArchive(const std::string& base, const Members& members, std::uint32_t seed) {
  std::vector<PackEntry> entries;
  std::string data;
  for (const auto& [name, bytes] : members) {
    PackEntry e{};
    std::snprintf(e.name, sizeof e.name, "%s", name.c_str());
    e.biasedPosition = kPackPositionBias + static_cast<std::int64_t>(data.size());
    e.size = static_cast<std::uint32_t>(bytes.size());
    entries.push_back(e);
    data += bytes;
  }
  const std::vector<std::uint8_t> index = BuildPackIndex(entries, seed);
  return WriteWholeFile(base + ".pak", data.data(), data.size()) &&
         WriteWholeFile(base + ".idx", index.data(), index.size());
}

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
