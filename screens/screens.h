// The system screens: the button bar of the message window, the in-game menu,
// the save, load and confirmation screens, the message history, the
// selection screen of the story's choices, quick save and quick load, the
// return to the previous choice and to the title.
//
// Screens are fixed routines, not scripts. They run on the script thread
// that opened them (normally thread 0) while its interpreter waits, draw
// into work planes of their own and the screen plane, and present the screen
// themselves while :AutoIntLayer keeps the system thread from composing over
// them. Every picture comes from an image file named here or from a window
// plane the scenario prepared; every control is found through a code mask
// (the mask of a picture whose bytes are the control codes).
//
// A screen returns the id of the screen to go to next; the dispatcher
// (OpenSystemScreen) turns that into what the interrupted script does: go on
// (1), resume at the restored positions because the game was replaced (128),
// or leave (0). A missing picture is reported and the screen still runs (or
// returns to the game), so the player never faces a screen that ignores
// every click; the engine's stop request ends every screen at once.
//
// Who calls what: start-up calls StartScreens after the text system (it
// installs the click wait's hooks and the button bar's drawing); the script
// commands open screens through OpenSystemScreen, ShowChoiceScreen,
// PollSystemButtons and ReturnToTitle; automated play reads ActiveScreen().
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "graphics/graphics.h"
#include "state/state.h"
#include "text/text.h"

namespace orvik {

// ---- Ids of the dispatcher ------------------------------------------------------

enum ScreenId : int {
  kScreenGame = 0,          // back to the game (the effect channels start again)
  kScreenLeave = 1,
  kScreenOptionAlias = 2,   // as 11
  kScreenSave = 3,
  kScreenLoad = 4,
  kScreenConfig = 5,
  kScreenMdr = 6,
  kScreenHistory = 7,
  kScreenQuickSave = 8,
  kScreenQuickLoad = 9,
  kScreenMdr2 = 10,
  kScreenOption = 11,
  kScreenNone = 12,
  kScreenPreviousChoice = 13,
  kScreenCardSelect = 14,
  kScreenSceneSequence = 15,
  kScreenStyleSelect = 16,
  kScreenNickname = 17,
  kScreenGraph = 18,
  kScreenReplaced = 254,    // no screen: the game was replaced
  kScreenLeave2 = 255,
};

// What OpenSystemScreen returns.
inline constexpr int kScreenResultLeft = 0;
inline constexpr int kScreenResultBack = 1;
inline constexpr int kScreenResultReplaced = 128;

// The codes of the system buttons, of the menu (plus 5) and of the function
// keys are the text subsystem's SystemButtonCode: the click wait acts on
// some of them.
// The code a function key F1..F12 stands for (0 for none).
int FunctionKeyCode(int fkey);

// ---- Start-up -------------------------------------------------------------------

// Start-up, after the text system: reads the screen layout of section
// GameState, installs the click wait's system buttons, history and menu
// (SetMessageInput) and the drawing of the overlay planes and the button bar
// in the composition. Returns 1.
int StartScreens();
// Shutdown: takes the drawing out of the composition.
void StopScreens();

// What the screens need from subsystems above or beside them, all optional;
// a field left null does nothing (movies) or returns at once (windows).
struct ScreenHooks {
  std::function<void()> suspendMovies;  // before a screen opens; sets :SystemMenuFlg
  std::function<void()> resumeMovies;   // when the game comes back
  std::function<void()> stopMovies;     // the game is reset or a replay ends
  // The configuration window (id 5): opens it and returns once it is closed.
  // `sleep` waits that many milliseconds for the screens' script thread and
  // answers false when that thread must stop.
  std::function<void(const std::function<bool(int ms)>& sleep)> configWindow;
  // A title extra screen (ids 6, 10, 11, 14 to 18): its result, 0 to leave.
  std::function<int(int id)> titleExtraScreen;
};
void SetScreenHooks(const ScreenHooks& hooks);

// The script thread the screens run for: its stop request ends them. Set by
// the commands that open screens; the click wait's screens run for thread 0.
void SetScreenThread(int thread);

// ---- The framework -------------------------------------------------------------------

// Runs screens from `firstId` until one returns to the game. `fadeOnReturn`
// cross-fades back to the game over 500 ms; `inGame` picks the in-game load
// screen (else the title's). `nested` is true when called from a screen that
// already prepared the entry (the menu): :AutoIntLayer and the entry picture
// are then its. Returns 1 (back), 128 (the game was replaced) or 0 (left).
// An id outside the table returns to the game.
int OpenSystemScreen(int firstId, bool fadeOnReturn, bool inGame, bool nested = false);

// The message window's button bar, polled while the engine waits for the
// player. `normal` and `highlight` are the bar's pictures (null: window
// planes 2 and 1; the mask of `normal` holds the codes). Returns
// kButtonNothing, kButtonOutside (the click is consumed),
// kButtonStateReplaced, or the code handled. Function keys count only when `functionKeys` is set.
int PollSystemButtons(bool functionKeys, const Plane* normal = nullptr, const Plane* highlight = nullptr);
// The code under the pointer and the one highlighted (for tests).
int HighlightedButton();

// The in-game menu, page 0 (function) or 1 (system). Returns a menu code (a
// code ending in 5, or 0), -2 for a right click, 255 when stopping.
int ShowMenuScreen(int page);

// Hides the message windows until the next click. 1, or 0 when stopping.
int HideWindowsUntilClick();

// Dialog 132, caption "確認", OK and "ｷｬﾝｾﾙ", run by the main window; true
// unless cancelled (or no one could answer: then false).
bool Confirm(const char* utf8Message);

// Dialog 138 (the QUIT menu of the save and load screens).
enum class QuitChoice { kBackToMenu, kTitle, kQuitGame };
QuitChoice AskQuitMenu();

// Asks whether to return to the title (or end a replayed scene) and does it:
// the game state is reset and "00Init.dat" runs from "INIT" on thread 0.
// 1 when done, 0 when the player cancelled.
int ReturnToTitle();
// Ends a scene replayed from a gallery: kind 2 "00TitleSC3.dat", 1
// "TitleSC2.dat", 0 "00TitleSC.dat", each from "SceneStart".
void EndReplay(int kind);
// Back to the beginning of a game: threads 4..1 end, the local registers,
// layers, sounds, movies, history and messages are cleared.
void ResetGameState();
// The layer stack with the message window and its layers hidden, into
// `target` (the background of the save, load and history screens).
void DrawGameWithoutWindows(Plane target);

// ---- The screens ------------------------------------------------------------------------

// Each returns the id of the screen to go to next (ScreenId).
int ShowSaveScreen(const Plane& entryImage);
int ShowLoadScreen(bool inGame);
// mode 1 save, 2 load, 3 delete: 1 yes, 0 no.
int ShowConfirmScreen(int mode, int slot, const StateImage& image);
// 1 when the player closed it (or it did not open), 0 when stopping.
int ShowHistory();

// The selection screen: the chosen slot 0..9, 254 when a system screen
// replaced the game or the buttons asked to leave, 255 when stopping.
int ShowChoiceScreen(const char* messageText, int noFadeIn, int noFadeOut, int preselected);
// The step count of the choice fade-in, 700 / (fadeTime + trial) (0 when a
// frame takes longer than that: no steps), and the opacity of step i
// (1 .. steps - 1): 256 i / steps - 1.
int ChoiceFadeSteps(int fadeTimeMs, int trialMs);
int ChoiceFadeOpacity(int step, int steps);

// ---- What automated play sees ----------------------------------------------------------

enum class ScreenKind {
  kNone, kMenu, kSave, kLoad, kConfirm, kHistory, kChoice,
  // The title's own screens (screens/title_screens.h).
  kCgGallery, kCgViewer, kSceneGallery, kMusicRoom, kTitleExtra,
};
// Every kind, in order, for lists of names.
inline constexpr ScreenKind kScreenKinds[] = {
    ScreenKind::kNone,      ScreenKind::kMenu,     ScreenKind::kSave,         ScreenKind::kLoad,
    ScreenKind::kConfirm,   ScreenKind::kHistory,  ScreenKind::kChoice,       ScreenKind::kCgGallery,
    ScreenKind::kCgViewer,  ScreenKind::kSceneGallery, ScreenKind::kMusicRoom, ScreenKind::kTitleExtra,
};
// The screen that is up now, and its name ("none", "menu", "save", ...).
ScreenKind ActiveScreen();
const char* ScreenKindName(ScreenKind kind);
// How quickly screens answer: called once per opening of a screen with its
// name and the milliseconds from the player's last press to the moment its
// first picture went to the presenter (the choices: to the first step of
// their fade, which the system thread shows with its next frame). For the
// --timing report; null removes it.
using ScreenTimingProbe = std::function<void(const char* screen, std::uint32_t ms)>;
void SetScreenTimingProbe(ScreenTimingProbe probe);

// Grows on every pass of a screen loop that waits for the player.
std::uint64_t ScreenWaitPolls();
// The last time (tick) such a pass ran.
std::uint32_t LastScreenWaitTick();

}  // namespace orvik
