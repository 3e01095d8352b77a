// Helpers shared by the configuration window and the calibration dialogs.
#include <cstdio>
#include <cstring>

#include "config/internal.h"
#include "core/setting_keys.h"
#include "state/state.h"

namespace orvik::config_ui {

namespace {
// Fields not set here keep the defaults of DialogControl. Number 0 is for controls that are never
// read or written later.
DialogControl Make(ControlKind kind, int id, const char* label) {
  DialogControl c;
  c.kind = kind;
  c.id = id;
  c.label = label;
  return c;
}

}  // namespace

DialogControl Caption(const char* label, int width) {
  DialogControl c = Make(ControlKind::kGroup, 0, label);
  c.width = width;
  return c;
}

DialogControl Label(const char* label, int id) { return Make(ControlKind::kText, id, label); }

DialogControl Centred(const char* label) {
  DialogControl c = Make(ControlKind::kText, 0, label);
  c.centred = true;
  return c;
}

DialogControl Radio(int id, const char* label, int group, bool sameLine) {
  DialogControl c = Make(ControlKind::kRadio, id, label);
  c.group = group;
  c.sameLine = sameLine;
  return c;
}

DialogControl Check(int id, const char* label) { return Make(ControlKind::kCheckBox, id, label); }

DialogControl Bar(int id, int width) {
  // Windows scroll bars of the pages: 0 to 100, line step 1, page step 20.
  DialogControl c = Make(ControlKind::kScrollBar, id, "");
  c.minimum = 0;
  c.maximum = 100;
  c.lineStep = 1;
  c.pageStep = 20;
  c.width = width;
  return c;
}

DialogControl Button(int id, const char* label, int width) {
  DialogControl c = Make(ControlKind::kButton, id, label);
  c.width = width;
  return c;
}

DialogControl Edit(int id, int width, int maxLength) {
  DialogControl c = Make(ControlKind::kEdit, id, "");
  c.width = width;
  c.maxLength = maxLength;
  return c;
}

DialogControl BeginGroup() { return Make(ControlKind::kBeginGroup, 0, ""); }
DialogControl EndGroup() { return Make(ControlKind::kEndGroup, 0, ""); }

// Like At, takes a finished control by value and returns the changed copy, so the helpers can be
// nested around one another.
DialogControl Disabled(DialogControl c) {
  c.enabled = false;
  return c;
}

// Replaces the control's own sameLine as well as x, so a value given to Radio is lost when
// wrapped.
DialogControl At(DialogControl c, int x, bool sameLine) {
  c.x = x;
  c.sameLine = sameLine;
  return c;
}

std::string AutoWaitLabel(int autoSpeed) {
  // Each point below 100 is worth 100 ms: speed 70 gives 30 * 100 = 3000 ms, shown as 3.0 seconds.
  char text[32];
  std::snprintf(text, sizeof text, "%.1f秒", (100 - autoSpeed) * 100 / 1000.0);
  return text;
}

std::string SkipWaitLabel(int skipSpeed) {
  char text[32];
  // One millisecond for each point below 100, so speed 80 shows 20.
  std::snprintf(text, sizeof text, "%dﾐﾘ秒", 100 - skipSpeed);
  return text;
}

TextRect TextRectFromRecord(const TextRectRecord& r) {
  // An empty or reversed rectangle becomes one of 65536 by 65536, in effect no limit, so text can
  // still be laid out.
  if (r.x1 <= r.x0 || r.y1 <= r.y0) return TextRect{0, 0, 1 << 16, 1 << 16};
  return TextRect{r.x0, r.y0, r.x1, r.y1};
}

// Expects valid UTF-8 and doesn't check it. A sequence cut off at the end is decoded from the
// bytes there are, without reading past the string.
std::u32string U32(const std::string& s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte's top bits give the length: E6 96 87 starts with 1110, so three bytes are
    // joined, 6 bits from each follower, into U+6587.
    const int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
    char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += n;
  }
  return out;
}

// The reverse of U32: U+6587 falls in the three-byte range and becomes E6 96 87 again.
std::string Utf8(const std::u32string& text) {
  std::string out;
  for (char32_t cp : text) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

// Answers from the stored machine block, not from the processor, so it is as current as the last
// survey.
bool MachineHasSse() { return LiveGlobal().machine.sse != 0; }

void ResetUserSettings() {
  // The machine information anew, and the defaults from it.
  MachineInfo& block = LiveGlobal().machine;
  // Must come first: the clock, MMX and SSE values copied below are read from the block it fills.
  SurveyMachine(block, MachineSurvey::kDefaults);
  SettingDefaultsInput in{};
  in.clockMHz = block.clockMHz;
  in.mmx = block.mmx != 0;
  in.sse = block.sse != 0;
  in.soundDeviceMode = ReadSetting(SettingId::SoundOperationMode);
  // Overwrites the live settings only; an open window must refill its controls itself, as Clicked
  // does.
  SetDefaultUserSettings(LiveGlobal().settings, in);
}

}  // namespace orvik::config_ui
