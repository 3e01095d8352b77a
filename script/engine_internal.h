// Shared internals of the script engine: per-thread working values, the
// trace routine, block skipping and the thread controls. Private to script/
// (and its tests); what command handlers need is in script/command.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "script/command.h"
#include "script/script.h"

namespace orvik {

struct ScriptThreadRecord;

// Lines that only change interpreter state run back to back; after this many
// in a row the thread takes a pacing step anyway, so that an empty loop still
// sleeps and sees the stop flag.
inline constexpr int kContinueStepsBeforePacing = 1000;


// The script-thread number of the calling OS thread, or -1.
int CurrentScriptThread();

// True (once) when a restore replaced the thread's state while it ran a
// line: the line's end position is then not stored over the restored one.
bool TakeRestoredDuringLine(int thread);

// Label table of a thread (kLabelTableBytes bytes).
std::uint8_t* LabelTable(int thread);

// The line (from 1) of position `pos` in the file loaded into the thread's
// buffer. A compiled script keeps every line of its source, so this is the
// source's line number too.
int ScriptLineOf(int thread, std::int32_t pos);

// The scenario line a thread is running, for the reports made meanwhile
// (the error routine's place hook). Set by the interpreter at every line.
void NoteScenarioLine(int thread, const char* fileName, std::int32_t linePos);
// "FILE:LINE" of the calling script thread's current line, or empty.
std::string CurrentScenarioPlace();

// True when the thread should stop at a pacing step: the engine is stopping,
// or (threads 1..4) its event has been reset.
bool ThreadShouldEnd(int thread);

// Waits of script threads sleep until their time is up or they are woken;
// they look at their conditions again at least this often anyway, for what
// wakes nobody: the host's engine stop request, script text another party
// put in an idle thread's buffer, a paused thread resumed by a loaded game.
inline constexpr std::uint32_t kWaitRecheckMs = 25;

// The wake generation, to be read before a waiter looks at its condition.
std::uint64_t ScriptWakeGeneration();
// Sleeps until a wake after `seen`, ms passes, or kWaitRecheckMs passes,
// whichever is first. False when the thread should end.
bool ScriptWaitForWake(int thread, std::uint64_t seen, std::uint32_t ms);


// Moves *pos to just after the next line end (CR or LF) or to the NUL that ends the text.
void SkipRestOfLine(const std::uint8_t* buffer, std::int32_t* pos);

// The rest of the line from pos (without its line end), for messages.
std::string RestOfLine(const std::uint8_t* buffer, std::int32_t pos);


// Appends to the history with the thread's current file name.
void AppendHistoryForThread(int thread, std::int32_t position);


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
