// Script registers and postfix expressions (private to the script engine).
//
// Registers are the scripts' variables. Local ones ("_" names) live in the
// StateImage and are saved with every game; global ones ("@" names) live in the
// GlobalImage. Each family has an Int table (997 slots of 100 signed 32-bit
// elements) and a Char table (97 slots of one string of up to 254 bytes).
// System registers (":" names) are fixed names bound to fields of the records
// and of the user settings block.
//
// Every operation here holds Locks().registers for its whole run; the lock is
// re-entrant, so IntOperand may evaluate an index while holding it. All text is
// Shift-JIS. Problems are reported through the error routine in the engine's
// words and the caller goes on with the documented failure value; nothing
// outside the addressed table is ever changed by a bad name or index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orvik {

inline constexpr int kRegisterKindInt = 0;
inline constexpr int kRegisterKindChar = 1;
inline constexpr int kRegisterIndexTextMax = 255;  // characters between "[" and "]"
inline constexpr int kSystemNameTextMax = 31;      // :NamePrefix and :NameSuffix
inline constexpr int kExpressionStackMax = 255;    // pending values of one expression
inline constexpr int kExpressionTokenMax = 254;    // characters of one token
inline constexpr int kExpressionTokenCount = 4095; // tokens evaluated at most

// The integer value of an argument text. "TRUE" 1, "FALSE" 0, ":" names are
// system registers, "@" and "_" names are Int register elements (with an
// optional "[index]", the index itself an IntOperand), anything else is read
// like atoi (leading blanks, sign, digits; no digits gives 0 silently).
// A name that matches nothing, or an index outside 0..99, is reported and
// gives -1.
std::int32_t IntOperand(std::string_view text);

// A decimal number as atoi reads it (leading blanks, sign, digits, the rest
// ignored; no digits give 0). Values beyond 32 bits saturate instead of being
// undefined. Used for literals here and by commands that convert texts.
std::int32_t ScriptAtoi(std::string_view text);

// The text value of an argument. "NULL" gives no value; a text starting with
// a Shift-JIS lead byte is a literal; "..." loses its quotes; ":NamePrefix"
// and ":NameSuffix" (any case) give their values (other ":" names are
// reported and give no value); "@" and "_" names give the value of the Char
// register; anything else is the literal itself. A register that does not
// exist is reported and gives no value.
std::optional<std::string> CharOperand(std::string_view text);

// The same, rewriting `text` in place (a NUL-terminated field in a buffer of
// `capacity` bytes) and returning it, or nullptr for no value. A value that
// does not fit the buffer is cut at a character boundary.
const char* CharOperandInPlace(char* text, std::size_t capacity);

// Creates an empty register: kind 0 Int (100 zeros), 1 Char (""). The name
// must start with "_" or "@", be unused in both kinds and fit its slot.
// Returns 1, or 0 after reporting why not.
int CreateRegister(std::string_view name, int kind);

// Assigns to a register: ":" names take `value` (":NamePrefix"/":NameSuffix"
// take `text`), "@" names go to the global Int element or else the global Char
// register, "_" names to the local Char register when `text` is given, else to
// the local Int element. A null `text` written to a Char register stores "".
// A text longer than the slot is cut at a character boundary and reported.
// Returns 1, or 0 after reporting (then nothing changed).
int InsertRegister(std::string_view name, std::int32_t value, const char* text);

// 0 Int, 1 Char, -1 not found (no message). Any "[index]" is ignored.
int RegisterKind(std::string_view name);

// Frees a register. Returns 1, or 0 after reporting.
int DeleteRegister(std::string_view name);

// Clears both local tables and their probe counts (ResetScriptEngine and the
// clear-local-registers command).
void ResetLocalRegisters();

// Evaluates a comma-separated postfix expression (operands, then + - * / % < >
// = ! & | ^; only an operator's first character counts, "-" followed by more
// characters is a negative number). Ends at the end of the text or at an empty
// token. `ok` (optional) becomes 0 after a division by zero (result -1), when
// the token limit is reached (result so far), or after a malformed expression
// that is reported (too many values, an operator without two values, an
// overlong token: result -1); otherwise 1.
std::int32_t EvaluatePostfix(std::string_view expression, int* ok = nullptr);

// The system registers, for listings (debug window) and documentation.
struct SystemRegisterInfo {
  const char* name;   // as scripts write it, e.g. ":MesSpeed"; digit forms end in "%d"
  int kind;           // kRegisterKindInt or kRegisterKindChar
  bool writable;      // InsertRegister accepts it
};
std::span<const SystemRegisterInfo> SystemRegisters();

// The quick-save flag behind ":QuickSaveFlg" (not saved; quick save sets it
// when it has filled the quick copies, nothing clears it while the game runs).
void SetQuickSaveAvailable(bool available);
bool QuickSaveAvailable();

}  // namespace orvik
