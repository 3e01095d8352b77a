// Where the script, CG and wave data live: the install folder (the start
// folder, or the one the install key names) and, for games that read from
// their disc, the mount point of the disc with the right label.
#include <cstdint>
#include <cstdio>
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

// What the engine writes into a game folder: the saves and the logs. The
// player's folder keeps its own; everything else links to the game.
bool EngineWrites(const std::string& name) {
  const std::string n = SjisLower(name);
  return n == "save" || n == "errorlog.txt" || n == "threadall.txt" ||
         (n.rfind("threadno", 0) == 0 && n.size() > 12 && n.compare(n.size() - 4, 4, ".txt") == 0);
}

bool InsideFolder(const std::string& path, const std::string& folder) {
  return !folder.empty() && path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/';
}

// The player's folder's name: "demo" for the engine's demo, else the game
// folder's own name and a number made from its whole path.
std::string PlayerFolderName(const std::string& game) {
  const std::string demo = CanonicalPath(FindDemoGameFolder());
  if (!demo.empty() && demo == game) return "demo";
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (unsigned char c : game) hash = (hash ^ c) * 16777619u;
  const std::size_t slash = game.rfind('/');
  std::string base = slash == std::string::npos ? game : game.substr(slash + 1);
  if (base.empty()) base = "game";
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "-%08x", hash);
  return base + suffix;
}

// A folder and the folders above it, as far as they are missing.
bool MakeFolderPath(const std::string& path) {
  for (std::size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
    if (!MakeDirectory(path.substr(0, at))) return false;
  }
  return MakeDirectory(path);
}

}  // namespace

std::string PlayFolderFor(const std::string& gameFolder, std::string* why) {
  const std::string game = CanonicalPath(gameFolder);
  if (game.empty()) return gameFolder;
  // The demo (installed or assembled by the build) is never written into.
  bool installed = game == CanonicalPath(FindDemoGameFolder());
  for (const std::string& data : InstalledEngineFolders(EngineFolder::kData)) {
    installed = installed || InsideFolder(game, CanonicalPath(data));
  }
  if (!installed && FolderWritable(game)) return gameFolder;
  const std::string root = UserDataFolder();
  if (root.empty()) {
    if (why) *why = "there is no home folder for the saves";
    return gameFolder;
  }
  const std::string player = root + "/" + PlayerFolderName(game);
  return MirrorGameFolder(game, player, why) ? player : gameFolder;
}

bool MirrorGameFolder(const std::string& game, const std::string& player, std::string* why) {
  if (!MakeFolderPath(player)) {
    if (why) *why = "cannot make the folder " + player;
    return false;
  }
  // Links that lead nowhere any more (a file the game no longer has) go.
  for (const std::string& name : FolderEntries(player)) {
    const std::string path = player + "/" + name;
    if (!LinkTarget(path).empty() && CanonicalPath(path).empty()) RemoveFile(path);
  }
  for (const std::string& name : FolderEntries(game)) {
    if (EngineWrites(name)) continue;
    if (!PlaceLink(game + "/" + name, player + "/" + name)) {
      if (why) *why = "cannot link " + name + " into " + player;
      return false;
    }
  }
  return true;
}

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
