// orvik-tool entry: the command table, option parsing and the shared key options.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/core.h"
#include "orvik_build_settings.h"
#include "platform/encoding.h"
#include "tools/tool.h"

namespace orvik::tool {
namespace {

// Turns a command line into one call of a command function and supplies the helpers that commands
// share for messages, numbers and keys. main installs the error sink and hands over to Run, which
// finds a row of this table by group and verb. Run then checks the options against that row,
// gathers them with the arguments in an Invocation and returns what the row's function returns.
// The same rows feed the help text and the usage lines, so a new command needs only a row here.
// Bad syntax found by Run exits with 2, while Fail yields 1.
const std::vector<Command>& Commands() {
  static const std::vector<Command> commands = {
      {"pack", "create", "[--archive-key K] [--seed S] BASE FILE...",
       "write BASE.idx and BASE.pak holding the files (member name = file name)", {"archive-key", "seed"}, 1, -1,
       PackCreate},
      {"pack", "list", "[--archive-key K] BASE", "print name, position and size of every member", {"archive-key"}, 1, 1,
       PackList},
      {"pack", "extract", "[--archive-key K] BASE NAME OUT", "copy one member to the file OUT", {"archive-key"}, 3, 3,
       PackExtract},
      {"script", "compile", "[--asset-key K] [--encoding utf-8|cp932] SRC OUT",
       "check a scenario text as lint checks one file, then turn it into a script file (label table + scrambled "
       "body)",
       {"asset-key", "encoding"}, 2, 2,
       ScriptCompile},
      {"script", "decompile", "[--asset-key K] [--encoding utf-8|cp932] IN OUT",
       "write a script file's text to OUT and list its labels", {"asset-key", "encoding"}, 2, 2, ScriptDecompile},
      {"gr", "encode", "[--asset-key K] [--seed-mask M] [--seed S] IN.bmp OUT.gr",
       "compress and scramble a bitmap into a .gr image", {"asset-key", "seed-mask", "seed"}, 2, 2, GrEncode},
      {"gr", "decode", "[--asset-key K] [--seed-mask M] IN.gr OUT.bmp", "decode a .gr image back to its bitmap",
       {"asset-key", "seed-mask"}, 2, 2, GrDecode},
      {"save", "dump", "[--archive-key K] [--kind global|slot|scene] FILE",
       "print as JSON what a save file holds (kind, lengths, the fields of its records)", {"archive-key", "kind"}, 1, 1,
       SaveDump},
      {"lint", "", "[--json] [--encoding utf-8|cp932] [--archive-key K] [--asset-key K] [GAME_DIR] [SOURCE...]",
       "check a game's scenarios (or scenario sources, or both) without running them; exit 1 on an error",
       {"encoding", "archive-key", "asset-key"}, 1, -1, Lint, {"json"}},
      {"doc", "commands", "", "print the command reference (docs/commands.md)", {}, 0, 0, DocCommands},
      {"doc", "settings", "", "print the ORVIK.INI reference (docs/settings.md)", {}, 0, 0, DocSettings},
  };
  return commands;
}

// An empty verb adds nothing, so the single-word command comes out as "lint", without a trailing
// space.
std::string Name(const Command& c) {
  std::string name = c.group;
  if (*c.verb) name.append(" ").append(c.verb);
  return name;
}

void PrintHelp(std::FILE* to) {
  std::fprintf(to, "orvik-tool %s: the scenario writer's tools\n\nusage:\n", build::kVersion);
  for (const auto& c : Commands()) {
    std::fprintf(to, "  orvik-tool %s %s\n      %s\n", Name(c).c_str(), c.usage, c.summary);
  }
  std::fprintf(to,
               "\nOptions come before the positional arguments. Without key options the keys\n"
               "of this build apply (archive key, asset key and seed mask of the build settings).\n");
}

int Run(int argc, char** argv) {
  // argc is tested first because argv[1] may not be read when no argument was given. That case
  // prints the same help, but to standard error and with status 2.
  if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "help")) {
    PrintHelp(argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  if (!std::strcmp(argv[1], "--version")) {
    // Options are not parsed yet, so the fingerprint is that of the build's own keys.
    std::printf("orvik-tool %s (keys %s)\n", build::kVersion, KeyFingerprint(BuildKeys()).c_str());
    return 0;
  }
  const Command* command = nullptr;
  int next = 2;
  bool groupKnown = false;
  for (const auto& c : Commands()) {
    // A group spans several rows, so the scan goes on after a group match with another verb.
    // groupKnown remembers the match and later selects the error text.
    if (std::strcmp(c.group, argv[1]) != 0) continue;
    groupKnown = true;
    // A row without a verb matches on the group alone. next stays 2, so in "lint --json DIR"
    // parsing starts at "--json"; for "pack list BASE" it starts at 3.
    if (!*c.verb) {
      command = &c;
      break;
    }
    if (argc > 2 && !std::strcmp(c.verb, argv[2])) {
      command = &c;
      next = 3;
      break;
    }
  }
  if (!command) {
    std::string message;
    if (groupKnown) {
      message.append(argv[1]).append(argc > 2 ? ": unknown subcommand " : ": needs a subcommand");
      if (argc > 2) message.append(argv[2]);
      message.append(" (one of:");
      for (const auto& c : Commands()) {
        if (!std::strcmp(c.group, argv[1])) message.append(" ").append(c.verb);
      }
      message.append(")");
    } else {
      message.append("unknown command ").append(argv[1]).append(" (see orvik-tool --help)");
    }
    // Fail's own result is 1; it is dropped here so that a command line error exits with 2.
    Fail(message);
    return 2;
  }

  Invocation inv;
  inv.program = Name(*command);
  int i = next;
  for (; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--") {
      ++i;
      break;
    }
    // rfind with position 0 tests the prefix only. The first word without "--" ends the options,
    // so "-x" counts as an argument.
    if (a.rfind("--", 0) != 0 || a.size() == 2) break;
    std::string key = a.substr(2), value;
    bool inlineValue = false;
    // Splits at the first "=" only: "archive-key=a=b" gives the key "archive-key" and the value
    // "a=b". The value must be copied out before resize cuts it off.
    if (auto eq = key.find('='); eq != std::string::npos) {
      value = key.substr(eq + 1);
      key.resize(eq);
      inlineValue = true;
    }
    // Answered before the option and argument checks, so "pack list --help" works without a BASE.
    if (key == "help") {
      std::printf("usage: orvik-tool %s %s\n  %s\n", inv.program.c_str(), command->usage, command->summary);
      return 0;
    }
    bool flag = false;
    for (const auto& f : command->flags) flag = flag || f == key;
    if (flag) {
      if (inlineValue) {
        Fail(inv.program + ": option --" + key + " takes no value");
        return 2;
      }
      // A flag has no value; the entry under its name is what tells the command that it was given.
      inv.options[key] = "";
      continue;
    }
    bool known = false;
    for (const auto& o : command->options) known = known || o == key;
    if (!known) {
      Fail(inv.program + ": unknown option --" + key + "\nusage: orvik-tool " + inv.program + " " + command->usage);
      return 2;
    }
    // The next word is taken as the value whatever it looks like, even when it begins with "--".
    if (!inlineValue) {
      if (i + 1 >= argc) {
        Fail(inv.program + ": option --" + key + " needs a value");
        return 2;
      }
      value = argv[++i];
    }
    inv.options[key] = value;
  }
  for (; i < argc; ++i) {
    // Refuses "lint DIR --json", where the option would otherwise be passed on as a file name.
    if (std::strncmp(argv[i], "--", 2) == 0 && std::strlen(argv[i]) > 2) {
      Fail(inv.program + ": options go before the arguments: " + argv[i]);
      return 2;
    }
    inv.args.push_back(argv[i]);
  }
  const int n = static_cast<int>(inv.args.size());
  // A negative maxArgs means no upper limit. Commands index inv.args without checking, so minArgs
  // in the table must cover each index they use unconditionally.
  if (n < command->minArgs || (command->maxArgs >= 0 && n > command->maxArgs)) {
    Fail(inv.program + ": wrong number of arguments\nusage: orvik-tool " + inv.program + " " + command->usage);
    return 2;
  }
  return command->run(inv);
}

}  // namespace

// Engine reports arrive in Shift-JIS and may span lines; they are converted first and then joined
// into one line.
void PrintEngineReport(std::string_view sjisText) {
  std::string text = SjisToUtf8(sjisText);
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  std::fprintf(stderr, "orvik-tool: %s\n", text.c_str());
}

// Returns 1 so that a command can end with "return Fail(...)". Helpers that return bool ignore the
// result and return false.
int Fail(const std::string& message) {
  std::fprintf(stderr, "orvik-tool: %s\n", message.c_str());
  return 1;
}

void Warn(const std::string& message) { std::fprintf(stderr, "orvik-tool: warning: %s\n", message.c_str()); }

// Accepts plain digits or 0x hex, without sign or spaces: "0x1F" gives 31, "010" gives 10, and
// "0x" alone is refused. *out is written only on success.
bool ParseNumber(const std::string& text, std::int64_t low, std::int64_t high, std::int64_t* out) {
  if (text.empty()) return false;
  std::size_t i = 0;
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    i = 2;
  }
  std::int64_t v = 0;
  for (; i < text.size(); ++i) {
    int d;
    char c = text[i];
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else {
      return false;
    }
    v = v * base + d;
    // Testing after each digit keeps v from growing without bound. With the limit 4294967295 the
    // largest value reached is 16 * 4294967295 + 15, far inside 64 bits.
    if (v > high) return false;
  }
  if (v < low) return false;
  *out = v;
  return true;
}

// Starts from the build's keys and replaces just those given as options. On false the reason is
// already printed, so callers simply return 1.
bool ResolveKeys(const Invocation& inv, ArchiveKeys* keys) {
  *keys = BuildKeys();
  auto printable = [](const std::string& s) {
    for (unsigned char c : s) {
      if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
  };
  if (inv.Has("archive-key")) {
    const std::string& k = inv.Option("archive-key");
    if (k.size() != static_cast<std::size_t>(kArchiveKeyLength) || !printable(k)) {
      Fail("--archive-key must be exactly 46 printable ASCII characters (got " + std::to_string(k.size()) + ")");
      return false;
    }
    keys->archiveKey = k;
  }
  if (inv.Has("asset-key")) {
    const std::string& k = inv.Option("asset-key");
    if (k.size() != static_cast<std::size_t>(kAssetKeyLength) || !printable(k)) {
      Fail("--asset-key must be exactly 8 printable ASCII characters (got " + std::to_string(k.size()) + ")");
      return false;
    }
    keys->assetKey = k;
  }
  if (inv.Has("seed-mask")) {
    std::int64_t mask;
    // The upper limit is the largest int32, so the cast below keeps the value; zero is refused.
    if (!ParseNumber(inv.Option("seed-mask"), 1, 2147483647, &mask)) {
      Fail("--seed-mask must be a positive 32-bit number (1 to 2147483647, decimal or 0x hex)");
      return false;
    }
    keys->seedMask = static_cast<std::int32_t>(mask);
  }
  return true;
}

}  // namespace orvik::tool

int main(int argc, char** argv) {
  // The engine's code the tools run reports through the error routine; here
  // that is a line on standard error, never a box or a game's log file.
  orvik::SetErrorSink(orvik::tool::PrintEngineReport);
  return orvik::tool::Run(argc, argv);
}
