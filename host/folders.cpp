// Where the script, CG and wave data live: the install folder (the start
// folder, or the one the install key names) and, for games that read from
// their disc, the mount point of the disc with the right label.
#include <cstdlib>

#include "host/engine.h"
#include "core/setting_keys.h"
#include "platform/dialogs.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/install_key.h"
#include "platform/media.h"

namespace orvik {
namespace {

// A root folder with exactly one "/" at its end; a Windows-style "\" at the
// end counts as the separator.
std::string WithSeparator(std::string folder) {
  if (!folder.empty() && folder.back() == '\\') folder.pop_back();
  if (folder.empty() || folder.back() != '/') folder.push_back('/');
  return folder;
}

// `root` (ending in "/") joined with the folder name of setting `key`,
// resolved without regard to case. A name that is absolute or climbs out of
// the root with ".." is refused with the engine's error.
bool JoinFolder(const std::string& root, const std::string& name, const char* key, std::string* out) {
  if (name.empty()) {
    *out = root;
    return true;
  }
  std::string resolved;
  PathStatus status = ResolveGamePath(root, name, &resolved);
  if (status == PathStatus::kEmpty) {  // "\" or "." alone: the root itself
    *out = root;
    return true;
  }
  if (status != PathStatus::kOk) {
    ReportErrorF("設定 %s の値「%s」はゲームフォルダの外を指すため使えません", key, name.c_str());
    return false;
  }
  *out = WithSeparator(resolved);
  return true;
}

}  // namespace

StartupSettings ReadStartupSettings() {
  StartupSettings s;
  s.windowTitle = ReadSettingText(SettingId::WindowTitle);
  s.gameDataKey = ReadSettingText(SettingId::GameDataKey);
  s.cdLabel = ReadSettingText(SettingId::CDLavel);
  s.waveClass = ReadSettingText(SettingId::WaveClassName);
  s.cgClass = ReadSettingText(SettingId::CGClassName);
  s.scriptClass = ReadSettingText(SettingId::ScriptClassName);
  s.cdWaveFolder = ReadSettingText(SettingId::CD_WaveFolderName);
  s.cdCgFolder = ReadSettingText(SettingId::CD_CGFolderName);
  s.hdWaveFolder = ReadSettingText(SettingId::HD_WaveFolderName);
  s.hdCgFolder = ReadSettingText(SettingId::HD_CGFolderName);
  s.hdScriptFolder = ReadSettingText(SettingId::HD_ScriptFolderName);
  s.enableRegister = ReadSetting(SettingId::EnableRegister);
  return s;
}

bool FindDataDisc(const std::string& labelSjis, const DiscSources& discs, std::string* mountPoint) {
  std::string want = SjisLower(labelSjis);
  for (const MountedDisc& disc : ListMountedDiscs(discs.mountTable, discs.labelFolder)) {
    // Labels are UTF-8 on Linux and Shift-JIS in the settings; compared in the latter.
    if (SjisLower(Utf8ToSjis(disc.label)) == want) {
      *mountPoint = disc.mountPoint;
      return true;
    }
  }
  return false;
}

StepOutcome ResolveDataFolders(const StartupSettings& s, const DiscSources& discs, DataFolders* out) {
  *out = DataFolders{};
  if (s.enableRegister == 0) {
    out->install = WithSeparator(CurrentDirectory());
    if (!JoinFolder(out->install, s.hdWaveFolder, "HD_WaveFolderName", &out->wave) ||
        !JoinFolder(out->install, s.hdCgFolder, "HD_CGFolderName", &out->cg) ||
        !JoinFolder(out->install, s.hdScriptFolder, "HD_ScriptFolderName", &out->script)) {
      return StepOutcome::Exit(0);
    }
    return StepOutcome::Next();
  }

  InstallKey key;
  if (!ReadInstallKey(s.gameDataKey, &key)) {
    ReportErrorF("ゲームがインストールされていません");
    return StepOutcome::Exit(1);
  }
  std::string install = WithSeparator(key.instFolder);
  if (install.front() != '/') install = WithSeparator(CurrentDirectory()) + install;
  int mode = std::atoi(key.instMode.c_str());

  std::string disc;
  if (mode != 2) {
    while (!FindDataDisc(s.cdLabel, discs, &disc)) {
      std::string text = Utf8ToSjis("%s DiscをＤＶＤドライブに入れてください");
      std::string prompt;
      size_t at = text.find("%s");
      prompt = text.substr(0, at) + s.windowTitle + text.substr(at + 2);
      // Headless, nobody can insert a disc: the prompt answers Cancel.
      if (ShowMessageBox(Utf8ToSjis("ＤＶＤ確認"), prompt, BoxButtons::kOkCancel, BoxIcon::kNone, BoxAnswer::kCancel) ==
          BoxAnswer::kCancel) {
        return StepOutcome::Exit(1);
      }
    }
    disc = WithSeparator(disc);
  }

  // From here on ORVIK.INI and the logs are those of the install folder.
  if (!DirectoryExists(install) || !SetCurrentDirectory(install)) {
    ReportErrorF("ゲームがインストールされていません");
    return StepOutcome::Exit(1);
  }
  out->install = install;
  bool ok = true;
  if (mode == 0) {
    ok = JoinFolder(disc, s.cdWaveFolder, "CD_WaveFolderName", &out->wave) &&
         JoinFolder(disc, s.cdCgFolder, "CD_CGFolderName", &out->cg);
  } else if (mode == 1) {
    ok = JoinFolder(disc, s.cdWaveFolder, "CD_WaveFolderName", &out->wave) &&
         JoinFolder(install, s.hdCgFolder, "HD_CGFolderName", &out->cg);
  } else {
    // Mode 2, and any other number, which names no folders of its own: all installed.
    ok = JoinFolder(install, s.hdWaveFolder, "HD_WaveFolderName", &out->wave) &&
         JoinFolder(install, s.hdCgFolder, "HD_CGFolderName", &out->cg);
  }
  ok = ok && JoinFolder(install, s.hdScriptFolder, "HD_ScriptFolderName", &out->script);
  return ok ? StepOutcome::Next() : StepOutcome::Exit(0);
}

}  // namespace orvik
