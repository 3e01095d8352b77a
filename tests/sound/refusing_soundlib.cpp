// A sound output library whose start-up always fails, for the engine's report
// of a library that loads but cannot start.
#include "platform/soundlib/soundlib.h"

namespace {

extern "C" int RefuseInit(void*, int, int, int, int, int) { return 0; }

}  // namespace

extern "C" __attribute__((visibility("default"))) int ORVK_GetFunction(void** table) {
  for (int i = 0; i < orvik::kSoundLibrarySlots; ++i) table[i] = nullptr;
  table[orvik::kSlotInit] = reinterpret_cast<void*>(&RefuseInit);
  return 1;
}
