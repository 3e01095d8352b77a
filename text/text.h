// Text: the font table and glyph routines, message layout and reveal, and the
// message flow of the text lines (names, click wait, auto and skip).
//
// Every piece of game text is drawn by the engine itself, one character at a
// time, from 65-level coverage bitmaps (platform/fonts.h). The font table has
// MaxFont slots in two sets, Gothic and Mincho; a script font number k means
// slot FontSetBase() + k. Slot parameters live in LiveState().fonts and the
// message window in LiveState().textDisplay; faces and glyph caches live here
// and are rebuilt after a load (RebuildFontsAfterLoad).
//
// Colours are packed 24-bit values with red in the low byte. Rectangles are
// (x0, y0, x1, y1) with x1 and y1 exclusive. Text is Shift-JIS; at most 4096
// bytes and 4096 characters of a message are laid out.
#pragma once

#include <cstdint>
#include <string>

#include "graphics/graphics.h"
#include "script/script.h"
#include "state/text.h"

namespace orvik {

inline constexpr int kDefaultMaxFont = 20;
inline constexpr int kMessageBytes = 4096;
inline constexpr int kMessageChars = 4096;
inline constexpr int kRubyChars = 3;
inline constexpr int kGlyphBufferBytes = 2500;
inline constexpr int kWaitCursorPlane = 0;  // WndPlane holding the wait-cursor frames, nothing else

struct TextRect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// What every glyph routine returns.
struct GlyphResult {
  int left = 0;      // pen x + origin x
  int row = -1;      // storage row of the bottom glyph row - box height; -1 for spaces
  int bytes = -1;    // bytes consumed; -1 for empty text
  int advance = 0;   // cell advance + letter spacing
  int right = 0;     // measuring only: origin x + padded width
};

// --- Start-up and shutdown ----------------------------------------------------------

// Start-up step of the text system, after the display and sound: the fonts
// (InitFonts), the message-window drawing in the composition
// (StartMessageWindow) and the reveal simulation the lip-sync follows.
// Returns 1. The host installs ShowTextLine as the interpreter's text-line
// hook.
int StartText();
// Shutdown: takes the hook out of the composition and releases the fonts.
void StopText();

// --- Fonts (fonts.cpp) ------------------------------------------------------------

// Start-up, after the display: reads MaxFont and the CHARWAIT pauses of
// section CharState, builds the glyph blend table and every slot. A face that
// is not installed falls back to any Japanese face (reported once per name).
// Returns 1.
int InitFonts();
// Starts the font library and opens the faces InitFonts gives its slots, on
// any thread before InitFonts (start-up runs it beside the window's
// creation). A face that is missing or stands in for another is left to
// InitFonts, which reports it; nothing is reported here.
void PrepareStartupFaces();
// Releases every face and cache. Safe to call twice.
void ShutdownFonts();
int MaxFontSlots();   // MaxFont
int FontSetSize();    // N = MaxFont / 2
// 0 (Gothic set) or N (Mincho set), from the user settings.
int FontSetBase();
// The punctuation pause multiple after a character code (1 for most).
int PunctuationPause(std::uint16_t code);

// Builds slot `slot` of the table with its face (CreateFontSlot, at start-up)
// or replaces it, letting go of its old face first (RebuildFontSlot). A face
// that cannot be created leaves `font` 0: the slot draws nothing. Both return
// 1, or 0 for a slot outside the table (ignored).
int CreateFontSlot(int slot, int pointSize, int italic, int weight, int lineHeight, int letterSpacing, int lineGap,
                   const char* faceName, int textAlpha, int edgeEnabled, int edgeAlpha);
int RebuildFontSlot(int slot, int pointSize, int italic, int weight, int lineHeight, int letterSpacing,
                    int lineGap, const char* faceName, int textAlpha, int edgeEnabled, int edgeAlpha);
// The script font command: slot k of both sets (Gothic 500, Mincho 800; the
// last index Gothic in both). A k outside 0..N-1 is reported and ignored.
void ScriptFontCommand(int k, int points, int italic, int lineHeight, int letterSpacing, int lineGap,
                       int textAlpha, int edgeEnabled, int edgeAlpha);
// After a saved game is restored: every slot from its saved parameters.
void RebuildFontsAfterLoad();
// The slot record (a copy); an out-of-range slot gives a zeroed record.
FontSlot FontSlotAt(int slot);

// The glyph routines handle the one character at `text` (no clipping is
// needed by callers: nothing is written outside the plane). An out-of-range
// slot or a slot without a face draws nothing; a character no face has
// draws nothing and advances by the half- or full-width advance.
GlyphResult MeasureGlyph(int slot, int penX, int lineTopY, const char* text);
GlyphResult DrawGlyphBlended(const Plane& plane, int slot, int penX, int lineTopY, std::uint32_t colour,
                             std::uint32_t edgeColour, const char* text, int opacity, int writeAlpha);
GlyphResult DrawGlyphLayered(const Plane& plane, int slot, int penX, int lineTopY, std::uint32_t colour,
                             std::uint32_t edgeColour, const char* text, int opacity);
GlyphResult DrawGlyphOnSolid(const Plane& plane, std::uint32_t backgroundColour, int slot, int penX, int lineTopY,
                             std::uint32_t colour, const char* text);
// Alpha 0 over columns x0..x1-1, rows y0..y1-1 (clipped to the plane). Returns 1.
int ClearAlphaRect(const Plane& plane, int x0, int y0, int x1, int y1);
// The 256 x 256 glyph blend table: [r * 256 + k] = floor(r * k / 256).
const std::int32_t* GlyphBlendTable();

// --- Layout and reveal (layout.cpp) -------------------------------------------------

struct RubyEntry {
  std::uint16_t codes[kRubyChars] = {};
  int count = 0;   // characters given (more than 3 is reported when drawn)
  int width = 0;   // total advance of the stored characters
};

struct LaidOutChar {
  std::uint16_t code = 0;  // two-byte characters: lead << 8 | trail; one byte: byte << 8
  int font = 0;
  std::uint32_t textColour = 0, edgeColour = 0;
  int level = 0;
  int penX = 0, penY = 0;
  GlyphResult glyph;
  int right = 0;
  int lineMax = 0;
  RubyEntry ruby;
};

// The result of LayoutMessage; about a third of a megabyte, so allocate it.
struct LaidOutText {
  int count = 0;
  LaidOutChar chars[kMessageChars];
};

// Lays out `text` in `rect` (both passes). Returns the number of characters
// kept. Forbidden return bytes and unknown variables are reported.
int LayoutMessage(int initialFont, TextRect rect, std::uint32_t textColour, std::uint32_t edgeColour,
                  const char* text, int applyControls, int levelSpacing, LaidOutText* out);

// Animated reveal into the message plane / into `plane`. Returns 1, or 0
// when the script thread is being stopped.
int ShowMessage(TextRect clearRect, TextRect layoutRect, std::uint32_t textColour, std::uint32_t edgeColour,
                int initialFont, int stepInterval, const char* text, int skip, int applyControls, int clearFirst);
int ShowTextInPlane(const Plane& plane, TextRect clearRect, TextRect layoutRect, std::uint32_t textColour,
                    std::uint32_t edgeColour, int initialFont, int stepInterval, const char* text, int skip,
                    int applyControls, int clearFirst);
// Clears clearRect of the message plane and draws the whole text at once
// (layered). Returns the text's bounding box.
TextRect DrawMessageNow(TextRect clearRect, TextRect layoutRect, std::uint32_t textColour, std::uint32_t edgeColour,
                        int initialFont, const char* text);
// The same into any plane (character layers).
TextRect DrawMessageNowInPlane(const Plane& plane, TextRect clearRect, TextRect layoutRect,
                               std::uint32_t textColour, std::uint32_t edgeColour, int initialFont,
                               const char* text);
void DrawTextOnSolid(const Plane& plane, TextRect layoutRect, std::uint32_t backgroundColour,
                     std::uint32_t textColour, int initialFont, const char* text);
void DrawTextBlended(const Plane& plane, TextRect layoutRect, std::uint32_t textColour, std::uint32_t edgeColour,
                     int initialFont, const char* text, int writeAlpha);
TextRect MeasureText(TextRect layoutRect, int initialFont, const char* text);
int CountRevealSteps(TextRect layoutRect, int initialFont, const char* text, int fade);
// Appends value in full-width digits; digits -1 = as many as needed; a
// negative value gets "－" before its first digit; extra leading places are
// "０" with padWithZero, else "　". Returns 1.
int FormatFullWidthNumber(std::string* buffer, std::int32_t value, int digits, int padWithZero);
// The step interval the message flow uses for a line (voice length 0: none).
int MessageStepInterval(const char* text, int voiceLengthMs);

// --- Message flow (flow.cpp) -----------------------------------------------------------

// What the click wait asks of other subsystems. Mouse, wheel and keys come
// from the input state (input/input.h). The system screens install the
// button bar of the message window and the history and menu screens; until
// they do, no button event arrives and the wheel and right click open
// nothing. Fields left null keep these defaults.
// What the message window's system buttons (and their function keys) answer
// when polled. The screens own the buttons; the click wait acts on the codes
// that change how the line advances.
enum SystemButtonCode : int {
  kButtonNothing = -1,        // nothing happened
  kButtonOutside = 0,         // a click on the bar outside every button (consumed)
  kButtonDayDisplay = 30,
  kButtonNoAction = 60,       // F9
  kButtonCardSelect = 70,
  kButtonHideWindows = 80,
  kButtonScreenMode = 90,
  kButtonSave = 100,
  kButtonLoad = 110,
  kButtonAuto = 120,          // toggles auto mode
  kButtonSkip = 130,          // toggles skip mode
  kButtonMenuFunctions = 140,
  kButtonMenuSystem = 150,
  kButtonQuickLoad = 160,
  kButtonQuickSave = 170,
  kButtonHistory = 180,
  kButtonPreviousChoice = 190,
  kButtonSuperSkip = 200,     // skips to the next choice
  kButtonQuit = 210,
  kButtonConfig = 220,
  kButtonTitle = 230,
  kButtonOption = 240,
  kButtonEndScenario = 252,   // the next scenario is the current script's "-end" file
  kButtonStopThread = 253,    // the waiting thread ends
  kButtonStateReplaced = 254, // a load or a return replaced the live state or the script
};

struct MessageInput {
  // The message window's system buttons: a SystemButtonCode.
  int (*pollSystemButtons)() = nullptr;
  // The history screen (screen 7) and the menu; 128 from the menu advances
  // the line.
  int (*openHistory)() = nullptr;
  int (*openMenu)() = nullptr;
  // Whether the voice channel still plays; null asks the sound subsystem.
  bool (*voicePlaying)() = nullptr;
};
void SetMessageInput(const MessageInput& input);
// The hooks installed with SetMessageInput (never null).
const MessageInput& TextInput();

// The script thread the current text operation runs for (its stop request
// ends the waits); set by the entry points that know it.
void SetTextThread(int thread);

// The interpreter's text-line hook: the text line step (name, colours,
// reveal, click wait). Install with ScriptHooks::showTextLine.
TextLineResult ShowTextLine(const TextLineRequest& line);
// What ClickWait answers.
enum ClickWaitResult : int {
  kClickStop = 0,         // the thread is to stop
  kClickAdvance = 1,      // the player moved on
  kClickNoHistory = 128,  // a system screen moved the story: go on without recording history
};
// Waits for the player; a ClickWaitResult.
int ClickWait(int thread, int readFlag);
// The windows stay hidden (a right click with "メッセージウィンドウ消去", the
// system button 80) until the next click or wheel notch: the window pictures
// and text of the composition, and the layers the scenario marked as part of
// the message window (command 115). A marked layer that became a movie layer
// meanwhile keeps its new kind. False on a stop request of the text thread.
bool HideMessageWindowsUntilClick();
// The name formatted with the name-format table (entry 1 for ":" names,
// the first entry 2..49 whose key equals the name, else entry 0).
std::string FormatSpeakerName(const char* name);
// Installs the message-window drawing into step 13 of the composition and
// reads "MesWaitCursor". Called at start-up after the fonts.
void StartMessageWindow();
// Draws the message and name windows into `target` (the composition hook).
void DrawMessageWindows(Plane& target);
// Redraws the current line at once (after a load or a system screen).
void RedrawCurrentMessage();
// After a load: every active character layer's plane is cleared and its
// stored text drawn again at once.
void RedrawCharacterLayers();

}  // namespace orvik
