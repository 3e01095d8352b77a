// Saved records of the sound subsystem.
#pragma once

#include <cstdint>

namespace orvik {

inline constexpr int kScriptSoundChannels = 7;  // script channels 0..6, saved by name and state

#pragma pack(push, 1)

// Sound state kept with the game.
struct SoundState {
  std::uint8_t bytes[64];
};

#pragma pack(pop)
static_assert(sizeof(SoundState) == 64);

}  // namespace orvik
