// orvik-tool: the scenario writer's tools in one binary. Each subcommand is a
// row in the command table (main.cpp); a new one (lint) adds a row
// and a handler, nothing else.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive.h"

namespace orvik::tool {

struct Finding;  // tools/lint.h

// What a handler gets: its options (given before the positional arguments)
// and the positional arguments.
struct Invocation {
  std::string program;   // "pack create", for messages
  std::map<std::string, std::string> options;
  std::vector<std::string> args;

  bool Has(const std::string& option) const { return options.count(option) != 0; }
  const std::string& Option(const std::string& option) const { return options.at(option); }
};

struct Command {
  const char* group;     // "pack"
  const char* verb;      // "create"; empty for a single-word command
  const char* usage;     // options and arguments, for the help text
  const char* summary;   // one line
  std::vector<std::string> options;  // accepted options, each taking a value
  int minArgs;
  int maxArgs;           // -1: any number
  int (*run)(const Invocation&);
  std::vector<std::string> flags = {};  // accepted options that take no value
};

// The keys with the build settings replaced by any key options given.
// Returns false after printing the reason when an option is malformed.
bool ResolveKeys(const Invocation& inv, ArchiveKeys* keys);
// Parses a decimal or 0x-prefixed number within [low, high]; false when not.
bool ParseNumber(const std::string& text, std::int64_t low, std::int64_t high, std::int64_t* out);

// The --encoding option: true for UTF-8 (the default), false for cp932.
// False after printing the reason when the value is unknown.
bool ParseEncoding(const Invocation& inv, bool* utf8);

// The tools' sink for the engine's reports (host/host.h SetErrorSink): one
// line "orvik-tool: <report>" on standard error.
void PrintEngineReport(std::string_view sjisText);

// Prints "orvik-tool: <message>" to standard error and returns 1.
int Fail(const std::string& message);
void Warn(const std::string& message);

int PackCreate(const Invocation& inv);
int PackList(const Invocation& inv);
int PackExtract(const Invocation& inv);
int ScriptCompile(const Invocation& inv);
int ScriptDecompile(const Invocation& inv);
int GrEncode(const Invocation& inv);
int GrDecode(const Invocation& inv);
int SaveDump(const Invocation& inv);
int Lint(const Invocation& inv);
int DocCommands(const Invocation& inv);
int DocSettings(const Invocation& inv);

// Scenario text to a script file image (label table + scrambled body), after
// the checks one file can answer alone. Findings go to *findings (errors and
// warnings, each at its line); false when there is an error.
bool CompileScript(const std::string& sourceSjisOrUtf8, bool sourceIsUtf8, const std::string& shownName,
                   const ArchiveKeys& keys, std::vector<std::uint8_t>* file, std::vector<ScriptLabel>* labels,
                   std::vector<Finding>* findings);

}  // namespace orvik::tool
