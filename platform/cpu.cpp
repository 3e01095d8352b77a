/*
 * Reads processor flags through CPUID, times the processor against the tick clock, and takes
 * memory sizes and system names from the kernel and from text files. Cpuid gives zeroed registers
 * where the instruction is missing, so a flag tested in its result reads as absent. ReadTextFile
 * likewise gives an empty string for a file it cannot open, which the parsers turn into a
 * fallback. Nothing is kept between calls, so a repeated call reads, and where it applies
 * measures, anew.
 */
#include "platform/cpu.h"

#include <sys/sysinfo.h>
#include <sys/utsname.h>

#include <fstream>
#include <sstream>
#include <string_view>

#include "platform/clock.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define ORVIK_X86 1
#else
#define ORVIK_X86 0
#endif

namespace orvik {
namespace {

constexpr std::uint32_t kFeatureLeaf = 1;
constexpr std::uint32_t kEdxTimeStampCounter = 1u << 4;
constexpr std::uint32_t kEdxMmx = 1u << 23;
constexpr std::uint32_t kEdxSse = 1u << 25;
// The clock is measured over this many milliseconds; the counter difference
// divided by this many thousands is MHz.
constexpr std::uint32_t kClockWindowMs = 100;
constexpr double kCyclesPerMHzWindow = kClockWindowMs * 1000.0;

constexpr char kMemInfoPath[] = "/proc/meminfo";
const char* const kOsReleasePaths[] = {"/etc/os-release", "/usr/lib/os-release"};

#if ORVIK_X86
std::uint64_t ReadTimeStampCounter() { return __rdtsc(); }
#endif

// A value of os-release: quotes removed, backslash escapes resolved inside
// double quotes (the shell's rules the file follows).
std::string UnquoteOsReleaseValue(std::string_view v) {
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r')) v.remove_suffix(1);
  // Backslashes stay literal inside single quotes. The size test keeps a lone quote from serving
  // as both the opening and the closing one.
  if (v.size() >= 2 && v.front() == '\'' && v.back() == '\'') return std::string(v.substr(1, v.size() - 2));
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') {
    v = v.substr(1, v.size() - 2);
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
      // The character after a backslash is taken as it is, so a\$b gives a$b. A backslash in last
      // place has nothing to escape and is kept.
      if (v[i] == '\\' && i + 1 < v.size()) ++i;
      out += v[i];
    }
    return out;
  }
  return std::string(v);
}

// "<key>: <number> kB" of /proc/meminfo, in bytes; false when absent.
bool MemInfoField(const std::string& text, std::string_view key, std::uint64_t* bytes) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // The colon must follow the key directly, so a longer name that merely begins with the key
    // does not match. The length test comes first because line[key.size()] is read after it.
    if (line.compare(0, key.size(), key) != 0 || line.size() <= key.size() || line[key.size()] != ':') continue;
    std::istringstream fields(line.substr(key.size() + 1));
    std::uint64_t kib = 0;
    if (!(fields >> kib)) return false;
    *bytes = kib * 1024;
    return true;
  }
  return false;
}

std::string ReadTextFile(const char* path) {
  std::ifstream in(path);
  if (!in) return {};
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

}  // namespace

bool ProcessorHasSse() {
#if ORVIK_X86
  return (Cpuid(kFeatureLeaf).edx & kEdxSse) != 0;
#else
  return true;
#endif
}

bool CpuidAvailable() {
#if defined(__x86_64__)
  return true;  // every 64-bit x86 processor has it
#elif defined(__i386__)
  // The ID bit (21) of the flags register can be changed only where the
  // instruction exists.
  std::uint32_t before = 0, after = 0;
  // Flips bit 21 in a copy of the flags, loads the copy, reads the flags back and then restores
  // the first value. A bit that kept the change differs between before and after.
  __asm__ volatile(
      "pushfl\n\t"
      "popl %0\n\t"
      "movl %0, %1\n\t"
      "xorl $0x200000, %1\n\t"
      "pushl %1\n\t"
      "popfl\n\t"
      "pushfl\n\t"
      "popl %1\n\t"
      "pushl %0\n\t"
      "popfl"
      : "=&r"(before), "=&r"(after)
      :
      : "cc");
  return ((before ^ after) & 0x200000u) != 0;
#else
  return false;
#endif
}

CpuidRegisters Cpuid(std::uint32_t leaf) {
  CpuidRegisters r;
#if ORVIK_X86
  if (CpuidAvailable()) __cpuid_count(leaf, 0, r.eax, r.ebx, r.ecx, r.edx);
#else
  (void)leaf;
#endif
  return r;
}

float MeasureClockMHz() {
#if ORVIK_X86
  if (!CpuidAvailable() || (Cpuid(kFeatureLeaf).edx & kEdxTimeStampCounter) == 0) return 0.0f;
  const std::uint64_t startCycles = ReadTimeStampCounter();
  const std::uint32_t startTick = TickCount();
  // The unsigned difference survives a wrap during the wait: from tick 4294967290 to tick 94 is
  // 100 ms, which ends the loop.
  while (TicksSince(startTick, TickCount()) < kClockWindowMs) {
  }
  const std::uint64_t endCycles = ReadTimeStampCounter();
  // A 3 GHz counter advances about 300,000,000 in the window, which fits 32 bits and divides by
  // 100,000 to 3000 MHz.
  const auto cycles = static_cast<std::uint32_t>(endCycles - startCycles);
  return static_cast<float>(cycles / kCyclesPerMHzWindow);
#else
  return 0.0f;
#endif
}

ProcessorBasics ReadProcessorBasics() {
  ProcessorBasics basics;
  // Function 0 reports the highest basic function in EAX, so function 1 is asked only where it
  // exists.
  if (!CpuidAvailable() || Cpuid(0).eax < kFeatureLeaf) return basics;
  const std::uint32_t edx = Cpuid(kFeatureLeaf).edx;
  basics.mmx = (edx & kEdxMmx) != 0;
  basics.sse = (edx & kEdxSse) != 0;
  basics.timeStampCounter = (edx & kEdxTimeStampCounter) != 0;
  if (basics.timeStampCounter) basics.clockMHz = MeasureClockMHz();
  return basics;
}

PhysicalMemory ReadPhysicalMemory() {
  PhysicalMemory memory;
  const std::string text = ReadTextFile(kMemInfoPath);
  std::uint64_t total = 0, available = 0;
  // Text without a MemTotal figure, such as the empty text of an unreadable file, leads to the
  // sysinfo call below.
  if (MemInfoField(text, "MemTotal", &total)) {
    memory.total = total;
    // Kernels before 3.14 have no MemAvailable: free memory is the nearest.
    if (MemInfoField(text, "MemAvailable", &available) || MemInfoField(text, "MemFree", &available)) {
      memory.available = available;
    }
    return memory;
  }
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return memory;
  // sysinfo counts memory in units of mem_unit bytes. A unit of 0 is taken as 1, and the counts
  // are widened to 64 bits before multiplying so that large sizes do not overflow on 32-bit
  // builds.
  const std::uint64_t unit = info.mem_unit ? info.mem_unit : 1;
  memory.total = static_cast<std::uint64_t>(info.totalram) * unit;
  memory.available = (static_cast<std::uint64_t>(info.freeram) + info.bufferram) * unit;
  return memory;
}

std::string DistributionNameFromOsRelease(const std::string& text) {
  std::string pretty, name, version;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // The first equals sign ends the key, so a value may hold more of them. When a key is
    // repeated, its last line wins.
    const std::size_t eq = line.find('=');
    if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    std::string value = UnquoteOsReleaseValue(std::string_view(line).substr(eq + 1));
    if (key == "PRETTY_NAME") pretty = value;
    else if (key == "NAME") name = value;
    else if (key == "VERSION") version = value;
  }
  if (!pretty.empty()) return pretty;
  if (!name.empty()) return version.empty() ? name : name + " " + version;
  return "Linux";
}

bool ReadOperatingSystemName(OperatingSystemName* out) {
  struct utsname uts {};
  if (uname(&uts) != 0) return false;
  std::string release;
  // The first path that yields text is used. If none does, the empty text still gives the
  // distribution name "Linux".
  for (const char* path : kOsReleasePaths) {
    release = ReadTextFile(path);
    if (!release.empty()) break;
  }
  out->distribution = DistributionNameFromOsRelease(release);
  out->kernel = std::string(uts.sysname) + " " + uts.release;
  out->machine = uts.machine;
  return true;
}

}  // namespace orvik
