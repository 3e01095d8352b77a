// Saved records of the configuration window.
#pragma once

#include <cstdint>

namespace orvik {
#pragma pack(push, 1)

// The user settings block: 58 Ints, addressed by byte offset.
struct UserSettings {
  std::int32_t values[58];
};

#pragma pack(pop)
static_assert(sizeof(UserSettings) == 232);

}  // namespace orvik
