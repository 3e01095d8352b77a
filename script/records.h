// Saved records of the script engine: registers, thread records and the
// interpreter state. They sit at fixed places in StateImage and GlobalImage.
// All records are packed; their sizes are fixed by the save format.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvik {
#pragma pack(push, 1)

inline constexpr int kRegisterElements = 100;       // indices 0..99 of an Int register
inline constexpr int kIntRegisterNameSize = 67;     // 66 characters and the terminator
inline constexpr int kCharRegisterNameSize = 64;    // 63 characters and the terminator
inline constexpr int kCharRegisterValueSize = 255;  // 254 characters and the terminator

// One slot of an Int register table. Names are stored lower-cased with their
// prefix ("_" or "@"). A free slot has used == 0.
struct IntRegisterRecord {
  std::uint8_t used;
  char name[kIntRegisterNameSize];
  std::int32_t values[kRegisterElements];
};

// One slot of a Char register table: the value is one NUL-terminated string.
struct CharRegisterRecord {
  std::uint8_t used;
  char name[kCharRegisterNameSize];
  char value[kCharRegisterValueSize];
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
static_assert(offsetof(IntRegisterRecord, name) == 1);
static_assert(offsetof(IntRegisterRecord, values) == 68);
static_assert(sizeof(CharRegisterRecord) == 320);
static_assert(offsetof(CharRegisterRecord, name) == 1);
static_assert(offsetof(CharRegisterRecord, value) == 65);
static_assert(sizeof(ScriptThreadRecord) == 20116);
static_assert(sizeof(InterpreterState) == 136540);
static_assert(sizeof(InterpreterStateB) == 1200);

}  // namespace orvik
