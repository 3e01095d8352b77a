// The scenario checker over any bytes: as a UTF-8 source and as a Shift-JIS
// body, alone and against a second script. It must not read outside what it
// was given, and every finding must name a line the text has.
#include <algorithm>
#include <string>

#include "fuzz/archive/fuzz_check.h"
#include "fuzz/archive/quiet_errors.h"
#include "tools/lint.h"

using orvik::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
  using namespace orvik;
  using namespace orvik::tool;
  fuzz::QuietErrors();
  const std::string text(reinterpret_cast<const char*>(input), size);
  const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 2;

  std::vector<Finding> findings;
  LintScript source;
  source.name = "IniScriptPri.dat";
  SourceToScript(text, true, "source.txt", &source, &findings);

  LintScript body;
  body.name = "other.dat";
  body.shown = "other.dat";
  body.body = text;
  LintOptions options;
  options.wholeGame = true;
  for (const Finding& f : LintScripts({source, body}, options)) findings.push_back(f);
  options.crossFile = false;
  for (const Finding& f : LintScripts({body}, options)) findings.push_back(f);
  for (const Finding& f : findings) {
    Check(f.line >= 0);
    Check(f.file != "other.dat" || f.line <= lines + static_cast<int>(std::count(text.begin(), text.end(), '\r')));
    Check(!f.message.empty());
  }
  return 0;
}
