// Saved records of the diagnostics subsystem.
#pragma once

#include <cstdint>

namespace orvik {
#pragma pack(push, 1)

// Machine information gathered at start-up.
struct MachineInfo {
  std::uint8_t bytes[1228];
};

#pragma pack(pop)
static_assert(sizeof(MachineInfo) == 1228);

}  // namespace orvik
