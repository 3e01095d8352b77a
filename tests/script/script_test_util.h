// Helpers for the interpreter tests: script files in the engine's format
// written into a temporary game folder, and a run of the engine over them.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive.h"
#include "platform/clock.h"
#include "script/script.h"

namespace orvik::test {

// The file format: 3600-byte label table, then the scrambled body. Labels are
// the body's "$name" lines, each pointing at its "$". The body is padded to an
// even length so that the scramble keeps its seed byte.
inline std::string CompileScript(std::string body) {
  if (body.size() % 2 != 0) body.push_back('\n');
  std::string table(kLabelTableBytes, '\0');
  int count = 0;
  for (std::size_t pos = 0; pos < body.size() && count < kLabelEntries; ++pos) {
    if (body[pos] != '$' || (pos > 0 && body[pos - 1] != '\n')) continue;
    std::size_t end = body.find_first_of("\r\n", pos);
    std::string name = body.substr(pos + 1, (end == std::string::npos ? body.size() : end) - pos - 1);
    if (name.size() > 31) name.resize(31);
    std::memcpy(&table[count * 36], name.data(), name.size());
    const std::int32_t where = static_cast<std::int32_t>(pos);
    std::memcpy(&table[count * 36 + 32], &where, 4);
    ++count;
  }
  std::vector<std::uint8_t> bytes(body.begin(), body.end());
  DescrambleScript(bytes.data(), bytes.size());
  return table + std::string(bytes.begin(), bytes.end());
}

// Polls `done` every millisecond for up to timeoutMs.
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
  const std::uint32_t start = TickCount();
  while (!done()) {
    if (TicksSince(start, TickCount()) > static_cast<std::uint32_t>(timeoutMs)) return false;
    SleepMs(1);
  }
  return true;
}

}  // namespace orvik::test
