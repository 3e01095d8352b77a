// Script files: the 3600-byte label table and the scrambled body.
#include <algorithm>
#include <cstring>

#include "archive/archive.h"
#include "core/core.h"

namespace orvik {

// Checks the file's length against the label table, and the body against its buffer, before it
// writes anything, so a refused file (-1) leaves both outputs untouched. A file of exactly 3600
// bytes is accepted with an empty body and returns 0, so callers must test for a negative result,
// not for zero.
int SplitScriptFile(const std::uint8_t* file, std::size_t fileLength, std::uint8_t labelTable[kScriptLabelTableSize],
                    std::uint8_t* body, std::size_t bodyCapacity, const char* name, const ArchiveKeys& keys) {
  const char* shown = name ? name : "";
  if (fileLength < static_cast<std::size_t>(kScriptLabelTableSize)) {
    ReportErrorF("シナリオファイル%sが壊れています\n(%llu バイトしかなく、ラベル表の %d バイトに足りません)", shown,
                 static_cast<unsigned long long>(fileLength), kScriptLabelTableSize);
    return -1;
  }
  const std::size_t bodyLength = fileLength - kScriptLabelTableSize;
  if (bodyLength > bodyCapacity) {
    ReportErrorF("シナリオファイル%sの本文が大きすぎます\n(%llu バイト、最大 %llu バイト)", shown,
                 static_cast<unsigned long long>(bodyLength), static_cast<unsigned long long>(bodyCapacity));
    return -1;
  }
  std::memcpy(labelTable, file, kScriptLabelTableSize);
  if (bodyLength > 0) std::memcpy(body, file + kScriptLabelTableSize, bodyLength);
  // Works on the copy, so the caller's file bytes stay scrambled. With an asset key that is too
  // short the body is left as it was and its length is still returned.
  DescrambleScript(body, bodyLength, keys);
  return static_cast<int>(bodyLength);
}

bool ScriptBodyLooksLikeText(const std::uint8_t* body, std::size_t length) {
  // Text never holds these; a wrong key leaves one in every few bytes, while a
  // stray byte or two (an end-of-file mark) is let through.
  constexpr std::size_t kAlwaysAllowed = 4;
  constexpr std::size_t kAllowedPer = 200;
  while (length > 0 && body[length - 1] == 0) --length;
  std::size_t control = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint8_t c = body[i];
    if ((c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7F) ++control;
  }
  // The length no longer counts trailing zeros here. Below 1000 bytes the flat 4 decides; 10,000
  // bytes allow 50 control bytes. An empty body passes.
  return control <= std::max(kAlwaysAllowed, length / kAllowedPer);
}

std::vector<ScriptLabel> ReadScriptLabels(const std::uint8_t labelTable[kScriptLabelTableSize]) {
  std::vector<ScriptLabel> labels;
  for (int i = 0; i < kScriptLabelCount; ++i) {
    const std::uint8_t* p = labelTable + i * kScriptLabelEntrySize;
    const auto* name = reinterpret_cast<const char*>(p);
    if (name[0] == '\0') break;
    ScriptLabel label;
    // The cap keeps a name that fills its field without a terminator from running on into the
    // position bytes.
    label.name.assign(name, strnlen(name, kScriptLabelNameSize - 1));
    const std::uint8_t* q = p + kScriptLabelNameSize;
    // Little-endian: bytes 10 0E 00 00 give 3600. Each byte is widened to unsigned first, because
    // shifting a promoted int by 24 could reach the sign bit.
    label.position = static_cast<std::int32_t>(static_cast<std::uint32_t>(q[0]) | static_cast<std::uint32_t>(q[1]) << 8 |
                                               static_cast<std::uint32_t>(q[2]) << 16 |
                                               static_cast<std::uint32_t>(q[3]) << 24);
    labels.push_back(std::move(label));
  }
  return labels;
}

}  // namespace orvik
