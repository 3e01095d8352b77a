/*
 * Lists mounted optical-type file systems by joining two sources: the mount table, and a folder of
 * label links. ListMountedDiscs splits each table line into fields, keeps the disc types, undoes
 * the table's escapes, and finds a label by comparing resolved device paths. A disc with no
 * matching link is still listed, with an empty label.
 */
#include "platform/media.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>

#include <cstdio>
#include <vector>

#include "platform/files.h"

namespace orvik {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The mount table writes blanks, tabs, newlines and backslashes as "\ooo".
std::string UnescapeOctal(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // The bound makes sure three characters follow the backslash. "\040" gives 0*64 + 4*8 + 0 =
    // 32, a blank; anything that is not three octal digits is copied unchanged.
    if (s[i] == '\\' && i + 3 < s.size()) {
      int a = s[i + 1] - '0', b = s[i + 2] - '0', c = s[i + 3] - '0';
      if (a >= 0 && a < 8 && b >= 0 && b < 8 && c >= 0 && c < 8) {
        out.push_back(static_cast<char>(a * 64 + b * 8 + c));
        i += 3;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

// udev names label links with "\xNN" for every byte outside its safe set.
std::string UnescapeHex(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // "\x20" gives 2*16 + 0 = 32, a blank. A malformed escape stays as written.
    if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x') {
      int hi = HexValue(s[i + 2]), lo = HexValue(s[i + 3]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 3;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

// Falls back to the path as given when it cannot be resolved, so device names that are not real
// paths can still be compared.
std::string RealPath(const std::string& path) {
  char buf[PATH_MAX];
  if (realpath(path.c_str(), buf)) return buf;
  return path;
}

struct LabelLink {
  std::string label;
  std::string device;  // resolved
};

std::vector<LabelLink> ReadLabels(const std::string& folder) {
  std::vector<LabelLink> links;
  DIR* d = opendir(folder.c_str());
  // A folder that cannot be opened costs only the labels, not the discs.
  if (!d) return links;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    links.push_back({UnescapeHex(name), RealPath(folder + "/" + name)});
  }
  closedir(d);
  return links;
}

std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields;
  std::string cur;
  for (char c : line) {
    if (c == ' ' || c == '\t') {
      // Runs of blanks produce no empty fields, so field positions stay fixed.
      if (!cur.empty()) fields.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) fields.push_back(cur);
  return fields;
}

}  // namespace

std::vector<MountedDisc> ListMountedDiscs(const std::string& mountTable, const std::string& labelFolder) {
  std::vector<MountedDisc> discs;
  std::vector<std::uint8_t> bytes;
  if (!ReadWholeFile(mountTable, &bytes)) return discs;
  std::string text(bytes.begin(), bytes.end());
  std::vector<LabelLink> labels;
  bool labelsRead = false;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    // Splitting must come before unescaping: "/media/My\040Disc" has to stay one field, and its
    // decoded blank would cut it in two.
    std::vector<std::string> f = SplitFields(text.substr(pos, end - pos));
    pos = end + 1;
    if (f.size() < 3 || (f[2] != "iso9660" && f[2] != "udf")) continue;
    // The label folder is read at most once per call, and not at all when the table holds no disc.
    if (!labelsRead) {
      labels = ReadLabels(labelFolder);
      labelsRead = true;
    }
    MountedDisc disc;
    disc.device = UnescapeOctal(f[0]);
    disc.mountPoint = UnescapeOctal(f[1]);
    while (disc.mountPoint.size() > 1 && disc.mountPoint.back() == '/') disc.mountPoint.pop_back();
    disc.fsType = f[2];
    // Both sides are resolved, so a table entry naming a link still matches a label that points at
    // the same device node.
    std::string device = RealPath(disc.device);
    for (const LabelLink& link : labels) {
      if (link.device == device) {
        disc.label = link.label;
        break;
      }
    }
    discs.push_back(disc);
  }
  return discs;
}

}  // namespace orvik
