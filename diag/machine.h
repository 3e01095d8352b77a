// Machine information: what the processor is, its clock, the size of physical
// memory and the operating system's name, gathered into the machine
// information block (state/diag.h) at three moments: at start-up into a
// temporary block for the SSE warning, when the default settings are set
// (into the block at the start of the global record) and when calibration
// runs (the block again, and the operating-system text). The operations run
// on the calling thread and take no lock; the block is the caller's.
#pragma once

#include <cstdint>
#include <string>

#include "state/diag.h"
#include "platform/cpu.h"

namespace orvik {

// Where identification reads the machine: the platform by default, a made-up
// processor in tests.
struct MachineProbe {
  bool (*cpuidAvailable)();
  CpuidRegisters (*cpuid)(std::uint32_t leaf);
  float (*measureClockMHz)();
  PhysicalMemory (*physicalMemory)();
};
const MachineProbe& PlatformMachineProbe();

// Whether identification measures the clock (a busy wait of 100 ms). The
// start-up check only needs the SSE flag and skips it.
enum class ClockReading { kMeasure, kSkip };

// Fills every field of `block` except the operating-system text and the
// reserved words. Without the identification instruction every number is 0,
// the vendor empty and the name "Unknown Core". Memory larger than the 32-bit
// fields hold is stored as their largest value. Returns 1.
int IdentifyMachine(MachineInfo& block);
int IdentifyMachine(MachineInfo& block, const MachineProbe& probe, ClockReading clock = ClockReading::kMeasure);

// Writes the Linux distribution and kernel (Shift-JIS, at most 511 bytes and
// a NUL), e.g. "Debian GNU/Linux 12 (bookworm) [Linux 6.1.0-18-amd64 x86_64]".
// Returns 1, or 0 when the kernel does not say what it is (text unchanged).
int DescribeOperatingSystem(char (&text)[kOperatingSystemTextSize]);
// The text DescribeOperatingSystem writes for these names (Shift-JIS, untruncated).
std::string OperatingSystemText(const OperatingSystemName& os);

// What names a processor: the vendor text and the signature of function 1
// (all fields as the processor reports them, extended model included) and
// the brand string of functions 0x80000002..4 (empty when there is none).
struct ProcessorSignature {
  std::string vendor;
  int family = 0, extendedFamily = 0, model = 0, extendedModel = 0;
  int brandIndex = 0;
  int extBrandId = 0;  // low 12 bits of EBX of function 0x80000001
  std::string brandString;
};
// The processor's name (Shift-JIS): the name table's row for it; where the
// table has none (its fallback "... Unknown Core" texts, and processors newer
// than any row) the processor's own brand string, else the fallback text.
// Empty when the table leaves the name out and there is no brand string.
std::string ProcessorName(const ProcessorSignature& signature);

// The gatherer start-up installs (SetMachineSurveyHook): identification,
// and for calibration also the operating-system text.
void SurveyMachineInto(MachineInfo& block, MachineSurvey kind);

// The four lines of the machine information page, Shift-JIS, from a block.
struct MachineInfoPage {
  std::string processor;        // control 1115
  std::string extensions;       // control 1135
  std::string memory;           // control 1138
  std::string operatingSystem;  // control 1136
};
MachineInfoPage MachineInfoPageLines(const MachineInfo& block);

}  // namespace orvik
