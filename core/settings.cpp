// Readers of ORVIK.INI with the rules of the Windows profile functions:
// sections and keys compare without regard to case, values are trimmed of
// blanks and of one pair of enclosing quotes, only the first section of a
// name is searched and its first key of a name wins, a default loses its
// trailing blanks, and the file is read afresh on every call. A file saved
// as UTF-8 with a byte-order mark is read as the Windows reader reads it:
// converted to the engine's Shift-JIS.
#include "core/core.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/locks.h"
#include "platform/encoding.h"
#include "platform/files.h"

namespace orvik {
namespace {

constexpr const char kSettingsFile[] = "ORVIK.INI";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Finds the raw value of [section] key in the file text; false when missing.
bool FindValue(std::string_view text, const char* section, const char* key, std::string* value) {
  bool inSection = false;
  bool sectionSeen = false;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = Trim(text.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty()) continue;
    if (line.front() == '[') {
      size_t close = line.find(']');
      if (close == std::string_view::npos) continue;  // not a section header; not a key either
      if (sectionSeen) return false;                  // only the first section of a name counts
      std::string_view name = Trim(line.substr(1, close - 1));
      inSection = SjisEqualNoCase(name, section);
      sectionSeen = inSection;
      continue;
    }
    if (!inSection) continue;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    if (!SjisEqualNoCase(Trim(line.substr(0, eq)), key)) continue;
    std::string_view v = Trim(line.substr(eq + 1));
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
      v = v.substr(1, v.size() - 2);
    }
    *value = std::string(v);
    return true;
  }
  return false;
}

bool LookUp(const char* section, const char* key, std::string* value) {
  ScopedSection guard(Locks().settings);
  std::vector<std::uint8_t> bytes;
  // Found without regard to case, as on Windows ("orvik.ini" will do).
  std::string path = GamePath(SettingsFolder(), kSettingsFile);
  if (path.empty() || !ReadWholeFile(path, &bytes)) return false;
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (text.starts_with("\xEF\xBB\xBF")) {
    std::string converted = Utf8ToSjis(text.substr(3));
    return FindValue(converted, section, key, value);
  }
  return FindValue(text, section, key, value);
}

// atoi: blanks, an optional sign, decimal digits; saturates instead of overflowing.
std::int32_t AsciiToInt(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  std::int64_t v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    v = v * 10 + (s[i] - '0');
    if (v > 2147483648LL) v = 2147483648LL;
  }
  if (negative) v = -v;
  if (v > 2147483647LL) v = 2147483647LL;
  return static_cast<std::int32_t>(v);
}

}  // namespace

std::string SettingsFolder() { return CurrentDirectory(); }

int ReadSettingString(const char* section, const char* key, const char* def, char out[kSettingTextSize]) {
  std::string v = ReadSettingString(section, key, def);
  std::memcpy(out, v.data(), v.size());
  out[v.size()] = '\0';
  return 1;
}

std::string ReadSettingString(const char* section, const char* key, const char* def) {
  std::string v;
  if (!LookUp(section, key, &v)) {
    std::string_view d = def ? def : "";
    while (!d.empty() && d.back() == ' ') d.remove_suffix(1);
    v = std::string(d);
  }
  if (v.size() > kSettingTextSize - 1) {
    // Cut at 4095 bytes, but never between a lead byte and its trail byte.
    size_t cut = 0;
    for (size_t i = 0; i < kSettingTextSize - 1;) {
      size_t step = IsSjisLead(static_cast<unsigned char>(v[i])) ? 2 : 1;
      if (i + step > kSettingTextSize - 1) break;
      i += step;
      cut = i;
    }
    v.resize(cut);
  }
  return v;
}

int ReadSettingInt(const char* section, const char* key, int def) {
  std::string v;
  // An empty value counts as missing, as with the Windows reader.
  if (!LookUp(section, key, &v) || v.empty()) return def;
  return AsciiToInt(v);
}

int ReadSettingIntList(const char* section, const char* key, std::int32_t* out, int capacity) {
  std::string v = ReadSettingString(section, key, "");
  int count = 0;
  size_t start = 0;
  while (true) {
    size_t comma = v.find(',', start);
    std::string_view field = std::string_view(v).substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (field.size() > 255) field = field.substr(0, 255);
    if (count < capacity) out[count] = AsciiToInt(field);
    ++count;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return count < capacity ? count : capacity;
}

}  // namespace orvik
