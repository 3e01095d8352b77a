// The installed game's key: where the Windows program kept its install folder
// and install mode in the registry, this engine reads a small key file,
// $XDG_CONFIG_HOME/orvik/<key>.ini (~/.config when XDG_CONFIG_HOME is unset),
// where <key> is the game's data key with "\" as the folder separator, e.g.
// ~/.config/orvik/SOFTWARE/VELLMARK/ORVIK.ini holding
//
//   InstFolder=/home/player/Games/Orvik
//   InstMode=2
//
// Value names compare without regard to case; blanks around names and values
// and one pair of enclosing quotes are dropped; a [section] line is ignored.
#pragma once

#include <string>
#include <string_view>

namespace orvik {

struct InstallKey {
  std::string instFolder;  // as written (a Linux path); empty when absent
  std::string instMode;    // as written; empty when absent
  bool hasInstFolder = false;
};

// Path of the key file for `gameDataKey`; empty when the key is absolute or
// climbs out with "..", which no installer writes.
std::string InstallKeyPath(std::string_view gameDataKey);

// Reads the key file. False (the game counts as not installed) when the key is
// refused, the file cannot be read, or it names no InstFolder.
bool ReadInstallKey(std::string_view gameDataKey, InstallKey* out);

}  // namespace orvik
