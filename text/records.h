// Saved records of the text subsystem.
#pragma once

#include <cstdint>

namespace orvik {
#pragma pack(push, 1)

// One font slot's parameters (the font handle itself is rebuilt after a load).
struct FontSlot {
  std::uint8_t bytes[376];
};

// Display and text state of the message windows.
struct TextDisplayState {
  std::uint8_t bytes[4168];
};

// One entry of the speaker text-format table.
struct NameFormatEntry {
  char name[32];
  char format[4096];
};

#pragma pack(pop)
static_assert(sizeof(FontSlot) == 376);
static_assert(sizeof(TextDisplayState) == 4168);
static_assert(sizeof(NameFormatEntry) == 4128);

}  // namespace orvik
