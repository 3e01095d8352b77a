// Register lookups and expression evaluation, the work behind every command
// argument and every condition. A std::unordered_map lookup of the same name
// is the yardstick: the fixed tables should stay within a small factor of it.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <string>
#include <unordered_map>

#include "bench/support/figures.h"
#include "core/core.h"
#include "state/state.h"
#include "script/registers.h"

namespace orvik {
namespace {

// A game-sized set of registers: 400 local Int, 40 local Char, 600 global Int.
void Populate() {
  static bool done = false;
  if (done) return;
  done = true;
  SetErrorBoxHook([](std::string_view, std::string_view) {});
  std::memset(&LiveState(), 0, sizeof(StateImage));
  std::memset(&LiveGlobal(), 0, sizeof(GlobalImage));
  for (int i = 0; i < 400; ++i) CreateRegister("_flag" + std::to_string(i), kRegisterKindInt);
  for (int i = 0; i < 40; ++i) CreateRegister("_text" + std::to_string(i), kRegisterKindChar);
  for (int i = 0; i < 600; ++i) CreateRegister("@seen" + std::to_string(i), kRegisterKindInt);
  InsertRegister("_flag7", 5, nullptr);
  InsertRegister("_flag399[5]", 9, nullptr);
  InsertRegister("_text3", 0, "hello");
}

void BM_IntOperandNumber(benchmark::State& state) {
  Populate();
  for (auto _ : state) benchmark::DoNotOptimize(IntOperand("12345"));
}
BENCHMARK(BM_IntOperandNumber);

void BM_IntOperandLocal(benchmark::State& state) {
  Populate();
  for (auto _ : state) benchmark::DoNotOptimize(IntOperand("_flag399[5]"));
  state.counters["probeCount"] = LiveState().localIntCount;
}
BENCHMARK(BM_IntOperandLocal);

void BM_IntOperandLocalIndexedByRegister(benchmark::State& state) {
  Populate();
  for (auto _ : state) benchmark::DoNotOptimize(IntOperand("_flag399[_flag7]"));
}
BENCHMARK(BM_IntOperandLocalIndexedByRegister);

// The global Int table is searched in slot order: the worst case walks it all.
void BM_IntOperandGlobalLinear(benchmark::State& state) {
  Populate();
  std::string last;
  for (const IntRegisterRecord& r : LiveGlobal().globalInt) {
    if (r.used) last = r.name;
  }
  for (auto _ : state) benchmark::DoNotOptimize(IntOperand(last));
}
BENCHMARK(BM_IntOperandGlobalLinear);

void BM_IntOperandSystem(benchmark::State& state) {
  Populate();
  for (auto _ : state) benchmark::DoNotOptimize(IntOperand(":SkipFlg"));
}
BENCHMARK(BM_IntOperandSystem);

void BM_CharOperandLocal(benchmark::State& state) {
  Populate();
  for (auto _ : state) benchmark::DoNotOptimize(CharOperand("_text3"));
}
BENCHMARK(BM_CharOperandLocal);

void BM_EvaluateCondition(benchmark::State& state) {
  Populate();
  for (auto _ : state) benchmark::DoNotOptimize(EvaluatePostfix("_flag7,1,+,10,<,_flag399[5],9,=,&"));
}
BENCHMARK(BM_EvaluateCondition);

void BM_UnorderedMapYardstick(benchmark::State& state) {
  std::unordered_map<std::string, std::array<int, 100>> map;
  for (int i = 0; i < 400; ++i) map["_flag" + std::to_string(i)] = {};
  std::string key = "_flag399";
  for (auto _ : state) {
    std::string lowered = SjisLower(key);  // the tables compare lower-cased names too
    benchmark::DoNotOptimize(map.find(lowered)->second[5]);
  }
}
BENCHMARK(BM_UnorderedMapYardstick);

const bool kFigures = [] {
  bench::AddFigure({"local Int register lookup / std::unordered_map lookup", bench::FigureKind::kTimeRatio,
                    "BM_IntOperandLocal", "BM_UnorderedMapYardstick"});
  return true;
}();

}  // namespace
}  // namespace orvik

