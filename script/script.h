// The script engine: scenario files, the interpreter threads and the engine's
// life cycle.
//
// Five script threads (0 to 4) each run one script file from their own
// 500,000-byte buffer. Thread 0 runs the main scenario from start-up to
// shutdown; threads 1 to 4 are started and stopped by script commands. The
// saved part of each thread (read position, stacks, file name) lives in
// LiveState().threads; the buffers, label tables, events and OS threads live
// here and are rebuilt after a load.
//
// Other subsystems join the interpreter through the hooks at the end of this
// header (the text line, the voice of a name line, the reset steps) and
// through the command table in script/command.h.
#pragma once

#include <cstdint>

namespace orvik {

struct StateImage;

inline constexpr int kScriptBufferSize = 500000;  // descrambled body of one file
inline constexpr int kLabelTableBytes = 3600;     // file head: 100 labels of 36 bytes
inline constexpr int kLabelEntries = 100;
inline constexpr int kLabelNameSize = 32;         // 31 characters and the NUL
inline constexpr int kScriptFieldSize = 4096;     // one field read by ReadField, NUL included
inline constexpr int kScriptFileNameSize = 64;    // the thread record's file-name field
inline constexpr int kHistoryFileNameSize = 20;   // file names in the history: 19 characters
inline constexpr int kCommandNumbers = 193;       // command numbers 0..192
inline constexpr char kPrimaryScript[] = "IniScriptPri.dat";

// --- Files and labels --------------------------------------------------------

// Loads `fileName` into `buffer` (kScriptBufferSize bytes) and the label table
// of `thread`: the loose file "Script\<name>" below the current directory
// first, then the member of the script archive. Returns 1, or 0 after the
// error routine reported the missing file (the buffer is then unchanged).
// Names that would leave the Script folder are refused the same way.
int LoadScriptFile(const char* fileName, std::uint8_t* buffer, int thread);

// The body alone into `buffer` (kScriptBufferSize bytes), leaving every
// thread's label table as it is (the history screen's own buffer). 0, with
// nothing reported and the buffer unchanged, when the file cannot be had.
int LoadScriptBody(const char* fileName, std::uint8_t* buffer);

// Looks `label` up (exact, case-sensitive) in the label table of `thread`.
// Returns 1 and the body position, or reports the missing scenario number and
// returns 0.
int FindScenarioLabel(const char* label, std::int32_t* position, int thread);

// The script buffer of a thread (kScriptBufferSize bytes plus a NUL guard
// that is never overwritten), valid for the whole process.
std::uint8_t* ScriptBuffer(int thread);

// --- Engine life cycle -------------------------------------------------------

// Start-up: reads the limits and debug settings, opens the script archive
// "<scriptFolder><scriptClass>.idx/.pak" when both are given, resets the
// engine, loads "IniScriptPri.dat" into thread 0 and starts it. Returns 1, or
// 0 when the archive cannot be read (reported). `mainWindow` is opaque and may
// be null; the display posts its own requests.
int StartScriptEngine(void* mainWindow, const char* scriptFolder, const char* scriptClass);
// Opens that archive ahead on any thread, for StartScriptEngine to take
// (PrefetchPack).
void PrefetchScriptArchive(const char* scriptFolder, const char* scriptClass);

// Back to the initial state: ends threads 4..1, clears the local registers,
// the history, the current message and every thread record, and runs the reset
// steps other subsystems installed. Never ends thread 0.
int ResetScriptEngine();

// Shutdown: sets the stop flag, ends every thread (reporting a thread that
// does not end within 5000 ms), closes the script archive. Safe to call when
// the engine never started or has already stopped.
void StopScriptEngine(void* mainWindow);

// True once StopScriptEngine has begun; every wait step of a script thread
// checks it.
bool ScriptEngineStopping();

// Whether debug mode 1 (the trace lines) is on; read at engine start.
bool ScriptTraceEnabled();

// The interpreter procedure of thread `thread`; returns when the thread ends.
// Started by the engine, never called directly by other subsystems.
void ScriptThreadMain(int thread);

// Starts `fileName` on thread 1..4 exactly as command 80 does (thread 0 only
// from the engine itself). Reports a thread that is alive and leaves it alone.
void StartScriptThread(int thread, const char* fileName);

// Ends thread 1..4 as command 81 does.
void StopScriptThread(int thread);

// True while the thread's event is signalled (the thread is alive).
bool ScriptThreadAlive(int thread);

// --- Restoring a saved game ----------------------------------------------------

// First step of a restore: ends threads 4, 3, 2 and 1 (each waited for up to
// 10 s, with 10 ms after each) so that none runs while the live state is
// replaced. The calling thread is never ended.
void EndScriptThreadsForRestore();
// Last step of a restore, once the live state holds the saved game: every
// active thread gets its script file loaded again and its read position set
// to its save point; threads 1 to 4 then start again from the beginning of
// their scripts, with cleared stacks. Thread 0 is not started (it is the
// thread that runs the load); when it is the calling thread, the line it is
// running does not go on but it resumes at the restored position. A script
// that cannot be loaded again (reported) leaves its thread idle.
void RestartScriptThreadsAfterRestore();

// The records of threads 1 to 4 as the last RestartScriptThreadsAfterRestore
// left them, before they ran, into `to` (the running flags are left alone).
// Once they run, their live records are theirs to change at every line.
// The caller holds the script-state lock.
void CopyRestartedThreadRecords(StateImage& to);

// Waits up to timeoutMs for the OS thread of `thread` to return. True when it
// has ended (or never existed). For shutdown, headless runs and tests.
bool WaitScriptThreadEnd(int thread, int timeoutMs);

// Sleeps ms milliseconds; returns false as soon as the engine stops or, for
// threads 1..4, the thread is asked to end (the sleep wakes at once on either;
// it does not poll). ms 0 only looks at the stop conditions.
bool ScriptSleep(int thread, std::uint32_t ms);

// --- Field reader -------------------------------------------------------------

// Reads one field from `buffer` (of `size` bytes) at *position into out
// (kScriptFieldSize bytes, NUL-terminated) up to one of `delimiters` (1 to 256
// characters; the NUL byte is never one). Shift-JIS pairs are copied whole;
// unless '"' is a delimiter, quoted parts are copied with their quotes and
// hide delimiters. Returns the 1-based index of the delimiter met (the
// position is left after it), or -1 when 4095 characters or the end of the
// buffer came first (the position is left after what was copied).
int ReadField(const std::uint8_t* buffer, std::int32_t size, std::int32_t* position, char* out,
              const char* delimiters);

// --- Exclusive access to the shared game state ---------------------------------

// Waits at most 3000 ms for the system semaphore. False on a time-out; the
// caller goes on and its LeaveSystemLock then changes nothing.
bool EnterSystemLock();
void LeaveSystemLock();

// --- Message history -----------------------------------------------------------

// Appends {position, fileName} under the script-state lock; at 500 entries the
// oldest is dropped.
void AppendHistory(std::int32_t position, const char* fileName);

// --- Hooks for the subsystems that join the interpreter ------------------------

// One message line handed to the text subsystem.
struct TextLineRequest {
  int thread;
  std::int32_t lineNumber;
  const char* text;            // Shift-JIS, without its quotes
  const char* speaker;         // speaker of the name line just before, empty for narration
  std::int32_t voiceLength;    // ms of the pending voice, 0 without one, -1 without a name line
  const std::int32_t* lipTargets;
  int lipTargetCount;
  bool noWait;                 // a no-wait marker precedes the line
  bool alreadyRead;            // the line's read flag before it was shown
};

enum class TextLineResult {
  kShown,         // shown and clicked (or not waited for): mark read, append to history
  kSystemAction,  // the wait ended through a system screen: mark read, no history entry
  kStop,          // the program is ending: end the thread
};

struct ScriptHooks {
  // Draws the name and the text and waits for the player (text subsystem).
  // Without it a line is taken as shown at once, so scenarios run headless.
  TextLineResult (*showTextLine)(const TextLineRequest& line) = nullptr;
  // Plays the voice of a name line on channel 6 and arms lip-sync for the
  // targets (sound subsystem). Returns the voice length in ms, or -1 when the
  // voice is not played (skip), which drops the targets. Without it, no voice.
  std::int32_t (*playNameVoice)(int thread, const char* voice, const std::int32_t* targets, int count) = nullptr;
  // Further steps of ResetScriptEngine owned by other subsystems (lip-sync,
  // movies, sound channels, layers and planes, the window and its input
  // method), run after threads 1..4 have ended.
  void (*resetSubsystems)() = nullptr;
  // Further steps of StartScriptEngine (movie start-up, display mode, the
  // cursor), run after the primary script is loaded and before thread 0 starts.
  void (*engineStarting)() = nullptr;
  // A script thread starts / ends (thread 0: movie start-up and shutdown,
  // flushing pending drawing).
  void (*threadStarted)(int thread) = nullptr;
  void (*threadEnding)(int thread) = nullptr;
  // A thread's script stopped on an error: the failing line was cut off (or
  // the primary script could not be read) and the thread waits with nothing
  // to run. Called once per stop, on that thread.
  void (*scriptStopped)(int thread) = nullptr;
};

// Installs the hooks; call before StartScriptEngine. Fields left null keep
// the built-in behaviour described above. A subsystem that fills one field
// takes the current set with GetScriptHooks, sets its field and installs the
// set again, so that the others' fields stay.
void SetScriptHooks(const ScriptHooks& hooks);
ScriptHooks GetScriptHooks();

}  // namespace orvik
