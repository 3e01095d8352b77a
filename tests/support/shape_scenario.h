// A scenario made from the command shapes: every command once, each argument
// given a value of its kind inside its range. The engine runs it without an
// argument report and the checker finds nothing wrong with it, which holds
// the interpreter, the handlers and the checker to one table.
#pragma once

#include <algorithm>
#include <set>
#include <string>

#include "script/command_shapes.h"

namespace orvik::test {

// The in-range value nearest to 1 (1 keeps clear of "thread 0 pauses itself"
// and of the zero sizes that mean nothing).
inline std::int32_t ShapeValue(const ArgShape& a, const ShapeLimits& limits) {
  if (a.limit == ArgLimit::kNone && a.low > a.high) return a.kind == ArgKind::kPlane ? 2 : 1;
  const std::int32_t wanted = a.kind == ArgKind::kPlane ? 2 : 1;
  return std::clamp(wanted, a.low, ArgHigh(a, limits));
}

inline std::string ShapeArgument(const CommandShape& c, const ArgShape& a, const ShapeLimits& limits) {
  switch (a.kind) {
    case ArgKind::kInt:
    case ArgKind::kPlane:
      if (a.role == ArgRole::kSoundMode) return "3";  // stop: nothing to load
      if (a.role == ArgRole::kRegisterKind) return "0";
      return std::to_string(ShapeValue(a, limits));
    case ArgKind::kCentre: return "\\";
    case ArgKind::kIntReg: return "_r";
    case ArgKind::kNamedReg: return a.role == ArgRole::kIntTarget ? "\"_r\"" : "\"_t\"";
    case ArgKind::kRawText: return "x";
    case ArgKind::kAuto: return "1";
    case ArgKind::kCondition: return c.flow == CommandFlowKind::kBlockLoop ? "_c,2,=" : "0";
    case ArgKind::kText: break;
  }
  switch (a.role) {
    case ArgRole::kImage:
    case ArgRole::kTransitionImage:
    case ArgRole::kSound:
    case ArgRole::kScriptFile: return "\"0\"";
    case ArgRole::kLabel: return c.flow == CommandFlowKind::kCall ? "\"sub\"" : "\"after41\"";
    case ArgRole::kNewRegister: return "\"_n50\"";
    case ArgRole::kRegisterName: return c.number == 51 ? "\"_n50\"" : "\"_r\"";
    case ArgRole::kLocalIntName: return "\"_r\"";
    case ArgRole::kMovie: return "\"x.mpg\"";
    default: return "\"x\"";
  }
}

// The scenario (CR LF lines) without the commands in `leaveOut`. Command 80
// starts "thread.dat", which the caller provides (ShapeThreadScript).
inline std::string ShapeScenario(const std::set<int>& leaveOut = {}, const ShapeLimits& limits = {}) {
  const std::string registers = "50(\"_r\",0)\r\n50(\"_t\",1)\r\n50(\"_c\",0)\r\n";
  std::string s = "$start\r\n" + registers;
  for (const CommandShape& c : CommandShapes()) {
    if (leaveOut.count(c.number) != 0 || c.flow == CommandFlowKind::kReturn) continue;
    if (c.flow == CommandFlowKind::kLoopExit) {
      // Inside a loop that runs its block twice.
      s += "_c=0\r\n123(_c,2,=){\r\n_c=_c,1,+\r\n" + std::to_string(c.number) + "()\r\n}\r\n";
      continue;
    }
    std::string line = std::to_string(c.number) + "(";
    for (std::size_t i = 0; i < c.args.size(); ++i) {
      if (i > 0) line += ",";
      line += ShapeArgument(c, c.args[i], limits);
    }
    line += ")";
    if (c.flow == CommandFlowKind::kBlockIf || c.flow == CommandFlowKind::kBlockElse ||
        c.flow == CommandFlowKind::kBlockLoop) {
      if (c.flow == CommandFlowKind::kBlockLoop) s += "_c=2\r\n";
      line += "{\r\n}";
    }
    s += line + "\r\n";
    if (c.flow == CommandFlowKind::kJump) s += "$after41\r\n";
    if (c.number == 138) s += registers;  // it cleared them
    if (c.number == 37) s += "37(0,0,0,0,0)\r\n";  // the star thread ends again
  }
  s += "%\r\n$sub\r\n43()\r\n";
  return s;
}

inline constexpr char kShapeThreadFile[] = "thread.dat";
inline std::string ShapeThreadScript() { return "$thread\r\n%\r\n"; }

}  // namespace orvik::test
