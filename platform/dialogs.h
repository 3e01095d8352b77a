// Message boxes. On a display they are SDL message boxes, which must be shown
// from the main thread (the host routes other threads' boxes there). Without
// a display the caption and text go to standard error and the box's
// `headlessAnswer` is taken, so a headless run never waits for a player.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orvik {

enum class BoxButtons { kOk, kOkCancel };
enum class BoxIcon { kNone, kInformation, kWarning, kError };
enum class BoxAnswer { kOk, kCancel };

// Shows a box with Shift-JIS caption and text; returns the button chosen.
// Closing the box without a button counts as Cancel (OK for an OK-only box).
// A stop signal (platform/window.h) closes the box and takes `headlessAnswer`;
// after one, boxes go to standard error as they do headless.
BoxAnswer ShowMessageBox(std::string_view captionSjis, std::string_view textSjis, BoxButtons buttons,
                         BoxIcon icon, BoxAnswer headlessAnswer);

// Answers boxes instead of the player: tests and automated play. Caption and
// text arrive as UTF-8. Null restores the normal boxes.
using BoxResponder = std::function<BoxAnswer(const std::string& captionUtf8, const std::string& textUtf8,
                                             BoxButtons buttons)>;
void SetMessageBoxResponder(BoxResponder responder);

// Answers the game's own dialogs (the confirmation, the QUIT menu) instead
// of the player, for tests: caption, text and buttons in UTF-8, the answer
// the index of the button. Null restores the drawn dialogs.
using DialogResponder = std::function<int(const std::string& captionUtf8, const std::string& textUtf8,
                                          const std::vector<std::string>& buttonsUtf8)>;
void SetDialogResponder(DialogResponder responder);
// True, with the responder's answer in *index, while one is installed.
bool AnswerByDialogResponder(const std::string& captionUtf8, const std::string& textUtf8,
                             const std::vector<std::string>& buttonsUtf8, int* index);

}  // namespace orvik
