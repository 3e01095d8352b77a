// The host: settings readers over ORVIK.INI, the error routine, the system
// error box and the trace logs. Every subsystem reports serious problems
// through ReportError and reads its configuration through the readers here.
//
// All text is Shift-JIS (code page 932), as in the game's files. Messages
// written in the sources are UTF-8 and go through ReportErrorF, which turns the
// format into Shift-JIS before the Shift-JIS arguments are put in.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace orvik {

inline constexpr int kSettingTextSize = 4096;  // settings values and script fields

// Copies the value of [section] key into out (at most 4095 bytes), or `def`
// when the file, the section or the key is missing. Returns 1.
int ReadSettingString(const char* section, const char* key, const char* def, char out[kSettingTextSize]);
std::string ReadSettingString(const char* section, const char* key, const char* def);
// The value as by the profile-integer rules (leading digits), or `def` when missing.
int ReadSettingInt(const char* section, const char* key, int def);
// Splits the value at commas into out[0..]; each field as by atoi, at most 255
// characters of it read. A missing or empty value writes one element, 0.
// At most `capacity` elements are written. Returns the number of fields.
int ReadSettingIntList(const char* section, const char* key, std::int32_t* out, int capacity);

// Folder holding ORVIK.INI and the log files: the current directory at the
// moment of each call.
std::string SettingsFolder();

// The error routine: with ErrorLog = 1 a time-stamped line in "ErrorLog.txt",
// otherwise a system-modal box captioned "エラー". Never ends the process.
void ReportError(std::string_view sjisText);
// printf-style: `utf8Format` is converted to Shift-JIS, arguments are used as given.
void ReportErrorF(const char* utf8Format, ...) __attribute__((format(printf, 1, 2)));

// Shows the operating system's text for the calling thread's last error,
// captioned `caption`.
void ShowSystemError(const char* caption);

// Appends a time-stamped trace line to "ThreadNo%d.txt" and "ThreadALL.txt".
// `sjisText` carries its own line end.
void WriteTrace(int thread, std::string_view sjisText);

// The message box behind the error routine, installed by the display layer
// once it exists. Until then (and headless) the text goes to standard error.
using MessageBoxHook = std::function<void(std::string_view captionSjis, std::string_view textSjis)>;
void SetErrorBoxHook(MessageBoxHook hook);

// Every reported error is also handed to the observer, if any. Tests and the
// automated player use it to see what the engine reported.
using ErrorObserver = std::function<void(std::string_view sjisText)>;
void SetErrorObserver(ErrorObserver observer);

// Shift-JIS helpers. A lead byte is 0x81..0x9F or 0xE0..0xFC and always
// travels with the byte after it.
inline bool IsSjisLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
// System lower-casing of CP932 text: ASCII letters only, trail bytes untouched.
std::string SjisLower(std::string_view s);
// Case-insensitive comparison in the same sense; true when equal.
bool SjisEqualNoCase(std::string_view a, std::string_view b);

}  // namespace orvik
