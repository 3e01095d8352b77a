// Machine information: this machine's processor as the kernel sees it, a
// made-up processor read field by field, the name table, the page's lines and
// the operating-system text.
#include "diag/machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "platform/encoding.h"

namespace orvik {
namespace {

// A file that cannot be opened gives an empty string, which the callers take as "the kernel does
// not say". Reading through the stream buffer up to its end also works for /proc files, whose
// reported size is 0.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// A string of nothing but blanks gives an empty one; without that early return, substr would be
// called with npos and throw. For " ab " the first kept index is 1 and the last is 2, so the
// length is 2 - 1 + 1 = 2.
std::string Trim(const std::string& s) {
  const std::size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// Trims first, then drops a space that follows a space already kept, so "A   B" becomes "A B".
// Only spaces are merged; tabs inside the text stay.
std::string Squeeze(const std::string& s) {
  std::string out;
  for (char c : Trim(s)) {
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out += c;
  }
  return out;
}

// The first processor's block of /proc/cpuinfo as key and value.
std::map<std::string, std::string> KernelCpuInfo() {
  std::map<std::string, std::string> fields;
  std::istringstream lines(ReadFile("/proc/cpuinfo"));
  std::string line;
  while (std::getline(lines, line)) {
    // A blank line ends a processor's block. Reading on would let the later processors overwrite
    // the values of the first.
    if (Trim(line).empty()) break;
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    // The split is at the first colon, so a value may contain colons itself. A key with nothing
    // after its colon is stored with an empty value.
    fields[Trim(line.substr(0, colon))] = Trim(line.substr(colon + 1));
  }
  return fields;
}

// Whole words are needed for the flag test: a plain text search for "sse" would also succeed on a
// line that holds only "sse2".
std::set<std::string> Words(const std::string& text) {
  std::set<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.insert(w);
  return words;
}

// The kernel's idea of the clock in MHz: the nominal frequency where cpufreq
// gives one, and the figure of /proc/cpuinfo. Empty when it says nothing.
std::vector<double> KernelClockFigures(const std::map<std::string, std::string>& cpu) {
  std::vector<double> figures;
  for (const char* path : {"/sys/devices/system/cpu/cpu0/cpufreq/base_frequency",
                           "/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq"}) {
    const std::string text = Trim(ReadFile(path));
    // The cpufreq files give kHz, so 3000000 becomes 3000 MHz. A missing file reads as empty and
    // is passed over, because stod would throw on an empty string.
    if (!text.empty()) figures.push_back(std::stod(text) / 1000.0);
  }
  if (auto it = cpu.find("cpu MHz"); it != cpu.end() && !it->second.empty()) figures.push_back(std::stod(it->second));
  return figures;
}

#if defined(__x86_64__) || defined(__i386__)
TEST(MachineInfoTest, ThisMachineDecodesAsTheKernelSeesIt) {
  const auto cpu = KernelCpuInfo();
  ASSERT_TRUE(cpu.count("vendor_id")) << "no /proc/cpuinfo";
  MachineInfo block;
  // The block is filled with a pattern first, so that a field which is never written shows up as
  // 0xAB bytes instead of a plausible zero. The checks on the reserved words and the system text
  // depend on this.
  std::memset(static_cast<void*>(&block), 0xAB, sizeof block);
  ASSERT_EQ(IdentifyMachine(block), 1);

  EXPECT_EQ(block.cpuidAvailable, 1);
  EXPECT_EQ(std::string(block.vendor), cpu.at("vendor_id"));
  // The kernel reports one combined family number: the extended family is added only when the base
  // family is 15. A block with 15 and 10 therefore corresponds to "cpu family 25".
  const int family = block.family == 15 ? block.family + block.extendedFamily : block.family;
  EXPECT_EQ(family, std::stoi(cpu.at("cpu family")));
  // The kernel's model number also has the extended model above the low four bits, so a kernel
  // model of 158 (0x9E) must appear here as 14.
  EXPECT_EQ(block.model, std::stoi(cpu.at("model")) & 0xF) << "the block keeps the model's low four bits";
  EXPECT_EQ(block.stepping, std::stoi(cpu.at("stepping")));
  EXPECT_EQ(block.highestStandard, std::stoi(cpu.at("cpuid level")));

  const std::set<std::string> flags = Words(cpu.at("flags"));
  // The left column uses the kernel's spellings, in which SSE3 is called "pni". Each field has to
  // be exactly 0 or 1, not just non-zero, because it is compared with the presence of the word.
  const struct { const char* flag; std::int32_t value; } kFlags[] = {
      {"fpu", block.fpu},   {"tsc", block.timeStampCounter}, {"cmov", block.cmov}, {"mmx", block.mmx},
      {"sse", block.sse},   {"sse2", block.sse2},            {"pni", block.sse3},  {"3dnow", block.amd3dNow},
      {"3dnowext", block.amd3dNowExt},
  };
  for (const auto& f : kFlags) EXPECT_EQ(f.value, flags.count(f.flag) ? 1 : 0) << f.flag;

  // A processor of today is newer than every row of the name table: it is
  // called by its own brand string, as the kernel calls it.
  const int fullModel = std::stoi(cpu.at("model"));
  // A full model above 15 means that the extended model is in use. Below that, and with no
  // extended family, a table row might name the processor, so only a non-empty name is required.
  if (fullModel > 15 || block.extendedFamily != 0) {
    // The kernel's text may contain runs of blanks, while the name in the block has them merged,
    // so the kernel's side is squeezed before comparing.
    EXPECT_EQ(std::string(block.name), Squeeze(cpu.at("model name")));
  }
  EXPECT_NE(block.name[0], '\0');

  std::uint64_t total = 0;
  std::istringstream meminfo(ReadFile("/proc/meminfo"));
  for (std::string key; meminfo >> key;) {
    if (key == "MemTotal:") {
      meminfo >> total;
      // The file gives the amount in kB. The sum is kept in 64 bits, because a machine with 4 GiB
      // or more would already overflow 32 bits here.
      total *= 1024;
      break;
    }
  }
  ASSERT_GT(total, 0u);
  // The block has 32 bits for memory, so a larger amount is expected as 0xFFFFFFFF and not as its
  // low 32 bits.
  EXPECT_EQ(block.totalMemory, static_cast<std::uint32_t>(std::min<std::uint64_t>(total, 0xFFFFFFFFu)));
  EXPECT_GT(block.availableMemory, 0u);
  // Both figures are held to the same 32-bit limit, so on a large machine they can be equal.
  EXPECT_LE(block.availableMemory, block.totalMemory);

  for (std::uint8_t byte : block.reserved3) ASSERT_EQ(byte, 0xAB) << "reserved words are never written";
  EXPECT_EQ(static_cast<unsigned char>(block.operatingSystem[0]), 0xAB) << "identification leaves the system text";

  if (!block.timeStampCounter) {
    EXPECT_EQ(block.clockMHz, 0.0f);
    GTEST_SKIP() << "no time-stamp counter: clock 0";
  }
  const std::vector<double> figures = KernelClockFigures(cpu);
  if (figures.empty()) GTEST_SKIP() << "the kernel gives no clock figure (a virtual machine?): clock not compared";
  bool near = false;
  std::string seen;
  for (double f : figures) {
    // One matching figure is enough, within ten percent: for 3000 MHz anything from 2700 to 3300
    // passes. The figures can differ among themselves, since one is the current clock and others
    // are nominal or maximum ones.
    near = near || std::fabs(block.clockMHz - f) <= 0.1 * f;
    seen += std::to_string(f) + " ";
  }
  EXPECT_TRUE(near) << "measured " << block.clockMHz << " MHz, the kernel says " << seen;
}
#else
// On other architectures the call still returns 1. The caller learns from cpuidAvailable that the
// processor fields hold nothing.
TEST(MachineInfoTest, ThisMachineHasNoIdentification) {
  MachineInfo block{};
  ASSERT_EQ(IdentifyMachine(block), 1);
  EXPECT_EQ(block.cpuidAvailable, 0);
  EXPECT_EQ(block.family, 0);
  EXPECT_EQ(block.clockMHz, 0.0f);
  EXPECT_STREQ(block.name, "Unknown Core");
}
#endif

// ---- A made-up processor ------------------------------------------------------

struct FakeProcessor {
  // What the probe answers from. A leaf that a test does not set reads as four zero registers, and
  // clockReads counts how often the clock was measured, so a test can prove that it was not.
  bool available = true;
  std::map<std::uint32_t, CpuidRegisters> leaves;
  PhysicalMemory memory{2048000000ull, 1024000000ull};
  int clockReads = 0;
};
// The probe's lambdas capture nothing, so they reach the running test's processor through this
// pointer. It is set only between SetUp and TearDown, and the probe must not be called outside
// that span.
FakeProcessor* g_fake = nullptr;

const MachineProbe kFakeProbe{
    [] { return g_fake->available; },
    [](std::uint32_t leaf) {
      auto it = g_fake->leaves.find(leaf);
      return it == g_fake->leaves.end() ? CpuidRegisters{} : it->second;
    },
    [] {
      ++g_fake->clockReads;
      return 1234.5f;
    },
    [] { return g_fake->memory; },
};

// Copies the four characters in memory order, so on a little-endian machine 'G' of "Genu" lands in
// the lowest byte, as CPUID delivers it. The argument must have at least four characters; the
// terminator is not copied.
std::uint32_t Chars(const char* four) {
  std::uint32_t v;
  std::memcpy(&v, four, 4);
  return v;
}

// Spreads the brand over leaves 0x80000002 to 0x80000004, 16 bytes each, in the order eax, ebx,
// ecx, edx. A shorter text is padded with zeros and a longer one is cut at 48 bytes. A text of
// exactly 48 leaves no terminator, which the longest-name test uses.
void SetBrand(FakeProcessor& p, const char* brand48) {
  char text[48] = {};
  std::memcpy(text, brand48, std::min(std::strlen(brand48), sizeof text));
  for (int i = 0; i < 3; ++i) {
    CpuidRegisters r;
    std::memcpy(&r.eax, text + 16 * i, 4);
    std::memcpy(&r.ebx, text + 16 * i + 4, 4);
    std::memcpy(&r.ecx, text + 16 * i + 8, 4);
    std::memcpy(&r.edx, text + 16 * i + 12, 4);
    p.leaves[0x80000002u + i] = r;
  }
}

// Each test gets a fresh FakeProcessor, so leaves and clock counts do not carry over from one test
// to the next.
class FakeMachineTest : public ::testing::Test {
 protected:
  void SetUp() override { g_fake = &fake_; }
  void TearDown() override { g_fake = nullptr; }
  FakeProcessor fake_;
};

TEST_F(FakeMachineTest, EveryFieldComesFromItsBits) {
  // The registers are listed as eax, ebx, ecx, edx, but the vendor is spelled by ebx, edx, ecx.
  // That is why "ntel" stands before "ineI" here and the result is still "GenuineIntel".
  fake_.leaves[0] = {2, Chars("Genu"), Chars("ntel"), Chars("ineI")};
  // Type 2, family 6, extended model 3, extended family 0x12, model 9, stepping 5.
  fake_.leaves[1] = {(0x12u << 20) | (3u << 16) | (2u << 12) | (6u << 8) | (9u << 4) | 5u, 0xFFFFFF16u, 0x1u,
                     (1u << 0) | (1u << 4) | (1u << 15) | (1u << 23) | (1u << 25)};
  // Only the low byte 0x7C is expected in the descriptor field; the other bytes are set to show
  // that they are masked off.
  fake_.leaves[2] = {0, 0xABCDEF7Cu, 0, 0};
  // The highest extended leaf has to reach 0x80000004, or the three brand leaves set below would
  // not be available.
  fake_.leaves[0x80000000u] = {0x80000004u, 0, 0, 0};
  // Only the low 12 bits of ebx count, so 0xFFFFF10A gives 0x10A. In edx bit 31 is set and bit 30
  // is clear, which separates amd3dNow from amd3dNowExt.
  fake_.leaves[0x80000001u] = {(1u << 12) | (0xFu << 8) | (0x21u << 20) | (7u << 4) | 3u, 0xFFFFF10Au, 0,
                               (1u << 31)};
  SetBrand(fake_, "   Made-up   Processor 9000  ");
  MachineInfo b;
  std::memset(static_cast<void*>(&b), 0xCD, sizeof b);
  ASSERT_EQ(IdentifyMachine(b, kFakeProbe), 1);
  EXPECT_STREQ(b.vendor, "GenuineIntel");
  EXPECT_EQ(b.highestStandard, 2);
  EXPECT_EQ(b.highestExtended, 0x80000004u);
  EXPECT_EQ(b.type, 2);
  EXPECT_EQ(b.family, 6);
  EXPECT_EQ(b.extendedFamily, 0x12);
  EXPECT_EQ(b.model, 9);
  EXPECT_EQ(b.stepping, 5);
  // The brand index is the low byte of ebx: 0xFFFFFF16 gives 0x16, which is 22.
  EXPECT_EQ(b.brandIndex, 0x16);
  EXPECT_EQ(b.extType, 1);
  EXPECT_EQ(b.extFamily, 15);
  EXPECT_EQ(b.extExtendedFamily, 0x21);
  EXPECT_EQ(b.extModel, 7);
  EXPECT_EQ(b.extStepping, 3);
  EXPECT_EQ(b.extBrandId, 0x10A);
  EXPECT_EQ(b.cpuidAvailable, 1);
  EXPECT_EQ(b.fpu, 1);
  EXPECT_EQ(b.timeStampCounter, 1);
  EXPECT_EQ(b.cmov, 1);
  EXPECT_EQ(b.mmx, 1);
  EXPECT_EQ(b.sse, 1);
  // In edx bit 25 (SSE) is set and bit 26 (SSE2) is clear, while SSE3 comes from bit 0 of ecx. A
  // mix-up of neighbouring bits or of the two registers would show here.
  EXPECT_EQ(b.sse2, 0);
  EXPECT_EQ(b.sse3, 1);
  EXPECT_EQ(b.amd3dNow, 1);
  EXPECT_EQ(b.amd3dNowExt, 0);
  EXPECT_EQ(b.descriptor, 0x7C);
  EXPECT_EQ(b.clockMHz, 1234.5f);
  EXPECT_EQ(b.totalMemory, 2048000000u);
  EXPECT_EQ(b.availableMemory, 1024000000u);
  // Its signature needs the extended fields, so no row of the table fits it:
  // the brand string names it (brand index 22 would otherwise say Pentium M).
  EXPECT_STREQ(b.name, "Made-up Processor 9000");
  // The reserved areas must keep the fill pattern, so identification may not clear the block as a
  // whole and has to write field by field.
  for (std::uint8_t byte : b.reserved0) EXPECT_EQ(byte, 0xCD);
  for (std::uint8_t byte : b.reserved1) EXPECT_EQ(byte, 0xCD);
  for (std::uint8_t byte : b.reserved2) EXPECT_EQ(byte, 0xCD);
  for (std::uint8_t byte : b.reserved3) ASSERT_EQ(byte, 0xCD);
  EXPECT_EQ(static_cast<unsigned char>(b.operatingSystem[0]), 0xCD);

  // The start-up check does not wait for the clock.
  fake_.clockReads = 0;
  IdentifyMachine(b, kFakeProbe, ClockReading::kSkip);
  EXPECT_EQ(fake_.clockReads, 0);
  // The block still held 1234.5 from the call before, so skipping the clock has to write 0 and not
  // merely leave the field alone.
  EXPECT_EQ(b.clockMHz, 0.0f);
  EXPECT_EQ(b.sse, 1);
}

TEST_F(FakeMachineTest, MissingFunctionsLeaveTheirFieldsZero) {
  // Only function 0: no signature, no extended functions, name from the vendor.
  fake_.leaves[0] = {0, Chars("Auth"), Chars("cAMD"), Chars("enti")};
  // Every bit is set here although leaf 0 announces 0 as the highest function. If leaf 1 were read
  // anyway, family and sse would not be zero below.
  fake_.leaves[1] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  fake_.leaves[0x80000000u] = {0x80000008u, 0, 0, 0};
  MachineInfo b;
  std::memset(static_cast<void*>(&b), 0x11, sizeof b);
  IdentifyMachine(b, kFakeProbe);
  EXPECT_STREQ(b.vendor, "AuthenticAMD");
  EXPECT_EQ(b.family, 0);
  EXPECT_EQ(b.sse, 0);
  EXPECT_EQ(b.highestExtended, 0u) << "extended functions are asked only after function 1";
  EXPECT_EQ(b.timeStampCounter, 0);
  EXPECT_EQ(b.clockMHz, 0.0f) << "no time-stamp counter, no clock";
  EXPECT_EQ(fake_.clockReads, 0);

  // Function 1 but extended functions only up to 0x80000000.
  fake_.leaves[0].eax = 1;
  // Family 15, model 4, with no feature bits. This second call reuses the same block, so it also
  // shows that old values are replaced.
  fake_.leaves[1] = {(15u << 8) | (4u << 4), 0, 0, 0};
  fake_.leaves[0x80000000u] = {0x80000000u, 0, 0, 0};
  // All ones again, this time in an extended leaf above the announced maximum of 0x80000000. The
  // zeros in extFamily, extBrandId and amd3dNow prove that it was not used.
  fake_.leaves[0x80000001u] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  IdentifyMachine(b, kFakeProbe);
  EXPECT_EQ(b.family, 15);
  EXPECT_EQ(b.extFamily, 0);
  EXPECT_EQ(b.extBrandId, 0);
  EXPECT_EQ(b.amd3dNow, 0);
  // The name follows from brand id 0. The expected names in the table test fit 2200 plus 100 times
  // the low bits of the id: 0x0A is 10 and gives 3200+, 0x12 is 18 and gives 4000+. Ids with 0x100
  // set come without "mobile", so id 0 gives "2200+" with it.
  EXPECT_EQ(SjisToUtf8(b.name), "AMD Athlon 64 2200+ (0.13μm Socket754) mobile");
}

TEST_F(FakeMachineTest, WithoutIdentificationEveryNumberIsZero) {
  // The leaves below are filled with usable data all the same, so a result of zero can only come
  // from respecting this answer.
  fake_.available = false;
  fake_.leaves[0] = {5, Chars("Genu"), Chars("ntel"), Chars("ineI")};
  fake_.leaves[1] = {0x6F5u, 0xFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  MachineInfo b;
  // The fill makes a field that was merely left alone fail the check for zero.
  std::memset(static_cast<void*>(&b), 0x77, sizeof b);
  IdentifyMachine(b, kFakeProbe);
  EXPECT_STREQ(b.vendor, "");
  EXPECT_STREQ(b.name, "Unknown Core");
  const std::int32_t* numbers[] = {&b.highestStandard, &b.type,     &b.family, &b.model,    &b.stepping,
                                   &b.brandIndex,      &b.extFamily, &b.fpu,   &b.timeStampCounter, &b.mmx,
                                   &b.sse,             &b.sse3,      &b.descriptor, &b.cpuidAvailable};
  for (const std::int32_t* n : numbers) EXPECT_EQ(*n, 0);
  EXPECT_EQ(b.highestExtended, 0u);
  EXPECT_EQ(b.clockMHz, 0.0f);
  EXPECT_EQ(fake_.clockReads, 0);
  // The memory query does not depend on the processor.
  EXPECT_EQ(b.totalMemory, 2048000000u);
}

TEST_F(FakeMachineTest, MemoryBeyondThirtyTwoBitsIsTheLargestValue) {
  // Cut down to 32 bits, 24 GiB would read as 0 and 5 GiB as 1 GiB, so both must be held at the
  // largest value instead.
  fake_.memory = {24ull << 30, 5ull << 30};
  MachineInfo b{};
  IdentifyMachine(b, kFakeProbe);
  EXPECT_EQ(b.totalMemory, 0xFFFFFFFFu);
  EXPECT_EQ(b.availableMemory, 0xFFFFFFFFu);
  // 3 GiB is 3221225472, which fits in 32 bits only when they are unsigned; a signed limit would
  // already stop at 2147483647.
  fake_.memory = {3ull << 30, 1ull << 30};
  IdentifyMachine(b, kFakeProbe);
  EXPECT_EQ(b.totalMemory, 3u << 30);
  EXPECT_EQ(b.availableMemory, 1u << 30);
}

// ---- The name table ------------------------------------------------------------

TEST(ProcessorNameTest, TableRowsFallbacksAndBrandStrings) {
  // One processor signature and the name expected for it. An empty brand means that the processor
  // has no brand string.
  struct Case {
    const char* vendor;
    int family, extendedFamily, model, extendedModel, brandIndex, extBrandId;
    const char* brand;
    const char* name;  // UTF-8
  };
  // Together the rows fix the order of choice: a matching table row first, then the brand string,
  // then the vendor's "Unknown Core" text. Intel family 6 model 14 shows the last two steps, once
  // with a brand and once without. In some families no fallback exists and the name stays empty,
  // as for Intel family 15 model 6.
  const Case kCases[] = {
      {"GenuineIntel", 4, 0, 0, 0, 0, 0, "", "Intel i80486DX-25/33"},
      {"GenuineIntel", 4, 0, 6, 0, 0, 0, "", "Intel i80486 Unknown Core"},
      {"GenuineIntel", 5, 0, 7, 0, 0, 0, "", "Intel Pentium (P54C)"},
      {"GenuineIntel", 6, 0, 3, 0, 0, 0, "", "Intel PentiumⅡ(0.28 μm)"},
      {"GenuineIntel", 6, 0, 10, 0, 0, 0, "", "Intel PentiumⅢ(0.18 μm)"},
      {"GenuineIntel", 6, 0, 9, 0, 22, 0, "", "Intel Pentium M(0.13μm)"},
      {"GenuineIntel", 6, 0, 9, 0, 18, 0, "", "Intel Celeron M(0.13μm)"},
      {"GenuineIntel", 6, 0, 13, 0, 3, 0, "", "Intel Pentium M or Celeron M(0.09μm)"},
      // A table row wins over the brand string.
      {"GenuineIntel", 6, 0, 8, 0, 0, 0, "Intel(R) Pentium(R) III", "Intel PentiumⅢ(0.18 μm)"},
      {"GenuineIntel", 6, 0, 14, 0, 0, 0, "", "Intel Pentium Unknown Core"},
      {"GenuineIntel", 6, 0, 14, 0, 0, 0, "  Genuine Intel(R) CPU  T2300  ", "Genuine Intel(R) CPU T2300"},
      {"GenuineIntel", 6, 0, 5, 9, 0, 0, "Intel(R) Core(TM) i7-10700", "Intel(R) Core(TM) i7-10700"},
      {"GenuineIntel", 7, 0, 0, 0, 0, 0, "", "Intel Itanium Merced Core(0.18μm)"},
      {"GenuineIntel", 7, 1, 0, 0, 0, 0, "", "Intel Itanium2 McKinley Core(0.18μm)"},
      {"GenuineIntel", 7, 1, 5, 0, 0, 0, "", "Intel Itanium2 Unknown Core"},
      {"GenuineIntel", 15, 0, 2, 0, 9, 0, "", "Intel Pentium 4(0.13μm)"},
      {"GenuineIntel", 15, 0, 2, 0, 3, 0, "", "Intel Pentium 4 Unknown Core"},
      {"GenuineIntel", 15, 0, 3, 0, 0, 0, "", "Intel Celeron D Core(0.09 μm)"},
      {"GenuineIntel", 15, 0, 6, 0, 0, 0, "", ""},  // no row: the name stays empty
      {"GenuineIntel", 15, 0, 6, 0, 0, 0, "Intel(R) Pentium(R) D CPU", "Intel(R) Pentium(R) D CPU"},
      {"GenuineIntel", 11, 0, 0, 0, 0, 0, "", "Intel Unknown Core"},
      {"AuthenticAMD", 4, 0, 14, 0, 0, 0, "", "AMD 5x86"},
      {"AuthenticAMD", 5, 0, 8, 0, 0, 0, "", "AMD K6-2"},
      {"AuthenticAMD", 5, 0, 5, 0, 0, 0, "", "AMD 80586 Unknown Core"},
      {"AuthenticAMD", 6, 0, 2, 0, 0, 0, "", "AMD Athlon (0.18μm)"},
      {"AuthenticAMD", 6, 0, 8, 0, 0, 0, "", "AMD Athlon (TH/AP core)"},
      {"AuthenticAMD", 6, 0, 12, 0, 0, 0, "", "AMD 80686 Unknown Core"},
      {"AuthenticAMD", 15, 0, 4, 0, 0, 0x10A, "", "AMD Athlon 64 3200+ (0.13μm Socket754)"},
      {"AuthenticAMD", 15, 0, 4, 0, 0, 0x0A, "", "AMD Athlon 64 3200+ (0.13μm Socket754) mobile"},
      {"AuthenticAMD", 15, 0, 11, 0, 0, 0x112, "", "AMD Athlon 64 4000+ (0.13μm Socket939)"},
      {"AuthenticAMD", 15, 0, 5, 0, 0, 0, "", "AMD Athlon 64 FX or Opteron(0.13 μm)"},
      {"AuthenticAMD", 15, 0, 9, 0, 0, 0, "", "AMD K8 Unknown Core"},
      {"AuthenticAMD", 15, 10, 1, 1, 0, 0, "AMD EPYC", "AMD EPYC"},
      {"AuthenticAMD", 15, 10, 1, 1, 0, 0, "", "AMD K8 Unknown Core"},
      {"AuthenticAMD", 7, 0, 0, 0, 0, 0, "", ""},
      {"CyrixInstead", 5, 0, 4, 0, 0, 0, "", "Cyrix MediaGX Core"},
      {"CyrixInstead", 5, 0, 3, 0, 0, 0, "", "Cyrix Cyrix 6x86 Core"},
      {"CyrixInstead", 3, 0, 0, 0, 0, 0, "", "Cyrix Unknown Core"},
      {"UMC UMC UMC ", 4, 0, 2, 0, 0, 0, "", "UMC 80486 U5S Core"},
      {"NexGenDriven", 5, 0, 0, 0, 0, 0, "", "NexGen Nx586 Core"},
      {"CentaurHauls", 6, 0, 9, 0, 0, 0, "", "Centaur C3 Core"},
      {"CentaurHauls", 6, 0, 10, 0, 0, 0, "VIA Nano", "VIA Nano"},
      {"RiseRiseRise", 5, 0, 2, 0, 0, 0, "", "Rise mP6 (0.18μm)"},
      {"SiS SiS SiS ", 5, 0, 0, 0, 0, 0, "", "SiS 55x Core"},
      {"GenuineTMx86", 5, 0, 4, 0, 0, 0, "", "Transmeta Crusoe TM3x00 and TM5x00"},
      {"Geode by NSC", 5, 0, 5, 0, 0, 0, "", "NS Geode Core"},
      {"HygonGenuine", 15, 9, 0, 0, 0, 0, "", "Unknown Core"},
      {"HygonGenuine", 15, 9, 0, 0, 0, 0, "Hygon C86 3185", "Hygon C86 3185"},
  };
  for (const Case& c : kCases) {
    // A new signature for every row, so no value is left over from the row before.
    ProcessorSignature s;
    s.vendor = c.vendor;
    s.family = c.family;
    s.extendedFamily = c.extendedFamily;
    s.model = c.model;
    s.extendedModel = c.extendedModel;
    s.brandIndex = c.brandIndex;
    s.extBrandId = c.extBrandId;
    s.brandString = c.brand;
    // The names are returned as Shift-JIS while this source is UTF-8, hence the conversion before
    // comparing.
    EXPECT_EQ(SjisToUtf8(ProcessorName(s)), c.name)
        << c.vendor << " family " << c.family << "/" << c.extendedFamily << " model " << c.model << "/"
        << c.extendedModel;
  }
  // The names are Shift-JIS: "Ⅱ" is 0x87 0x55 and "μ" 0x83 0xCA.
  ProcessorSignature two;
  two.vendor = "GenuineIntel";
  two.family = 6;
  two.model = 3;
  // A hex escape takes in every hex digit that follows it. Here '(' and 'm' end the escapes; a
  // name with a digit or a letter from a to f at that place would need the literal to be split.
  EXPECT_EQ(ProcessorName(two), "Intel Pentium\x87\x55(0.28 \x83\xCAm)");
}

TEST_F(FakeMachineTest, TheLongestBrandStringFitsTheNameField) {
  fake_.leaves[0] = {1, Chars("Genu"), Chars("ntel"), Chars("ineI")};
  // Family 6 with extended model 1: the extended field keeps the table rows from matching, so the
  // brand string is used.
  fake_.leaves[1] = {(6u << 8) | (1u << 16), 0, 0, 0};
  fake_.leaves[0x80000000u] = {0x80000004u, 0, 0, 0};
  const std::string brand(48, 'X');
  SetBrand(fake_, brand.c_str());
  MachineInfo b{};
  IdentifyMachine(b, kFakeProbe);
  // The 48 characters arrive without a terminator, and the block is read here as a C string. The
  // name field therefore needs room for 49 bytes and a zero after the last X.
  EXPECT_EQ(std::string(b.name), brand);
}

// ---- The page and the system text --------------------------------------------

TEST(MachineInfoPageTest, LinesAsThePageShowsThem) {
  MachineInfo b{};
  // The page shows the clock with two decimals.
  b.clockMHz = 2596.13f;
  b.type = 0;
  b.family = 15;
  b.model = 1;
  b.stepping = 1;
  b.brandIndex = 0;
  b.mmx = 1;
  b.sse = 1;
  b.sse2 = 1;
  b.sse3 = 1;
  b.totalMemory = 2048000000u;
  // One byte less than 1000 times 1024000, chosen to show that the division rounds down: the page
  // must say 999.
  b.availableMemory = 1023999999u;
  std::strcpy(b.operatingSystem, "Debian GNU/Linux 12 (bookworm) [Linux 6.1.0 x86_64]");
  const MachineInfoPage page = MachineInfoPageLines(b);
  EXPECT_EQ(page.processor, "[2596.13]MHz Type[0]  Family[15]  Model[1]  Stepping[1]  Brand[0]");
  EXPECT_EQ(page.extensions, "MMX[1]  SSE[1]  SSE2[1]  SSE3[1]  3DNow[0]  3DNowExt[0]");
  // The figures are bytes divided by 1024000, neither 1000000 nor 1048576: 2048000000 / 1024000 =
  // 2000.
  EXPECT_EQ(SjisToUtf8(page.memory), "メモリ総容量  [2000]MByte メモリ使用可能量  [999]MByte");
  EXPECT_EQ(page.operatingSystem, "Debian GNU/Linux 12 (bookworm) [Linux 6.1.0 x86_64]");
  // The largest value gives 4294967295 / 1024000 = 4194. Treated as signed it would be -1, and the
  // page would show 0.
  b.totalMemory = 0xFFFFFFFFu;
  EXPECT_EQ(SjisToUtf8(MachineInfoPageLines(b).memory), "メモリ総容量  [4194]MByte メモリ使用可能量  [999]MByte")
      << "unsigned division";
}

TEST(OperatingSystemTest, DistributionAndKernel) {
  // PRETTY_NAME wins wherever it stands in the text. Without it NAME is used, followed by VERSION
  // if there is one, and an empty text gives "Linux". Both kinds of quotes are removed, backslash
  // escapes are resolved inside double quotes, and a carriage return at the end of a line is
  // dropped.
  const struct { const char* osRelease; const char* name; } kReleases[] = {
      {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n", "Debian GNU/Linux 12 (bookworm)"},
      {"# comment\nNAME='Arch Linux'\nPRETTY_NAME='Arch Linux'\n", "Arch Linux"},
      {"PRETTY_NAME=\"Say \\\"hi\\\" \\\\ now\"\n", "Say \"hi\" \\ now"},
      {"NAME=Gentoo\nVERSION=\"2.14\"\n", "Gentoo 2.14"},
      {"NAME=Plain\r\n", "Plain"},
      {"", "Linux"},
  };
  for (const auto& r : kReleases) EXPECT_EQ(DistributionNameFromOsRelease(r.osRelease), r.name) << r.osRelease;

  EXPECT_EQ(OperatingSystemText({"Debian GNU/Linux 12 (bookworm)", "Linux 6.1.0-18-amd64", "x86_64"}),
            "Debian GNU/Linux 12 (bookworm) [Linux 6.1.0-18-amd64 x86_64]");
  // With an empty machine type no blank is left before the closing bracket. The parts go in as
  // UTF-8 and the result comes out as Shift-JIS.
  EXPECT_EQ(SjisToUtf8(OperatingSystemText({"ディストリ 1", "Linux 6.1", ""})), "ディストリ 1 [Linux 6.1]");

  // This machine: its kernel release and its distribution's name.
  char text[kOperatingSystemTextSize];
  std::memset(text, 0, sizeof text);
  ASSERT_EQ(DescribeOperatingSystem(text), 1);
  const std::string description = SjisToUtf8(text);
  const std::string release = Trim(ReadFile("/proc/sys/kernel/osrelease"));
  if (!release.empty()) {
    EXPECT_NE(description.find("Linux " + release), std::string::npos) << description;
  }
  std::string osRelease = ReadFile("/etc/os-release");
  // The second path is the fallback when /etc has no such file. If both are missing, the text is
  // empty and the expected name is "Linux".
  if (osRelease.empty()) osRelease = ReadFile("/usr/lib/os-release");
  // rfind with position 0 can match only at the start, so this tests that the description begins
  // with the distribution's name.
  EXPECT_EQ(description.rfind(DistributionNameFromOsRelease(osRelease), 0), 0u) << description;
}

TEST(OperatingSystemTest, OnlyCalibrationWritesTheSystemText) {
  MachineInfo b{};
  // The block starts zeroed, so an empty system text afterwards means that this survey did not
  // write one.
  SurveyMachineInto(b, MachineSurvey::kDefaults);
  EXPECT_NE(b.name[0], '\0');
  EXPECT_EQ(b.operatingSystem[0], '\0') << "the defaults leave the system text alone";
  SurveyMachineInto(b, MachineSurvey::kCalibration);
  EXPECT_NE(b.operatingSystem[0], '\0');

  // Through the state's hook, as the subsystems below ask for it.
  MachineInfo c{};
  // Without a hook the request returns false and leaves the block untouched, which the zero in
  // cpuidAvailable confirms.
  SetMachineSurveyHook(nullptr);
  EXPECT_FALSE(SurveyMachine(c, MachineSurvey::kCalibration));
  EXPECT_EQ(c.cpuidAvailable, 0);
  SetMachineSurveyHook(SurveyMachineInto);
  EXPECT_TRUE(SurveyMachine(c, MachineSurvey::kCalibration));
  // Both blocks were filled by the same calibration on the same machine, once directly and once
  // through the hook, so the texts must agree.
  EXPECT_STREQ(c.operatingSystem, b.operatingSystem);
  // The hook outlives this test, so it is removed again for the tests that run after it.
  SetMachineSurveyHook(nullptr);
}

}  // namespace
}  // namespace orvik
