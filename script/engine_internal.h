// Shared internals of the script engine: per-thread working values, the
// trace routine, block skipping and the thread controls. Private to script/.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "script/script.h"

namespace orvik {

struct ScriptThreadRecord;

inline constexpr int kLipTargets = 5;
// Lines that only change interpreter state run back to back; after this many
// in a row the thread takes a pacing step anyway, so that an empty loop still
// sleeps and sees the stop flag.
inline constexpr int kContinueStepsBeforePacing = 1000;

// Working values of one interpreter thread that are not saved.
struct ThreadWork {
  std::int32_t voiceLength = -1;        // pending name line's voice, -1 none
  std::int32_t lipTargets[kLipTargets] = {};
  int lipTargetCount = 0;
  bool noWait = false;                  // a no-wait marker precedes the next message line
  int continueSteps = 0;                // lines run since the last pacing step
  int nestOverflow = 0;                 // plain blocks opened beyond depth 16
};

ThreadWork& Work(int thread);
ScriptThreadRecord& ThreadRecord(int thread);

// The script-thread number of the calling OS thread, or -1.
int CurrentScriptThread();

// Label table of a thread (kLabelTableBytes bytes).
std::uint8_t* LabelTable(int thread);

// True when the thread should stop at a pacing step: the engine is stopping,
// or (threads 1..4) its event has been reset.
bool ThreadShouldEnd(int thread);

// Waits of script threads sleep until their time is up or they are woken;
// they look at their conditions again at least this often anyway, for what
// wakes nobody: the host's engine stop request, script text another party
// put in an idle thread's buffer, a paused thread resumed by a loaded game.
inline constexpr std::uint32_t kWaitRecheckMs = 25;

// Wakes every script-side wait (and every click wait) so that it looks at its
// stop conditions again: called after a stop request, a thread's event reset
// or a resume.
void WakeScriptWaits();
// The wake generation, to be read before a waiter looks at its condition.
std::uint64_t ScriptWakeGeneration();
// Sleeps until a wake after `seen`, ms passes, or kWaitRecheckMs passes,
// whichever is first. False when the thread should end.
bool ScriptWaitForWake(int thread, std::uint64_t seen, std::uint32_t ms);

// Debug-mode-1 trace. `utf8Format` is UTF-8 in the source; Shift-JIS
// arguments are put in as they are. Does nothing when tracing is off.
void TraceF(int thread, const char* utf8Format, ...) __attribute__((format(printf, 2, 3)));
// The tab run that starts an indented trace line: depth + 1 tabs.
std::string TraceIndent(int depth);

// The script's lead-byte rule: 0x81..0xA0 and 0xE0..0xFC pair with the next byte.
inline bool IsScriptLead(unsigned char c) { return (c >= 0x81 && c <= 0xA0) || (c >= 0xE0 && c <= 0xFC); }

enum class SkipKind { kIf, kLoop };
// Skips a block from *pos: counts braces (starting at `count`), stops after the
// ";" that follows the brace bringing the count below 1. Reports and stops at
// the end of the text, or (loops) when the count goes below 0.
void SkipBlock(const std::uint8_t* buffer, std::int32_t* pos, int count, SkipKind kind);

// Moves *pos to just after the next line end (CR or LF) or to the NUL that ends the text.
void SkipRestOfLine(const std::uint8_t* buffer, std::int32_t* pos);

// The rest of the line from pos (without its line end), for messages.
std::string RestOfLine(const std::uint8_t* buffer, std::int32_t pos);

// Copies Shift-JIS text into a fixed field of `size` bytes, NUL-terminated,
// never splitting a double-byte character.
void CopyTextField(char* dst, std::size_t size, std::string_view src);

// Loads `file` into the thread for jump and call: the buffer, the label table
// and the record's fileName. Returns 1 or 0 (reported).
int SwitchScriptFile(int thread, const char* file);

// Appends to the history with the thread's current file name.
void AppendHistoryForThread(int thread, std::int32_t position);

// The pseudo-random generator of the platform run-time library (state ×
// 214013 + 2531011, bits 16..30), one stream for the process.
int RuntimeRand();

// The script archive (memory variant), opened at engine start and closed at
// engine stop. True when its data file is open.
bool OpenScriptArchive(const std::string& indexPath, const std::string& dataPath);
void CloseScriptArchive();

// The installed hooks of the other subsystems.
const ScriptHooks& Hooks();

// A thread's event: set when its interpreter starts; thread 0 resets its own
// when it ends.
void SignalThreadStarted(int thread);
void SignalThreadEnded(int thread);

// Runs lines of `thread` on the calling OS thread, without the pacing sleep,
// until the script ends, reaches a NUL, or `maxLines` lines have run. Returns
// the number of lines run. For benchmarks and fuzzing of the interpreter.
int RunScriptLines(int thread, int maxLines);

// Restricts which commands run, for tools that walk scripts without the rest
// of the engine (the interpreter fuzz target): a number the filter refuses is
// reported and skipped like a command that is not built. Null: no filter.
using CommandFilter = bool (*)(int number);
void SetCommandFilter(CommandFilter filter);

// Resets the event of a thread and waits for its OS thread (commands 81 and
// the engine reset).
void EndScriptThread(int thread, int timeoutMs);

}  // namespace orvik
