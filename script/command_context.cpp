// Argument reading for the command handlers, and the dispatch through the
// command table.
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "core/core.h"
#include "state/state.h"
#include "script/command.h"
#include "script/engine_internal.h"
#include "script/registers.h"

namespace orvik {

// The room the command shapes give texts is the room the records have.
static_assert(sizeof(StateImage::lastMessage) - 1 == kMessageTextBytes);
static_assert(kSavedMessageTextSize - 1 == kShownTextBytes);
static_assert(kCharRegisterValueSize - 1 == kCharRegisterTextBytes);
static_assert(kIntRegisterNameSize - 1 == kIntRegisterNameBytes && kCharRegisterNameSize - 1 == kCharRegisterNameBytes);
static_assert(kRegisterElements == kRegisterElementCount && kLipSyncSlots == kLipSyncSlotCount);
static_assert(kScriptFieldSize - 1 == kScriptFieldBytes && kScriptFileNameSize - 1 == kScriptFileNameBytes);
static_assert(kHistoryFileNameSize - 1 == kHistoryFileNameBytes && kPackNameSize - 1 == kPackMemberNameBytes);
static_assert(kReadMarks == kReadMarkLines && kNestCapacity == kNestLevels);
static_assert(kLabelNameSize - 1 == kLabelNameBytes && kLabelEntries == kLabelsPerFile);
static_assert(kCommandNumbers == kCommandShapeNumbers);

ScriptThreadRecord& CommandContext::Record() const { return ThreadRecord(thread); }

namespace {

constexpr std::size_t kMismatchesKept = 64;

std::mutex g_mismatchMutex;
std::vector<std::string> g_mismatches;

void RecordMismatch(int number, int index, const std::string& what) {
  std::lock_guard lock(g_mismatchMutex);
  if (g_mismatches.size() >= kMismatchesKept) return;
  g_mismatches.push_back("command " + std::to_string(number) + " argument " + std::to_string(index + 1) + ": " + what);
}

}  // namespace

std::vector<std::string> CommandShapeMismatches() {
  std::lock_guard lock(g_mismatchMutex);
  return g_mismatches;
}

void ClearCommandShapeMismatches() {
  std::lock_guard lock(g_mismatchMutex);
  g_mismatches.clear();
}

void CommandContext::Note(ArgKind kind) {
  if (shape != nullptr) {
    const auto args = shape->args;
    if (static_cast<std::size_t>(argIndex) >= args.size()) {
      RecordMismatch(number, argIndex, std::string("read as ") + ArgKindName(kind) + " beyond the shape's " +
                                           std::to_string(args.size()) + " arguments");
    } else if (args[static_cast<std::size_t>(argIndex)].kind != kind) {
      RecordMismatch(number, argIndex, std::string("read as ") + ArgKindName(kind) + ", the shape says " +
                                           ArgKindName(args[static_cast<std::size_t>(argIndex)].kind));
    }
  }
  ++argIndex;
}

std::string CommandContext::ArgRaw() {
  if (AtEnd()) return std::string();
  char field[kScriptFieldSize];
  lastDelimiter = ReadField(buffer, kScriptBufferSize, &pos, field, ",)");
  return field;
}

std::int32_t CommandContext::ArgInt() {
  Note(ArgKind::kInt);
  return IntOperand(ArgRaw());
}

std::int32_t CommandContext::ArgPlane() {
  Note(ArgKind::kPlane);
  return IntOperand(ArgRaw());
}

std::int32_t CommandContext::ArgOptional() {
  std::int32_t def = 0;
  if (shape != nullptr && static_cast<std::size_t>(argIndex) < shape->args.size()) {
    const ArgShape& a = shape->args[static_cast<std::size_t>(argIndex)];
    if (!a.optional) RecordMismatch(number, argIndex, "read as optional, the shape says it is required");
    def = a.def;
  }
  if (AtEnd()) {
    Note(ArgKind::kInt);
    return def;
  }
  return ArgInt();
}

std::string CommandContext::ArgText(bool* isNull) {
  Note(ArgKind::kText);
  std::optional<std::string> value = CharOperand(ArgRaw());
  if (isNull) *isNull = !value.has_value();
  return value ? *value : std::string();
}

std::string CommandContext::ArgNamedReg() {
  Note(ArgKind::kNamedReg);
  return CharOperand(ArgRaw()).value_or(std::string());
}

std::string CommandContext::ArgIntReg() {
  Note(ArgKind::kIntReg);
  return ArgRaw();
}

std::string CommandContext::ArgRawText() {
  Note(ArgKind::kRawText);
  return ArgRaw();
}

std::string CommandContext::ArgAuto() {
  Note(ArgKind::kAuto);
  return ArgRaw();
}

CommandContext::Centre CommandContext::ArgCentre() {
  Note(ArgKind::kCentre);
  const std::string raw = ArgRaw();
  const auto first = raw.find_first_not_of(" \t");
  const auto last = raw.find_last_not_of(" \t");
  if (first != std::string::npos && first == last && raw[first] == '\\') return {true, 0};
  return {false, IntOperand(raw)};
}

bool CommandContext::ArgInRange(int index, std::int32_t value) const {
  if (shape == nullptr || index < 0 || static_cast<std::size_t>(index) >= shape->args.size()) return true;
  return ArgAllows(shape->args[static_cast<std::size_t>(index)], value, ShapeLimits{});
}

void CommandContext::Rewind(std::int32_t argsAt) {
  pos = argsAt;
  lastDelimiter = 0;
  argIndex = 0;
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

// The argument list as the handlers will read it: how many fields it has,
// where its ")" leaves the reader, and whether every field fits.
struct ArgumentList {
  int fields = 0;
  bool empty = false;       // "()": one empty field
  bool fits = true;         // no field is longer than a field holds
  std::int32_t end = -1;    // just after the ")", -1 when none closes it
};

ArgumentList ScanArguments(const CommandContext& ctx) {
  ArgumentList list;
  if (!ctx.openedParen) return list;
  std::int32_t p = ctx.pos;
  char field[kScriptFieldSize];
  for (;;) {
    const int ended = ReadField(ctx.buffer, kScriptBufferSize, &p, field, ",)");
    ++list.fields;
    if (ended == 2) {
      list.empty = list.fields == 1 && field[0] == '\0';
      list.end = p;
      return list;
    }
    if (ended < 0) {
      // The end of the text without a ")" is not "too long": the handler
      // reads what there is.
      list.fits = p >= kScriptBufferSize || ctx.buffer[p] == '\0' || std::strlen(field) < kScriptFieldSize - 1;
      return list;
    }
  }
}

bool ReadsItsOwnList(const CommandShape& shape) {
  return shape.flow == CommandFlowKind::kBlockIf || shape.flow == CommandFlowKind::kBlockElse ||
         shape.flow == CommandFlowKind::kBlockLoop;
}

// The list against the shape. Arguments left out read as empty, as they
// always have (scripts leave trailing zeros out); more arguments than the
// command reads would be read as a line of their own and stop the script, so
// they are reported and the line goes on after its ")". A command without
// arguments skips whatever its list holds. True when there are too many.
bool CheckArgumentCount(const CommandContext& ctx, const CommandShape& shape, const ArgumentList& list) {
  if (!ctx.openedParen || ReadsItsOwnList(shape) || shape.args.empty()) return false;
  const int total = static_cast<int>(shape.args.size());
  if (list.fields <= total) return false;
  ReportErrorF("ThreadNo %d : 命令%d(%s)の引数が多すぎます（%d個までですが%d個あります） Pointer = %dByte", ctx.thread,
               ctx.number, shape.name, total, list.fields, ctx.linePos);
  return true;
}

}  // namespace

void SetCommandFilter(CommandFilter filter) { g_filter.store(filter, std::memory_order_relaxed); }

namespace {
std::atomic<const CommandEntry*> g_table{nullptr};
}  // namespace

void SetCommandTable(const CommandEntry* table) { g_table.store(table, std::memory_order_release); }

const CommandEntry* FindCommand(int number) {
  const CommandEntry* table = g_table.load(std::memory_order_acquire);
  if (table == nullptr || number < 0 || number >= kCommandNumbers || table[number].name == nullptr ||
      table[number].handler == nullptr) {
    return nullptr;
  }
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
  const ArgumentList list = ScanArguments(ctx);
  if (!list.fits) {
    ReportErrorF("ThreadNo %d : 命令%dの引数が%d文字を超えています Pointer = %dByte", ctx.thread, ctx.number,
                 kScriptFieldSize - 1, ctx.linePos);
    SkipRestOfLine(ctx.buffer, &ctx.pos);
    return CommandFlow::kPace;
  }
  // The fuzzer runs the interpreter's own commands only; the others are
  // passed over without a word.
  const CommandFilter filter = g_filter.load(std::memory_order_relaxed);
  if (filter != nullptr && !filter(ctx.number)) {
    SkipRestOfLine(ctx.buffer, &ctx.pos);
    return CommandFlow::kPace;
  }
  ctx.shape = FindCommandShape(ctx.number);
  const bool tooMany = ctx.shape != nullptr && CheckArgumentCount(ctx, *ctx.shape, list);
  const std::int32_t argsAt = ctx.pos;
  const CommandFlow flow = entry.handler(ctx);
  if (ctx.shape != nullptr && flow != CommandFlow::kHalt && ctx.argIndex < ctx.shape->RequiredArgs()) {
    // A handler that returned early also read its arguments first, so that
    // the reader stands after the list; one that did not is out of step.
    RecordMismatch(ctx.number, ctx.argIndex,
                   "the handler read " + std::to_string(ctx.argIndex) + " of " +
                       std::to_string(ctx.shape->RequiredArgs()) + " required arguments");
  }
  // Extra arguments were reported; the line goes on after its ")" rather
  // than having them read as the next line.
  if (tooMany && flow == CommandFlow::kPace && list.end > 0 && ctx.pos >= argsAt && ctx.pos < list.end) {
    ctx.pos = list.end;
  }
  return flow;
}

}  // namespace orvik
