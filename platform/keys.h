// Key codes. Scripts and the input state name keys by their DirectInput key
// codes (scan-code based, e.g. 0x01 Esc, 0x1C Enter, 0x39 Space); key events
// from platform/window.h carry these codes. 0 means a key with no code.
#pragma once

namespace orvik {

inline constexpr int kKeyCodeCount = 256;

inline constexpr int kKeyEscape = 0x01;
inline constexpr int kKeyReturn = 0x1C;
inline constexpr int kKeyLeftControl = 0x1D;
inline constexpr int kKeyLeftShift = 0x2A;
inline constexpr int kKeyRightShift = 0x36;
inline constexpr int kKeyLeftAlt = 0x38;
inline constexpr int kKeySpace = 0x39;
inline constexpr int kKeyF1 = 0x3B;
inline constexpr int kKeyF10 = 0x44;
inline constexpr int kKeyF11 = 0x57;
inline constexpr int kKeyF12 = 0x58;
inline constexpr int kKeyNumpadEnter = 0x9C;
inline constexpr int kKeyRightControl = 0x9D;
inline constexpr int kKeyRightAlt = 0xB8;
inline constexpr int kKeyHome = 0xC7;
inline constexpr int kKeyUp = 0xC8;
inline constexpr int kKeyPageUp = 0xC9;
inline constexpr int kKeyLeft = 0xCB;
inline constexpr int kKeyRight = 0xCD;
inline constexpr int kKeyEnd = 0xCF;
inline constexpr int kKeyDown = 0xD0;
inline constexpr int kKeyPageDown = 0xD1;
inline constexpr int kKeyInsert = 0xD2;
inline constexpr int kKeyDelete = 0xD3;

// The code of a USB HID usage / SDL scancode (0 when it has none). Exposed for
// the tests of the table.
int KeyCodeForScancode(int scancode);

}  // namespace orvik
