/*
 * Finds and parses a small per-game ini file in the user's configuration folder. ReadInstallKey
 * takes the path from InstallKeyPath, which resolves the data key under the folder ConfigFolder
 * picks, then walks the file line by line through views into one buffer. An empty string means "no
 * path" at each of these steps.
 */
#include "platform/install_key.h"

#include <cstdlib>
#include <vector>

#include "platform/files.h"

namespace orvik {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Relative values are passed over: XDG_CONFIG_HOME=conf falls through to HOME, and with neither
// absolute the result is empty.
std::string ConfigFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/orvik";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.config/orvik";
  return {};
}

}  // namespace

std::string InstallKeyPath(std::string_view gameDataKey) {
  std::string root = ConfigFolder();
  if (root.empty()) return {};
  std::string out;
  // The key file is the player's own: it may be a link to anywhere.
  if (ResolveGamePath(root, std::string(gameDataKey) + ".ini", &out, LinkRule::kAnyLink) != PathStatus::kOk) {
    return {};
  }
  return out;
}

// A false return can still leave instMode filled, as when the file holds only InstMode.
bool ReadInstallKey(std::string_view gameDataKey, InstallKey* out) {
  *out = InstallKey{};
  std::string path = InstallKeyPath(gameDataKey);
  std::vector<std::uint8_t> bytes;
  if (path.empty() || !ReadWholeFile(path, &bytes)) return false;
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  bool hasMode = false;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    // A last line without a newline ends at the text's end; pos then passes the size and the loop
    // stops.
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = Trim(text.substr(pos, end - pos));
    pos = end + 1;
    size_t eq = line.find('=');
    if (line.empty() || line.front() == '[' || line.front() == ';' || eq == std::string_view::npos) continue;
    std::string_view name = Trim(line.substr(0, eq));
    std::string_view value = Trim(line.substr(eq + 1));
    // The length check keeps a lone quote from matching itself as both ends. Blanks inside the
    // quotes survive, since trimming came first.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    // The first InstFolder wins, even with an empty value; later ones are ignored.
    if (SameName(name, "InstFolder") && !out->hasInstFolder) {
      out->instFolder = std::string(value);
      out->hasInstFolder = true;
    } else if (SameName(name, "InstMode") && !hasMode) {
      out->instMode = std::string(value);
      hasMode = true;
    }
  }
  return out->hasInstFolder;
}

}  // namespace orvik
