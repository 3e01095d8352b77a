#include "platform/dialogs.h"

#include <SDL.h>

#include <cstdio>
#include <mutex>

#include "platform/encoding.h"
#include "platform/window.h"
#include "platform/window_sdl.h"

namespace orvik {
namespace {

std::mutex g_mutex;
BoxResponder g_responder;
DialogResponder g_dialogResponder;

const char* AnswerName(BoxAnswer a) { return a == BoxAnswer::kOk ? "OK" : "Cancel"; }

}  // namespace

void SetMessageBoxResponder(BoxResponder responder) {
  std::lock_guard lock(g_mutex);
  g_responder = std::move(responder);
}

void SetDialogResponder(DialogResponder responder) {
  std::lock_guard lock(g_mutex);
  g_dialogResponder = std::move(responder);
}

bool AnswerByDialogResponder(const std::string& captionUtf8, const std::string& textUtf8,
                             const std::vector<std::string>& buttonsUtf8, int* index) {
  DialogResponder responder;
  {
    std::lock_guard lock(g_mutex);
    responder = g_dialogResponder;
  }
  if (!responder) return false;
  *index = responder(captionUtf8, textUtf8, buttonsUtf8);
  return true;
}

BoxAnswer ShowMessageBox(std::string_view captionSjis, std::string_view textSjis, BoxButtons buttons,
                         BoxIcon icon, BoxAnswer headlessAnswer) {
  std::string caption = SjisToUtf8(captionSjis);
  std::string text = SjisToUtf8(textSjis);
  if (buttons == BoxButtons::kOk) headlessAnswer = BoxAnswer::kOk;
  BoxResponder responder;
  {
    std::lock_guard lock(g_mutex);
    responder = g_responder;
  }
  if (responder) return responder(caption, text, buttons);

  if (!VideoIsHeadless()) {
    Uint32 flags = icon == BoxIcon::kError ? SDL_MESSAGEBOX_ERROR
                 : icon == BoxIcon::kWarning ? SDL_MESSAGEBOX_WARNING
                 : icon == BoxIcon::kInformation ? SDL_MESSAGEBOX_INFORMATION : 0;
    SDL_MessageBoxButtonData data[2];
    int count = 0;
    data[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "OK"};
    if (buttons == BoxButtons::kOkCancel) data[count++] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 2, "キャンセル"};
    SDL_MessageBoxData box{flags, MainSdlWindow(), caption.c_str(), text.c_str(), count, data, nullptr};
    int pressed = -1;
    if (SDL_ShowMessageBox(&box, &pressed) == 0) {
      if (pressed == 1) return BoxAnswer::kOk;
      return buttons == BoxButtons::kOk ? BoxAnswer::kOk : BoxAnswer::kCancel;
    }
    // No box could be shown (no display server after all): fall through to
    // standard error, so that the text is never lost.
  }
  std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
  if (buttons == BoxButtons::kOkCancel) std::fprintf(stderr, "[%s] -> %s\n", caption.c_str(), AnswerName(headlessAnswer));
  std::fflush(stderr);
  return headlessAnswer;
}

}  // namespace orvik
