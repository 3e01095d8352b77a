// Saved records of the input subsystem.
#pragma once

#include <cstdint>

namespace orvik {
#pragma pack(push, 1)

// The script stopwatch timers 0 to 9: start ticks in milliseconds.
struct StopwatchTimers {
  std::uint32_t start[10];
};

#pragma pack(pop)
static_assert(sizeof(StopwatchTimers) == 40);

}  // namespace orvik
