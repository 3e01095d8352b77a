// Every key the engine reads from ORVIK.INI, with its section, kind and
// default, in one table. Subsystems read their settings through these ids so
// that a key's spelling and default live in exactly one place.
//
//   int layers = ReadSetting(SettingId::MaxLayer);
//   std::string title = ReadSettingText(SettingId::WindowTitle);
//   std::int32_t put[10]; ReadSettingList(SettingId::SaveDataPut1, put);
#pragma once

#include <cstdint>
#include <string>

namespace orvik {

enum class SettingKind { kString, kInt, kIntList };

enum class SettingId : int {
  // [WindowState]
  WindowTitle, ScreenXsize, ScreenYsize, WindowXsize, WindowYsize, LastWindowXsize, LastWindowYsize,
  LargePlane, MaxPlane, MaxFlipPlane, MaxLayer, MaxChildLayer, MaxCharLayer, MesWaitCursor,
  EnableDebugMode1, EnableDebugMode2, WindowScale, ScaleFilter,
  // [SystemState]
  GameDataKey, CDLavel, WaveClassName, CGClassName, ScriptClassName, CD_WaveFolderName, CD_CGFolderName,
  HD_WaveFolderName, HD_CGFolderName, HD_ScriptFolderName, EnableRegister, ErrorLog, SoundOperationMode,
  SystemCursor0, SystemCursor1, SystemCursor2, SystemCursor3, SystemCursor4, SystemCursor5, SystemCursor6, SystemCursor7, SystemCursor8, SystemCursor9,
  NormalCursor0, NormalCursor1, NormalCursor2, NormalCursor3, NormalCursor4, NormalCursor5, NormalCursor6, NormalCursor7, NormalCursor8, NormalCursor9,
  AnimeCursor0, AnimeCursor1, AnimeCursor2, AnimeCursor3, AnimeCursor4, AnimeCursor5, AnimeCursor6, AnimeCursor7, AnimeCursor8, AnimeCursor9,
  CompanyHP, BrandHP, GamePad,
  // [CharState]
  MaxFont, CharWait0, CharWait1, CharWait2, CharWait3, CharWait4, CharWait5,
  // [GameState], in the order engine start-up reads them
  TopMostPlane1, TopMostPlane2, TopMostPlane3,
  MenuFunc, MenuFuncC, MenuSystem, MenuSystemC, MenuFade,
  HistoryScrollBarState,
  HistoryMesWnd1, HistoryMesWnd2, HistoryMesWnd3, HistoryMesWnd4,
  HistoryNameWnd1, HistoryNameWnd2, HistoryNameWnd3, HistoryNameWnd4,
  HistoryMesNameChar1, HistoryMesNameChar2, HistoryMesNameChar3, HistoryMesNameChar4,
  HistorySndBtn1, HistorySndBtn2, HistorySndBtn3, HistorySndBtn4,
  HistorySndBtnSrc, HistorySndBtnOverSrc, HistoryScrollTip, HistoryNameTip,
  SavePagePointX, SavePagePointY, SavePageGraTip, SaveDelTip, SaveChkTip,
  SaveDataPut1, SaveDataPut2, SaveDataPut3, SaveDataPut4, SaveDataPut5, SaveDataPut6, SaveDataPut7, SaveDataPut8,
  SaveThumbPut1, SaveThumbPut2, SaveThumbPut3, SaveThumbPut4, SaveThumbPut5, SaveThumbPut6, SaveThumbPut7, SaveThumbPut8,
  SaveNewDataMarkPut1, SaveNewDataMarkPut2, SaveNewDataMarkPut3, SaveNewDataMarkPut4, SaveNewDataMarkPut5, SaveNewDataMarkPut6, SaveNewDataMarkPut7, SaveNewDataMarkPut8,
  SaveNewDataTip, SaveCheckDataPut, SaveCheckThumbPut, SaveCheckSaveState, SaveCheckLoadState,
  SaveCheckDelState, QuickSaveTipPut, QuickLoadTipPut,
  kCount
};

inline constexpr int kSettingCount = static_cast<int>(SettingId::kCount);
inline constexpr int kCursorKeysPerKind = 10;
inline constexpr int kMaxIntListCapacity = 10;  // the longest list any key holds
// The value of a cursor key that selects the standard arrow (compared exactly).
inline constexpr char kArrowCursorValue[] = "NULL";

struct SettingKey {
  const char* section;
  const char* key;
  SettingKind kind;
  const char* textDefault;  // kString
  int intDefault;           // kInt
  int capacity;             // kIntList: elements the caller's array must hold
};

// The table entry of `id`.
const SettingKey& SettingInfo(SettingId id);
// What the key means, a line for the settings reference (host/setting_notes.cpp).
const char* SettingMeaning(SettingId id);

// Readers through the table. They take the kind of the key; asking for
// another kind is a programming error and gives the empty or zero value.
int ReadSetting(SettingId id);
std::string ReadSettingText(SettingId id);
// Fills out[0..capacity-1] of the key's capacity (unused elements are left as
// they are); returns the number of fields read, at most the capacity.
int ReadSettingList(SettingId id, std::int32_t* out);

// Cursor key n (0..9) of a kind: SystemCursor0 + n and so on.
inline SettingId CursorSetting(SettingId first, int n) { return static_cast<SettingId>(static_cast<int>(first) + n); }
// True when a cursor key's value selects the standard arrow: exactly "NULL".
bool IsArrowCursorValue(const std::string& value);

// Debug modes 1 (trace logs) and 2 (debug window): on only when their key
// holds the access code chosen at build time.
bool DebugMode1Enabled();
bool DebugMode2Enabled();

}  // namespace orvik
