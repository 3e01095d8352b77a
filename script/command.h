// The numbered commands as the script engine sees them: the context a handler
// gets, the table entry it sits in, and the engine services handlers use.
// The table itself and its handlers live above every subsystem (commands/);
// the level above installs it with SetCommandTable before scripts run.
//
// A handler that moves the thread (a jump, a call, a reload) sets ctx.pos;
// the interpreter stores it as the thread's readPos when the handler returns.
//
// Adding a command: write the handler in the cmd_<area>.cpp file of its area,
// declare it in commands/handlers.h, put its name in the command's line of
// kCommandTable (commands/command_table.cpp), and give it its argument shape
// in script/command_shapes.cpp. A handler reads its own arguments with the
// Arg* helpers, each argument ended by "," and the last by ")"; each helper
// is named after an argument kind of the shapes, and every read is held to
// the command's shape (see CommandShapeMismatches).
#pragma once

#include <cstdint>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "script/command_shapes.h"
#include "script/script.h"

namespace orvik {

struct ScriptThreadRecord;

// What the interpreter does after a command.
enum class CommandFlow {
  kPace,      // the usual: sleep 1 ms, check the stop conditions, next line
  kContinue,  // straight on to the next line (control flow)
  kEndThread, // end this thread now (a stop result, the engine stopping)
  kHalt,      // stop the script here: a NUL goes at the line, the thread idles
};

struct CommandContext {
  int thread;              // 0..4
  int number;              // the command number
  std::uint8_t* buffer;    // the thread's script buffer
  std::int32_t linePos;    // position of the command line's first byte
  std::int32_t pos;        // read position, just after the command number's "("
  bool openedParen = true; // the command number ended at "(" (not at "{" or ",")
  int lastDelimiter = 0;   // what ended the previous argument: 1 ",", 2 ")", -1 too long
  int argIndex = 0;        // arguments read so far
  const CommandShape* shape = nullptr;  // set by the dispatcher

  // The thread's saved record in the live state.
  ScriptThreadRecord& Record() const;

  // True when the previous argument ended the list (it met ")"), so that an
  // optional argument is absent.
  bool AtEnd() const { return lastDelimiter == 2 || lastDelimiter == -1; }

  // The next argument through IntOperand (kind int).
  std::int32_t ArgInt();
  // A plane number (kind plane).
  std::int32_t ArgPlane();
  // An optional int: the default of the command's shape when the list ended.
  std::int32_t ArgOptional();
  // The next argument through CharOperand (kind text); `isNull` tells "NULL"
  // (or an unknown register) apart from an empty text.
  std::string ArgText(bool* isNull = nullptr);
  // The name of the register the command writes, the value of a text operand
  // (kind named reg).
  std::string ArgNamedReg();
  // The field itself: the Int register element the command writes (kind Int reg).
  std::string ArgIntReg();
  // The field exactly as written (kind raw text).
  std::string ArgRawText();
  // The field of an argument that is a text or an int by what it names (kind auto).
  std::string ArgAuto();
  // A "centre" argument: "\" selects the command's computed default.
  struct Centre {
    bool useDefault;
    std::int32_t value;
    std::int32_t Or(std::int32_t def) const { return useDefault ? def : value; }
  };
  Centre ArgCentre();
  // Notes that the command read its condition (if, else-if, loop).
  void NoteCondition() { Note(ArgKind::kCondition); }
  // Whether `value` lies in the range the shape gives argument `index`.
  bool ArgInRange(int index, std::int32_t value) const;
  // Reads the arguments again from `argsAt` (a command that re-evaluates them).
  void Rewind(std::int32_t argsAt);
  // Skips an empty argument list "()" if one follows (commands without
  // arguments), or the rest of the list up to its ")" on this line.
  void SkipToEnd();

 private:
  // The next argument's raw text (up to "," or ")"); empty once the list ended.
  std::string ArgRaw();
  void Note(ArgKind kind);
};

using CommandHandler = CommandFlow (*)(CommandContext& ctx);

struct CommandEntry {
  int number;
  const char* name;        // nullptr: the number is not a command
  CommandHandler handler;  // never null in a row with a name (the table checks it as it is built)
};

// Installs the table of all numbers 0..192, in order (the commands library
// does, at start-up). Until one is installed no number is a command.
void SetCommandTable(const CommandEntry* table);
// The installed row of `number`, or null when the number is not a command
// (outside 0..192, a gap of the table, a row without a handler, or no table
// installed).
const CommandEntry* FindCommand(int number);

// Runs command `ctx.number` (the command number field has been read).
CommandFlow DispatchCommand(CommandContext& ctx);

// ---- Engine services for handlers --------------------------------------

inline constexpr int kLipTargets = 5;

// Working values of one interpreter thread that are not saved.
struct ThreadWork {
  std::int32_t voiceLength = -1;        // pending name line's voice, -1 none
  std::int32_t lipTargets[kLipTargets] = {};
  int lipTargetCount = 0;
  bool noWait = false;                  // a no-wait marker precedes the next message line
  int continueSteps = 0;                // lines run since the last pacing step
  int nestOverflow = 0;                 // plain blocks opened beyond depth 16
  bool positionReplaced = false;        // see NoteThreadPositionReplaced
  bool stoppedOnError = false;          // the script was cut at a failing line; not yet announced
};

ThreadWork& Work(int thread);
ScriptThreadRecord& ThreadRecord(int thread);

// A system screen replaced what `thread` runs (a loaded game, a quick load,
// a return to the previous choice or to the title): its record's readPos
// already names where it goes on. The line in progress is then abandoned
// rather than finished, so its end does not overwrite that position or add
// a history entry to the restored history.
void NoteThreadPositionReplaced(int thread);

// Wakes every script-side wait (and every click wait) so that it looks at its
// stop conditions again: called after a stop request, a thread's event reset
// or a resume.
void WakeScriptWaits();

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

// Copies Shift-JIS text into a fixed field of `size` bytes, NUL-terminated,
// never splitting a double-byte character.
void CopyTextField(char* dst, std::size_t size, std::string_view src);

// Loads `file` into the thread for jump and call: the buffer, the label table
// and the record's fileName. Returns 1 or 0 (reported).
int SwitchScriptFile(int thread, const char* file);

// The pseudo-random generator of the platform run-time library (state ×
// 214013 + 2531011, bits 16..30), one stream for the process.
int RuntimeRand();

// Places where a handler read an argument of another kind than its shape
// says, or more or fewer arguments ("command 19 argument 3: ..."), since the
// process started or the last clear. Kept for the tests that hold the
// handlers to the table; the player never sees them.
std::vector<std::string> CommandShapeMismatches();
void ClearCommandShapeMismatches();

}  // namespace orvik
