// What the machine is: the processor's identification instruction and
// time-stamp counter, physical memory and the operating system's name. These
// are raw readings; the machine information record and the processor names
// are made from them by diag/machine.h.
#pragma once

#include <cstdint>
#include <string>

namespace orvik {

// True when the processor runs SSE instructions. Processors that are not x86
// have no SSE to lack, so the answer there is true.
bool ProcessorHasSse();

// The four result registers of one identification function.
struct CpuidRegisters {
  std::uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

// True when the processor has the identification instruction (x86 only; the
// flags register's ID bit can be toggled). False on every other processor.
bool CpuidAvailable();
// Runs identification function `leaf` (sub-function 0). All zero where
// CpuidAvailable() is false.
CpuidRegisters Cpuid(std::uint32_t leaf);

// The processor's clock in MHz from its time-stamp counter over a busy wait
// of at least 100 ms of the engine's millisecond clock: the low 32 bits of the
// counter difference divided by 100,000. 0 without a time-stamp counter.
float MeasureClockMHz();

// What start-up and the default settings need of the processor, without the
// rest of the machine information: the MMX and SSE flags and the clock
// (measured, so this takes about 100 ms when a time-stamp counter exists;
// 0 without one). Everything is false or 0 without identification.
struct ProcessorBasics {
  bool mmx = false;
  bool sse = false;
  bool timeStampCounter = false;
  float clockMHz = 0.0f;
};
ProcessorBasics ReadProcessorBasics();

// Physical memory in bytes as the kernel counts it: the total, and what is
// available to a new program without swapping. Both 0 when unknown.
struct PhysicalMemory {
  std::uint64_t total = 0;
  std::uint64_t available = 0;
};
PhysicalMemory ReadPhysicalMemory();

// The operating system, as the kernel and the distribution name it.
struct OperatingSystemName {
  std::string distribution;  // os-release's PRETTY_NAME (UTF-8), "Linux" when none is given
  std::string kernel;        // kernel name and release, e.g. "Linux 6.1.0-18-amd64"
  std::string machine;       // the hardware name, e.g. "x86_64"
};
// False when the kernel does not say what it is (the fields are then left alone).
bool ReadOperatingSystemName(OperatingSystemName* out);

// Reads os-release text (the distribution's identification file): the
// PRETTY_NAME value with its quotes and escapes removed, else NAME and
// VERSION joined, else "Linux". Exposed for tests.
std::string DistributionNameFromOsRelease(const std::string& text);

}  // namespace orvik
