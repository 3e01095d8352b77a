// Script registers: the four tables in the state and global records, the
// system registers, and the operand readers every command uses.
#include "script/registers.h"

#include <array>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/core.h"
#include "core/locks.h"
#include "platform/encoding.h"
#include "state/state.h"
#include "script/registers_internal.h"

namespace orvik {

// ---------------------------------------------------------------------------
// Lock guard and deferred reports

namespace registers_detail {
namespace {
// Counts the guards nested on this thread. Every operation takes its own guard, so IntOperand
// inside an index or RegisterKind inside CreateRegister raises this to 2 or more.
thread_local int t_guardDepth = 0;
// Per thread, like the depth, so a thread sends out just the messages its own operations queued.
thread_local std::vector<std::string> t_pendingReports;
}  // namespace

// The depth goes up after the lock is taken and comes down before it is released, so a depth above
// 0 means that this thread holds the lock.
RegisterGuard::RegisterGuard() {
  Locks().registers.Enter();
  ++t_guardDepth;
}

RegisterGuard::~RegisterGuard() {
  --t_guardDepth;
  Locks().registers.Leave();
  // An inner guard leaves the queue alone, because the outer one still holds the lock. The test
  // comes after Leave, so ReportError runs unlocked.
  if (t_guardDepth == 0 && !t_pendingReports.empty()) {
    std::vector<std::string> reports;
    // The queue is emptied before the first report goes out. If ReportError leads back into a
    // register operation on this thread, new messages go into a fresh queue and the vector being
    // walked stays unchanged.
    reports.swap(t_pendingReports);
    for (const std::string& text : reports) ReportError(text);
  }
}

void Complain(const char* utf8Format, ...) {
  va_list args;
  va_start(args, utf8Format);
  // The text is formatted at once even when it will be queued: the arguments usually point into
  // temporaries of the caller, such as Z(name).c_str(), that are gone once the call returns.
  std::string text = FormatSjisV(utf8Format, args);
  va_end(args);
  if (t_guardDepth > 0) {
    t_pendingReports.push_back(std::move(text));
  } else {
    ReportError(text);
  }
}

}  // namespace registers_detail

using registers_detail::Complain;
using registers_detail::RegisterGuard;

namespace {

constexpr int kIntSlots = kIntRegisterCapacity;    // 997, a prime
constexpr int kCharSlots = kCharRegisterCapacity;  // 97, a prime
// One byte of each field is kept back for the terminating NUL. These limits are also the numbers
// shown in the "too long" messages.
constexpr std::size_t kIntNameMax = kIntRegisterNameSize - 1;
constexpr std::size_t kCharNameMax = kCharRegisterNameSize - 1;
constexpr std::size_t kCharValueMax = kCharRegisterValueSize - 1;

// Atomic because SetQuickSaveAvailable and QuickSaveAvailable touch it without taking the register
// lock.
std::atomic<bool> g_quickSaveAvailable{false};

// Arguments arrive as C strings in the interpreter; a view may carry more.
std::string_view AsCString(std::string_view text) { return text.substr(0, text.find('\0')); }

// NUL-terminated copy for the %s of a message.
std::string Z(std::string_view text) { return std::string(text); }

// Longest prefix of `text` of at most `max` bytes that does not split a
// Shift-JIS pair.
std::size_t FitLength(std::string_view text, std::size_t max) {
  // A text that fits is taken whole without looking at its bytes; the walk below is needed just
  // for a cut.
  if (text.size() <= max) return text.size();
  std::size_t i = 0;
  while (i < max) {
    std::size_t step = IsSjisLead(static_cast<unsigned char>(text[i])) ? 2 : 1;
    // A pair that would straddle the limit is left out entirely. Two double-byte characters (4
    // bytes) with max 3: i goes to 2, then 2 + 2 > 3 stops the walk, and the result is 2.
    if (i + step > max) break;
    i += step;
  }
  return i;
}

// Position of the first "[" that is a character of its own (a trail byte of a
// Shift-JIS pair may be 0x5B, as in the long vowel mark), or npos.
std::size_t FindIndexOpen(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (IsSjisLead(c)) {
      // Steps over the trail byte, so a 0x5B there is not taken for a bracket.
      ++i;
    } else if (c == '[') {
      return i;
    }
  }
  return std::string_view::npos;
}

// Bounded by the field size, so a loaded record whose field has no NUL is not read past its end.
std::string_view SlotName(const char* field, std::size_t size) { return std::string_view(field, strnlen(field, size)); }

}  // namespace

std::int32_t ScriptAtoi(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  // Takes one sign at most: "-5" gives -5, while "+-5" stops at the second sign and gives 0.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Clamping on each digit keeps value * 10 well inside 64 bits, however long the digit string
    // is. The bound is one above the largest positive value so that -2147483648 can still be
    // formed; "99999999999" ends at 2147483647 through the check after the loop.
    if (value > 2147483648LL) value = 2147483648LL;
  }
  if (negative) value = -value;
  if (value > 2147483647LL) value = 2147483647LL;
  return static_cast<std::int32_t>(value);
}

namespace {

// ---------------------------------------------------------------------------
// Tables and hashing

enum class Family { kLocal, kGlobal };

IntRegisterRecord* IntTable(Family f) { return f == Family::kLocal ? LiveState().localInt : LiveGlobal().globalInt; }
CharRegisterRecord* CharTable(Family f) {
  return f == Family::kLocal ? LiveState().localChar : LiveGlobal().globalChar;
}

// The probe counts P. A loaded record could hold any value; it never makes a
// search leave its table.
int IntProbes(Family f) {
  // P is the largest number of probes an insert into this table has needed, not the number of
  // registers in it. HashedFind may stop after P probes, because no name was placed later than
  // that.
  std::int32_t p = f == Family::kLocal ? LiveState().localIntCount : LiveGlobal().globalIntCount;
  return p < 0 ? 0 : (p > kIntSlots ? kIntSlots : p);
}
int CharProbes(Family f) {
  std::int32_t p = f == Family::kLocal ? LiveState().localCharCount : LiveGlobal().globalCharCount;
  return p < 0 ? 0 : (p > kCharSlots ? kCharSlots : p);
}
void RaiseIntProbes(Family f, int k) {
  // Compares with the clamped count, so a negative count from a loaded record is replaced by the
  // first insert. P is not lowered when a register is deleted; a value that is too high just costs
  // a few extra probes.
  if (k <= IntProbes(f)) return;
  if (f == Family::kLocal) {
    LiveState().localIntCount = k;
  } else {
    LiveGlobal().globalIntCount = k;
  }
}
void RaiseCharProbes(Family f, int k) {
  // Same rule as for the Int tables: after an insert that took k probes, P must be at least k or
  // the hashed search would miss the new name.
  if (k <= CharProbes(f)) return;
  if (f == Family::kLocal) {
    LiveState().localCharCount = k;
  } else {
    LiveGlobal().globalCharCount = k;
  }
}

// The hash functions shared with the pack archives: bytes taken as signed,
// remainders of truncating division. The step value depends on the slot only
// through one comparison, so its sum over the name is computed once.
struct NameHash {
  int m;
  int h;      // primary hash H(name)
  int e;      // the step sum of S(name, slot)
  int first;  // first byte, signed
};

// M is a template argument so that the remainders become multiplications.
template <int M>
NameHash HashName(std::string_view name) {
  // The remainder depends on the table size, so a name has different hashes in the Int and Char
  // tables and a NameHash fits just the table it was made for.
  constexpr int m = M;
  NameHash n{m, 0, 0, name.empty() ? 0 : static_cast<signed char>(name[0])};
  for (char c : name) {
    // Worked for "_a" (95, 97) with M = 997: h is 63, then (63 * 96 + 97 - 32) % 997 = 131; e is
    // 76, then (76 * 118 + 97 - 19) % 997 = 73. Slots in saved records depend on these constants,
    // so changing them would make registers in existing saves unfindable by hash.
    n.h = (n.h * 96 + static_cast<signed char>(c) - 32) % m;
    n.e = (n.e * 118 + static_cast<signed char>(c) - 19) % m;
  }
  return n;
}

// S(name, slot).
int StepValue(const NameHash& n, int slot) {
  // The step depends on the slot just visited, so probes must be run in order from k = 1; a later
  // probe cannot be computed on its own.
  if (slot == 0) return 1;
  return n.e == slot ? (n.e + n.first) % n.m : n.e;
}

// Slot of probe k, where d is the step value of the previous probe (0 before
// the first). Names with Shift-JIS bytes give negative hashes; they are folded
// into the table instead of indexing before it.
int ProbeSlot(const NameHash& n, int k, int d) {
  // With h = 131 and e = 73 from "_a", probe 1 gives 1 * (131 + 0 + 1) = 132 and probe 2 gives 2 *
  // (131 + 73 + 2) = 412. The product stays under 3 million for 997 slots, so it fits an int.
  int slot = (k * (n.h + d + k)) % n.m;
  // The remainder of a negative number is negative or zero: -49 becomes slot 948 in a table of
  // 997.
  return slot < 0 ? slot + n.m : slot;
}

// True when the NUL-terminated (or full) field holds exactly `name`.
bool NameIs(const char* field, std::size_t size, std::string_view name) {
  // The length is tested first so that memcmp stays inside the field. The name must not be empty,
  // since name[0] is read; both search functions turn empty names away before they get here. The
  // last test keeps "_a" from matching a stored "_ab".
  return name.size() <= size && field[0] == name[0] && std::memcmp(field, name.data(), name.size()) == 0 &&
         (name.size() == size || field[name.size()] == '\0');
}

// Follows the same probe sequence as HashedInsert, for P probes at most. The name must already be
// lower-cased, as stored names are and the comparison is exact. Returns the slot or -1.
template <int M, class Record>
int HashedFind(const Record* slots, int probes, std::string_view name) {
  if (name.empty()) return -1;
  NameHash n = HashName<M>(name);
  int d = 0;
  // A free slot does not end the search. Deleting a register leaves a hole in the sequences of
  // other names, and stopping there would lose registers placed behind it.
  for (int k = 1; k <= probes; ++k) {
    int slot = ProbeSlot(n, k, d);
    if (slots[slot].used != 0 && NameIs(slots[slot].name, sizeof slots[slot].name, name)) return slot;
    d = StepValue(n, slot);
  }
  return -1;
}

// Looks at every slot, so the result depends neither on the probe count nor on where the hash
// would have put the name.
template <class Record>
int LinearFind(const Record* slots, int m, std::string_view name) {
  if (name.empty()) return -1;
  for (int slot = 0; slot < m; ++slot) {
    if (slots[slot].used != 0 && NameIs(slots[slot].name, sizeof slots[slot].name, name)) return slot;
  }
  return -1;
}

// Takes the first free slot of the probe sequence for a cleared register;
// returns the slot and the probes it took, or -1 when no free slot is met
// within m probes.
template <int M, class Record>
int HashedInsert(Record* slots, std::string_view name, int* probesTaken) {
  // Does not look for an existing register of the same name, and copies the name without a length
  // check. CreateRegister has done both before it calls this.
  NameHash n = HashName<M>(name);
  int d = 0;
  for (int k = 1; k <= M; ++k) {
    int slot = ProbeSlot(n, k, d);
    if (slots[slot].used == 0) {
      // Clears the whole record, so a new register starts with zero elements or an empty text and
      // its name field is NUL-terminated.
      std::memset(&slots[slot], 0, sizeof(Record));
      slots[slot].used = 1;
      std::memcpy(slots[slot].name, name.data(), name.size());
      *probesTaken = k;
      return slot;
    }
    // A taken slot sends the search on, with the step worked out from that slot just as HashedFind
    // will do it later.
    d = StepValue(n, slot);
  }
  return -1;
}

int FindInt(Family f, std::string_view lowerName) {
  // Local tables are searched by hash; the global Int table in order.
  return f == Family::kLocal ? HashedFind<kIntSlots>(IntTable(f), IntProbes(f), lowerName)
                             : LinearFind(IntTable(f), kIntSlots, lowerName);
}

// Used for both families by CharOperand, while FindChar goes through the global table in order.
// For globals, this search therefore relies on globalCharCount and on hash placement.
int FindCharHashed(Family f, std::string_view lowerName) {
  return HashedFind<kCharSlots>(CharTable(f), CharProbes(f), lowerName);
}

int FindChar(Family f, std::string_view lowerName) {
  return f == Family::kLocal ? FindCharHashed(f, lowerName) : LinearFind(CharTable(f), kCharSlots, lowerName);
}

// Any character other than "@" counts as local, so callers must have checked for "_" or "@" first.
Family FamilyOf(char prefix) { return prefix == '@' ? Family::kGlobal : Family::kLocal; }

// ---------------------------------------------------------------------------
// Elements: name[index]

struct ElementName {
  // A view into the text given to SplitElement, valid only as long as that text is.
  std::string_view base;   // everything before the first "["
  std::string indexText;   // between the brackets, blanks dropped
  bool hasIndex = false;
  bool indexTooLong = false;
};

ElementName SplitElement(std::string_view text) {
  ElementName e;
  std::size_t open = FindIndexOpen(text);
  // With npos as the length substr takes the whole text, so a name without brackets becomes the
  // base unchanged.
  e.base = text.substr(0, open);
  if (open == std::string_view::npos) return e;
  e.hasIndex = true;
  int depth = 1;
  for (std::size_t i = open + 1; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // A pair is copied as a unit, so a trail byte equal to "[" or "]" does not change the depth.
    if (IsSjisLead(c) && i + 1 < text.size()) {
      e.indexText.append(text.substr(i, 2));
      ++i;
    } else if (c == '[') {
      ++depth;
      e.indexText.push_back('[');
    } else if (c == ']') {
      // Ends at the bracket that matches the first one; inner brackets are kept for the nested
      // evaluation. "_a[ _b[2] ]" gives base "_a" and index text "_b[2]". Text after the match is
      // ignored, and a missing "]" simply takes the rest.
      if (--depth == 0) break;
      e.indexText.push_back(']');
    } else if (c != ' ' && c != '\t') {
      e.indexText.push_back(static_cast<char>(c));
    }
  }
  // Measured after blanks are dropped. This also bounds the recursion through IntOperand, as each
  // nested index is shorter than the text around it.
  if (e.indexText.size() > static_cast<std::size_t>(kRegisterIndexTextMax)) e.indexTooLong = true;
  return e;
}

// The element index of `text`, 0 without brackets, or -1 after a report.
int EvaluateIndex(std::string_view text, const ElementName& e) {
  if (!e.hasIndex) return 0;
  if (e.indexTooLong) {
    Complain("→%s←の添字が長すぎます（%d文字まで）", Z(text).c_str(), kRegisterIndexTextMax);
    return -1;
  }
  // Recurses into IntOperand, so an index can be a number, a system register or another element.
  // An empty index as in "_a[]" reads as 0.
  std::int32_t index = IntOperand(e.indexText);
  // When the index names an unknown register, IntOperand reports that and gives -1, which is then
  // reported here as out of range too, so one bad name can produce two messages.
  if (index < 0 || index >= kRegisterElements) {
    Complain("→%s←の添字%dは0から%dの範囲にありません", Z(text).c_str(), index, kRegisterElements - 1);
    return -1;
  }
  return index;
}

// Kept apart because of who reports: kBadIndex has been reported by EvaluateIndex already, while
// kNoRegister is left for the caller to report in its own words.
enum class Lookup { kFound, kNoRegister, kBadIndex };

// Points into the live table, so it may be used only while the guard under which it was found is
// held.
struct IntElement {
  IntRegisterRecord* record = nullptr;
  int index = 0;
};

Lookup FindIntElement(std::string_view text, Family f, IntElement* out) {
  ElementName e = SplitElement(text);
  std::string lower = SjisLower(e.base);
  int slot = FindInt(f, lower);
  // Leaves before the index is evaluated, so an unknown register gives no messages about its
  // index.
  if (slot < 0) return Lookup::kNoRegister;
  int index = EvaluateIndex(text, e);
  if (index < 0) return Lookup::kBadIndex;
  // The index may have been a register read; the slot found above is still
  // ours, as the lock is held throughout.
  out->record = &IntTable(f)[slot];
  out->index = index;
  return Lookup::kFound;
}

// Copies `text` into a fixed field of `size` bytes (terminator included).
// Returns false when it had to be cut.
bool StoreText(char* field, std::size_t size, std::string_view text) {
  // Room for the terminator is set aside here; the memset below supplies it.
  std::size_t n = FitLength(text, size - 1);
  // Zeroes the whole field, so the tail of a longer old value does not stay behind. The text must
  // not point into this field, as it would be wiped before the copy.
  std::memset(field, 0, size);
  if (n > 0) std::memcpy(field, text.data(), n);
  return n == text.size();
}

// ---------------------------------------------------------------------------
// System registers

using ReadFn = std::int32_t (*)(int digit);
using WriteFn = void (*)(int digit, std::int32_t value);

struct SystemBinding {
  SystemRegisterInfo info;
  ReadFn read;    // Int registers
  WriteFn write;  // Int registers that scripts may write
};

// The lambdas capture nothing and so convert to plain function pointers. In Int rows a null write
// makes InsertRegister refuse the name, so it must agree with the writable flag. The Char rows
// have neither function, as SystemText serves them. Some setters reduce the value to 0 or 1,
// others store it as given.
const SystemBinding kSystemBindings[] = {
    {{":MesHistoryFlg", kRegisterKindInt, true},
     [](int) { return LiveState().mesHistoryFlg; },
     [](int, std::int32_t v) { LiveState().mesHistoryFlg = v; }},
    {{":AutoIntLayer", kRegisterKindInt, true},
     [](int) { return GetLiveFlag(LiveFlag::kAutoIntLayer); },
     [](int, std::int32_t v) { SetLiveFlag(LiveFlag::kAutoIntLayer, v != 0 ? 1 : 0); }},
    {{":IntLayerStop", kRegisterKindInt, true},
     [](int) { return static_cast<std::int32_t>(GetLiveByte(LiveByte::kIntLayerStop)); },
     [](int, std::int32_t v) { SetLiveByte(LiveByte::kIntLayerStop, v != 0 ? 1 : 0); }},
    {{":GameCount", kRegisterKindInt, true},
     [](int) { return LiveGlobal().gameCount; },
     [](int, std::int32_t v) { LiveGlobal().gameCount = v; }},
    {{":SuperSkipFlg", kRegisterKindInt, true},
     [](int) { return GetLiveFlag(LiveFlag::kSuperSkip); },
     [](int, std::int32_t v) { SetLiveFlag(LiveFlag::kSuperSkip, v); }},
    {{":SkipFlg", kRegisterKindInt, true},
     [](int) { return GetLiveFlag(LiveFlag::kSkip); },
     [](int, std::int32_t v) { SetLiveFlag(LiveFlag::kSkip, v); }},
    {{":AutoFlg", kRegisterKindInt, true},
     [](int) { return GetLiveFlag(LiveFlag::kAuto); },
     [](int, std::int32_t v) { SetLiveFlag(LiveFlag::kAuto, v); }},
    {{":SceneFlg", kRegisterKindInt, true},
     [](int) { return LiveState().sceneFlg; },
     [](int, std::int32_t v) { LiveState().sceneFlg = v; }},
    {{":HFlg", kRegisterKindInt, true},
     [](int) { return LiveState().hFlg; },
     [](int, std::int32_t v) { LiveState().hFlg = v; }},
    {{":QuickSaveFlg", kRegisterKindInt, false},
     [](int) { return static_cast<std::int32_t>(g_quickSaveAvailable.load() ? 1 : 0); },
     nullptr},
    {{":RightClickFlg", kRegisterKindInt, true},
     [](int) { return LiveState().rightClickFlg; },
     [](int, std::int32_t v) { LiveState().rightClickFlg = v; }},
    {{":EffectSpeedFlg", kRegisterKindInt, false}, [](int) { return LiveGlobal().settings.effectSpeed; }, nullptr},
    {{":MouseAutoMoveFlg", kRegisterKindInt, false}, [](int) { return LiveGlobal().settings.mouseAutoMove; }, nullptr},
    {{":MesSpeed", kRegisterKindInt, false}, [](int) { return LiveGlobal().settings.mesSpeed; }, nullptr},
    {{":SelectEndFlg", kRegisterKindInt, false}, [](int) { return LiveGlobal().settings.selectEnd; }, nullptr},
    {{":OptionNum%d", kRegisterKindInt, true},
     [](int d) { return LiveGlobal().settings.optionNum[d]; },
     [](int d, std::int32_t v) { LiveGlobal().settings.optionNum[d] = v; }},
    {{":LocalOptionNum%d", kRegisterKindInt, true},
     [](int d) { return LiveState().localOptionNum[d]; },
     [](int d, std::int32_t v) { LiveState().localOptionNum[d] = v; }},
    {{":MouseWaitSleepTime", kRegisterKindInt, true},
     [](int) { return LiveState().mouseWaitSleepTime; },
     [](int, std::int32_t v) { LiveState().mouseWaitSleepTime = v; }},
    {{":SystemMenuFlg", kRegisterKindInt, false}, [](int) { return LiveGlobal().systemMenuFlg; }, nullptr},
    {{":NamePrefix", kRegisterKindChar, true}, nullptr, nullptr},
    {{":NameSuffix", kRegisterKindChar, true}, nullptr, nullptr},
};

// Finds the system register named by `lowerName` (already lower-cased);
// `digit` receives the digit of the ":OptionNum" forms.
struct SystemKey {
  std::string lower;  // lower-cased name without the "%d"
  bool digitForm;
};

// Built once, on first use, so lookups need not lower-case the table each time. Entry i belongs to
// kSystemBindings[i], and FindSystem depends on that order.
const std::array<SystemKey, std::size(kSystemBindings)>& SystemKeys() {
  static const auto keys = [] {
    std::array<SystemKey, std::size(kSystemBindings)> k{};
    for (std::size_t i = 0; i < k.size(); ++i) {
      std::string name = SjisLower(kSystemBindings[i].info.name);
      bool digitForm = name.size() > 2 && name.compare(name.size() - 2, 2, "%d") == 0;
      // ":OptionNum%d" is kept as ":optionnum" with digitForm set; FindSystem then expects one
      // digit after it.
      if (digitForm) name.resize(name.size() - 2);
      k[i] = {name, digitForm};
    }
    return k;
  }();
  return keys;
}

const SystemBinding* FindSystem(std::string_view lowerName, int* digit) {
  *digit = 0;
  const auto& keys = SystemKeys();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const SystemKey& key = keys[i];
    if (!key.digitForm) {
      if (key.lower == lowerName) return &kSystemBindings[i];
      continue;
    }
    // Exactly one more character is allowed: ":optionnum5" matches with digit 5, while
    // ":optionnum" and ":optionnum12" do not.
    if (lowerName.size() == key.lower.size() + 1 && lowerName.substr(0, key.lower.size()) == key.lower) {
      char c = lowerName.back();
      if (c >= '0' && c <= '9') {
        *digit = c - '0';
        return &kSystemBindings[i];
      }
    }
  }
  return nullptr;
}

// The text field of a Char system register, or nullptr.
char* SystemText(std::string_view lowerName) {
  // Returns the live field itself, so the caller must hold the guard while reading or writing
  // through it.
  if (lowerName == ":nameprefix") return LiveGlobal().namePrefix;
  if (lowerName == ":namesuffix") return LiveGlobal().nameSuffix;
  return nullptr;
}
constexpr std::size_t kSystemTextSize = sizeof(GlobalImage::namePrefix);
// Ties the limit named in the cut message to the real field size; the next check lets one size
// serve both fields.
static_assert(kSystemTextSize == kSystemNameTextMax + 1);
static_assert(sizeof(GlobalImage::nameSuffix) == kSystemTextSize);

void ReportNotFoundForInsert(std::string_view name) {
  Complain("InsertRegister : %sの名前での変数が見つかりません", Z(name).c_str());
}

void ReportCut(std::string_view name, std::size_t max) {
  Complain("InsertRegister : %sに代入する文字列が長すぎるため%d文字までにしました", Z(name).c_str(),
           static_cast<int>(max));
}

}  // namespace

// ---------------------------------------------------------------------------
// Operations

std::int32_t IntOperand(std::string_view text) {
  // Cut at the first NUL before anything is compared, so bytes behind it cannot affect a match.
  text = AsCString(text);
  if (text == "TRUE") return 1;
  if (text == "FALSE") return 0;
  // The two words above are case-sensitive: "true" comes here and reads as 0. Literals return
  // without taking the lock.
  if (text.empty() || (text[0] != ':' && text[0] != '@' && text[0] != '_')) return ScriptAtoi(text);

  RegisterGuard guard;
  if (text[0] == ':') {
    int digit = 0;
    const SystemBinding* b = FindSystem(SjisLower(text), &digit);
    // A null read means a Char system register such as ":NamePrefix", which is reported like an
    // unknown name. The -1 returned for an error looks the same as a register that holds -1.
    if (b == nullptr || b->read == nullptr) {
      Complain("→%s←はシステムInt変数として宣言されていません", Z(text).c_str());
      return -1;
    }
    return b->read(digit);
  }
  Family f = FamilyOf(text[0]);
  IntElement element;
  switch (FindIntElement(text, f, &element)) {
    case Lookup::kFound:
      return element.record->values[element.index];
    case Lookup::kBadIndex:
      return -1;
    case Lookup::kNoRegister:
      break;
  }
  if (f == Family::kGlobal) {
    Complain("→%s←はグローバル変数として宣言されていません", Z(text).c_str());
  } else {
    Complain("→%s←はローカルInt変数として宣言されていません", Z(text).c_str());
  }
  return -1;
}

std::optional<std::string> CharOperand(std::string_view text) {
  text = AsCString(text);
  if (text == "NULL") return std::nullopt;
  if (text.empty()) return std::string();
  unsigned char first = static_cast<unsigned char>(text[0]);
  if (IsSjisLead(first)) return std::string(text);
  if (first == '"') {
    std::string_view inner = text.substr(1);
    // The closing quote is optional, and a lone quote gives an empty text. Testing the last byte
    // alone is enough, since a Shift-JIS trail byte is 0x40 or higher and a quote is 0x22.
    if (!inner.empty() && inner.back() == '"') inner.remove_suffix(1);
    return std::string(inner);
  }
  if (first != ':' && first != '@' && first != '_') return std::string(text);

  RegisterGuard guard;
  std::string lower = SjisLower(text);
  if (first == ':') {
    // Returns a copy, so the caller can use the value after the lock is released.
    if (const char* field = SystemText(lower)) return std::string(SlotName(field, kSystemTextSize));
    Complain("%sはシステムChar変数として宣言されていません", Z(text).c_str());
    return std::nullopt;
  }
  Family f = FamilyOf(static_cast<char>(first));
  // The whole text is the name here: no "[index]" is split off, since a Char register has no
  // elements.
  int slot = FindCharHashed(f, lower);
  if (slot < 0) {
    Complain("%sはローカルChar変数として宣言されていません", Z(text).c_str());
    return std::nullopt;
  }
  const CharRegisterRecord& r = CharTable(f)[slot];
  return std::string(SlotName(r.value, sizeof r.value));
}

const char* CharOperandInPlace(char* text, std::size_t capacity) {
  if (text == nullptr || capacity == 0) return nullptr;
  // The value is held in a string of its own, so overwriting the buffer it was read from does no
  // harm.
  std::optional<std::string> value = CharOperand(std::string_view(text, strnlen(text, capacity)));
  // The buffer keeps its old text when there is no value.
  if (!value) return nullptr;
  std::size_t n = FitLength(*value, capacity - 1);
  std::memmove(text, value->data(), n);
  text[n] = '\0';
  return text;
}

int RegisterKind(std::string_view name) {
  name = AsCString(name);
  if (name.empty()) return -1;
  // Cuts off "[index]" before the lookup. A name that starts with "[" leaves an empty string,
  // whose first character reads as NUL, and so ends in -1.
  std::string lower = SjisLower(name.substr(0, FindIndexOpen(name)));
  if (lower[0] == ':') {
    if (lower == ":nameprefix" || lower == ":namesuffix") return kRegisterKindChar;
    if (lower == ":superskipflg" || lower == ":skipflg" || lower == ":autoflg") return kRegisterKindInt;
    return -1;
  }
  if (lower[0] != '_' && lower[0] != '@') return -1;
  RegisterGuard guard;
  Family f = FamilyOf(lower[0]);
  if (FindInt(f, lower) >= 0) return kRegisterKindInt;
  if (FindChar(f, lower) >= 0) return kRegisterKindChar;
  return -1;
}

int CreateRegister(std::string_view name, int kind) {
  name = AsCString(name);
  if (name.empty() || (name[0] != '_' && name[0] != '@')) {
    Complain("%s : 変数名の最初は必ず_(ｱﾝﾀﾞｰﾊﾞｰ)もしくは@を入れてください", Z(name).c_str());
    return 0;
  }
  // Taken before the name check and held through the insert, so no other thread can create the
  // same name in between.
  RegisterGuard guard;
  std::string lower = SjisLower(name);
  // Looks in both tables of the family, so one name cannot be an Int and a Char register at once.
  // Names differing only in case count as the same.
  if (RegisterKind(lower) != -1) {
    Complain("InsertRegister : →%s←既に変数名として使われています", Z(name).c_str());
    return 0;
  }
  if (kind != kRegisterKindInt && kind != kRegisterKindChar) {
    Complain("CreateRegister : RegFlgの値が不正です");
    return 0;
  }
  std::size_t max = kind == kRegisterKindInt ? kIntNameMax : kCharNameMax;
  // Checks the lower-cased name, because that is what HashedInsert copies into the field.
  if (lower.size() > max) {
    Complain("CreateRegister : →%s←は変数名として長すぎます（%d文字まで）", Z(name).c_str(), static_cast<int>(max));
    return 0;
  }
  Family f = FamilyOf(lower[0]);
  int probes = 0;
  if (kind == kRegisterKindInt) {
    if (HashedInsert<kIntSlots>(IntTable(f), lower, &probes) < 0) {
      Complain("CreateRegister : Int変数として持てる数の上限を超えています\nRegisterDelete命令でInt変数を削除してください");
      return 0;
    }
    // Must follow each successful insert: a register placed at probe 3 stays invisible to
    // HashedFind while P is 2.
    RaiseIntProbes(f, probes);
  } else {
    if (HashedInsert<kCharSlots>(CharTable(f), lower, &probes) < 0) {
      Complain("CreateRegister : Char変数として持てる数の上限を超えています\nRegisterDelete命令でChar変数を削除してください");
      return 0;
    }
    RaiseCharProbes(f, probes);
  }
  return 1;
}

int InsertRegister(std::string_view name, std::int32_t value, const char* text) {
  name = AsCString(name);
  char first = name.empty() ? '\0' : name[0];
  // No guard is held yet, so these two reports go out at once unless the caller holds one.
  if (first != ':' && first != '@' && first != '_') {
    Complain("InsertRegister : →%s←変数ではありません", Z(name).c_str());
    ReportNotFoundForInsert(name);
    return 0;
  }
  std::string_view textValue = text != nullptr ? std::string_view(text) : std::string_view();

  RegisterGuard guard;
  if (first == ':') {
    std::string lower = SjisLower(name);
    // Tried before the bindings, because the Char rows there have no write function and would be
    // refused. Only the text is used; the value is ignored.
    if (char* field = SystemText(lower)) {
      // A cut is reported but still counts as success, as the shortened text has been stored.
      if (!StoreText(field, kSystemTextSize, textValue)) ReportCut(name, kSystemNameTextMax);
      return 1;
    }
    int digit = 0;
    const SystemBinding* b = FindSystem(lower, &digit);
    if (b == nullptr || b->write == nullptr) {
      ReportNotFoundForInsert(name);
      return 0;
    }
    b->write(digit, value);
    return 1;
  }

  Family f = FamilyOf(first);
  ElementName e = SplitElement(name);
  std::string lowerBase = SjisLower(e.base);
  // "@" names are Int elements when such an Int register exists, else Char;
  // "_" names are Char when a text is given, else Int.
  bool wantInt = f == Family::kGlobal ? FindInt(f, lowerBase) >= 0 : text == nullptr;
  // When an Int "@a" exists, it takes the value and any text passed is ignored. For "_a" a given
  // text rules out the Int table, even if only an Int "_a" exists.
  if (wantInt) {
    IntElement element;
    switch (FindIntElement(name, f, &element)) {
      case Lookup::kFound:
        element.record->values[element.index] = value;
        return 1;
      case Lookup::kBadIndex:
        return 0;
      case Lookup::kNoRegister:
        break;
    }
    ReportNotFoundForInsert(name);
    return 0;
  }
  // Searches by the base name, so an "[index]" on a Char register has no effect and is not
  // evaluated.
  int slot = FindChar(f, lowerBase);
  if (slot < 0) {
    ReportNotFoundForInsert(name);
    return 0;
  }
  CharRegisterRecord& r = CharTable(f)[slot];
  if (!StoreText(r.value, sizeof r.value, textValue)) ReportCut(name, kCharValueMax);
  return 1;
}

int DeleteRegister(std::string_view name) {
  name = AsCString(name);
  if (name.empty() || (name[0] != '_' && name[0] != '@')) {
    Complain("%s : 変数ではありません", Z(name).c_str());
    return 0;
  }
  RegisterGuard guard;
  std::string lower = SjisLower(name);
  Family f = FamilyOf(lower[0]);
  // A freed slot is cleared whole, so no old value lingers in saved records.
  int slot = FindInt(f, lower);
  if (slot >= 0) {
    // Clearing the record also resets its used mark, which makes the slot free for the next
    // insert. The probe count stays as it is, since registers further along may still need it.
    std::memset(&IntTable(f)[slot], 0, sizeof(IntRegisterRecord));
    return 1;
  }
  slot = FindChar(f, lower);
  if (slot >= 0) {
    std::memset(&CharTable(f)[slot], 0, sizeof(CharRegisterRecord));
    return 1;
  }
  Complain("DeleteRegister : %sの名前での変数が見つかりません", Z(name).c_str());
  return 0;
}

void ResetLocalRegisters() {
  RegisterGuard guard;
  StateImage& s = LiveState();
  ZeroUnlessZero(s.localInt, sizeof s.localInt);
  // Zero is right only because the table has just been emptied; with any register left, the hashed
  // search would no longer find it.
  s.localIntCount = 0;
  ZeroUnlessZero(s.localChar, sizeof s.localChar);
  s.localCharCount = 0;
}

std::span<const SystemRegisterInfo> SystemRegisters() {
  // The infos are copied out because a span needs them side by side, while the bindings hold
  // function pointers between them. The static array keeps the returned span valid after the call.
  static const auto infos = [] {
    std::array<SystemRegisterInfo, std::size(kSystemBindings)> a{};
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = kSystemBindings[i].info;
    return a;
  }();
  return infos;
}

void SetQuickSaveAvailable(bool available) { g_quickSaveAvailable.store(available); }
bool QuickSaveAvailable() { return g_quickSaveAvailable.load(); }

}  // namespace orvik
