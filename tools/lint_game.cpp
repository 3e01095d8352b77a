// The game folder as the checker sees it: its settings, its three archives,
// its scripts (loose files first, then the script archive), and the search
// the engine makes for pictures, sounds and movies.
#include "tools/lint_game.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>

#include "core/core.h"
#include "core/setting_keys.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "tools/tool.h"

namespace orvik::tool {
namespace {

namespace fs = std::filesystem;

// Needs lo <= hi; otherwise the result can fall outside the range.
int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

std::string Sjis(const std::string& utf8) { return Utf8ToSjis(utf8); }
std::string Utf8(const std::string& sjis) { return SjisToUtf8(sjis); }
std::string QuotedName(const std::string& sjis) {
  std::string s(1, '"');
  s.append(Utf8(sjis));
  s.push_back('"');
  return s;
}

// The folder a setting names below the game folder, as start-up joins it.
std::string JoinSetting(const std::string& root, const std::string& nameSjis) {
  // A result that is not empty is meant to have file names appended directly, so `root` must
  // already end in a slash. An empty result means the setting was refused, which the caller
  // reports.
  if (nameSjis.empty()) return root;
  std::string resolved;
  const PathStatus status = ResolveGamePath(root, nameSjis, &resolved);
  if (status == PathStatus::kEmpty) return root;
  if (status != PathStatus::kOk) return {};
  return resolved.back() == '/' ? resolved : resolved + "/";
}

// Answers asset lookups from the folder on disk and the opened archives. Names arrive in Shift-JIS
// and are converted only for messages. It holds a reference to the GameFolder, which must outlive
// it, and reads the archive pointers at each call.
class FolderAssets : public GameAssets {
 public:
  explicit FolderAssets(GameFolder& game) : game_(game) {}

  std::string FindImage(const std::string& n) const override {
    std::string path;
    const std::string shown = QuotedName(n);
    // Checked first so that a refused name gets its own message instead of being listed as a
    // missing file.
    const PathStatus status = ResolveGamePath(game_.root, "CG\\" + n, &path);
    if (status != PathStatus::kOk) return "the picture name " + shown + " leaves the game folder; the engine refuses it";
    if (Exists("CG\\" + n + ".bmp") || Exists("CG\\" + n + ".gr")) return {};
    if (InArchive(game_.cg, n + ".bmp") || InArchive(game_.cg, n + ".gr")) return {};
    if (Exists(n + ".bmp")) return {};
    std::string m = "the picture " + shown + " is not in the game (looked for CG\\" + Utf8(n) + ".bmp, CG\\" + Utf8(n) +
                    ".gr, " + Utf8(n) + ".bmp and " + Utf8(n) + ".gr in " + game_.cgArchiveName + ", and " + Utf8(n) +
                    ".bmp)";
    // The size counts Shift-JIS bytes, so a double-byte character takes two; the 4 is for an
    // extension such as ".bmp". The hint appears only once every lookup has failed.
    if (n.size() + 4 > static_cast<std::size_t>(kPackMemberNameBytes)) {
      m += "; an archive member's name has at most 23 characters with its extension";
    }
    return m + CaseHint(game_.cg, n);
  }

  std::string FindSound(const std::string& n, bool stream) const override {
    const std::string shown = QuotedName(n);
    if (stream) {
      // Streamed sounds are looked for directly in the game folder, not under Wave, and never in
      // the archive. Other sounds may be loose or archived, as .wav or .ogg.
      const std::string path = GamePath(game_.root, n + ".wav");
      if (path.empty()) return "the sound name " + shown + " leaves the game folder; the engine refuses it";
      if (FileExists(path)) return {};
      return "the streamed sound " + shown + " needs the loose file " + Utf8(n) + ".wav in the game folder";
    }
    if (GamePath(game_.root, "Wave\\" + n).empty()) {
      return "the sound name " + shown + " leaves the game folder; the engine refuses it";
    }
    if (Exists("Wave\\" + n + ".wav") || InArchive(game_.wave, n + ".wav") || Exists("Wave\\" + n + ".ogg") ||
        InArchive(game_.wave, n + ".ogg"))
      return {};
    std::string m = "the sound " + shown + " is not in the game (looked for WAVE\\" + Utf8(n) + ".wav, " + Utf8(n) +
                    ".wav in " + game_.waveArchiveName + ", WAVE\\" + Utf8(n) + ".ogg and " + Utf8(n) + ".ogg in " +
                    game_.waveArchiveName + ")";
    if (n.size() + 4 > static_cast<std::size_t>(kPackMemberNameBytes)) {
      m += "; an archive member's name has at most 23 characters with its extension";
    }
    return m + CaseHint(game_.wave, n);
  }

  std::string FindMovie(const std::string& n) const override {
    const std::string shown = QuotedName(n);
    // No extension is added, so the name must carry its own. Only loose files count.
    const std::string path = GamePath(game_.root, "movie\\" + n);
    if (path.empty()) return "the movie name " + shown + " leaves the game folder; the engine refuses it";
    if (FileExists(path)) return {};
    return "the movie " + shown + " is not in the game's movie folder";
  }

  std::string LeavesFolder(const std::string& folder, const std::string& n) const override {
    std::string path, base;
    // Names that leave the game folder altogether give "" here, because the Find methods report
    // those as errors.
    if (ResolveGamePath(game_.root, folder + "\\" + n, &path) != PathStatus::kOk) return {};
    if (ResolveGamePath(game_.root, folder, &base) != PathStatus::kOk) return {};
    // Prefix test. With folder "CG", the name "..\Wave\a" resolves to a path under Wave and is
    // reported. The added slash keeps a sibling such as "CG2" from passing as "CG".
    if (path.rfind(base + "/", 0) == 0) return {};
    return "the name \"" + Utf8(n) + "\" leaves the " + folder + " folder";
  }

 private:
  bool Exists(const std::string& rel) const {
    std::string path;
    return ResolveGamePath(game_.root, rel, &path) == PathStatus::kOk && FileExists(path);
  }
  static bool InArchive(const PackArchive* pack, const std::string& member) {
    // A null or closed archive holds nothing. A member of size 0 still counts as present; only a
    // negative size means it is absent.
    return pack != nullptr && IsPackOpen(*pack) && PackMemberSize(*pack, member.c_str()) >= 0;
  }
  // Names compare without regard to case everywhere, so a miss is often a
  // near miss: a member that differs in its extension only.
  std::string CaseHint(const PackArchive* pack, const std::string& n) const {
    if (pack == nullptr || !IsPackOpen(*pack)) return {};
    // Shift-JIS trail bytes can have the values of ASCII letters, so lowering byte by byte would
    // damage double-byte characters; SjisLower is used on both sides.
    const std::string lower = SjisLower(n);
    for (const PackEntry& e : PackEntries(*pack)) {
      // strnlen bounds the read, since a name that fills the field may have no terminator.
      const std::string member = SjisLower(std::string(e.name, strnlen(e.name, kPackNameSize)));
      const std::size_t dot = member.rfind('.');
      // Compares up to the last dot: a miss on "Title" with a member "TITLE.PNG" gives the hint
      // "title.png". A dot is never a Shift-JIS trail byte, so rfind cannot split a character.
      if (dot != std::string::npos && member.substr(0, dot) == lower) {
        return "; the archive has " + Utf8(member) + ", which the engine does not look for";
      }
    }
    return {};
  }

  GameFolder& game_;
};

}  // namespace

GameFolder::GameFolder() = default;
GameFolder::~GameFolder() = default;

const GameAssets& GameFolder::Assets() {
  // Made on first use and then kept, so the returned reference is good for as long as this
  // GameFolder lives.
  if (!assets_) assets_ = std::make_unique<FolderAssets>(*this);
  return *assets_;
}

bool LoadGameFolder(const std::string& dir, const ArchiveKeys& keys, GameFolder* game, std::vector<Finding>* findings) {
  // Made absolute before the current directory changes, because a relative path would then point
  // elsewhere. `dir` stays as typed and is used for findings.
  game->root = fs::absolute(dir).lexically_normal().string();
  if (!game->root.empty() && game->root.back() == '/') game->root.pop_back();
  game->shown = dir;
  const std::string previous = CurrentDirectory();
  // Failing here needs no clean-up, as neither the directory nor the error sink has been changed
  // yet.
  if (!SetCurrentDirectory(game->root)) return false;
  std::vector<std::string> reports;
  SetErrorSink([&reports](std::string_view sjis) { reports.push_back(SjisToUtf8(sjis)); });
  // Every exit from here on must go through this: the sink refers to the local `reports`, and the
  // caller's relative paths depend on the old directory.
  auto finish = [&](bool ok) {
    SetErrorSink(PrintEngineReport);
    SetCurrentDirectory(previous);
    return ok;
  };
  auto gameError = [&](const std::string& file, const std::string& m) {
    findings->push_back(Finding{file, 0, 0, Severity::kError, m});
  };

  // The settings, read by the engine's own readers and clamped as it clamps them.
  if (!FileExists(game->root + "/ORVIK.INI")) {
    findings->push_back(Finding{dir, 0, 0, Severity::kWarning, "no ORVIK.INI: every setting takes its default"});
  }
  ShapeLimits& l = game->limits;
  l.maxPlane = Clamp(ReadSetting(SettingId::MaxPlane), 3, 100);
  // Uses the plane limit already clamped above, so the two together never pass 100. A MaxPlane of
  // 60 leaves at most 40 flip planes; a MaxPlane of 150 becomes 100 and leaves none.
  l.maxFlipPlane = Clamp(ReadSetting(SettingId::MaxFlipPlane), 0, 100 - l.maxPlane);
  l.maxLayer = Clamp(ReadSetting(SettingId::MaxLayer), 0, 100);
  l.maxChildLayer = Clamp(ReadSetting(SettingId::MaxChildLayer), 0, 100);
  l.maxCharLayer = Clamp(ReadSetting(SettingId::MaxCharLayer), 0, 50);
  // Taken as read, without a clamp.
  l.maxFont = ReadSetting(SettingId::MaxFont);

  // The three archives, where start-up opens them (the install folder is the
  // game folder; games installed through the registry keep the same layout).
  const std::string root = game->root + "/";
  struct Archive {
    SettingId folder, cls;
    std::unique_ptr<PackArchive>* pack;
    std::string* name;
    const char* what;
  } archives[] = {
      {SettingId::HD_ScriptFolderName, SettingId::ScriptClassName, &game->scriptPack, &game->scriptArchiveName,
       "script"},
      {SettingId::HD_CGFolderName, SettingId::CGClassName, &game->cgPack, &game->cgArchiveName, "CG"},
      {SettingId::HD_WaveFolderName, SettingId::WaveClassName, &game->wavePack, &game->waveArchiveName, "wave"},
  };
  // A failed archive does not stop the others. Its pointer stays null, which the asset lookups and
  // the script loop below accept, so one run can report several broken archives.
  for (Archive& a : archives) {
    const std::string folderSetting = ReadSettingText(a.folder);
    const std::string cls = ReadSettingText(a.cls);
    const std::string folder = JoinSetting(root, folderSetting);
    *a.name = Utf8(cls);
    const std::string relative = Utf8(folderSetting) + Utf8(cls);
    if (folder.empty()) {
      gameError(dir, std::string("the ") + a.what + " folder " + Utf8(folderSetting) + " leaves the game folder");
      continue;
    }
    std::string index = folder + Utf8(cls) + ".idx", data = folder + Utf8(cls) + ".pak";
    std::string resolved;
    // When the name does not resolve, the plain joined path stays and the existence test below
    // decides.
    if (ResolveGamePath(folder, cls + ".idx", &resolved) == PathStatus::kOk) index = resolved;
    if (ResolveGamePath(folder, cls + ".pak", &resolved) == PathStatus::kOk) data = resolved;
    if (!FileExists(index) || !FileExists(data)) {
      gameError(relative + ".idx", std::string("the ") + a.what + " archive " + relative +
                                       ".idx/.pak is missing: the engine does not start without it");
      continue;
    }
    // Cleared so that reports from an earlier archive are not charged to this one.
    reports.clear();
    *a.pack = std::make_unique<PackArchive>(OpenPackFile(index, data, keys));
    for (const std::string& r : reports) gameError(relative + ".idx", r);
    if (!IsPackOpen(**a.pack)) {
      gameError(relative + ".idx", std::string("the ") + a.what + " archive cannot be opened with this archive key");
      // Dropped so that a pointer that is not null means an open archive.
      a.pack->reset();
    }
  }
  // Borrowed pointers; the unique_ptrs in GameFolder keep ownership. They are set only now because
  // the loop above may still replace or reset the packs.
  game->cg = game->cgPack.get();
  game->wave = game->wavePack.get();

  // Scripts: the loose files of Script\ win over the archive's members.
  std::set<std::string> seen;
  auto addScript = [&](const std::string& name, const std::string& shown, const std::vector<std::uint8_t>& file) {
    // The name is claimed before the file is decoded, so a broken loose script still hides the
    // archive's member of that name, and the checker does not quietly examine another copy.
    // "Main.dat" and "MAIN.DAT" count as one name.
    if (!seen.insert(SjisLower(name)).second) return;
    LintScript s;
    s.name = name;
    s.shown = shown;
    // The body buffer is given the size of the whole file and is cut to the n bytes actually
    // decoded further down.
    std::vector<std::uint8_t> table(kScriptLabelTableSize), body(file.size());
    reports.clear();
    const int n = SplitScriptFile(file.data(), file.size(), table.data(), body.data(), body.size(), name.c_str(), keys);
    for (const std::string& r : reports) findings->push_back(Finding{shown, 0, 0, Severity::kError, r});
    if (n < 0) return;
    // Splitting can succeed with the wrong key, so the text itself is tested before the script is
    // accepted.
    if (!ScriptBodyLooksLikeText(body.data(), static_cast<std::size_t>(n))) {
      findings->push_back(Finding{shown, 0, 0, Severity::kError,
                                  "the script cannot be read with this asset key (its text comes out garbled)"});
      return;
    }
    s.body.assign(body.begin(), body.begin() + n);
    s.labels = ReadScriptLabels(table.data());
    game->scripts.push_back(std::move(s));
  };
  std::string looseFolder;
  if (ResolveGamePath(game->root, "Script", &looseFolder) == PathStatus::kOk && DirectoryExists(looseFolder)) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(looseFolder)) {
      if (entry.is_regular_file() && entry.path().extension() == ".dat") names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified; sorting makes runs repeatable. It also settles names that
    // differ only in case: "A.dat" sorts before "a.dat" and is the one kept.
    std::sort(names.begin(), names.end());
    const std::string relative = fs::path(dir).append(fs::path(looseFolder).filename().string()).string();
    for (const std::string& name : names) {
      std::vector<std::uint8_t> bytes;
      // Names from the disk are UTF-8, so they are converted to match the archive's Shift-JIS
      // names in `seen`.
      if (ReadWholeFile(looseFolder + "/" + name, &bytes)) addScript(Sjis(name), relative + "/" + name, bytes);
    }
  }
  // Must follow the loose files, since addScript keeps the first script of each name.
  if (game->scriptPack) {
    for (const PackEntry& e : PackEntries(*game->scriptPack)) {
      const std::string name(e.name, strnlen(e.name, kPackNameSize));
      std::vector<std::uint8_t> bytes(e.size);
      // A member is accepted only when the read returns its full listed size.
      if (ReadPackFile(*game->scriptPack, name.c_str(), bytes.data(), bytes.size(), nullptr) == static_cast<int>(e.size)) {
        addScript(name, Utf8(name), bytes);
      }
    }
  }
  return finish(true);
}

}  // namespace orvik::tool
