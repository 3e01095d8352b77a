// Private to text/: what the font, layout and flow files share.
#pragma once

#include <cstdint>

#include "text/text.h"

namespace orvik {

inline constexpr std::uint16_t kCodeEllipsis = 0x8163;   // "…"
inline constexpr std::uint16_t kCodeBreak = 10;          // line-break marker of the layout
inline constexpr std::uint32_t kCodeFullWidthSpace = 0x8140;

// The character code of the text at `p` and its byte count (1 or 2); 0 bytes
// at the terminator. A lead byte before the terminator counts as one byte.
int CharCodeAt(const char* p, std::uint16_t* code);
// Writes the one or two bytes of a layout code (code as LaidOutChar::code)
// into out[3] with a terminator.
void CodeToText(std::uint16_t code, char out[3]);

// Whether the script thread set with SetTextThread was asked to stop.
bool TextStopRequested();
// Sleeps up to ms in 1 ms steps; false on a stop request.
bool TextSleep(std::uint32_t ms);

// The left press (slot 255, event and latch) and the right press since the
// last read; each consumes.
bool TakeLeftClick();
bool TakeRightClick();

// Resets the per-process state of the flow (tests and engine reset).
void ResetMessageFlowForTests();

}  // namespace orvik
