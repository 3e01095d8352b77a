// Private to config/: the helpers the window and the calibration dialogs
// share.
#pragma once

#include <string>

#include "platform/dialog_window.h"
#include "state/text.h"
#include "text/text.h"

namespace orvik::config_ui {

// Controls as the pages use them.
DialogControl Caption(const char* label, int width = 0);
DialogControl Label(const char* label, int id = 0);
DialogControl Centred(const char* label);
DialogControl Radio(int id, const char* label, int group, bool sameLine = false);
DialogControl Check(int id, const char* label);
DialogControl Bar(int id, int width);
DialogControl Button(int id, const char* label, int width = 0);
DialogControl Edit(int id, int width, int maxLength);
DialogControl BeginGroup();
DialogControl EndGroup();
DialogControl Disabled(DialogControl c);
DialogControl At(DialogControl c, int x, bool sameLine);

// The feedback labels of the text page: the wait of auto mode, "%.1f秒"
// with (100 - speed) * 100 / 1000 seconds, and the wait between skipped
// lines, "%dﾐﾘ秒" with 100 - speed milliseconds (UTF-8).
std::string AutoWaitLabel(int autoSpeed);
std::string SkipWaitLabel(int skipSpeed);

// The message window's text rectangle, or a wide one when none is set up.
TextRect TextRectFromRecord(const TextRectRecord& r);

std::u32string U32(const std::string& utf8);
std::string Utf8(const std::u32string& text);

// The SSE flag of the machine information block.
bool MachineHasSse();
// Every default of the user settings, with the machine information gathered
// anew (the reset button).
void ResetUserSettings();

// A calibration still measuring on its thread is waited for (shutdown).
void StopCalibration();

}  // namespace orvik::config_ui
