// A single-line text field drawn with Dear ImGui over the game picture at a
// rectangle of the game, for the script's text entry box: typed and composed
// text comes from SDL's text input (an input method's result arrives as
// UTF-8); the engine sees Shift-JIS only, converted here.
//
// One field at a time. While it is open it takes the keys and the text
// input, and the pointer inside its rectangle; clicks elsewhere reach the
// game, and the field keeps the keyboard: every 500 ms it takes the keyboard
// focus back while the window is the active one. Everything here runs on the main
// thread except PostTextInput.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/window.h"

namespace orvik {

struct TextEntryLook {
  int x = 0, y = 0, width = 0, height = 0;  // game pixels
  std::uint32_t brushRgb = 0xFFFFFF;        // the field's background: 0xRRGGBB
  std::uint32_t textRgb = 0x000000;
  std::uint32_t textBackgroundRgb = 0xFFFFFF;  // behind the characters
  int pixelHeight = 16;                        // of the font's em square
  bool bold = false;
};

// Opens the field with the initial text (Shift-JIS) and at most `maxBytes`
// bytes of Shift-JIS (characters that would go beyond, or that Shift-JIS
// cannot hold, are refused as they are typed). `enter` runs (main thread,
// outside the drawing) when the player presses Enter. Unless kOpen, nothing
// is open and `why` says what failed. Opening while a field is open
// replaces it.
enum class TextEntryOpening { kOpen, kNoPicture, kNoFont };
TextEntryOpening OpenTextEntry(const TextEntryLook& look, std::string_view initialSjis, int maxBytes,
                               std::function<void()> enter, std::string* why);
void CloseTextEntry();
bool TextEntryOpen();
// The field's text now, as Shift-JIS.
std::string TextEntryTextSjis();
// The text being composed by the input method (UTF-8; empty when none).
std::string TextEntryComposition();

// The window procedure's events while the field is open: true when the field
// took the event (key presses, text, the pointer's presses inside it).
// Releases are seen and never taken, so no key stays held in the game.
bool TextEntryTakeEvent(const Event& event);

// Any thread: `utf8` as SDL text input events, as an input method sends its
// result (split into events of at most 31 bytes on character boundaries).
// The number of events queued, or -1 when they could not be.
int PostTextInput(std::string_view utf8);

}  // namespace orvik
