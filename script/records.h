// Saved records of the script engine: registers, thread records and the
// interpreter state. They sit at fixed places in StateImage and GlobalImage.
// All records are packed; their sizes are fixed by the save format.
#pragma once

#include <cstdint>

namespace orvik {
#pragma pack(push, 1)

// One Int register (100 signed 32-bit elements) with its name.
struct IntRegisterRecord {
  std::uint8_t bytes[468];
};

// One Char register (a string of up to 254 characters) with its name.
struct CharRegisterRecord {
  std::uint8_t bytes[320];
};

// One script thread's saved record.
struct ScriptThreadRecord {
  std::uint8_t bytes[20116];
};

// Interpreter state in the span shared with the stopwatch timers.
struct InterpreterState {
  std::uint8_t bytes[136540];
};

// Further interpreter state.
struct InterpreterStateB {
  std::uint8_t bytes[1200];
};

#pragma pack(pop)

static_assert(sizeof(IntRegisterRecord) == 468);
static_assert(sizeof(CharRegisterRecord) == 320);
static_assert(sizeof(ScriptThreadRecord) == 20116);
static_assert(sizeof(InterpreterState) == 136540);
static_assert(sizeof(InterpreterStateB) == 1200);

}  // namespace orvik
