// The scenario checker: reads script bodies the way the interpreter does,
// without running them, and reports what would go wrong, each finding at its
// file and line. `script compile` runs the checks one file can answer alone;
// `lint` runs all of them over a game (or a set of scenario sources): labels
// and files across scripts, registers, pictures and sounds.
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "script/command_shapes.h"

namespace orvik::tool {

enum class Severity { kError, kWarning };

struct Finding {
  std::string file;
  int line = 0;    // 1-based; 0 for the game as a whole
  int column = 0;  // 1-based character column, 0 when not known
  Severity severity = Severity::kError;
  std::string message;
};

// One script as the engine would load it.
struct LintScript {
  std::string name;    // the name the engine loads it by ("IniScriptPri.dat")
  std::string shown;   // how findings name it (its source or its file in the game)
  std::string body;    // the Shift-JIS body
  std::vector<ScriptLabel> labels;  // the label table
};

// Turns a scenario source into the body and label table `script compile`
// writes. UTF-8 sources are converted to Shift-JIS; a character Shift-JIS
// cannot hold is an error at its line and column. Label limits are checked
// as the compiler does. False when the source cannot become a script.
bool SourceToScript(const std::string& source, bool utf8, const std::string& shown, LintScript* out,
                    std::vector<Finding>* findings);

// What the checker knows of the game around the scripts.
class GameAssets {
 public:
  virtual ~GameAssets() = default;
  // "" when the name is found by the engine's search; otherwise why not.
  virtual std::string FindImage(const std::string& sjisName) const = 0;
  virtual std::string FindSound(const std::string& sjisName, bool stream) const = 0;
  virtual std::string FindMovie(const std::string& sjisName) const = 0;
  // A name that stays in the game folder but leaves the asset's own folder
  // (a warning), or "" when it stays.
  virtual std::string LeavesFolder(const std::string& folder, const std::string& sjisName) const = 0;
};

struct LintOptions {
  ShapeLimits limits;
  bool settingLimits = false;  // check plane, layer and font numbers against `limits`
  bool crossFile = true;       // labels in other files, registers, duplicated line numbers
  const GameAssets* assets = nullptr;  // null: pictures and sounds are not looked for
  bool wholeGame = false;      // the primary script and "loop" must exist
  std::string gameShown;       // how findings about the game as a whole name it
};

// Checks the scripts together. Findings come sorted by file and line.
std::vector<Finding> LintScripts(const std::vector<LintScript>& scripts, const LintOptions& options);

// Prints findings as FILE:LINE: error: ... and returns the number of errors.
int PrintFindings(const std::vector<Finding>& findings, std::FILE* to);
std::string FindingsJson(const std::vector<Finding>& findings, int files);

}  // namespace orvik::tool
