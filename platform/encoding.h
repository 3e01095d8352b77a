// Conversion between the engine's Shift-JIS text (code page 932, as in every
// game file) and UTF-8, used only at the edges: window titles, message boxes,
// dialogs, the clipboard, and literals written in the sources.
#pragma once

#include <string>
#include <string_view>

namespace orvik {

// Shift-JIS (CP932) to UTF-8. Bytes that do not convert become U+FFFD.
std::string SjisToUtf8(std::string_view sjis);
// UTF-8 to Shift-JIS (CP932). Characters CP932 lacks become "?".
std::string Utf8ToSjis(std::string_view utf8);

}  // namespace orvik
