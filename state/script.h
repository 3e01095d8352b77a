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

inline constexpr int kNestCapacity = 16;       // block levels 0..15 of if, else and loop
inline constexpr int kCallCapacity = 16;       // call frames per thread
inline constexpr int kHistoryCapacity = 500;   // message history entries
inline constexpr int kLipSyncSlots = 30;       // mouth sprite descriptions (command 10)
inline constexpr int kLipSyncValues = 10;      // the values of one description

// Caller state saved by a call and put back by its return.
struct CallFrame {
  std::int32_t returnPos;                  // position after the call command
  char fileName[848];                      // the caller's script file
  std::int32_t condStack[kNestCapacity];
  std::int32_t nestDepth;
  std::int32_t returnStack[kNestCapacity];
};

// One script thread's saved record. A loaded game resumes the thread from
// savePos; the stacks describe the blocks and calls the thread is inside.
struct ScriptThreadRecord {
  std::uint8_t active;                     // the thread has been given a script
  std::uint8_t running;                    // 1 = executing, 0 = paused
  std::uint8_t reserved0[2];
  std::int32_t readPos;                    // offset of the next byte in the script buffer
  char lastLabel[4096];                    // name of the last label line passed
  std::int32_t savePos;                    // where a saved game resumes this thread
  char fileName[64];                       // current script file name
  std::int32_t callDepth;                  // call frames in use, 0..16
  std::int32_t condStack[kNestCapacity];   // 1 branch taken, 0 not yet, -1 a loop
  std::int32_t returnStack[kNestCapacity]; // position a closing brace returns to, -1 none
  std::int32_t nestDepth;                  // current block depth, 0..16
  CallFrame callFrames[kCallCapacity];
  std::uint8_t reserved1[64];
};

// One message history entry: the script position of the shown line and the
// file it is in. The history screen reads the line again from the script.
struct HistoryEntry {
  std::int32_t position;
  char fileName[20];
};

// Interpreter state in the span shared with the stopwatch timers: the message
// history (oldest first) and the speaker and voice of the current name line.
struct InterpreterState {
  std::int32_t historyCount;               // 0..500
  HistoryEntry history[kHistoryCapacity];
  char speakerName[4096];                  // current speaker name
  char voiceName[4096];                    // voice file of the current name line
  std::int32_t nameShown;                  // the current name line has been shown
  std::uint8_t reserved[116340];
};

// The lip-sync slot table: ten values per slot, stored unchanged by command 10
// and read by the compositor and the lip-sync threads.
struct InterpreterStateB {
  std::int32_t lipSyncSlots[kLipSyncSlots][kLipSyncValues];
};

#pragma pack(pop)

static_assert(sizeof(IntRegisterRecord) == 468);
static_assert(offsetof(IntRegisterRecord, name) == 1);
static_assert(offsetof(IntRegisterRecord, values) == 68);
static_assert(sizeof(CharRegisterRecord) == 320);
static_assert(offsetof(CharRegisterRecord, name) == 1);
static_assert(offsetof(CharRegisterRecord, value) == 65);
static_assert(sizeof(CallFrame) == 984);
static_assert(sizeof(ScriptThreadRecord) == 20116);
// Offsets the save code and RestoreState rely on.
static_assert(offsetof(ScriptThreadRecord, active) == 0);
static_assert(offsetof(ScriptThreadRecord, readPos) == 4);
static_assert(offsetof(ScriptThreadRecord, savePos) == 4104);
static_assert(offsetof(ScriptThreadRecord, fileName) == 4108);
static_assert(offsetof(ScriptThreadRecord, callDepth) == 4108 + 64);
static_assert(offsetof(ScriptThreadRecord, returnStack) == 4108 + 132);
static_assert(offsetof(ScriptThreadRecord, returnStack) + 15 * 4 == 4108 + 192);
static_assert(offsetof(ScriptThreadRecord, nestDepth) == 4108 + 196);
static_assert(sizeof(HistoryEntry) == 24);
static_assert(sizeof(InterpreterState) == 136540);
static_assert(sizeof(InterpreterStateB) == 1200);

}  // namespace orvik
