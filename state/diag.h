// Saved records of the diagnostics subsystem.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvik {

inline constexpr int kMachineVendorSize = 13;        // twelve characters and a NUL
inline constexpr int kMachineNameSize = 51;
inline constexpr int kOperatingSystemTextSize = 512;

#pragma pack(push, 1)

// The machine information block at the start of the global record: what the
// processor, the memory and the operating system were at the last default
// settings or calibration. Flags are 1 or 0; texts are Shift-JIS with a NUL.
// The reserved words are never written.
struct MachineInfo {
  char vendor[kMachineVendorSize];  // empty without identification
  char name[kMachineNameSize];
  std::int32_t highestStandard;     // value of function 0
  std::uint32_t highestExtended;    // value of function 0x80000000
  // Signature fields of function 1.
  std::int32_t type;
  std::int32_t family;
  std::int32_t extendedFamily;
  std::int32_t model;
  std::uint8_t reserved0[4];
  std::int32_t stepping;
  std::int32_t brandIndex;
  // The same fields of the extended signature (function 0x80000001).
  std::int32_t extType;
  std::int32_t extFamily;
  std::int32_t extExtendedFamily;
  std::int32_t extModel;
  std::uint8_t reserved1[4];
  std::int32_t extStepping;
  std::int32_t extBrandId;
  std::int32_t cpuidAvailable;
  std::int32_t fpu;
  std::int32_t timeStampCounter;
  std::uint8_t reserved2[4];
  std::int32_t cmov;
  std::int32_t mmx;
  std::int32_t amd3dNow;
  std::int32_t amd3dNowExt;
  std::int32_t sse;
  std::int32_t sse2;
  std::int32_t sse3;
  std::int32_t descriptor;          // low byte of EBX of function 2
  float clockMHz;                   // 0 without a time-stamp counter
  std::uint32_t totalMemory;        // bytes
  std::uint32_t availableMemory;    // bytes
  std::uint8_t reserved3[528];
  char operatingSystem[kOperatingSystemTextSize];
};

#pragma pack(pop)
static_assert(sizeof(MachineInfo) == 1228);
static_assert(offsetof(MachineInfo, name) == 13);
static_assert(offsetof(MachineInfo, highestStandard) == 64);
static_assert(offsetof(MachineInfo, highestExtended) == 68);
static_assert(offsetof(MachineInfo, type) == 72);
static_assert(offsetof(MachineInfo, model) == 84);
static_assert(offsetof(MachineInfo, stepping) == 92);
static_assert(offsetof(MachineInfo, brandIndex) == 96);
static_assert(offsetof(MachineInfo, extType) == 100);
static_assert(offsetof(MachineInfo, extModel) == 112);
static_assert(offsetof(MachineInfo, extStepping) == 120);
static_assert(offsetof(MachineInfo, extBrandId) == 124);
static_assert(offsetof(MachineInfo, cpuidAvailable) == 128);
static_assert(offsetof(MachineInfo, timeStampCounter) == 136);
static_assert(offsetof(MachineInfo, cmov) == 144);
static_assert(offsetof(MachineInfo, amd3dNow) == 152);
static_assert(offsetof(MachineInfo, sse) == 160);
static_assert(offsetof(MachineInfo, sse3) == 168);
static_assert(offsetof(MachineInfo, descriptor) == 172);
static_assert(offsetof(MachineInfo, clockMHz) == 176);
static_assert(offsetof(MachineInfo, totalMemory) == 180);
static_assert(offsetof(MachineInfo, availableMemory) == 184);
static_assert(offsetof(MachineInfo, reserved3) == 188);
static_assert(offsetof(MachineInfo, operatingSystem) == 716);
static_assert(sizeof(float) == 4);

// Gathering the block is the diagnostics subsystem's (diag/machine.h), which
// lies above the subsystems that need it at their moments: the default
// settings (save files) and the calibration of transitions (display).
// Start-up installs the gatherer here; they call SurveyMachine.
enum class MachineSurvey {
  kDefaults,     // the default settings: the block, not the system text
  kCalibration,  // calibration: the block and the operating-system text
};
using MachineSurveyHook = void (*)(MachineInfo& block, MachineSurvey kind);
void SetMachineSurveyHook(MachineSurveyHook hook);
// Fills `block` through the installed gatherer. False, and the block left as
// it was, when none is installed (tests of a subsystem alone).
bool SurveyMachine(MachineInfo& block, MachineSurvey kind);

}  // namespace orvik
