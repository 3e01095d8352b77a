// A game folder opened for the checker (private to tools/).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/lint.h"

namespace orvik::tool {

struct GameFolder {
  GameFolder();
  ~GameFolder();
  GameFolder(const GameFolder&) = delete;
  GameFolder& operator=(const GameFolder&) = delete;

  std::string root;   // absolute, without a trailing "/"
  std::string shown;  // as given on the command line
  ShapeLimits limits;
  std::vector<LintScript> scripts;
  std::unique_ptr<PackArchive> scriptPack, cgPack, wavePack;
  const PackArchive* cg = nullptr;
  const PackArchive* wave = nullptr;
  std::string scriptArchiveName, cgArchiveName, waveArchiveName;

  // The engine's search for pictures, sounds and movies in this folder.
  const GameAssets& Assets();

 private:
  std::unique_ptr<GameAssets> assets_;
};

// Reads the settings, opens the archives with `keys` and loads every script.
// What cannot be read becomes a finding. False only when the folder cannot
// be entered.
bool LoadGameFolder(const std::string& dir, const ArchiveKeys& keys, GameFolder* game, std::vector<Finding>* findings);

}  // namespace orvik::tool
