// Saved records of the sound subsystem.
#pragma once

#include <cstdint>

namespace orvik {
#pragma pack(push, 1)

// Sound state kept with the game.
struct SoundState {
  std::uint8_t bytes[64];
};

#pragma pack(pop)
static_assert(sizeof(SoundState) == 64);

}  // namespace orvik
