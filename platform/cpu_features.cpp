/*
 * Finds the clock by trying two kernel text files and then, if neither gives a positive number, a
 * busy wait on the time-stamp counter. Each source returns 0 for no answer, which passes the
 * question to the next. The MMX test stands apart and asks CPUID directly.
 */
#include "platform/cpu_features.h"

#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#endif

#include "platform/clock.h"

namespace orvik {
namespace {

constexpr double kMeasureMs = 100.0;
constexpr unsigned kTimeStampCounterBit = 1u << 4;  // EDX of CPUID function 1

// cpuinfo_max_freq holds kHz.
float SysfsMaxMHz() {
  std::FILE* f = std::fopen("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "r");
  if (!f) return 0.0f;
  long khz = 0;
  const bool ok = std::fscanf(f, "%ld", &khz) == 1;
  std::fclose(f);
  // A reading of 3600000 kHz becomes 3600 MHz.
  return ok && khz > 0 ? static_cast<float>(khz / 1000.0) : 0.0f;
}

float ProcCpuinfoMHz() {
  std::FILE* f = std::fopen("/proc/cpuinfo", "r");
  if (!f) return 0.0f;
  char line[256];
  float mhz = 0.0f;
  while (std::fgets(line, sizeof line, f)) {
    // The search stops at the first matching line, so the figure is that of the first processor
    // listed with one.
    if (std::strncmp(line, "cpu MHz", 7) != 0) continue;
    const char* colon = std::strchr(line, ':');
    if (colon) mhz = std::strtof(colon + 1, nullptr);
    break;
  }
  std::fclose(f);
  return mhz > 0.0f ? mhz : 0.0f;
}

float MeasuredMHz() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  // __get_cpuid checks that function 1 is supported before running it.
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || (edx & kTimeStampCounterBit) == 0) return 0.0f;
  const unsigned long long before = __rdtsc();
  const std::uint32_t start = TickCount();
  while (TicksSince(start, TickCount()) < kMeasureMs) {
  }
  const unsigned long long cycles = __rdtsc() - before;
  // The full 64-bit difference is divided: 250,000,000 cycles over 100,000 give 2500 MHz.
  return static_cast<float>(static_cast<double>(cycles) / (kMeasureMs * 1000.0));
#else
  return 0.0f;
#endif
}

}  // namespace

bool ProcessorHasMmx() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  return (edx & bit_MMX) != 0;
#else
  return true;
#endif
}

float ProcessorClockMHz() {
  if (const float mhz = SysfsMaxMHz(); mhz > 0.0f) return mhz;
  if (const float mhz = ProcCpuinfoMHz(); mhz > 0.0f) return mhz;
  return MeasuredMHz();
}

}  // namespace orvik
