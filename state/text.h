// Saved records of the text subsystem: the font slot parameters, the message
// window state and the speaker name formats. The font faces, glyph caches and
// work planes are rebuilt from these after a load and live outside.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvik {
#pragma pack(push, 1)

// One font slot. `font` is 0 when the face could not be created (the slot
// then draws nothing); otherwise a non-zero generation number of the face
// kept outside the record.
struct FontSlot {
  double dpiScale;                // vertical resolution / 96 of the reference device (1.0 here)
  std::int32_t weight;            // 500 or 800 as built at start-up
  std::int32_t italic;            // 0 or 1
  std::int32_t pointSize;
  std::int32_t descent;           // text metrics of the created face, pixels
  std::int32_t ascent;
  std::int32_t fullWidthAdvance;  // cell advance of "あ"
  std::int32_t letterSpacing;     // extra pixels after every glyph
  std::int32_t lineHeight;        // line advance and overflow tests
  std::int32_t lineGap;           // extra pixels between lines
  std::int32_t baselineBox;       // pointSize * 1.2, truncated
  char faceName[32];              // Shift-JIS face name
  std::uint32_t font;             // face generation, 0 = none
  std::uint32_t previousObject;   // kept for the record layout; always 0
  std::int32_t glyphsAvailable;   // "あ" rendered with a positive size
  std::int32_t textAlpha;         // 0..255, body coverage scale
  std::int32_t edgeEnabled;       // 1 = one-pixel edge around every glyph
  std::int32_t edgeAlpha;         // 0..255, edge coverage scale
  std::uint8_t workPlane[272];    // the work plane's place in the record (unused: no device contexts)
};

struct TextRectRecord {
  std::int32_t x0, y0, x1, y1;  // x1 and y1 exclusive
};

inline constexpr int kFontSlotCapacity = 100;    // font slots of the state record
inline constexpr int kFormattedNameSize = 512;
inline constexpr int kSavedMessageTextSize = 3496;

// The message window: rectangles from the setup commands, the modes, the
// colours, and the line being shown (kept for redraws after a load or a
// system screen).
struct TextDisplayState {
  TextRectRecord windowRect;       // command 111 values 1-4
  TextRectRecord textRect;         // values 5-8
  TextRectRecord textClearRect;    // values 9-12
  TextRectRecord voiceButtonRect;  // command 112 values 1-4
  TextRectRecord nameRect;         // values 5-8
  TextRectRecord nameClearRect;    // values 9-12
  std::int32_t nameExtra[4];       // values 13-16, for the system screens
  std::int32_t nameMode;           // 0 name before the text, 1 or 2 centred in the name window
  std::int32_t messageMode;        // 0, 1 or 2: how the window pictures are composed
  std::int32_t windowOpacity;      // third value of GraMsgWindowFlg (255)
  std::int32_t windowShown;        // 1 while the message window is visible
  std::uint32_t normalTextColour;  // packed, red in the low byte
  std::uint32_t normalEdgeColour;
  std::uint32_t readTextColour;
  std::uint32_t readEdgeColour;
  std::int32_t namePresent;        // the current line has a name
  std::int32_t voicePresent;       // the current line has a voice
  std::int32_t autoSkipRun;        // an automatic skip of read lines is running
  std::int32_t windowsErased;      // a right click hid the windows until the next click
  char formattedName[kFormattedNameSize];
  char currentText[kSavedMessageTextSize];
};

// One entry of the speaker text-format table.
struct NameFormatEntry {
  char name[32];
  char format[4096];
};

// The text fields of a character layer record (CharLayer::textState).
struct CharLayerText {
  TextRectRecord rect;
  std::uint32_t textColour;
  std::uint32_t edgeColour;
  std::int32_t font;
  std::int32_t mode;
  char text[256];
};

#pragma pack(pop)
static_assert(sizeof(FontSlot) == 376);
static_assert(offsetof(FontSlot, weight) == 8);
static_assert(offsetof(FontSlot, faceName) == 48);
static_assert(offsetof(FontSlot, font) == 80);
static_assert(offsetof(FontSlot, glyphsAvailable) == 88);
static_assert(offsetof(FontSlot, edgeAlpha) == 100);
static_assert(sizeof(TextDisplayState) == 4168);
static_assert(sizeof(NameFormatEntry) == 4128);
static_assert(sizeof(CharLayerText) == 288);

}  // namespace orvik
