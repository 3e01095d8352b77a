// The script's text entry box (commands 90 to 94): one box at a time at a
// rectangle of the game, with the colours, font size, weight, initial text
// and limit the script set, opened and closed by the main window on its
// private messages 1032 and 1033. The box's text, once it is closed, is the
// result the script reads.
//
// Every record here is guarded by the edit-box lock. The settings, the open
// flag and the result may be read and written from any thread; the box
// itself is the main thread's (platform/text_entry.h).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvik {

inline constexpr int kEditBoxControl = 1068;          // the box's control number
inline constexpr std::size_t kEditBoxResultMax = 254;  // bytes of the result, as a Char register holds
inline constexpr int kEditBoxBoldWeight = 600;         // weights from here on draw bold

// Command 91's values; each colour packed with red in the low byte.
struct EditBoxSettings {
  int left = 0, top = 0, right = 0, bottom = 0;
  std::uint32_t brush = 0xFFFFFF, text = 0, textBackground = 0xFFFFFF;
  int points = 12;
  int weight = 400;
  std::string initialText;  // Shift-JIS
  int maxLength = 0;        // bytes of Shift-JIS; 0 or less: as many as the result keeps
};
void SetEditBoxSettings(const EditBoxSettings& settings);
EditBoxSettings CurrentEditBoxSettings();

// Commands 90 and 94: the message to the main window, waited for until the
// window has handled it (at most `timeoutMs`; `stopped` ends the wait early
// and is asked between 1 ms sleeps). False when the message could not be
// sent or was not handled in time.
bool RequestEditBoxOpen(int timeoutMs, bool (*stopped)(int thread), int thread);
bool RequestEditBoxClose(int timeoutMs, bool (*stopped)(int thread), int thread);
// Command 92.
bool EditBoxIsOpen();
// Command 93: the text of the box last closed ("" before any), or nothing
// while a box is open.
std::optional<std::string> EditBoxResult();

// Main thread: the window procedure's handlers of 1032 (wParam: the ticket
// the request waits for) and 1033. Opening reports "EditBox内フォント変更エラー"
// when the box's font cannot be made and leaves it closed.
void HandleEditBoxOpen(std::intptr_t ticket);
void HandleEditBoxClose(std::intptr_t ticket);

// ---- The text input dialog (command 172) -------------------------------------------

inline constexpr int kTextInputDialog = 151;      // the dialog's resource number
inline constexpr int kTextInputEdit = 1000;       // its edit field
inline constexpr int kTextInputOk = 1;            // its button
inline constexpr std::size_t kTextInputMax = 4095;  // bytes of Shift-JIS it gives

// Any thread but the main one: shows the dialog with the initial text
// (Shift-JIS) over the game and waits until OK (or Enter) closes it; `sleep`
// waits that many milliseconds and answers false when the caller must stop
// waiting. True with the entered text (Shift-JIS, cut on a character
// boundary at kTextInputMax bytes); false when no dialog could be shown or
// the wait was stopped (the dialog is then closed).
bool AskTextInput(std::string_view initialSjis, std::string* textSjis, const std::function<bool(int ms)>& sleep);

// What closing makes of the box's text: at most kEditBoxResultMax bytes, cut
// on a character boundary; a text of blanks alone (ASCII or full-width)
// becomes empty.
std::string EditBoxResultOf(std::string_view textSjis);
// The most bytes of Shift-JIS the box takes for command 91's maximum length:
// a limit of 0 (or less, or no command 91 at all) sets none, and the box
// then takes what its result keeps.
int EditBoxLimitBytes(int maxLength);
// The font's pixel height for a size in points (96 dots per inch).
int EditBoxFontPixels(int points);
// A packed colour (red in the low byte) as 0xRRGGBB.
std::uint32_t EditBoxRgb(std::uint32_t packed);

}  // namespace orvik
