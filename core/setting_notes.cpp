// What each ORVIK.INI key means, for the settings reference that
// `orvik-tool doc settings` prints (docs/settings.md). One row per key of
// the key table, in its order.
#include "core/setting_keys.h"

namespace orvik {
namespace {

// Pairs an id with its text. The look-up goes by position and never reads the id; the id is there
// so that the order of the rows can be checked at build time.
struct Note {
  // Equals the row's own index in kNotes: WindowTitle stands in row 0, ScreenXsize in row 1,
  // MaxLayer in row 10.
  SettingId id;
  // Points at constant text that lives as long as the program, either a literal in the row or one
  // of the shared texts below, so nobody frees it.
  const char* meaning;
};

// Shared by the ten SystemCursor rows. The n is printed as it stands, so a reader takes it from
// the digit that ends the key's name.
constexpr const char kSystemCursor[] = "cursor file of system cursor n; NULL (exactly) is the standard arrow";
// The word "exactly" matters in these cursor texts: the value is compared with kArrowCursorValue
// as it is written, so "null" does not select the arrow.
constexpr const char kNormalCursor[] = "cursor file of normal cursor n; NULL (exactly) is the standard arrow";
constexpr const char kAnimeCursor[] = "animated cursor file of cursor n; NULL (exactly) is the standard arrow";
// Serves six rows, CharWait0 to CharWait5, so n starts at 0 here, while the history and save texts
// below count from 1.
constexpr const char kCharWait[] = "character wait value n of the message speeds";
// Four numbers in the order of the caller's array: out[0] is x0 and out[3] is y1. They are two
// corners, unlike the TopMostPlane rows, which give a position and a size.
constexpr const char kHistoryMesWnd[] = "history screen: x0, y0, x1, y1 of the message text of entry n";
// A position with no size. The frame's rectangle in the parts picture is a separate key,
// HistoryNameTip.
constexpr const char kHistoryNameWnd[] = "history screen: x, y where the name frame of entry n is drawn";
// A rectangle instead of a point, because the name is centred in it and centring needs both edges.
constexpr const char kHistoryMesNameChar[] = "history screen: x0, y0, x1, y1 in which the name of entry n is centred";
// The place on the screen. Where the button's two pictures come from is told by HistorySndBtnSrc
// and HistorySndBtnOverSrc, which hold an x and a y each.
constexpr const char kHistorySndBtn[] = "history screen: x0, y0, x1, y1 of the voice button of entry n";
// Slots count from 1 to 8 within one page, so the same eight rectangles serve whichever page is
// showing.
constexpr const char kSaveDataPut[] = "save screen: x0, y0, x1, y1 of the caption of slot n of a page";
// As the copy is unscaled, a larger rectangle does not enlarge the picture; its size has to suit
// the thumbnail.
constexpr const char kSaveThumbPut[] = "save screen: x0, y0, x1, y1 of the thumbnail of slot n (copied unscaled)";
// Two numbers again; the rectangle of the mark's picture is the key SaveNewDataTip.
constexpr const char kSaveNewMark[] = "save screen: x, y of the \"new\" mark of slot n";

// A new key needs its row here at the same place as in the enum. The array takes its length from
// the rows, so a forgotten one makes the table shorter and the check below stops the build. Keys
// that come in numbered groups share a text but still have a row each, since the look-up counts
// rows.
constexpr Note kNotes[] = {
    {SettingId::WindowTitle, "the main window's title; also shown in the disc prompt"},
    {SettingId::ScreenXsize, "width of the game screen in pixels"},
    {SettingId::ScreenYsize, "height of the game screen in pixels"},
    {SettingId::WindowXsize, "width of the window's picture (the scenes are made for it)"},
    {SettingId::WindowYsize, "height of the window's picture"},
    {SettingId::LastWindowXsize, "width of the large planes"},
    {SettingId::LastWindowYsize, "height of the large planes"},
    {SettingId::LargePlane, "how many of the last planes are large planes (0: one)"},
    {SettingId::MaxPlane, "number of planes (3 to 100): commands use planes 0 to MaxPlane - 1"},
    {SettingId::MaxFlipPlane, "number of flip planes for movies, numbered after the planes"},
    {SettingId::MaxLayer, "number of layers, at most 100"},
    {SettingId::MaxChildLayer, "child layers per layer, at most 100"},
    {SettingId::MaxCharLayer, "number of character layers, at most 50"},
    {SettingId::MesWaitCursor,
     "the message-wait cursor: x, y, width, height on the screen, source x, source y in window plane 0, frames, "
     "milliseconds per frame, layout (0 stacked downward, else side by side)"},
    {SettingId::EnableDebugMode1, "the build's debug-1 access code switches the trace logs on"},
    {SettingId::EnableDebugMode2, "the build's debug-2 access code switches the debug window on"},
    {SettingId::WindowScale, "0: the window is the largest whole multiple of the game that fits; n: at most n times (1: the game's own size)"},
    {SettingId::ScaleFilter, "0: each game pixel becomes a block of screen pixels (sharp); 1: smooth scaling"},
    {SettingId::GameDataKey, "name of the installed game's key file (EnableRegister=1)"},
    {SettingId::CDLavel, "volume label of the data disc"},
    {SettingId::WaveClassName, "base name of the wave archive (.idx and .pak)"},
    {SettingId::CGClassName, "base name of the CG archive"},
    {SettingId::ScriptClassName, "base name of the script archive"},
    {SettingId::CD_WaveFolderName, "wave folder on the data disc"},
    {SettingId::CD_CGFolderName, "CG folder on the data disc"},
    {SettingId::HD_WaveFolderName, "folder of the wave archive in the game folder"},
    {SettingId::HD_CGFolderName, "folder of the CG archive in the game folder"},
    {SettingId::HD_ScriptFolderName, "folder of the script archive in the game folder (loose scripts are always in Script\\)"},
    {SettingId::EnableRegister, "1: find the install folder through the key file named by GameDataKey"},
    {SettingId::ErrorLog, "1: errors go to ErrorLog.txt (and standard error) instead of a message box"},
    {SettingId::SoundOperationMode, "sound output mode of the sound library"},
    {SettingId::SystemCursor0, kSystemCursor}, {SettingId::SystemCursor1, kSystemCursor},
    {SettingId::SystemCursor2, kSystemCursor}, {SettingId::SystemCursor3, kSystemCursor},
    {SettingId::SystemCursor4, kSystemCursor}, {SettingId::SystemCursor5, kSystemCursor},
    {SettingId::SystemCursor6, kSystemCursor}, {SettingId::SystemCursor7, kSystemCursor},
    {SettingId::SystemCursor8, kSystemCursor}, {SettingId::SystemCursor9, kSystemCursor},
    {SettingId::NormalCursor0, kNormalCursor}, {SettingId::NormalCursor1, kNormalCursor},
    {SettingId::NormalCursor2, kNormalCursor}, {SettingId::NormalCursor3, kNormalCursor},
    {SettingId::NormalCursor4, kNormalCursor}, {SettingId::NormalCursor5, kNormalCursor},
    {SettingId::NormalCursor6, kNormalCursor}, {SettingId::NormalCursor7, kNormalCursor},
    {SettingId::NormalCursor8, kNormalCursor}, {SettingId::NormalCursor9, kNormalCursor},
    {SettingId::AnimeCursor0, kAnimeCursor}, {SettingId::AnimeCursor1, kAnimeCursor},
    {SettingId::AnimeCursor2, kAnimeCursor}, {SettingId::AnimeCursor3, kAnimeCursor},
    {SettingId::AnimeCursor4, kAnimeCursor}, {SettingId::AnimeCursor5, kAnimeCursor},
    {SettingId::AnimeCursor6, kAnimeCursor}, {SettingId::AnimeCursor7, kAnimeCursor},
    {SettingId::AnimeCursor8, kAnimeCursor}, {SettingId::AnimeCursor9, kAnimeCursor},
    {SettingId::CompanyHP, "web page opened by a button of the configuration window"},
    {SettingId::BrandHP, "web page opened by a second button of the configuration window"},
    {SettingId::GamePad, "1: game controllers play the game (buttons as clicks and keys); 0: controllers are switched off"},
    {SettingId::MaxFont, "size of the font table: two sets of MaxFont / 2 fonts"},
    {SettingId::CharWait0, kCharWait}, {SettingId::CharWait1, kCharWait}, {SettingId::CharWait2, kCharWait},
    {SettingId::CharWait3, kCharWait}, {SettingId::CharWait4, kCharWait}, {SettingId::CharWait5, kCharWait},
    {SettingId::TopMostPlane1, "x, y, width, height of the first overlay plane of the system screens"},
    {SettingId::TopMostPlane2, "x, y, width, height of the second overlay plane (the selection screen refreshes it)"},
    {SettingId::TopMostPlane3, "x, y, width, height of the third overlay plane"},
    {SettingId::MenuFunc, "menu: the function page, destination x, y, width, height, source x, y in window plane 3"},
    {SettingId::MenuFuncC, "menu: the highlighted function page, as MenuFunc"},
    {SettingId::MenuSystem, "menu: the system page, as MenuFunc"},
    {SettingId::MenuSystemC, "menu: the highlighted system page, as MenuFunc"},
    {SettingId::MenuFade, "menu: x0, y0, x1, y1 over which it fades in"},
    {SettingId::HistoryScrollBarState, "history screen: x, bar top, unused, bar bottom of the scroll bar"},
    {SettingId::HistoryMesWnd1, kHistoryMesWnd}, {SettingId::HistoryMesWnd2, kHistoryMesWnd},
    {SettingId::HistoryMesWnd3, kHistoryMesWnd}, {SettingId::HistoryMesWnd4, kHistoryMesWnd},
    {SettingId::HistoryNameWnd1, kHistoryNameWnd}, {SettingId::HistoryNameWnd2, kHistoryNameWnd},
    {SettingId::HistoryNameWnd3, kHistoryNameWnd}, {SettingId::HistoryNameWnd4, kHistoryNameWnd},
    {SettingId::HistoryMesNameChar1, kHistoryMesNameChar}, {SettingId::HistoryMesNameChar2, kHistoryMesNameChar},
    {SettingId::HistoryMesNameChar3, kHistoryMesNameChar}, {SettingId::HistoryMesNameChar4, kHistoryMesNameChar},
    {SettingId::HistorySndBtn1, kHistorySndBtn}, {SettingId::HistorySndBtn2, kHistorySndBtn},
    {SettingId::HistorySndBtn3, kHistorySndBtn}, {SettingId::HistorySndBtn4, kHistorySndBtn},
    {SettingId::HistorySndBtnSrc, "history screen: x, y of the voice button in the parts picture"},
    {SettingId::HistorySndBtnOverSrc, "history screen: x, y of the highlighted voice button in the parts picture"},
    {SettingId::HistoryScrollTip, "history screen: x0, y0, x1, y1 of the scroll thumb in the parts picture"},
    {SettingId::HistoryNameTip, "history screen: x0, y0, x1, y1 of the name frame in the parts picture"},
    {SettingId::SavePagePointX, "save screen: x of the page marker of pages 0 to 9"},
    {SettingId::SavePagePointY, "save screen: y of the page marker of pages 0 to 9"},
    {SettingId::SavePageGraTip, "save screen: x0, y0, x1, y1 of the page marker"},
    {SettingId::SaveDelTip, "save screen: x0, y0, x1, y1 of the delete switch"},
    {SettingId::SaveChkTip, "save screen: x0, y0, x1, y1 of the confirmation switch"},
    {SettingId::SaveDataPut1, kSaveDataPut}, {SettingId::SaveDataPut2, kSaveDataPut},
    {SettingId::SaveDataPut3, kSaveDataPut}, {SettingId::SaveDataPut4, kSaveDataPut},
    {SettingId::SaveDataPut5, kSaveDataPut}, {SettingId::SaveDataPut6, kSaveDataPut},
    {SettingId::SaveDataPut7, kSaveDataPut}, {SettingId::SaveDataPut8, kSaveDataPut},
    {SettingId::SaveThumbPut1, kSaveThumbPut}, {SettingId::SaveThumbPut2, kSaveThumbPut},
    {SettingId::SaveThumbPut3, kSaveThumbPut}, {SettingId::SaveThumbPut4, kSaveThumbPut},
    {SettingId::SaveThumbPut5, kSaveThumbPut}, {SettingId::SaveThumbPut6, kSaveThumbPut},
    {SettingId::SaveThumbPut7, kSaveThumbPut}, {SettingId::SaveThumbPut8, kSaveThumbPut},
    {SettingId::SaveNewDataMarkPut1, kSaveNewMark}, {SettingId::SaveNewDataMarkPut2, kSaveNewMark},
    {SettingId::SaveNewDataMarkPut3, kSaveNewMark}, {SettingId::SaveNewDataMarkPut4, kSaveNewMark},
    {SettingId::SaveNewDataMarkPut5, kSaveNewMark}, {SettingId::SaveNewDataMarkPut6, kSaveNewMark},
    {SettingId::SaveNewDataMarkPut7, kSaveNewMark}, {SettingId::SaveNewDataMarkPut8, kSaveNewMark},
    {SettingId::SaveNewDataTip, "save screen: x0, y0, x1, y1 of the \"new\" mark in the parts picture"},
    {SettingId::SaveCheckDataPut, "save screen: x0, y0, x1, y1 of the confirmation's caption"},
    {SettingId::SaveCheckThumbPut, "save screen: x, y of the confirmation's thumbnail (128 x 96)"},
    {SettingId::SaveCheckSaveState, "save screen: the saving banner, destination x, y, width, height, source x, y"},
    {SettingId::SaveCheckLoadState, "save screen: the loading banner, as SaveCheckSaveState"},
    {SettingId::SaveCheckDelState, "save screen: the deleting banner, as SaveCheckSaveState"},
    {SettingId::QuickSaveTipPut, "x0, y0, x1, y1 in which the quick save notice is written"},
    {SettingId::QuickLoadTipPut, "x0, y0, x1, y1 in which the quick load notice is written"},
};

// Walks the table once and demands that row 0 holds id 0, row 1 holds id 1 and so on, then that
// the walk ended at the number of ids. Being constexpr, it can run inside the compiler.
constexpr bool NotesInIdOrder() {
  int n = 0;
  for (const Note& note : kNotes) {
    // Compares with the old n, then steps it. Swapped, repeated or skipped ids fail here: rows
    // with ids 0, 1, 3 stop at the third, because 3 is not 2.
    if (static_cast<int>(note.id) != n++) return false;
  }
  // By now n is the number of rows. This catches what the loop cannot: if just the last row,
  // QuickLoadTipPut, were missing, each remaining row would match but n would be one short.
  return n == kSettingCount;
}
// Makes a mismatch a build error, which is what allows SettingMeaning to use an id directly as an
// index.
static_assert(NotesInIdOrder(), "every SettingId has its note, in the order of the enum");

}  // namespace

// Takes constant time, with no search through the rows. The pointer stays valid for the whole run
// and is never null.
const char* SettingMeaning(SettingId id) {
  // A scoped enum does not turn into a number by itself. The signed type keeps a negative id
  // negative, so the range test can refuse it.
  const int i = static_cast<int>(id);
  // The range is tested before the table is touched. kCount equals kSettingCount, one past the
  // last row, so it gives the empty text, as do numbers cast from outside the enum.
  return i >= 0 && i < kSettingCount ? kNotes[i].meaning : "";
}

}  // namespace orvik
