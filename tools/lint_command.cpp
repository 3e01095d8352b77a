// orvik-tool lint: checks a game folder, scenario sources, or both (sources
// then stand for the game's scripts of the same name).
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "core/core.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "tools/lint.h"
#include "tools/lint_game.h"
#include "tools/tool.h"

namespace orvik::tool {
namespace {

namespace fs = std::filesystem;

// The script a source stands for: "scenario/IniScriptPri.txt" is "IniScriptPri.dat".
std::string ScriptNameOf(const std::string& path) {
  fs::path p(path);
  const std::string ext = p.extension().string();
  // Script names are compared in Shift-JIS later on, so both branches convert. A .dat keeps its
  // whole file name; any other extension is swapped, so "a/Loop.txt" becomes "Loop.dat".
  if (ext == ".dat") return Utf8ToSjis(p.filename().string());
  return Utf8ToSjis(p.stem().string() + ".dat");
}

}  // namespace

// Returns 2 when the run cannot be carried out (bad options, an unreadable argument, a second game
// folder), 1 when at least one finding is an error, and 0 otherwise. Warnings alone leave it at 0.
int Lint(const Invocation& inv) {
  ArchiveKeys keys;
  bool utf8 = true;
  if (!ResolveKeys(inv, &keys) || !ParseEncoding(inv, &utf8)) return 2;
  const bool json = inv.Has("json");

  std::vector<Finding> findings;
  std::vector<LintScript> sources;
  std::string gameDir;
  // Arguments may come in any order: the game folder is only remembered here and is loaded after
  // the loop, once every source has been read.
  for (const std::string& arg : inv.args) {
    if (DirectoryExists(arg)) {
      if (!gameDir.empty()) {
        Fail("lint: one game folder at a time (" + gameDir + " and " + arg + ")");
        return 2;
      }
      gameDir = arg;
      continue;
    }
    std::vector<std::uint8_t> bytes;
    if (!FileExists(arg) || !ReadWholeFile(arg, &bytes)) {
      Fail("lint: no such game folder or scenario file: " + arg);
      return 2;
    }
    LintScript script;
    script.name = ScriptNameOf(arg);
    const std::string text(bytes.begin(), bytes.end());
    if (fs::path(arg).extension() == ".dat") {
      // A compiled script given on its own.
      std::vector<std::uint8_t> table(kScriptLabelTableSize), body(bytes.size());
      std::vector<std::string> reports;
      // The sink holds a reference to the local `reports`, so PrintEngineReport must be put back
      // before this block is left by either path.
      SetErrorSink([&reports](std::string_view s) { reports.push_back(SjisToUtf8(s)); });
      const int n = SplitScriptFile(bytes.data(), bytes.size(), table.data(), body.data(), body.size(), "", keys);
      SetErrorSink(PrintEngineReport);
      // A negative n means the file could not be split. A file that splits can still hold garbled
      // text when the key is wrong, hence the second test. Either way the other arguments are
      // still checked.
      if (n < 0 || !ScriptBodyLooksLikeText(body.data(), static_cast<std::size_t>(n))) {
        findings.push_back(Finding{arg, 0, 0, Severity::kError,
                                   n < 0 ? (reports.empty() ? "not a script file" : reports.front())
                                         : "the script cannot be read with this asset key (its text comes out garbled)"});
        continue;
      }
      script.shown = arg;
      script.body.assign(body.begin(), body.begin() + n);
      script.labels = ReadScriptLabels(table.data());
      sources.push_back(std::move(script));
      continue;
    }
    // A source with errors is still checked as far as it reads.
    SourceToScript(text, utf8, arg, &script, &findings);
    // The result of SourceToScript is not needed: its findings are already recorded, and an empty
    // body leaves nothing to check.
    if (!script.body.empty()) sources.push_back(std::move(script));
  }

  LintOptions options;
  GameFolder game;
  std::vector<LintScript> scripts;
  if (!gameDir.empty()) {
    if (!LoadGameFolder(gameDir, keys, &game, &findings)) {
      Fail("lint: cannot enter the game folder " + gameDir);
      return 2;
    }
    options.limits = game.limits;
    options.settingLimits = true;
    options.assets = &game.Assets();
    options.wholeGame = true;
    options.gameShown = gameDir;
    // A copy, so that sources can replace entries while `game` stays whole; `options.assets`
    // points into it until LintScripts returns.
    scripts = game.scripts;
    // A source replaces the game's script of the same name.
    for (LintScript& s : sources) {
      bool replaced = false;
      for (LintScript& g : scripts) {
        // Case is ignored, so a source named "loop.txt" takes the place of a game script
        // "LOOP.DAT". A source that matches nothing joins as an extra script.
        if (SjisEqualNoCase(g.name, s.name)) {
          g = s;
          replaced = true;
        }
      }
      if (!replaced) scripts.push_back(s);
    }
  } else {
    scripts = std::move(sources);
  }
  // With findings already present, such as an unreadable .dat, the reason for having no scripts is
  // known and this message would add nothing.
  if (scripts.empty() && findings.empty()) {
    findings.push_back(Finding{gameDir.empty() ? std::string("lint") : gameDir, 0, 0, Severity::kError,
                               "no script to check"});
  }

  std::vector<Finding> all = LintScripts(scripts, options);
  all.insert(all.begin(), findings.begin(), findings.end());
  // LintScripts sorts only its own findings, so the merged list is sorted again. Being stable, the
  // sort keeps loading findings ahead of checking findings on the same file and line.
  std::stable_sort(all.begin(), all.end(), [](const Finding& a, const Finding& b) {
    return a.file != b.file ? a.file < b.file : a.line < b.line;
  });
  int errors = 0, warnings = 0;
  for (const Finding& f : all) (f.severity == Severity::kError ? errors : warnings) += 1;
  if (json) {
    std::fputs(FindingsJson(all, static_cast<int>(scripts.size())).c_str(), stdout);
  } else {
    PrintFindings(all, stdout);
    std::printf("%d error%s, %d warning%s in %zu script file%s%s\n", errors, errors == 1 ? "" : "s", warnings,
                warnings == 1 ? "" : "s", scripts.size(), scripts.size() == 1 ? "" : "s",
                gameDir.empty() ? " (no game folder: pictures and sounds not looked for)" : "");
  }
  return errors > 0 ? 1 : 0;
}

}  // namespace orvik::tool
