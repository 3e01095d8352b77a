/*
 * Maps each SettingId to its place in ORVIK.INI and to the value used when the file has none. A
 * caller passes an id to one of the three typed readers, which looks up the row through
 * SettingInfo, checks that the row's kind matches, and hands section, key and default or capacity
 * to the matching reader in core.h. The table is constant and is indexed by the id's number, so
 * its rows must stand in enum order; two compile-time checks stop the build when the order or a
 * list capacity is wrong.
 */
#include "core/setting_keys.h"

#include "core/core.h"
#include "orvik_build_settings.h"

namespace orvik {
namespace {

// One row of the table: the id it is meant for, beside the data a lookup hands out. Lookups go by
// position and never search for the id, so a row in the wrong place would give its key to another
// setting; TableIsInIdOrder rules that out.
struct Entry {
  // Read by the compile-time order check alone; SettingInfo returns the key part and leaves this
  // out.
  SettingId id;
  // In the order the rows fill it: section, key name, kind, text default, integer default, list
  // capacity. The kind decides which of the last three counts: string rows use the text, integer
  // rows the number, list rows the capacity. The text default is null in integer and list rows.
  SettingKey key;
};

// The key table. A default given here is the value the engine uses when
// ORVIK.INI, its section or the key is missing; an int list then reads as
// the one element 0.
constexpr Entry kTable[] = {
    {SettingId::WindowTitle, {"WindowState", "WindowTitle", SettingKind::kString, "O.R.V.I.K System", 0, 0}},
    {SettingId::ScreenXsize, {"WindowState", "ScreenXsize", SettingKind::kInt, nullptr, 640, 0}},
    {SettingId::ScreenYsize, {"WindowState", "ScreenYsize", SettingKind::kInt, nullptr, 480, 0}},
    {SettingId::WindowXsize, {"WindowState", "WindowXsize", SettingKind::kInt, nullptr, 640, 0}},
    {SettingId::WindowYsize, {"WindowState", "WindowYsize", SettingKind::kInt, nullptr, 480, 0}},
    {SettingId::LastWindowXsize, {"WindowState", "LastWindowXsize", SettingKind::kInt, nullptr, 1024, 0}},
    {SettingId::LastWindowYsize, {"WindowState", "LastWindowYsize", SettingKind::kInt, nullptr, 1024, 0}},
    {SettingId::LargePlane, {"WindowState", "LargePlane", SettingKind::kInt, nullptr, 0, 0}},
    {SettingId::MaxPlane, {"WindowState", "MaxPlane", SettingKind::kInt, nullptr, 40, 0}},
    {SettingId::MaxFlipPlane, {"WindowState", "MaxFlipPlane", SettingKind::kInt, nullptr, 2, 0}},
    {SettingId::MaxLayer, {"WindowState", "MaxLayer", SettingKind::kInt, nullptr, 20, 0}},
    {SettingId::MaxChildLayer, {"WindowState", "MaxChildLayer", SettingKind::kInt, nullptr, 5, 0}},
    {SettingId::MaxCharLayer, {"WindowState", "MaxCharLayer", SettingKind::kInt, nullptr, 20, 0}},
    {SettingId::MesWaitCursor, {"WindowState", "MesWaitCursor", SettingKind::kIntList, nullptr, 0, 9}},
    {SettingId::EnableDebugMode1, {"WindowState", "EnableDebugMode1", SettingKind::kInt, nullptr, 0, 0}},
    {SettingId::EnableDebugMode2, {"WindowState", "EnableDebugMode2", SettingKind::kInt, nullptr, 0, 0}},
    // 0: the largest whole multiple of the game's size that fits the desktop;
    // n: at most n times (1: the game's own size).
    {SettingId::WindowScale, {"WindowState", "WindowScale", SettingKind::kInt, nullptr, 0, 0}},
    // 0: nearest-neighbour scaling, 1: smooth (bilinear).
    {SettingId::ScaleFilter, {"WindowState", "ScaleFilter", SettingKind::kInt, nullptr, 0, 0}},
    {SettingId::GameDataKey, {"SystemState", "GameDataKey", SettingKind::kString, "SOFTWARE\\VELLMARK\\ORVIK", 0, 0}},
    {SettingId::CDLavel, {"SystemState", "CDLavel", SettingKind::kString, "ORVIK", 0, 0}},
    {SettingId::WaveClassName, {"SystemState", "WaveClassName", SettingKind::kString, "WAVEPACK", 0, 0}},
    {SettingId::CGClassName, {"SystemState", "CGClassName", SettingKind::kString, "CGPACK", 0, 0}},
    {SettingId::ScriptClassName, {"SystemState", "ScriptClassName", SettingKind::kString, "SCPACK", 0, 0}},
    {SettingId::CD_WaveFolderName, {"SystemState", "CD_WaveFolderName", SettingKind::kString, "ORVIK\\WAVE\\", 0, 0}},
    {SettingId::CD_CGFolderName, {"SystemState", "CD_CGFolderName", SettingKind::kString, "ORVIK\\CG\\", 0, 0}},
    {SettingId::HD_WaveFolderName, {"SystemState", "HD_WaveFolderName", SettingKind::kString, "WAVE\\", 0, 0}},
    {SettingId::HD_CGFolderName, {"SystemState", "HD_CGFolderName", SettingKind::kString, "CG\\", 0, 0}},
    {SettingId::HD_ScriptFolderName, {"SystemState", "HD_ScriptFolderName", SettingKind::kString, "Script\\", 0, 0}},
    {SettingId::EnableRegister, {"SystemState", "EnableRegister", SettingKind::kInt, nullptr, 0, 0}},
    {SettingId::ErrorLog, {"SystemState", "ErrorLog", SettingKind::kInt, nullptr, 0, 0}},
    {SettingId::SoundOperationMode, {"SystemState", "SoundOperationMode", SettingKind::kInt, nullptr, 2, 0}},
    {SettingId::SystemCursor0, {"SystemState", "SystemCursor0", SettingKind::kString, "NULL", 0, 0}},
    {SettingId::SystemCursor1, {"SystemState", "SystemCursor1", SettingKind::kString, "NULL", 0, 0}},
    {SettingId::SystemCursor2, {"SystemState", "SystemCursor2", SettingKind::kString, "NULL", 0, 0}},
    {SettingId::SystemCursor3, {"SystemState", "SystemCursor3", SettingKind::kString, "NULL", 0, 0}},
    {SettingId::SystemCursor4, {"SystemState", "SystemCursor4", SettingKind::kString, "NULL", 0, 0}},
    {SettingId::SystemCursor5, {"SystemState", "SystemCursor5", SettingKind::kString, "NULL", 0, 0}},
    {SettingId::SystemCursor6, {"SystemState", "SystemCursor6", SettingKind::kString, "NULL", 0, 0}},
    {SettingId::SystemCursor7, {"SystemState", "SystemCursor7", SettingKind::kString, "NULL", 0, 0}},
    {SettingId::SystemCursor8, {"SystemState", "SystemCursor8", SettingKind::kString, "NULL", 0, 0}},
    {SettingId::SystemCursor9, {"SystemState", "SystemCursor9", SettingKind::kString, "NULL", 0, 0}},
    {SettingId::NormalCursor0, {"SystemState", "NormalCursor0", SettingKind::kString, "NULL", 0, 0}},
    {SettingId::NormalCursor1, {"SystemState", "NormalCursor1", SettingKind::kString, "NULL", 0, 0}},
    {SettingId::NormalCursor2, {"SystemState", "NormalCursor2", SettingKind::kString, "NULL", 0, 0}},
    {SettingId::NormalCursor3, {"SystemState", "NormalCursor3", SettingKind::kString, "NULL", 0, 0}},
    {SettingId::NormalCursor4, {"SystemState", "NormalCursor4", SettingKind::kString, "NULL", 0, 0}},
    {SettingId::NormalCursor5, {"SystemState", "NormalCursor5", SettingKind::kString, "NULL", 0, 0}},
    {SettingId::NormalCursor6, {"SystemState", "NormalCursor6", SettingKind::kString, "NULL", 0, 0}},
    {SettingId::NormalCursor7, {"SystemState", "NormalCursor7", SettingKind::kString, "NULL", 0, 0}},
    {SettingId::NormalCursor8, {"SystemState", "NormalCursor8", SettingKind::kString, "NULL", 0, 0}},
    {SettingId::NormalCursor9, {"SystemState", "NormalCursor9", SettingKind::kString, "NULL", 0, 0}},
    {SettingId::AnimeCursor0, {"SystemState", "AnimeCursor0", SettingKind::kString, "NULL", 0, 0}},
    {SettingId::AnimeCursor1, {"SystemState", "AnimeCursor1", SettingKind::kString, "NULL", 0, 0}},
    {SettingId::AnimeCursor2, {"SystemState", "AnimeCursor2", SettingKind::kString, "NULL", 0, 0}},
    {SettingId::AnimeCursor3, {"SystemState", "AnimeCursor3", SettingKind::kString, "NULL", 0, 0}},
    {SettingId::AnimeCursor4, {"SystemState", "AnimeCursor4", SettingKind::kString, "NULL", 0, 0}},
    {SettingId::AnimeCursor5, {"SystemState", "AnimeCursor5", SettingKind::kString, "NULL", 0, 0}},
    {SettingId::AnimeCursor6, {"SystemState", "AnimeCursor6", SettingKind::kString, "NULL", 0, 0}},
    {SettingId::AnimeCursor7, {"SystemState", "AnimeCursor7", SettingKind::kString, "NULL", 0, 0}},
    {SettingId::AnimeCursor8, {"SystemState", "AnimeCursor8", SettingKind::kString, "NULL", 0, 0}},
    {SettingId::AnimeCursor9, {"SystemState", "AnimeCursor9", SettingKind::kString, "NULL", 0, 0}},
    {SettingId::CompanyHP, {"SystemState", "CompanyHP", SettingKind::kString, "https://example.com/", 0, 0}},
    {SettingId::BrandHP, {"SystemState", "BrandHP", SettingKind::kString, "https://example.com/", 0, 0}},
    // 1: game controllers play the game; 0: they are ignored.
    {SettingId::GamePad, {"SystemState", "GamePad", SettingKind::kInt, nullptr, 1, 0}},
    {SettingId::MaxFont, {"CharState", "MaxFont", SettingKind::kInt, nullptr, 20, 0}},
    {SettingId::CharWait0, {"CharState", "CHARWAIT-0", SettingKind::kInt, nullptr, 7, 0}},
    {SettingId::CharWait1, {"CharState", "CHARWAIT-1", SettingKind::kInt, nullptr, 7, 0}},
    {SettingId::CharWait2, {"CharState", "CHARWAIT-2", SettingKind::kInt, nullptr, 3, 0}},
    {SettingId::CharWait3, {"CharState", "CHARWAIT-3", SettingKind::kInt, nullptr, 5, 0}},
    {SettingId::CharWait4, {"CharState", "CHARWAIT-4", SettingKind::kInt, nullptr, 3, 0}},
    {SettingId::CharWait5, {"CharState", "CHARWAIT-5", SettingKind::kInt, nullptr, 3, 0}},
    {SettingId::TopMostPlane1, {"GameState", "TopMostPlane1", SettingKind::kIntList, nullptr, 0, 10}},
    {SettingId::TopMostPlane2, {"GameState", "TopMostPlane2", SettingKind::kIntList, nullptr, 0, 10}},
    {SettingId::TopMostPlane3, {"GameState", "TopMostPlane3", SettingKind::kIntList, nullptr, 0, 10}},
    {SettingId::MenuFunc, {"GameState", "MenuFunc", SettingKind::kIntList, nullptr, 0, 10}},
    {SettingId::MenuFuncC, {"GameState", "MenuFuncC", SettingKind::kIntList, nullptr, 0, 10}},
    {SettingId::MenuSystem, {"GameState", "MenuSystem", SettingKind::kIntList, nullptr, 0, 10}},
    {SettingId::MenuSystemC, {"GameState", "MenuSystemC", SettingKind::kIntList, nullptr, 0, 10}},
    {SettingId::MenuFade, {"GameState", "MenuFade", SettingKind::kIntList, nullptr, 0, 10}},
    {SettingId::HistoryScrollBarState, {"GameState", "HistoryScrollBarState", SettingKind::kIntList, nullptr, 0, 10}},
    {SettingId::HistoryMesWnd1, {"GameState", "HistoryMesWnd1", SettingKind::kIntList, nullptr, 0, 10}},
    {SettingId::HistoryMesWnd2, {"GameState", "HistoryMesWnd2", SettingKind::kIntList, nullptr, 0, 10}},
    {SettingId::HistoryMesWnd3, {"GameState", "HistoryMesWnd3", SettingKind::kIntList, nullptr, 0, 10}},
    {SettingId::HistoryMesWnd4, {"GameState", "HistoryMesWnd4", SettingKind::kIntList, nullptr, 0, 10}},
    {SettingId::HistoryNameWnd1, {"GameState", "HistoryNameWnd1", SettingKind::kIntList, nullptr, 0, 10}},
    {SettingId::HistoryNameWnd2, {"GameState", "HistoryNameWnd2", SettingKind::kIntList, nullptr, 0, 10}},
    {SettingId::HistoryNameWnd3, {"GameState", "HistoryNameWnd3", SettingKind::kIntList, nullptr, 0, 10}},
    {SettingId::HistoryNameWnd4, {"GameState", "HistoryNameWnd4", SettingKind::kIntList, nullptr, 0, 10}},
    {SettingId::HistoryMesNameChar1, {"GameState", "HistoryMesNameChar1", SettingKind::kIntList, nullptr, 0, 10}},
    {SettingId::HistoryMesNameChar2, {"GameState", "HistoryMesNameChar2", SettingKind::kIntList, nullptr, 0, 10}},
    {SettingId::HistoryMesNameChar3, {"GameState", "HistoryMesNameChar3", SettingKind::kIntList, nullptr, 0, 10}},
    {SettingId::HistoryMesNameChar4, {"GameState", "HistoryMesNameChar4", SettingKind::kIntList, nullptr, 0, 10}},
    {SettingId::HistorySndBtn1, {"GameState", "HistorySndBtn1", SettingKind::kIntList, nullptr, 0, 10}},
    {SettingId::HistorySndBtn2, {"GameState", "HistorySndBtn2", SettingKind::kIntList, nullptr, 0, 10}},
    {SettingId::HistorySndBtn3, {"GameState", "HistorySndBtn3", SettingKind::kIntList, nullptr, 0, 10}},
    {SettingId::HistorySndBtn4, {"GameState", "HistorySndBtn4", SettingKind::kIntList, nullptr, 0, 10}},
    {SettingId::HistorySndBtnSrc, {"GameState", "HistorySndBtnSrc", SettingKind::kIntList, nullptr, 0, 10}},
    {SettingId::HistorySndBtnOverSrc, {"GameState", "HistorySndBtnOverSrc", SettingKind::kIntList, nullptr, 0, 10}},
    {SettingId::HistoryScrollTip, {"GameState", "HistoryScrollTip", SettingKind::kIntList, nullptr, 0, 10}},
    {SettingId::HistoryNameTip, {"GameState", "HistoryNameTip", SettingKind::kIntList, nullptr, 0, 10}},
    {SettingId::SavePagePointX, {"GameState", "SavePagePointX", SettingKind::kIntList, nullptr, 0, 10}},
    {SettingId::SavePagePointY, {"GameState", "SavePagePointY", SettingKind::kIntList, nullptr, 0, 10}},
    {SettingId::SavePageGraTip, {"GameState", "SavePageGraTip", SettingKind::kIntList, nullptr, 0, 10}},
    {SettingId::SaveDelTip, {"GameState", "SaveDelTip", SettingKind::kIntList, nullptr, 0, 10}},
    {SettingId::SaveChkTip, {"GameState", "SaveChkTip", SettingKind::kIntList, nullptr, 0, 10}},
    {SettingId::SaveDataPut1, {"GameState", "SaveDataPut1", SettingKind::kIntList, nullptr, 0, 10}},
    {SettingId::SaveDataPut2, {"GameState", "SaveDataPut2", SettingKind::kIntList, nullptr, 0, 10}},
    {SettingId::SaveDataPut3, {"GameState", "SaveDataPut3", SettingKind::kIntList, nullptr, 0, 10}},
    {SettingId::SaveDataPut4, {"GameState", "SaveDataPut4", SettingKind::kIntList, nullptr, 0, 10}},
    {SettingId::SaveDataPut5, {"GameState", "SaveDataPut5", SettingKind::kIntList, nullptr, 0, 10}},
    {SettingId::SaveDataPut6, {"GameState", "SaveDataPut6", SettingKind::kIntList, nullptr, 0, 10}},
    {SettingId::SaveDataPut7, {"GameState", "SaveDataPut7", SettingKind::kIntList, nullptr, 0, 10}},
    {SettingId::SaveDataPut8, {"GameState", "SaveDataPut8", SettingKind::kIntList, nullptr, 0, 10}},
    {SettingId::SaveThumbPut1, {"GameState", "SaveThumbPut1", SettingKind::kIntList, nullptr, 0, 10}},
    {SettingId::SaveThumbPut2, {"GameState", "SaveThumbPut2", SettingKind::kIntList, nullptr, 0, 10}},
    {SettingId::SaveThumbPut3, {"GameState", "SaveThumbPut3", SettingKind::kIntList, nullptr, 0, 10}},
    {SettingId::SaveThumbPut4, {"GameState", "SaveThumbPut4", SettingKind::kIntList, nullptr, 0, 10}},
    {SettingId::SaveThumbPut5, {"GameState", "SaveThumbPut5", SettingKind::kIntList, nullptr, 0, 10}},
    {SettingId::SaveThumbPut6, {"GameState", "SaveThumbPut6", SettingKind::kIntList, nullptr, 0, 10}},
    {SettingId::SaveThumbPut7, {"GameState", "SaveThumbPut7", SettingKind::kIntList, nullptr, 0, 10}},
    {SettingId::SaveThumbPut8, {"GameState", "SaveThumbPut8", SettingKind::kIntList, nullptr, 0, 10}},
    {SettingId::SaveNewDataMarkPut1, {"GameState", "SaveNewDataMarkPut1", SettingKind::kIntList, nullptr, 0, 10}},
    {SettingId::SaveNewDataMarkPut2, {"GameState", "SaveNewDataMarkPut2", SettingKind::kIntList, nullptr, 0, 10}},
    {SettingId::SaveNewDataMarkPut3, {"GameState", "SaveNewDataMarkPut3", SettingKind::kIntList, nullptr, 0, 10}},
    {SettingId::SaveNewDataMarkPut4, {"GameState", "SaveNewDataMarkPut4", SettingKind::kIntList, nullptr, 0, 10}},
    {SettingId::SaveNewDataMarkPut5, {"GameState", "SaveNewDataMarkPut5", SettingKind::kIntList, nullptr, 0, 10}},
    {SettingId::SaveNewDataMarkPut6, {"GameState", "SaveNewDataMarkPut6", SettingKind::kIntList, nullptr, 0, 10}},
    {SettingId::SaveNewDataMarkPut7, {"GameState", "SaveNewDataMarkPut7", SettingKind::kIntList, nullptr, 0, 10}},
    {SettingId::SaveNewDataMarkPut8, {"GameState", "SaveNewDataMarkPut8", SettingKind::kIntList, nullptr, 0, 10}},
    {SettingId::SaveNewDataTip, {"GameState", "SaveNewDataTip", SettingKind::kIntList, nullptr, 0, 10}},
    {SettingId::SaveCheckDataPut, {"GameState", "SaveCheckDataPut", SettingKind::kIntList, nullptr, 0, 10}},
    {SettingId::SaveCheckThumbPut, {"GameState", "SaveCheckThumbPut", SettingKind::kIntList, nullptr, 0, 10}},
    {SettingId::SaveCheckSaveState, {"GameState", "SaveCheckSaveState", SettingKind::kIntList, nullptr, 0, 10}},
    {SettingId::SaveCheckLoadState, {"GameState", "SaveCheckLoadState", SettingKind::kIntList, nullptr, 0, 10}},
    {SettingId::SaveCheckDelState, {"GameState", "SaveCheckDelState", SettingKind::kIntList, nullptr, 0, 10}},
    {SettingId::QuickSaveTipPut, {"GameState", "QuickSaveTipPut", SettingKind::kIntList, nullptr, 0, 4}},
    {SettingId::QuickLoadTipPut, {"GameState", "QuickLoadTipPut", SettingKind::kIntList, nullptr, 0, 10}},
};

// Walks the rows with a counter and demands that each id equals its own position, which is what
// lets SettingInfo index the table directly. A missing, doubled or swapped row breaks the match at
// the first row that is out of step.
constexpr bool TableIsInIdOrder() {
  int n = 0;
  for (const Entry& e : kTable) {
    // The counter moves on after the comparison, so the first row is held against 0. For example,
    // MaxPlane is row 8 and MaxFlipPlane row 9; with the MaxPlane row deleted, MaxFlipPlane would
    // be met while n is 8, and 9 != 8 ends the check with false.
    if (static_cast<int>(e.id) != n++) return false;
  }
  // The loop alone would accept a table that stops early, since the rows it does have are all in
  // step. Comparing the final count with kSettingCount catches rows missing at the end, and so
  // guarantees that every index SettingInfo lets through has a row.
  return n == kSettingCount;
}
// To add a setting, put its id in the enum and its row at the same position here; doing one
// without the other fails the build at this line instead of misreading settings at run time.
static_assert(TableIsInIdOrder(), "every SettingId has its row, in the order of the enum");

// Checks the list rows' capacities against the limit shared with callers: a buffer of
// kMaxIntListCapacity elements is then large enough for whichever list setting is read into it.
constexpr bool CapacitiesFit() {
  for (const Entry& e : kTable) {
    // String and integer rows carry capacity 0 and are passed over by the kind test. A list needs
    // room for at least one element, because a missing or empty value still writes a single 0. The
    // capacities in use are 4, 9 and 10, so the limit cannot be set below 10 without failing here.
    if (e.key.kind == SettingKind::kIntList && (e.key.capacity < 1 || e.key.capacity > kMaxIntListCapacity)) return false;
  }
  return true;
}
// A new list row with a larger capacity stops the build here until kMaxIntListCapacity is raised
// with it, and with that the buffers sized by it.
static_assert(CapacitiesFit());

}  // namespace

// Finds a setting's row in one step, by using the id's number as the index. The reference points
// into the constant table, which lasts as long as the program, so callers may keep it and need no
// lock to read it.
const SettingKey& SettingInfo(SettingId id) {
  int i = static_cast<int>(id);
  // An id outside the enum, such as a number cast to SettingId, falls back to row 0, WindowTitle,
  // so the index stays inside the table. As that row is a string, the integer and list readers
  // then return 0, while the text reader gives the window title.
  if (i < 0 || i >= kSettingCount) i = 0;
  return kTable[i].key;
}

// Reads an integer setting, with the table's default when the file, section or key is missing:
// ScreenXsize gives 640 and GamePad gives 1.
int ReadSetting(SettingId id) {
  const SettingKey& k = SettingInfo(id);
  // A string or list id gives 0 without the file being read. The caller cannot tell this from a
  // setting whose value is 0, so the id has to be of the integer kind for the result to mean
  // anything.
  if (k.kind != SettingKind::kInt) return 0;
  return ReadSettingInt(k.section, k.key, k.intDefault);
}

// Reads a string setting, or its default text from the table: HD_CGFolderName gives "CG\" when the
// key is missing. The text is Shift-JIS, like everything the settings readers return.
std::string ReadSettingText(SettingId id) {
  const SettingKey& k = SettingInfo(id);
  // Must come before the read: the other kinds have a null text default, which would otherwise be
  // passed on as the fallback. They give an empty string instead.
  if (k.kind != SettingKind::kString) return {};
  return ReadSettingString(k.section, k.key, k.textDefault);
}

// Reads a comma-separated list into the caller's array. No array size is passed in, so `out` must
// have room for the row's capacity, 4 for QuickSaveTipPut and 10 for MenuFunc; kMaxIntListCapacity
// elements are enough for any list id.
int ReadSettingList(SettingId id, std::int32_t* out) {
  const SettingKey& k = SettingInfo(id);
  // For an id of another kind nothing is written, so `out` keeps what it held before; the 0
  // returned is the sign of it.
  if (k.kind != SettingKind::kIntList) return 0;
  // The capacity limits what is written, while the result counts the fields, as core.h describes.
  // Elements past the last field written are not filled in, so a caller that wants defaults there
  // sets them before the call.
  return ReadSettingIntList(k.section, k.key, out, k.capacity);
}

// The comparison is exact, byte for byte: a value that differs in letter case or has an extra
// space does not match.
bool IsArrowCursorValue(const std::string& value) { return value == kArrowCursorValue; }

// The setting must equal the code built into the program; some other nonzero number leaves the
// mode off. A missing key reads as 0, the table's default.
bool DebugMode1Enabled() { return ReadSetting(SettingId::EnableDebugMode1) == build::kDebug1Code; }
// Has its own key and its own code, so either mode can be on without the other.
bool DebugMode2Enabled() { return ReadSetting(SettingId::EnableDebugMode2) == build::kDebug2Code; }

}  // namespace orvik
