// Saved records of the system screens.
#pragma once

#include <cstdint>

namespace orvik {
#pragma pack(push, 1)

// One choice of the selection screen.
struct ChoiceSlot {
  std::uint8_t bytes[550];
};

#pragma pack(pop)
static_assert(sizeof(ChoiceSlot) == 550);

}  // namespace orvik
