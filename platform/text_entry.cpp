// The text entry field over the game: a Dear ImGui context of its own (its
// own font atlas at the script's size, sharing the renderer with the
// dialogs), fed by SDL's text input and composition events.
#include "platform/text_entry.h"

#include <SDL.h>
#include <imgui.h>
#include <imgui_freetype.h>
#include <backends/imgui_impl_sdlrenderer.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/display_internal.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/fonts.h"
#include "platform/imgui_glue.h"
#include "platform/keys.h"
#include "platform/text_entry_internal.h"
#include "platform/window_sdl.h"

namespace orvik {
namespace {

// Posted by the keeper's timer so that the main thread draws a frame.
constexpr std::uint32_t kFrameReadyMessage = 1029;  // the window's no-op message: a redraw
// Serves twice: as the timer's interval and as the least time between a focus request and the next
// attempt to take the focus back.
constexpr Uint32 kKeeperMs = 500;
constexpr int kSdlTextBytes = 31;  // text of one SDL text input event, without its terminator
// ImGui's frame padding and the hand-drawn background and composition share this inset, so they
// line up with the characters.
constexpr float kTextPadding = 2.0f;
const char kFontFamily[] = "ＭＳ ゴシック";
const char* const kFallbackFamilies[] = {"IPAGothic"};
// Tried after the families, when those gave no path or a path with no file behind it.
const char* const kFallbackFiles[] = {
    "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",
    "/usr/share/fonts/truetype/fonts-japanese-gothic.ttf",
};

// State of the one field. Opening and closing assign a fresh Field, so text, composition, callback
// and flags are all reset together.
struct Field {
  bool open = false;
  TextEntryLook look;
  int maxBytes = 0;
  std::string text;         // UTF-8, as the field holds it
  std::string composition;  // UTF-8
  std::function<void()> enter;
  // A request, not a state: DrawField consumes it and asks ImGui for the focus once.
  bool focusWanted = true;
  // Set while drawing and consumed by Finish, because the owner's callback must not run in the
  // middle of a frame.
  bool enterPressed = false;
  bool active = false;  // the field has ImGui's keyboard focus (as of the last frame)
};

Field g_field;
ImGuiContext* g_context = nullptr;
// Whether the SDL renderer backend is initialised in g_context. The context can outlive a
// renderer, so the two are tracked separately.
bool g_attached = false;
SDL_TimerID g_keeper = 0;
// True only when the field itself switched SDL's text input on; input that was already active is
// not ours to stop.
bool g_textInputStarted = false;

ImVec2 g_mouse{-1, -1};
bool g_mouseDown = false;
// Milliseconds of SDL ticks; 0 means no frame has been drawn yet.
Uint64 g_lastFrame = 0;
Uint64 g_lastFocus = 0;

// Characters met so far that the atlas must hold. The set only grows until StopTextEntry clears
// it.
std::set<ImWchar> g_glyphs;
bool g_fontDirty = true;
// ImGui keeps a pointer to the ranges rather than a copy, so they must outlive the call that adds
// the font.
std::vector<ImWchar> g_ranges;
std::string g_fontFile;
// Size and weight the atlas is built for; OpenTextEntry marks the font dirty when either changes.
int g_fontPixels = 0;
bool g_fontBold = false;

// The dialogs keep their own context current; the field's is current only
// while it works.
class ContextScope {
 public:
  ContextScope() : previous_(ImGui::GetCurrentContext()) { ImGui::SetCurrentContext(g_context); }
  ~ContextScope() { ImGui::SetCurrentContext(previous_); }
  ContextScope(const ContextScope&) = delete;
  ContextScope& operator=(const ContextScope&) = delete;

 private:
  ImGuiContext* previous_;
};

// Decodes UTF-8, stepping over bytes that cannot start a character and sequences cut off by the
// end. For E3 81 82 the lead gives 3, then 3<<6|1 = 0xC1, then 0xC1<<6|2 = 0x3042.
std::u32string CodePoints(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the length; 0 marks a stray continuation byte or an invalid
    // lead.
    const int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // Skipping a single byte lets decoding resume at the next valid lead, and the length check
    // keeps the loop below inside the string.
    if (n == 0 || i + n > s.size()) {
      ++i;
      continue;
    }
    char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += n;
  }
  return out;
}

// The reverse of CodePoints for one character: 0x3042 becomes E3 81 82.
std::string Utf8Of(char32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (cp >> 18));
    s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

// Marks the font dirty only when a character is new, so repeated text costs no rebuild. The
// rebuild itself waits for the next draw or open.
void NoteGlyphs(std::string_view utf8) {
  for (char32_t cp : CodePoints(utf8)) {
    if (cp < 0x20 || cp > 0xFFFF) continue;  // the atlas holds the basic plane
    if (g_glyphs.insert(static_cast<ImWchar>(cp)).second) g_fontDirty = true;
  }
}

// Whether Shift-JIS has the character (what it lacks would come back as "?").
bool SjisHas(char32_t cp) {
  // A real question mark converts to "?" as well, so it must be accepted before the comparison
  // below.
  if (cp == '?') return true;
  return Utf8ToSjis(Utf8Of(cp)) != "?";
}

// The limit counts converted bytes, not UTF-8 bytes: one kana is 3 bytes in UTF-8 but 2 in
// Shift-JIS.
std::size_t SjisBytes(std::string_view utf8) { return Utf8ToSjis(utf8).size(); }

// Looks for the main family, then the fallback families, then the fixed paths. A path once found
// is cached; an empty result is not, so the next call searches again.
std::string FontFile() {
  if (!g_fontFile.empty()) return g_fontFile;
  g_fontFile = FontFileForFamily(kFontFamily);
  for (const char* family : kFallbackFamilies) {
    if (!g_fontFile.empty()) break;
    g_fontFile = FontFileForFamily(family);
  }
  for (const char* file : kFallbackFiles) {
    if (!g_fontFile.empty() && FileExists(g_fontFile)) break;
    // A path whose file is missing is replaced here, and the empty string makes the loop go on to
    // the next candidate.
    g_fontFile = FileExists(file) ? file : "";
  }
  return g_fontFile;
}

// 0xRRGGBB to an opaque ImGui colour: 0xFF8000 gives red 255, green 128, blue 0.
ImU32 Colour(std::uint32_t rgb) { return IM_COL32((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, 255); }

// Rebuilds the whole atlas and its texture for the current size, weight and known characters. The
// field's context must be current and no ImGui frame may be open. On failure g_fontDirty stays
// set, so a later draw tries again.
bool BuildFont(std::string* why) {
  ImGuiIO& io = ImGui::GetIO();
  const std::string file = FontFile();
  if (file.empty()) {
    if (why) *why = "no Gothic font file";
    return false;
  }
  io.Fonts->Clear();
  ImFontGlyphRangesBuilder builder;
  builder.AddRanges(io.Fonts->GetGlyphRangesDefault());
  // Kana and the full-width forms are there from the start; other
  // characters join as they are typed.
  for (ImWchar c = 0x3000; c <= 0x30FF; ++c) builder.AddChar(c);
  for (ImWchar c = 0xFF00; c <= 0xFFEF; ++c) builder.AddChar(c);
  for (ImWchar c : g_glyphs) builder.AddChar(c);
  ImVector<ImWchar> ranges;
  builder.BuildRanges(&ranges);
  // The local ranges die with this function, while the atlas still points at what it was given;
  // hence the copy in g_ranges.
  g_ranges.assign(ranges.begin(), ranges.end());
  // The bold flag set below belongs to the FreeType builder, so that builder has to be chosen.
  io.Fonts->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  ImFontConfig config;
  config.FontBuilderFlags = g_fontBold ? ImGuiFreeTypeBuilderFlags_Bold : 0;
  ImFont* font = io.Fonts->AddFontFromFileTTF(file.c_str(), static_cast<float>(g_fontPixels), &config,
                                              g_ranges.data());
  if (font == nullptr) {
    if (why) *why = "the font file " + file + " cannot be read";
    return false;
  }
  // The old texture shows the previous atlas and must go before the new one is uploaded.
  ImGui_ImplSDLRenderer_DestroyFontsTexture();
  if (!ImGui_ImplSDLRenderer_CreateFontsTexture()) {
    if (why) *why = "the font texture cannot be made";
    return false;
  }
  g_fontDirty = false;
  return true;
}

// Creates the context on first use; later calls only check that there is a renderer. It can return
// true with g_attached false, which the caller has to check.
bool StartContext(std::string* why) {
  SDL_Renderer* renderer = PresenterRenderer();
  if (renderer == nullptr) {
    if (why) *why = "no picture to draw on";
    return false;
  }
  if (g_context != nullptr) return true;
  // The dialogs' context is put back at the end, so setting up the field does not disturb them.
  ImGuiContext* previous = ImGui::GetCurrentContext();
  g_context = ImGui::CreateContext();
  ImGui::SetCurrentContext(g_context);
  ImGuiIO& io = ImGui::GetIO();
  // Neither window settings nor logs are written to disk for this context.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  ConfigureImGuiKeysAndClipboard(io);
  ImGui::GetStyle().AntiAliasedLinesUseTex = false;  // see the dialogs: SDL's software renderer
  g_attached = ImGui_ImplSDLRenderer_Init(renderer);
  ImGui::SetCurrentContext(previous);
  return true;
}

// The keeper's tick: a frame, in which the field takes the keyboard back.
Uint32 KeeperTick(Uint32 interval, void*) {
  // SDL runs timer callbacks on a thread of its own, so this only posts a message and leaves field
  // and ImGui alone. Returning the interval keeps the timer running.
  PostPrivateMessage(kFrameReadyMessage, 0, 0);
  return interval;
}

// Stops text input only if this function started it, and starts it only when it is off, so
// repeated calls do no harm.
void SetTextInput(bool on) {
  if (on && !SDL_IsTextInputActive()) {
    SDL_StartTextInput();
    g_textInputStarted = true;
  } else if (!on && g_textInputStarted) {
    SDL_StopTextInput();
    g_textInputStarted = false;
  }
}

// The rectangle where the input method puts its candidates: under the
// field, in window pixels.
void PlaceInputMethod() {
  // Scales the field's game rectangle to the window: with scale 2 and a viewport at x 10, a field
  // at x 100 and 200 wide is reported at x 220 and 400 wide.
  SDL_Renderer* renderer = PresenterRenderer();
  if (renderer == nullptr) return;
  float sx = 1, sy = 1;
  SDL_RenderGetScale(renderer, &sx, &sy);
  SDL_Rect viewport;
  SDL_RenderGetViewport(renderer, &viewport);
  const TextEntryLook& l = g_field.look;
  SDL_Rect r{static_cast<int>((viewport.x + l.x) * sx), static_cast<int>((viewport.y + l.y) * sy),
             static_cast<int>(l.width * sx), static_cast<int>(l.height * sy)};
  SDL_SetTextInputRect(&r);
}

// Returning 1 makes ImGui drop the character, 0 keeps it. A kept character new to the atlas marks
// the font dirty for the next frame.
int FilterCharacter(ImGuiInputTextCallbackData* data) {
  const char32_t cp = data->EventChar;
  if (cp < 0x20 || !SjisHas(cp)) return 1;  // Shift-JIS has no place for it
  NoteGlyphs(Utf8Of(cp));
  return 0;
}

// Text beyond the limit is taken back at the caret, character by character.
int KeepWithinLimit(ImGuiInputTextCallbackData* data) {
  // The limit is in Shift-JIS bytes, which ImGui's buffer size cannot express, so the text is
  // converted and measured after each edit.
  auto within = [&] {
    return SjisBytes(std::string_view(data->Buf, static_cast<std::size_t>(data->BufTextLen))) <=
           static_cast<std::size_t>(g_field.maxBytes);
  };
  while (!within() && data->BufTextLen > 0) {
    // The character before the caret is the one just typed; with the caret at the start, the end
    // of the text gives way instead. With a limit of 4, "abc" plus a kana measures 5, so the
    // kana's three UTF-8 bytes are deleted and "abc" remains.
    int end = data->CursorPos > 0 ? data->CursorPos : data->BufTextLen;
    int start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(data->Buf[start]) & 0xC0) == 0x80) --start;
    data->DeleteChars(start, end - start);
  }
  return 0;
}

int Callback(ImGuiInputTextCallbackData* data) {
  if (data->EventFlag == ImGuiInputTextFlags_CallbackCharFilter) return FilterCharacter(data);
  if (data->EventFlag == ImGuiInputTextFlags_CallbackEdit) return KeepWithinLimit(data);
  return 0;
}

// Draws one frame of the field between NewFrame and Render, with the field's context current. The
// layers go from bottom to top: brush, text background, ImGui's input with a transparent frame,
// composition. It also copies text, focus and Enter back into g_field.
void DrawField() {
  ImGuiIO& io = ImGui::GetIO();
  const TextEntryLook& l = g_field.look;
  // ImGui takes a window size of 0 as a request to fit the contents, so at least 1 is passed.
  const float w = static_cast<float>(std::max(l.width, 1)), h = static_cast<float>(std::max(l.height, 1));
  const float fontPx = static_cast<float>(g_fontPixels);
  // Centres the line vertically: a height of 24 with a 16 pixel font leaves 4 above it.
  const float padY = std::max(0.0f, (h - fontPx) / 2);
  ImGui::SetNextWindowPos(ImVec2(static_cast<float>(l.x), static_cast<float>(l.y)));
  ImGui::SetNextWindowSize(ImVec2(w, h));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(kTextPadding, padY));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 0.0f);
  // A transparent frame lets the rectangles drawn below show through the input.
  const ImU32 clear = IM_COL32(0, 0, 0, 0);
  ImGui::PushStyleColor(ImGuiCol_FrameBg, clear);
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, clear);
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, clear);
  ImGui::PushStyleColor(ImGuiCol_Text, Colour(l.textRgb));
  ImGui::Begin("##textentry", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoScrollWithMouse);
  // The brush under everything, the text's own background under the characters.
  ImDrawList* list = ImGui::GetWindowDrawList();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  list->AddRectFilled(at, ImVec2(at.x + w, at.y + h), Colour(l.brushRgb));
  const std::string shown = g_field.text + g_field.composition;
  const float textW = std::min(ImGui::CalcTextSize(shown.c_str()).x, w - kTextPadding);
  if (textW > 0) {
    list->AddRectFilled(ImVec2(at.x + kTextPadding, at.y + padY),
                        ImVec2(at.x + kTextPadding + textW, at.y + padY + fontPx), Colour(l.textBackgroundRgb));
  }
  if (g_field.focusWanted) {
    ImGui::SetKeyboardFocusHere();
    // Cleared at once, since asking in every frame would keep restarting the focus; the time holds
    // the keeper off while the request takes effect.
    g_field.focusWanted = false;
    g_lastFocus = SDL_GetTicks64();
  }
  // One Shift-JIS byte can need three UTF-8 bytes, as half-width katakana do, so a limit of 10
  // gives 31 bytes with the terminator.
  std::vector<char> buffer(static_cast<std::size_t>(std::max(g_field.maxBytes, 0)) * 3 + 1, '\0');
  // One byte is held back so that the zero at the end survives.
  std::copy_n(g_field.text.begin(), std::min(g_field.text.size(), buffer.size() - 1), buffer.begin());
  ImGui::SetNextItemWidth(w);
  const ImGuiInputTextFlags flags =
      ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackCharFilter | ImGuiInputTextFlags_CallbackEdit;
  if (ImGui::InputText("##field", buffer.data(), buffer.size(), flags, Callback)) g_field.enterPressed = true;
  // The buffer lives for one frame only; g_field.text carries the text to the next.
  g_field.text = buffer.data();
  const bool active = ImGui::IsItemActive();
  g_field.active = active;
  // The text being composed follows the field's text, underlined.
  if (!g_field.composition.empty()) {
    const float before = ImGui::CalcTextSize(g_field.text.c_str()).x;
    const ImVec2 p(at.x + kTextPadding + std::min(before, w), at.y + padY);
    list->AddText(p, Colour(l.textRgb), g_field.composition.c_str());
    const float cw = ImGui::CalcTextSize(g_field.composition.c_str()).x;
    list->AddLine(ImVec2(p.x, p.y + fontPx), ImVec2(p.x + cw, p.y + fontPx), Colour(l.textRgb));
  }
  ImGui::End();
  // The counts must match the pushes above: four colours and six style variables.
  ImGui::PopStyleColor(4);
  ImGui::PopStyleVar(6);
  // The keeper: the field takes the keyboard back while the window has it.
  if (!active && !g_field.enterPressed && MainWindowHasKeyboard() &&
      SDL_GetTicks64() - g_lastFocus >= kKeeperMs) {
    // Only a request: the next frame drawn takes the focus.
    g_field.focusWanted = true;
  }
  (void)io;
}

// Runs a frame of the field now (inside a presented frame).
void Frame() { PresentFrontBuffer(true); }

// ImGui takes the focus a frame after it is asked for; text only reaches
// an active field.
constexpr int kFramesToActivate = 4;
// Draws frames until the field is active, up to the limit above. The open check stops it once the
// field is closed.
void Activate() {
  for (int i = 0; i < kFramesToActivate && !g_field.active && g_field.open; ++i) {
    g_field.focusWanted = true;
    Frame();
  }
}

void Finish() {
  // Enter closes the field through its owner, outside the drawing.
  if (!g_field.enterPressed) return;
  // Cleared before the callback, so one press of Enter runs it once even if the callback causes
  // more frames.
  g_field.enterPressed = false;
  // The callback may close or replace the field, which destroys g_field.enter while it runs; the
  // copy keeps it alive.
  auto enter = g_field.enter;
  if (enter) enter();
}

}  // namespace

// Prepares renderer and context, then the field's state, then the font, and sets open last. The
// frames at the end show the field and give it the focus before the call returns.
TextEntryOpening OpenTextEntry(const TextEntryLook& look, std::string_view initialSjis, int maxBytes,
                               std::function<void()> enter, std::string* why) {
  if (!StartContext(why)) return TextEntryOpening::kNoPicture;
  if (!g_attached) {
    if (why) *why = "no picture to draw on";
    return TextEntryOpening::kNoPicture;
  }
  const bool sameFont = g_fontPixels == look.pixelHeight && g_fontBold == look.bold;
  g_fontPixels = std::max(look.pixelHeight, 1);
  g_fontBold = look.bold;
  // Only ever set here, never cleared, so a rebuild that is already pending is not lost.
  if (!sameFont) g_fontDirty = true;
  g_field = Field{};
  g_field.look = look;
  g_field.maxBytes = std::max(maxBytes, 0);
  std::string initial = SjisToUtf8(initialSjis);
  // An initial text beyond the limit is cut on a character boundary.
  while (!initial.empty() && SjisBytes(initial) > static_cast<std::size_t>(g_field.maxBytes)) {
    // Steps back over continuation bytes to a character's first byte. With a limit of 3, two kana
    // (4 bytes in Shift-JIS) lose the second one and 2 bytes remain.
    std::size_t cut = initial.size() - 1;
    while (cut > 0 && (static_cast<unsigned char>(initial[cut]) & 0xC0) == 0x80) --cut;
    initial.resize(cut);
  }
  g_field.text = initial;
  g_field.enter = std::move(enter);
  // Noted before the font is built, so the first frame already has the glyphs of the initial text.
  NoteGlyphs(g_field.text);
  {
    ContextScope scope;
    if (g_fontDirty && !BuildFont(why)) {
      // Drops the prepared state and the caller's callback, leaving the field closed.
      g_field = Field{};
      return TextEntryOpening::kNoFont;
    }
  }
  // Must precede the frames below: drawing and Activate both do nothing while the field is closed.
  g_field.open = true;
  SetTextInput(true);
  PlaceInputMethod();
  // Opening over an open field keeps the timer that is already running.
  if (g_keeper == 0) g_keeper = SDL_AddTimer(kKeeperMs, KeeperTick, nullptr);
  Frame();
  Activate();
  return TextEntryOpening::kOpen;
}

void CloseTextEntry() {
  if (!g_field.open) return;
  // Reset first, so that the frame at the end draws the picture without the field.
  g_field = Field{};
  if (g_keeper != 0) SDL_RemoveTimer(g_keeper);
  g_keeper = 0;
  SetTextInput(false);
  if (g_context != nullptr) {
    ContextScope scope;
    // Queued characters and held keys would otherwise turn up in the next field opened in this
    // context.
    ImGui::GetIO().ClearInputCharacters();
    ImGui::GetIO().ClearInputKeys();
  }
  Frame();
}

bool TextEntryOpen() { return g_field.open; }
std::string TextEntryTextSjis() { return Utf8ToSjis(g_field.text); }
std::string TextEntryComposition() { return g_field.composition; }

// Passes the event to ImGui, then draws at once so its effect shows and the text is up to date on
// return. Event kinds not handled here return false without a frame.
bool TextEntryTakeEvent(const Event& e) {
  if (!g_field.open || g_context == nullptr) return false;
  bool taken = false;
  std::string typed;
  {
    ContextScope scope;
    ImGuiIO& io = ImGui::GetIO();
    const TextEntryLook& l = g_field.look;
    // The right and bottom edges are outside: x 100 with width 50 covers 100 to 149.
    const bool inside = e.x >= l.x && e.x < l.x + l.width && e.y >= l.y && e.y < l.y + l.height;
    switch (e.kind) {
      case EventKind::kMouseMove:
        // Moves are followed for ImGui but not taken.
        g_mouse = ImVec2(static_cast<float>(e.x), static_cast<float>(e.y));
        break;
      case EventKind::kMouseDown:
        if (e.button == 1 && inside) {
          g_mouse = ImVec2(static_cast<float>(e.x), static_cast<float>(e.y));
          g_mouseDown = true;
          taken = true;
        }
        break;
      case EventKind::kMouseUp:
        // Accepted anywhere, so a drag that ends outside the rectangle still releases the button.
        if (e.button == 1 && g_mouseDown) g_mouseDown = false;
        break;
      case EventKind::kKeyDown:
        io.KeyCtrl = e.ctrl;
        io.KeyShift = e.shift;
        io.KeyAlt = e.alt;
        // Codes outside 1 to 511 are not recorded in KeysDown, but the press still counts as
        // taken.
        if (e.key > 0 && e.key < 512) io.KeysDown[e.key] = true;
        taken = true;
        break;
      case EventKind::kKeyUp:
        io.KeyCtrl = e.ctrl;
        io.KeyShift = e.shift;
        io.KeyAlt = e.alt;
        if (e.key > 0 && e.key < 512) io.KeysDown[e.key] = false;
        break;
      case EventKind::kTextInput:
        // Committed text replaces what was being composed.
        g_field.composition.clear();
        NoteGlyphs(e.text);
        // Kept until the scope above has ended, because handing it over may need several frames
        // first.
        typed = e.text;
        taken = true;
        break;
      case EventKind::kTextEditing:
        g_field.composition = e.text;
        NoteGlyphs(e.text);
        taken = true;
        break;
      default:
        return false;
    }
  }
  // Text goes to the field once it has the focus (drawn outside the field's
  // own context: the frames draw the dialogs too).
  if (!typed.empty()) {
    Activate();
    ContextScope scope;
    ImGui::GetIO().AddInputCharactersUTF8(typed.c_str());
  }
  Frame();
  // A character new to the atlas shows from the next frame on.
  if (g_fontDirty) Frame();
  // Last, because the owner's callback may close the field.
  Finish();
  return taken;
}

// Works on SDL's event queue and leaves the field's state alone. Events pushed before a failure
// stay queued although -1 is returned.
int PostTextInput(std::string_view utf8) {
  SDL_Window* window = MainSdlWindow();
  const Uint32 windowId = window ? SDL_GetWindowID(window) : 0;
  std::size_t i = 0;
  int events = 0;
  while (i < utf8.size()) {
    // Eleven three-byte characters make 33 bytes: byte 31 is inside a character, so the first
    // event takes 30 bytes, the second 3, and the result is 2.
    std::size_t n = std::min<std::size_t>(kSdlTextBytes, utf8.size() - i);
    // Never split a character between two events.
    while (n > 0 && i + n < utf8.size() && (static_cast<unsigned char>(utf8[i + n]) & 0xC0) == 0x80) --n;
    // No character boundary within reach; without this return the loop would never advance.
    if (n == 0) return -1;
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = windowId;
    std::copy_n(utf8.data() + i, n, e.text.text);
    e.text.text[n] = '\0';
    if (SDL_PushEvent(&e) != 1) return -1;
    i += n;
    ++events;
  }
  return events;
}

// ---- The presenter's side ----

void DrawTextEntry() {
  // Quietly does nothing while no field is open or no renderer is attached, so the presenter need
  // not check.
  if (!g_field.open || g_context == nullptr || !g_attached) return;
  ContextScope scope;
  ImGuiIO& io = ImGui::GetIO();
  // The atlas is locked between NewFrame and Render, so a pending rebuild has to happen here.
  if (g_fontDirty && !BuildFont(nullptr)) return;
  int w = 0, h = 0;
  PresenterSize(&w, &h);
  io.DisplaySize = ImVec2(static_cast<float>(w), static_cast<float>(h));
  const Uint64 now = SDL_GetTicks64();
  // ImGui needs a step above zero, so the first frame, or two within one millisecond, count as
  // 1/60 second; 16 ms gives 0.016.
  io.DeltaTime = g_lastFrame && now > g_lastFrame ? static_cast<float>(now - g_lastFrame) / 1000.0f : 1.0f / 60.0f;
  g_lastFrame = now;
  ImGui_ImplSDLRenderer_NewFrame();
  io.MousePos = g_mouse;
  io.MouseDown[0] = g_mouseDown;
  ImGui::NewFrame();
  DrawField();
  ImGui::Render();
  ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
  // Another dialog may have switched the text input off.
  if (!SDL_IsTextInputActive()) SetTextInput(true);
}

// Gives up only what belongs to the renderer. Context and field state stay, so an open field keeps
// its text until AttachTextEntry.
void DetachTextEntry() {
  if (g_context == nullptr || !g_attached) return;
  ContextScope scope;
  ImGui_ImplSDLRenderer_Shutdown();
  g_attached = false;
}

void AttachTextEntry(SDL_Renderer* renderer) {
  if (g_context == nullptr || g_attached) return;
  ContextScope scope;
  g_attached = ImGui_ImplSDLRenderer_Init(renderer);
  g_fontDirty = true;  // the font texture belonged to the old renderer
}

// Closes the field while its context still exists, then shuts the backend down before the context
// is destroyed.
void StopTextEntry() {
  CloseTextEntry();
  if (g_context == nullptr) return;
  {
    ContextScope scope;
    if (g_attached) ImGui_ImplSDLRenderer_Shutdown();
  }
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::DestroyContext(g_context);
  // DestroyContext leaves no context current when it was; put the dialogs' back.
  ImGui::SetCurrentContext(previous == g_context ? nullptr : previous);
  g_context = nullptr;
  g_attached = false;
  g_fontDirty = true;
  // A later open starts again with a new context and only the characters it meets.
  g_glyphs.clear();
}

}  // namespace orvik
