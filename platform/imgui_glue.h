// Private to platform/: what the dialogs and the text entry field share of
// their Dear ImGui contexts.
#pragma once

#include <imgui.h>

namespace orvik {

// Keyboard codes the key table has no names for.
constexpr int kKeyBackspace = 0x0E;
constexpr int kKeyTab = 0x0F;

// The engine's key codes for ImGui's named keys (ImGui sees keys only while
// one of its edit fields is active) and the desktop's clipboard.
void ConfigureImGuiKeysAndClipboard(ImGuiIO& io);

}  // namespace orvik
