/*
 * Fills a machine information block from the CPUID instruction, a clock measurement and the
 * physical memory figures, and formats such a block as display lines. IdentifyMachine clears the
 * block, reads the CPUID leaves into it and into a ProcessorSignature beside it, and gives that
 * signature to ProcessorName. The name comes from tables keyed by vendor, family and model, with
 * the processor's own brand string taking over where they have no exact row. Hardware is reached
 * through the functions of a MachineProbe, so a caller can supply its own readings. The tables
 * hold UTF-8, and their text becomes Shift-JIS on its way into the block.
 */
#include "diag/machine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>

#include "core/core.h"
#include "platform/encoding.h"

namespace orvik {
namespace {

constexpr std::uint32_t kVendorLeaf = 0;
constexpr std::uint32_t kFeatureLeaf = 1;
constexpr std::uint32_t kDescriptorLeaf = 2;
// Asking this leaf returns the highest extended leaf in eax; that answer has to be compared before
// any higher extended leaf is read.
constexpr std::uint32_t kExtendedBase = 0x80000000u;
constexpr std::uint32_t kExtendedFeatureLeaf = 0x80000001u;
constexpr std::uint32_t kBrandLeafFirst = 0x80000002u;
constexpr std::uint32_t kBrandLeafLast = 0x80000004u;

constexpr char kUnknownCore[] = "Unknown Core";
// The memory line divides by 1000 * 1024, so 536870912 bytes show as 524, not 512.
constexpr std::uint32_t kBytesPerPageMegabyte = 1024000;

// Takes `count` bits from bit `first` upward. With 0x00000F29, (8, 4) gives 15, (4, 4) gives 2 and
// (0, 4) gives 9. `count` has to stay below 32, because the mask is built by a shift of a 32-bit
// one.
int Bits(std::uint32_t value, int first, int count) {
  return static_cast<int>((value >> first) & ((1u << count) - 1));
}
int Flag(std::uint32_t value, int bit) { return static_cast<int>((value >> bit) & 1u); }

// Copies Shift-JIS text into a fixed field with a NUL, cut at a character
// boundary so that no lead byte is left without its partner.
template <std::size_t N>
void StoreText(char (&field)[N], std::string_view text) {
  std::size_t n = 0;
  while (n < text.size()) {
    const std::size_t step = IsSjisLead(static_cast<unsigned char>(text[n])) && n + 1 < text.size() ? 2 : 1;
    // One byte is held back for the NUL. With N = 8 and four double-byte characters, the loop
    // stops at n = 6, since 6 + 2 exceeds 7, and the fourth character is dropped whole.
    if (n + step > N - 1) break;
    n += step;
  }
  std::memcpy(field, text.data(), n);
  // Zeroing the whole rest supplies the NUL and also wipes what is left of a longer earlier text.
  std::memset(field + n, 0, N - n);
}

// Clamps instead of truncating: 8589934592 bytes (8 GiB) become 4294967295, where a plain cast
// would give 0.
std::uint32_t Saturate32(std::uint64_t v) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, std::numeric_limits<std::uint32_t>::max()));
}

// ---- The processor name table ----------------------------------------------

// What the table says of a processor: a row of its own, the vendor's or
// family's fallback text, or nothing at all.
struct TableAnswer {
  // Only kRow outranks the brand string in ProcessorName. kFallback and kNone both give way to it
  // and differ when it is blank: the first still has a text to show, the second leaves the name
  // empty.
  enum Kind { kRow, kFallback, kNone } kind;
  std::string name;  // UTF-8
};
TableAnswer Row(std::string name) { return {TableAnswer::kRow, std::move(name)}; }
TableAnswer Fallback(const char* name) { return {TableAnswer::kFallback, name}; }
TableAnswer NoRow() { return {TableAnswer::kNone, {}}; }
TableAnswer RowOr(const char* name, const char* fallback) { return name ? Row(name) : Fallback(fallback); }

// Index-keyed names; a null entry has no row.
template <std::size_t N>
const char* Pick(const char* const (&names)[N], int index) {
  // The name arrays end at their last listed model, so an index past the end counts as having no
  // row, just like a null entry.
  return index >= 0 && index < static_cast<int>(N) ? names[index] : nullptr;
}

// TableName calls this only for signatures without an extended model and, family 7 aside, without
// an extended family, so the raw four-bit model can index the arrays directly.
TableAnswer IntelName(const ProcessorSignature& s) {
  switch (s.family) {
    case 4: {
      static const char* const kModels[] = {
          "Intel i80486DX-25/33", "Intel i80486DX-50", "Intel i80486SX", "Intel i80486DX2", "Intel i80486SL",
          "Intel i80486SX2",      nullptr,             "Intel i80486DX2WB", "Intel i80486DX4", "Intel i80486DX4WB"};
      return RowOr(Pick(kModels, s.model), "Intel i80486 Unknown Core");
    }
    case 5: {
      static const char* const kModels[] = {
          "Intel Pentium (P5 A-step)",      "Intel Pentium (P5)", "Intel Pentium (P54C)",
          "Intel Pentium OverDrive (P24T)", "Intel MMX Pentium (P55C)", nullptr,
          nullptr,                          "Intel Pentium (P54C)", "Intel MMX Pentium (P55C 0.25μm)"};
      return RowOr(Pick(kModels, s.model), "Intel Pentium Unknown Core");
    }
    case 6: {
      constexpr int kCeleronM = 18, kPentiumM = 22;
      // Models 9 and 13 are told apart by brand index, so they are settled before the array, which
      // has a null at 9 and ends at 11. An unlisted brand index still yields a row, so the brand
      // string is not consulted for these two models.
      if (s.model == 9 || s.model == 13) {
        const bool older = s.model == 9;
        if (s.brandIndex == kCeleronM) return Row(older ? "Intel Celeron M(0.13μm)" : "Intel Celeron M(0.09μm)");
        if (s.brandIndex == kPentiumM) return Row(older ? "Intel Pentium M(0.13μm)" : "Intel Pentium M(0.09μm)");
        return Row(older ? "Intel Pentium M or Celeron M(0.13μm)" : "Intel Pentium M or Celeron M(0.09μm)");
      }
      static const char* const kModels[] = {
          "Intel Pentium Pro (A-step)", "Intel Pentium Pro",         nullptr, "Intel PentiumⅡ(0.28 μm)",
          nullptr,                      "Intel PentiumⅡ(0.25 μm)",   "Intel Celeron(0.25 μm)",
          "Intel PentiumⅢ(0.25 μm)",    "Intel PentiumⅢ(0.18 μm)",   nullptr, "Intel PentiumⅢ(0.18 μm)",
          "Intel PentiumⅢ(0.13 μm)"};
      return RowOr(Pick(kModels, s.model), "Intel Pentium Unknown Core");
    }
    case 7: {
      // The extended family picks the generation here, and the model counts only when it is 1:
      // extended family 1 with model 1 gives the Madison row, while extended family 0 gives Merced
      // whatever the model.
      if (s.extendedFamily != 1) return Row("Intel Itanium Merced Core(0.18μm)");
      static const char* const kModels[] = {"Intel Itanium2 McKinley Core(0.18μm)",
                                            "Intel Itanium2 Madison Core(0.13μm)",
                                            "Intel Itanium2 Madison 9M Core(0.13μm)"};
      return RowOr(Pick(kModels, s.model), "Intel Itanium2 Unknown Core");
    }
    case 15: {
      constexpr char kFallback[] = "Intel Pentium 4 Unknown Core";
      // The brand index means something only together with the model: 11 is the 0.18μm Xeon under
      // models 0 and 1 but the 0.13μm Xeon under model 2.
      switch (s.model) {
        case 0:
        case 1:
          switch (s.brandIndex) {
            case 8: return Row("Intel Pentium 4(0.18μm)");
            case 10: return Row("Intel Celeron(0.18μm)");
            case 11: return Row("Intel Xeon(0.18μm)");
            case 12: return Row("Intel Xeon MP(0.18μm)");
            default: return Fallback(kFallback);
          }
        case 2:
          switch (s.brandIndex) {
            case 9: return Row("Intel Pentium 4(0.13μm)");
            case 10: return Row("Intel Celeron(0.13μm)");
            case 11: return Row("Intel Xeon(0.13μm)");
            case 12: return Row("Intel Xeon MP(0.13μm)");
            case 14: return Row("Intel Mobile Pentium 4-M(0.13μm)");
            case 15: return Row("Intel Mobile Celeron(0.13μm)");
            default: return Fallback(kFallback);
          }
        case 3: return Row("Intel Celeron D Core(0.09 μm)");
        case 4:
          if (s.brandIndex == 18 || s.brandIndex == 22) return Row("Intel Mobile Pentium 4(0.09μm)");
          return Fallback(kFallback);
        // Models 5 to 15 have no fallback text, so without a brand string the name stays empty.
        default: return NoRow();
      }
    }
    default: return Fallback("Intel Unknown Core");  // families 8 to 14 among them
  }
}

// The Athlon 64 rows: the model rating from the extended brand identifier.
TableAnswer AmdK8Name(const ProcessorSignature& s) {
  // The identifier has twelve bits; a value below 256 has its upper four clear, and that marks the
  // mobile parts.
  constexpr int kMobileBelow = 256;
  constexpr int kRatingOffset = 22;
  const char* socket = nullptr;
  switch (s.model) {
    case 4: case 8: case 12: socket = "Socket754"; break;
    case 7: case 11: case 15: socket = "Socket939"; break;
    case 5: return Row("AMD Athlon 64 FX or Opteron(0.13 μm)");
    default: return Fallback("AMD K8 Unknown Core");
  }
  char text[96];
  // The low byte plus 22 is the rating in hundreds, and the format appends the two zeros.
  // Identifier 0x10A gives 10 + 22 = 32, hence "3200+"; 0x00A gives the same rating with " mobile"
  // at the end.
  std::snprintf(text, sizeof text, "AMD Athlon 64 %d00+ (0.13μm %s)%s", (s.extBrandId & 0xFF) + kRatingOffset, socket,
                s.extBrandId >= kMobileBelow ? "" : " mobile");
  return Row(text);
}

// Family 15 needs the extended brand identifier and goes to AmdK8Name; families not listed return
// no row, leaving the name to the brand string alone.
TableAnswer AmdName(const ProcessorSignature& s) {
  switch (s.family) {
    case 4: {
      static const char* const kModels[] = {nullptr, nullptr, nullptr, "AMD 80486DX2", nullptr, nullptr, nullptr,
                                            "AMD 80486DX2WB", "AMD 80486DX4", "AMD 80486DX4WB", nullptr, nullptr,
                                            nullptr, nullptr, "AMD 5x86", "AMD 5x86WB"};
      return RowOr(Pick(kModels, s.model), "AMD 80486 Unknown Core");
    }
    case 5: {
      static const char* const kModels[] = {
          "AMD K5 SSA5", "AMD K5 5k86 (Model 1)", "AMD K5 5k86 (Model 2)", "AMD K5 5k86 (Model 3)", nullptr, nullptr,
          "AMD K6 (0.30μm)", "AMD K6 (0.25μm)", "AMD K6-2", "AMD K6-III", nullptr, nullptr, nullptr,
          "AMD K6-2+ or K6-III+ (0.18μm)"};
      return RowOr(Pick(kModels, s.model), "AMD 80586 Unknown Core");
    }
    case 6: {
      static const char* const kModels[] = {
          nullptr, "AMD Athlon (0.25μm)", "AMD Athlon (0.18μm)", "AMD Duron (SF core)", "AMD Athlon (TB core)", nullptr,
          "AMD Athlon (PM core)", "AMD Duron (MG core)", "AMD Athlon (TH/AP core)", nullptr, "AMD Athlon (BT core)"};
      return RowOr(Pick(kModels, s.model), "AMD 80686 Unknown Core");
    }
    case 15: return AmdK8Name(s);
    default: return NoRow();
  }
}

// Unlike the Intel and AMD lookups, this one is reached without the check for extended fields.
// Families 4 to 6 each end in a row, so the brand string matters only for other families.
TableAnswer CyrixName(const ProcessorSignature& s) {
  switch (s.family) {
    case 4: return Row("Cyrix 5x86 Core");
    case 5:
      if (s.model == 2) return Row("Cyrix Cyrix M1 Core");
      if (s.model == 4) return Row("Cyrix MediaGX Core");
      return Row("Cyrix Cyrix 6x86 Core");
    case 6: return Row("Cyrix M2 Core");
    default: return Fallback("Cyrix Unknown Core");
  }
}

// Vendors are matched on the complete text, blanks included: "UMC UMC UMC " and "SiS SiS SiS "
// need their trailing blank.
TableAnswer TableName(const ProcessorSignature& s) {
  const std::string& v = s.vendor;
  // The rows describe processors whose signature fits in the original
  // family and model fields; one that needs the extended fields is newer
  // than all of them (Intel's family 7 alone is keyed by its extended family).
  const bool intel = v == "GenuineIntel";
  // Signature 0x000206A7 shows why: family 6, model 10, extended model 2. Looked up by model alone
  // it would be named a PentiumⅢ(0.18 μm); as a newer processor it gets a fallback, which lets its
  // brand string through.
  const bool newer = s.extendedModel != 0 || (s.extendedFamily != 0 && !(intel && s.family == 7));
  if (intel) {
    if (newer) return Fallback(s.family == 6 || s.family == 5 ? "Intel Pentium Unknown Core"
                               : s.family == 15                ? "Intel Pentium 4 Unknown Core"
                                                               : "Intel Unknown Core");
    return IntelName(s);
  }
  if (v == "UMC UMC UMC ") {
    if (s.model == 1) return Row("UMC 80486 U5D Core");
    if (s.model == 2) return Row("UMC 80486 U5S Core");
    return Fallback("UMC Unknown Core");
  }
  if (v == "AuthenticAMD") {
    if (newer) return Fallback(s.family == 15 ? "AMD K8 Unknown Core" : "AMD Unknown Core");
    return AmdName(s);
  }
  if (v == "CyrixInstead") return CyrixName(s);
  if (v == "NexGenDriven") return Row("NexGen Nx586 Core");
  if (v == "CentaurHauls") {
    if (s.model == 4) return Row("Centaur C6 Core");
    if (s.model == 8) return Row("Centaur C2 Core");
    if (s.model == 9) return Row("Centaur C3 Core");
    return Fallback("Centaur Unknown Core");
  }
  if (v == "RiseRiseRise") {
    if (s.model == 0) return Row("Rise mP6(0.25μm)");
    if (s.model == 2) return Row("Rise mP6 (0.18μm)");
    return Fallback("Rise Unknown Core");
  }
  if (v == "SiS SiS SiS ") return Row("SiS 55x Core");
  if (v == "GenuineTMx86") return Row("Transmeta Crusoe TM3x00 and TM5x00");
  if (v == "Geode by NSC") return Row("NS Geode Core");
  return Fallback(kUnknownCore);
}

// The brand string without the blanks processors pad it with, printable ASCII only.
std::string CleanBrandString(std::string_view brand) {
  std::string out;
  for (char c : brand) {
    if (c == '\0') break;
    if (c >= 0x20 && c < 0x7F) out += c;
  }
  const std::size_t first = out.find_first_not_of(' ');
  // An all-blank string returns empty, which tells ProcessorName to use the table's text; it also
  // keeps substr from being called with npos, which would throw.
  if (first == std::string::npos) return {};
  const std::size_t last = out.find_last_not_of(' ');
  out = out.substr(first, last - first + 1);
  // Runs of blanks inside ("Intel(R)  Core") become one.
  std::string squeezed;
  for (char c : out) {
    if (c == ' ' && !squeezed.empty() && squeezed.back() == ' ') continue;
    squeezed += c;
  }
  return squeezed;
}

std::string ReadBrandString(const MachineProbe& probe, std::uint32_t highestExtended) {
  // The text is spread over three leaves, so it is read in full or not at all.
  if (highestExtended < kBrandLeafLast) return {};
  std::string brand;
  for (std::uint32_t leaf = kBrandLeafFirst; leaf <= kBrandLeafLast; ++leaf) {
    const CpuidRegisters r = probe.cpuid(leaf);
    for (std::uint32_t word : {r.eax, r.ebx, r.ecx, r.edx}) {
      // Each register holds four characters, lowest byte first: 0x65746E49 reads "Inte". Three
      // leaves of four registers make 48 bytes, padding and NULs included, which CleanBrandString
      // removes later.
      for (int i = 0; i < 4; ++i) brand += static_cast<char>((word >> (8 * i)) & 0xFF);
    }
  }
  return brand;
}

// Every field IdentifyMachine writes set to 0; the reserved words and the
// operating-system text stay as they are.
void ClearIdentifiedFields(MachineInfo& b) {
  // Everything before reserved3 is cleared in one sweep, with the reserved words in that range set
  // aside and put back. A field added ahead of reserved3 is therefore cleared too; one added
  // behind it keeps its old value.
  const std::size_t head = offsetof(MachineInfo, reserved3);
  unsigned char saved0[sizeof b.reserved0], saved1[sizeof b.reserved1], saved2[sizeof b.reserved2];
  std::memcpy(saved0, b.reserved0, sizeof saved0);
  std::memcpy(saved1, b.reserved1, sizeof saved1);
  std::memcpy(saved2, b.reserved2, sizeof saved2);
  std::memset(static_cast<void*>(&b), 0, head);
  std::memcpy(b.reserved0, saved0, sizeof saved0);
  std::memcpy(b.reserved1, saved1, sizeof saved1);
  std::memcpy(b.reserved2, saved2, sizeof saved2);
}

}  // namespace

const MachineProbe& PlatformMachineProbe() {
  static const MachineProbe probe{CpuidAvailable, Cpuid, MeasureClockMHz, ReadPhysicalMemory};
  return probe;
}

// Prefers an exact table row, then the brand string, then the table's fallback text. The cleaned
// brand string is plain ASCII and is returned as it is, while table names are converted from
// UTF-8.
std::string ProcessorName(const ProcessorSignature& signature) {
  const TableAnswer answer = TableName(signature);
  if (answer.kind == TableAnswer::kRow) return Utf8ToSjis(answer.name);
  const std::string brand = CleanBrandString(signature.brandString);
  if (!brand.empty()) return brand;
  return Utf8ToSjis(answer.name);
}

int IdentifyMachine(MachineInfo& block) { return IdentifyMachine(block, PlatformMachineProbe()); }

int IdentifyMachine(MachineInfo& b, const MachineProbe& probe, ClockReading clock) {
  // Clearing comes first because much of the block is written only under conditions; a stage that
  // is skipped then reads as 0 and not as a leftover of an earlier survey.
  ClearIdentifiedFields(b);
  ProcessorSignature signature;
  bool named = false;
  if (probe.cpuidAvailable()) {
    b.cpuidAvailable = 1;
    const CpuidRegisters vendor = probe.cpuid(kVendorLeaf);
    b.highestStandard = static_cast<std::int32_t>(vendor.eax);
    char text[kMachineVendorSize] = {};
    // The vendor text lies in ebx, edx, ecx order: "Genu", "ineI", "ntel". Copying in
    // register-name order would scramble it, and no vendor in TableName would match.
    std::memcpy(text, &vendor.ebx, 4);
    std::memcpy(text + 4, &vendor.edx, 4);
    std::memcpy(text + 8, &vendor.ecx, 4);
    std::memcpy(b.vendor, text, sizeof text);
    signature.vendor.assign(text, strnlen(text, sizeof text));

    if (vendor.eax >= kFeatureLeaf) {
      const CpuidRegisters f = probe.cpuid(kFeatureLeaf);
      b.type = Bits(f.eax, 12, 2);
      b.family = Bits(f.eax, 8, 4);
      b.extendedFamily = Bits(f.eax, 20, 8);
      b.model = Bits(f.eax, 4, 4);
      b.stepping = Bits(f.eax, 0, 4);
      b.brandIndex = Bits(f.ebx, 0, 8);
      b.fpu = Flag(f.edx, 0);
      b.timeStampCounter = Flag(f.edx, 4);
      b.cmov = Flag(f.edx, 15);
      b.mmx = Flag(f.edx, 23);
      b.sse = Flag(f.edx, 25);
      b.sse2 = Flag(f.edx, 26);
      b.sse3 = Flag(f.ecx, 0);
      signature.family = b.family;
      signature.extendedFamily = b.extendedFamily;
      signature.model = b.model;
      // The extended model goes to the signature alone. The block keeps the raw four bits, so
      // 0x000206A7 is reported as model 10.
      signature.extendedModel = Bits(f.eax, 16, 4);
      signature.brandIndex = b.brandIndex;

      b.highestExtended = probe.cpuid(kExtendedBase).eax;
      // A processor without extended leaves answers with a lower number, and the extended fields
      // then keep the 0 from the clear.
      if (b.highestExtended >= kExtendedFeatureLeaf) {
        const CpuidRegisters e = probe.cpuid(kExtendedFeatureLeaf);
        b.extType = Bits(e.eax, 12, 2);
        b.extFamily = Bits(e.eax, 8, 4);
        b.extExtendedFamily = Bits(e.eax, 20, 8);
        b.extModel = Bits(e.eax, 4, 4);
        b.extStepping = Bits(e.eax, 0, 4);
        b.extBrandId = Bits(e.ebx, 0, 12);
        b.amd3dNow = Flag(e.edx, 31);
        b.amd3dNowExt = Flag(e.edx, 30);
        signature.extBrandId = b.extBrandId;
      }
      signature.brandString = ReadBrandString(probe, b.highestExtended);
    }
    b.descriptor = Bits(probe.cpuid(kDescriptorLeaf).ebx, 0, 8);
    named = true;
  }
  // Measuring needs the time stamp counter flag read above as well as the caller's request;
  // otherwise clockMHz stays 0.
  if (b.timeStampCounter && clock == ClockReading::kMeasure) b.clockMHz = probe.measureClockMHz();
  // Memory is read whether or not CPUID is available, so a block with an unknown processor still
  // carries these figures.
  const PhysicalMemory memory = probe.physicalMemory();
  b.totalMemory = Saturate32(memory.total);
  b.availableMemory = Saturate32(memory.available);
  StoreText(b.name, named ? ProcessorName(signature) : std::string(kUnknownCore));
  return 1;
}

// Joins whichever parts are present: distribution "D", kernel "6.1" and machine "x86_64" give "D
// [6.1 x86_64]". Without a distribution the bracket stands alone with no leading blank, and
// without kernel and machine there is no bracket.
std::string OperatingSystemText(const OperatingSystemName& os) {
  std::string text = os.distribution;
  std::string kernel = os.kernel;
  if (!os.machine.empty()) kernel += (kernel.empty() ? "" : " ") + os.machine;
  if (!kernel.empty()) text += (text.empty() ? "[" : " [") + kernel + "]";
  return Utf8ToSjis(text);
}

// Returns 0 when the system name can't be read and leaves `text` untouched, so the caller keeps
// whatever it held before.
int DescribeOperatingSystem(char (&text)[kOperatingSystemTextSize]) {
  OperatingSystemName os;
  if (!ReadOperatingSystemName(&os)) return 0;
  StoreText(text, OperatingSystemText(os));
  return 1;
}

void SurveyMachineInto(MachineInfo& block, MachineSurvey kind) {
  IdentifyMachine(block);
  // IdentifyMachine leaves the operating-system text alone, so for other kinds of survey, or when
  // the name can't be read, the block keeps its previous text.
  if (kind == MachineSurvey::kCalibration) DescribeOperatingSystem(block.operatingSystem);
}

// Reads the block without probing the hardware, so the page shows the values of the last survey.
MachineInfoPage MachineInfoPageLines(const MachineInfo& b) {
  MachineInfoPage page;
  char line[256];
  std::snprintf(line, sizeof line, "[%.2f]MHz Type[%d]  Family[%d]  Model[%d]  Stepping[%d]  Brand[%d]",
                static_cast<double>(b.clockMHz), static_cast<int>(b.type), static_cast<int>(b.family),
                static_cast<int>(b.model), static_cast<int>(b.stepping), static_cast<int>(b.brandIndex));
  page.processor = line;
  std::snprintf(line, sizeof line, "MMX[%d]  SSE[%d]  SSE2[%d]  SSE3[%d]  3DNow[%d]  3DNowExt[%d]",
                static_cast<int>(b.mmx), static_cast<int>(b.sse), static_cast<int>(b.sse2), static_cast<int>(b.sse3),
                static_cast<int>(b.amd3dNow), static_cast<int>(b.amd3dNowExt));
  page.extensions = line;
  // The format itself is converted first so that the finished line is Shift-JIS throughout. The
  // placeholders survive this: they are ASCII, and the second byte of a Shift-JIS character can't
  // be a percent sign.
  const std::string memoryFormat = Utf8ToSjis("メモリ総容量  [%d]MByte メモリ使用可能量  [%d]MByte");
  std::snprintf(line, sizeof line, memoryFormat.c_str(), static_cast<int>(b.totalMemory / kBytesPerPageMegabyte),
                static_cast<int>(b.availableMemory / kBytesPerPageMegabyte));
  page.memory = line;
  // The length is bounded by the field size, so a text that fills the field without a NUL is not
  // read past its end.
  page.operatingSystem.assign(b.operatingSystem, strnlen(b.operatingSystem, sizeof b.operatingSystem));
  return page;
}

}  // namespace orvik
