// The dialog windows drawn with Dear ImGui over the game picture (see
// platform/dialog_window.h), and the confirmation dialog built from them.
//
// The pointer comes from the engine's own events rather than from SDL's
// global mouse state, so dialogs work the same with the dummy video driver
// (where the window never has focus) and can be clicked by tests. Every input
// event draws a frame, so ImGui sees a press and its release in frames of
// their own even when both arrive together. The keyboard is the dialogs'
// own (focus ring, default and cancel buttons); ImGui only sees keys while
// one of its edit fields is active.
//
// The font atlas holds only the characters the open dialogs show: it is
// built again, before the next frame, whenever a text brings new ones, which
// keeps start-up free of a large atlas and every label free of missing-glyph
// boxes.
#include <imgui.h>
#include <imgui_internal.h>
#include <backends/imgui_impl_sdlrenderer.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "platform/dialog_window.h"
#include "platform/display.h"
#include "platform/display_internal.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/fonts.h"
#include "platform/imgui_glue.h"
#include "platform/keys.h"

namespace orvik {
namespace {

// IPAGothic through fontconfig; these are where Debian puts it, should
// fontconfig not answer.
const char* const kFontFiles[] = {
    "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",
    "/usr/share/fonts/truetype/fonts-japanese-gothic.ttf",
};
constexpr float kFontPixels = 14.0f;
constexpr std::uint32_t kFrameReadyMessage = 1029;  // the window's no-op message: a redraw
constexpr int kAnimationFrameMs = 50;                // moving progress bars, the edit caret
// Pixels by which the focus frame stands outside the control's own rectangle.
constexpr float kFocusMargin = 2.0f;
// Control numbers start at 1 because FindControl takes 0 as "no control".
constexpr int kConfirmOk = 1, kConfirmCancel = 2;
constexpr int kChoiceButtonWidth = 96, kChoiceColumnWidth = 220;

// A control's description together with what the last drawing left behind. DrawWindow clears
// `drawn` and DrawControl sets it along with the screen rectangle, so min and max are current only
// while `drawn` is true.
struct Control {
  DialogControl c;
  ImVec2 min{}, max{};
  bool drawn = false;
  // Asks DrawList to bring the selected row into view once; set when the selection moves by
  // keyboard or program rather than by a click.
  bool scrollToSelection = false;
};

// The heading of one page, with its rectangle from the last frame. Window::tabs runs parallel to
// Window::pages.
struct Tab {
  ImVec2 min{}, max{};
  bool drawn = false;
};

// What the keyboard focus rests on: the tab bar, or a control by number.
struct Focus {
  bool tabBar = false;
  int id = 0;
  bool operator==(const Focus&) const = default;
  // Neither the tab bar nor a control has the focus, as in a dialog just opened.
  bool Empty() const { return !tabBar && id == 0; }
};

// One open dialog. OpenDialogWindow moves the controls out of `layout` into `pages` and `footer`,
// so current values are found there, while `layout` keeps the caption, page titles, size and the
// default and cancel numbers. The control lists do not grow or shrink afterwards, so pointers from
// FindControl hold until the window closes.
struct Window {
  int handle = 0;
  DialogLayout layout;
  DialogHandler handler;
  std::vector<std::vector<Control>> pages;
  std::vector<Control> footer;
  std::vector<Tab> tabs;
  int page = 0;
  int requestedPage = -1;  // a page chosen by the program or the keyboard, until ImGui shows it
  Focus focus;
  int activateEdit = 0;   // an edit field the keyboard moved to: ImGui takes it at the next frame
  bool dropEdit = false;  // the keyboard left an edit field: ImGui lets it go
  // Cleared at the start of each drawing and set again by an active edit field. Between frames it
  // tells how the last frame ended, which is what the key and text handling goes by.
  bool editActive = false;
  std::string imguiName;
};

// Something to tell a dialog's owner. It names the dialog by handle, not by pointer, because the
// window may be closed before its turn comes.
struct Notice {
  int dialog;
  DialogNotice notice;
  int control;
};

// Fires once: ServiceDialogWindows removes it when `due`, in SDL_GetTicks64 milliseconds, has been
// reached.
struct Timer {
  int dialog;
  int timer;
  std::uint64_t due;
};

bool g_started = false;
bool g_attached = false;  // the renderer backend holds the current renderer
std::vector<std::unique_ptr<Window>> g_windows;
// Starts at 1, since 0 stands for "no dialog" in return values and in g_confirm.
int g_nextHandle = 1;
std::deque<Notice> g_notices;
// True while Dispatch runs handlers; a nested Dispatch then returns at once and leaves its notices
// to the outer loop.
bool g_dispatching = false;
std::vector<Timer> g_timers;
// True while a frame timer for animation is outstanding. Atomic because SDL runs the timer
// callback on a thread of its own.
std::atomic<bool> g_animationPosted{false};
// Negative coordinates lie outside the picture, so nothing is hovered until the pointer moves.
ImVec2 g_mouse{-1, -1};
bool g_mouseDown[3] = {false, false, false};
float g_wheel = 0;
Uint64 g_lastFrame = 0;
// Set only when text input was started here, so that input somebody else had already started is
// not stopped by the dialogs.
bool g_textInputStarted = false;

// The characters in the atlas, and whether a text brought new ones.
std::set<ImWchar> g_glyphs;
bool g_fontDirty = true;
bool g_fontBuilt = false;
// Kept outside BuildFont because ImGui stores the pointer to the ranges rather than a copy and
// reads it when the atlas is built.
std::vector<ImWchar> g_ranges;
std::string g_fontFile;

// Cursor pictures uploaded for the cursor views, by handle.
std::map<int, SDL_Texture*> g_cursorTextures;

// ---- Texts and glyphs ----

// Decodes UTF-8 (bad bytes are skipped) into code points.
std::u32string CodePoints(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length: 0xE3 shifted right by 4 is 14, so three bytes. A
    // continuation byte such as 0x81 matches none of the patterns and gives 0, as does any other
    // byte that cannot start a sequence.
    int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // A sequence that would run past the end is skipped one byte at a time, so the decoder does
    // not read beyond the view.
    if (n == 0 || i + n > s.size()) {
      ++i;
      continue;
    }
    // Keeps the lead byte's payload, to which each further byte adds six bits: E3 81 82 gives 3,
    // then 0xC1, then 0x3042.
    char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += n;
  }
  return out;
}

// Collects the characters the atlas needs. Only a character not seen before marks the font for
// rebuilding, so setting familiar text again costs nothing.
void NoteText(std::string_view s) {
  for (char32_t cp : CodePoints(s)) {
    if (cp < 0x20 || cp > 0xFFFF) continue;  // the atlas holds the basic plane
    if (g_glyphs.insert(static_cast<ImWchar>(cp)).second) g_fontDirty = true;
  }
}

void NoteControl(const DialogControl& c) {
  NoteText(c.label);
  NoteText(c.text);
  for (const std::string& line : c.lines) NoteText(line);
}

// Covers the hidden pages as well, so turning to another page does not call for a new atlas.
void NoteWindow(const Window& w) {
  NoteText(w.layout.caption);
  for (const DialogPage& p : w.layout.pages) NoteText(p.title);
  for (const auto& page : w.pages)
    for (const Control& c : page) NoteControl(c.c);
  for (const Control& c : w.footer) NoteControl(c.c);
}

// Remembers the first file found. When neither fontconfig nor the fixed paths give one, the name
// stays empty, the next call searches again, and BuildFont uses ImGui's built-in font.
std::string DialogFontFile() {
  if (!g_fontFile.empty()) return g_fontFile;
  g_fontFile = FontFileForFamily("IPAGothic");
  if (g_fontFile.empty() || !FileExists(g_fontFile)) {
    g_fontFile.clear();
    for (const char* file : kFontFiles) {
      if (FileExists(file)) {
        g_fontFile = file;
        break;
      }
    }
  }
  return g_fontFile;
}

// Rebuilds the atlas from g_glyphs and uploads it. Must run outside an ImGui frame, because the
// atlas is locked between NewFrame and Render; DrawDialogs calls it before NewFrame.
void BuildFont() {
  ImGuiIO& io = ImGui::GetIO();
  io.Fonts->Clear();
  ImFontGlyphRangesBuilder builder;
  builder.AddRanges(io.Fonts->GetGlyphRangesDefault());
  for (ImWchar c : g_glyphs) builder.AddChar(c);
  builder.AddChar(0x2026);  // "…", used where a text is cut
  ImVector<ImWchar> ranges;
  builder.BuildRanges(&ranges);
  g_ranges.assign(ranges.begin(), ranges.end());
  ImFont* font = nullptr;
  const std::string file = DialogFontFile();
  if (!file.empty()) font = io.Fonts->AddFontFromFileTTF(file.c_str(), kFontPixels, nullptr, g_ranges.data());
  if (!font) io.Fonts->AddFontDefault();
  // The old texture goes first, then the new one is made from the atlas just filled. Both calls
  // need the renderer backend to be attached.
  ImGui_ImplSDLRenderer_DestroyFontsTexture();
  ImGui_ImplSDLRenderer_CreateFontsTexture();
  g_fontDirty = false;
  g_fontBuilt = true;
}

// ---- Lookup ----

Window* FindWindow(int handle) {
  for (auto& w : g_windows) {
    if (w->handle == handle) return w.get();
  }
  return nullptr;
}

// The window opened last, which is the one that receives input; null when none is open.
Window* Top() { return g_windows.empty() ? nullptr : g_windows.back().get(); }

// The control with that number: on the page shown first, then the other
// pages, then the footer.
Control* FindControl(Window& w, int id) {
  // Without this test, 0 would match the first control that was given no number.
  if (id == 0) return nullptr;
  auto in = [id](std::vector<Control>& list) -> Control* {
    for (Control& c : list) {
      if (c.c.id == id) return &c;
    }
    return nullptr;
  };
  if (!w.pages.empty()) {
    // The page on view is searched first, so a number used on several pages means the control the
    // player sees.
    if (Control* c = in(w.pages[static_cast<std::size_t>(w.page)])) return c;
    for (auto& page : w.pages) {
      if (Control* c = in(page)) return c;
    }
  }
  return in(w.footer);
}

Control* FindControl(int dialog, int id) {
  Window* w = FindWindow(dialog);
  return w ? FindControl(*w, id) : nullptr;
}

// Only queues the notice. Handlers may close or change windows, which must not happen while the
// drawing code walks their controls; Dispatch delivers later.
void Notify(const Window& w, DialogNotice notice, int control) { g_notices.push_back({w.handle, notice, control}); }

// ---- Choosing ----

void ChooseRadio(Window& w, Control& radio) {
  // Group numbers count for the whole dialog: the radios of that group are cleared on every page
  // and in the footer before this one is set. No notice is sent here, so callers acting for the
  // player add their own.
  const int group = radio.c.group;
  auto clear = [&](std::vector<Control>& list) {
    for (Control& c : list) {
      if (c.c.kind == ControlKind::kRadio && c.c.group == group) c.c.value = 0;
    }
  };
  for (auto& page : w.pages) clear(page);
  clear(w.footer);
  radio.c.value = 1;
}

// Whether Tab may stop here. Texts, group headings, cursor views and progress bars are left out by
// the default case.
bool Focusable(const Control& c) {
  if (!c.c.enabled || c.c.skipFocus) return false;
  switch (c.c.kind) {
    case ControlKind::kButton:
    case ControlKind::kCheckBox:
    case ControlKind::kRadio:
    case ControlKind::kScrollBar:
    case ControlKind::kEdit:
    case ControlKind::kList:
      return true;
    default:
      return false;
  }
}

// The order Tab walks: the tab bar, the page's controls, the footer. Of a
// group of radios only the chosen one (or the first) is a stop.
std::vector<Focus> FocusRing(Window& w) {
  std::vector<Focus> ring;
  // The tab bar is a stop only when there are tabs to show; a single page is drawn without them.
  if (w.pages.size() > 1) ring.push_back({true, 0});
  auto add = [&](std::vector<Control>& list) {
    // Kept for each list, so a group number used on the page and in the footer gets one stop in
    // each.
    std::set<int> groupsSeen;
    for (Control& c : list) {
      if (!Focusable(c)) continue;
      if (c.c.kind == ControlKind::kRadio) {
        if (groupsSeen.count(c.c.group)) continue;
        // The chosen radio of the group, else this first one.
        Control* stop = &c;
        // The group's stop takes the place of its first focusable radio: with radios 11, 12 and 13
        // and 12 chosen, 12 is entered when 11 is met, and 12 and 13 are then passed over.
        for (Control& o : list) {
          if (o.c.kind == ControlKind::kRadio && o.c.group == c.c.group && o.c.value == 1 && Focusable(o)) stop = &o;
        }
        groupsSeen.insert(c.c.group);
        ring.push_back({false, stop->c.id});
        continue;
      }
      ring.push_back({false, c.c.id});
    }
  };
  if (!w.pages.empty()) add(w.pages[static_cast<std::size_t>(w.page)]);
  add(w.footer);
  return ring;
}

// The one place where the focus changes. It also passes edit fields between the dialog's focus and
// ImGui's active item through dropEdit and activateEdit, which the next drawing carries out.
void MoveFocus(Window& w, Focus to) {
  Control* before = w.focus.tabBar ? nullptr : FindControl(w, w.focus.id);
  if (before && before->c.kind == ControlKind::kEdit && !(to == w.focus)) w.dropEdit = true;
  w.focus = to;
  Control* now = to.tabBar ? nullptr : FindControl(w, to.id);
  if (now && now->c.kind == ControlKind::kEdit) {
    // Going from one field to another needs no drop, as activating the new field takes ImGui's
    // active item over; a drop asked for above is withdrawn.
    w.activateEdit = to.id;
    w.dropEdit = false;
  }
}

void StepFocus(Window& w, int direction) {
  const std::vector<Focus> ring = FocusRing(w);
  if (ring.empty()) return;
  int at = -1;
  for (std::size_t i = 0; i < ring.size(); ++i) {
    if (ring[i] == w.focus) at = static_cast<int>(i);
  }
  const int n = static_cast<int>(ring.size());
  // A focus that is not in the ring (empty, or on a control disabled since) enters at the first
  // stop going forward and at the last going back. Otherwise the step wraps: from 0 of 4
  // backwards, (-1 % 4 + 4) % 4 is 3.
  const int next = at < 0 ? (direction > 0 ? 0 : n - 1) : ((at + direction) % n + n) % n;
  MoveFocus(w, ring[static_cast<std::size_t>(next)]);
}

void ShowPage(Window& w, int page, bool byPlayer) {
  if (page < 0 || page >= static_cast<int>(w.pages.size())) return;
  // A call for the page already shown is ignored unless an earlier request is still waiting for
  // ImGui; then it goes on and replaces that request.
  if (page == w.page && w.requestedPage < 0) return;
  // Focus on the old page's controls goes back to the tab bar.
  if (!w.focus.tabBar && !w.focus.Empty()) {
    // The footer is visible with every page, so a focus resting there survives the change.
    bool inFooter = false;
    for (Control& c : w.footer) inFooter |= c.c.id == w.focus.id;
    if (!inFooter) MoveFocus(w, w.pages.size() > 1 ? Focus{true, 0} : Focus{});
  }
  w.page = page;
  w.requestedPage = page;
  // Only the player's own page changes are reported; SelectDialogPage passes false and stays
  // silent.
  if (byPlayer) Notify(w, DialogNotice::kPageChanged, page);
}

// The neighbouring radio of the same group in the page's order.
Control* NeighbourRadio(Window& w, const Control& from, int direction) {
  // Collects the focusable radios of the group on the page shown and in the footer, then steps
  // with wrap-around: from the last of three forwards comes the first. A lone radio is its own
  // neighbour, and null means `from` is not among them, for instance because it is disabled.
  std::vector<Control*> group;
  auto collect = [&](std::vector<Control>& list) {
    for (Control& c : list) {
      if (c.c.kind == ControlKind::kRadio && c.c.group == from.c.group && Focusable(c)) group.push_back(&c);
    }
  };
  if (!w.pages.empty()) collect(w.pages[static_cast<std::size_t>(w.page)]);
  collect(w.footer);
  for (std::size_t i = 0; i < group.size(); ++i) {
    if (group[i] == &from) {
      const int n = static_cast<int>(group.size());
      return group[static_cast<std::size_t>(((static_cast<int>(i) + direction) % n + n) % n)];
    }
  }
  return nullptr;
}

// Queues a click as if the button had been pressed with the pointer. Disabled controls and those
// that are not buttons do nothing.
void Press(Window& w, Control& c) {
  if (!c.c.enabled) return;
  if (c.c.kind == ControlKind::kButton) Notify(w, DialogNotice::kClicked, c.c.id);
}

// The dialog's own keys. True when the key was used; false hands it on to an
// active edit field.
bool HandleKey(Window& w, int key, bool shift, bool ctrl) {
  Control* focused = w.focus.tabBar ? nullptr : FindControl(w, w.focus.id);
  // Goes by the dialog's own focus, not by ImGui's active item, which may lag a frame behind.
  const bool inEdit = focused && focused->c.kind == ControlKind::kEdit;
  if (key == kKeyTab) {
    if (ctrl && w.pages.size() > 1) {
      const int n = static_cast<int>(w.pages.size());
      // Wraps at both ends: with three pages, Shift+Ctrl+Tab on page 0 gives ((0 - 1) % 3 + 3) % 3
      // = 2.
      ShowPage(w, ((w.page + (shift ? -1 : 1)) % n + n) % n, true);
    } else {
      StepFocus(w, shift ? -1 : 1);
    }
    return true;
  }
  if (key == kKeyEscape) {
    // Escape presses the cancel button if it can be pressed. A dialog that names no cancel button
    // gets kClosed instead and decides for itself; with a disabled cancel button the key is used
    // up without effect.
    if (Control* cancel = FindControl(w, w.layout.cancelButton); cancel && cancel->c.enabled) {
      Press(w, *cancel);
    } else if (w.layout.cancelButton == 0) {
      Notify(w, DialogNotice::kClosed, 0);
    }
    return true;
  }
  if (key == kKeyReturn || key == kKeyNumpadEnter) {
    // A focused button takes Return ahead of the default button, so the player gets the button the
    // frame is drawn around.
    if (focused && focused->c.kind == ControlKind::kButton) {
      Press(w, *focused);
    } else if (Control* def = FindControl(w, w.layout.defaultButton); def && def->c.enabled) {
      Press(w, *def);
    }
    return true;
  }
  // Tab, Escape and Return were dealt with above and so work inside a field too; other keys, such
  // as arrows and Home, belong to the text.
  if (inEdit) return false;
  if (w.focus.tabBar) {
    // The tab bar receives the focus only in dialogs with more than one page, so the remainder
    // below is not taken by zero.
    const int n = static_cast<int>(w.pages.size());
    if (key == kKeyLeft || key == kKeyUp) ShowPage(w, (w.page + n - 1) % n, true);
    if (key == kKeyRight || key == kKeyDown) ShowPage(w, (w.page + 1) % n, true);
    return true;
  }
  // With nothing focused the key still counts as used, so it is not handed on to ImGui.
  if (!focused) return true;
  DialogControl& c = focused->c;
  switch (c.kind) {
    case ControlKind::kButton:
      if (key == kKeySpace) Press(w, *focused);
      break;
    case ControlKind::kCheckBox:
      if (key == kKeySpace) {
        c.value = c.value ? 0 : 1;
        Notify(w, DialogNotice::kChanged, c.id);
      }
      break;
    case ControlKind::kRadio: {
      int direction = 0;
      if (key == kKeyDown || key == kKeyRight) direction = 1;
      if (key == kKeyUp || key == kKeyLeft) direction = -1;
      Control* target = focused;
      if (direction != 0) target = NeighbourRadio(w, *focused, direction);
      // An arrow moves to the neighbour and chooses it at once; Space chooses the focused radio.
      // One that is chosen already sends no notice.
      if (target && (direction != 0 || key == kKeySpace) && target->c.value != 1) {
        ChooseRadio(w, *target);
        Notify(w, DialogNotice::kChanged, target->c.id);
      }
      if (target) MoveFocus(w, {false, target->c.id});
      break;
    }
    case ControlKind::kScrollBar: {
      int v = c.value;
      if (key == kKeyLeft || key == kKeyUp) v -= c.lineStep;
      if (key == kKeyRight || key == kKeyDown) v += c.lineStep;
      if (key == kKeyPageUp) v -= c.pageStep;
      if (key == kKeyPageDown) v += c.pageStep;
      if (key == kKeyHome) v = c.minimum;
      if (key == kKeyEnd) v = c.maximum;
      // The steps may overshoot and are pulled back: from 95 with a page step of 10 and a maximum
      // of 100 the value becomes 100 and is reported; a further step leaves it at 100 and is
      // silent.
      v = std::clamp(v, c.minimum, c.maximum);
      if (v != c.value) {
        c.value = v;
        Notify(w, DialogNotice::kChanged, c.id);
      }
      break;
    }
    case ControlKind::kList: {
      const int n = static_cast<int>(c.lines.size());
      // An empty list has no valid row, and std::clamp requires its lower bound not to exceed the
      // upper one, which 0 and n - 1 = -1 would break.
      if (n == 0) break;
      int v = c.value;
      // A value of -1 means no row is selected; both Up and Down then start at row 0.
      if (key == kKeyUp) v = v < 0 ? 0 : v - 1;
      if (key == kKeyDown) v = v + 1;
      if (key == kKeyPageUp) v -= 10;
      if (key == kKeyPageDown) v += 10;
      if (key == kKeyHome) v = 0;
      if (key == kKeyEnd) v = n - 1;
      v = std::clamp(v, 0, n - 1);
      if (v != c.value) {
        c.value = v;
        focused->scrollToSelection = true;
        Notify(w, DialogNotice::kSelected, c.id);
      }
      break;
    }
    default:
      break;
  }
  return true;
}

// ---- Drawing ----

ImU32 FocusColour() { return ImGui::GetColorU32(ImGuiCol_NavHighlight); }

// Draws the focus frame around a control. It uses the rectangle stored by DrawControl, so it must
// come after the control has been drawn. Controls numbered 0 get no frame, since an empty focus
// also has id 0.
void MarkFocus(const Window& w, const Control& c) {
  if (w.focus.tabBar || w.focus.id != c.c.id || c.c.id == 0) return;
  ImGui::GetWindowDrawList()->AddRect(ImVec2(c.min.x - kFocusMargin, c.min.y - kFocusMargin),
                                      ImVec2(c.max.x + kFocusMargin, c.max.y + kFocusMargin), FocusColour(), 2.0f);
}

// Uploads a cursor's picture on first use and keeps the texture for later frames. Null means the
// caller draws the plain arrow.
SDL_Texture* CursorTexture(int handle) {
  if (handle <= 0) return nullptr;
  auto it = g_cursorTextures.find(handle);
  if (it != g_cursorTextures.end()) return it->second;
  int w = 0, h = 0;
  const std::uint8_t* rgba = nullptr;
  SDL_Texture* texture = nullptr;
  if (CursorPicture(handle, &w, &h, &rgba) && PresenterRenderer()) {
    // ABGR8888 names the bits of a 32-bit word; on a little-endian machine that is red, green,
    // blue, alpha in memory, the order of the source bytes. The row pitch is four bytes a pixel.
    texture = SDL_CreateTexture(PresenterRenderer(), SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, w, h);
    if (texture) {
      SDL_UpdateTexture(texture, nullptr, rgba, w * 4);
      SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    }
  }
  // A failure is stored as null too, so it is not tried again each frame; it is forgotten when
  // DropCursorTextures runs.
  g_cursorTextures[handle] = texture;
  return texture;
}

// Textures belong to the renderer that made them, so DetachDialogs and StopDialogs call this
// before they let the renderer backend go.
void DropCursorTextures() {
  for (auto& [handle, texture] : g_cursorTextures) {
    if (texture) SDL_DestroyTexture(texture);
  }
  g_cursorTextures.clear();
}

// The standard arrow, drawn where no cursor picture is to be had.
void DrawArrow(ImDrawList* list, ImVec2 at) {
  const ImVec2 p[] = {{0, 0}, {0, 17}, {4, 13}, {7, 20}, {10, 19}, {7, 12}, {12, 12}};
  ImVec2 q[7];
  for (int i = 0; i < 7; ++i) q[i] = ImVec2(at.x + p[i].x, at.y + p[i].y);
  // The outline is concave, while ImGui's filler takes convex shapes. The arrow is therefore
  // filled in three parts: the triangle of points 0 to 2, the tail of points 2 to 6, and the
  // triangle 0, 2, 6 that joins them.
  list->AddConvexPolyFilled(q, 3, IM_COL32_WHITE);
  list->AddConvexPolyFilled(q + 2, 5, IM_COL32_WHITE);
  list->AddTriangleFilled(q[0], q[2], q[6], IM_COL32_WHITE);
  list->AddPolyline(q, 7, IM_COL32_BLACK, ImDrawFlags_Closed, 1.0f);
}

void DrawText(const DialogControl& c) {
  // The wrap position is measured in the window's own coordinates, so the cursor's place is added
  // to the width.
  if (c.width > 0) ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + static_cast<float>(c.width));
  if (c.centred) {
    const float avail = ImGui::GetContentRegionAvail().x;
    const float left = ImGui::GetCursorPosX();
    std::size_t start = 0;
    // The group makes the separate lines one item, so the rectangle DrawControl reads afterwards
    // covers the whole text and not just its last line.
    ImGui::BeginGroup();
    // The test includes the end of the text, so an empty label or one ending in a line break still
    // yields an empty last line.
    while (start <= c.label.size()) {
      std::size_t end = c.label.find('\n', start);
      if (end == std::string::npos) end = c.label.size();
      const std::string line = c.label.substr(start, end - start);
      const float width = ImGui::CalcTextSize(line.c_str()).x;
      // Each line is centred for itself. One wider than the room starts at the left edge, because
      // the offset is not allowed below zero.
      ImGui::SetCursorPosX(left + std::max(0.0f, (avail - width) / 2));
      ImGui::TextUnformatted(line.c_str());
      start = end + 1;
    }
    ImGui::EndGroup();
  } else if (c.width > 0) {
    // The label goes through "%s" so that a percent sign in it is shown and not read as a format.
    ImGui::TextWrapped("%s", c.label.c_str());
  } else {
    ImGui::TextUnformatted(c.label.c_str());
  }
  if (c.width > 0) ImGui::PopTextWrapPos();
}

void DrawList(Window& w, Control& ctl) {
  DialogControl& c = ctl.c;
  // A width of -FLT_MIN tells ImGui to reach to the right edge; without a height the list shows
  // about five rows.
  const ImVec2 size(c.width > 0 ? static_cast<float>(c.width) : -FLT_MIN,
                    c.height > 0 ? static_cast<float>(c.height) : 5 * ImGui::GetTextLineHeightWithSpacing());
  // When BeginListBox returns false, EndListBox must not be called, hence the plain return.
  if (!ImGui::BeginListBox("##list", size)) return;
  const float rowHeight = ImGui::GetTextLineHeightWithSpacing();
  if (ctl.scrollToSelection && c.value >= 0) {
    // Scrolls no further than needed. With rows of 18 pixels, row 10 starts at 180; in a box 90
    // high scrolled to 0 it ends at 198, so the box scrolls to 198 - 90 = 108 and the row stands
    // at the bottom.
    const float y = c.value * rowHeight;
    const float top = ImGui::GetScrollY(), height = ImGui::GetWindowHeight();
    if (y < top) ImGui::SetScrollY(y);
    if (y + rowHeight > top + height) ImGui::SetScrollY(y + rowHeight - height);
    ctl.scrollToSelection = false;
  }
  // Submits only the rows in view, which keeps long lists cheap. It relies on every row having the
  // same height, as does the scroll sum above.
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(c.lines.size()), rowHeight);
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      ImGui::PushID(i);
      // Taken before the selectable moves the layout cursor on, so the text lands on its own row.
      const ImVec2 at = ImGui::GetCursorScreenPos();
      // The row's text is drawn beside the selectable, so that a "##" in a
      // register name is shown as written.
      if (ImGui::Selectable("##row", c.value == i, 0, ImVec2(0, ImGui::GetTextLineHeight())) && c.value != i) {
        c.value = i;
        Notify(w, DialogNotice::kSelected, c.id);
      }
      // Pressing a row gives the list the focus, even when that row was selected already and no
      // notice is sent.
      if (ImGui::IsItemActivated()) MoveFocus(w, {false, c.id});
      ImGui::GetWindowDrawList()->AddText(at, ImGui::GetColorU32(ImGuiCol_Text),
                                          c.lines[static_cast<std::size_t>(i)].c_str());
      ImGui::PopID();
    }
  }
  ImGui::EndListBox();
}

// Places one control, draws it, turns what the player did to it into queued notices, and records
// its rectangle. The caller must have pushed an ImGui id, because fixed names such as "##edit" and
// "##bar" are used for every control of a kind.
void DrawControl(Window& w, Control& ctl, bool active, bool inFooter = false, bool firstInFooter = false) {
  DialogControl& c = ctl.c;
  // Footer controls stand on one line in their order; their own sameLine and x are not looked at.
  if (inFooter) {
    if (!firstInFooter) ImGui::SameLine();
  } else if (c.sameLine) {
    ImGui::SameLine(c.x > 0 ? static_cast<float>(c.x) : 0.0f);
  } else if (c.x > 0) {
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + static_cast<float>(c.x));
  }
  // The group marks return before BeginDisabled, so that its pair is not interleaved with a group
  // that spans several controls.
  if (c.kind == ControlKind::kBeginGroup) {
    ImGui::BeginGroup();
    return;
  }
  if (c.kind == ControlKind::kEndGroup) {
    ImGui::EndGroup();
    // After EndGroup the last item is the whole group, so this rectangle encloses everything drawn
    // since the matching kBeginGroup.
    ctl.min = ImGui::GetItemRectMin();
    ctl.max = ImGui::GetItemRectMax();
    ctl.drawn = true;
    return;
  }
  // Matched by EndDisabled after the switch; the cases therefore leave with break and not with
  // return.
  ImGui::BeginDisabled(!c.enabled);
  const ImVec2 size(static_cast<float>(c.width), static_cast<float>(c.height));
  switch (c.kind) {
    case ControlKind::kText:
      DrawText(c);
      break;
    case ControlKind::kButton:
      // A zero width or height in `size` lets ImGui fit the button to its label.
      if (ImGui::Button(c.label.c_str(), size)) Notify(w, DialogNotice::kClicked, c.id);
      break;
    case ControlKind::kCheckBox: {
      bool on = c.value != 0;
      if (ImGui::Checkbox(c.label.c_str(), &on)) {
        c.value = on ? 1 : 0;
        Notify(w, DialogNotice::kChanged, c.id);
      }
      break;
    }
    case ControlKind::kRadio:
      if (ImGui::RadioButton(c.label.c_str(), c.value == 1) && c.value != 1) {
        ChooseRadio(w, ctl);
        Notify(w, DialogNotice::kChanged, c.id);
      }
      break;
    case ControlKind::kScrollBar: {
      ImGui::SetNextItemWidth(c.width > 0 ? static_cast<float>(c.width) : 200.0f);
      // The slider works on a copy, and a notice goes out only when the value really differs, not
      // for each frame the player holds the handle.
      int v = c.value;
      if (ImGui::SliderInt("##bar", &v, c.minimum, c.maximum, "",
                           ImGuiSliderFlags_AlwaysClamp | ImGuiSliderFlags_NoInput) &&
          v != c.value) {
        c.value = v;
        Notify(w, DialogNotice::kChanged, c.id);
      }
      break;
    }
    case ControlKind::kEdit: {
      ImGui::SetNextItemWidth(c.width > 0 ? static_cast<float>(c.width) : 120.0f);
      // Only the top window takes up the request. In a covered window it waits until that window
      // is on top again.
      if (active && w.activateEdit == c.id) {
        ImGui::SetKeyboardFocusHere();
        w.activateEdit = 0;
      }
      // The length limit counts UTF-8 bytes, not characters: a maxLength of 8 gives 9 bytes, the
      // last for the terminator. Longer stored text is cut to fit the buffer.
      std::vector<char> buffer(static_cast<std::size_t>(std::max(c.maxLength, 0)) + 1, '\0');
      std::copy_n(c.text.begin(), std::min(c.text.size(), buffer.size() - 1), buffer.begin());
      const ImGuiInputTextFlags flags = c.enabled ? 0 : ImGuiInputTextFlags_ReadOnly;
      if (ImGui::InputText("##edit", buffer.data(), buffer.size(), flags)) {
        c.text = buffer.data();
        // A typed character may be new to the atlas; noting it here has the font rebuilt before
        // the next frame.
        NoteText(c.text);
        Notify(w, DialogNotice::kChanged, c.id);
      }
      if (ImGui::IsItemActive()) w.editActive = true;
      break;
    }
    case ControlKind::kList:
      DrawList(w, ctl);
      break;
    case ControlKind::kCursorView: {
      const ImVec2 box(c.width > 0 ? static_cast<float>(c.width) : 40.0f,
                       c.height > 0 ? static_cast<float>(c.height) : 40.0f);
      const ImVec2 at = ImGui::GetCursorScreenPos();
      // Reserves the box in the layout and makes it the last item, as the draw list calls below do
      // not take part in the layout themselves.
      ImGui::Dummy(box);
      ImDrawList* list = ImGui::GetWindowDrawList();
      list->AddRectFilled(at, ImVec2(at.x + box.x, at.y + box.y), IM_COL32(96, 96, 96, 255));
      list->AddRect(at, ImVec2(at.x + box.x, at.y + box.y), ImGui::GetColorU32(ImGuiCol_Border));
      if (SDL_Texture* t = CursorTexture(c.value)) {
        int tw = 0, th = 0;
        SDL_QueryTexture(t, nullptr, nullptr, &tw, &th);
        // Centres the picture at its own size: one 32 pixels wide in a box of 40 starts 4 pixels
        // in. A larger picture gives a negative offset and sticks out evenly.
        const ImVec2 p(at.x + (box.x - tw) / 2, at.y + (box.y - th) / 2);
        list->AddImage(t, p, ImVec2(p.x + tw, p.y + th));
      } else {
        DrawArrow(list, ImVec2(at.x + box.x / 2 - 5, at.y + box.y / 2 - 10));
      }
      break;
    }
    case ControlKind::kGroup: {
      ImGui::TextUnformatted(c.label.c_str());
      const ImVec2 end = ImGui::GetItemRectMax();
      const ImVec2 start = ImGui::GetItemRectMin();
      const float width = c.width > 0 ? static_cast<float>(c.width) : ImGui::GetContentRegionAvail().x;
      // A line one pixel high just below the heading, as long as the control's width or else the
      // room left in the row.
      ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(start.x, end.y + 1), ImVec2(start.x + width, end.y + 2),
                                                ImGui::GetColorU32(ImGuiCol_Separator));
      break;
    }
    case ControlKind::kBeginGroup:
    case ControlKind::kEndGroup:
      break;
    case ControlKind::kProgress: {
      float fraction = 0;
      if (c.maximum > 0) {
        fraction = static_cast<float>(std::clamp(c.value, 0, c.maximum)) / static_cast<float>(c.maximum);
      } else {
        // No measure of the whole: a block moving to and fro shows the work goes on.
        const double t = static_cast<double>(SDL_GetTicks64() % 2000) / 1000.0;
        // The time runs from 0 to 2 seconds and starts over, and the bar fills in the first second
        // and empties in the next: at 1.5 seconds the fraction is 0.5. NeedsAnimation keeps the
        // frames coming.
        fraction = static_cast<float>(t < 1 ? t : 2 - t);
      }
      ImGui::ProgressBar(fraction, ImVec2(c.width > 0 ? static_cast<float>(c.width) : -FLT_MIN, 0), "");
      break;
    }
  }
  ImGui::EndDisabled();
  if (c.kind == ControlKind::kList) {
    // The list box's own rectangle, not its last row's.
    ctl.min = ImGui::GetItemRectMin();
    ctl.max = ImGui::GetItemRectMax();
  } else {
    ctl.min = ImGui::GetItemRectMin();
    ctl.max = ImGui::GetItemRectMax();
    // Pressing a control with the pointer brings the focus along, so the keyboard goes on from
    // there. For an edit field MoveFocus also asks for its activation.
    if (c.kind != ControlKind::kText && ImGui::IsItemActivated()) MoveFocus(w, {false, c.id});
  }
  ctl.drawn = true;
  MarkFocus(w, ctl);
}

// The room a page leaves free at the bottom: one row of buttons with spacing above and below.
// Passed as a negative child height, it means "up to this far from the end".
float FooterHeight(const Window& w) {
  if (w.footer.empty()) return 0;
  return ImGui::GetFrameHeight() + ImGui::GetStyle().ItemSpacing.y * 2;
}

void DrawFooter(Window& w, bool active) {
  if (w.footer.empty()) return;
  const ImGuiStyle& style = ImGui::GetStyle();
  // The row is set to the right, so its width has to be known before anything is drawn. Two
  // buttons of 96 with a spacing of 6 come to 2 * (96 + 6) - 6 = 198, the spacing after the last
  // one being taken off again.
  float total = 0;
  for (const Control& c : w.footer) {
    const float natural = ImGui::CalcTextSize(c.c.label.c_str()).x + style.FramePadding.x * 2;
    total += (c.c.width > 0 ? static_cast<float>(c.c.width) : natural) + style.ItemSpacing.x;
  }
  total -= style.ItemSpacing.x;
  const float right = ImGui::GetWindowContentRegionMax().x;
  // A row wider than the window starts at the left margin instead of before it.
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right - total));
  bool first = true;
  for (Control& c : w.footer) {
    ImGui::PushID(c.c.id);
    DrawControl(w, c, active, true, first);
    ImGui::PopID();
    first = false;
  }
}

void DrawPage(Window& w, std::vector<Control>& page, bool active) {
  for (std::size_t i = 0; i < page.size(); ++i) {
    // The position on the page is the ImGui id, so controls with equal labels, or without a
    // number, stay apart.
    ImGui::PushID(static_cast<int>(i));
    DrawControl(w, page[i], active);
    ImGui::PopID();
  }
}

// Draws one dialog and refreshes what the input code reads between frames: rectangles, drawn
// marks, editActive and the page shown. `active` is true for the top window alone; the others are
// drawn disabled.
void DrawWindow(Window& w, bool active) {
  ImGuiIO& io = ImGui::GetIO();
  // The marks are cleared first, so controls on hidden pages, or in a window ImGui does not open,
  // count as not shown afterwards.
  for (auto& page : w.pages)
    for (Control& c : page) c.drawn = false;
  for (Control& c : w.footer) c.drawn = false;
  for (Tab& t : w.tabs) t.drawn = false;
  w.editActive = false;
  if (active && w.dropEdit) {
    // Only an edit field is let go: a button the player is pressing stays
    // pressed (clicking it is what moved the focus away from the field).
    ImGuiContext& g = *GImGui;
    if (g.ActiveId != 0 && g.InputTextState.ID == g.ActiveId) ImGui::ClearActiveID();
    w.dropEdit = false;
  }

  const ImVec2 centre(io.DisplaySize.x / 2, io.DisplaySize.y / 2);
  // The pivot of one half puts the window's middle, not its corner, at the centre of the picture,
  // and this is repeated each frame so that it stays centred when its size changes.
  ImGui::SetNextWindowPos(centre, ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                           ImGuiWindowFlags_NoSavedSettings;
  if (w.layout.width > 0 && w.layout.height > 0) {
    // A dialog larger than the game picture is cut to it (a small game resolution).
    ImGui::SetNextWindowSize(ImVec2(std::min(static_cast<float>(w.layout.width), io.DisplaySize.x),
                                    std::min(static_cast<float>(w.layout.height), io.DisplaySize.y)));
  } else {
    // Without a fixed size ImGui fits the window to its contents, which it can measure only by
    // drawing them; that is why new dialogs are drawn twice.
    flags |= ImGuiWindowFlags_AlwaysAutoResize;
  }
  if (active) ImGui::SetNextWindowFocus();
  if (!ImGui::Begin(w.imguiName.c_str(), nullptr, flags)) {
    // ImGui wants End after every Begin, even one that returned false.
    ImGui::End();
    return;
  }
  // Makes the dialog below a newer one inert, so a click can reach the top window only.
  ImGui::BeginDisabled(!active);
  const bool fixed = (flags & ImGuiWindowFlags_AlwaysAutoResize) == 0;
  if (w.pages.size() > 1) {
    if (ImGui::BeginTabBar("##tabs", ImGuiTabBarFlags_None)) {
      for (std::size_t i = 0; i < w.pages.size(); ++i) {
        const int index = static_cast<int>(i);
        // Asks ImGui to select the tab in each frame until it does so; the tab may report itself
        // open only in a later frame than the request.
        ImGuiTabItemFlags tabFlags = w.requestedPage == index ? ImGuiTabItemFlags_SetSelected : 0;
        ImGui::PushID(index);
        const bool open = ImGui::BeginTabItem(w.layout.pages[i].title.c_str(), nullptr, tabFlags);
        w.tabs[i].min = ImGui::GetItemRectMin();
        w.tabs[i].max = ImGui::GetItemRectMax();
        w.tabs[i].drawn = true;
        if (ImGui::IsItemActivated()) MoveFocus(w, {true, 0});
        if (open) {
          // The requested page has arrived, so from here on an open tab that differs from w.page
          // is the player's doing.
          if (w.requestedPage == index) w.requestedPage = -1;
          // While a request is pending, ImGui may still report the old tab as open. Its page is
          // then not drawn, and it is not mistaken for a click that would undo the request.
          if (w.requestedPage < 0) {
            if (index != w.page) ShowPage(w, index, true);  // the player clicked the tab
            // ShowPage has just recorded a request for this page, but ImGui shows it already, so
            // the request is dropped.
            w.requestedPage = -1;
            const float height = fixed ? -FooterHeight(w) : 0.0f;
            ImGui::BeginChild("##page", ImVec2(0, height), false, fixed ? 0 : ImGuiWindowFlags_AlwaysAutoResize);
            DrawPage(w, w.pages[i], active);
            ImGui::EndChild();
          }
          ImGui::EndTabItem();
        }
        if (w.focus.tabBar && index == w.page) {
          ImGui::GetWindowDrawList()->AddRect(w.tabs[i].min, w.tabs[i].max, FocusColour(), 2.0f);
        }
        ImGui::PopID();
      }
      ImGui::EndTabBar();
    }
  } else if (!w.pages.empty()) {
    if (fixed) {
      // In a window of fixed size the page is a child of its own: it scrolls when it is too long,
      // and the footer stays in place.
      ImGui::BeginChild("##page", ImVec2(0, -FooterHeight(w)), false, 0);
      DrawPage(w, w.pages[0], active);
      ImGui::EndChild();
    } else {
      DrawPage(w, w.pages[0], active);
    }
  }
  if (!w.footer.empty()) {
    if (fixed) {
      // Pins the footer to the bottom edge however little the page above holds; an auto-sized
      // window just lets it follow the contents.
      ImGui::SetCursorPosY(ImGui::GetWindowHeight() - ImGui::GetFrameHeight() - ImGui::GetStyle().WindowPadding.y);
    } else {
      ImGui::Spacing();
    }
    DrawFooter(w, active);
  }
  ImGui::EndDisabled();
  ImGui::End();
}

// Says whether the picture must go on changing without input: for the blinking caret of an active
// field, or for a visible progress bar without a maximum.
bool NeedsAnimation() {
  for (auto& w : g_windows) {
    if (w->editActive) return true;
    for (auto& page : w->pages)
      for (Control& c : page) {
        if (c.drawn && c.c.kind == ControlKind::kProgress && c.c.maximum <= 0) return true;
      }
  }
  return false;
}

Uint32 FrameTimerCallback(Uint32, void*) {
  // Runs on SDL's timer thread, so it touches nothing but the atomic flag and the message queue.
  // The flag is cleared before the message is posted, so the frame drawn in answer can ask for the
  // next one. Returning 0 ends the timer after this one call.
  g_animationPosted.store(false);
  PostPrivateMessage(kFrameReadyMessage, 0, 0);
  return 0;
}

void RequestFrameIn(int ms) { SDL_AddTimer(static_cast<Uint32>(std::max(ms, 1)), FrameTimerCallback, nullptr); }

// Tells the owners what the player did, outside the drawing.
void Dispatch() {
  if (g_notices.empty()) return;
  // A handler that opens a dialog or draws a frame gets back here. Its notices wait for the outer
  // loop, which tests the queue again after each handler, so they are delivered in order and
  // handlers are not nested.
  if (g_dispatching) return;
  g_dispatching = true;
  bool any = false;
  while (!g_notices.empty()) {
    const Notice n = g_notices.front();
    g_notices.pop_front();
    Window* w = FindWindow(n.dialog);
    // The dialog may have been closed by an earlier notice's handler; what was meant for it is
    // dropped.
    if (!w || !w->handler) continue;
    DialogHandler handler = w->handler;  // the handler may close its window
    handler(n.dialog, n.notice, n.control);
    any = true;
  }
  g_dispatching = false;
  // The answer is shown; a window opened by it is drawn twice, measured and placed.
  if (any) {
    PresentFrontBuffer(true);
    PresentFrontBuffer(true);
  }
}

// One frame over the picture, then what the player did is told to the owners.
void Frame() {
  // Drawing comes first because ImGui reports clicks and changes only while a frame is drawn;
  // Dispatch then delivers what was queued.
  PresentFrontBuffer(true);
  Dispatch();
}

// Keeps SDL's text input on just while an edit field is active in some dialog. Called after the
// windows are drawn, when editActive is up to date.
void SyncTextInput() {
  bool wanted = false;
  for (auto& w : g_windows) wanted |= w->editActive;
  if (wanted && !g_textInputStarted) {
    // If text input is on already, it is left alone and not claimed, so it is not switched off
    // here later either.
    if (!SDL_IsTextInputActive()) {
      SDL_StartTextInput();
      g_textInputStarted = true;
    }
  } else if (!wanted && g_textInputStarted) {
    SDL_StopTextInput();
    g_textInputStarted = false;
  }
}

// ---- The choice dialog (confirmation, QUIT menu) ----

int g_confirm = 0;
// The answer for the dialog in g_confirm; there is one at a time, as OpenChoiceDialog refuses a
// second.
std::function<void(int)> g_confirmAnswer;

void ConfirmAnswered(int index) {
  // The handle is cleared and the answer moved out before the answer is called, so the answer may
  // itself open the next choice dialog. With no window open the handle is 0, which
  // CloseDialogWindow finds nowhere and ignores.
  const int handle = std::exchange(g_confirm, 0);
  CloseDialogWindow(handle);
  auto answer = std::move(g_confirmAnswer);
  g_confirmAnswer = nullptr;
  if (answer) answer(index);
}

}  // namespace

// ---- Life of the dialog glue -------------------------------------------------

void StartDialogs(SDL_Renderer* renderer, int width, int height) {
  if (g_started) return;
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // nothing of the dialogs is stored
  io.LogFilename = nullptr;
  io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
  ConfigureImGuiKeysAndClipboard(io);
  ImGui::StyleColorsDark();
  ImGuiStyle& style = ImGui::GetStyle();
  style.WindowRounding = 3.0f;
  style.FrameRounding = 2.0f;
  style.ItemSpacing = ImVec2(6, 4);
  style.FramePadding = ImVec2(5, 2);
  style.WindowTitleAlign = ImVec2(0.0f, 0.5f);
  // Lines through the font texture come out broken in SDL's software
  // renderer; plain geometry draws them whole.
  style.AntiAliasedLinesUseTex = false;
  // Opaque: the game picture must not show through the labels.
  style.Colors[ImGuiCol_WindowBg].w = 1.0f;
  style.Colors[ImGuiCol_PopupBg].w = 1.0f;
  // Needs the ImGui context created above. The font is not built here but before the first dialog
  // is drawn, when its characters are known.
  ImGui_ImplSDLRenderer_Init(renderer);
  g_started = true;
  g_attached = true;
  g_fontDirty = true;
}

// Gives up what belongs to the renderer, to be called while that renderer still exists. The open
// dialogs, their values and the ImGui context stay; DrawDialogs draws nothing until AttachDialogs
// supplies a new renderer.
void DetachDialogs() {
  if (!g_started || !g_attached) return;
  DropCursorTextures();
  ImGui_ImplSDLRenderer_Shutdown();
  g_attached = false;
}

void AttachDialogs(SDL_Renderer* renderer) {
  if (!g_started || g_attached) return;
  ImGui_ImplSDLRenderer_Init(renderer);
  g_attached = true;
  g_fontDirty = true;  // the font texture belonged to the old renderer
}

void StopDialogs() {
  if (!g_started) return;
  // Closes the dialogs without telling anyone: queued notices, timers and a waiting answer are
  // discarded uncalled.
  g_windows.clear();
  g_notices.clear();
  g_timers.clear();
  g_confirm = 0;
  g_confirmAnswer = nullptr;
  DropCursorTextures();
  // The backend must be shut down before the context it hangs on is destroyed, and only if
  // DetachDialogs has not done so already.
  if (g_attached) ImGui_ImplSDLRenderer_Shutdown();
  g_attached = false;
  ImGui::DestroyContext();
  g_started = false;
  g_fontBuilt = false;
  g_glyphs.clear();
  if (g_textInputStarted) SDL_StopTextInput();
  g_textInputStarted = false;
}

// Draws the open dialogs in one ImGui frame and returns whether it drew any. The steps are tied to
// each other: the font before NewFrame, the pointer state after that, the windows, then rendering.
bool DrawDialogs() {
  if (!g_started || !g_attached || g_windows.empty()) return false;
  ImGuiIO& io = ImGui::GetIO();
  if (g_fontDirty || !g_fontBuilt) BuildFont();
  int w = 0, h = 0;
  PresenterSize(&w, &h);
  io.DisplaySize = ImVec2(static_cast<float>(w), static_cast<float>(h));
  const Uint64 now = SDL_GetTicks64();
  // ImGui needs a time step above zero. The first frame, and one drawn within the same millisecond
  // as the last, count as a sixtieth of a second; otherwise 16 ms become 0.016.
  io.DeltaTime = g_lastFrame && now > g_lastFrame ? static_cast<float>(now - g_lastFrame) / 1000.0f : 1.0f / 60.0f;
  g_lastFrame = now;
  ImGui_ImplSDLRenderer_NewFrame();
  io.MousePos = g_mouse;
  for (int b = 0; b < 3; ++b) io.MouseDown[b] = g_mouseDown[b];
  io.MouseWheel = g_wheel;
  // The turns collected since the last frame are used up by this one; otherwise the list would go
  // on scrolling.
  g_wheel = 0;
  ImGui::NewFrame();
  // From the oldest to the newest, so the last one lies on top and is the only active one.
  for (std::size_t i = 0; i < g_windows.size(); ++i) DrawWindow(*g_windows[i], i + 1 == g_windows.size());
  ImGui::Render();
  ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
  SyncTextInput();
  // The exchange lets one animation timer run at a time, however many frames input causes
  // meanwhile. NeedsAnimation is asked first, so the flag is not raised when no timer will follow
  // to clear it.
  if (NeedsAnimation() && !g_animationPosted.exchange(true)) RequestFrameIn(kAnimationFrameMs);
  return true;
}

// ---- Dialog windows ---------------------------------------------------------

int OpenDialogWindow(DialogLayout layout, DialogHandler handler) {
  // 0 tells the caller that there is no dialog; the handler will then not be called.
  if (!g_started) return 0;
  auto w = std::make_unique<Window>();
  w->handle = g_nextHandle++;
  // ImGui keeps every window it has seen for the rest of the run: the name
  // is the caption and the place in the stack, never the handle, so that
  // opening a dialog again reuses its window instead of adding one.
  w->imguiName = layout.caption + "##dialog" + std::to_string(g_windows.size());
  for (DialogPage& p : layout.pages) {
    std::vector<Control> controls;
    for (DialogControl& c : p.controls) controls.push_back(Control{std::move(c)});
    w->pages.push_back(std::move(controls));
    p.controls.clear();
  }
  for (DialogControl& c : layout.footer) w->footer.push_back(Control{std::move(c)});
  layout.footer.clear();
  w->tabs.resize(w->pages.size());
  // A start page out of range is moved to the nearest one, so w.page is a valid index whenever
  // there are pages.
  w->page = w->pages.empty() ? 0 : std::clamp(layout.page, 0, static_cast<int>(w->pages.size()) - 1);
  // Only tabs need ImGui to be told which page to open; without them no request is left pending.
  w->requestedPage = w->pages.size() > 1 ? w->page : -1;
  w->layout = std::move(layout);
  w->handler = std::move(handler);
  // Before the first drawing, so that the dialog's characters are in the atlas from the start.
  NoteWindow(*w);
  // Saved now because `w` is empty once it has been moved into the list.
  const int handle = w->handle;
  g_windows.push_back(std::move(w));
  // An auto-sized window is measured in its first frame and placed in the
  // second: draw both, so controls stand where they will be clicked.
  PresentFrontBuffer(true);
  PresentFrontBuffer(true);
  return handle;
}

void CloseDialogWindow(int dialog) {
  auto it = std::find_if(g_windows.begin(), g_windows.end(), [dialog](auto& w) { return w->handle == dialog; });
  // An unknown handle, or a dialog closed already, is ignored, so closing twice does no harm.
  if (it == g_windows.end()) return;
  g_windows.erase(it);
  // Timers and notices go with the window, and no notice is sent about the closing itself: the
  // owner hears nothing more from this dialog.
  std::erase_if(g_timers, [dialog](const Timer& t) { return t.dialog == dialog; });
  std::erase_if(g_notices, [dialog](const Notice& n) { return n.dialog == dialog; });
  if (g_windows.empty()) {
    // The atlas starts again with the next dialog's characters, and the
    // pointer is nowhere until it moves over the next dialog.
    g_mouse = ImVec2(-1, -1);
    g_glyphs.clear();
    g_fontDirty = true;
    if (g_textInputStarted) SDL_StopTextInput();
    g_textInputStarted = false;
  }
  // Draws the picture again, as the closed dialog would otherwise stay on the screen.
  PresentFrontBuffer(true);
}

bool DialogWindowOpen(int dialog) { return FindWindow(dialog) != nullptr; }
bool AnyDialogWindowOpen() { return !g_windows.empty(); }
int TopDialogWindow() { return g_windows.empty() ? 0 : g_windows.back()->handle; }

bool SetDialogText(int dialog, int control, std::string_view text) {
  Control* c = FindControl(dialog, control);
  if (!c) return false;
  if (c->c.kind == ControlKind::kEdit) {
    // Unchanged text returns before anything else, so a program that sets the same text repeatedly
    // does not interrupt the player's typing.
    if (c->c.text == text) return true;
    c->c.text = std::string(text);
    // ImGui keeps its own copy of an active field: let it go so the new text shows.
    Window* w = FindWindow(dialog);
    if (w && w->editActive && w->focus.id == control) w->dropEdit = true;
  } else {
    if (c->c.label == text) return true;
    c->c.label = std::string(text);
  }
  NoteText(text);
  // The program's own changes send no kChanged notice and draw no frame; the text appears with the
  // next one.
  return true;
}

std::string DialogText(int dialog, int control) {
  Control* c = FindControl(dialog, control);
  if (!c) return {};
  return c->c.kind == ControlKind::kEdit ? c->c.text : c->c.label;
}

bool SetDialogValue(int dialog, int control, int value) {
  Window* w = FindWindow(dialog);
  Control* c = w ? FindControl(*w, control) : nullptr;
  if (!c) return false;
  // Setting a radio to 1 clears the rest of its group. Setting it to 0 takes the last branch and
  // clears just that radio, which can leave the group with none chosen.
  if (c->c.kind == ControlKind::kRadio && value == 1) {
    ChooseRadio(*w, *c);
  } else if (c->c.kind == ControlKind::kScrollBar) {
    c->c.value = std::clamp(value, c->c.minimum, c->c.maximum);
  } else if (c->c.kind == ControlKind::kList) {
    // A row that does not exist means no selection, stored as -1: in a list of 5 lines both 5 and
    // -3 end up there.
    c->c.value = value < 0 || value >= static_cast<int>(c->c.lines.size()) ? -1 : value;
    c->scrollToSelection = true;
  } else {
    c->c.value = value;
  }
  return true;
}

int DialogValue(int dialog, int control) {
  Control* c = FindControl(dialog, control);
  return c ? c->c.value : 0;
}

bool SetDialogEnabled(int dialog, int control, bool enabled) {
  Control* c = FindControl(dialog, control);
  if (!c) return false;
  c->c.enabled = enabled;
  return true;
}

bool SetDialogLines(int dialog, int control, std::vector<std::string> lines) {
  Control* c = FindControl(dialog, control);
  if (!c) return false;
  // Noted before the move below, which leaves `lines` empty.
  for (const std::string& line : lines) NoteText(line);
  c->c.lines = std::move(lines);
  // The old row number would point at a different line now, so the list starts without a selection
  // and without a notice.
  c->c.value = -1;
  return true;
}

std::vector<std::string> DialogLines(int dialog, int control) {
  Control* c = FindControl(dialog, control);
  return c ? c->c.lines : std::vector<std::string>{};
}

bool SelectDialogPage(int dialog, int page) {
  Window* w = FindWindow(dialog);
  if (!w || page < 0 || page >= static_cast<int>(w->pages.size())) return false;
  ShowPage(*w, page, false);
  return true;
}

int DialogPageShown(int dialog) {
  Window* w = FindWindow(dialog);
  return w ? w->page : 0;
}

void SetDialogTimer(int dialog, int timer, int ms) {
  if (!FindWindow(dialog)) return;
  // A negative delay counts as 0. A timer is added on each call, even when one with the same
  // number is waiting, so each of them will fire.
  g_timers.push_back({dialog, timer, SDL_GetTicks64() + static_cast<std::uint64_t>(std::max(ms, 0))});
  // Only posts a redraw message about when the timer falls due, to wake the program; the notice
  // itself comes from ServiceDialogWindows.
  RequestFrameIn(ms);
}

// Gives input to the top dialog. While one is open, pointer, key and text events return true even
// when nothing used them, which keeps them from the game; other kinds return false.
bool DialogWindowsTakeEvent(const Event& e) {
  Window* top = Top();
  if (!top) return false;
  switch (e.kind) {
    case EventKind::kMouseMove:
      g_mouse = ImVec2(static_cast<float>(e.x), static_cast<float>(e.y));
      Frame();
      return true;
    case EventKind::kMouseDown:
    case EventKind::kMouseUp: {
      g_mouse = ImVec2(static_cast<float>(e.x), static_cast<float>(e.y));
      // Buttons 1, 3 and 2 become ImGui's 0, 1 and 2: left, right and middle. Other buttons are
      // swallowed.
      const int b = e.button == 1 ? 0 : e.button == 3 ? 1 : e.button == 2 ? 2 : -1;
      if (b < 0) return true;
      // One frame with the button still down at the new position, so ImGui sees the pointer arrive
      // there before the release in the frame after.
      if (e.kind == EventKind::kMouseUp) Frame();
      g_mouseDown[b] = e.kind == EventKind::kMouseDown;
      Frame();
      return true;
    }
    case EventKind::kMouseWheel:
      // The wheel counts 120 for a notch, which is 1.0 for ImGui. Turns add up until a frame takes
      // them.
      g_wheel += static_cast<float>(e.wheel) / 120.0f;
      Frame();
      return true;
    case EventKind::kKeyDown:
    case EventKind::kKeyUp: {
      ImGuiIO& io = ImGui::GetIO();
      io.KeyCtrl = e.ctrl;
      io.KeyShift = e.shift;
      io.KeyAlt = e.alt;
      const bool down = e.kind == EventKind::kKeyDown;
      // The dialog's own keys come first. Key releases are not shown to HandleKey, so one press
      // acts once.
      if (down && HandleKey(*top, e.key, e.shift, e.ctrl)) {
        Frame();
        return true;
      }
      // Only an active edit field gets the key; a release always goes, so no key sticks.
      if ((top->editActive || !down) && e.key > 0 && e.key < 512) {
        io.KeysDown[e.key] = down;
        Frame();
      }
      return true;
    }
    case EventKind::kTextInput:
      // Text with no active field is used up without effect.
      if (top->editActive) {
        ImGui::GetIO().AddInputCharactersUTF8(e.text);
        Frame();
      }
      return true;
    default:
      return false;
  }
}

void ServiceDialogWindows() {
  Dispatch();  // what the last drawing saw (a tab clicked)
  if (g_timers.empty()) return;
  const std::uint64_t now = SDL_GetTicks64();
  std::vector<Timer> due;
  // Due timers leave the list before their handlers run, so each fires once and a handler may set
  // new ones without disturbing this pass.
  std::erase_if(g_timers, [&](const Timer& t) {
    if (t.due > now) return false;
    due.push_back(t);
    return true;
  });
  for (const Timer& t : due) g_notices.push_back({t.dialog, DialogNotice::kTimer, t.timer});
  // Draws a frame and delivers the timer notices just queued, after those already waiting.
  if (!due.empty()) Frame();
}

// ---- Automation ---------------------------------------------------------------

namespace {

// A copy of a control's state for automation. The position is rounded down and the size up: a left
// edge at 10.4 and a width of 50.2 give 10 and 51. The rectangle means something only when `shown`
// is true.
DialogControlView View(const Window& w, const Control& c) {
  DialogControlView v;
  v.dialog = w.handle;
  v.id = c.c.id;
  v.kind = c.c.kind;
  v.label = c.c.label;
  v.text = c.c.kind == ControlKind::kEdit ? c.c.text : c.c.label;
  v.value = c.c.value;
  v.enabled = c.c.enabled;
  v.shown = c.drawn;
  v.x = static_cast<int>(std::floor(c.min.x));
  v.y = static_cast<int>(std::floor(c.min.y));
  v.width = static_cast<int>(std::ceil(c.max.x - c.min.x));
  v.height = static_cast<int>(std::ceil(c.max.y - c.min.y));
  v.lines = c.c.lines;
  return v;
}

void AddViews(const Window& w, std::vector<DialogControlView>* out) {
  // Tabs are reported as buttons that carry no control number and are found by their title; the
  // value 1 marks the page shown. A single page has no tabs and adds none.
  for (std::size_t i = 0; i < w.tabs.size() && w.pages.size() > 1; ++i) {
    DialogControlView v;
    v.dialog = w.handle;
    v.kind = ControlKind::kButton;
    v.label = v.text = w.layout.pages[i].title;
    v.value = static_cast<int>(i) == w.page ? 1 : 0;
    v.shown = w.tabs[i].drawn;
    v.x = static_cast<int>(w.tabs[i].min.x);
    v.y = static_cast<int>(w.tabs[i].min.y);
    v.width = static_cast<int>(w.tabs[i].max.x - w.tabs[i].min.x);
    v.height = static_cast<int>(w.tabs[i].max.y - w.tabs[i].min.y);
    out->push_back(v);
  }
  // Controls on hidden pages are listed too, with `shown` false.
  for (std::size_t p = 0; p < w.pages.size(); ++p)
    for (const Control& c : w.pages[p]) out->push_back(View(w, c));
  for (const Control& c : w.footer) out->push_back(View(w, c));
}

}  // namespace

bool FindDialogControl(int id, std::string_view label, DialogControlView* out) {
  Window* w = Top();
  if (!w) return false;
  if (id <= 0 && !label.empty() && label == w->layout.caption) {
    // The caption names the dialog itself.
    DialogControlView v;
    v.dialog = w->handle;
    v.kind = ControlKind::kText;
    v.label = v.text = w->layout.caption;
    v.shown = true;
    *out = v;
    return true;
  }
  std::vector<DialogControlView> views;
  AddViews(*w, &views);
  const DialogControlView* best = nullptr;
  for (const DialogControlView& v : views) {
    // A positive number decides alone, and the label is compared only without one. An empty label
    // matches nothing, or it would find the first control without a text.
    const bool match = id > 0 ? v.id == id : (!label.empty() && v.label == label);
    if (!match) continue;
    // The first match wins unless a later one is on view and it is not, so a label used on two
    // pages finds the one the player sees.
    if (!best || (v.shown && !best->shown)) best = &v;
  }
  if (!best) return false;
  *out = *best;
  return true;
}

std::vector<DialogControlView> DialogControls() {
  std::vector<DialogControlView> views;
  for (auto& w : g_windows) AddViews(*w, &views);
  return views;
}

bool DriveDialogControl(int control, int value) {
  Window* w = Top();
  Control* c = w ? FindControl(*w, control) : nullptr;
  // Automation is held to what a player could do: the control must be in the top dialog, enabled,
  // and drawn in the last frame.
  if (!c || !c->c.enabled || !c->drawn) return false;
  if (c->c.kind == ControlKind::kScrollBar) {
    // Unlike SetDialogValue, a value out of range is refused and not clamped, and nothing changes.
    if (value < c->c.minimum || value > c->c.maximum) return false;
    MoveFocus(*w, {false, control});
    if (value != c->c.value) {
      c->c.value = value;
      // A change made here is reported like the player's own; setting the present value moves the
      // focus but sends no notice.
      Notify(*w, DialogNotice::kChanged, control);
    }
  } else if (c->c.kind == ControlKind::kList) {
    if (value < 0 || value >= static_cast<int>(c->c.lines.size())) return false;
    MoveFocus(*w, {false, control});
    if (value != c->c.value) {
      c->c.value = value;
      c->scrollToSelection = true;
      Notify(*w, DialogNotice::kSelected, control);
    }
  } else {
    return false;
  }
  Frame();
  return true;
}

bool DriveDialogText(int control, std::string_view text) {
  Window* w = Top();
  Control* c = w ? FindControl(*w, control) : nullptr;
  if (!c || !c->c.enabled || !c->drawn || c->c.kind != ControlKind::kEdit) return false;
  if (text.size() > static_cast<std::size_t>(c->c.maxLength)) return false;
  MoveFocus(*w, {false, control});
  // MoveFocus has just asked for the field to be activated. That is withdrawn, because the text is
  // set directly and ImGui need not take the field over for typing.
  w->activateEdit = 0;
  if (c->c.text != text) {
    c->c.text = std::string(text);
    NoteText(text);
    // An active field holds ImGui's own copy of the old text, which would be kept on screen; it is
    // let go so the new text shows.
    if (w->editActive) w->dropEdit = true;
    Notify(*w, DialogNotice::kChanged, control);
  }
  Frame();
  return true;
}

std::string DialogCaption(int dialog) {
  Window* w = FindWindow(dialog);
  return w ? w->layout.caption : std::string();
}

std::u32string DialogGlyphsMissing() {
  std::u32string missing;
  if (!g_started || !g_fontBuilt || g_windows.empty()) return missing;
  ImFont* font = ImGui::GetIO().Fonts->Fonts.empty() ? nullptr : ImGui::GetIO().Fonts->Fonts[0];
  if (!font) return missing;
  // Each character is reported once, in the order it is first met.
  std::set<char32_t> seen;
  auto check = [&](std::string_view s) {
    for (char32_t cp : CodePoints(s)) {
      if (cp < 0x20 || seen.count(cp)) continue;
      seen.insert(cp);
      // The lookup without fallback returns null for a character the font lacks, where the usual
      // one would give a substitute. Characters above 0xFFFF are counted as missing at once, since
      // NoteText does not put them in the atlas.
      if (cp > 0xFFFF || font->FindGlyphNoFallback(static_cast<ImWchar>(cp)) == nullptr) missing.push_back(cp);
    }
  };
  for (const DialogControlView& v : DialogControls()) {
    check(v.label);
    check(v.text);
    for (const std::string& line : v.lines) check(line);
  }
  for (auto& w : g_windows) check(w->layout.caption);
  return missing;
}

// ---- Question boxes and the confirmation dialog ----------------------------------

int OpenQuestionDialog(std::string_view caption, std::string_view textUtf8, std::string_view okLabel,
                       std::string_view cancelLabel, std::function<void(bool ok)> answer) {
  DialogLayout layout;
  layout.caption = std::string(caption);
  DialogPage page;
  DialogControl text;
  text.kind = ControlKind::kText;
  text.label = std::string(textUtf8);
  page.controls.push_back(text);
  layout.pages.push_back(std::move(page));
  DialogControl ok;
  ok.id = kConfirmOk;
  ok.kind = ControlKind::kButton;
  ok.label = std::string(okLabel);
  ok.width = 96;
  // Copied from OK so that both buttons have the same kind and width; number and label are then
  // replaced.
  DialogControl cancel = ok;
  cancel.id = kConfirmCancel;
  cancel.label = std::string(cancelLabel);
  layout.footer = {ok};
  if (!cancelLabel.empty()) layout.footer.push_back(cancel);
  layout.defaultButton = kConfirmOk;
  // With OK alone, Escape presses OK, so the answer is true. As a cancel button is named in either
  // case, HandleKey does not send kClosed for this dialog.
  layout.cancelButton = cancelLabel.empty() ? kConfirmOk : kConfirmCancel;
  return OpenDialogWindow(std::move(layout), [answer = std::move(answer)](int dialog, DialogNotice notice, int control) {
    if (notice != DialogNotice::kClicked) return;
    // Closing destroys the window together with its stored handler. Dispatch is running a copy, so
    // `answer` is still alive here, and as the box is gone already it may open another dialog.
    CloseDialogWindow(dialog);
    if (answer) answer(control == kConfirmOk);
  });
}

bool OpenChoiceDialog(std::string_view captionSjis, std::string_view textSjis,
                      const std::vector<std::string>& buttonsSjis, int cancelIndex,
                      std::function<void(int index)> answer) {
  // False means nothing was opened and `answer` will not be called: another choice is still
  // waiting, or there is nothing to choose from.
  if (g_confirm != 0 || buttonsSjis.empty()) return false;
  const int count = static_cast<int>(buttonsSjis.size());
  // An index outside the list is moved to the nearest button: 5 with three buttons becomes 2, the
  // last.
  cancelIndex = std::clamp(cancelIndex, 0, count - 1);
  DialogLayout layout;
  layout.caption = SjisToUtf8(captionSjis);
  DialogPage page;
  if (!textSjis.empty()) {
    DialogControl text;
    text.kind = ControlKind::kText;
    text.label = SjisToUtf8(textSjis);
    page.controls.push_back(text);
  }
  // Two buttons stand side by side under the text (OK, cancel); a longer
  // choice is a column of wide buttons. Button i is control i + 1.
  const bool column = count > 2;
  for (int i = 0; i < count; ++i) {
    DialogControl b;
    b.id = i + 1;
    b.kind = ControlKind::kButton;
    b.label = SjisToUtf8(buttonsSjis[static_cast<std::size_t>(i)]);
    b.width = column ? kChoiceColumnWidth : kChoiceButtonWidth;
    if (column) {
      page.controls.push_back(b);
    } else {
      layout.footer.push_back(b);
    }
  }
  layout.pages.push_back(std::move(page));
  layout.defaultButton = 1;
  layout.cancelButton = cancelIndex + 1;
  // Stored before the window opens, because opening can fail and the answer is then given a few
  // lines below.
  g_confirmAnswer = std::move(answer);
  g_confirm = OpenDialogWindow(std::move(layout), [](int, DialogNotice notice, int control) {
    // Turns the control number back into the button's index: control 3 is index 2.
    if (notice == DialogNotice::kClicked) ConfirmAnswered(control - 1);
  });
  // Without a renderer nobody could answer: take the cancelling answer.
  if (g_confirm == 0) ConfirmAnswered(cancelIndex);
  // True also when no window could be opened, as the answer has been given by then.
  return true;
}

void OpenConfirmDialog(std::string_view captionSjis, std::string_view textSjis, std::string_view okSjis,
                       std::string_view cancelSjis, std::function<void(bool ok)> answer) {
  // Without a cancel text the dialog is a notice with OK alone.
  std::vector<std::string> buttons{std::string(okSjis)};
  if (!cancelSjis.empty()) buttons.emplace_back(cancelSjis);
  // The last button cancels. With OK alone that is index 0, so Escape gives the same answer as OK.
  OpenChoiceDialog(captionSjis, textSjis, buttons, static_cast<int>(buttons.size()) - 1,
                   [answer = std::move(answer)](int index) {
                     if (answer) answer(index == 0);
                   });
}

bool ConfirmDialogOpen() { return g_confirm != 0; }

// Passes a pointer event to the top dialog, whichever kind it is; button 0 stands for a mere
// movement, and `down` is then not looked at.
bool ConfirmDialogPointer(int x, int y, int button, bool down) {
  if (!AnyDialogWindowOpen()) return false;
  Event e;
  e.kind = button == 0 ? EventKind::kMouseMove : down ? EventKind::kMouseDown : EventKind::kMouseUp;
  e.x = x;
  e.y = y;
  e.button = button;
  return DialogWindowsTakeEvent(e);
}

// Sends the press and its release together. If the press closes the last dialog, the release finds
// none and is ignored.
bool ConfirmDialogKey(int key) {
  if (!AnyDialogWindowOpen()) return false;
  Event e;
  e.kind = EventKind::kKeyDown;
  e.key = key;
  DialogWindowsTakeEvent(e);
  e.kind = EventKind::kKeyUp;
  DialogWindowsTakeEvent(e);
  return true;
}

bool DialogButtonRect(int index, int* x, int* y, int* width, int* height) {
  // Works for the choice dialog alone, not for question boxes. Index 0 is control 1, and a button
  // that was not in the last drawing has no rectangle to report.
  if (g_confirm == 0) return false;
  Control* c = FindControl(g_confirm, index + 1);
  if (!c || !c->drawn) return false;
  *x = static_cast<int>(c->min.x);
  *y = static_cast<int>(c->min.y);
  *width = static_cast<int>(c->max.x - c->min.x);
  *height = static_cast<int>(c->max.y - c->min.y);
  return true;
}

bool ConfirmDialogButtonRect(bool ok, int* x, int* y, int* width, int* height) {
  return DialogButtonRect(ok ? 0 : 1, x, y, width, height);
}

std::vector<std::string> DialogButtonLabels() {
  std::vector<std::string> labels;
  Window* w = FindWindow(g_confirm);
  if (!w) return labels;
  // Buttons are numbered from 1 without gaps, so the first number that is missing ends the list.
  // With no choice dialog open the handle is 0, no window is found, and the list comes back empty.
  for (int id = 1;; ++id) {
    Control* c = FindControl(*w, id);
    if (!c || c->c.kind != ControlKind::kButton) break;
    labels.push_back(c->c.label);
  }
  return labels;
}

}  // namespace orvik
