// The script's text entry box: its settings and result under the edit-box
// lock, the main window's handlers of messages 1032 and 1033, and the rules
// for the text it leaves.
#include "display/edit_box.h"

#include <atomic>
#include <memory>

#include "core/core.h"
#include "core/locks.h"
#include "display/display.h"
#include "platform/clock.h"
#include "platform/dialog_window.h"
#include "platform/encoding.h"
#include "platform/text_entry.h"
#include "platform/window.h"

namespace orvik {
namespace {

// The edit-box requests post a numbered ticket to the main window and sleep until its handlers
// report that ticket, or a later one, as handled. The open handler builds a look from a copy of
// the settings, and closing turns the entered text into the stored result. Settings, open flag and
// result share one lock, while tickets use atomics so that waiting holds no lock. The text input
// dialog is separate: it is created on the main thread and its answer is handed back through a
// shared record.
constexpr int kDotsPerInch = 96;
constexpr int kPointsPerInch = 72;
constexpr unsigned char kFullWidthBlankLead = 0x81, kFullWidthBlankTrail = 0x40;

// While a box is open, the result still holds the text of the previous one; EditBoxResult hides it
// until `open` falls.
struct Box {
  EditBoxSettings settings;
  bool open = false;
  std::string result;
};

Box& TheBox() {
  static Box box;
  return box;
}

// Tickets start at 1 and the handled mark at 0, so the first request really waits.
std::atomic<std::intptr_t> g_nextTicket{1};
std::atomic<std::intptr_t> g_handled{0};

// True means only that the message was handled, not that a box opened. A false return does not
// withdraw a message already posted, so the window may still act on it later.
bool SendAndWait(std::uint32_t message, int timeoutMs, bool (*stopped)(int), int thread) {
  const std::intptr_t ticket = g_nextTicket.fetch_add(1);
  if (!PostPrivateMessage(message, ticket, 0)) return false;
  const std::uint32_t start = TickCount();
  while (g_handled.load() < ticket) {
    // Unsigned subtraction survives the wrap of the tick counter: from 0xFFFFFFF0 to 0x10 gives 32
    // ms.
    if (static_cast<std::int32_t>(TickCount() - start) >= timeoutMs) return false;
    if (stopped != nullptr && stopped(thread)) return false;
    SleepMs(1);
  }
  return true;
}

// Raises the mark and never lowers it: with 5 handled, ticket 3 changes nothing. A failed exchange
// reloads `seen`, so the loop ends once another thread has stored an equal or higher ticket.
void NoteHandled(std::intptr_t ticket) {
  std::intptr_t seen = g_handled.load();
  while (ticket > seen && !g_handled.compare_exchange_weak(seen, ticket)) {
  }
}

// Main thread: the box's text becomes the result and the box goes.
void CloseNow() {
  const bool wasOpen = TextEntryOpen();
  // The text must be fetched before CloseTextEntry takes the box away.
  const std::string text = TextEntryTextSjis();
  CloseTextEntry();
  {
    ScopedSection lock(Locks().editBox);
    Box& box = TheBox();
    // With nothing open, the last result stays as it is and no input-method message is posted.
    if (!box.open && !wasOpen) return;
    box.result = EditBoxResultOf(text);
    box.open = false;
  }
  PostPrivateMessage(kMsgInputMethod, 0, 0);
}

}  // namespace

void SetEditBoxSettings(const EditBoxSettings& settings) {
  ScopedSection lock(Locks().editBox);
  TheBox().settings = settings;
}

EditBoxSettings CurrentEditBoxSettings() {
  ScopedSection lock(Locks().editBox);
  return TheBox().settings;
}

bool RequestEditBoxOpen(int timeoutMs, bool (*stopped)(int), int thread) {
  return SendAndWait(kMsgOpenEditBox, timeoutMs, stopped, thread);
}

bool RequestEditBoxClose(int timeoutMs, bool (*stopped)(int), int thread) {
  return SendAndWait(kMsgCloseEditBox, timeoutMs, stopped, thread);
}

bool EditBoxIsOpen() {
  ScopedSection lock(Locks().editBox);
  return TheBox().open;
}

std::optional<std::string> EditBoxResult() {
  ScopedSection lock(Locks().editBox);
  // Nothing is returned while a box is open, so the caller can tell "still typing" from an empty
  // text.
  if (TheBox().open) return std::nullopt;
  return TheBox().result;
}

void HandleEditBoxOpen(std::intptr_t ticket) {
  // Working on a copy keeps the lock free during OpenTextEntry; CloseNow, handed over as its
  // callback, takes the same lock.
  const EditBoxSettings s = CurrentEditBoxSettings();
  TextEntryLook look;
  look.x = s.left;
  look.y = s.top;
  look.width = s.right - s.left;
  look.height = s.bottom - s.top;
  look.brushRgb = EditBoxRgb(s.brush);
  look.textRgb = EditBoxRgb(s.text);
  look.textBackgroundRgb = EditBoxRgb(s.textBackground);
  look.pixelHeight = EditBoxFontPixels(s.points);
  look.bold = s.weight >= kEditBoxBoldWeight;
  std::string why;
  const TextEntryOpening opened =
      OpenTextEntry(look, s.initialText, EditBoxLimitBytes(s.maxLength), [] { CloseNow(); }, &why);
  if (opened == TextEntryOpening::kNoFont) ReportErrorF("EditBox内フォント変更エラー");
  if (opened == TextEntryOpening::kOpen) {
    {
      ScopedSection lock(Locks().editBox);
      TheBox().open = true;
    }
    // The input method is switched on and the window comes to the front.
    PostPrivateMessage(kMsgInputMethod, 1, 0);
  }
  // The ticket is reported even when opening failed, so the requester does not wait for its
  // timeout. It comes after the open flag is set, so a woken requester can already see the box
  // open.
  NoteHandled(ticket);
}

void HandleEditBoxClose(std::intptr_t ticket) {
  CloseNow();
  NoteHandled(ticket);
}

namespace {

// 4095 * 3 = 12285. ASCII stays one byte in both encodings, so a text within this bound can still
// exceed 4095 bytes, and AskTextInput cuts again after conversion.
constexpr int kTextInputUtf8Max = static_cast<int>(kTextInputMax) * 3;  // a Shift-JIS byte is at most 3 of UTF-8
constexpr int kTextInputFieldWidth = 320;
constexpr int kTextInputPollMs = 10;
constexpr int kKeyTab = 0x0F;  // the keyboard code of Tab

// Steps by whole characters: with `max` 3 and two double-byte characters, the second would end at
// 4, so 2 bytes are kept. A lead byte without its trail at the end is dropped.
std::string CutSjis(std::string_view s, std::size_t max) {
  std::size_t end = 0;
  while (end < s.size()) {
    const std::size_t n = IsSjisLead(static_cast<unsigned char>(s[end])) ? 2 : 1;
    if (end + n > max || end + n > s.size()) break;
    end += n;
  }
  return std::string(s.substr(0, end));
}

}  // namespace

// On false, `*textSjis` is left untouched.
bool AskTextInput(std::string_view initialSjis, std::string* textSjis, const std::function<bool(int ms)>& sleep) {
  struct Answer {
    std::atomic<bool> done{false};
    std::string utf8;  // written on the main thread before `done`
  };
  // The dialog's callback holds its own share, so the record stays valid even if this function has
  // already returned after a stopped wait.
  auto answer = std::make_shared<Answer>();
  int dialog = 0;
  const std::string initial = SjisToUtf8(initialSjis);
  if (!RunOnMainThread([&] {
        DialogLayout layout;
        layout.caption = "テキスト入力";
        DialogPage page;
        DialogControl edit;
        edit.id = kTextInputEdit;
        edit.kind = ControlKind::kEdit;
        edit.text = initial;
        edit.maxLength = kTextInputUtf8Max;
        edit.width = kTextInputFieldWidth;
        page.controls.push_back(edit);
        layout.pages.push_back(std::move(page));
        DialogControl ok;
        ok.id = kTextInputOk;
        ok.kind = ControlKind::kButton;
        ok.label = "OK";
        ok.width = 96;
        layout.footer.push_back(ok);
        layout.defaultButton = kTextInputOk;
        dialog = OpenDialogWindow(std::move(layout), [answer](int handle, DialogNotice notice, int control) {
          // The dialog has OK alone: Esc and its close box do nothing.
          if (notice != DialogNotice::kClicked || control != kTextInputOk) return;
          answer->utf8 = DialogText(handle, kTextInputEdit);
          CloseDialogWindow(handle);
          // Stored last: the waiting thread reads `utf8` without a lock as soon as it sees `done`.
          answer->done.store(true);
        });
        // The field takes the keyboard at once, as the first control a Tab reaches.
        if (dialog != 0) {
          Event tab;
          tab.kind = EventKind::kKeyDown;
          tab.key = kKeyTab;
          DialogWindowsTakeEvent(tab);
          tab.kind = EventKind::kKeyUp;
          DialogWindowsTakeEvent(tab);
        }
      }) ||
      dialog == 0) {
    return false;
  }
  while (!answer->done.load()) {
    if (!sleep(kTextInputPollMs)) {
      RunOnMainThread([dialog] { CloseDialogWindow(dialog); });
      return false;
    }
  }
  *textSjis = CutSjis(Utf8ToSjis(answer->utf8), kTextInputMax);
  return true;
}

// The cut comes first and the blank test sees only what was kept, so 254 spaces followed by a
// letter give an empty result. With 253 ASCII bytes before a double-byte character, the result is
// 253 bytes, since 255 would pass the limit.
std::string EditBoxResultOf(std::string_view textSjis) {
  std::size_t end = 0;
  while (end < textSjis.size()) {
    const std::size_t n = IsSjisLead(static_cast<unsigned char>(textSjis[end])) ? 2 : 1;
    if (end + n > kEditBoxResultMax || end + n > textSjis.size()) break;
    end += n;
  }
  const std::string_view kept = textSjis.substr(0, end);
  bool blank = true;
  for (std::size_t i = 0; i < kept.size() && blank;) {
    const unsigned char c = static_cast<unsigned char>(kept[i]);
    if (c == ' ') {
      ++i;
    } else if (c == kFullWidthBlankLead && i + 1 < kept.size() &&
               static_cast<unsigned char>(kept[i + 1]) == kFullWidthBlankTrail) {
      i += 2;
    } else {
      blank = false;
    }
  }
  return blank ? std::string() : std::string(kept);
}

// A positive limit passes unchanged even above 254; EditBoxResultOf still cuts the result.
int EditBoxLimitBytes(int maxLength) {
  return maxLength > 0 ? maxLength : static_cast<int>(kEditBoxResultMax);
}

// Multiplying first keeps the precision; the division then truncates: 12 points give 16 pixels, 10
// give 13.
int EditBoxFontPixels(int points) { return points * kDotsPerInch / kPointsPerInch; }

// Swaps the red and blue bytes and drops the top one: 0x0000FF becomes 0xFF0000.
std::uint32_t EditBoxRgb(std::uint32_t packed) {
  const std::uint32_t r = packed & 0xFF, g = (packed >> 8) & 0xFF, b = (packed >> 16) & 0xFF;
  return (r << 16) | (g << 8) | b;
}

}  // namespace orvik
