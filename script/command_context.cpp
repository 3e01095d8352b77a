// Argument reading for the command handlers, and the dispatch through the
// command table.
#include <atomic>
#include <cstring>

#include "core/core.h"
#include "state/state.h"
#include "script/command.h"
#include "script/engine_internal.h"
#include "script/registers.h"

namespace orvik {

ScriptThreadRecord& CommandContext::Record() const { return ThreadRecord(thread); }

std::string CommandContext::ArgRaw() {
  if (AtEnd()) return std::string();
  char field[kScriptFieldSize];
  lastDelimiter = ReadField(buffer, kScriptBufferSize, &pos, field, ",)");
  return field;
}

std::int32_t CommandContext::ArgInt() { return IntOperand(ArgRaw()); }

std::int32_t CommandContext::ArgIntOr(std::int32_t def) {
  if (AtEnd()) return def;
  return ArgInt();
}

std::string CommandContext::ArgText(bool* isNull) {
  std::optional<std::string> value = CharOperand(ArgRaw());
  if (isNull) *isNull = !value.has_value();
  return value ? *value : std::string();
}

void CommandContext::SkipToEnd() {
  if (!openedParen || AtEnd()) return;
  // Only within this line: a command written without its ")" must not eat
  // the lines after it.
  std::int32_t p = pos;
  while (p < kScriptBufferSize && buffer[p] != ')' && buffer[p] != '\r' && buffer[p] != '\n' && buffer[p] != '\0') {
    p += IsScriptLead(buffer[p]) ? 2 : 1;
  }
  if (p < kScriptBufferSize && buffer[p] == ')') {
    pos = p + 1;
    lastDelimiter = 2;
  }
}

namespace {

std::atomic<CommandFilter> g_filter{nullptr};

// Every argument of the list must fit a field; a longer one is reported and
// the command does not run with a cut argument.
bool ArgumentsFit(const CommandContext& ctx) {
  if (!ctx.openedParen) return true;
  std::int32_t p = ctx.pos;
  char field[kScriptFieldSize];
  for (;;) {
    const int ended = ReadField(ctx.buffer, kScriptBufferSize, &p, field, ",)");
    if (ended == 2) return true;
    if (ended < 0) {
      // The end of the text without a ")" is not "too long": the handler
      // reads what there is.
      return p >= kScriptBufferSize || ctx.buffer[p] == '\0' || std::strlen(field) < kScriptFieldSize - 1;
    }
  }
}

}  // namespace

void SetCommandFilter(CommandFilter filter) { g_filter.store(filter, std::memory_order_relaxed); }

namespace {
std::atomic<const CommandEntry*> g_table{nullptr};
}  // namespace

void SetCommandTable(const CommandEntry* table) { g_table.store(table, std::memory_order_release); }

const CommandEntry* FindCommand(int number) {
  const CommandEntry* table = g_table.load(std::memory_order_acquire);
  if (table == nullptr || number < 0 || number >= kCommandNumbers || table[number].name == nullptr) return nullptr;
  return &table[number];
}

CommandFlow DispatchCommand(CommandContext& ctx) {
  const CommandEntry* found = FindCommand(ctx.number);
  if (found == nullptr) {
    ReportErrorF("無効な文字列があります %d:%s ScriptNum = [%d]", ctx.number,
                 RestOfLine(ctx.buffer, ctx.pos).c_str(), ctx.thread);
    return CommandFlow::kHalt;
  }
  const CommandEntry& entry = *found;
  if (!ArgumentsFit(ctx)) {
    ReportErrorF("ThreadNo %d : 命令%dの引数が%d文字を超えています Pointer = %dByte", ctx.thread, ctx.number,
                 kScriptFieldSize - 1, ctx.linePos);
    SkipRestOfLine(ctx.buffer, &ctx.pos);
    return CommandFlow::kPace;
  }
  const CommandFilter filter = g_filter.load(std::memory_order_relaxed);
  if (entry.handler == nullptr || (filter != nullptr && !filter(ctx.number))) {
    ReportErrorF("ThreadNo %d : 命令%d(%s)はこのビルドではまだ使えません。この行を飛ばします Pointer = %dByte",
                 ctx.thread, ctx.number, entry.name, ctx.linePos);
    SkipRestOfLine(ctx.buffer, &ctx.pos);
    return CommandFlow::kPace;
  }
  return entry.handler(ctx);
}

}  // namespace orvik
