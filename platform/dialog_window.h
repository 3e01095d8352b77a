// Dialog windows drawn with Dear ImGui over the game picture: the engine's
// dialogs (the configuration window, the calibration dialogs, the debug
// window, warning boxes) are described here as pages of numbered controls,
// and the platform draws them, takes the pointer and the keys while one is
// open, and tells the owner what the player did.
//
// A control keeps the number it has in the dialog templates of the game as
// its identity, so owners, tests and automated play name controls the way the
// game's designers do. All texts are UTF-8.
//
// Dialogs stack: the one opened last is on top, takes every input event and
// is drawn over the others, which show but do not react (a warning box over
// the configuration window is modal to it). Everything here runs on the main
// thread; other threads go through RunOnMainThread.
//
// Keyboard: Tab and Shift+Tab move the focus through the tab bar, the page's
// controls and the buttons below them; on the tab bar Left and Right change
// the page (Ctrl+Tab does so anywhere); arrows choose among the radio buttons
// of a group, move a scroll bar by its line step (Page Up/Down by its page
// step, Home/End to its ends) and walk a list; Space presses the focused
// button or check box; Enter presses the focused button, else the dialog's
// default button; Esc presses its cancel button (or closes it with kClosed).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window.h"

namespace orvik {

enum class ControlKind {
  kText,        // a static text: `label`, one or more lines
  kButton,      // `label`
  kCheckBox,    // `label`, value 0/1
  kRadio,       // `label`, value 1 when chosen; radios of one `group` exclude each other
  kScrollBar,   // a horizontal bar, value minimum..maximum
  kEdit,        // an edit field: `text`, at most `maxLength` bytes
  kList,        // `lines`, value the selected line or -1
  kCursorView,  // the picture of cursor handle `value` (platform/display.h), 0 the arrow
  kGroup,       // a caption with a rule below it, heading the controls that follow
  kProgress,    // a bar: value 0..maximum, or moving to and fro while maximum is 0
  kBeginGroup,  // the controls up to the matching kEndGroup stand as one block (a column)
  kEndGroup,
};

struct DialogControl {
  int id = 0;  // the control's number; 0 for unnumbered texts and captions
  ControlKind kind = ControlKind::kText;
  std::string label;
  std::string text;
  int value = 0;
  int group = 0;
  int minimum = 0, maximum = 100, lineStep = 1, pageStep = 20;
  int maxLength = 255;
  bool enabled = true;
  // Placement: a control starts a new line, `x` in from where lines start
  // (the page's margin, or a group's left edge), unless `sameLine`, which
  // puts it on the previous control's line, at `x` from the page's (or the
  // group's) left edge when x > 0. Width and height 0 mean natural size.
  bool sameLine = false;
  int x = 0;
  int width = 0, height = 0;
  bool centred = false;   // kText: each line centred in the page
  std::vector<std::string> lines;
  // The controls a keyboard reaches skip this one (texts never take focus).
  bool skipFocus = false;
};

struct DialogPage {
  std::string title;
  std::vector<DialogControl> controls;
};

struct DialogLayout {
  std::string caption;
  int width = 0, height = 0;         // the window's outer size; 0: fit the content
  std::vector<DialogPage> pages;     // two or more: a tab bar
  int page = 0;
  std::vector<DialogControl> footer; // a bar of buttons under the pages, right-aligned
  int defaultButton = 0;             // Enter presses it (0: none)
  int cancelButton = 0;              // Esc presses it (0: Esc closes with kClosed)
};

enum class DialogNotice {
  kClicked,      // a button was pressed
  kChanged,      // a check box, radio, scroll bar or edit field changed its value
  kSelected,     // a list's selection changed
  kPageChanged,  // the player chose another tab (control is the new page)
  kClosed,       // Esc or the window's close box without a cancel button
  kTimer,        // a timer set with SetDialogTimer ran out
};

// Told on the main thread, outside the drawing, so it may change, open and
// close dialogs (its own included).
using DialogHandler = std::function<void(int dialog, DialogNotice notice, int control)>;

// Opens a dialog on top of the others and returns its handle (above 0), or 0
// when there is no picture to draw on (no presenter).
int OpenDialogWindow(DialogLayout layout, DialogHandler handler);
// Closes it; nothing for a handle that is not open. The handler is not told.
void CloseDialogWindow(int dialog);
bool DialogWindowOpen(int dialog);
bool AnyDialogWindowOpen();
int TopDialogWindow();  // 0 when none

// Controls of an open dialog, in pages and footer alike. False (or empty, or
// 0) for an unknown dialog or control.
bool SetDialogText(int dialog, int control, std::string_view text);    // label of texts, buttons, boxes; text of edits
std::string DialogText(int dialog, int control);
bool SetDialogValue(int dialog, int control, int value);  // a radio given 1 unchecks its group
int DialogValue(int dialog, int control);
bool SetDialogEnabled(int dialog, int control, bool enabled);
bool SetDialogLines(int dialog, int control, std::vector<std::string> lines);  // selection becomes -1
std::vector<std::string> DialogLines(int dialog, int control);
bool SelectDialogPage(int dialog, int page);
int DialogPageShown(int dialog);
// The handler gets kTimer with `timer` as the control after `ms` ms (once).
void SetDialogTimer(int dialog, int timer, int ms);

// A question box over the others: `text` with OK (control 1) and Cancel (2);
// `answer` gets true for OK, false for Cancel and Esc. With an empty cancel
// label it is a message with OK alone (Esc too answers true). Returns the handle,
// or 0 (and `answer` is not called) when no dialog can be drawn.
int OpenQuestionDialog(std::string_view caption, std::string_view text, std::string_view okLabel,
                       std::string_view cancelLabel, std::function<void(bool ok)> answer);

// ---- Input from the window (the display's window procedure) ----------------

// Pointer, wheel, key and text events while a dialog is open: true when a
// dialog took the event (every input event does while one is open).
// Coordinates are picture coordinates.
bool DialogWindowsTakeEvent(const Event& event);
// Runs the timers that are due (the window procedure calls it for each
// event; a timer's end wakes the loop with a frame-ready message).
void ServiceDialogWindows();

// ---- What automated play and tests see ------------------------------------

struct DialogControlView {
  int dialog = 0;
  int id = 0;
  ControlKind kind = ControlKind::kText;
  std::string label, text;
  int value = 0;
  bool enabled = true;
  bool shown = false;           // on the page shown (or the footer) and drawn
  int x = 0, y = 0, width = 0, height = 0;  // picture coordinates of the last drawing
  std::vector<std::string> lines;
};
// The control of the top dialog with that number (id > 0) or that label
// (UTF-8; compared whole), preferring one on the page shown; false when none.
bool FindDialogControl(int id, std::string_view label, DialogControlView* out);
// Every control of every open dialog, bottom dialog first.
std::vector<DialogControlView> DialogControls();
// As a player's drag, selection or typing: a scroll bar's position, a list's
// selected line or an edit field's text is set and the owner told (kChanged,
// kSelected), then a frame is drawn. False when the control of the top
// dialog is missing, disabled, not shown, or of another kind, or the value
// lies outside its range.
bool DriveDialogControl(int control, int value);
bool DriveDialogText(int control, std::string_view text);
// The caption of a dialog (empty for an unknown handle).
std::string DialogCaption(int dialog);
// Characters of the open dialogs' texts that the dialog font has no glyph
// for (each once); empty when every text shows.
std::u32string DialogGlyphsMissing();

}  // namespace orvik
