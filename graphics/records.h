// Saved records of the graphics subsystem: character layers, the layer table
// and the display state. Their sizes are fixed by the save format.
#pragma once

#include <cstdint>

namespace orvik {
#pragma pack(push, 1)

// A character layer: a plane of rendered text blended over the frame.
struct CharLayer {
  std::uint8_t bytes[332];
};

// The layer table and related display state.
struct LayerTableState {
  std::uint8_t bytes[534968];
};

// Small display state.
struct DisplayState {
  std::uint8_t bytes[53];
};

#pragma pack(pop)
static_assert(sizeof(CharLayer) == 332);
static_assert(sizeof(LayerTableState) == 534968);
static_assert(sizeof(DisplayState) == 53);

}  // namespace orvik
