#include "platform/dialogs.h"

#include <SDL.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/encoding.h"
#include "platform/window.h"
#include "platform/window_sdl.h"

namespace orvik {
namespace {

std::mutex g_mutex;
BoxResponder g_responder;
DialogResponder g_dialogResponder;

const char* AnswerName(BoxAnswer a) { return a == BoxAnswer::kOk ? "OK" : "Cancel"; }

// The child processes of one thread of ours.
std::vector<long> ChildrenOf(long thread) {
  std::vector<long> children;
  std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/children");
  for (long pid; in >> pid;) children.push_back(pid);
  return children;
}

// A stop signal must end the game even while a box waits for the player.
// SDL shows its X11 box from a child process that it forks and waits for;
// while the box is up, this watcher looks for the stop and then ends that
// child, so that SDL returns and the box's default answer is taken. (Only
// the child forked by this thread during the box is ended: the children
// present before it are left alone.)
class BoxCloser {
 public:
  BoxCloser() : thread_(static_cast<long>(syscall(SYS_gettid))), before_(ChildrenOf(thread_)) {
    watcher_ = std::thread([this] { Watch(); });
  }
  ~BoxCloser() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    watcher_.join();
  }
  BoxCloser(const BoxCloser&) = delete;
  BoxCloser& operator=(const BoxCloser&) = delete;
  bool closed() const { return closed_.load(); }

 private:
  void Watch() {
    constexpr auto kLook = std::chrono::milliseconds(20);
    std::unique_lock lock(mutex_);
    while (!done_) {
      if (StopSignalReceived()) {
        for (long pid : ChildrenOf(thread_)) {
          if (std::find(before_.begin(), before_.end(), pid) != before_.end()) continue;
          kill(static_cast<pid_t>(pid), SIGKILL);
          closed_.store(true);
        }
      }
      wake_.wait_for(lock, kLook);
    }
  }

  const long thread_;
  const std::vector<long> before_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::atomic<bool> closed_{false};
  std::thread watcher_;
};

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

  // Once the game has been told to stop, no box waits for a player any more.
  if (!VideoIsHeadless() && !StopSignalReceived()) {
    Uint32 flags = icon == BoxIcon::kError ? SDL_MESSAGEBOX_ERROR
                 : icon == BoxIcon::kWarning ? SDL_MESSAGEBOX_WARNING
                 : icon == BoxIcon::kInformation ? SDL_MESSAGEBOX_INFORMATION : 0;
    SDL_MessageBoxButtonData data[2];
    int count = 0;
    data[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "OK"};
    if (buttons == BoxButtons::kOkCancel) data[count++] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 2, "キャンセル"};
    SDL_MessageBoxData box{flags, MainSdlWindow(), caption.c_str(), text.c_str(), count, data, nullptr};
    int pressed = -1;
    BoxCloser closer;
    if (SDL_ShowMessageBox(&box, &pressed) == 0 && !closer.closed()) {
      if (pressed == 1) return BoxAnswer::kOk;
      return buttons == BoxButtons::kOk ? BoxAnswer::kOk : BoxAnswer::kCancel;
    }
    // No box could be shown (no display server after all), or a stop signal
    // closed it: fall through to standard error, so that the text is never
    // lost, and take the default answer.
  }
  std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
  if (buttons == BoxButtons::kOkCancel) std::fprintf(stderr, "[%s] -> %s\n", caption.c_str(), AnswerName(headlessAnswer));
  std::fflush(stderr);
  return headlessAnswer;
}

}  // namespace orvik
