// The argument shape of every command: names, kinds, ranges and defaults.
//
// One table serves three readers: the interpreter (argument counts at run
// time, optional defaults and the ranges its handlers check), the scenario
// checker of orvik-tool, and the command reference in docs/commands.md, which
// the tool prints from it. The table is plain data and depends on nothing, so
// that the tools can use it without the rest of the engine.
#pragma once

#include <cstdint>
#include <span>

namespace orvik {

// How a field of the argument list is read.
enum class ArgKind : std::uint8_t {
  kInt,        // a number, TRUE, FALSE or an Int register element
  kText,       // a literal word, "a quoted text", NULL or a Char register
  kIntReg,     // an Int register element the command writes
  kNamedReg,   // a text whose value names the register the command writes ("_name")
  kPlane,      // an int that is a plane number
  kCentre,     // an int, or "\" for the default the command computes
  kRawText,    // a text used exactly as written
  kAuto,       // a text when it names a Char register or is quoted, else an int
  kCondition,  // the whole list is one postfix expression
};

// What a field refers to, for the checks that look beyond its kind.
enum class ArgRole : std::uint8_t {
  kNone,
  kImage,            // a picture of the CG folder or archive
  kTransitionImage,  // the rule or stamp picture of transitions 2, 15 and 16
  kSound,            // a sound of the WAVE folder or archive
  kMovie,            // a movie file of the movie folder
  kScriptFile,       // a script file; "0" (and NULL) for the current one
  kLabel,            // a label of the file named by the next argument
  kNewRegister,      // the name of a register the command creates
  kRegisterKind,     // 0 Int or 1 Char, for the register named before
  kRegisterName,     // the name of a register the command only looks at or deletes
  kLocalIntName,     // the name of a local Int register the command fills
  kTransitionKind,   // the kind of command 4 (decides whether the image is used)
  kSoundMode,        // the mode of command 100 (decides whether the sound is loaded)
  kIntTarget,        // a named register that must be an Int register (others are Char)
};

// Upper bounds that come from the game's ORVIK.INI rather than the format.
enum class ArgLimit : std::uint8_t {
  kNone,
  kPlane,      // MaxPlane + MaxFlipPlane - 1
  kLayer,      // MaxLayer - 1
  kChildLayer, // MaxChildLayer - 1
  kCharLayer,  // MaxCharLayer - 1
  kFont,       // MaxFont / 2 - 1 (one font set)
};

struct ArgShape {
  const char* name;
  ArgKind kind;
  std::int32_t low;    // range of a constant value, both ends included
  std::int32_t high;   // low > high: any value
  ArgLimit limit;      // when set, the high end comes from the settings
  bool optional;       // may be left out at the end of the list
  std::int32_t def;    // the value of an optional int that is left out
  ArgRole role;
  std::int16_t maxBytes;  // a text's room in the engine, 0: no limit of its own
  const char* note;       // a few words for the reference
};

// How the command relates to blocks and control flow.
enum class CommandFlowKind : std::uint8_t {
  kPlain,
  kBlockIf,        // 120 if, 122 else-if: a condition and a block
  kBlockElse,      // 121 else: a block
  kBlockLoop,      // 123 loop: a condition and a block
  kLoopExit,       // 124, 125: only inside a loop
  kJump,           // 41
  kCall,           // 42
  kReturn,         // 43
  kThreadStart,    // 80
};

struct CommandShape {
  int number;
  const char* name;
  bool built;           // the engine has its handler (a missing one is reported and skipped)
  CommandFlowKind flow;
  std::span<const ArgShape> args;
  const char* summary;  // what it does, for the reference
  const char* example;  // one line of script
  // The arguments that may not be left out.
  int RequiredArgs() const;
};

inline constexpr int kCommandShapeNumbers = 193;  // command numbers 0..192

// The kind's name as the reference and the shape checks write it ("Int reg").
const char* ArgKindName(ArgKind kind);

// The shape of command `number`, or nullptr when the number is not a command.
const CommandShape* FindCommandShape(int number);
// Every command, in number order.
std::span<const CommandShape> CommandShapes();

// The settings-dependent high end of a limit for the given ORVIK.INI values.
struct ShapeLimits {
  int maxPlane = 40, maxFlipPlane = 2, maxLayer = 20, maxChildLayer = 5, maxCharLayer = 20, maxFont = 20;
};
// The highest constant `arg` accepts (its own high end, or the limit's).
std::int32_t ArgHigh(const ArgShape& arg, const ShapeLimits& limits);
// Whether a value lies in the argument's range (always true without one).
bool ArgAllows(const ArgShape& arg, std::int32_t value, const ShapeLimits& limits);

// The system registers scripts may name, with their kind and whether scripts
// may write them (the engine's register table is held to this list).
struct SystemRegisterShape {
  const char* name;   // ":MesSpeed"; the digit forms end in "%d"
  bool isText;        // a Char register (":NamePrefix")
  bool writable;
};
std::span<const SystemRegisterShape> SystemRegisterShapes();

// Room of the texts a scenario line fills (bytes of Shift-JIS, without the NUL).
inline constexpr int kMessageTextBytes = 509;       // the current message kept for saves and command 153
inline constexpr int kShownTextBytes = 3495;         // what the message window can hold
inline constexpr int kCharRegisterTextBytes = 254;   // one Char register
inline constexpr int kIntRegisterNameBytes = 66;     // a register's name, its "_" or "@" included
inline constexpr int kCharRegisterNameBytes = 63;
inline constexpr int kRegisterElementCount = 100;    // indices 0..99 of an Int register
inline constexpr int kLipSyncSlotCount = 30;         // mouths of layers 0..29
inline constexpr int kScriptFieldBytes = 4095;       // one field of a line
inline constexpr int kScriptFileNameBytes = 63;      // a script file name in the thread record
inline constexpr int kHistoryFileNameBytes = 19;     // ... and in the message history
inline constexpr int kPackMemberNameBytes = 23;      // an archive member name, extension included
inline constexpr int kReadMarkLines = 100000;        // message line numbers 0..99999
inline constexpr int kNestLevels = 16;               // blocks inside each other
inline constexpr int kLabelNameBytes = 31;
inline constexpr int kLabelsPerFile = 100;

}  // namespace orvik
