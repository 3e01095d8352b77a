// script compile | decompile
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "tools/lint.h"
#include "tools/tool.h"

namespace orvik::tool {
namespace {

// Archive members carry the label table inside the 500,000-byte staging
// buffer, so their bodies have 3600 bytes less room than loose files.
constexpr std::size_t kMemberBodyCapacity = kScriptBodyCapacity - kScriptLabelTableSize;

}  // namespace

// Gives UTF-8 when the option is absent. On false the message has been printed, and callers just
// return 1.
bool ParseEncoding(const Invocation& inv, bool* utf8) {
  *utf8 = true;
  if (!inv.Has("encoding")) return true;
  std::string e = inv.Option("encoding");
  // Lets "CP932" or "UTF-8" pass. The lambda takes an unsigned char because tolower is undefined
  // for negative values other than EOF.
  std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (e == "utf-8" || e == "utf8") return true;
  if (e == "cp932" || e == "shift-jis" || e == "sjis") {
    *utf8 = false;
    return true;
  }
  Fail("--encoding must be utf-8 or cp932, not " + inv.Option("encoding"));
  return false;
}

// Converts the source, checks it, then builds the label table followed by the scrambled body.
// Findings are appended in either case, but *file and *labels are set only after the check for
// errors, so they must not be used when this returns false.
bool CompileScript(const std::string& source, bool sourceIsUtf8, const std::string& shownName, const ArchiveKeys& keys,
                   std::vector<std::uint8_t>* file, std::vector<ScriptLabel>* labels, std::vector<Finding>* findings) {
  LintScript script;
  const bool converted = SourceToScript(source, sourceIsUtf8, shownName, &script, findings);
  // A failed conversion that still produced a body goes on to the checks, so the user sees their
  // findings in the same run.
  if (!converted && script.body.empty()) return false;
  // The checks of one file alone: the game's settings, its other scripts and
  // its pictures are not known here (orvik-tool lint knows them).
  LintOptions options;
  options.crossFile = false;
  for (Finding& f : LintScripts({script}, options)) findings->push_back(std::move(f));
  // Covers the whole vector, conversion findings and whatever the caller passed in included.
  // Warnings do not stop the compilation.
  for (const Finding& f : *findings) {
    if (f.severity == Severity::kError) return false;
  }
  const std::string& body = script.body;
  if (body.size() > kMemberBodyCapacity) {
    findings->push_back(Finding{shownName, 0, 0, Severity::kWarning,
                                "the body has " + std::to_string(body.size()) +
                                    " bytes: fine as a loose file, but a script archive member holds at most 496400"});
  }
  *labels = script.labels;
  file->assign(kScriptLabelTableSize, 0);
  for (std::size_t i = 0; i < labels->size(); ++i) {
    std::uint8_t* p = file->data() + i * kScriptLabelEntrySize;
    std::memcpy(p, (*labels)[i].name.data(), (*labels)[i].name.size());
    const auto pos = static_cast<std::uint32_t>((*labels)[i].position);
    // The position follows the name, lowest byte first: 500 is stored as F4 01 00 00.
    for (int b = 0; b < 4; ++b) p[kScriptLabelNameSize + b] = static_cast<std::uint8_t>(pos >> (8 * b));
  }
  std::vector<std::uint8_t> scrambled(body.begin(), body.end());
  // The body is plain text at this point, so the descrambling routine does the scrambling. This
  // works only as long as applying it twice gives the text back.
  DescrambleScript(scrambled.data(), scrambled.size(), keys);
  file->insert(file->end(), scrambled.begin(), scrambled.end());
  return true;
}

int ScriptCompile(const Invocation& inv) {
  ArchiveKeys keys;
  bool utf8;
  if (!ResolveKeys(inv, &keys) || !ParseEncoding(inv, &utf8)) return 1;
  std::vector<std::uint8_t> src;
  if (!ReadWholeFile(inv.args[0], &src)) return Fail("cannot read " + inv.args[0]);
  std::vector<std::uint8_t> file;
  std::vector<ScriptLabel> labels;
  std::vector<Finding> findings;
  const bool ok = CompileScript(std::string(src.begin(), src.end()), utf8, inv.args[0], keys, &file, &labels, &findings);
  // Printed before ok is tested, so that warnings show up for a successful compilation too.
  const int errors = PrintFindings(findings, stderr);
  if (!ok) {
    return Fail(inv.args[0] + ": " + std::to_string(errors) + (errors == 1 ? " error" : " errors") + "; nothing written");
  }
  if (!WriteWholeFile(inv.args[1], file.data(), file.size())) return Fail("cannot write " + inv.args[1]);
  std::printf("%s: %zu labels, %zu body bytes\n", inv.args[1].c_str(), labels.size(),
              file.size() - static_cast<std::size_t>(kScriptLabelTableSize));
  return 0;
}

// Goes from cheap to telling checks: size, label table, then the text itself. OUT is written only
// after these have passed.
int ScriptDecompile(const Invocation& inv) {
  ArchiveKeys keys;
  bool utf8;
  if (!ResolveKeys(inv, &keys) || !ParseEncoding(inv, &utf8)) return 1;
  std::vector<std::uint8_t> file;
  if (!ReadWholeFile(inv.args[0], &file)) return Fail("cannot read " + inv.args[0]);
  // Must come first: the body size below is an unsigned subtraction that would wrap for a shorter
  // file.
  if (file.size() < static_cast<std::size_t>(kScriptLabelTableSize)) {
    return Fail(inv.args[0] + ": " + std::to_string(file.size()) +
                " bytes; a script file starts with a 3600-byte label table");
  }
  std::uint8_t table[kScriptLabelTableSize];
  std::vector<std::uint8_t> body(file.size() - kScriptLabelTableSize);
  if (SplitScriptFile(file.data(), file.size(), table, body.data(), body.size(), inv.args[0].c_str(), keys) < 0) {
    return Fail("cannot read " + inv.args[0]);
  }
  // A label table holds terminated names pointing into the body; anything
  // else is not a script file.
  for (int i = 0; i < kScriptLabelCount; ++i) {
    const std::uint8_t* entry = table + i * kScriptLabelEntrySize;
    if (entry[0] == 0) break;
    // The terminator has to lie within the name field. Without one, control starts out true and
    // the loop below never uses the null end.
    const void* end = std::memchr(entry, 0, kScriptLabelNameSize);
    bool control = end == nullptr;
    for (const std::uint8_t* p = entry; !control && p < static_cast<const std::uint8_t*>(end); ++p) control = *p < 0x20;
    // Little-endian, so 10 27 00 00 gives 10000. The top byte is widened to unsigned before the
    // shift, since a byte of 0x80 or more would not fit a signed int.
    const std::int32_t pos = static_cast<std::int32_t>(entry[32] | entry[33] << 8 | entry[34] << 16 |
                                                       static_cast<std::uint32_t>(entry[35]) << 24);
    // A position equal to the body size is accepted: it marks the very end.
    if (control || pos < 0 || static_cast<std::size_t>(pos) > body.size()) {
      return Fail(inv.args[0] + " is not a script file: label " + std::to_string(i + 1) + " of its table is not a label");
    }
  }
  // Only the body is scrambled, so a wrong asset key leaves the label table readable and shows up
  // here.
  if (!ScriptBodyLooksLikeText(body.data(), body.size())) {
    return Fail(inv.args[0] + " does not read as script text with this asset key (is --asset-key right? the keys in "
                              "use have the fingerprint " + KeyFingerprint(keys) + "); nothing written");
  }
  // Only a warning; the full body is still written out.
  if (body.size() > static_cast<std::size_t>(kScriptBodyCapacity)) {
    Warn(inv.args[0] + ": the body has " + std::to_string(body.size()) + " bytes; the engine reads at most 500000");
  }
  std::string text(body.begin(), body.end());
  // Drop the line end that only kept the seed byte unscrambled; compiling the
  // text again puts it back.
  if (text.size() % 2 == 0 && text.size() >= 3 && text.compare(text.size() - 3, 3, "\r\n\n") == 0) text.pop_back();
  // Converted last, since the line end above is matched on the script's own bytes. With cp932
  // those bytes go out unconverted.
  if (utf8) text = SjisToUtf8(text);
  if (!WriteWholeFile(inv.args[1], text.data(), text.size())) return Fail("cannot write " + inv.args[1]);

  for (const auto& label : ReadScriptLabels(table)) {
    std::string shown = utf8 ? SjisToUtf8(label.name) : label.name;
    // Looks in body rather than text, because positions count Shift-JIS bytes and conversion to
    // UTF-8 would shift them. The bounds test is needed as a position may equal the body size.
    const bool atLabelLine = label.position >= 0 && static_cast<std::size_t>(label.position) < body.size() &&
                             body[label.position] == '$';
    std::printf("%-31s %8d%s\n", shown.c_str(), label.position, atLabelLine ? "" : "  (not at a label line)");
  }
  return 0;
}

}  // namespace orvik::tool
