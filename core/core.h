// The ground floor of the engine: settings readers over ORVIK.INI, the error
// routine, the system error box and the trace logs; and the running engine's
// shared services:
// the data folders, the system thread's run flag, the private window
// messages, the quit request and work handed to the main thread. Every
// subsystem reports serious problems through ReportError and reads its
// configuration through the readers here (keys in core/setting_keys.h).
//
// All text is Shift-JIS (code page 932), as in the game's files. Messages
// written in the sources are UTF-8 and go through ReportErrorF, which turns the
// format into Shift-JIS before the Shift-JIS arguments are put in.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/window.h"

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

// The error routine: with ErrorLog = 1 a time-stamped line in "ErrorLog.txt"
// and a copy on standard error, otherwise a system-modal box captioned "エラー"
// (headless, the box's text goes to standard error). A report made while a
// scenario line runs begins with the file and line (SetReportPlaceHook).
// Never ends the process.
void ReportError(std::string_view sjisText);
// printf-style: `utf8Format` is converted to Shift-JIS, arguments are used as given.
void ReportErrorF(const char* utf8Format, ...) __attribute__((format(printf, 1, 2)));
// While one lives, reports made on this thread are not shown but counted:
// work done ahead on a helper (start-up reads) is thrown away when it would
// have reported, and done again where its reports belong.
class HeldReports {
 public:
  HeldReports();
  ~HeldReports();
  HeldReports(const HeldReports&) = delete;
  HeldReports& operator=(const HeldReports&) = delete;
  int Count() const;
 private:
  int* outer_;
  int count_ = 0;
};
// The Shift-JIS text such a format and its arguments make (for the engine's
// other printf-style reports and traces).
std::string FormatSjisV(const char* utf8Format, va_list args);

// Shows the operating system's text for the calling thread's last error,
// captioned `caption`.
void ShowSystemError(const char* caption);

// Appends a time-stamped trace line to "ThreadNo%d.txt" and "ThreadALL.txt".
// `sjisText` carries its own line end.
void WriteTrace(int thread, std::string_view sjisText);

// Replaces the message box behind the error routine and the system-error box
// (tests). Without a hook the box is shown by the main thread (headless: the
// text goes to standard error).
using MessageBoxHook = std::function<void(std::string_view captionSjis, std::string_view textSjis)>;
void SetErrorBoxHook(MessageBoxHook hook);

// Every reported error is also handed to the observer, if any. Tests and the
// automated player use it to see what the engine reported.
using ErrorObserver = std::function<void(std::string_view sjisText)>;
void SetErrorObserver(ErrorObserver observer);
// Where the calling thread is in the scenario ("IniScriptPri.dat:12"), or an
// empty text; the script engine installs it so that every report made while
// a scenario line runs begins with the script file and line.
using ReportPlaceHook = std::string (*)();
void SetReportPlaceHook(ReportPlaceHook hook);

// For the tools: every report goes to the sink and nowhere else (no box, no
// log file, nothing on standard error). Null restores the error routine.
void SetErrorSink(ErrorObserver sink);

// ---- The running engine ------------------------------------------------

// The data folders worked out at start-up, each a Linux path ending in "/".
// Empty before the folder step has run.
struct DataFolders {
  std::string install;  // also the current directory once start-up has settled it
  std::string wave;     // sound start-up opens the wave archive here
  std::string cg;       // display start-up opens the CG archive here
  std::string script;   // script engine start-up opens the script archive here
};
const DataFolders& EngineFolders();
// Set by the start-up sequence once the folders are settled.
void SetEngineFolders(const DataFolders& folders);

// The system thread's run flag. Start-up sets it before starting the thread;
// the thread loops while SystemThreadMayRun() and, as its very last act,
// calls SystemThreadLeft(). Shutdown waits for that before stopping anything.
bool SystemThreadMayRun();
void SystemThreadLeft();
// The start-up and shutdown sequence's side of the handshake.
void SetRunFlag(bool run);
bool RunFlagAcknowledged();

// Posts private message 1024..1039 to the main window, from any thread.
// False when the number is out of range or no main loop is running.
bool PostMainThreadMessage(std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam);
// Posts the quit message: the main loop ends and shutdown begins. Any thread.
bool RequestQuit();
// Runs `work` on the main thread and waits for it (at once when called there).
// False, not run, when no main loop will answer (before start-up opened it,
// or once shutdown has begun). Implemented by platform/main_thread.h.
bool RunOnMainThread(const std::function<void()>& work);
// True when running without a display (--headless or the dummy video driver).
bool IsHeadless();

// The main window's procedure: every window event not consumed by a modeless
// dialog is handed to it on the main thread. The display installs its own;
// until then a close request destroys the window and posts the quit message.
using WindowProcedure = std::function<void(const Event& event)>;
void SetWindowProcedure(WindowProcedure procedure);
// The configuration window's pages see every event first; returning true
// consumes it (it never reaches the window procedure).
using DialogFilter = std::function<bool(const Event& event)>;
void SetModelessDialogFilter(DialogFilter filter);

// ---- Shift-JIS ------------------------------------------------------------

// A lead byte is 0x81..0xA0 or 0xE0..0xFC (the engine's rule: 0xA0 counts as
// a lead byte, as in the game's text routines) and always travels with the
// byte after it.
inline bool IsSjisLead(unsigned char c) { return (c >= 0x81 && c <= 0xA0) || (c >= 0xE0 && c <= 0xFC); }

// System lower-casing of CP932 text: ASCII letters only, trail bytes untouched.
std::string SjisLower(std::string_view s);
// Case-insensitive comparison in the same sense; true when equal.
bool SjisEqualNoCase(std::string_view a, std::string_view b);

}  // namespace orvik
