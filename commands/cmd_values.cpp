// Commands over registers and text values.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/core.h"
#include "platform/clock.h"
#include "state/state.h"
#include "script/command.h"
#include "commands/handlers.h"
#include "script/registers.h"

namespace orvik {
namespace {

constexpr char kFullWidthSpace[] = "\x81\x40";  // "　"
constexpr char kFullWidthMinus[] = "\x81\x7C";  // "－"

// A value in full-width digits; `digits` -1 for as many as needed, otherwise
// that many positions with full-width blanks in front (never cutting digits).
std::string FullWidthNumber(std::int32_t value, std::int32_t digits) {
  // The text goes into a Char register (254 bytes), so more positions than
  // 127 double-byte characters could never be kept.
  constexpr std::int32_t kMaxPositions = 127;
  if (digits > kMaxPositions) digits = kMaxPositions;
  const std::int64_t v = value;
  std::string ascii = std::to_string(v < 0 ? -v : v);
  std::string out;
  for (std::int32_t i = static_cast<std::int32_t>(ascii.size()); i < digits; ++i) out += kFullWidthSpace;
  if (v < 0) out += kFullWidthMinus;
  for (char c : ascii) {
    out.push_back('\x82');
    out.push_back(static_cast<char>(0x4F + (c - '0')));
  }
  return out;
}

// One argument of the formatting command: text when it names a Char
// register, or names no register and is quoted; an int otherwise.
struct FormatArg {
  bool isText = false;
  std::string text;
  std::int32_t value = 0;
};

FormatArg ReadFormatArg(CommandContext& ctx) {
  FormatArg arg;
  const std::string raw = ctx.ArgAuto();
  const int kind = RegisterKind(raw);
  if (kind == kRegisterKindChar || (kind == -1 && !raw.empty() && raw[0] == '"')) {
    arg.isText = true;
    arg.text = CharOperand(raw).value_or(std::string());
  } else {
    arg.value = IntOperand(raw);
  }
  return arg;
}

// printf-style formatting in which the script's format can only ever reach
// the conversions below, each given an argument of the right type: %d %i %u
// %x %X %o %c %s and %%, with flags, a width and a precision of at most 255.
// A text given to a number conversion is read as its decimal value, a number
// given to %s is written in decimal. Anything else is copied as it stands.
std::string FormatWithArgs(const std::string& format, const FormatArg* args, int count) {
  std::string out;
  int next = 0;
  std::size_t i = 0;
  while (i < format.size()) {
    const unsigned char c = static_cast<unsigned char>(format[i]);
    if (IsScriptLead(c) && i + 1 < format.size()) {
      out.append(format, i, 2);
      i += 2;
      continue;
    }
    if (c != '%') {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == '%') {
      out.push_back('%');
      i += 2;
      continue;
    }
    std::size_t j = i + 1;
    std::string conversion = "%";
    while (j < format.size() && std::strchr("-+ #0", format[j]) != nullptr) conversion.push_back(format[j++]);
    int width = 0;
    // Counts stop growing once they are past the limit, so long digit runs
    // cannot overflow.
    auto digit = [&](int value) {
      const int d = format[j++] - '0';
      return value > 100000 ? value : value * 10 + d;
    };
    while (j < format.size() && format[j] >= '0' && format[j] <= '9') width = digit(width);
    bool hasPrecision = false;
    int precision = 0;
    if (j < format.size() && format[j] == '.') {
      hasPrecision = true;
      ++j;
      while (j < format.size() && format[j] >= '0' && format[j] <= '9') precision = digit(precision);
    }
    while (j < format.size() && (format[j] == 'h' || format[j] == 'l')) ++j;
    const char conv = j < format.size() ? format[j] : '\0';
    if (conv == '\0' || std::strchr("diuxXocs", conv) == nullptr || width > 255 || precision > 255 || next >= count) {
      out.append(format, i, (conv == '\0' ? j : j + 1) - i);
      i = conv == '\0' ? j : j + 1;
      continue;
    }
    if (width > 0) conversion += std::to_string(width);
    if (hasPrecision) {
      conversion.push_back('.');
      conversion += std::to_string(precision);
    }
    const FormatArg& arg = args[next++];
    char piece[1024];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    if (conv == 's') {
      const std::string text = arg.isText ? arg.text : std::to_string(arg.value);
      std::snprintf(piece, sizeof piece, (conversion + "s").c_str(), text.c_str());
    } else {
      const std::int32_t value = arg.isText ? ScriptAtoi(arg.text) : arg.value;
      std::snprintf(piece, sizeof piece, (conversion + conv).c_str(), static_cast<int>(value));
    }
#pragma GCC diagnostic pop
    out += piece;
    i = j + 1;
  }
  return out;
}

}  // namespace

CommandFlow CmdRegisterCreate(CommandContext& ctx) {
  const std::string name = ctx.ArgText();
  const std::int32_t kind = ctx.ArgInt();
  CreateRegister(name, kind);
  return CommandFlow::kPace;
}

CommandFlow CmdRegisterDelete(CommandContext& ctx) {
  DeleteRegister(ctx.ArgText());
  return CommandFlow::kPace;
}

CommandFlow CmdSetCharRegister(CommandContext& ctx) {
  const std::string name = ctx.ArgNamedReg();
  const std::string value = ctx.ArgText();
  InsertRegister(name, 0, value.c_str());
  return CommandFlow::kPace;
}

CommandFlow CmdRegisterExists(CommandContext& ctx) {
  const std::string name = ctx.ArgText();
  const std::string reg = ctx.ArgIntReg();
  InsertRegister(reg, RegisterKind(name) != -1 ? 1 : 0, nullptr);
  return CommandFlow::kPace;
}

CommandFlow CmdSubString(CommandContext& ctx) {
  const std::string name = ctx.ArgNamedReg();
  const std::string source = ctx.ArgText();
  const std::int32_t first = ctx.ArgInt();
  std::int32_t last = ctx.ArgInt();
  const std::string ok = ctx.ArgIntReg();
  const std::int64_t size = static_cast<std::int64_t>(source.size());
  if (first < 0 || size <= first) {
    InsertRegister(ok, 0, nullptr);
    return CommandFlow::kPace;
  }
  // A last position beyond the text ends at the text's end.
  if (last >= size) last = static_cast<std::int32_t>(size - 1);
  const std::string part = last < first ? std::string() : source.substr(first, static_cast<std::size_t>(last - first + 1));
  InsertRegister(name, 0, part.c_str());
  InsertRegister(ok, 1, nullptr);
  return CommandFlow::kPace;
}

CommandFlow CmdSetIntRegister(CommandContext& ctx) {
  const std::string name = ctx.ArgNamedReg();
  const std::int32_t value = ctx.ArgInt();
  InsertRegister(name, value, nullptr);
  return CommandFlow::kPace;
}

CommandFlow CmdRandom(CommandContext& ctx) {
  const std::string reg = ctx.ArgIntReg();
  const std::int32_t maximum = ctx.ArgInt();
  const std::uint32_t sum = TickCount() + static_cast<std::uint32_t>(RuntimeRand());
  const std::uint32_t modulus = static_cast<std::uint32_t>(maximum) + 1u;
  // A maximum of -1 makes the modulus 2^32: the sum itself.
  const std::uint32_t value = modulus == 0 ? sum : sum % modulus;
  InsertRegister(reg, static_cast<std::int32_t>(value), nullptr);
  return CommandFlow::kPace;
}

CommandFlow CmdFullWidthNumber(CommandContext& ctx) {
  const std::string name = ctx.ArgNamedReg();
  const std::int32_t value = ctx.ArgInt();
  const std::int32_t digits = ctx.ArgInt();
  InsertRegister(name, 0, FullWidthNumber(value, digits).c_str());
  return CommandFlow::kPace;
}

CommandFlow CmdCompareText(CommandContext& ctx) {
  const std::string reg = ctx.ArgIntReg();
  const std::string a = ctx.ArgText();
  const std::string b = ctx.ArgText();
  InsertRegister(reg, a == b ? 1 : 0, nullptr);
  return CommandFlow::kPace;
}

CommandFlow CmdFormatText(CommandContext& ctx) {
  const std::string name = ctx.ArgNamedReg();
  const std::string format = ctx.ArgText();
  FormatArg args[5];
  for (FormatArg& arg : args) arg = ReadFormatArg(ctx);
  InsertRegister(name, 0, FormatWithArgs(format, args, 5).c_str());
  return CommandFlow::kPace;
}

CommandFlow CmdClearLocalRegisters(CommandContext& ctx) {
  ctx.SkipToEnd();
  ResetLocalRegisters();
  return CommandFlow::kPace;
}

CommandFlow CmdGetMessageText(CommandContext& ctx) {
  const std::string name = ctx.ArgNamedReg();
  char text[sizeof(StateImage::lastMessage) + 1] = {};
  std::memcpy(text, LiveState().lastMessage, sizeof LiveState().lastMessage);
  InsertRegister(name, 0, text[0] != '\0' ? text : kFullWidthSpace);
  return CommandFlow::kPace;
}

CommandFlow CmdClearMessageText(CommandContext& ctx) {
  ctx.SkipToEnd();
  std::memset(LiveState().lastMessage, 0, sizeof LiveState().lastMessage);
  return CommandFlow::kPace;
}

CommandFlow CmdSetMessageText(CommandContext& ctx) {
  const std::string text = ctx.ArgText();
  CopyTextField(LiveState().lastMessage, sizeof LiveState().lastMessage, text);
  return CommandFlow::kPace;
}

CommandFlow CmdFillIntRegister(CommandContext& ctx) {
  const std::string name = ctx.ArgText();
  const std::int32_t k = ctx.ArgInt();
  const std::int32_t first = ctx.ArgInt();
  const std::int32_t step = ctx.ArgInt();
  if (name.empty() || name[0] != '_' || RegisterKind(name) != kRegisterKindInt) {
    ReportErrorF("→%s←はローカルInt変数として宣言されていません", name.c_str());
    return CommandFlow::kPace;
  }
  const std::int64_t end = static_cast<std::int64_t>(first) + 100 * static_cast<std::int64_t>(step);
  for (std::int64_t i = first; step > 0 && i < end; i += step) {
    if (i < 0 || i > 99) continue;  // only the register's 100 elements are written
    const std::int32_t value = static_cast<std::int32_t>(static_cast<std::int64_t>(k) * i / 1000) ^ 2;
    InsertRegister(name + "[" + std::to_string(i) + "]", value, nullptr);
  }
  return CommandFlow::kPace;
}

CommandFlow CmdTextToInt(CommandContext& ctx) {
  const std::string reg = ctx.ArgIntReg();
  const std::string text = ctx.ArgText();
  InsertRegister(reg, ScriptAtoi(text), nullptr);
  return CommandFlow::kPace;
}

}  // namespace orvik
