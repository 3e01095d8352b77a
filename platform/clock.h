// The engine's millisecond clock. Ticks are 32-bit and wrap like the Windows
// tick count, because save files store them; differences are taken modulo 2^32.
#pragma once

#include <cstdint>

namespace orvik {

// Milliseconds since an arbitrary start, wrapping at 2^32.
std::uint32_t TickCount();

// Elapsed milliseconds from `start` to `now`, modulo 2^32.
inline std::uint32_t TicksSince(std::uint32_t start, std::uint32_t now) { return now - start; }

// Sleeps the calling thread for ms milliseconds (0 yields).
void SleepMs(std::uint32_t ms);

// Local wall-clock time split as the save files and logs record it.
struct LocalTime {
  int year, month, dayOfWeek, day, hour, minute, second, millisecond;
};
LocalTime NowLocal();

}  // namespace orvik
