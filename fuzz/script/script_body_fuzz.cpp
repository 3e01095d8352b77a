// Runs the interpreter over arbitrary script bodies: every line kind, block
// and control-flow command, and the limits, on thread 1 of the real engine.
// Only the interpreter's own commands run (the others are refused through the
// command filter), so that one input stays a few microseconds of work and
// needs no display or sound.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <string_view>

#include "core/core.h"
#include "state/state.h"
#include "commands/commands.h"
#include "script/engine_internal.h"
#include "script/registers.h"
#include "script/script.h"

namespace {

constexpr int kThread = 1;
constexpr int kMaxLines = 20000;

// The interpreter's own commands. Those that start threads or sleep are
// left out, and so are the commands of the display, text and sound, which
// need their subsystems started (they have fuzz targets of their own).
bool InterpreterCommand(int n) {
  static const std::set<int> kAllowed = {40,  41,  42,  43,  44,  45,  47,  50,  51,  52,  53,  54,  55,  56,
                                         57,  58,  59,  82,  83,  84,  85,  87,  88,  89,  101, 120, 121, 122,
                                         123, 124, 125, 138, 148, 149, 153, 160, 161, 170, 173};
  return kAllowed.count(n) != 0;
}

// Labels are the "$" lines, as the script compiler makes them.
void BuildLabels(const std::uint8_t* body, std::size_t size) {
  std::uint8_t* table = orvik::LabelTable(kThread);
  std::memset(table, 0, orvik::kLabelTableBytes);
  int count = 0;
  for (std::size_t pos = 0; pos < size && count < orvik::kLabelEntries; ++pos) {
    if (body[pos] != '$' || (pos > 0 && body[pos - 1] != '\n')) continue;
    std::size_t end = pos + 1;
    while (end < size && body[end] != '\r' && body[end] != '\n' && end - pos - 1 < 31) ++end;
    std::memcpy(table + count * 36, body + pos + 1, end - pos - 1);
    const std::int32_t where = static_cast<std::int32_t>(pos);
    std::memcpy(table + count * 36 + 32, &where, 4);
    ++count;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool ready = [] {
    orvik::SetErrorBoxHook([](std::string_view, std::string_view) {});
    orvik::SetCommandFilter(InterpreterCommand);
    return true;
  }();
  (void)ready;
  if (size > static_cast<std::size_t>(orvik::kScriptBufferSize)) return 0;

  std::uint8_t* buffer = orvik::ScriptBuffer(kThread);
  static std::size_t lastSize = orvik::kScriptBufferSize;
  std::memset(buffer, 0, lastSize);
  std::memcpy(buffer, data, size);
  lastSize = size;
  BuildLabels(data, size);

  orvik::ScriptThreadRecord& rec = orvik::LiveState().threads[kThread];
  std::memset(&rec, 0, sizeof rec);
  for (int i = 0; i < orvik::kNestCapacity; ++i) {
    rec.returnStack[i] = -1;
    rec.condStack[i] = -1;
  }
  rec.running = 1;
  rec.active = 1;
  std::memcpy(rec.fileName, "fuzz.dat", 9);
  orvik::Work(kThread) = orvik::ThreadWork{};
  // Clearing the tables costs more than most runs; do it once they fill up.
  if (orvik::LiveState().localIntCount + orvik::LiveState().localCharCount > 64) orvik::ResetLocalRegisters();

  orvik::InstallCommands();
  orvik::RunScriptLines(kThread, kMaxLines);
  return 0;
}
