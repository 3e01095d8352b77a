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
#include "tools/tool.h"

namespace orvik::tool {
namespace {

// Archive members carry the label table inside the 500,000-byte staging
// buffer, so their bodies have 3600 bytes less room than loose files.
constexpr std::size_t kMemberBodyCapacity = kScriptBodyCapacity - kScriptLabelTableSize;

bool ParseEncoding(const Invocation& inv, bool* utf8) {
  *utf8 = true;
  if (!inv.Has("encoding")) return true;
  std::string e = inv.Option("encoding");
  std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (e == "utf-8" || e == "utf8") return true;
  if (e == "cp932" || e == "shift-jis" || e == "sjis") {
    *utf8 = false;
    return true;
  }
  Fail("--encoding must be utf-8 or cp932, not " + inv.Option("encoding"));
  return false;
}

std::string LineError(std::size_t line, const std::string& reason) {
  std::string s = "line ";
  s.append(std::to_string(line)).append(": ").append(reason);
  return s;
}

std::size_t CountQuestionMarks(const std::string& s) { return static_cast<std::size_t>(std::count(s.begin(), s.end(), '?')); }

}  // namespace

bool CompileScript(const std::string& source, bool sourceIsUtf8, const ArchiveKeys& keys,
                   std::vector<std::uint8_t>* file, std::vector<ScriptLabel>* labels, std::string* error,
                   std::vector<std::string>* warnings) {
  std::string text = source;
  if (sourceIsUtf8 && text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);

  std::string body;
  labels->clear();
  std::set<std::string> names;
  std::size_t start = 0, lineNo = 0;
  while (start < text.size()) {
    ++lineNo;
    std::size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    start = end == std::string::npos ? text.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();

    if (line.find('\0') != std::string::npos) {
      *error = LineError(lineNo, "NUL byte (the interpreter would stop there)");
      return false;
    }
    if (sourceIsUtf8) {
      std::string sjis = Utf8ToSjis(line);
      if (CountQuestionMarks(sjis) != CountQuestionMarks(line)) {
        *error = LineError(lineNo, "a character that Shift-JIS (CP932) cannot hold, or broken UTF-8");
        return false;
      }
      line = sjis;
    }

    // A label line: "$" first (after blanks and tabs, which the interpreter
    // skips); the name runs to the end of the line.
    std::size_t lead = line.find_first_not_of(" \t");
    if (lead != std::string::npos && line[lead] == '$') {
      std::string name = line.substr(lead + 1);
      if (name.empty()) {
        *error = LineError(lineNo, "label without a name");
        return false;
      }
      if (name.size() >= static_cast<std::size_t>(kScriptLabelNameSize)) {
        *error = LineError(lineNo, "label name has " + std::to_string(name.size()) + " bytes; at most 31 fit");
        return false;
      }
      if (!names.insert(name).second) {
        *error = LineError(lineNo, "label $" + (sourceIsUtf8 ? SjisToUtf8(name) : name) + " is defined twice");
        return false;
      }
      if (labels->size() >= static_cast<std::size_t>(kScriptLabelCount)) {
        *error = LineError(lineNo, "more than 100 labels in one script file");
        return false;
      }
      labels->push_back({name, static_cast<std::int32_t>(body.size() + lead)});
    }
    body.append(line).append("\r\n");
    if (body.size() > static_cast<std::size_t>(kScriptBodyCapacity)) {
      *error = LineError(lineNo, "the script body passes 500000 bytes here; split the scenario into more files");
      return false;
    }
  }
  // The last byte seeds the scramble; at an odd offset it is left as it is.
  if (body.size() % 2 == 1) body.push_back('\n');
  if (body.size() > static_cast<std::size_t>(kScriptBodyCapacity)) {
    *error = LineError(lineNo, "the script body passes 500000 bytes");
    return false;
  }
  if (body.size() > kMemberBodyCapacity) {
    warnings->push_back("the body has " + std::to_string(body.size()) +
                        " bytes: fine as a loose file, but a script archive member holds at most 496400");
  }

  file->assign(kScriptLabelTableSize, 0);
  for (std::size_t i = 0; i < labels->size(); ++i) {
    std::uint8_t* p = file->data() + i * kScriptLabelEntrySize;
    std::memcpy(p, (*labels)[i].name.data(), (*labels)[i].name.size());
    const auto pos = static_cast<std::uint32_t>((*labels)[i].position);
    for (int b = 0; b < 4; ++b) p[kScriptLabelNameSize + b] = static_cast<std::uint8_t>(pos >> (8 * b));
  }
  std::vector<std::uint8_t> scrambled(body.begin(), body.end());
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
  std::string error;
  std::vector<std::string> warnings;
  if (!CompileScript(std::string(src.begin(), src.end()), utf8, keys, &file, &labels, &error, &warnings)) {
    return Fail(inv.args[0] + ":" + error);
  }
  for (const auto& w : warnings) Warn(inv.args[0] + ": " + w);
  if (!WriteWholeFile(inv.args[1], file.data(), file.size())) return Fail("cannot write " + inv.args[1]);
  std::printf("%s: %zu labels, %zu body bytes\n", inv.args[1].c_str(), labels.size(),
              file.size() - static_cast<std::size_t>(kScriptLabelTableSize));
  return 0;
}

int ScriptDecompile(const Invocation& inv) {
  ArchiveKeys keys;
  bool utf8;
  if (!ResolveKeys(inv, &keys) || !ParseEncoding(inv, &utf8)) return 1;
  std::vector<std::uint8_t> file;
  if (!ReadWholeFile(inv.args[0], &file)) return Fail("cannot read " + inv.args[0]);
  if (file.size() < static_cast<std::size_t>(kScriptLabelTableSize)) {
    return Fail(inv.args[0] + ": " + std::to_string(file.size()) +
                " bytes; a script file starts with a 3600-byte label table");
  }
  std::uint8_t table[kScriptLabelTableSize];
  std::vector<std::uint8_t> body(file.size() - kScriptLabelTableSize);
  if (SplitScriptFile(file.data(), file.size(), table, body.data(), body.size(), inv.args[0].c_str(), keys) < 0) {
    return Fail("cannot read " + inv.args[0]);
  }
  if (body.size() > static_cast<std::size_t>(kScriptBodyCapacity)) {
    Warn(inv.args[0] + ": the body has " + std::to_string(body.size()) + " bytes; the engine reads at most 500000");
  }
  std::string text(body.begin(), body.end());
  // Drop the line end that only kept the seed byte unscrambled; compiling the
  // text again puts it back.
  if (text.size() % 2 == 0 && text.size() >= 3 && text.compare(text.size() - 3, 3, "\r\n\n") == 0) text.pop_back();
  if (utf8) text = SjisToUtf8(text);
  if (!WriteWholeFile(inv.args[1], text.data(), text.size())) return Fail("cannot write " + inv.args[1]);

  for (const auto& label : ReadScriptLabels(table)) {
    std::string shown = utf8 ? SjisToUtf8(label.name) : label.name;
    const bool atLabelLine = label.position >= 0 && static_cast<std::size_t>(label.position) < body.size() &&
                             body[label.position] == '$';
    std::printf("%-31s %8d%s\n", shown.c_str(), label.position, atLabelLine ? "" : "  (not at a label line)");
  }
  return 0;
}

}  // namespace orvik::tool
