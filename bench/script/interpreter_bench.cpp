// Interpreter throughput: state-only lines run back to back (no pacing
// sleep), the field reader, and loading a large script file.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "bench/support/figures.h"
#include "core/core.h"
#include "platform/files.h"
#include "state/state.h"
#include "commands/commands.h"
#include "script/engine_internal.h"
#include "script/registers.h"
#include "script/script.h"

namespace orvik {
namespace {

constexpr int kThread = 1;

// Clearing the whole buffer first makes sure that no text of an earlier script follows the new
// body. The body must fit in kScriptBufferSize bytes, because the copy does not check its length.
void PrepareThread(const std::string& body) {
  std::uint8_t* buffer = ScriptBuffer(kThread);
  std::memset(buffer, 0, kScriptBufferSize);
  std::memcpy(buffer, body.data(), body.size());
  ScriptThreadRecord& rec = LiveState().threads[kThread];
  std::memset(&rec, 0, sizeof rec);
  // The memset above leaves zeros here, so the entries can only be set to -1 after it.
  for (int i = 0; i < kNestCapacity; ++i) rec.returnStack[i] = -1;
  rec.running = 1;
  Work(kThread) = ThreadWork{};
}

// A loop of assignments, a comment, a label and an if: what a busy scenario
// does between its message lines.
void BM_StateOnlyLines(benchmark::State& state) {
  ResetLocalRegisters();
  CreateRegister("_i", 0);
  CreateRegister("_s", 0);
  const std::string body =
      "123(0){\r\n; step\r\n_i=_i,1,+\r\n_s=_s,_i,+\r\n120(_i,2,%,0,=){\r\n_s=_s,1,-\r\n}\r\n$mark\r\n}\r\n";
  PrepareThread(body);
  std::int64_t lines = 0;
  InstallCommands();
  // The thread is prepared once, outside the timed loop, so each batch of 1000 lines starts from
  // the state the last one left. The rate rests on the counts returned, not on the 1000 asked for.
  for (auto _ : state) lines += RunScriptLines(kThread, 1000);
  state.SetItemsProcessed(lines);
}
BENCHMARK(BM_StateOnlyLines);

void BM_ReadField(benchmark::State& state) {
  std::string text;
  // Three fields repeated 64 times make 192: a quoted text with a comma inside it, an indexed
  // register and a number.
  for (int i = 0; i < 64; ++i) text += "\"quoted, text\",_reg[3],12345,";
  text += ")";
  std::vector<std::uint8_t> buffer(text.begin(), text.end());
  char out[kScriptFieldSize];
  std::int64_t fields = 0;
  for (auto _ : state) {
    // Every iteration starts again at the first byte; the inner loop ends at the first result
    // other than 1.
    std::int32_t pos = 0;
    while (ReadField(buffer.data(), static_cast<std::int32_t>(buffer.size()), &pos, out, ",)") == 1) ++fields;
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(fields);
}
BENCHMARK(BM_ReadField);

// A 400 KB loose file: read, split, descramble and clear the buffer's tail.
void BM_LoadScriptFile(benchmark::State& state) {
  const std::string folder = bench::ScratchFolder() + "/scripts";
  MakeDirectory(folder);
  MakeDirectory(folder + "/Script");
  std::vector<std::uint8_t> file(kLabelTableBytes, 0);
  // The size tested includes the zeroed label table in front of the lines.
  for (int i = 0; file.size() < 400000; ++i) {
    std::string line = "&";
    line += std::to_string(i);
    line += "\"A line of dialogue for the benchmark.\"\r\n";
    file.insert(file.end(), line.begin(), line.end());
  }
  if (file.size() % 2 != 0) file.push_back('\n');
  // The lines are transformed before they are written, so the file does not hold them as readable
  // text. The label table is left out of this and stays zero.
  DescrambleScript(file.data() + kLabelTableBytes, file.size() - kLabelTableBytes);
  WriteWholeFile(folder + "/Script/big.dat", file.data(), file.size());
  const std::string previous = CurrentDirectory();
  SetCurrentDirectory(folder);
  for (auto _ : state) benchmark::DoNotOptimize(LoadScriptFile("big.dat", ScriptBuffer(kThread), kThread));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(file.size()));
  SetCurrentDirectory(previous);
  RemoveFile(folder + "/Script/big.dat");
}
BENCHMARK(BM_LoadScriptFile);

}  // namespace
}  // namespace orvik

