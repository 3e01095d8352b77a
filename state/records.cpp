/*
 * Holds the live game record, its four in-memory copies and the global record, and hands out
 * references to this one shared storage without taking a lock. The mode flags of the live record
 * go another way: their enum value is a byte offset, turned into an address that is read or
 * written atomically. Machine surveys are passed to a hook, which has to be set first.
 */
#include "state/state.h"

#include <atomic>
#include <cstdint>
#include <cstring>

namespace orvik {
namespace {
// Static storage, zero at start as the engine expects; about 6.9 MB in all.
// Aligned so that the 32-bit flags at 4-byte offsets can be accessed atomically.
alignas(64) StateImage g_live;
StateImage g_savePoint;
StateImage g_choice;
StateImage g_quick;
StateImage g_quickChoice;
GlobalImage g_global;
}  // namespace

StateImage& LiveState() { return g_live; }

// The zero-size test comes first because p[0] would not exist and size - 1 would wrap. Bytes 0, 0,
// 5 compare {0, 0} with {0, 5}, differ, and are cleared.
void ZeroUnlessZero(void* bytes, std::size_t size) {
  auto* const p = static_cast<unsigned char*>(bytes);
  // Every byte equals its neighbour, and the first is zero.
  if (size == 0 || (p[0] == 0 && std::memcmp(p, p + 1, size - 1) == 0)) return;
  std::memset(p, 0, size);
}

void ZeroStateImage(StateImage& image) { ZeroUnlessZero(&image, sizeof image); }

namespace {
std::int32_t* LiveFlagAddress(LiveFlag flag) {
  // Packing gives the record no alignment of its own, so both the aligned base and these offsets
  // are needed: skipFlg at 1384816 divides by 4.
  static_assert(offsetof(StateImage, skipFlg) % 4 == 0 && offsetof(StateImage, autoFlg) % 4 == 0 &&
                offsetof(StateImage, superSkipFlg) % 4 == 0 && offsetof(StateImage, autoIntLayer) % 4 == 0);
  return reinterpret_cast<std::int32_t*>(reinterpret_cast<unsigned char*>(&g_live) + static_cast<std::size_t>(flag));
}
std::uint8_t* LiveByteAddress(LiveByte flag) {
  return reinterpret_cast<unsigned char*>(&g_live) + static_cast<std::size_t>(flag);
}
}  // namespace

// Relaxed order keeps each value whole but does not order accesses to other fields.
std::int32_t GetLiveFlag(LiveFlag flag) { return __atomic_load_n(LiveFlagAddress(flag), __ATOMIC_RELAXED); }
void SetLiveFlag(LiveFlag flag, std::int32_t value) { __atomic_store_n(LiveFlagAddress(flag), value, __ATOMIC_RELAXED); }
std::uint8_t GetLiveByte(LiveByte flag) { return __atomic_load_n(LiveByteAddress(flag), __ATOMIC_RELAXED); }
void SetLiveByte(LiveByte flag, std::uint8_t value) { __atomic_store_n(LiveByteAddress(flag), value, __ATOMIC_RELAXED); }
GlobalImage& LiveGlobal() { return g_global; }
StateImage& SavePointCopy() { return g_savePoint; }
StateImage& ChoiceCopy() { return g_choice; }
StateImage& QuickCopy() { return g_quick; }
StateImage& QuickChoiceCopy() { return g_quickChoice; }

namespace {
std::atomic<MachineSurveyHook> g_machineSurvey{nullptr};
}  // namespace

void SetMachineSurveyHook(MachineSurveyHook hook) { g_machineSurvey.store(hook); }

bool SurveyMachine(MachineInfo& block, MachineSurvey kind) {
  // Loaded once, so the null test and the call use the same pointer even if the hook is replaced
  // meanwhile.
  const MachineSurveyHook hook = g_machineSurvey.load();
  if (!hook) return false;
  hook(block, kind);
  return true;
}

}  // namespace orvik
