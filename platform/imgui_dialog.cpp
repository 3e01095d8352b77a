// The confirmation dialog drawn with Dear ImGui over the game picture.
//
// The pointer comes from the engine's own events rather than from SDL's
// global mouse state, so the dialog works the same with the dummy video
// driver (where the window never has focus) and can be clicked by tests.
// The font atlas holds only the glyphs of the open dialog, built when it
// opens, which keeps start-up free of a large atlas.
#include <imgui.h>
#include <backends/imgui_impl_sdlrenderer.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/display_internal.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/keys.h"

namespace orvik {
namespace {

const char* const kFontFiles[] = {
    "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",
    "/usr/share/fonts/truetype/fonts-japanese-gothic.ttf",
};
constexpr float kFontPixels = 16.0f;

struct Dialog {
  bool open = false;
  std::string caption, text;         // UTF-8
  std::vector<std::string> buttons;  // UTF-8, left to right (top to bottom when more than two)
  int cancelIndex = 0;               // the answer of Esc
  std::function<void(int)> answer;
  std::vector<ImVec2> buttonMin, buttonMax;
  bool drawn = false;
};

bool g_started = false;
bool g_attached = false;  // the renderer backend holds the current renderer
Dialog g_dialog;
ImVec2 g_mouse{-1, -1};
bool g_mouseDown = false;
bool g_pendingAnswer = false;
int g_pendingIndex = 0;
Uint64 g_lastFrame = 0;
std::vector<ImWchar> g_ranges;

void BuildFont() {
  ImGuiIO& io = ImGui::GetIO();
  io.Fonts->Clear();
  ImFontGlyphRangesBuilder builder;
  builder.AddRanges(io.Fonts->GetGlyphRangesDefault());
  builder.AddText(g_dialog.caption.c_str());
  builder.AddText(g_dialog.text.c_str());
  for (const std::string& b : g_dialog.buttons) builder.AddText(b.c_str());
  ImVector<ImWchar> ranges;
  builder.BuildRanges(&ranges);
  g_ranges.assign(ranges.begin(), ranges.end());
  ImFont* font = nullptr;
  for (const char* file : kFontFiles) {
    if (!FileExists(file)) continue;
    font = io.Fonts->AddFontFromFileTTF(file, kFontPixels, nullptr, g_ranges.data());
    if (font) break;
  }
  if (!font) io.Fonts->AddFontDefault();
  ImGui_ImplSDLRenderer_DestroyFontsTexture();
  ImGui_ImplSDLRenderer_CreateFontsTexture();
}

void Finish(int index) {
  g_dialog.open = false;
  g_dialog.drawn = false;
  auto answer = std::move(g_dialog.answer);
  g_dialog.answer = nullptr;
  if (answer) answer(index);
}

}  // namespace

void StartDialogs(SDL_Renderer* renderer, int width, int height) {
  if (g_started) return;
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // nothing of the dialogs is stored
  io.LogFilename = nullptr;
  io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
  ImGui::StyleColorsDark();
  ImGui_ImplSDLRenderer_Init(renderer);
  g_started = true;
  g_attached = true;
}

void DetachDialogs() {
  if (!g_started || !g_attached) return;
  ImGui_ImplSDLRenderer_Shutdown();
  g_attached = false;
}

void AttachDialogs(SDL_Renderer* renderer) {
  if (!g_started || g_attached) return;
  ImGui_ImplSDLRenderer_Init(renderer);
  g_attached = true;
  if (g_dialog.open) BuildFont();  // the font texture belonged to the old renderer
}

void StopDialogs() {
  if (!g_started) return;
  g_dialog = Dialog{};
  if (g_attached) ImGui_ImplSDLRenderer_Shutdown();
  g_attached = false;
  ImGui::DestroyContext();
  g_started = false;
}

bool OpenChoiceDialog(std::string_view captionSjis, std::string_view textSjis,
                      const std::vector<std::string>& buttonsSjis, int cancelIndex,
                      std::function<void(int index)> answer) {
  if (g_dialog.open || buttonsSjis.empty()) return false;
  g_dialog = Dialog{};
  g_dialog.open = true;
  g_dialog.caption = SjisToUtf8(captionSjis);
  g_dialog.text = SjisToUtf8(textSjis);
  for (const std::string& b : buttonsSjis) g_dialog.buttons.push_back(SjisToUtf8(b));
  g_dialog.cancelIndex = std::clamp(cancelIndex, 0, static_cast<int>(buttonsSjis.size()) - 1);
  g_dialog.buttonMin.assign(buttonsSjis.size(), ImVec2());
  g_dialog.buttonMax.assign(buttonsSjis.size(), ImVec2());
  g_dialog.answer = std::move(answer);
  if (!g_started) {
    // Without a renderer nobody could answer: take the cancelling answer.
    Finish(g_dialog.cancelIndex);
    return true;
  }
  BuildFont();
  // An auto-sized window is measured in its first frame and shown in the
  // second: draw both, so the buttons stand where they will be clicked.
  PresentFrontBuffer(true);
  PresentFrontBuffer(true);
  return true;
}

void OpenConfirmDialog(std::string_view captionSjis, std::string_view textSjis, std::string_view okSjis,
                       std::string_view cancelSjis, std::function<void(bool ok)> answer) {
  // An empty cancel text makes a notice with the OK button alone.
  std::vector<std::string> buttons{std::string(okSjis)};
  if (!cancelSjis.empty()) buttons.emplace_back(cancelSjis);
  const int cancelIndex = static_cast<int>(buttons.size()) - 1;
  OpenChoiceDialog(captionSjis, textSjis, buttons, cancelIndex, [answer = std::move(answer)](int index) {
    if (answer) answer(index == 0);
  });
}

bool ConfirmDialogOpen() { return g_dialog.open; }

bool DrawDialogs() {
  if (!g_started || !g_attached || !g_dialog.open) return false;
  ImGuiIO& io = ImGui::GetIO();
  int w = 0, h = 0;
  PresenterSize(&w, &h);
  io.DisplaySize = ImVec2(static_cast<float>(w), static_cast<float>(h));
  const Uint64 now = SDL_GetTicks64();
  io.DeltaTime = g_lastFrame && now > g_lastFrame ? static_cast<float>(now - g_lastFrame) / 1000.0f : 1.0f / 60.0f;
  g_lastFrame = now;
  ImGui_ImplSDLRenderer_NewFrame();
  io.MousePos = g_mouse;
  io.MouseDown[0] = g_mouseDown;
  ImGui::NewFrame();

  const ImVec2 centre(io.DisplaySize.x / 2, io.DisplaySize.y / 2);
  ImGui::SetNextWindowPos(centre, ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::OpenPopup(g_dialog.caption.c_str());
  int clicked = -1;
  if (ImGui::BeginPopupModal(g_dialog.caption.c_str(), nullptr,
                             ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove)) {
    ImGui::TextUnformatted(g_dialog.text.c_str());
    ImGui::Spacing();
    // Two buttons stand side by side (OK, cancel); a longer choice is a
    // column of wide buttons.
    const bool column = g_dialog.buttons.size() > 2;
    for (std::size_t i = 0; i < g_dialog.buttons.size(); ++i) {
      if (i > 0 && !column) ImGui::SameLine();
      if (ImGui::Button(g_dialog.buttons[i].c_str(), ImVec2(column ? 220.0f : 96.0f, 0))) {
        clicked = static_cast<int>(i);
      }
      g_dialog.buttonMin[i] = ImGui::GetItemRectMin();
      g_dialog.buttonMax[i] = ImGui::GetItemRectMax();
    }
    ImGui::EndPopup();
  }
  ImGui::Render();
  ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
  g_dialog.drawn = true;
  if (clicked >= 0) {
    g_pendingAnswer = true;
    g_pendingIndex = clicked;
  }
  return true;
}

bool ConfirmDialogPointer(int x, int y, int button, bool down) {
  if (!g_dialog.open) return false;
  g_mouse = ImVec2(static_cast<float>(x), static_cast<float>(y));
  if (button == 1) {
    // A press and its release both go through a drawn frame, so ImGui sees
    // the whole click even when the two arrive together.
    if (down) {
      g_mouseDown = true;
      PresentFrontBuffer(true);
    } else {
      PresentFrontBuffer(true);
      g_mouseDown = false;
      PresentFrontBuffer(true);
    }
  } else {
    PresentFrontBuffer(true);
  }
  // The answer is given outside the drawing, which may close the window.
  if (g_pendingAnswer) {
    g_pendingAnswer = false;
    Finish(g_pendingIndex);
    PresentFrontBuffer(true);
  }
  return true;
}

bool ConfirmDialogKey(int key) {
  if (!g_dialog.open) return false;
  if (key == kKeyReturn || key == kKeyNumpadEnter) {
    Finish(0);
    PresentFrontBuffer(true);
  } else if (key == kKeyEscape) {
    Finish(g_dialog.cancelIndex);
    PresentFrontBuffer(true);
  }
  return true;
}

bool DialogButtonRect(int index, int* x, int* y, int* width, int* height) {
  if (!g_dialog.open || !g_dialog.drawn || index < 0 || index >= static_cast<int>(g_dialog.buttons.size())) {
    return false;
  }
  const ImVec2 a = g_dialog.buttonMin[static_cast<std::size_t>(index)];
  const ImVec2 b = g_dialog.buttonMax[static_cast<std::size_t>(index)];
  *x = static_cast<int>(a.x);
  *y = static_cast<int>(a.y);
  *width = static_cast<int>(b.x - a.x);
  *height = static_cast<int>(b.y - a.y);
  return true;
}

bool ConfirmDialogButtonRect(bool ok, int* x, int* y, int* width, int* height) {
  return DialogButtonRect(ok ? 0 : 1, x, y, width, height);
}

std::vector<std::string> DialogButtonLabels() {
  if (!g_dialog.open) return {};
  return g_dialog.buttons;
}

}  // namespace orvik
