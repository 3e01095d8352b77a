// The numbered commands: the context a handler gets and the table entry it
// sits in. Private to script/ (every cmd_*.cpp file includes it).
//
// A handler that moves the thread (a jump, a call, a reload) sets ctx.pos;
// the interpreter stores it as the thread's readPos when the handler returns.
//
// Adding a command: write the handler in the cmd_<area>.cpp file of its area,
// declare it in script/commands.h, and put its name in the command's line of
// kCommandTable (script/command_table.cpp). A handler reads its own arguments
// with the Arg* helpers, each argument ended by "," and the last by ")".
#pragma once

#include <cstdint>
#include <string>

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

  // The thread's saved record in the live state.
  ScriptThreadRecord& Record() const;

  // True when the previous argument ended the list (it met ")"), so that an
  // optional argument is absent.
  bool AtEnd() const { return lastDelimiter == 2 || lastDelimiter == -1; }

  // The next argument's raw text (up to "," or ")"); empty once the list ended.
  std::string ArgRaw();
  // The next argument through IntOperand.
  std::int32_t ArgInt();
  // An optional int: `def` when the list already ended.
  std::int32_t ArgIntOr(std::int32_t def);
  // The next argument through CharOperand; `isNull` tells "NULL" (or an
  // unknown register) apart from an empty text.
  std::string ArgText(bool* isNull = nullptr);
  // Skips an empty argument list "()" if one follows (commands without
  // arguments), or the rest of the list up to its ")" on this line.
  void SkipToEnd();
};

using CommandHandler = CommandFlow (*)(CommandContext& ctx);

struct CommandEntry {
  int number;
  const char* name;        // nullptr: the number is not a command
  CommandHandler handler;  // nullptr: a command whose subsystem is not built yet
};

// All numbers 0..192, in order (checked at compile time).
extern const CommandEntry kCommandTable[kCommandNumbers];

// Runs command `ctx.number` (the command number field has been read).
CommandFlow DispatchCommand(CommandContext& ctx);

}  // namespace orvik
