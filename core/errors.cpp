// The error routine, the system-error box and the trace logs.
#include <cstdarg>
#include <cstdio>
#include <atomic>
#include <mutex>
#include <vector>

#include "core/core.h"
#include "core/locks.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/main_thread.h"
#include "platform/system_error.h"

namespace orvik {
namespace {

std::mutex g_hookMutex;
MessageBoxHook g_boxHook;
ErrorObserver g_observer;
ErrorObserver g_sink;
std::atomic<ReportPlaceHook> g_placeHook{nullptr};

// Logs are written in text mode: every line feed becomes carriage return + line feed.
std::string TextMode(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 8);
  for (char c : s) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

std::string Stamp(const char* prefix) {
  LocalTime t = NowLocal();
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s%04d/%02d/%02d %02d:%02d:%02d.%03d\t", prefix, t.year, t.month, t.day, t.hour,
                t.minute, t.second, t.millisecond);
  return buf;
}

// False when the line could not be written (a full disk, a log that is a
// link out of the game folder).
bool AppendLog(const std::string& name, const std::string& line) {
  ScopedSection guard(Locks().log);
  std::string path = GamePath(SettingsFolder(), name);
  return !path.empty() && AppendToFile(path, TextMode(line));
}

void ShowBox(std::string_view captionSjis, std::string_view textSjis) {
  MessageBoxHook hook;
  {
    std::lock_guard lock(g_hookMutex);
    hook = g_boxHook;
  }
  if (hook) {
    hook(captionSjis, textSjis);
    return;
  }
  // Boxes are the main thread's: from any other thread the box is asked for
  // there and this thread waits until the player has closed it.
  std::function<void()> show = [&] { ShowMessageBox(captionSjis, textSjis, BoxButtons::kOk, BoxIcon::kNone, BoxAnswer::kOk); };
  if (RunOnMainThread(show)) return;
  // No main loop to show it (before start-up or during shutdown): never lose the text.
  std::fprintf(stderr, "[%s] %s\n", SjisToUtf8(captionSjis).c_str(), SjisToUtf8(textSjis).c_str());
}

}  // namespace

void SetErrorBoxHook(MessageBoxHook hook) {
  std::lock_guard lock(g_hookMutex);
  g_boxHook = std::move(hook);
}

void SetErrorObserver(ErrorObserver observer) {
  std::lock_guard lock(g_hookMutex);
  g_observer = std::move(observer);
}

void SetErrorSink(ErrorObserver sink) {
  std::lock_guard lock(g_hookMutex);
  g_sink = std::move(sink);
}

void SetReportPlaceHook(ReportPlaceHook hook) { g_placeHook.store(hook); }

namespace {
// The count of the thread's innermost HeldReports, or null.
thread_local int* t_heldReports = nullptr;
}  // namespace

HeldReports::HeldReports() : outer_(t_heldReports) { t_heldReports = &count_; }
HeldReports::~HeldReports() { t_heldReports = outer_; }
int HeldReports::Count() const { return count_; }

void ReportError(std::string_view report) {
  if (t_heldReports != nullptr) {
    ++*t_heldReports;
    return;
  }
  std::string text(report);
  if (const ReportPlaceHook place = g_placeHook.load(); place != nullptr) {
    const std::string where = place();
    if (!where.empty()) text = where + ": " + text;
  }
  const std::string_view sjisText = text;
  {
    ErrorObserver observer, sink;
    {
      std::lock_guard lock(g_hookMutex);
      observer = g_observer;
      sink = g_sink;
    }
    if (sink) {
      sink(sjisText);
      return;
    }
    if (observer) observer(sjisText);
  }
  static const std::string caption = Utf8ToSjis("エラー");
  if (ReadSettingInt("SystemState", "ErrorLog", 0) == 1) {
    AppendLog("ErrorLog.txt", Stamp("ErrorLog ") + text + "\n");
    // The log is for later; whoever runs the game from a terminal sees it now.
    std::fprintf(stderr, "[%s] %s\n", SjisToUtf8(caption).c_str(), SjisToUtf8(sjisText).c_str());
    std::fflush(stderr);
    return;
  }
  ShowBox(caption, sjisText);
}

std::string FormatSjisV(const char* utf8Format, va_list args) {
  const std::string format = Utf8ToSjis(utf8Format);
  va_list copy;
  va_copy(copy, args);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  const int n = std::vsnprintf(nullptr, 0, format.c_str(), copy);
  va_end(copy);
  std::string text(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
  std::vsnprintf(text.data(), text.size() + 1, format.c_str(), args);
#pragma GCC diagnostic pop
  return text;
}

void ReportErrorF(const char* utf8Format, ...) {
  va_list args;
  va_start(args, utf8Format);
  const std::string text = FormatSjisV(utf8Format, args);
  va_end(args);
  ReportError(text);
}

void ShowSystemError(const char* caption) {
  std::string text = Utf8ToSjis(LastSystemErrorText());  // first, before anything else touches errno
  ShowBox(caption, text);
}

void WriteTrace(int thread, std::string_view sjisText) {
  std::string line = Stamp("") + std::string(sjisText);
  char name[32];
  std::snprintf(name, sizeof name, "ThreadNo%d.txt", thread);
  AppendLog(name, line);
  AppendLog("ThreadALL.txt", line);
}

}  // namespace orvik
