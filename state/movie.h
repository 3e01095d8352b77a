// Saved records of the movie subsystem.
#pragma once

#include <cstdint>

namespace orvik {
#pragma pack(push, 1)

// One movie channel's record.
struct MovieRecord {
  std::uint8_t bytes[76];
};

// Movie and window state.
struct MovieWindowState {
  std::uint8_t bytes[4143];
};

#pragma pack(pop)
static_assert(sizeof(MovieRecord) == 76);
static_assert(sizeof(MovieWindowState) == 4143);

}  // namespace orvik
