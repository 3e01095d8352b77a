// Saved records of the movie subsystem.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvik {

inline constexpr int kMovieNameSize = 32;  // 31 bytes and the NUL

#pragma pack(push, 1)

// One movie channel's record: what the channel holds and how it plays, so
// that a saved game can start its movies again. Two tables of five travel
// in the state image: the current records and the ones to resume.
struct MovieRecord {
  std::int32_t inUse;   // 1 after a load, 0 after a release
  std::int32_t state;   // 1 playing, 2 loaded or stopped, 3 paused, 4 no movie
  std::int32_t x;       // the four values given to the load, kept to be given back
  std::int32_t y;
  std::int32_t width;
  std::int32_t height;
  std::int32_t loaded;  // set to 1 by every load
  std::int32_t position;  // milliseconds, written when the channel is suspended
  std::int32_t volume;    // the script's volume
  std::int32_t loop;      // the loop flag of the last control
  char name[kMovieNameSize];  // the file name as the script gave it
  std::int32_t plane;     // destination plane; negative for the overlay
};

// Movie and window state.
struct MovieWindowState {
  std::uint8_t bytes[4143];
};

#pragma pack(pop)
static_assert(sizeof(MovieRecord) == 76);
static_assert(offsetof(MovieRecord, state) == 4);
static_assert(offsetof(MovieRecord, loaded) == 24);
static_assert(offsetof(MovieRecord, position) == 28);
static_assert(offsetof(MovieRecord, volume) == 32);
static_assert(offsetof(MovieRecord, loop) == 36);
static_assert(offsetof(MovieRecord, name) == 40);
static_assert(offsetof(MovieRecord, plane) == 72);
static_assert(sizeof(MovieWindowState) == 4143);

}  // namespace orvik
