// doc commands | doc settings: the references in docs/, printed from the
// engine's own tables (a test compares the files with this output).
#include <cctype>
#include <cstdio>
#include <string>

#include "core/setting_keys.h"
#include "platform/encoding.h"
#include "script/command_shapes.h"
#include "tools/tool.h"

namespace orvik::tool {
namespace {

// Markdown text: backslashes and table bars stand for themselves.
std::string Md(const std::string& s) {
  std::string out;
  for (char c : s) {
    // The backslash goes in front of the special character, so a summary with "a|b" comes out as
    // "a\|b" and the bar does not end its table cell. Going byte by byte suits UTF-8, where no
    // byte of a multi-byte character equals an ASCII one; in Shift-JIS a trail byte can be a
    // backslash or a bar.
    if (c == '\\' || c == '|' || c == '*' || c == '_' || c == '<') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

std::string Code(const std::string& s) {
  // A backtick never appears in the table's texts; bars are escaped even in code inside tables.
  std::string out = "`";
  for (char c : s) {
    if (c == '|') out += "\\|";
    else out.push_back(c);
  }
  return out + "`";
}

// The first rule that applies wins: a limit named after settings, then a numeric range, then a
// byte length, else an empty cell. The named limits stay words because their values come from
// ORVIK.INI.
std::string RangeText(const ArgShape& a) {
  const char* limit = nullptr;
  switch (a.limit) {
    case ArgLimit::kNone: break;
    case ArgLimit::kPlane: limit = "MaxPlane + MaxFlipPlane - 1"; break;
    case ArgLimit::kLayer: limit = "MaxLayer - 1"; break;
    case ArgLimit::kChildLayer: limit = "MaxChildLayer - 1"; break;
    case ArgLimit::kCharLayer: limit = "MaxCharLayer - 1"; break;
    case ArgLimit::kFont: limit = "MaxFont / 2 - 1"; break;
  }
  // With a named limit only the low end is read from the argument: low 0 with kFont gives "0 to
  // MaxFont / 2 - 1", whatever high holds.
  if (limit != nullptr) return std::to_string(a.low) + " to " + limit;
  // A low above high means the argument has no numeric range, and the byte length is tried next.
  if (a.low <= a.high) {
    // The largest 32-bit int counts as no upper bound, so low 1 gives "1 or more".
    if (a.high == 2147483647) return std::to_string(a.low) + " or more";
    return std::to_string(a.low) + " to " + std::to_string(a.high);
  }
  if (a.maxBytes > 0) return "at most " + std::to_string(a.maxBytes) + " bytes";
  return "";
}

// Has to equal the anchor a Markdown viewer derives from the section heading DocCommands prints,
// "## number name": lower case, with a hyphen for the space. Command 46 named Abc gives "46-abc".
// The name itself is only lower-cased, so the links rely on names without spaces.
std::string Anchor(const CommandShape& c) {
  std::string a = std::to_string(c.number) + "-";
  // The cast matters where char is signed: tolower is undefined for negative values other than
  // EOF.
  for (const char* p = c.name; *p; ++p) a.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(*p))));
  return a;
}

// The rows of kinds are written by hand, while the Kind column of each command comes from
// ArgKindName; a new or renamed kind needs its row changed here too. The blank line at the end
// lets the index table that DocCommands appends start as a table of its own.
constexpr const char kCommandsIntro[] = R"(# Command reference

<!-- Printed by `orvik-tool doc commands` from the engine's command table; edit the table
     (script/command_shapes.cpp), not this file. -->

A command line is a command number and its arguments in parentheses,
separated by commas: `46(500)`. Nothing else may follow on the line but a
`{` that opens a block, a `}` or a comment. `orvik-tool lint` checks every
argument below against the game: counts, kinds, ranges, the labels and files
of jumps, the pictures and sounds named.

| Kind | Written as |
|---|---|
| int | a number, `TRUE`, `FALSE`, or an Int register element: `_count`, `_a[3]`, `_a[_i]`, `:SkipFlg` |
| text | a "quoted text", a word taken as it stands, `NULL`, or a Char register: `_name` |
| Int reg | the Int register element the command writes, unquoted: `_result` |
| named reg | the name of the register the command writes, quoted: `"_name"` (unquoted, the register's value is the name) |
| plane | an int that is a plane number, 0 to MaxPlane + MaxFlipPlane - 1 (0 is the screen, 1 the frame) |
| centre | an int, or `\` for the position or size the command works out itself |
| raw text | a text used exactly as written, quotes and all |
| auto | a text when it names a Char register or is quoted, an int otherwise |
| condition | a postfix expression (`_a,3,<`), true when it is not 0, followed by a block |

Ranges name the values the engine accepts; MaxPlane, MaxLayer and the other
names are the settings of ORVIK.INI (see settings.md). An argument with a
default may be left out at the end of the list; any other argument left out
reads as 0 or an empty text, which lint reports. More arguments than a command
takes are reported and skipped.

)";

}  // namespace

// Goes over the command table twice, first for the linked index and then for one section per
// command, and prints the finished text in one go.
int DocCommands(const Invocation&) {
  std::string out = kCommandsIntro;
  out += "| No. | Name | What it does |\n|---|---|---|\n";
  for (const CommandShape& c : CommandShapes()) {
    out += "| [" + std::to_string(c.number) + "](#" + Anchor(c) + ") | " + c.name + " | " + Md(c.summary) +
           (c.built ? "" : " *not in this build*") + " |\n";
  }
  for (const CommandShape& c : CommandShapes()) {
    // Anchor builds the index links from this heading's form, so the two must change together.
    out += "\n## " + std::to_string(c.number) + " " + c.name + "\n\n" + Md(c.summary) + "\n\n";
    if (!c.built) out += "*Not in this build*: the engine reports the line as no command and stops there.\n\n";
    if (c.args.empty()) {
      out += "No arguments.\n\n";
    } else {
      out += "| Argument | Kind | Range | Default | Notes |\n|---|---|---|---|---|\n";
      for (const ArgShape& a : c.args) {
        std::string kind = ArgKindName(a.kind);
        // The default is filled in for optional arguments only; a required one gets an empty cell.
        out += std::string("| ") + Md(a.name) + " | " + kind + " | " + Md(RangeText(a)) + " | " +
               (a.optional ? std::to_string(a.def) : std::string()) + " | " + Md(a.note) + " |\n";
      }
      // The blank line ends the table; without it the example line would be read as one more row.
      out += "\n";
    }
    out += "Example: " + Code(c.example) + "\n";
  }
  std::fputs(out.c_str(), stdout);
  return 0;
}

// Walks the settings in id order and opens a new heading whenever the section changes, so the keys
// of a section must lie together in the table or its heading is printed twice.
int DocSettings(const Invocation&) {
  std::string out = R"(# ORVIK.INI reference

<!-- Printed by `orvik-tool doc settings` from the engine's key table; edit the table
     (host/setting_keys.cpp and host/setting_notes.cpp), not this file. -->

`ORVIK.INI` lies in the game folder. It is a Windows profile file in
Shift-JIS: sections in brackets, then lines of a key, `=` and a value. The
engine only reads it. A missing file, section or key takes the default below;
keys and sections compare without regard to case, and the first section of a
name counts. An int list is written with commas (`1,2,,4`); a missing or empty
one reads as the single value 0.
)";
  std::string section;
  // There is no step in the loop header: the end of the body moves i past the last key of the row,
  // which may cover a whole numbered family.
  for (int i = 0; i < kSettingCount;) {
    const SettingId id = static_cast<SettingId>(i);
    const SettingKey& k = SettingInfo(id);
    if (section != k.section) {
      section = k.section;
      out += "\n## [" + section + "]\n\n| Key | Kind | Default | Meaning |\n|---|---|---|---|\n";
    }
    // Numbered families (SystemCursor0 to 9, HistoryMesWnd1 to 4) share a row.
    int last = i;
    const std::string key = k.key;
    // Drops trailing digits: "SystemCursor0" gives "SystemCursor". For a key of digits alone, npos
    // + 1 wraps to 0 and the stem is empty.
    const auto stem = [](const std::string& s) { return s.substr(0, s.find_last_not_of("0123456789") + 1); };
    while (last + 1 < kSettingCount) {
      const SettingKey& next = SettingInfo(static_cast<SettingId>(last + 1));
      // A key that equals its own stem has no number and keeps a row to itself. The row prints the
      // kind and default of its first key, so a family has to share those as well as the section
      // and meaning tested here. The std::string makes the meanings compare as text.
      if (stem(next.key) != stem(key) || stem(key) == key || next.section != k.section ||
          std::string(SettingMeaning(static_cast<SettingId>(last + 1))) != SettingMeaning(id))
        break;
      ++last;
    }
    std::string name = Code(key);
    // For SystemCursor0 to 9, last ends at i + 9 and the cell names the first and last key.
    if (last > i) name += " to " + Code(SettingInfo(static_cast<SettingId>(last)).key);
    std::string kind, def;
    switch (k.kind) {
      case SettingKind::kString:
        kind = "string";
        // The default is stored in Shift-JIS, while the page is written in UTF-8.
        def = Code(SjisToUtf8(k.textDefault));
        break;
      case SettingKind::kInt:
        kind = "int";
        def = std::to_string(k.intDefault);
        break;
      case SettingKind::kIntList:
        kind = "int list (up to " + std::to_string(k.capacity) + ")";
        def = "0";
        break;
    }
    out += "| " + name + " | " + kind + " | " + def + " | " + Md(SettingMeaning(id)) + " |\n";
    i = last + 1;
  }
  std::fputs(out.c_str(), stdout);
  return 0;
}

}  // namespace orvik::tool
