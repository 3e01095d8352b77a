/*
 * Fills ImGui's key map with the engine's key codes and connects ImGui's copy and paste to SDL's
 * clipboard. ImGui uses each mapped value as an index into its key-state array, so whatever fills
 * that array must use these same codes.
 */
#include "platform/imgui_glue.h"

#include <SDL.h>

#include <string>

#include "platform/keys.h"

namespace orvik {

namespace {
// Keyboard codes of the letters ImGui's editing shortcuts use.
constexpr int kKeyA = 0x1E, kKeyC = 0x2E, kKeyV = 0x2F, kKeyX = 0x2D, kKeyY = 0x15, kKeyZ = 0x2C;
}  // namespace

void ConfigureImGuiKeysAndClipboard(ImGuiIO& io) {
  io.KeyMap[ImGuiKey_Tab] = kKeyTab;
  io.KeyMap[ImGuiKey_LeftArrow] = kKeyLeft;
  io.KeyMap[ImGuiKey_RightArrow] = kKeyRight;
  io.KeyMap[ImGuiKey_UpArrow] = kKeyUp;
  io.KeyMap[ImGuiKey_DownArrow] = kKeyDown;
  io.KeyMap[ImGuiKey_PageUp] = kKeyPageUp;
  io.KeyMap[ImGuiKey_PageDown] = kKeyPageDown;
  io.KeyMap[ImGuiKey_Home] = kKeyHome;
  io.KeyMap[ImGuiKey_End] = kKeyEnd;
  io.KeyMap[ImGuiKey_Insert] = kKeyInsert;
  io.KeyMap[ImGuiKey_Delete] = kKeyDelete;
  io.KeyMap[ImGuiKey_Backspace] = kKeyBackspace;
  io.KeyMap[ImGuiKey_Space] = kKeySpace;
  io.KeyMap[ImGuiKey_Enter] = kKeyReturn;
  io.KeyMap[ImGuiKey_Escape] = kKeyEscape;
  io.KeyMap[ImGuiKey_KeyPadEnter] = kKeyNumpadEnter;
  io.KeyMap[ImGuiKey_A] = kKeyA;
  io.KeyMap[ImGuiKey_C] = kKeyC;
  io.KeyMap[ImGuiKey_V] = kKeyV;
  io.KeyMap[ImGuiKey_X] = kKeyX;
  io.KeyMap[ImGuiKey_Y] = kKeyY;
  io.KeyMap[ImGuiKey_Z] = kKeyZ;
  io.SetClipboardTextFn = [](void*, const char* text) { SDL_SetClipboardText(text); };
  io.GetClipboardTextFn = [](void*) -> const char* {
    // ImGui receives a bare pointer, so the text must outlive this call. The static string keeps
    // it until the next read replaces it.
    static std::string held;
    char* text = SDL_GetClipboardText();
    // A std::string cannot be assigned from null, so a null result becomes empty text.
    held = text ? text : "";
    SDL_free(text);
    return held.c_str();
  };
}

}  // namespace orvik
